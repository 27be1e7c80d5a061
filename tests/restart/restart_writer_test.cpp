// The whole restart file of a real job (water in 6-31G**): golden text, read back by the input
// reader, the orbitals orthonormal over the overlap of the Z-matrix orientation, the Hessian
// turned with the molecule; file names, the update-history skip and the missing Hessian file.
//
// The golden file is the program's own output, kept to catch any change of layout. Its values
// are checked here independently of the code that wrote them: the &zvar values against the
// bond length and angle of the input geometry, every orbital coefficient for orthonormality
// over an overlap matrix that the job maker builds afresh for the Z-matrix frame (and not for
// the original frame), and every &hess entry against R h R' with R found from the two
// geometries (bond vectors and their cross product; only its handedness, which the atoms of a
// planar molecule leave open, is taken from the program's matrix).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/inputfile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "restart/hessout.h"
#include "restart/restart_writer.h"
#include "restart/zmatout.h"
#include "state/blocks.h"
#include "support/output.h"
#include "support/scratch.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

constexpr double kBohr = 0.52917721067;

const char* kInput =
    " &gen igeopt=1 iqst=2 basis=6-31g**\n"
    "  title=water &\n"
    " &plot a b &\n"
    " &zmat\n"
    " O1\n"
    " H2 O1 r\n"
    " H3 O1 r H2 a\n"
    " &\n";

#ifdef TARVEX_MKJOB
bool make_job(const fs::path& dir, const std::string& xyz) {
  spit(dir.string() + ".inp", kInput);
  spit(dir.string() + ".xyz", xyz);
  const std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + dir.string() + ".xyz --basis-file " +
                          TARVEX_TEST_DATA + "/basis/6-31g.bas --basis '6-31G**' --input " +
                          dir.string() + ".inp --dir " + dir.string() + " >/dev/null";
  return testing::run_command(cmd) == 0;
}
#endif

// A Hessian with distinct entries, in the input orientation.
std::vector<double> hessian_in() {
  const int nd = 3 * MOLDIMS.natom;
  std::vector<double> h(static_cast<std::size_t>(nd) * nd);
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j <= i; ++j) h[i + nd * j] = h[j + nd * i] = 0.01 * (i + 1) + 0.001 * (j + 1) * (i == j ? 50 : 1);
  return h;
}

// The orthogonal matrix that takes the input geometry (ATOMS.coord) into the Z-matrix frame
// (ZMATWORK.xyzz), from the two O-H vectors and their cross product: R = Z X^-1. The atoms of
// a planar molecule fix R only up to the reflection in the molecular plane: `handed` = +1
// gives the rotation, -1 the rotation followed by that reflection.
std::vector<double> frame_rotation(double handed) {
  auto cols = [](auto xyz) {
    double m[9];
    for (int k = 0; k < 3; ++k) {
      m[k] = xyz(2, k + 1) - xyz(1, k + 1);
      m[k + 3] = xyz(3, k + 1) - xyz(1, k + 1);
    }
    m[6] = m[1] * m[5] - m[2] * m[4];
    m[7] = m[2] * m[3] - m[0] * m[5];
    m[8] = m[0] * m[4] - m[1] * m[3];
    return std::vector<double>(m, m + 9);  // column-major
  };
  const auto x = cols([](int a, int k) { return ATOMS.coord(a, k); });
  auto z = cols([](int a, int k) { return ZMATWORK.xyzz(a, k); });
  for (int k = 6; k < 9; ++k) z[k] *= handed;
  // inverse of x by cofactors
  auto e = [&](int i, int j) { return x[i + 3 * j]; };
  const double det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                     e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                     e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  double inv[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[i + 3 * j] = (e(i1, j1) * e(i2, j2) - e(i1, j2) * e(i2, j1)) / det;
    }
  std::vector<double> r(9, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i + 3 * j] += z[i + 3 * k] * inv[k + 3 * j];
  return r;
}

