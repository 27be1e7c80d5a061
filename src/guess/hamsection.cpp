/*
 * Translates the user's shell description into occupations, coupling coefficients and the maps
 * from orbitals to shells and Hamiltonians. Both readers start with section_start, which clears
 * the orbital map and sets up the core as shell 1, then take the open shells from number 2 on and
 * finish in their completion routine. The free-form path is given the core size and derives the
 * electron count. The fixed-column path works the other way round, so ELECTRONS.nelec must be
 * known before it runs.
 */
#include "guess/hamsection.h"

#include <cmath>
#include <cstdint>

#include "frame/fatal.h"
#include "guess/model_records.h"
#include "recio/recio.h"
#include "state/basis.h"
#include "state/dims.h"
#include "state/orbitals.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

constexpr std::int32_t kInput = 12;
constexpr const char* kL1 = " error reading Hamiltonians from .in file";
// nelec is taken from the electron count widened by one unit of the last single-precision place.
constexpr double kElecRound = 1.0000001192092896;
// The float nearest to 1.0000001 is 1 + 2^-23; the build stops if the double literal above is not
// exactly that value.
static_assert(kElecRound == double(1.0000001f));

// Working data of the fixed-column style.
struct Gvb2p5Work {
  std::int32_t nread = 0;   // length of each orbital list
  std::int32_t inshl = 0;   // open shells
  IArr<MXHAM> nelshl{};     // electrons of each open shell (2..inshl+1)
  // Its length is the reason why KEYHAM1 limits nread to MXHAM.
  IArr<MXHAM> list{};       // one orbital list
};
// Kept at file level because HAMFILL1 takes no arguments and finds the electrons per shell here;
// it depends on a preceding KEYHAM1.
Gvb2p5Work work5;

std::int32_t iout() { return IOUNIT.iout; }

[[noreturn]] void fail_l1(const char* line) {
  GIVEUP();
  recio::write_list(iout(), kL1);
  recio::write_list(iout(), line);
  SPLAT();
}

// Steps shared by both readers: the core shell, the header search and the banner.
void section_start(const char* style) {
  // These are the values core_coupling would give for occupation 1: 2f = 2 and -f = -1.
  FABCOEF.fi(1) = 1.0;
  FABCOEF.aj(1, 1) = 2.0;
  FABCOEF.bk(1, 1) = -1.0;
  // Zero means not yet assigned. KEYHAM1 relies on it to refuse an orbital listed twice, and
  // HAMFILL1 to find gaps in the numbering.
  for (std::int32_t i = 1; i <= JOBDIMS.nfb; ++i) SHELLS.ishorb(i) = 0;
  if (recio::inquire(kInput).opened) recio::rewind(kInput);
  char head[4];
  for (;;) {
    // Only the first four characters of a line are taken, so the section word must begin in column
    // 1 and be in lower case.
    if (recio::read(kInput, "(A)", recio::Txt{head, 4}) != recio::OK) {
      fail_l1(" start of $ham section not found");
    }
    const std::string_view h(head, 4);
    if (h == "$ham" || h == "&ham") break;
  }
  recio::write_list(iout(), " reading hamiltonians from .in file");
  recio::write_list(iout(), style);
}

// Coupling of open shell s with the core.
void core_coupling(std::int32_t s) {
  // Needs fi(s) to be set already. An occupation of 0.5 gives a = 1 and b = -0.5, stored in both
  // index orders; the input never lists these core terms.
  auto& F = FABCOEF;
  F.aj(s, 1) = F.aj(1, s) = 2.0 * F.fi(s);
  F.bk(s, 1) = F.bk(1, s) = -F.fi(s);
}

// The input gives column s for rows 2..s only. Copying it to row s makes the matrices symmetric,
// so this must follow the reading of both coefficient lists. For s = 3, a(2,3) goes to a(3,2).
void mirror(std::int32_t s) {
  auto& F = FABCOEF;
  for (std::int32_t i = 2; i <= s; ++i) {
    F.aj(s, i) = F.aj(i, s);
    F.bk(s, i) = F.bk(i, s);
  }
}

void print_ishorb() {
  recio::write(iout(), "(16I5)",
               recio::arr(SHELLS.ishorb.data(), static_cast<std::size_t>(JOBDIMS.nocc)));
}

[[noreturn]] void too_many_occupied(std::int32_t n) {
  GIVEUP();
  recio::write_list(iout(), kL1);
  recio::write_list(iout(), " too many occupied orbitals ", n, MXOCC);
  SPLAT();
}

