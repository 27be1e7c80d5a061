// Unit 87 as the job maker writes it: read back by RDSUDO it holds, for every pair of shell
// blocks, sqrt(max (ab|ab)) over the functions of the two blocks; a bad unit 87 ends a run that
// needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "integrals/driver/refusal.h"
#include "integrals/support/class_job.h"
#include "numlib/shellbook.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

// (mu nu | mu nu) for every pair of the job's functions, from libint2 shell pair by shell pair,
// in the program's function numbering.
Mat diagonal_eri(const JobBasis& jb) {
  const std::size_t n = jb.basis.nbf;
  Mat lexd(n * n, 0.0);
  oracle::EriEngine eng(jb.basis.max_nprim(), jb.basis.max_l());
  for (std::size_t p = 0; p < jb.basis.shells.size(); ++p)
    for (std::size_t q = 0; q < jb.basis.shells.size(); ++q) {
      const auto& sp = jb.basis.shells[p];
      const auto& sq = jb.basis.shells[q];
      const std::vector<double> x = eng.quartet(sp, sq, sp, sq);
      const std::size_t np = sp.size(), nq = sq.size();
      for (std::size_t i = 0; i < np; ++i)
        for (std::size_t j = 0; j < nq; ++j) {
          const std::size_t fi = jb.basis.first[p] + i, fj = jb.basis.first[q] + j;
          const double f = jb.norm[fi] * jb.norm[fj];
          lexd[fi + n * fj] = x[((i * nq + j) * np + i) * nq + j] * f * f;
        }
    }
  Mat d(n * n);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) d[r + n * c] = lexd[jb.lex[r] + n * jb.lex[c]];
  return d;
}

// Water (sp blocks and d on oxygen) and ethylene in 6-31G**: every atom's record pair, in atom
// order, against the bounds over the functions of each block (CSHELLS first function and size).
TEST(Unit87, JobMakerBoundsReadBackByRdsudo) {
  for (const char* xyz : {kWaterXyz, kEthyleneXyz}) {
    ScratchDir dir;
    ClassJob job({"m", xyz, "6-31g.bas", "6-31G**", "--unit87"});
    ASSERT_TRUE(job.made());
    ASSERT_TRUE(std::filesystem::exists(job.dir() / "fort.87"));
    const int n = job.nfb();
    const Mat diag = diagonal_eri(job.basis());
    load(job.dir().string());
    bool sp_seen = false;
    for (int ia = 1; ia <= MOLDIMS.natom; ++ia) {
      SUDOTAB.t.fill(-1.0);
      RDSUDO(ia);
      for (int a = 1; a <= MOLDIMS.natom; ++a)
        for (int i = 1; i <= CSHELLS.nsbl1(ia); ++i)
          for (int j = 1; j <= CSHELLS.nsbl1(a); ++j) {
            sp_seen = sp_seen || CSHELLS.nblkf(ia, i) == 4;
            double m = 0.0;
            for (int u = 0; u < CSHELLS.nblkf(ia, i); ++u)
              for (int v = 0; v < CSHELLS.nblkf(a, j); ++v) {
                const int mu = CSHELLS.ifstrt(ia, i) + u - 1, nu = CSHELLS.ifstrt(a, j) + v - 1;
                m = std::max(m, diag[mu + static_cast<std::size_t>(n) * nu]);
              }
            const double want = std::sqrt(m);
            EXPECT_NEAR(SUDOTAB.t(i, j, a), want, 1e-12 * want) << ia << " " << i << " " << a << " " << j;
          }
    }
    EXPECT_TRUE(sp_seen);
    leave();
  }
}

// A unit 87 that does not fit the job, or none at all, ends a run whose levels read it: the
// read-error message, exit status 1, the data file unchanged. The levels are those of the
// <aa|bc> classes, enabled once they are part of the package.
TEST(Unit87, DISABLED_BadFileEndsTheRun) {
  struct Case {
    const char* name;
    int levj, levk;
    std::uintmax_t keep;  // bytes of fort.87 kept; 0: the file removed
  };
  const Case cases[] = {
      {"J, cut inside the first values record", 4, 1, 900},
      {"J, cut after the first atom", 4, 1, 0},  // set below from the first record pair
      {"J, no unit 87", 4, 1, 0},
      {"K, cut inside the first values record", 1, 2, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ClassJob> job;
    expect_refusal(
        [&] {
          job.emplace(JobSpec{"w", kWaterXyz, "6-31g.bas", "6-31G**", "--unit87"});
          ASSERT_TRUE(job->made());
          const auto f = job->dir() / "fort.87";
          if (std::string(c.name).find("no unit 87") != std::string::npos) {
            std::filesystem::remove(f);
          } else {
            // Record pair of atom 1: header of 201 words, then the values, each framed by lengths.
            std::uintmax_t keep = c.keep;
            if (keep == 0) {
              const std::string bytes = slurp(f.string());
              std::int32_t len = 0;
              std::memcpy(&len, bytes.data() + 812, 4);
              keep = 812 + 8 + static_cast<std::uintmax_t>(len);
            }
            std::filesystem::resize_file(f, keep);
          }
          ClassRun r;
          r.levj = c.levj;
          r.levk = c.levk;
          job->prepare_only(job->random_density(3), r);
        },
        [] { ZGHGPINT(0); }, {" Error reading from unit 87 in subr rdsudo"});
  }
}

}  // namespace
}  // namespace tarvex::testing
