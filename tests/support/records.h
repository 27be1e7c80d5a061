// Small tools for tests of record files: a block kept as other tests find it, and the
// payloads of a sequential unformatted file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex::testing {

// Keeps a block as the other tests find it.
template <typename T>
struct Keep {
  explicit Keep(T& x) : ref(x), copy(new T(x)) {}
  ~Keep() {
    ref = *copy;
    delete copy;
  }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
  T& ref;
  T* copy;
};

// The payloads of the records of a sequential unformatted file (4-byte length markers before
// and after each record), in file order; a broken tail is left out.
inline std::vector<std::string> unframe(const std::string& f) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos + 8 <= f.size()) {
    std::uint32_t n;
    std::memcpy(&n, f.data() + pos, 4);
    out.push_back(f.substr(pos + 4, n));
    pos += n + 8;
  }
  return out;
}

}  // namespace tarvex::testing
