// Least-squares alignment of geometries: principal-axis match and Levenberg-Marquardt fit of
// Euler angles and a translation.
#include "numlib/alignment.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "numlib/geometry.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Fits a rotation and a translation that carry a test geometry onto a target by weighted least
// squares. ALIGNMOL gets a starting rotation from UNROTMOL, turns it into Euler angles with
// INVEUL, lets BESTROT refine angles and shift, and moves the test geometry with the result.
// BESTROT drives MRQMIN, which uses MRQCOF for the normal equations and GAUSSJ for the step;
// MRQCOF evaluates the model through ROTFUNC. ROTFUNC, MRQMIN and GAUSSJ keep state in file-level
// objects, so the rotation centre must be set before a fit and two fits must not overlap.
constexpr int kMaxPar = 1200;         // parameters of the Levenberg-Marquardt routines
constexpr int kMaxFitSteps = 1000;    // BESTROT gives up after this many steps
// Serves both as the relative convergence threshold of BESTROT and as a guard against division by
// zero.
const double kTiny = widened(1.0e-10f);

// 3 x 3 matrices are stored by columns with 1-based indices: element (2,3) is r[7].
inline double& m3(double* r, int i, int j) { return r[(i - 1) + 3 * (j - 1)]; }
inline double m3(const double* r, int i, int j) { return r[(i - 1) + 3 * (j - 1)]; }
// Geometries are stored by columns with 200 rows, atom i first and coordinate k second, whatever
// the actual number of atoms.
inline double g200(const double* x, int i, int k) { return x[(i - 1) + 200 * (k - 1)]; }
inline double& g200(double* x, int i, int k) { return x[(i - 1) + 200 * (k - 1)]; }

int iprt70() { return JOBOPTS.iprt(70); }
int iout() { return IOUNIT.iout; }

// One nonzero flag out of the four is enough for an atom to count in UNROTMOL; the fit in BESTROT
// uses all atoms.
bool takes_part(int i) {
  return ATOMFLAGS(i, 1) != 0 || ATOMFLAGS(i, 2) != 0 || ATOMFLAGS(i, 3) != 0 ||
         ATOMFLAGS(i, 4) != 0;
}

void print_rows(const double* r) {
  for (int i = 1; i <= 3; ++i)
    recio::write(iout(), "(3f12.7)", m3(r, i, 1), m3(r, i, 2), m3(r, i, 3));
}

void print_atoms(const char* title, const double* x, int n) {
  recio::write(iout(), "(a)", title);
  for (int i = 1; i <= n; ++i)
    recio::write(iout(), "(i4,2x,3f18.9)", i, g200(x, i, 1), g200(x, i, 2), g200(x, i, 3));
}

// The mean is taken over the 3n coordinates, not over the n atoms.
void print_rms(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) {
      const double d = g200(a, i, k) - g200(b, i, k);
      s += d * d;
    }
  const double rms = std::sqrt(s / (3.0 * n));
  recio::write(iout(), "(a,f15.6)", "RMS difference: ", rms);
}

// State of ROTFUNC: the model's centre, and what was computed for the current pass.
struct RotfuncState {
  // Set through set_rotfunc_centre and kept across passes; the remaining members are rebuilt by
  // ROTFUNC.
  double c0[3] = {0.0, 0.0, 0.0};
  double m[9] = {}, d1[9] = {}, d2[9] = {}, d3[9] = {};
  double shift[3] = {};  // c0 + t
  int atom = 0;          // atom of the vectors below (0: none yet in this pass)
  double model[3] = {}, dv1[3] = {}, dv2[3] = {}, dv3[3] = {};
};
RotfuncState g_rf;

// Work vectors of MRQMIN, kept between its calls.
struct MrqState {
  // Trial parameters: a copy of all of a, with the step added to the fitted ones.
  double atry[kMaxPar] = {};
  // Holds the step after GAUSSJ, then serves as the trial beta in MRQCOF.
  double da[kMaxPar] = {};
  // Chi-square of the last accepted parameters, against which each trial is judged.
  double ochisq = 0.0;
};
MrqState g_mrq;

// Pivot bookkeeping of GAUSSJ.
struct GaussjState {
  // ipiv marks the columns already used as pivots; indxr and indxc record the row and column of
  // each pivot so that the swaps can be undone.
  std::int32_t ipiv[kMaxPar] = {}, indxr[kMaxPar] = {}, indxc[kMaxPar] = {};
};
GaussjState g_gj;

}  // namespace

// Must run before BESTROT, because ROTFUNC rotates about this point and adds it back afterwards.
void set_rotfunc_centre(const double* c0) {
  for (int k = 0; k < 3; ++k) g_rf.c0[k] = c0[k];
}

