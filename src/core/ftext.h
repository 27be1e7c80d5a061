// Fixed-length, blank-padded texts (Fortran CHARACTER*N).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvex {

template <std::size_t N>
struct FText {
  char c[N];

  FText() { std::memset(c, ' ', N); }
  FText(std::string_view s) { assign(s); }  // NOLINT: implicit like a Fortran assignment
  FText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // Assignment truncates or pads with blanks, as Fortran does.
  void assign(std::string_view s) {
    const std::size_t n = std::min(N, s.size());
    std::memcpy(c, s.data(), n);
    std::memset(c + n, ' ', N - n);
  }
  static constexpr std::size_t size() { return N; }
  char* data() { return c; }
  const char* data() const { return c; }
  char& operator[](std::size_t i) { return c[i]; }
  char operator[](std::size_t i) const { return c[i]; }
  std::string_view view() const { return std::string_view(c, N); }
  operator std::string_view() const { return view(); }  // NOLINT
  // Length without trailing blanks (Fortran LEN_TRIM).
  std::size_t len_trim() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return n;
  }
  std::string trimmed() const { return std::string(c, len_trim()); }
  std::string str() const { return std::string(c, N); }
};

// Fortran comparison: the shorter operand is padded with blanks.
inline bool ftext_equal(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char ca = i < a.size() ? a[i] : ' ';
    const char cb = i < b.size() ? b[i] : ' ';
    if (ca != cb) return false;
  }
  return true;
}
template <std::size_t N, std::size_t M>
bool operator==(const FText<N>& a, const FText<M>& b) { return ftext_equal(a.view(), b.view()); }
template <std::size_t N>
bool operator==(const FText<N>& a, std::string_view b) { return ftext_equal(a.view(), b); }
template <std::size_t N>
bool operator==(const FText<N>& a, const char* b) { return ftext_equal(a.view(), b); }

}  // namespace tarvex
