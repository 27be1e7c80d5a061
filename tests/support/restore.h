// Puts a global (a replaceable routine or a block) back to the value it held when the guard was
// made, however the scope is left (an ASSERT that returns early included).
#pragma once
#include <utility>

namespace tarvex::testing {

template <typename T>
class Restore {
 public:
  explicit Restore(T& target) : target_(target), saved_(target) {}
  Restore(T& target, T value) : target_(target), saved_(target) { target_ = std::move(value); }
  ~Restore() { target_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace tarvex::testing