// Diagonalises a weighted second-moment matrix of each geometry and matches the two sets of
// principal axes. The result satisfies x1 - c1 = r^T (x2 - c2) for geometries that differ by a
// rigid motion with distinct moments, so it must be applied transposed. Both geometries need the
// same atom order, since the weights depend on the index. One atom or none gives the unit matrix
// and iok = 1.
void UNROTMOL(const double* x1, const double* x2, double* r, std::int32_t& iok, double& dev) {
  iok = 0;
  dev = 0.0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m3(r, i, j) = i == j ? 1.0 : 0.0;
  const int n = MOLDIMS.natom;
  if (n <= 1) {
    iok = 1;
    return;
  }
  double c1[3], c2[3];
  GETCOM(c1[0], c1[1], c1[2], x1);
  GETCOM(c2[0], c2[1], c2[2], x2);
  std::vector<double> d1(3 * n), d2(3 * n);  // d(i, k) at (i-1) + n*(k-1)
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= n; ++i) {
      d1[(i - 1) + n * (k - 1)] = g200(x1, i, k) - c1[k - 1];
      d2[(i - 1) + n * (k - 1)] = g200(x2, i, k) - c2[k - 1];
    }
  double t1[9], t2[9];
  for (int rr = 1; rr <= 3; ++rr)
    for (int cc = 1; cc <= 3; ++cc) {
      double s1 = 0.0, s2 = 0.0;
      for (int i = 1; i <= n; ++i) {
        if (!takes_part(i)) continue;
        // The weight grows with the atom index (atom 1: 0.02, atom 4: 0.03, atom 9: 0.04), so
        // equivalent atoms of a symmetric molecule do not count alike and degenerate moments
        // become less likely.
        const double w = (std::sqrt(static_cast<double>(i)) + 1.0) / 100.0;
        s1 += w * d1[(i - 1) + n * (rr - 1)] * d1[(i - 1) + n * (cc - 1)];
        s2 += w * d2[(i - 1) + n * (rr - 1)] * d2[(i - 1) + n * (cc - 1)];
      }
      m3(t1, rr, cc) = s1;
      m3(t2, rr, cc) = s2;
    }
  double e1[3], e2[3], work[9];
  blas_int info = 0;
  const blas_int three = 3, lwork = 9;
  for (int pass = 0; pass < 2; ++pass) {
    // Eigenvalues come back in ascending order, which pairs axis k of one geometry with axis k of
    // the other; the eigenvectors overwrite t1 and t2 by columns. A work length of 9 covers the
    // minimum of 3*3 - 1 = 8.
    SSYEV("V", "U", three, pass == 0 ? t1 : t2, three, pass == 0 ? e1 : e2, work, lwork, info);
    if (info != 0) {
      GIVEUP();
      recio::write(iout(), "(a)", " error diagonalizing pseudo-moment matrix");
      recio::write(iout(), "(a,i5)", " info = ", info);
      SPLAT();
    }
  }
  // Coordinates along the principal axes; the sign of each axis of x2 follows x1.
  for (int k = 1; k <= 3; ++k) {
    double mm = 0.0, pp = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (!takes_part(i)) continue;
      double p1 = 0.0, p2 = 0.0;
      for (int q = 1; q <= 3; ++q) {
        p1 += d1[(i - 1) + n * (q - 1)] * m3(t1, q, k);
        p2 += d2[(i - 1) + n * (q - 1)] * m3(t2, q, k);
      }
      mm += (p2 - p1) * (p2 - p1);
      pp += (p2 + p1) * (p2 + p1);
    }
    // An eigenvector's sign is arbitrary. If the projections fit better with opposite sign (mm is
    // the misfit as it stands, pp the misfit after a flip), the axis of x2 is reversed.
    if (mm > pp)
      for (int q = 1; q <= 3; ++q) m3(t2, q, k) = -m3(t2, q, k);
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int q = 1; q <= 3; ++q) s += m3(t2, i, q) * m3(t1, j, q);
      // r = t2 t1^T takes components along the axes of x1 to the matching axes of x2.
      m3(r, i, j) = s;
    }
  if (iprt70() >= 5) {
    recio::write(iout(), "(a)", "...unrotmol:");
    print_rows(r);
  }
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (!takes_part(i)) continue;
    for (int k = 1; k <= 3; ++k) {
      double v = 0.0;
      for (int q = 1; q <= 3; ++q) v += m3(r, q, k) * d2[(i - 1) + n * (q - 1)];
      const double d = v - d1[(i - 1) + n * (k - 1)];
      sum += d * d;
    }
  }
  // The divisor n + 1 stands outside the root, so dev is not an RMS value. With n = 4 and sum =
  // 1.0e-6 it is 0.001/5 = 0.0002, which sets iok.
  dev = std::sqrt(sum) / (n + 1);
  iok = dev < widened(0.001f) ? 1 : 0;
}