// Orbital-to-Hamiltonian map and start words, common to both completions: the core is
// Hamiltonian 1, every open orbital one of its own in orbital order.
void fill_hamiltonians() {
  auto& S = SHELLS;
  const std::int32_t ncore = JOBDIMS.ncore;
  const std::int32_t nocc = JOBDIMS.nocc;
  // With ncore 3 and nocc 5, ihorb becomes 1,1,1,2,3 and norbhm 3,1,1. With ncore 0 nothing maps
  // to Hamiltonian 1, so its orbital count stays 0.
  for (std::int32_t i = 1; i <= ncore; ++i) S.ihorb(i) = 1;
  for (std::int32_t i = ncore + 1; i <= nocc; ++i) S.ihorb(i) = i - ncore + 1;
  S.norbhm.fill(0);
  for (std::int32_t i = 1; i <= nocc; ++i) S.norbhm(S.ihorb(i)) += 1;
  for (std::int32_t i = 1; i <= nocc; ++i) S.ishham(S.ihorb(i)) = S.ishorb(i);
  // Open shells and open Hamiltonians start at 2 even when the core is empty.
  S.ncrshlst = 1;
  S.ncrhamst = 1;
  S.nopshlst = 2;
  S.nophamst = 2;
}

}  // namespace

// ---------------------------------------------------------------- free-form style

void KEYHAM2() {
  auto& S = SHELLS;
  auto& F = FABCOEF;
  // Orbitals are numbered in reading order here: with ncore 4, a shell of two gets 5 and 6 and the
  // next shell starts at 7.
  section_start(" KORVAL input style");
  std::int32_t ncore = 0;
  if (recio::read_list(kInput, ncore) != recio::OK) RDERROR(kInput, "keyham2");
  JOBDIMS.ncore = ncore;
  recio::write_list(iout(), " Ncore ", ncore);
  if (ncore < 0) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " negative number of core orbitals ", ncore);
    SPLAT();
  }
  // The limit is tested before the loop below writes ishorb for each core orbital.
  if (ncore > MXOCC) too_many_occupied(ncore);
  S.nshl = 1;
  S.norbsh(1) = ncore;
  for (std::int32_t i = 1; i <= ncore; ++i) S.ishorb(i) = 1;
  std::int32_t iorb = ncore;
  for (std::int32_t jsh = 2;; ++jsh) {
    std::int32_t nsh = 0;
    double occ = 0.0;
    // A line that does not give a count and an occupation, such as the closing word, ends the loop
    // normally. A failed read of the coefficients further down is an error instead.
    if (recio::read_list(kInput, nsh, occ) != recio::OK) break;  // the shell list ends here
    // Comes after the read, so an input with exactly MXHAM shells, core included, still reaches
    // its normal end.
    if (jsh > MXHAM) {
      GIVEUP();
      recio::write_list(iout(), kL1);
      recio::write_list(iout(), " Too many shells ", jsh);
      recio::write_list(iout(), " Max value is ", MXHAM);
      SPLAT();
    }
    S.norbsh(jsh) = nsh;
    F.fi(jsh) = occ;
    recio::write_list(iout(), " norbshl(jsh) ", nsh);
    recio::write_list(iout(), " eff(jsh) ", occ);
    if (nsh < 0) {
      GIVEUP();
      recio::write_list(iout(), kL1);
      recio::write_list(iout(), " negative number of orbitals in shell ", jsh, nsh);
      SPLAT();
    }
    if (iorb + nsh > MXOCC) too_many_occupied(iorb + nsh);
    for (std::int32_t k = 1; k <= nsh; ++k) {
      ++iorb;
      S.ishorb(iorb) = jsh;
      recio::write_list(iout(), " iorb ", iorb);
    }
    core_coupling(jsh);
    const std::size_t n = static_cast<std::size_t>(jsh - 1);
    // The first index runs fastest, so a(2,jsh) to a(jsh,jsh) lie next to each other and are read
    // as one list of jsh - 1 numbers.
    if (recio::read_list(kInput, recio::arr(&F.aj(2, jsh), n)) != recio::OK) {
      RDERROR(kInput, "keyham2");
    }
    if (recio::read_list(kInput, recio::arr(&F.bk(2, jsh), n)) != recio::OK) {
      RDERROR(kInput, "keyham2");
    }
    recio::write_list(iout(), " (aj(ish,jsh),ish=2,jsh)");
    recio::write(iout(), "(5E15.7)", recio::arr(&F.aj(2, jsh), n));
    recio::write_list(iout(), " (bk(ish,jsh),ish=2,jsh)");
    recio::write(iout(), "(5E15.7)", recio::arr(&F.bk(2, jsh), n));
    mirror(jsh);
    // Advanced only once a shell is complete; with no open shell it stays 1.
    S.nshl = jsh;
  }
  HAMFILL2();
}

