#include "mkjob/atomfuncs.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "state/blocks.h"

namespace tarvex::mkjob {

namespace {
// Level code and powers of basis function f (from its type code).
void function_shape(int f, int& code, int pw[3]) {
  const int t = ATFUNCS.ibftyp(f);
  code = 1;
  while (ANGTAB.LOFFSET(code + 1) < t) ++code;
  const int c = t - ANGTAB.LOFFSET(code);
  for (int m = 0; m < 3; ++m) pw[m] = ANGTAB.ipow(c, code, m + 1) - 1;
}
}  // namespace

bool build_atomic_functions(const std::vector<double>& S, std::vector<double>& W) {
  const int n = JOBDIMS.nfb;
  std::vector<double> out(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<int> natxa(MOLDIMS.natom + 1, 0), ltypxa(n + 1, 0);
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    const int nb = ATFUNCS.nbfa(a), off = ATFUNCS.ibfa(a);
    std::vector<std::pair<int, std::vector<double>>> raw;  // (type, vector over the atom)
    auto unit = [&](int i) {
      std::vector<double> v(nb, 0.0);
      v[i] = 1.0;
      return v;
    };
    for (int i = 0; i < nb;) {
      int code, pw[3];
      function_shape(off + i + 1, code, pw);
      if (code == 1) {
        raw.push_back({1, unit(i)});
        ++i;
      } else if (code == 2) {
        raw.push_back({pw[0] ? 2 : (pw[1] ? 3 : 4), unit(i)});
        ++i;
      } else if (code == 3) {
        int xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
        for (int k = 0; k < 6; ++k) {
          int c2, p[3];
          function_shape(off + i + k + 1, c2, p);
          const int j = i + k;
          if (p[0] == 2) xx = j;
          else if (p[1] == 2) yy = j;
          else if (p[2] == 2) zz = j;
          else if (p[0] && p[1]) xy = j;
          else if (p[0] && p[2]) xz = j;
          else yz = j;
        }
        std::vector<double> v(nb, 0.0);
        v[xx] = 1, v[yy] = -1;
        raw.push_back({5, v});
        raw.push_back({6, unit(xz)});
        v.assign(nb, 0.0);
        v[zz] = 2, v[xx] = -1, v[yy] = -1;
        raw.push_back({7, v});
        raw.push_back({8, unit(yz)});
        raw.push_back({9, unit(xy)});
        v.assign(nb, 0.0);
        v[xx] = v[yy] = v[zz] = 1;
        raw.push_back({1, v});
        i += 6;
      } else {
        return false;
      }
    }
    auto dot = [&](const std::vector<double>& u, const std::vector<double>& v) {
      double s = 0;
      for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j) s += u[i] * S[(off + i) + static_cast<std::size_t>(n) * (off + j)] * v[j];
      return s;
    };
    int col = 0;
    for (int t = 1; t <= 16; ++t) {
      std::vector<std::vector<double>> done;
      for (auto& [ty, v] : raw) {
        if (ty != t) continue;
        for (int pass = 0; pass < 2; ++pass)
          for (const auto& u : done) {
            const double s = dot(u, v);
            for (int i = 0; i < nb; ++i) v[i] -= s * u[i];
          }
        const double nv = std::sqrt(dot(v, v));
        for (double& x : v) x /= nv;
        done.push_back(v);
        ++col;
        for (int i = 0; i < nb; ++i) out[(off + i) + static_cast<std::size_t>(n) * (off + col - 1)] = v[i];
        ltypxa[off + col] = t;
      }
    }
    natxa[a] = col;
  }
  for (int a = 1; a <= MOLDIMS.natom; ++a) GUESSDIM.natxa(a) = natxa[a];
  for (int i = 1; i <= n; ++i) GUESSDIM.ltypxa(i) = ltypxa[i];
  W = std::move(out);
  return true;
}

}  // namespace tarvex::mkjob
