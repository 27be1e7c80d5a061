// Test helpers of the sorpa mode: a job from the job maker with the one-electron guess of a dulm
// run in strip 6, the GVB pair table put into its data file, and the mode run in a child process.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace tarvex::sorpatest {

using dulmtest::Mat;

struct Pair {
  std::int32_t a, b, type, attr;
};

using dulmtest::kEthyleneXyz;

// The pair table and its count in the restored state.
inline void put_pairs(const std::vector<Pair>& pairs) {
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const long i = static_cast<long>(k) + 1;
    GVBPAIRS.iatgvba(i) = pairs[k].a;
    GVBPAIRS.iatgvbb(i) = pairs[k].b;
    GVBPAIRS.itypgvb(i) = pairs[k].type;
    GVBPAIRS.iattgvb(i) = pairs[k].attr;
  }
  STATEKW.ngvbin = static_cast<std::int32_t>(pairs.size());
  STATEKW.ngvb = STATEKW.ngvbin;
}

// Makes the job in dir (dulm with the one-electron guess), then puts the pair table into its
// data file and names the sorpa mode. extra: further changes of the restored state.
inline bool prepare_sorpa_job(const std::string& dir, const std::vector<Pair>& pairs, std::string* why,
                              const std::string& xyz = dulmtest::kWater, const std::string& basis = "6-31G**",
                              const std::function<void()>& extra = {}) {
  if (!dulmtest::make_guessed_job(dir, why, xyz, basis)) return false;
  dulmtest::load_job(dir);
  put_pairs(pairs);
  if (extra) extra();
  dulmtest::save_job();
  testing::spit(dir + "/nextex", "sorpa\n");
  testing::spit(dir + "/out", "");
  return true;
}

// Columns j1..j2 (1-based) of c (nfb rows).
inline Mat columns(const Mat& c, int nfb, int j1, int j2) {
  return Mat(c.begin() + static_cast<long>(nfb) * (j1 - 1), c.begin() + static_cast<long>(nfb) * j2);
}

// Mulliken share of the normalised column v on the functions of the atoms in `atoms`.
inline double share_on(const Mat& v, const Mat& s, int nfb, const std::vector<int>& atoms) {
  const Mat sv = dulmtest::ab(s, v, nfb, nfb, 1);
  double tot = 0.0, part = 0.0;
  for (int i = 0; i < nfb; ++i) tot += v[static_cast<std::size_t>(i)] * sv[static_cast<std::size_t>(i)];
  for (int a : atoms)
    for (int i = ATFUNCS.ibfa(a); i < ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a); ++i)
      part += v[static_cast<std::size_t>(i)] * sv[static_cast<std::size_t>(i)];
  return part / tot;
}

// || P_a - P_b || for the S-orthonormal column sets a and b of m columns (projectors C C' S).
inline double span_difference(const Mat& a, const Mat& b, const Mat& s, int nfb, int m) {
  const Mat sb = dulmtest::ab(s, b, nfb, nfb, m);
  const Mat g = dulmtest::atb(a, sb, nfb, m, m);  // a' S b
  // For equal spans g is orthogonal: sum of squares = m.
  double t = 0.0;
  for (double x : g) t += x * x;
  return std::fabs(static_cast<double>(m) - t);
}

}  // namespace tarvex::sorpatest
