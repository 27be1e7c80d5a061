// Jobs from the job maker for the tests of the multi-centre classes: one call of the package
// entry with chosen levels, pair marks, thresholds, strip layout and mode, the J and K it hands
// back, and libint2's J and K over exactly the quartets of one class.
//
//   ClassJob job({"dimer", kWaterDimerXyz, "6-31g.bas", "6-31G**", "--unit87"});
//   ASSERT_TRUE(job.made());
//   const Mat d = job.scf_density();
//   ClassRun run;  run.levj = 4;  run.cuts = {{21, 0.0}};
//   const JK got = job.run(d, run);
//   const JK want = job.reference(d, class_filter({AtomClass::aaab, AtomClass::aabc}));
//
// Every run restores the job from its data file, so runs do not see each other's settings.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/tables.h"
#include "numlib/boys_table.h"
#include "recio/recio.h"
#include "state/blocks.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace tarvex::testing {

// Molecules in angstrom: a water dimer and ethylene (benzene: tests/data/symmetry/benzene.xyz).
inline const char* kWaterDimerXyz =
    "6\nwater dimer\n"
    "O -1.551007 -0.114520 0.000000\nH -1.934259 0.762503 0.000000\nH -0.599677 0.040712 0.000000\n"
    "O 1.350625 0.111469 0.000000\nH 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n";
inline const char* kEthyleneXyz =
    "6\nethylene\n"
    "C 0.000000 0.000000 0.667480\nC 0.000000 0.000000 -0.667480\nH 0.000000 0.922832 1.237695\n"
    "H 0.000000 -0.922832 1.237695\nH 0.000000 0.922832 -1.237695\nH 0.000000 -0.922832 -1.237695\n";

