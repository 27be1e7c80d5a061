// Boys-function table F_m(T) = integral_0^1 t^(2m) exp(-T t^2) dt from the incomplete gamma
// function, and the older builder by an error-function approximation.
#include "numlib/boys_table.h"

#include <cmath>
#include <cstdint>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Builder's private state: a_k = k - 1/2, Gamma(a_k), and the latest continued-fraction value.
struct BoysWork {
  double ak[kBoysOrders];
  double gak[kBoysOrders];
  // Unscaled integrals of the latest grid point only; the next point overwrites them.
  double res[kBoysOrders];
  // Upper incomplete gamma value, to be subtracted from Gamma(a).
  double gcf;
};
BoysWork boyswork;

// Shared limit of the series and the continued fraction; reaching it ends the process.
constexpr int kItmax = 100;
// 1.0e-12 kept as a 4-byte real.
constexpr double kEps = widened(1.0e-12f);

// A numerical routine that cannot go on writes its message to unit 6 and stops without the
// abort banner; the exit status tells the driver that the run failed.
[[noreturn]] void stop_unconverged() { platform::exit_process(1); }

// Column pointer helper: table(g, j) with g = 0..n+1, j = 0..m-1.
inline double& tab(double* table, std::int32_t n, std::int32_t g, std::int32_t j) {
  // A column has n + 2 rows, g = 0 to n + 1: with n = 10, element (3, 2) is at 2 * 12 + 3 = 27.
  return table[static_cast<std::int64_t>(j) * (n + 2) + g];
}

void check_orders(std::int32_t m) {
  if (m > kBoysOrders) DIE("fnu: nu too large for lmx.");
  if (m < 1) DIE("fnu: no orders requested.");
}

}  // namespace

// Lower incomplete gamma function, not divided by Gamma(a), from the series x^a e^-x (1/a +
// x/(a(a+1)) + ...). For a = 0.5, x = 1 the terms start 2, 1.3333, 0.5333.
void GSERU(double& result, const double& a, const double& x) {
  if (x > 0.0) {
    double ap = a;
    double sum = 1.0 / a;
    double del = sum;
    for (int it = 1; it <= kItmax; ++it) {
      ap = ap + 1.0;
      del = del * x / ap;
      sum = sum + del;
      if (std::fabs(del) < std::fabs(sum) * kEps) {
        result = sum * std::exp(a * std::log(x) - x);
        return;
      }
    }
    std::int32_t itmax = kItmax;
    recio::write_list(6, " GSERU : A too large, ITMAX too small ", a, itmax);
    stop_unconverged();
  }
  // Handled apart because log(0) in the prefactor is not finite.
  if (x == 0.0) {
    result = 0.0;
    return;
  }
  recio::write_list(6, " GSERU : X < 0", x);
  stop_unconverged();
}

// Upper incomplete gamma function, not divided by Gamma(a), as the limit of a continued fraction.
// Two steps of the recurrence are taken per pass, and b1/a1 is the current estimate.
void GCFU(double& result, const double& a, const double& x) {
  double gold = 0.0;
  double a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, fac = 1.0;
  for (int i = 1; i <= kItmax; ++i) {
    const double an = static_cast<double>(i);
    const double ana = an - a;
    // Multiplying both pairs by fac leaves their ratio unchanged and keeps the growing terms from
    // overflowing.
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const double anf = an * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    if (a1 != 0.0) {
      fac = 1.0 / a1;
      const double gv = b1 * fac;
      // gold starts at 0, so the relative change is 1 in the first test and at least two estimates
      // are compared.
      if (std::fabs((gv - gold) / gv) < kEps) {
        result = std::exp(a * std::log(x) - x) * gv;
        return;
      }
      gold = gv;
    }
  }
  std::int32_t itmax = kItmax;
  recio::write_list(6, " GCFU : A too large, ITMAX too small ", a, itmax);
  stop_unconverged();
}

// Lower incomplete gamma function by whichever expansion converges quickly: the series below a +
// 1, the fraction from there on. gam must be Gamma(a) and is used only in the second case.
void GAMM(double& result, const double& a, const double& x, const double& gam) {
  if (x < a + 1.0) {
    GSERU(result, a, x);
  } else {
    GCFU(boyswork.gcf, a, x);
    result = gam - boyswork.gcf;
  }
}

