// One pass over the n items of a block: o[i] = f(i), four items at a time.
// The four values are formed before any is stored, so o may be one of the blocks f reads.
#pragma once

namespace tarvex {

template <class F>
inline void sweep(long n, double* o, F f) {
  long i = 0;
  for (; i + 4 <= n; i += 4) {
    const double v0 = f(i), v1 = f(i + 1), v2 = f(i + 2), v3 = f(i + 3);
    o[i] = v0;
    o[i + 1] = v1;
    o[i + 2] = v2;
    o[i + 3] = v3;
  }
  for (; i < n; ++i) o[i] = f(i);
}

}  // namespace tarvex
