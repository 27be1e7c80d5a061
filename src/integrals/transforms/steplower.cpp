#include "integrals/transforms/steplower.h"

#include <utility>

#include "integrals/transforms/pair_words.h"
#include "integrals/transforms/sweep.h"

namespace tarvex {

namespace {

// One transfer block: out = (td low + a) + s G_d b, or s G_d b + a when td = 0 (s = +1 first shell, -1 second).
template <int S>
inline void transfer(long n, double* out, const double* low, const double* a, const double* b, const double* gd,
                     int td) {
  if (td >= 1) {
    const double t = td;
    if constexpr (S > 0)
      sweep(n, out, [=](long i) { return (t * low[i] + a[i]) + gd[i] * b[i]; });
    else
      sweep(n, out, [=](long i) { return (t * low[i] + a[i]) - gd[i] * b[i]; });
  } else {
    if constexpr (S > 0)
      sweep(n, out, [=](long i) { return gd[i] * b[i] + a[i]; });
    else
      sweep(n, out, [=](long i) { return a[i] - gd[i] * b[i]; });
  }
}

// Raises the shell component of degree `deg` (at position pc among `nc` components of the other index
// `outer`, the Hermite level t fastest): for every shell component c and Hermite component h, the block of
// c - e_d, with d the first direction of c's positive powers.
template <int S>
void lower(double* out, const double* low, const double* a, const double* b, const double* g, long n, int outer,
           int deg, int t) {
  const int nt = pair_ncart(t), nt1 = pair_ncart(t + 1), ntm = t >= 1 ? pair_ncart(t - 1) : 0;
  const int nc = pair_ncart(deg), nc1 = pair_ncart(deg - 1);
  for (int o = 0; o < outer; ++o) {
    int pc = 0;
    for (int cx = deg; cx >= 0; --cx)
      for (int cy = deg - cx; cy >= 0; --cy, ++pc) {
        const int cz = deg - cx - cy;
        const int d = cx > 0 ? 0 : (cy > 0 ? 1 : 2);
        const int c1 = pair_xyzidx(cx - (d == 0), cy - (d == 1), cz - (d == 2));
        const long base1 = static_cast<long>(o) * nc1 + c1;
        const double* gd = g + d * n;
        int ph = 0;
        for (int hx = t; hx >= 0; --hx)
          for (int hy = t - hx; hy >= 0; --hy, ++ph) {
            const int hz = t - hx - hy;
            const int td = d == 0 ? hx : (d == 1 ? hy : hz);
            const long ia = base1 * nt1 + pair_xyzidx(hx + (d == 0), hy + (d == 1), hz + (d == 2));
            const long ib = base1 * nt + ph;
            const long il = td >= 1 ? base1 * ntm + pair_xyzidx(hx - (d == 0), hy - (d == 1), hz - (d == 2)) : 0;
            const long io = (static_cast<long>(o) * nc + pc) * nt + ph;
            transfer<S>(n, out + io * n, low + il * n, a + ia * n, b + ib * n, gd, td);
          }
      }
  }
}

}  // namespace

void LOWERA2C(double* out, const double* low, const double* a, const double* b, const double* g,
              const std::int32_t& n, const std::int32_t& code) {
  if (n <= 0) return;
  lower<1>(out, low, a, b, g, n, 1, code / 100, code % 10);
}

void LOWERB2C(double* out, const double* low, const double* a, const double* b, const double* g,
              const std::int32_t& n, const std::int32_t& code) {
  if (n <= 0) return;
  const int i = code / 100, j = (code - 100 * i) / 10;
  lower<-1>(out, low, a, b, g, n, pair_ncart(i), j, code % 10);
}

void STEPLOWER(double* bufa, double* bufb, const std::int32_t& n, const double* g, const std::int32_t& cls) {
  if (n <= 0) return;
  const long nn = n;
  const LowerProgram& prog = LOWERTAB[cls];
  double* r = bufa;
  double* w = bufb;
  for (int s = 0; s < prog.nsteps; ++s) {
    const LowerStep& st = prog.steps[s];
    if (st.code == -1) {
      std::swap(r, w);
      continue;
    }
    st.proc(w + st.outblk * nn, r + st.lowblk * nn, r + st.ablk * nn, r + st.bblk * nn, g, n, st.code);
  }
}

}  // namespace tarvex