// The state that the job maker leaves out: shells per atom, the component table of record 87,
// input labels, the Z-matrix, orbitals and their energies, the Hessian file.
void complete_job() {
  // shells from the function types: a shell starts at its first component
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    ATSHELLS.nshat(a) = 0;
    const int first = ATFUNCS.ibfa(a) + 1, last = ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a);
    for (int f = first; f <= last; ++f)
      for (int code = 1; code <= 5; ++code)
        if (ATFUNCS.ibftyp(f) == ANGTAB.LOFFSET(code) + 1) {
          ++ATSHELLS.nshat(a);
          ATSHELLS.lshat(a, ATSHELLS.nshat(a)) = code;
        }
  }
  for (int code = 1; code <= 9; ++code)
    for (int c = 1; c <= ANGTAB.NCARTL(code); ++c)
      icmpxyz(ANGTAB.ipow(c, code, 1), ANGTAB.ipow(c, code, 2), ANGTAB.ipow(c, code, 3)) =
          ANGTAB.LOFFSET(code) + c;
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    ATLABELS.atlabin(a) = ATLABELS.atlab(a);
    ATPROPS.atmass(a) = ATOMS.iatno(a) == 8 ? 15.99491462 : 1.00782503;
  }
  CARRY135.iqst = 2;
  ZMATDEF = ZmatdefBlock{};
  ZMATDEF.izmat(2, 1) = 1;
  ZMATDEF.izmat(3, 1) = 1;
  ZMATDEF.izmat(3, 2) = 2;
  ZMATDEF.iorient(1) = 3;
  ZMATDEF.iorient(2) = 1;
  ZMATDEF.iorient(3) = 2;
  ZMATDEF.nzvar = 2;
  ZVARNAM.zvnam(1) = "r";
  ZVARNAM.zvnam(2) = "a";
  ZMATDEF.iv(2, 1) = 1;
  ZMATDEF.iv(3, 1) = 1;
  ZMATDEF.iv(3, 2) = 2;
  CARRY64.w64_2 = 1;  // angstroms and degrees
  CARRY69.w69_1(1) = kBohr;
  GENKW.iswitch.fill(0);
  GENKW.iswitch(14) = 1;  // carry &plot
  BASNAMES.bname0 = "6-31G**";
  FILETAB.fnames(4) = "OFF";
  FILETAB.nhead = 1;
  FILETAB.headln(1) = "water restart test";
  for (int j = 8; j <= 14; ++j) FILETAB.fnames(j) = "none";
  FILETAB.fnames(13) = "6-31g.bas";
  ENERGIES(5) = -76.0;
  CARRY153.w153_2(2) = 0;
  // orbitals: fixed combinations of functions on all three atoms orthonormalised in turn
  // (Gram-Schmidt in the overlap metric, plain loops, so that the text does not depend on the
  // linear-algebra library), energies and occupations
  const std::int32_t n = JOBDIMS.nfb, zero = 0;
  std::vector<double> s(static_cast<std::size_t>(n) * n), x(static_cast<std::size_t>(n) * n, 0.0);
  RDSTRIP(n, n, 2, zero, s.data());
  auto sdot = [&](const double* u, const double* v) {
    long double t = 0.0L;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) t += static_cast<long double>(u[i]) * s[i + static_cast<std::size_t>(n) * j] * v[j];
    return static_cast<double>(t);
  };
  for (int k = 0; k < n; ++k) {
    double* c = &x[static_cast<std::size_t>(n) * k];
    c[k] = 1.0;
    c[(k + 7) % n] += 0.5;
    c[(k + 13) % n] += 0.25;
    for (int pass = 0; pass < 2; ++pass)
      for (int l = 0; l < k; ++l) {
        const double* u = &x[static_cast<std::size_t>(n) * l];
        const double d = sdot(u, c);
        for (int i = 0; i < n; ++i) c[i] -= d * u[i];
      }
    const double nrm = 1.0 / std::sqrt(sdot(c, c));
    for (int i = 0; i < n; ++i) c[i] *= nrm;
  }
  WRSTRIP(n, n, 6, zero, x.data());
  for (int i = 1; i <= n; ++i) {
    ORBENER(i) = -1.0 + 0.125 * i;
    OCCVEC(i) = i <= JOBDIMS.nocc ? 2.0 : 0.0;
  }
  const std::vector<double> h = hessian_in();
  const int nd = 3 * MOLDIMS.natom;
  SAVHESS(h.data(), nd, nd);
  recio::close(89);
}

class RestartFile : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef TARVEX_MKJOB
    GTEST_SKIP() << "job maker not built";
#else
    recio::close_all();
    job_ = dir_.path() / "job";
    ASSERT_TRUE(make_job(job_, std::string("3\nwater\n") +
                                   "O    0.000000    0.000000    0.117300\n"
                                   "H    0.000000    0.757200   -0.469200\n"
                                   "H    0.000000   -0.757200   -0.469200\n"));
    fs::current_path(job_);
    READIT();
    MEMINIT();
    INITIO();
    IOUNIT.iout = 6;
    complete_job();
#endif
  }
  void TearDown() override {
    recio::close_all();
    fs::current_path(dir_.path());
  }
  template <typename F>
  std::string fatal_output(F f) {
    return testing::unit66_fatal_output(f, job_ / "fatal.txt");
  }
  ScratchDir dir_{"restart"};
  fs::path job_;
};