// Row g stands for T = (n-g)/g, so T falls from infinity at g = 0 to zero at g = n. Rows with T up
// to 1 hold F_m(T) itself; rows with larger T hold T^(m+1/2) F_m(T), which stays finite as T
// grows.
void FNU(double* table, const std::int32_t& n, const std::int32_t& m) {
  // The private arrays hold kBoysOrders orders; a larger request would run past them.
  check_orders(m);
  BoysWork& w = boyswork;
  const double pi = 4.0 * std::atan(1.0);
  w.gak[0] = std::sqrt(pi);
  w.ak[0] = 0.5;
  for (int k = 2; k <= m; ++k) {
    // Gamma(k-1/2) = (k-3/2) Gamma(k-3/2), starting from Gamma(1/2) = sqrt(pi); k = 2 gives
    // sqrt(pi)/2.
    w.gak[k - 1] = (static_cast<double>(k) - 1.5) * w.gak[k - 2];
    w.ak[k - 1] = static_cast<double>(k) - 0.5;
  }

  // The end rows are left out because g = 0 would divide by zero and T = 0 would make f infinite.
  for (std::int32_t g = 1; g <= n - 1; ++g) {
    const double s = std::sqrt(static_cast<double>(n - g) / static_cast<double>(g));
    const double t = s * s;
    const double c = t < 1.0 ? t : 1.0;
    const double r = 1.0 / c;
    // F_m(T) is the incomplete gamma value times T^-(m+1/2) / 2. For T = 0.25 the factor f starts
    // at 1 and grows fourfold per order; for T of 1 or more it stays 1/2, which leaves the power
    // of T in the table.
    double f = std::sqrt(r) / 2.0;
    for (int k = 1; k <= m; ++k) {
      double v;
      if (t < w.ak[k - 1] + 1.0) {
        GSERU(v, w.ak[k - 1], t);
      } else {
        GCFU(w.gcf, w.ak[k - 1], t);
        v = w.gak[k - 1] - w.gcf;
      }
      w.res[k - 1] = v;
      tab(table, n, g, k - 1) = f * v;
      f = f * r;
    }
  }

  // Limit for infinite T, Gamma(m+1/2)/2: 0.8862 for order 0, then 0.4431 and 0.6647 by the
  // recurrence below. Rows n and n + 1 both take the T = 0 value 1/(2m+1).
  tab(table, n, 0, 0) = 1.0 / (2.0 / std::sqrt(pi));
  tab(table, n, n, 0) = 1.0;
  tab(table, n, n + 1, 0) = 1.0;
  for (std::int32_t j = 1; j <= m - 1; ++j) {
    tab(table, n, 0, j) = static_cast<double>(2 * j - 1) / 2.0 * tab(table, n, 0, j - 1);
    const double inv = 1.0 / static_cast<double>(2 * j + 1);
    tab(table, n, n, j) = inv;
    tab(table, n, n + 1, j) = inv;
  }
}

