// Column-major, 1-based arrays in the Fortran style.
//   FArray<T, d1, d2, ...>  fixed-size, owns its storage (used by the global blocks)
//   FView<T>                non-owning pointer plus extents (work arrays from the pool)
// Indices are 1-based; bounds are checked when TARVEX_BOUNDS_CHECK is defined.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace tarvex {

namespace detail {
[[noreturn]] inline void bounds_fail(long idx, long ext, int dim) {
  std::fprintf(stderr, "array index %ld out of bounds 1..%ld in dimension %d\n", idx, ext, dim);
  std::abort();
}
}  // namespace detail

template <typename T, std::size_t... Dims>
struct FArray {
  static_assert(sizeof...(Dims) >= 1, "FArray needs at least one extent");
  static constexpr std::size_t rank = sizeof...(Dims);
  static constexpr std::array<std::size_t, rank> extents{Dims...};
  static constexpr std::size_t total = (Dims * ...);
  T data_[total];

  template <typename... I>
  T& operator()(I... idx) {
    return data_[offset(static_cast<long>(idx)...)];
  }
  template <typename... I>
  const T& operator()(I... idx) const {
    return data_[offset(static_cast<long>(idx)...)];
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  static constexpr std::size_t size() { return total; }
  T* begin() { return data_; }
  T* end() { return data_ + total; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + total; }
  void fill(const T& v) {
    for (auto& x : data_) x = v;
  }

  template <typename... I>
  static constexpr std::size_t offset(I... idx) {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    const long ix[] = {idx...};
    std::size_t off = 0, stride = 1;
    for (std::size_t d = 0; d < rank; ++d) {
#ifdef TARVEX_BOUNDS_CHECK
      if (ix[d] < 1 || ix[d] > static_cast<long>(extents[d]))
        detail::bounds_fail(ix[d], static_cast<long>(extents[d]), static_cast<int>(d + 1));
#endif
      off += static_cast<std::size_t>(ix[d] - 1) * stride;
      stride *= extents[d];
    }
    return off;
  }
};

// Non-owning view: pointer plus up to 4 extents, column-major, 1-based.
template <typename T>
class FView {
 public:
  FView() = default;
  FView(T* p, long n1) : p_(p), rank_(1) { ext_[0] = n1; }
  FView(T* p, long n1, long n2) : p_(p), rank_(2) { ext_[0] = n1; ext_[1] = n2; }
  FView(T* p, long n1, long n2, long n3) : p_(p), rank_(3) {
    ext_[0] = n1; ext_[1] = n2; ext_[2] = n3;
  }
  FView(T* p, long n1, long n2, long n3, long n4) : p_(p), rank_(4) {
    ext_[0] = n1; ext_[1] = n2; ext_[2] = n3; ext_[3] = n4;
  }

  T& operator()(long i) const {
    check(i, 0);
    return p_[i - 1];
  }
  T& operator()(long i, long j) const {
    check(i, 0); check(j, 1);
    return p_[(i - 1) + (j - 1) * ext_[0]];
  }
  T& operator()(long i, long j, long k) const {
    check(i, 0); check(j, 1); check(k, 2);
    return p_[(i - 1) + ext_[0] * ((j - 1) + (k - 1) * ext_[1])];
  }
  T& operator()(long i, long j, long k, long l) const {
    check(i, 0); check(j, 1); check(k, 2); check(l, 3);
    return p_[(i - 1) + ext_[0] * ((j - 1) + ext_[1] * ((k - 1) + (l - 1) * ext_[2]))];
  }

  T* data() const { return p_; }
  // Pointer to element (i, j) (1-based), for passing a column to BLAS.
  T* at(long i, long j = 1) const { return p_ + (i - 1) + (j - 1) * (rank_ > 1 ? ext_[0] : 0); }
  long extent(int d) const { return ext_[d]; }
  int rank() const { return rank_; }
  long size() const {
    long s = 1;
    for (int d = 0; d < rank_; ++d) s *= ext_[d];
    return s;
  }
  // A column j of a 2-d view as a 1-d view.
  FView<T> column(long j) const { return FView<T>(at(1, j), ext_[0]); }

 private:
  void check([[maybe_unused]] long i, [[maybe_unused]] int d) const {
#ifdef TARVEX_BOUNDS_CHECK
    if (i < 1 || i > ext_[d]) detail::bounds_fail(i, ext_[d], d + 1);
#endif
  }
  T* p_ = nullptr;
  int rank_ = 0;
  long ext_[4] = {0, 0, 0, 0};
};

}  // namespace tarvex