TEST_F(RestartFile, WholeFileGoldenAndReadBack) {
  ZINOUT(0, 0, 0, 0);
  recio::close(68);
  const std::string got = slurp("restart.in");
  const std::string golden_path = std::string(TARVEX_TEST_DATA) + "/restart/water_restart.in";
  if (std::getenv("TARVEX_UPDATE_GOLDEN")) spit(golden_path, got);
  EXPECT_EQ(got, slurp(golden_path));

  // The project's own reader finds every section and reads the values back.
  recio::close(12);
  recio::OpenSpec conn;
  conn.file = "restart.in";
  conn.status = "old";
  ASSERT_EQ(recio::open(12, conn), 0);
  Words80 w;
  std::int32_t iwhere = 0, nw = 0;
  for (const char* sec : {"gen", "zmat", "zvar", "plot", "guess", "hess"}) {
    KEYFIND(w, sec, iwhere, nw, 0);
    EXPECT_GT(iwhere, 0) << sec;
  }
  KEYFIND(w, "gen", iwhere, nw, 0);
  RDLINE(12, w, nw, 0);  // the user's pairs, less iqst
  ASSERT_EQ(nw, 4);
  EXPECT_EQ(w(1).trimmed(), "igeopt");
  EXPECT_EQ(w(3).trimmed(), "basis");
  RDLINE(12, w, nw, 0);
  EXPECT_EQ(w(1).trimmed(), "title");
  RDLINE(12, w, nw, 0);  // regenerated
  EXPECT_EQ(w(1).trimmed(), "iqst");

  // &zvar: r and a of the geometry (angstroms, degrees)
  KEYFIND(w, "zvar", iwhere, nw, 0);
  double r = 0, a = 0;
  RDLINE(12, w, nw, 0);
  GETREAL(w(2).view(), r);
  RDLINE(12, w, nw, 0);
  GETREAL(w(2).view(), a);
  const double roh = std::sqrt(0.7572 * 0.7572 + 0.5865 * 0.5865);
  EXPECT_NEAR(r, roh, 1e-9);
  EXPECT_NEAR(a, 2.0 * std::atan2(0.7572, 0.5865) * 180.0 / M_PI, 1e-8);

  // &guess: every coefficient of every orbital
  const int n = JOBDIMS.nfb, norb = JOBDIMS.nocc;
  KEYFIND(w, "guess", iwhere, nw, 0);
  EXPECT_EQ(w(iwhere + 2).trimmed(), "6-31g**");
  std::vector<double> c(static_cast<std::size_t>(n) * norb);
  for (int i = 0; i < norb; ++i) {
    RDLINE(12, w, nw, 0);
    ASSERT_GE(nw, 5);
    double e = 0;
    GETREAL(w(4).view(), e);
    EXPECT_NEAR(e, -1.0 + 0.125 * (i + 1), 1e-6);
    int got_n = 0;
    while (got_n < n) {
      RDLINE(12, w, nw, 0);
      for (int k = 1; k <= nw; ++k) GETREAL(w(k).view(), c[i * n + got_n++]);
    }
  }
  // &hess: the lower triangle in blocks of five columns, each block headed by its first column;
  // every entry is (R h R') of the input Hessian h, R the frame rotation found above. Water is
  // planar, so only the handedness is taken from the program's own matrix (its determinant).
  {
    const auto& rz = ZMATWORK.rotz;
    const double det = rz(1, 1) * (rz(2, 2) * rz(3, 3) - rz(2, 3) * rz(3, 2)) -
                       rz(1, 2) * (rz(2, 1) * rz(3, 3) - rz(2, 3) * rz(3, 1)) +
                       rz(1, 3) * (rz(2, 1) * rz(3, 2) - rz(2, 2) * rz(3, 1));
    const auto rot = frame_rotation(det > 0 ? 1.0 : -1.0);
    double rtr[9] = {};  // R'R = 1: R is orthogonal, found from the geometries alone
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) rtr[i + 3 * j] += rot[k + 3 * i] * rot[k + 3 * j];
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(rtr[i], i % 4 == 0 ? 1.0 : 0.0, 1e-9) << i;
    const int nd = 3 * MOLDIMS.natom;
    const auto h = hessian_in();
    auto want = [&](int i, int j) {  // 0-based; blocks of 3 by atom
      const int a = i / 3, b = j / 3, p = i % 3, q = j % 3;
      double v = 0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) v += rot[p + 3 * k] * h[(3 * a + k) + nd * (3 * b + l)] * rot[q + 3 * l];
      return v;
    };
    KEYFIND(w, "hess", iwhere, nw, 0);
    ASSERT_GT(iwhere, 0);
    int jb = 0, entries = 0;
    for (;;) {
      RDLINE(12, w, nw, 0);
      ASSERT_GT(nw, 0);
      if (w(1).trimmed() == "&") break;
      std::int32_t row = 0;
      GETINT(w(1).view(), row, 1);
      if (nw == 1) {
        jb = row;
        continue;
      }
      for (int k = 2; k <= nw; ++k) {
        double v = 0;
        GETREAL(w(k).view(), v);
        const int col = jb + k - 2;
        EXPECT_NEAR(v, want(row - 1, col - 1), 1e-6 * std::fabs(want(row - 1, col - 1)) + 1e-12)
            << row << " " << col;
        ++entries;
      }
    }
    EXPECT_EQ(entries, nd * (nd + 1) / 2);
  }

  // Independent check: the written orbitals are orthonormal over the overlap matrix of the
  // molecule in the orientation of the Z-matrix, built by the job maker from scratch.
  std::ostringstream xyz;
  xyz.precision(17);
  xyz << "3\nwater in the Z-matrix frame\n";
  for (int i = 1; i <= 3; ++i)
    xyz << (i == 1 ? "O " : "H ") << ZMATWORK.xyzz(i, 1) * kBohr << " " << ZMATWORK.xyzz(i, 2) * kBohr
        << " " << ZMATWORK.xyzz(i, 3) * kBohr << "\n";
  recio::close_all();
  const fs::path job2 = dir_.path() / "job2";
  ASSERT_TRUE(make_job(job2, xyz.str()));
  fs::current_path(job2);
  READIT();
  MEMINIT();
  INITIO();
  std::vector<double> s(static_cast<std::size_t>(n) * n);
  const std::int32_t zero = 0;
  RDSTRIP(n, n, 2, zero, s.data());
  double worst = 0;
  for (int p = 0; p < norb; ++p)
    for (int q = 0; q < norb; ++q) {
      double v = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) v += c[p * n + i] * s[i + n * j] * c[q * n + j];
      worst = std::max(worst, std::fabs(v - (p == q ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-9);
  // and they are not orthonormal over the overlap of the original orientation
  fs::current_path(job_);
  recio::close_all();
  READIT();
  MEMINIT();
  INITIO();
  RDSTRIP(n, n, 2, zero, s.data());
  worst = 0;
  for (int p = 0; p < norb; ++p) {
    double v = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) v += c[p * n + i] * s[i + n * j] * c[p * n + j];
    worst = std::max(worst, std::fabs(v - 1.0));
  }
  EXPECT_GT(worst, 1e-3);
}

