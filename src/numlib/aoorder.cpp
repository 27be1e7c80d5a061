// Column-by-column copies between the caller's 45-row matrices and the per-level tables.
#include "numlib/aoorder.h"

#include <algorithm>
#include <string>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// The reference points into the shared record-126 block, so a put through it changes the table for
// later gets.
double& aosh_elem(std::int32_t pos) { return CARRY126.w126_1(pos); }
double& shao_elem(std::int32_t pos) { return CARRY126.w126_2(pos); }
// Column starts lie 45 to a level in one flat array: k = 2, L = 3 is entry 1 + 90 + 1 = 92.
std::int32_t& iaosh(std::int32_t k, std::int32_t L) { return CARRY126.w126_3((k - 1) + 45 * (L - 1) + 1); }
double& xlm_elem(std::int32_t pos) { return CARRY125.w125_1(pos); }
// A level has 17 starts, enough for the 2L-1 components of level 9: k = 2, L = 3 is entry 1 + 34 +
// 1 = 36.
std::int32_t& ixlm(std::int32_t k, std::int32_t L) { return CARRY125.w125_2((k - 1) + 17 * (L - 1) + 1); }

namespace {

// The option as a 7-character text, blank-padded or cut.
std::string padded(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(s.size(), n)));
  r.resize(n, ' ');
  return r;
}

[[noreturn]] void illegal(const char* msg) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, msg);
  SPLAT();
}

}  // namespace

void MATZLM(std::string_view opt, const std::int32_t& L, double* x) {
  const std::string o = padded(opt, 7);
  const bool get = o == "getaosh" || o == "getshao";
  const bool put = o == "putaosh" || o == "putshao";
  if (!get && !put) illegal(" Illegal call to matzlm ");
  // The fourth letter separates the two tables; this works only because the full spelling was
  // checked above.
  const bool aosh = o[3] == 'a';
  const std::int32_t n = ANGTAB.NCARTL(L);
  for (std::int32_t k = 1; k <= n; ++k) {
    // The aosh and shao tables share these column starts.
    const std::int32_t p0 = iaosh(k, L);
    // A table column is n consecutive entries from p0, while x steps by 45, so rows n+1 to 45 of x
    // stay untouched.
    double* col = x + 45 * static_cast<std::size_t>(k - 1);
    for (std::int32_t i = 0; i < n; ++i) {
      double& e = aosh ? aosh_elem(p0 + i) : shao_elem(p0 + i);
      if (get)
        col[i] = e;
      else
        e = col[i];
    }
  }
}

void MATXLM(std::string_view opt, const std::int32_t& L, double* x) {
  const std::string o = padded(opt, 3);
  if (o != "get" && o != "put") illegal(" Illegal call to matxlm ");
  const bool get = o == "get";
  const std::int32_t n = ANGTAB.NCARTL(L);
  for (std::int32_t k = 1; k <= 2 * L - 1; ++k) {
    const std::int32_t p0 = ixlm(k, L);
    double* col = x + 45 * static_cast<std::size_t>(k - 1);
    for (std::int32_t i = 0; i < n; ++i) {
      if (get)
        col[i] = xlm_elem(p0 + i);
      else
        xlm_elem(p0 + i) = col[i];
    }
  }
}

}  // namespace tarvex
