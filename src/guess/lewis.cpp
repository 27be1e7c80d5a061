/*
 * Loads formal charges from a sequence of keyed records on unit 16. DULMLEWD zeroes lewchg, then
 * reads until an "end" record and counts "struct" records to know which group the current "atom"
 * records belong to. A failed read or an unknown key ends in lewis_error, and an atom number
 * outside 1 to natom is refused before it can index the array.
 */
#include "guess/lewis.h"

#include <string_view>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

IArr<MXATOM> lewchg{};

namespace {

constexpr int kLewisUnit = 16;

[[noreturn]] void lewis_error() {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " Error while reading internal io lewis file");
  SPLAT();
}

}  // namespace

void DULMLEWD() {
  const std::int32_t ip = JOBOPTS.iprt(10);
  const std::int32_t iout = IOUNIT.iout;
  if (recio::inquire(kLewisUnit).opened) recio::rewind(kLewisUnit);
  const std::int32_t natom = MOLDIMS.natom;
  for (std::int32_t a = 1; a <= natom && a <= MXATOM; ++a) lewchg(a) = 0;
  if (LEWIS.ilewis == 0) return;

  // With lewstr 0 the atoms behind the first "struct" record are taken; with any other value,
  // those that stand before it, while count is still 0. Atoms of other groups are read and
  // skipped.
  const std::int32_t want = LEWIS.lewstr == 0 ? 1 : 0;
  std::int32_t count = 0;
  for (;;) {
    char key[10];
    std::int32_t iat = 0, idum = 0, ichg = 0;
    const int st = recio::read(kLewisUnit, "(A10,I5,13X,I5,13X,I5)", recio::Txt{key, 10}, iat, idum, ichg);
    if (st != 0) lewis_error();
    const std::string_view k(key, 10);
    if (k.substr(0, 3) == "end") {
      if (ip > 1) {
        recio::write_list(iout);
        recio::write_list(iout, " Formal charge on each atom ");
        recio::write(iout, "(16I5)", recio::arr(&lewchg(1), static_cast<std::size_t>(natom)));
        recio::write_list(iout);
      }
      return;
    }
    const std::string_view k6 = k.substr(0, 6);
    if (k6 == "struct") {
      ++count;
    } else if (k6 == "atom_a" || k6 == "next  ") {
      // nothing to take
    } else if (k6 == "atom  ") {
      if (count != want) continue;
      if (iat < 1 || iat > natom) {
        GIVEUP();
        recio::write_list(iout, " Error while reading internal io lewis file");
        recio::write_list(iout, " atom number ", iat, " outside 1 to ", natom);
        SPLAT();
      }
      lewchg(iat) = ichg;
    } else {
      lewis_error();
    }
  }
}

}  // namespace tarvex
