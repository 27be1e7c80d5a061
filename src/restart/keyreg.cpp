// Keyword registry: multiplicative hashing into 128 slots, triangular probing.
#include "restart/keyreg.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "frame/fatal.h"
#include "numlib/charutil.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {
// Keeps keywords in an open-addressed table held in the shared KEYREG block. IKEYSLOT does both
// searching and inserting; SETUSRIN inserts and marks, while ISUSRIN searches without changing the
// table's keys. Single keys are not removed here, only the whole table, which is why a search may
// stop at the first empty slot.
constexpr std::int32_t kSlots = 128;  // mxkywd
constexpr std::int32_t kKeyLen = 10;
}  // namespace

std::int32_t IKEYHASH(std::string_view key, std::int32_t nslot) {
  const std::int32_t n = LNBLNK(key);
  std::int32_t h = 0;
  // The modulus keeps h at 32766 or less, so 127 * h plus a byte is at most 4161537 and fits in 32
  // bits.
  for (std::int32_t i = 0; i < n; ++i)
    h = (127 * h + static_cast<unsigned char>(key[i])) % 32767;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  const double x = h * g;
  const double y = 32767.0 * (x - std::trunc(x));
  // Two fractional parts spread the hash over the slots. The key "A" has h = 65, x = 40.1722, y =
  // 5642.781 and z = 99.98, hence slot 99 of 128.
  const double z = nslot * (y - std::trunc(y));
  return static_cast<std::int32_t>(std::trunc(z));
}

std::int32_t IKEYSLOT(std::string_view key, std::int32_t iadd) {
  const bool talk = JOBOPTS.iprt(70) > 3;
  const std::int32_t n = LNBLNK(key);
  if (talk) recio::write(IOUNIT.iout, "(a,a)", "ikeyslot: ", key.substr(0, n));
  if (n > kKeyLen) DIE("keyword too long in ikeyslot (max 10 char)");
  const std::string_view k = key.substr(0, n);
  const std::int32_t home = IKEYHASH(k, kSlots);
  std::int32_t s = home;
  ++KEYREG.nlook;
  std::int32_t i = 0;
  const std::int32_t nprobe0 = KEYREG.nprobe;
  std::int32_t result = -1;
  bool found = false;
  for (;;) {
    FText<10>& slot = KEYREG.key(s);
    if (slot.len_trim() == 0) {
      if (iadd == 1) {
        ++KEYREG.nkywd;
        slot = k;
        result = s;
        found = true;
      }
      break;
    }
    if (slot == k) {
      result = s;
      found = true;
      break;
    }
    // nprobe runs on across calls, so the difference is this call's own count. It bounds the
    // search when the table is full.
    if (KEYREG.nprobe - nprobe0 >= kSlots) break;
    ++KEYREG.nprobe;
    // The step grows by one each time: home 5 leads to 6, 8, 11, 15. With 128 slots, a power of
    // two, this sequence reaches every slot.
    i = (i + 1) % kSlots;
    s = (s + i) % kSlots;
  }
  if (talk) {
    const std::int32_t np = KEYREG.nprobe - nprobe0;
    if (found)
      recio::write(IOUNIT.iout, "(3i6,2x,a)", home, result, np, KEYREG.key(result));
    else
      recio::write(IOUNIT.iout, "(3i6)", home, result, np);
  }
  return result;
}

void SETUSRIN(std::string_view key) {
  const std::int32_t s = IKEYSLOT(key, 1);
  if (s >= 0) {
    KEYREG.flag(s) = 1;
    return;
  }
  GIVEUP();
  recio::write(IOUNIT.iout, "(a)", " Keyword table is full");
  recio::write(IOUNIT.iout, "(a,2i6)", " mxkywd, nkywd: ", kSlots, KEYREG.nkywd);
  recio::write(IOUNIT.iout, "(a,i6)", " islot: ", s);
  SPLAT();
}

std::int32_t ISUSRIN(std::string_view key) {
  const std::int32_t s = IKEYSLOT(key, 0);
  // A key can be present without its mark, since IKEYSLOT with iadd = 1 does not set the flag.
  return (s >= 0 && KEYREG.flag(s) == 1) ? 1 : 0;
}

void CLEARKEYHASH() {
  KEYREG.nkywd = 0;
  KEYREG.nlook = 0;
  KEYREG.nprobe = 0;
  for (std::int32_t s = 0; s <= kSlots; ++s) {
    KEYREG.key(s) = std::string_view("");
    KEYREG.flag(s) = 0;
  }
}

}  // namespace tarvex