void HAMFILL2() {
  auto& J = JOBDIMS;
  auto& S = SHELLS;
  J.nopen = 0;
  // fi is the filled fraction of an orbital's two places. A core of 4 and three orbitals at 1/3
  // give 8 + 2 = 10 electrons.
  double x = 2.0 * J.ncore;
  for (std::int32_t jsh = 2; jsh <= S.nshl; ++jsh) {
    J.nopen += S.norbsh(jsh);
    x += 2.0 * S.norbsh(jsh) * FABCOEF.fi(jsh);
  }
  recio::write_list(iout(), " Total number of electrons ", x);
  J.nocc = J.nopen + J.ncore;
  // Fractions typed with few digits fall just short of a whole number: 0.3333333 in the example
  // above gives x = 9.9999998, which would truncate to 9. The factor lifts it to about 10.000001.
  const double xr = x * kElecRound;
  // Written as a negated comparison so that NaN is refused too; converting such a value to a
  // 32-bit integer would be undefined.
  if (!(std::fabs(xr) < 2147483647.0)) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " number of electrons out of range ", x);
    SPLAT();
  }
  ELECTRONS.nelec = static_cast<std::int32_t>(xr);  // truncated toward zero
  // A job without orbitals gets one placeholder core orbital, so nocc is at least 1 from here on.
  // nelec has been set before and remains 0.
  if (J.nocc == 0) {
    ATOMORBS.noelec = 1;
    J.nocc = 1;
    J.ncore = 1;
    S.norbsh(1) = 1;
    S.ishorb(1) = 1;
  }
  // One Hamiltonian per open orbital plus the core's, counted even if the core is empty. The limit
  // must hold before fill_hamiltonians uses these numbers as indices.
  MOLDIMS.nham = J.nopen + 1;
  if (MOLDIMS.nham > MXHAM) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " Nham > Mxham ", MOLDIMS.nham, MXHAM);
    SPLAT();
  }
  fill_hamiltonians();
}

// ---------------------------------------------------------------- fixed-column style

void KEYHAM1() {
  auto& S = SHELLS;
  auto& F = FABCOEF;
  auto& w = work5;
  section_start(" GVB2P5 input style ");
  if (recio::read_list(kInput, w.nread, w.inshl) != recio::OK) RDERROR(kInput, "keyham1");
  S.nshl = w.inshl + 1;
  // Both counts are checked from above and below before they serve as list lengths; a negative one
  // would turn into a huge unsigned size.
  if (S.nshl > MXHAM || w.nread > MXHAM) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " Nread or Inshl too big ", w.nread, w.inshl);
    recio::write_list(iout(), " Max values are ", MXHAM, MXHAM - 1);
    SPLAT();
  }
  if (w.nread < 0 || w.inshl < 0) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " Nread or Inshl negative ", w.nread, w.inshl);
    SPLAT();
  }
  const std::int32_t nshl = S.nshl;
  w.nelshl.fill(0);
  if (recio::read(kInput, "(16I5)",
                  recio::arr(&w.nelshl(2), static_cast<std::size_t>(w.inshl))) != recio::OK) {
    RDERROR(kInput, "keyham1");
  }
  w.nelshl(1) = 0;
  for (std::int32_t ish = 2; ish <= nshl; ++ish) {
    w.list.fill(0);
    if (recio::read(kInput, "(16I5)",
                    recio::arr(w.list.data(), static_cast<std::size_t>(w.nread))) != recio::OK) {
      RDERROR(kInput, "keyham1");
    }
    S.norbsh(ish) = 0;
    for (std::int32_t k = 1; k <= w.nread; ++k) {
      const std::int32_t o = w.list(k);
      // Lists have the fixed length nread and are padded with zeros: 5 6 0 0 is a shell of two
      // orbitals.
      if (o == 0) break;
      if (o < 0 || o > MXORBPOS || S.ishorb(o) != 0) fail_l1(" illegal value for iorb ");
      S.ishorb(o) = ish;
      S.norbsh(ish) += 1;
    }
    const std::int32_t ne = w.nelshl(ish);
    if (ne < 0 || ne > 2 * S.norbsh(ish)) {
      GIVEUP();
      recio::write_list(iout(), " error reading wavefunction from .in file");
      recio::write_list(iout(), " illegal value for nelshl ");
      recio::write(iout(), "(16I5)", recio::arr(&w.nelshl(2), static_cast<std::size_t>(w.inshl)));
      recio::write(iout(), "(16I5)", recio::arr(w.list.data(), static_cast<std::size_t>(w.nread)));
      SPLAT();
    }
    // An empty shell gets a tiny occupation instead of zero. The test above allows at most two
    // electrons per orbital, so ne >= 1 implies norbsh >= 1 and the division never has a zero
    // divisor. One electron in one orbital gives 0.5.
    F.fi(ish) = ne >= 1 ? double(ne) / double(2 * S.norbsh(ish)) : 1.0e-12;
    core_coupling(ish);
    const std::size_t n = static_cast<std::size_t>(ish - 1);
    if (recio::read(kInput, "(5E15.7)", recio::arr(&F.aj(2, ish), n)) != recio::OK) {
      RDERROR(kInput, "keyham1");
    }
    if (recio::read(kInput, "(5E15.7)", recio::arr(&F.bk(2, ish), n)) != recio::OK) {
      RDERROR(kInput, "keyham1");
    }
    mirror(ish);
  }
  HAMFILL1();
}

