// Method names and the GVB pair rotation.
#include "numlib/methnames.h"

#include <cmath>
#include <cstring>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Named functionals, codes -1 .. -5 (21-character fields).
constexpr const char* kNamedFunc[5] = {
    "Customized Functional", "G92/BHandH           ", "G92/BHandHLYP        ",
    "G92/Becke3P86        ", "G92/Becke3LYP        "};
// Components by digit value 0..9; blank entries name no component.
constexpr const char* kBlank9 = "         ";
// The tables are indexed directly by digit, so entry 0 is a placeholder. This one has three
// entries while its digit can be larger, and DFTNAM tests for that before indexing.
constexpr const char* kHybrid[3] = {kBlank9, "Half_and_Half", "Becke_3_Parameter"};
constexpr const char* kLocalX[10] = {kBlank9, "Slater", kBlank9, kBlank9, kBlank9,
                                     kBlank9, kBlank9,  kBlank9, kBlank9, "Xalpha"};
constexpr const char* kGradX[10] = {kBlank9, "Becke88", kBlank9, kBlank9, "PW-GGAIIX",
                                    kBlank9, kBlank9,   kBlank9, kBlank9, kBlank9};
constexpr const char* kLocalC[10] = {kBlank9, "VWN",   "VWN5",  "PZ81",  "PW91",
                                     kBlank9, kBlank9, kBlank9, kBlank9, kBlank9};
constexpr const char* kGradC[10] = {kBlank9, "Perdew86", "LYP",   kBlank9, "PW-GGAIIC",
                                    kBlank9, kBlank9,    kBlank9, kBlank9, kBlank9};

// The result is a length, 0 for an all-blank field, and so also the zero-based index where the
// next character goes.
std::int32_t last_nonblank(const char* s, std::int32_t n) {
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// Appends s right after the last non-blank of name(1..len), cutting at len (no check).
void append_cut(char* name, std::size_t len, std::string_view s) {
  std::size_t at = static_cast<std::size_t>(last_nonblank(name, static_cast<std::int32_t>(len)));
  for (std::size_t i = 0; i < s.size() && at < len; ++i) name[at++] = s[i];
}

// Short name of a positive functional code.
const char* short_functional(std::int32_t idft) {
  switch (idft) {
    case 101: return "SVWN";
    case 1311: return "BP";
    case 2011: return "BLYP";
    case 22111: return "B3LYP";
    case 21411: return "B3P86";
    case 24411: return "B3GGA2";
    default: return "DFT";
  }
}

// The name of SCFMETH after the blanking (and after the prefix of SPARMETH).
void compose(char* name, std::size_t len, std::int32_t idft, std::int32_t igvb, std::int32_t iro,
             const char* closed_suffix) {
  // Codes below -5 append nothing. For idft = 0 the name has two parts: iro = 0 and igvb = 0 give
  // "R" plus the suffix, for example "RHF", while igvb > 0 puts "GVB" in place of the suffix.
  if (idft < 0) {
    if (idft >= -5) append_cut(name, len, kNamedFunc[-idft - 1]);
  } else if (idft == 0) {
    append_cut(name, len, iro == 0 ? "R" : "RO");
    append_cut(name, len, igvb > 0 ? "GVB" : closed_suffix);
  } else {
    append_cut(name, len, short_functional(idft));
  }
}

[[noreturn]] void strg_error(const char* what, std::int32_t value) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, what, value);
  SPLAT();
}

// A length of 1 is left untrimmed so that a single blank can be written; DFTNAM needs this to
// overwrite its last "+". Negative lengths become 0.
std::int32_t trimmed_length(const char* str, std::int32_t m) {
  return m > 1 ? last_nonblank(str, m) : (m < 0 ? 0 : m);
}

}  // namespace

void GVBORBS(double* c) {
  const std::int32_t n = JOBDIMS.nfb;
  for (std::int32_t k = 1; k <= STATEKW.ngvb; ++k) {
    // The members of pair k sit at k and 500 + k in both the coefficient and the orbital-number
    // arrays.
    const double c1 = GVBCOEF.cigvb(k);
    const double c2 = GVBCOEF.cigvb(500 + k);
    const std::int32_t i = GVBCOEF.iorbgvb(k);
    const std::int32_t j = GVBCOEF.iorbgvb(500 + k);
    // Equal coefficients (or |f| > 1/2) define no split orbitals: the pair keeps its
    // natural orbitals rather than turning them into NaN.
    if (c1 - c2 == 0.0) continue;
    const double f = ((c1 + c2) / (c1 - c2)) / 2.0;
    // The negated comparison also rejects a NaN f, and it keeps both square roots below real.
    if (!(std::abs(f) <= 0.5)) continue;
    // a^2 + b^2 = 1, so orthonormal input gives normalised orbitals whose overlap is a^2 - b^2 =
    // 2f. Coefficients 0.9 and -0.1 give f = 0.4, a = 0.949, b = 0.316 and overlap 0.8.
    const double a = std::sqrt(f + 0.5);
    const double b = std::sqrt(0.5 - f);
    double* ci = c + static_cast<std::size_t>(i - 1) * n;
    double* cj = c + static_cast<std::size_t>(j - 1) * n;
    for (std::int32_t r = 0; r < n; ++r) {
      // Both old values are saved first because each new element needs the two of them and the
      // columns are overwritten in place.
      const double x = ci[r];
      const double y = cj[r];
      ci[r] = a * x + b * y;
      cj[r] = a * x - b * y;
    }
  }
}