TEST_F(RestartFile, FileNamesAndStepEnding) {
  ZINOUT(-7, -1, 0, 0);
  recio::close(68);
  EXPECT_TRUE(fs::exists("iter07.in"));
  EXPECT_EQ(slurp("iter07.in").find("&guess"), std::string::npos);
  ZINOUT(-123, 0, 0, 0);
  recio::close(68);
  EXPECT_TRUE(fs::exists("iter23.in"));
  ZINOUT(5, 0, 0, 1);
  recio::close(68);
  const std::string step = slurp("step.in");
  EXPECT_NE(step.find("energy=   -76.00000000000\n"), std::string::npos);
  EXPECT_NE(step.find("\n&geo\nO1    "), std::string::npos);
  EXPECT_EQ(step.find("&hess"), std::string::npos);
  EXPECT_EQ(step.substr(step.size() - 13), "END_OF_INPUT\n");
  EXPECT_EQ(slurp("iter07.in").find("END_OF_INPUT"), std::string::npos);
  // an updated Hessian: nothing is written unless forced
  CARRY153.w153_2(2) = 2;
  fs::remove("restart.in");
  ZINOUT(0, 0, 0, 0);
  EXPECT_FALSE(fs::exists("restart.in"));
  ZINOUT(0, 0, 1, 0);
  recio::close(68);
  EXPECT_NE(slurp("restart.in").find("\n&hess      1\n"), std::string::npos);
}

TEST_F(RestartFile, MissingHessianFileEndsTheRunAndLeavesTheDataFile) {
  SAVEIT();
  recio::close_all();
  const std::string before = slurp("fort.50");
  fs::remove("fort.89");
  const std::string out = fatal_output([] {
    READIT();
    MEMINIT();
    INITIO();
    complete_job();
    IOUNIT.iout = 66;  // READIT brought back the job's output unit
    fs::remove("fort.89");
    ZINOUT(0, 0, 0, 0);
  });
  EXPECT_NE(out.find(" Error reading from unit 89 in subr rdhess"), std::string::npos) << out;
  EXPECT_EQ(slurp("fort.50"), before);
  // the orbitals were written up to the &hess part
  const std::string partial = slurp("restart.in");
  EXPECT_NE(partial.find("&guess"), std::string::npos);
  EXPECT_EQ(partial.find("&hess"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