// On return test has been moved onto target, r holds the fitted matrix and t the fitted shift of
// the centre. With fewer than two atoms only r is set, to the unit matrix; test, t and chisq stay
// untouched.
void ALIGNMOL(const double* target, double* test, double* r, double* t, const std::int32_t& ifitrot,
              const std::int32_t& ifittr, double& chisq) {
  const int n = MOLDIMS.natom;
  if (n < 2) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m3(r, i, j) = i == j ? 1.0 : 0.0;
    return;
  }
  const bool talk = iprt70() >= 2;
  if (talk) {
    print_atoms("TARGET MOLECULE", target, n);
    print_atoms("XYZ MOLECULE", test, n);
    print_rms(test, target, n);
  }
  std::vector<double> w(n);
  // Atoms without a positive mass still enter the fit, with weight 1.
  for (int i = 1; i <= n; ++i) w[i - 1] = ATPROPS.atmass(i) > 0.0 ? ATPROPS.atmass(i) : 1.0;
  double ct[3], c0[3];
  GETCOM(ct[0], ct[1], ct[2], target);
  GETCOM(c0[0], c0[1], c0[2], test);
  // The fit starts with the two centres on top of each other.
  for (int k = 0; k < 3; ++k) t[k] = ct[k] - c0[k];
  set_rotfunc_centre(c0);

  std::int32_t iok = 0;
  double dev = 0.0;
  UNROTMOL(target, test, r, iok, dev);
  if (talk) {
    recio::write(iout(), "(a)", "UNROTMOL ROT");
    print_rows(r);
    std::vector<double> rt(600, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) {
        double s = 0.0;
        for (int q = 1; q <= 3; ++q) s += m3(r, k, q) * g200(test, i, q);
        g200(rt.data(), i, k) = s;
      }
    print_atoms("UNROTMOL ROTATED TEST MOLECULE", rt.data(), n);
    print_rms(rt.data(), target, n);
  }
  double euler[3];
  INVEUL(r, euler);
  if (talk) recio::write_list(iout(), " UNROTMOL Euler angles : ", euler[0], euler[1], euler[2]);
  BESTROT(target, test, w.data(), euler, t, ifitrot, ifittr, chisq);
  if (talk) recio::write_list(iout(), " FINAL Euler angles : ", euler[0], euler[1], euler[2]);
  EULROT(euler, r);
  if (talk) {
    recio::write(iout(), "(a)", "FINAL ROT");
    print_rows(r);
  }
  // Move the test geometry by the fitted model: test_i := M'(test_i - c0) + c0 + t.
  double mt[9];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m3(mt, i, j) = m3(r, j, i);
  // The model multiplies by the transposed matrix, hence mt. ROTXYZ leaves the coordinates
  // relative to c0, so the next loop must add c0 back together with the shift t.
  ROTXYZ(n, test, mt, c0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) g200(test, i, k) += c0[k - 1] + t[k - 1];
  if (talk) {
    print_atoms("FINAL ROTATED MOLECULE", test, n);
    print_rms(test, target, n);
  }
}

