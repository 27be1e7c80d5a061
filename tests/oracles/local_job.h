// Test helpers of the "local" mode: a real job from the job maker with the one-electron guess
// of a dulm run in strip 6, the localisation settings put into its data file, and the mode run
// on it in a child process.
#pragma once
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "oracles/dulm_job.h"

namespace tarvex::localtest {

using dulmtest::Mat;

using dulmtest::kEthyleneXyz;

// Settings of one local run.
struct LocalSettings {
  std::int32_t mcore = 0, mval = 1;  // locmeth(1), locmeth(2)
  std::int32_t locmode = 0;
  std::int32_t iordlc = 0, ixtrlc = 0;
  double cut13 = 1.0e-8;
  std::int32_t iopt150 = 0, iopt176 = 0, iprt150 = 0;
  std::function<void()> extra;  // further changes of the restored state
};

// Makes the job in dir (dulm with the one-electron guess, run here), then turns it into a local
// job with the settings s. False on failure (the reason in *why).
inline bool prepare_local_job(const std::string& dir, const LocalSettings& s, std::string* why,
                              const std::string& xyz = dulmtest::kWater, const std::string& basis = "6-31G**") {
  if (!dulmtest::make_guessed_job(dir, why, xyz, basis)) return false;
  dulmtest::load_job(dir);
  HAMTYPE.locmeth(1) = s.mcore;
  HAMTYPE.locmeth(2) = s.mval;
  HAMTYPE.locmeth(3) = s.mcore;
  HAMTYPE.locmeth(4) = s.mval;
  HAMTYPE.iordlc = s.iordlc;
  HAMTYPE.ixtrlc = s.ixtrlc;
  STATEKW.locmode = s.locmode;
  CUTOFFS.cut(13) = s.cut13;
  JOBOPTS.iopt(150) = s.iopt150;
  JOBOPTS.iopt(176) = s.iopt176;
  JOBOPTS.iprt(150) = s.iprt150;
  if (s.extra) s.extra();
  dulmtest::save_job();
  testing::spit(dir + "/nextex", "local\n");
  testing::spit(dir + "/out", "");
  return true;
}

// Boys sum over the m columns of c (nfb rows) from the dipole strips dx, dy, dz (nfb x nfb).
inline double boys_value(const Mat& c, int nfb, int m, const Mat* d[3]) {
  std::vector<double> r(static_cast<std::size_t>(3 * m), 0.0);
  for (int q = 0; q < 3; ++q) {
    const Mat dc = dulmtest::ab(*d[q], c, nfb, nfb, m);
    for (int k = 0; k < m; ++k) {
      double v = 0.0;
      for (int i = 0; i < nfb; ++i) v += c[i + static_cast<std::size_t>(nfb) * k] * dc[i + static_cast<std::size_t>(nfb) * k];
      r[static_cast<std::size_t>(3 * k + q)] = v;
    }
  }
  double b = 0.0;
  for (int k = 0; k < m; ++k)
    for (int l = 0; l < m; ++l)
      for (int q = 0; q < 3; ++q) {
        const double dd = r[static_cast<std::size_t>(3 * k + q)] - r[static_cast<std::size_t>(3 * l + q)];
        b += dd * dd;
      }
  return b;
}

// Population sum over the m columns of c: squared Mulliken populations on the centres given by
// centre(i) of each basis function (1-based centres).
inline double population_value(const Mat& c, const Mat& s, int nfb, int m, const std::vector<int>& centre, int ncent) {
  const Mat sc = dulmtest::ab(s, c, nfb, nfb, m);
  double p = 0.0;
  for (int k = 0; k < m; ++k) {
    std::vector<double> q(static_cast<std::size_t>(ncent + 1), 0.0);
    for (int i = 0; i < nfb; ++i)
      q[static_cast<std::size_t>(centre[static_cast<std::size_t>(i)])] +=
          c[i + static_cast<std::size_t>(nfb) * k] * sc[i + static_cast<std::size_t>(nfb) * k];
    for (int a = 1; a <= ncent; ++a) p += q[static_cast<std::size_t>(a)] * q[static_cast<std::size_t>(a)];
  }
  return p;
}

// Columns i1..i2 (1-based) of c (nfb rows).
inline Mat columns(const Mat& c, int nfb, int i1, int i2) {
  return Mat(c.begin() + static_cast<std::ptrdiff_t>(nfb) * (i1 - 1), c.begin() + static_cast<std::ptrdiff_t>(nfb) * i2);
}

// Largest |P1 - P2| of the projectors of two sets of m columns (nfb rows).
inline double projector_difference(const Mat& a, const Mat& b, int nfb, int m) {
  double d = 0.0;
  for (int i = 0; i < nfb; ++i)
    for (int j = 0; j < nfb; ++j) {
      double pa = 0.0, pb = 0.0;
      for (int k = 0; k < m; ++k) {
        pa += a[i + static_cast<std::size_t>(nfb) * k] * a[j + static_cast<std::size_t>(nfb) * k];
        pb += b[i + static_cast<std::size_t>(nfb) * k] * b[j + static_cast<std::size_t>(nfb) * k];
      }
      d = std::max(d, std::fabs(pa - pb));
    }
  return d;
}

// For every column of a, the largest |overlap| (a' S b) with a column of b, minimised over a:
// 1 when the two sets agree up to order and sign.
inline double worst_match(const Mat& a, const Mat& b, const Mat& s, int nfb, int m) {
  const Mat sb = dulmtest::ab(s, b, nfb, nfb, m);
  const Mat o = dulmtest::atb(a, sb, nfb, m, m);
  double worst = 2.0;
  for (int k = 0; k < m; ++k) {
    double best = 0.0;
    for (int l = 0; l < m; ++l) best = std::max(best, std::fabs(o[k + static_cast<std::size_t>(m) * l]));
    worst = std::min(worst, best);
  }
  return worst;
}

}  // namespace tarvex::localtest