void HAMFILL1() {
  auto& J = JOBDIMS;
  auto& S = SHELLS;
  const auto& w = work5;
  J.nopen = 0;
  std::int32_t e = 0;
  for (std::int32_t ish = 2; ish <= S.nshl; ++ish) {
    J.nopen += S.norbsh(ish);
    e += w.nelshl(ish);
  }
  if (J.nopen + 1 > MXHAM) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " Nopen > Mxham ", J.nopen, MXHAM);
    SPLAT();
  }
  // The electrons not claimed by open shells must fill the core in pairs. With nelec 11 and e = 1,
  // closed is 10 and ncore 5; with e = 2, closed is 9 and the job stops. A negative odd remainder
  // also ends in this branch, since its remainder by 2 is -1.
  const std::int32_t closed = ELECTRONS.nelec - e;
  if (closed % 2 != 0) {
    const std::int32_t io = iout();
    const char* f = "(A,I4)";
    GIVEUP();
    recio::write(io, f, " Found odd number of electrons in closed-shell orbitals");
    recio::write(io, f, "   ");
    recio::write(io, f, "   Number of electrons: ", ELECTRONS.nelec);
    recio::write(io, f, "   Number of closed-shell electrons: ", closed);
    recio::write(io, f, "   Number of open-shell electrons: ", e);
    recio::write(io, f, "   Molecular charge: ", STATEKW.molchg);
    recio::write(io, f, "   Multiplicity: ", STATEKW.multip);
    recio::write(io, f, "   ");
    recio::write(io, f, " Possible causes of this error include incorrect");
    recio::write(io, f, " multiplicity (multip), molecular charge (molchg)");
    recio::write(io, f, " or missing atoms in the geometry (dangling bonds).");
    SPLAT();
  }
  if (closed < 0) {
    GIVEUP();
    recio::write_list(iout(), kL1);
    recio::write_list(iout(), " more open-shell electrons than electrons ", e, ELECTRONS.nelec);
    SPLAT();
  }
  J.ncore = closed / 2;
  J.nocc = J.nopen + J.ncore;
  S.norbsh(1) = J.ncore;
  // Here ishorb(1) need not be set for the placeholder orbital, because the core loop below does
  // it.
  if (J.nocc == 0) {
    ATOMORBS.noelec = 1;
    J.nocc = 1;
    J.ncore = 1;
    S.norbsh(1) = 1;
  }
  if (J.nocc > MXOCC) too_many_occupied(J.nocc);
  // The core takes orbitals 1..ncore, so none of these may appear in an open-shell list. With
  // ncore 5 the open orbitals have to start at 6.
  for (std::int32_t i = 1; i <= J.ncore; ++i) {
    if (S.ishorb(i) != 0) {
      GIVEUP();
      recio::write_list(iout(), " Need to have all core orbital contiguous ");
      print_ishorb();
      SPLAT();
    }
    S.ishorb(i) = 1;
  }
  // The lists hold nopen distinct orbitals, so finding all nopen places behind the core assigned
  // proves that none lies further up.
  for (std::int32_t i = J.ncore + 1; i <= J.nocc; ++i) {
    if (S.ishorb(i) < 2) {
      GIVEUP();
      recio::write_list(iout(), " Need to have all open orbital contiguous ");
      print_ishorb();
      SPLAT();
    }
  }
  MOLDIMS.nham = J.nopen + 1;
  fill_hamiltonians();
}

}  // namespace tarvex