// Parameters 1 to 3 are the Euler angles and 4 to 6 the translation; euler and t supply the start
// values and receive the result. Parameters that are not fitted keep their start values but still
// act in the model.
void BESTROT(const double* target, const double* test, const double* w, double* euler, double* t,
             const std::int32_t& ifitrot, const std::int32_t& ifittr, double& chisq) {
  const int n = MOLDIMS.natom;
  const std::int32_t ma = 6, nca = 6;
  double a[6] = {euler[0], euler[1], euler[2], t[0], t[1], t[2]};
  std::int32_t lista[6];
  if (ifitrot == 1) {
    for (int j = 0; j < 6; ++j) lista[j] = j + 1;
  } else {
    // MRQMIN fits the first mfit entries of lista, so the translation must lead when the rotation
    // is fixed: ifitrot = 0 and ifittr = 1 give mfit = 3 and the fitted parameters 4, 5, 6.
    const std::int32_t l[6] = {4, 5, 6, 1, 2, 3};
    for (int j = 0; j < 6; ++j) lista[j] = l[j];
  }
  const std::int32_t mfit = (ifitrot == 1 ? 3 : 0) + (ifittr == 1 ? 3 : 0);
  const std::int32_t ndata = 3 * n;
  bool finite = true;
  for (int k = 0; k < 6; ++k) finite = finite && std::isfinite(a[k]);
  for (int i = 1; i <= n; ++i) {
    finite = finite && std::isfinite(w[i - 1]);
    for (int c = 1; c <= 3; ++c)
      finite = finite && std::isfinite(g200(test, i, c)) && std::isfinite(g200(target, i, c));
  }
  if (!finite) {
    GIVEUP();
    recio::write_list(iout(), " bestrot: coordinates, weights or start values that are not numbers");
    SPLAT();
  }
  std::vector<double> x(ndata), y(ndata), sig(ndata);
  for (int i = 1; i <= n; ++i)
    for (int c = 1; c <= 3; ++c) {
      // The fit sees the coordinates as one list, atom by atom: x, y, z of atom 1, then of atom 2.
      // ROTFUNC decodes its index in the same order.
      const int p = 3 * (i - 1) + c - 1;
      x[p] = g200(test, i, c);
      y[p] = g200(target, i, c);
      // MRQCOF divides by sig squared, so each squared deviation is multiplied by w; kTiny keeps a
      // zero weight from dividing by zero.
      sig[p] = 1.0 / std::sqrt(w[i - 1] + kTiny);
    }
  double covar[36], alpha[36], beta[6];
  chisq = 0.0;
  // A negative value makes the first MRQMIN call initialise itself; afterwards MRQMIN adjusts
  // alamda on its own.
  double alamda = -1.0;
  int iter = 0, quiet = 0;
  const bool talk = iprt70() >= 2;
  auto report = [&]() {
    recio::write_list(iout(), " Iter: ", iter, "   Chisq: ", chisq);
    recio::write_list(iout(), " Euler: ", a[0], a[1], a[2]);
    recio::write_list(iout(), " Trans: ", a[3], a[4], a[5]);
  };
  if (talk) {
    recio::write_list(iout(), " Neuler: ", mfit, "  Indx(): ", recio::arr(lista, 6));
    report();
  }
  // Ends after three steps in a row with a relative change of chisq of at most about 1.0e-10. A
  // rejected step counts as quiet too, because MRQMIN then restores the old chisq.
  while (quiet < 3) {
    const double prev = chisq;
    MRQMIN(x.data(), y.data(), sig.data(), ndata, a, ma, lista, mfit, covar, alpha, beta, nca,
           chisq, ROTFUNC, alamda);
    ++iter;
    if (talk) report();
    // Checked before the convergence test: a comparison with NaN is false, so quiet would stay 0
    // and the loop would run on to the step limit.
    if (std::isnan(chisq)) {
      GIVEUP();
      recio::write_list(iout(), " bestrot: the fit gave a chi-square that is not a number");
      recio::write_list(iout(), " step: ", iter);
      SPLAT();
    }
    if (std::fabs(chisq - prev) / (chisq + kTiny) <= kTiny)
      ++quiet;
    else
      quiet = 0;
    if (quiet < 3 && iter >= kMaxFitSteps) {
      GIVEUP();
      recio::write_list(iout(), " bestrot: no convergence of the rotation fit after ", iter,
                        " steps");
      recio::write_list(iout(), " chisq: ", chisq);
      SPLAT();
    }
  }
  for (int k = 0; k < 3; ++k) {
    euler[k] = a[k];
    t[k] = a[3 + k];
  }
}

// One Levenberg-Marquardt step per call. alpha, beta, alamda and chisq must be handed back
// unchanged between calls, since together with g_mrq they hold the state of the fit. A call with
// alamda = 0 takes no step but leaves the covariance matrix in covar.
void MRQMIN(const double* x, const double* y, const double* sig, const std::int32_t& ndata,
            double* a, const std::int32_t& ma, std::int32_t* lista, const std::int32_t& mfit,
            double* covar, double* alpha, double* beta, const std::int32_t& nca, double& chisq,
            MrqFunc funcs, double& alamda) {
  auto C = [nca](double* m, int i, int j) -> double& { return m[(i - 1) + nca * (j - 1)]; };
  MrqState& s = g_mrq;
  if (alamda < 0.0) {
    // Checks that the first mfit entries of lista are distinct parameters and appends the missing
    // ones. With ma = 6, mfit = 3 and 4, 5, 6 in front, it fills in 1, 2, 3 and kk ends at 7 = ma
    // + 1. A duplicate, or more missing parameters than free places, is an error.
    int kk = mfit + 1;
    bool bad = false;
    for (int j = 1; j <= ma && !bad; ++j) {
      int ihit = 0;
      for (int k = 1; k <= mfit; ++k)
        if (lista[k - 1] == j) ++ihit;
      if (ihit == 0) {
        if (kk > ma) {
          bad = true;
        } else {
          lista[kk - 1] = j;
          ++kk;
        }
      } else if (ihit > 1) {
        bad = true;
      }
    }
    if (bad || kk != ma + 1) {
      GIVEUP();
      recio::write(iout(), "(a)", "mrqmin found improper permutation in lista");
      recio::write(iout(), "(15i4)", recio::arr(lista, static_cast<std::size_t>(ma)));
      SPLAT();
    }
    alamda = widened(0.01f);
    MRQCOF(x, y, sig, ndata, a, ma, lista, mfit, alpha, beta, nca, chisq, funcs);
    s.ochisq = chisq;
    for (int j = 0; j < ma; ++j) s.atry[j] = a[j];
  }
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) C(covar, j, k) = C(alpha, j, k);
    // Only the copy in covar gets the enlarged diagonal; alpha stays undamped so that a rejected
    // step can be retried with another alamda. A large alamda shortens the step and turns it
    // towards the gradient direction.
    C(covar, j, j) = C(alpha, j, j) * (1.0 + alamda);
    s.da[j - 1] = beta[j - 1];
  }
  if (iprt70() >= 5) {
    recio::write(iout(), "(a)", "ALPHA*(1+alamda)");
    for (int j = 1; j <= mfit; ++j) {
      std::vector<double> row(mfit);
      for (int k = 1; k <= mfit; ++k) row[k - 1] = C(covar, j, k);
      recio::write(iout(), "(10f12.6)", recio::arr(row.data(), row.size()));
    }
    recio::write(iout(), "(a)", "BETA");
    recio::write(iout(), "(10f12.6)", recio::arr(beta, static_cast<std::size_t>(mfit)));
  }
  const std::int32_t one = 1;
  // Turns covar into its inverse and s.da from beta into the parameter step.
  GAUSSJ(covar, mfit, nca, s.da, one, one);
  if (iprt70() >= 5) {
    recio::write(iout(), "(a)", "DA");
    recio::write(iout(), "(10f12.6)", recio::arr(s.da, static_cast<std::size_t>(mfit)));
  }
  if (alamda == 0.0) {
    COVSRT(covar, nca, ma, lista, mfit);
    return;
  }
  for (int j = 0; j < ma; ++j) s.atry[j] = a[j];
  // The step is indexed by position in lista, the parameters by their own number. It must be added
  // here, before MRQCOF overwrites s.da.
  for (int j = 1; j <= mfit; ++j) s.atry[lista[j - 1] - 1] = a[lista[j - 1] - 1] + s.da[j - 1];
  // covar and s.da are reused for the trial point's alpha and beta, so an accepted step needs no
  // second evaluation.
  MRQCOF(x, y, sig, ndata, s.atry, ma, lista, mfit, covar, s.da, nca, chisq, funcs);
  // Only a strict decrease is accepted. From 0.01, alamda goes to 0.001 after a success and back
  // to 0.01 after a following failure; on failure a, alpha and beta remain those of the last good
  // point.
  if (chisq < s.ochisq) {
    alamda *= widened(0.1f);
    s.ochisq = chisq;
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) C(alpha, j, k) = C(covar, j, k);
      beta[j - 1] = s.da[j - 1];
      a[lista[j - 1] - 1] = s.atry[lista[j - 1] - 1];
    }
  } else {
    alamda *= 10.0;
    chisq = s.ochisq;
  }
}

