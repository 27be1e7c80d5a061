// Unit 87 as the job maker writes it: read back by RDSUDO it holds, for every pair of shell
// blocks, sqrt(max (ab|ab)) over the functions of the two blocks; a bad unit 87 ends a run that
// needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "integrals/driver/refusal.h"
#include "integrals/multicentre/aabcn_job.h"
#include "integrals/support/class_job.h"
#include "numlib/shellbook.h"
#include "support/package_words.h"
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
  const KeepPackageWords keep;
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

// The job maker's unit 87 cut after the first atom's pair of records (the second atom's read
// fails), or removed, ends a strip-mode run of the <aa|bc> class (J at levj 4, K at levk 2)
// with the read-error message, exit status 1 and the data file unchanged.
TEST(Unit87, ShortOrMissingFileEndsTheClassRun) {
  const KeepPackageWords keep;
  struct Case {
    const char* name;
    int levj, levk;
    bool remove;
  };
  const Case cases[] = {
      {"J, file cut after the first atom", 4, 1, false},
      {"K, no unit 87", 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ClassJob> job;
    expect_refusal(
        [&] {
          job.emplace(JobSpec{"w", kWaterXyz, "6-31g.bas", "6-31G**", "--unit87"});
          ASSERT_TRUE(job->made());
          const auto f = job->dir() / "fort.87";
          if (c.remove) {
            std::filesystem::remove(f);
          } else {
            // Atom 1's records: the header (201 words framed by two lengths), then the values.
            const std::string bytes = slurp(f.string());
            std::int32_t len = 0;
            std::memcpy(&len, bytes.data() + 812, 4);
            std::filesystem::resize_file(f, 812 + 8 + static_cast<std::uintmax_t>(len));
          }
          ClassRun r;
          r.levj = c.levj;
          r.levk = c.levk;
          r.mode = 0;
          job->prepare_only(job->random_density(3), r);
        },
        [] { ZGHGPINT(0); }, {" Error reading from unit 87 in subr rdsudo"});
  }
}

// The job maker's bounds choose the ket pairs of the <aa|bc> class (strip mode, levj 4; its J
// is J(levj 4) - J(levj 2)): cut(21) 0 takes every pair, the class equals libint2 over the
// quartets with one one-centre and one two-centre pair; cut(21) above every bound takes only
// the pairs of marked atom pairs (none: nothing). Interpolated Boys values: relative 1e-8.
TEST(Unit87, BoundsAndMarksChooseTheKetPairs) {
  const KeepPackageWords keep;
  ScratchDir dir;
  ClassJob job({"w", kWaterXyz, "6-31g.bas", "6-31G**", "--unit87 --strip-columns 12"});
  ASSERT_TRUE(job.made());
  const Mat d = job.random_density(21);
  auto class_j = [&](double cut, std::vector<std::pair<int, int>> marks) {
    ClassRun r;
    r.mode = 0;
    r.want_k = false;
    r.cuts = {{21, cut}};
    r.marks = marks;
    r.levj = 4;
    const Mat j4 = job.run(d, r).j;
    r.levj = 2;
    const Mat j2 = job.run(d, r).j;
    Mat c(j4.size());
    for (std::size_t e = 0; e < c.size(); ++e) c[e] = j4[e] - j2[e];
    return c;
  };
  const auto in_class = class_filter({AtomClass::aaab, AtomClass::aabc});
  // Quartets whose two-centre pair lies on atoms 2 and 3.
  const oracle::QuartetFilter on_23 = [&](int a, int b, int c, int e) {
    if (!in_class(a, b, c, e)) return false;
    const int x = a == b ? c : a, y = a == b ? e : b;
    return std::min(x, y) == 2 && std::max(x, y) == 3;
  };
  struct Case {
    const char* name;
    double cut;
    std::vector<std::pair<int, int>> marks;
    oracle::QuartetFilter take;
  };
  const Case cases[] = {
      {"every pair", 0.0, {}, in_class},
      {"marked pair only", 1e30, {{2, 3}}, on_23},
      {"no pair", 1e30, {}, [](int, int, int, int) { return false; }},
  };
  double scale = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat got = class_j(c.cut, c.marks);
    const Mat want = job.reference(d, c.take, true, false).j;
    const double size = max_diff(want, Mat(want.size(), 0.0));
    if (scale == 0.0) scale = size;
    if (c.cut == 0.0 || !c.marks.empty()) {
      EXPECT_GT(size, 1e-2);  // the case takes something
    }
    EXPECT_LT(max_diff(got, want), 1e-8 * scale) << "largest element " << size;
  }
}