void SCFMETH(char* name, std::size_t len, std::int32_t idft, std::int32_t igvb, std::int32_t iro) {
  std::memset(name, ' ', len);
  compose(name, len, idft, igvb, iro, "HF");
}

void SPARMETH(char* name, std::size_t len, std::int32_t idft, std::int32_t igvb, std::int32_t iro,
              std::int32_t ilmp2, std::int32_t /*imode*/) {
  std::memset(name, ' ', len);
  append_cut(name, len, "T:");
  // The LMP2 marker shows up only for idft = 0 without GVB pairs, as in "T:RLMP2"; a functional
  // name or "GVB" takes precedence over it.
  compose(name, len, idft, igvb, iro, ilmp2 > 0 ? "LMP2" : "HF");
}

void ADDSTRG(char* name, std::int32_t n, const char* str, std::int32_t m) {
  const std::int32_t l = last_nonblank(name, n);
  const std::int32_t k = trimmed_length(str, m);
  // Ending exactly at n is allowed. The test precedes the copy, so an overlong name stops the run
  // instead of being cut as in append_cut.
  if (l + k > n) strg_error(" Error in addstrg ", l + k);
  std::memcpy(name + l, str, static_cast<std::size_t>(k));
}

void CHGSTRG(std::int32_t pos, char* name, std::int32_t n, const char* str, std::int32_t m) {
  if (pos < 1) strg_error(" Error in chgstrg ", pos);
  const std::int32_t k = trimmed_length(str, m);
  // pos counts the characters kept in front, so the text starts at zero-based index pos and its
  // last character is number pos + k.
  if (pos + k > n) strg_error(" Error in chgstrg ", pos + k);
  std::memcpy(name + pos, str, static_cast<std::size_t>(k));
}

void DFTNAM(char* name, std::int32_t n, std::int32_t idft, std::int32_t igvb, std::int32_t iro) {
  std::memset(name, ' ', static_cast<std::size_t>(n > 0 ? n : 0));
  if (idft < 0) {
    if (idft >= -5) ADDSTRG(name, n, kNamedFunc[-idft - 1], 21);
    return;
  }
  if (idft == 0) {
    ADDSTRG(name, n, igvb >= 1 ? "GVB" : (iro >= 1 ? "ROHF" : "HF"));
    return;
  }
  // The decimal digits of idft select the components, lowest first: local exchange, gradient
  // exchange, local correlation, gradient correlation, then the hybrid scheme. 22111 becomes
  // "DFT=Becke_3_Parameter/HF+Slater+Becke88+VWN+LYP (B3LYP)", and 101 becomes "DFT=Slater+VWN".
  const std::int32_t d1 = idft % 10;
  const std::int32_t d2 = (idft / 10) % 10;
  const std::int32_t d3 = (idft / 100) % 10;
  const std::int32_t d4 = (idft / 1000) % 10;
  const std::int32_t d5 = idft / 10000;
  if (iro > 0) ADDSTRG(name, n, "RO");
  ADDSTRG(name, n, "DFT=");
  if (d5 > 0) {
    ADDSTRG(name, n, d5 <= 2 ? kHybrid[d5] : kBlank9);
    ADDSTRG(name, n, "/");
  }
  // Either this branch runs or d1 > 0 adds a component below, so the name ends in "+" in both
  // cases. The removal of the last character after the loop depends on that.
  if (d5 > 0 || d1 == 0) {
    ADDSTRG(name, n, "HF");
    ADDSTRG(name, n, "+");
  }
  const std::int32_t digit[4] = {d1, d2, d3, d4};
  const char* const* table[4] = {kLocalX, kGradX, kLocalC, kGradC};
  for (int t = 0; t < 4; ++t) {
    if (digit[t] > 0) {
      ADDSTRG(name, n, table[t][digit[t]]);
      ADDSTRG(name, n, "+");
    }
  }
  // Drop the trailing "+".
  CHGSTRG(last_nonblank(name, n) - 1, name, n, " ", 1);
  // The leading blank of each suffix survives because ADDSTRG trims trailing blanks only.
  switch (idft) {
    case 22111: ADDSTRG(name, n, " (B3LYP)"); break;
    case 21411: ADDSTRG(name, n, " (B3P86)"); break;
    case 24411: ADDSTRG(name, n, " (B3GGA-II)"); break;
    case 2011: ADDSTRG(name, n, " (BLYP)"); break;
    default: break;
  }
}

}  // namespace tarvex