// Accumulates the linearised normal equations: alpha is the sum of derivative products over sig
// squared, beta the sum of residual times derivative over sig squared. Second derivatives of the
// model are left out. Every sig must be nonzero.
void MRQCOF(const double* x, const double* y, const double* sig, const std::int32_t& ndata,
            const double* a, const std::int32_t& ma, const std::int32_t* lista,
            const std::int32_t& mfit, double* alpha, double* beta, const std::int32_t& nca,
            double& chisq, MrqFunc funcs) {
  auto C = [nca](double* m, int i, int j) -> double& { return m[(i - 1) + nca * (j - 1)]; };
  const bool talk = iprt70() >= 5;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) C(alpha, j, k) = 0.0;
    beta[j - 1] = 0.0;
  }
  chisq = 0.0;
  if (talk) {
    recio::write_list(iout(), " mrqcof");
    recio::write_list(iout(), "parameters:", recio::arr(a, static_cast<std::size_t>(ma)));
    std::vector<double> act(mfit);
    for (int j = 1; j <= mfit; ++j) act[j - 1] = a[lista[j - 1] - 1];
    recio::write_list(iout(), "parameters (active):", recio::arr(act.data(), act.size()));
  }
  std::vector<double> dyda(ma > 0 ? ma : 1);
  // The points must be visited in ascending order from 1, because ROTFUNC rebuilds its matrices at
  // point 1 only.
  for (std::int32_t i = 1; i <= ndata; ++i) {
    double ymod = 0.0;
    funcs(x, a, i, ymod, dyda.data(), ma);
    const double sig2i = 1.0 / (sig[i - 1] * sig[i - 1]);
    const double dy = y[i - 1] - ymod;
    for (int j = 1; j <= mfit; ++j) {
      const double wt = dyda[lista[j - 1] - 1] * sig2i;
      // Only the lower triangle is summed; the loop after the data pass mirrors it.
      for (int k = 1; k <= j; ++k) C(alpha, j, k) += wt * dyda[lista[k - 1] - 1];
      beta[j - 1] += dy * wt;
    }
    chisq += dy * dy * sig2i;
    if (talk) {
      recio::write_list(iout(), "**** ix:", i, "  yi: ", y[i - 1], " ycalc:", ymod, "  err:", dy,
                        "  sig:", sig[i - 1]);
      recio::write_list(iout(), recio::arr(dyda.data(), static_cast<std::size_t>(ma)));
    }
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) C(alpha, k, j) = C(alpha, j, k);
  if (talk) recio::write_list(iout(), " chisq: ", chisq);
}