// Damaged unit-87 files in a job-maker water job, through the package entry (J at levj 4, K at
// levk 2) in both driver modes: each ends the run with exit status 1, the read-error line, the
// file's name with what is wrong and where the file comes from; the data file and the strip
// store keep their bytes. The file of another job (the water dimer, whose first three atoms have
// water's shells) fits every block of water's atoms: its records past water's last atom give it
// away.
TEST(Unit87, DamagedFilesEndTheRunAndLeaveTheJob) {
  const KeepPackageWords keep;
  ScratchDir outer;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", "--unit87"}, "water"));
  ASSERT_TRUE(make_job({"d", kWaterDimerXyz, "6-31g.bas", "6-31G**", "--unit87"}, "dimer"));
  const std::string water = std::filesystem::absolute("water").string();
  const std::string dimer87 = std::filesystem::absolute("dimer/fort.87").string();
  // Atom 1's pair of records: the header (201 words framed by two lengths), then the values;
  // the first value (atom 1's s block with itself) lies at byte 816.
  auto put_value = [](double v) {
    std::string b = slurp("fort.87");
    std::memcpy(b.data() + 816, &v, sizeof v);
    spit("fort.87", b);
  };
  // Every record pair of the file: the header (200 start positions and the count), then the
  // values.
  auto edit_pairs = [](const std::function<void(std::int32_t* head, double* v, std::size_t n)>& edit) {
    std::string b = slurp("fort.87");
    for (std::size_t pos = 0; pos + 8 <= b.size();) {
      std::int32_t hlen = 0, vlen = 0;
      std::memcpy(&hlen, b.data() + pos, 4);
      const std::size_t vpos = pos + 8 + static_cast<std::size_t>(hlen);
      std::memcpy(&vlen, b.data() + vpos, 4);
      std::int32_t head[201];
      std::memcpy(head, b.data() + pos + 4, sizeof head);
      std::vector<double> v(static_cast<std::size_t>(vlen) / 8);
      std::memcpy(v.data(), b.data() + vpos + 4, v.size() * 8);
      edit(head, v.data(), v.size());
      std::memcpy(b.data() + pos + 4, head, sizeof head);
      std::memcpy(b.data() + vpos + 4, v.data(), v.size() * 8);
      pos = vpos + 8 + static_cast<std::size_t>(vlen);
    }
    spit("fort.87", b);
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* why;
  };
  const Case cases[] = {
      {"all values 0", [&] { edit_pairs([](std::int32_t*, double* v, std::size_t n) { std::fill(v, v + n, 0.0); }); },
       "a shell's bound with itself is 0"},
      {"all start positions 0",
       [&] { edit_pairs([](std::int32_t* head, double*, std::size_t) { std::fill(head, head + 200, 0); }); },
       "the start position of this atom's block with itself is 0"},
      {"NaN", [&] { put_value(std::numeric_limits<double>::quiet_NaN()); },
       "a value is negative or not a finite number"},
      {"infinite", [&] { put_value(std::numeric_limits<double>::infinity()); },
       "a value is negative or not a finite number"},
      {"negative", [&] { put_value(-0.25); }, "a value is negative or not a finite number"},
      {"another job's", [&] { std::filesystem::copy_file(dimer87, "fort.87",
                                                         std::filesystem::copy_options::overwrite_existing); },
       "it holds records past this job's last atom (the file of another job)"},
      {"cut short",
       [] {
         const std::string b = slurp("fort.87");
         std::int32_t len = 0;
         std::memcpy(&len, b.data() + 812, 4);
         std::filesystem::resize_file("fort.87", 812 + 8 + static_cast<std::uintmax_t>(len));
       },
       "it is missing or ends before this atom's records"},
      {"missing", [] { std::filesystem::remove("fort.87"); }, "it is missing or ends before this atom's records"},
  };
  for (const int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == 0 ? ", strips" : ", full matrix"));
      std::string store;
      expect_refusal(
          [&] {
            prepare_job_copy(water, c.damage, mode, true, 5);
            recio::flush(81);
            store = slurp("fort.81");
          },
          [] { ZGHGPINT(0); },
          {" Error reading from unit 87 in subr rdsudo\n", std::string(" unit 87 is the file ") ,
           std::string("fort.87: ") + c.why + "\n",
           " its shell-pair bounds are written by the job maker: tarvex_mkjob --unit87\n"},
          [&] { EXPECT_TRUE(slurp("fort.81") == store) << "strip store changed"; });
    }
  }
}

}  // namespace
}  // namespace tarvex::testing