// Fills the same layout and scaling as FNU, but gets order 0 from an error-function fit for T of 1
// or more, and runs a downward recurrence for smaller T.
void FNUOLD(double* table, const std::int32_t& n, const std::int32_t& m) {
  if (m > kBoysOrders) DIE("fnu: nu too large for lmx.");
  if (n > kBoysGrid) DIE("fnu: table larger than largest allowed.");
  // With no orders there is nothing to fill (column 0 would not exist).
  if (m < 1) DIE("fnu: no orders requested.");

  constexpr int kOdd = kBoysOrders + 10;
  double odd[kOdd], rodd[kOdd];
  // Ten orders beyond m are needed by the downward recurrence; m = kBoysOrders fills both arrays
  // exactly.
  for (int k = 1; k <= m + 10; ++k) {
    odd[k - 1] = static_cast<double>(2 * k - 1);
    rodd[k - 1] = 1.0 / odd[k - 1];
  }
  // Abramowitz and Stegun 7.1.26.
  const double p = widened(0.3275911f);
  const double a1 = widened(0.254829592f);
  const double a2 = widened(-0.284496736f);
  const double a3 = widened(1.421413741f);
  const double a4 = widened(-1.453152027f);
  const double a5 = widened(1.061405429f);
  const double cpi = std::sqrt(DFCONST.pi) / 2.0;

  // Rows up to n/2 have T of at least 1: for n = 7, g = 3 gives 4/3 and g = 4 gives 3/4.
  const std::int32_t half = n / 2;
  for (std::int32_t g = 1; g <= half; ++g) {
    const double t = static_cast<double>(n - g) / static_cast<double>(g);
    const double st = std::sqrt(t);
    const double et = std::exp(-t);
    const double tt = 1.0 / (1.0 + p * st);
    const double erf =
        1.0 - (a1 * tt + a2 * tt * tt + a3 * tt * tt * tt + a4 * tt * tt * tt * tt +
               a5 * tt * tt * tt * tt * tt) * et;
    tab(table, n, g, 0) = cpi * erf;
    // v is the integral from 0 to infinity and u its tail from 1 on, so F_j = v - u. Both are
    // raised one order at a time, and tp supplies the factor T^(j+1/2).
    double v = cpi / st;
    double u = v * (1.0 - erf);
    const double rt2 = 1.0 / (2.0 * t);
    double tp = st;
    for (std::int32_t j = 1; j <= m - 1; ++j) {
      v = odd[j - 1] * rt2 * v;
      u = (odd[j - 1] * u + et) * rt2;
      tp = tp * t;
      tab(table, n, g, j) = tp * (v - u);
    }
  }
  for (std::int32_t g = half + 1; g <= n; ++g) {
    double t = static_cast<double>(n - g) / static_cast<double>(g);
    // T would be 0 here; a tiny value lets the row go through the same recurrence.
    if (g == n) t = widened(1.0e-12f);
    const double et = std::exp(-t);
    // Starts from the rough value e^-T/(2m+19) for order m + 9. Going down by F_j = (2T F_(j+1) +
    // e^-T)/(2j+1) shrinks the starting error, so the first loop discards orders m + 8 to m before
    // storing begins.
    double d = et * rodd[m + 9];
    for (std::int32_t j = m + 8; j >= m; --j) d = (2.0 * t * d + et) * rodd[j];
    for (std::int32_t j = m - 1; j >= 0; --j) {
      d = (2.0 * t * d + et) * rodd[j];
      tab(table, n, g, j) = d;
    }
  }
  tab(table, n, 0, 0) = cpi;
  tab(table, n, n + 1, 0) = rodd[0];
  for (std::int32_t j = 1; j <= m - 1; ++j) {
    tab(table, n, 0, j) = odd[j - 1] / 2.0 * tab(table, n, 0, j - 1);
    tab(table, n, n + 1, j) = rodd[j];
  }

  if (JOBOPTS.iprt(148) >= 2) {
    const int io = IOUNIT.iout;
    recio::write_line(io, "");
    recio::write_line(io, " Fnu table check");
    // The check lists the two ends of every order that was filled.
    for (std::int32_t k = 1; k <= m; ++k) {
      const double hi = tab(table, n, 0, k - 1);
      const double lo = tab(table, n, n + 1, k - 1);
      recio::write(io, "(2x,i2,2(2x,e24.16))", k, hi, lo);
    }
    recio::write_line(io, "");
    recio::write_line(io, " above should match these:");
    // All nine reference lines are printed whatever m is, so with fewer orders the last ones have
    // no counterpart above.
    static const char* const kRef[] = {
        "1    0.8862269254527568E+00    0.1000000000000000E+01",
        "2    0.4431134627263784E+00    0.3333333333333321E+00",
        "3    0.6646701940895667E+00    0.1999999999999993E+00",
        "4    0.1661675485223917E+01    0.1428571428571423E+00",
        "5    0.5815864198283720E+01    0.1111111111111107E+00",
        "6    0.2617138889227681E+02    0.9090909090909083E-01",
        "7    0.1439426389075225E+03    0.7692307692307665E-01",
        "8    0.9356271528988982E+03    0.6666666666666643E-01",
        "9    0.7017203646741720E+04    0.5882352941176472E-01",
    };
    for (const char* ref : kRef) recio::write(io, "(3x,a)", std::string_view(ref));
  }
}

}  // namespace tarvex