// Gauss-Jordan elimination with full pivoting: a is replaced by its inverse and the m columns of b
// by the solutions. Both arrays use np as leading dimension. With n = 0 nothing is changed.
void GAUSSJ(double* a, const std::int32_t& n, const std::int32_t& np, double* b,
            const std::int32_t& m, const std::int32_t& /*mp*/) {
  if (n > kMaxPar || np < n) {
    GIVEUP();
    recio::write(iout(), "(a)", " problem too big for gaussj");
    recio::write(iout(), "(a,2i4)", " n > nmax :", n, kMaxPar);
    SPLAT();
  }
  auto A = [np, a](int i, int j) -> double& { return a[(i - 1) + np * (j - 1)]; };
  auto B = [np, b](int i, int j) -> double& { return b[(i - 1) + np * (j - 1)]; };
  auto singular = []() {
    GIVEUP();
    recio::write(iout(), "(a)", "singular matrix passed to gaussj");
    SPLAT();
  };
  GaussjState& g = g_gj;
  for (int j = 0; j < n; ++j) g.ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    int irow = 0, icol = 0;
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (g.ipiv[j - 1] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (g.ipiv[k - 1] == 0) {
          // With >= and a start at 0 even an all-zero remainder yields a candidate, which the
          // zero-pivot test below then reports; NaN entries fail the comparison and leave icol at
          // 0.
          if (std::fabs(A(j, k)) >= big) {
            big = std::fabs(A(j, k));
            irow = j;
            icol = k;
          }
        } else if (g.ipiv[k - 1] > 1) {
          singular();
        }
      }
    }
    if (icol == 0) singular();  // no candidate left (NaN entries)
    ++g.ipiv[icol - 1];
    if (irow != icol) {
      // Swapping rows brings the pivot onto the diagonal. Columns are not moved, only recorded, so
      // the inverse comes out with its columns permuted.
      for (int l = 1; l <= n; ++l) std::swap(A(irow, l), A(icol, l));
      for (int l = 1; l <= m; ++l) std::swap(B(irow, l), B(icol, l));
    }
    g.indxr[i - 1] = irow;
    g.indxc[i - 1] = icol;
    if (A(icol, icol) == 0.0) singular();
    const double pivinv = 1.0 / A(icol, icol);
    // Putting 1 here before the scaling builds the inverse in place of the eliminated column. For
    // n = 1 with a = 4 and b = 2 this leaves a = 0.25 and b = 0.5.
    A(icol, icol) = 1.0;
    for (int l = 1; l <= n; ++l) A(icol, l) *= pivinv;
    for (int l = 1; l <= m; ++l) B(icol, l) *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = A(ll, icol);
      A(ll, icol) = 0.0;
      for (int l = 1; l <= n; ++l) A(ll, l) -= A(icol, l) * dum;
      for (int l = 1; l <= m; ++l) B(ll, l) -= B(icol, l) * dum;
    }
  }
  // Undoes the recorded interchanges on the columns of the inverse, last one first; another order
  // would give a wrong permutation. The solutions in b need no such step.
  for (int l = n; l >= 1; --l) {
    if (g.indxr[l - 1] == g.indxc[l - 1]) continue;
    for (int k = 1; k <= n; ++k) std::swap(A(k, g.indxr[l - 1]), A(k, g.indxc[l - 1]));
  }
}

// Spreads the packed mfit x mfit covariance over the full ma x ma matrix in parameter order, with
// zeros for parameters that were not fitted. It works in place, so the off-diagonal elements must
// move before the diagonal is parked in row 1.
void COVSRT(double* covar, const std::int32_t& ncvm, const std::int32_t& ma,
            const std::int32_t* lista, const std::int32_t& mfit) {
  auto C = [ncvm, covar](int i, int j) -> double& { return covar[(i - 1) + ncvm * (j - 1)]; };
  for (int j = 1; j <= ma - 1; ++j)
    for (int i = j + 1; i <= ma; ++i) C(i, j) = 0.0;
  // The packed values are read from the upper triangle and written to the lower one, so no source
  // is overwritten. With lista = 3, 1 the element C(1,2) goes to C(3,1).
  for (int i = 1; i <= mfit - 1; ++i)
    for (int j = i + 1; j <= mfit; ++j) {
      if (lista[j - 1] > lista[i - 1])
        C(lista[j - 1], lista[i - 1]) = C(i, j);
      else
        C(lista[i - 1], lista[j - 1]) = C(i, j);
    }
  // Row 1 serves as temporary storage for the diagonal, with its first element kept in swap. With
  // lista = 3, 1 the old C(1,1) ends at C(3,3) and the old C(2,2) at C(1,1).
  const double swap = C(1, 1);
  for (int j = 1; j <= ma; ++j) {
    C(1, j) = C(j, j);
    C(j, j) = 0.0;
  }
  if (mfit >= 1) C(lista[0], lista[0]) = swap;
  for (int j = 2; j <= mfit; ++j) C(lista[j - 1], lista[j - 1]) = C(1, j);
  // Mirrors the lower triangle upwards, which also clears the diagonal values parked in row 1.
  for (int j = 2; j <= ma; ++j)
    for (int i = 1; i <= j - 1; ++i) C(i, j) = C(j, i);
}

