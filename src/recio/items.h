// Walks the elements of a list of type-erased items, one element at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "recio/recio.h"

namespace tarvex::recio::detail {

// p points into the storage that the Item describes, so the set_ functions below write straight
// through to it.
struct Elem {
  Item::Kind kind;
  char* p;          // the element
  std::size_t len;  // text length (texts), element size otherwise
};

// After construction and after each next(), i_ is either past the last item or on one with a
// nonzero count. That lets done() be a plain index test. Call next() only while done() is false,
// since it does not check.
class ItemCursor {
 public:
  explicit ItemCursor(std::span<const Item> items) : items_(items) { skip_empty(); }
  bool done() const { return i_ >= items_.size(); }
  Elem next() {
    const Item& it = items_[i_];
    // Elements lie back to back, len bytes apart: an item with count 3 and len 4 yields offsets 0,
    // 4 and 8.
    Elem e{it.kind, static_cast<char*>(it.p) + j_ * it.len, it.len};
    if (++j_ >= it.count) {
      j_ = 0;
      ++i_;
      skip_empty();
    }
    return e;
  }

 private:
  void skip_empty() {
    while (i_ < items_.size() && items_[i_].count == 0) ++i_;
  }
  std::span<const Item> items_;
  std::size_t i_ = 0, j_ = 0;
};

inline bool is_int(Item::Kind k) { return k == Item::Kind::I4 || k == Item::Kind::I8; }
inline bool is_real(Item::Kind k) { return k == Item::Kind::R4 || k == Item::Kind::R8; }
inline bool is_logical(Item::Kind k) { return k == Item::Kind::L4 || k == Item::Kind::BOOL; }

// The caller checks the kind first, as anything other than I4 is read as 8 bytes. memcpy keeps
// this valid for unaligned items.
inline std::int64_t get_int(const Elem& e) {
  if (e.kind == Item::Kind::I4) {
    std::int32_t v;
    std::memcpy(&v, e.p, 4);
    return v;
  }
  std::int64_t v;
  std::memcpy(&v, e.p, 8);
  return v;
}
inline double get_real(const Elem& e) {
  if (e.kind == Item::Kind::R4) {
    float v;
    std::memcpy(&v, e.p, 4);
    return v;
  }
  double v;
  std::memcpy(&v, e.p, 8);
  return v;
}
inline bool get_logical(const Elem& e) {
  if (e.kind == Item::Kind::BOOL) return *reinterpret_cast<const bool*>(e.p);
  std::int32_t v;
  std::memcpy(&v, e.p, 4);
  return v != 0;
}
inline void set_logical(const Elem& e, bool v) {
  if (e.kind == Item::Kind::BOOL) {
    *reinterpret_cast<bool*>(e.p) = v;
  } else {
    const std::int32_t x = v ? 1 : 0;
    std::memcpy(e.p, &x, 4);
  }
}
// Stores an integer; false when it does not fit a 4-byte item.
inline bool set_int(const Elem& e, std::int64_t v) {
  if (e.kind == Item::Kind::I4) {
    // The range test comes before the store, so a value that does not fit leaves the item as it
    // was.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    const std::int32_t x = static_cast<std::int32_t>(v);
    std::memcpy(e.p, &x, 4);
  } else {
    std::memcpy(e.p, &v, 8);
  }
  return true;
}
inline void set_real(const Elem& e, double v) {
  if (e.kind == Item::Kind::R4) {
    const float x = static_cast<float>(v);
    std::memcpy(e.p, &x, 4);
  } else {
    std::memcpy(e.p, &v, 8);
  }
}
// Text assignment: truncates or pads with blanks.
inline void set_text(const Elem& e, const char* s, std::size_t n) {
  // With a length of 5, "abc" is stored with two trailing blanks and "abcdef" becomes "abcde".
  const std::size_t m = n < e.len ? n : e.len;
  if (m > 0) std::memmove(e.p, s, m);
  std::memset(e.p + m, ' ', e.len - m);
}

}  // namespace tarvex::recio::detail