inline std::string benzene_xyz() {
  std::ifstream f(std::string(TARVEX_SOURCE_DIR) + "/tests/data/symmetry/benzene.xyz");
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Where the four shells of a quartet (ab|cd) sit, by their atoms:
//   aaaa one atom;
//   aabb two one-centre pairs on two atoms;       aaab three shells on one atom, one on another;
//   abab two two-centre pairs on the same atoms;
//   aabc a one-centre pair, a two-centre pair on two other atoms;
//   abac two two-centre pairs sharing one atom;   abcd four atoms.
// The <aa|bc> drivers take a one-centre bra pair with any two-centre ket pair: aaab and aabc.
enum class AtomClass { aaaa, aabb, aaab, abab, aabc, abac, abcd };

inline AtomClass atom_class(int a, int b, int c, int d) {
  int at[4] = {a, b, c, d};
  std::sort(at, at + 4);
  const int distinct = 1 + (at[1] != at[0]) + (at[2] != at[1]) + (at[3] != at[2]);
  const bool bra1 = a == b, ket1 = c == d;
  switch (distinct) {
    case 1: return AtomClass::aaaa;
    case 2:
      if (bra1 && ket1) return AtomClass::aabb;
      if (!bra1 && !ket1) return AtomClass::abab;
      return AtomClass::aaab;
    case 3: return bra1 || ket1 ? AtomClass::aabc : AtomClass::abac;
    default: return AtomClass::abcd;
  }
}

// Every ordered quartet of the class (both pair orders, both orders within each pair).
inline oracle::QuartetFilter class_filter(AtomClass cls) {
  return [cls](int a, int b, int c, int d) { return atom_class(a, b, c, d) == cls; };
}
inline oracle::QuartetFilter class_filter(std::vector<AtomClass> classes) {
  return [classes](int a, int b, int c, int d) {
    return std::find(classes.begin(), classes.end(), atom_class(a, b, c, d)) != classes.end();
  };
}

// J and K as the entry hands them back (full nfb x nfb, column-major, program order).
struct JK {
  Mat j, k;
};

// One call of the package entry: J under label 31 and K under label 32 of the density under
// label 5, with these settings on top of the job's.
struct ClassRun {
  int levj = 1, levk = 1;
  int mode = 1;                              // INTMODE word 4: 1 full matrix, 0 strips
  bool mark_all = false;                     // PAIRMARK 1 for every atom pair
  std::vector<std::pair<int, int>> marks;    // else these pairs (both orders), the rest 0
  std::map<int, double> cuts;                // cut words set after the job is restored
  bool want_j = true, want_k = true;
};

class ClassJob {
 public:
  // Makes the job in directory `name` under the working directory (normally a ScratchDir);
  // The job's extra field takes further job-maker options (--strip-columns N, --unit87, --cut N=V).
  explicit ClassJob(const JobSpec& mol, const std::string& name = "job")
      : dir_(std::filesystem::absolute(name)) {
    made_ = make_job(mol, dir_.string());
    if (!made_) {
      ADD_FAILURE() << "the job maker failed:\n" << slurp_log();
      return;
    }
    enter();
    nfb_ = JOBDIMS.nfb;
    basis_ = job_basis();
    leave_job();
  }

  bool made() const { return made_; }
  int nfb() const { return nfb_; }
  const std::filesystem::path& dir() const { return dir_; }
  const JobBasis& basis() const { return basis_; }

  // A random symmetric density, the same for a seed.
  Mat random_density(unsigned seed) const {
    std::mt19937_64 rng(seed);
    return testing::random_density(nfb_, rng);
  }

  // The closed-shell density of the lowest nocc orbitals of H0 in the orthonormal functions X
  // of the job: magnitudes like those of an SCF density.
  Mat scf_density() {
    const Mat h = job_matrix(17), x = job_matrix(1);
    enter();
    const int n = nfb_, nmo = JOBDIMS.nmo, nocc = JOBDIMS.nocc;
    leave_job();
    // F = X' H X over the usable columns (the first nmo of X).
    Mat hx(static_cast<std::size_t>(n) * nmo, 0.0), f(static_cast<std::size_t>(nmo) * nmo, 0.0);
    for (int c = 0; c < nmo; ++c)
      for (int k = 0; k < n; ++k)
        for (int r = 0; r < n; ++r) hx[r + std::size_t(n) * c] += h[r + std::size_t(n) * k] * x[k + std::size_t(n) * c];
    for (int c = 0; c < nmo; ++c)
      for (int r = 0; r < nmo; ++r)
        for (int k = 0; k < n; ++k) f[r + std::size_t(nmo) * c] += x[k + std::size_t(n) * r] * hx[k + std::size_t(n) * c];
    std::vector<double> w(nmo);
    int info = 0, lwork = -1;
    double q;
    dsyev_("V", "U", &nmo, f.data(), &nmo, w.data(), &q, &lwork, &info, 1, 1);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    dsyev_("V", "U", &nmo, f.data(), &nmo, w.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    Mat cocc(static_cast<std::size_t>(n) * nocc, 0.0), d(static_cast<std::size_t>(n) * n, 0.0);
    for (int o = 0; o < nocc; ++o)
      for (int k = 0; k < nmo; ++k)
        for (int r = 0; r < n; ++r) cocc[r + std::size_t(n) * o] += x[r + std::size_t(n) * k] * f[k + std::size_t(nmo) * o];
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        double s = 0.0;
        for (int o = 0; o < nocc; ++o) s += cocc[r + std::size_t(n) * o] * cocc[c + std::size_t(n) * o];
        d[r + std::size_t(n) * c] = 2.0 * s;
      }
    return d;
  }

  // The nfb x nfb matrix the job holds under a strip label (2 S, 17 H0, 1 X).
  Mat job_matrix(int label) {
    enter();
    const Mat m = read_label(label);
    leave_job();
    return m;
  }

  // Runs the entry (iacc 0) on density d and reads J and K back; the job is left as it was.
  JK run(const Mat& d, const ClassRun& r) {
    enter();
    prepare(d, r);
    ZGHGPINT(0);
    JK out;
    if (r.want_j) out.j = read_label(31);
    if (r.want_k) out.k = read_label(32);
    leave_job();
    return out;
  }

  // Restores the job and sets everything up for a run without running it (for death tests,
  // which call ZGHGPINT themselves); the working directory is then the job's.
  void prepare_only(const Mat& d, const ClassRun& r) {
    enter();
    prepare(d, r);
  }

  // libint2's J and K of d over the quartets `take` selects, in the program's functions.
  JK reference(const Mat& d, const oracle::QuartetFilter& take, bool want_j = true,
               bool want_k = true) const {
    JK out;
    oracle_jk(basis_, d, want_j ? &out.j : nullptr, want_k ? &out.k : nullptr, take);
    return out;
  }

 private:
  void enter() {
    back_ = std::filesystem::current_path();
    load(dir_.string());
  }
  void leave_job() {
    MEMINIT();
    recio::close_all();
    std::filesystem::current_path(back_);
  }
  void prepare(const Mat& d, const ClassRun& r) {
    RUNCTL.levj = r.levj;
    RUNCTL.levk = r.levk;
    INTMODE.w94_1(4) = r.mode;
    for (int a = 1; a <= MXATOM; ++a)
      for (int b = 1; b <= MXATOM; ++b) PAIRMARK(a, b) = r.mark_all ? 1 : 0;
    for (auto [a, b] : r.marks) PAIRMARK(a, b) = PAIRMARK(b, a) = 1;
    for (auto [w, v] : r.cuts) CUTOFFS.cut(w) = v;
    WRSTRIP(nfb_, nfb_, 5, 0, d.data());
    JKLIST.njk = 0;
    if (r.want_j) request(++JKLIST.njk, 1, 31);
    if (r.want_k) request(++JKLIST.njk, 2, 32);
  }
  static void request(int k, int what, int rec) {
    JKLIST.jkty(k) = 0;
    JKLIST.jkwhat(k) = what;
    JKLIST.jkrec(k) = rec;
    JKLIST.jkpair(k) = JKLIST.jkpair2(k) = 0;
  }
  Mat read_label(int label) const {
    Mat m(static_cast<std::size_t>(nfb_) * nfb_);
    RDSTRIP(nfb_, nfb_, label, 0, m.data());
    return m;
  }
  std::string slurp_log() const {
    std::ifstream f(dir_.string() + ".log");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_, back_;
  bool made_ = false;
  int nfb_ = 0;
  JobBasis basis_;
};

}  // namespace tarvex::testing