// Model value and derivatives for coordinate k: M^T (x - c0) + c0 + t, with M built from the three
// angles. The matrices are cached at k = 1 and the vectors per atom, so a pass must start at k = 1
// and keep a and x fixed until it ends.
void ROTFUNC(const double* x, const double* a, const std::int32_t& k, double& ymod, double* dyda,
             const std::int32_t& /*ma*/) {
  const int nat3 = 3 * MOLDIMS.natom;
  if (k < 1 || k > nat3) {
    GIVEUP();
    recio::write(iout(), "(a)", " index out of bounds in rotfunc");
    recio::write(iout(), "(a,i5,a,i5)", " ix = ", k, ",  nat3 = ", nat3);
    SPLAT();
  }
  RotfuncState& s = g_rf;
  if (k == 1) {
    EULROT(a, s.m);
    DEULROT(a, s.d1, s.d2, s.d3);
    for (int c = 0; c < 3; ++c) s.shift[c] = s.c0[c] + a[3 + c];
    // Forces the vectors of atom 1 to be recomputed even if the previous pass ended on the same
    // atom, since the angles may have changed.
    s.atom = 0;
  }
  // Three consecutive indices belong to one atom: k = 5 gives atom 2 and, below, c = 2, its y
  // coordinate.
  const int i = (k - 1) / 3 + 1;
  if (i != s.atom) {
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = x[3 * (i - 1) + c] - s.c0[c];
    for (int c = 1; c <= 3; ++c) {
      double y0 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0;
      for (int q = 1; q <= 3; ++q) {
        // The sum runs over the first index of the matrix, so it is the transpose that acts, as in
        // ALIGNMOL's final move.
        y0 += m3(s.m, q, c) * v[q - 1];
        y1 += m3(s.d1, q, c) * v[q - 1];
        y2 += m3(s.d2, q, c) * v[q - 1];
        y3 += m3(s.d3, q, c) * v[q - 1];
      }
      s.model[c - 1] = y0 + s.shift[c - 1];
      s.dv1[c - 1] = y1;
      s.dv2[c - 1] = y2;
      s.dv3[c - 1] = y3;
    }
    s.atom = i;
  }
  const int c = k - 3 * (i - 1);
  ymod = s.model[c - 1];
  dyda[0] = s.dv1[c - 1];
  dyda[1] = s.dv2[c - 1];
  dyda[2] = s.dv3[c - 1];
  // A shift acts only on its own coordinate, so its derivative is 1 there and 0 elsewhere.
  for (int j = 1; j <= 3; ++j) dyda[2 + j] = j == c ? 1.0 : 0.0;
}

// Builds Rz(psi) Ry(theta) Rz(phi) from euler = phi, theta, psi in radians; three zeros give the
// unit matrix. INVEUL and DEULROT depend on this convention and must change with it.
void EULROT(const double* euler, double* r) {
  const double cf = std::cos(euler[0]), sf = std::sin(euler[0]);
  const double ct = std::cos(euler[1]), st = std::sin(euler[1]);
  const double cp = std::cos(euler[2]), sp = std::sin(euler[2]);
  m3(r, 1, 1) = cp * ct * cf - sp * sf;
  m3(r, 2, 1) = cp * sf + sp * ct * cf;
  m3(r, 3, 1) = -st * cf;
  m3(r, 1, 2) = -cp * ct * sf - sp * cf;
  m3(r, 2, 2) = cp * cf - sp * ct * sf;
  m3(r, 3, 2) = st * sf;
  m3(r, 1, 3) = cp * st;
  m3(r, 2, 3) = sp * st;
  m3(r, 3, 3) = ct;
}

// Element-by-element derivatives of the EULROT matrix with respect to phi, theta and psi. Column 3
// does not depend on phi and row 3 does not depend on psi, hence the zeros in d1 and d3.
void DEULROT(const double* euler, double* d1, double* d2, double* d3) {
  const double cf = std::cos(euler[0]), sf = std::sin(euler[0]);
  const double ct = std::cos(euler[1]), st = std::sin(euler[1]);
  const double cp = std::cos(euler[2]), sp = std::sin(euler[2]);
  // by phi
  m3(d1, 1, 1) = -cp * ct * sf - sp * cf;
  m3(d1, 2, 1) = cp * cf - sp * ct * sf;
  m3(d1, 3, 1) = st * sf;
  m3(d1, 1, 2) = -cp * ct * cf + sp * sf;
  m3(d1, 2, 2) = -cp * sf - sp * ct * cf;
  m3(d1, 3, 2) = st * cf;
  m3(d1, 1, 3) = 0.0;
  m3(d1, 2, 3) = 0.0;
  m3(d1, 3, 3) = 0.0;
  // by theta
  m3(d2, 1, 1) = -cp * st * cf;
  m3(d2, 2, 1) = -sp * st * cf;
  m3(d2, 3, 1) = -ct * cf;
  m3(d2, 1, 2) = cp * st * sf;
  m3(d2, 2, 2) = sp * st * sf;
  m3(d2, 3, 2) = ct * sf;
  m3(d2, 1, 3) = cp * ct;
  m3(d2, 2, 3) = sp * ct;
  m3(d2, 3, 3) = -st;
  // by psi
  m3(d3, 1, 1) = -sp * ct * cf - cp * sf;
  m3(d3, 2, 1) = -sp * sf + cp * ct * cf;
  m3(d3, 3, 1) = 0.0;
  m3(d3, 1, 2) = sp * ct * sf - cp * cf;
  m3(d3, 2, 2) = -sp * cf - cp * ct * sf;
  m3(d3, 3, 2) = 0.0;
  m3(d3, 1, 3) = -sp * st;
  m3(d3, 2, 3) = cp * st;
  m3(d3, 3, 3) = 0.0;
}

// Recovers angles that reproduce r through EULROT, with theta between 0 and pi. A matrix built
// with a negative theta therefore comes back with different but equivalent angles. r must be a
// proper rotation.
void INVEUL(const double* r, double* euler) {
  // Both the third row and the third column give sin(theta) squared off the diagonal; averaging
  // the two evens out rounding.
  const double s = std::sqrt((m3(r, 3, 2) * m3(r, 3, 2) + m3(r, 3, 1) * m3(r, 3, 1) +
                              m3(r, 2, 3) * m3(r, 2, 3) + m3(r, 1, 3) * m3(r, 1, 3)) /
                             2.0);
  double theta = std::atan2(s, m3(r, 3, 3));
  const double eps = widened(1.0e-6f);
  // Away from 0 and pi, sin(theta) is large enough for the third row to fix phi and the third
  // column to fix psi.
  if (std::fabs(theta) > eps && std::fabs(M_PI - theta) > eps) {
    euler[0] = std::atan2(m3(r, 3, 2) / s, -m3(r, 3, 1) / s);
    euler[1] = theta;
    euler[2] = std::atan2(m3(r, 2, 3) / s, m3(r, 1, 3) / s);
  } else if (std::fabs(theta) <= eps) {
    // At theta = 0 only phi + psi is determined, so all of it goes into phi and psi is set to 0.
    // For a pure z rotation the two arguments reduce to sin(phi) and cos(phi).
    euler[0] = std::atan2((m3(r, 1, 1) + m3(r, 2, 1) - m3(r, 1, 2) - m3(r, 2, 2)) / 2.0,
                          (m3(r, 1, 1) + m3(r, 2, 1) + m3(r, 1, 2) + m3(r, 2, 2)) / 2.0);
    euler[1] = 0.0;
    euler[2] = 0.0;
  } else {
    // theta at pi: R = Ry(pi) Rz(phi) with psi = 0; the tiny s carries no direction.
    euler[0] = std::atan2((m3(r, 2, 1) + m3(r, 1, 2)) / 2.0, (m3(r, 2, 2) - m3(r, 1, 1)) / 2.0);
    euler[1] = M_PI;
    euler[2] = 0.0;
  }
}

// Right-handed rotation by angle (radians) about axis 1 or 2, with the same sign convention as
// EULROT; other axis numbers take the error branch.
void AXISROT(const std::int32_t& iaxis, const double& angle, double* r) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m3(r, i, j) = i == j ? 1.0 : 0.0;
  const double c = std::cos(angle), s = std::sin(angle);
  if (iaxis == 1) {
    m3(r, 2, 2) = c;
    m3(r, 3, 3) = c;
    m3(r, 3, 2) = s;
    m3(r, 2, 3) = -s;
  } else if (iaxis == 2) {
    m3(r, 1, 1) = c;
    m3(r, 3, 3) = c;
    m3(r, 1, 3) = s;
    m3(r, 3, 1) = -s;
  } else {
    GIVEUP();
    recio::write_list(iout(), " Bad axis in axisrot:", iaxis);
    SPLAT();
  }
}

// Replaces xyz by r (xyz - c) and does not add c back; that is left to the caller. The work array
// has the 200 x 3 layout, so n may be at most 200.
void ROTXYZ(const std::int32_t& n, double* xyz, const double* r, const double* c) {
  std::vector<double> w(600, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) g200(w.data(), i, k) = g200(xyz, i, k) - c[k - 1];
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) {
      double s = 0.0;
      for (int q = 1; q <= 3; ++q) s += m3(r, k, q) * g200(w.data(), i, q);
      g200(xyz, i, k) = s;
    }
}

}  // namespace tarvex
