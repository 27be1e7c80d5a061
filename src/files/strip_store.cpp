/*
 * Writes and reads matrices by label, either as numbered records of unit 81 or as arrays in the
 * memory pool, and packed triangles as records of unit 82. A request goes through plan, which
 * turns the label's base plus a strip number into slots and element counts; the callers then walk
 * that list and advance through the matrix. STRIPDIR links label to base and slot to record number
 * or pool mark, so a label has to be written before it can be read. The offsets behind the pool
 * marks stay in this process, which is why a mark alone does not prove that data exists.
 */
#include "files/strip_store.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "files/journal.h"
#include "files/vecrec.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

constexpr std::int32_t kMaxLabel = 5000;
constexpr std::int32_t kMaxSlots = 10000;
constexpr std::int32_t kMaxChunks = 20;
constexpr std::int32_t kStripUnit = 81;
constexpr std::int32_t kTriUnit = 82;
// What a slot of a pool strip holds in the directory. Pool offsets are 64-bit and belong to the
// process that allocated them, so the directory only marks the slot; the offset itself is kept
// here, per process. A marked slot that this process did not fill (one restored from the data
// file) is treated as never written; so is a slot that holds another program's pool offset,
// cleared when the directory is restored (clear_saved_pool_offsets).
constexpr std::int32_t kPoolMark = -1;
constexpr std::string_view kPoolName = " ionbyn ";

// Sized one larger than the slot count so that the 1-based slot number indexes it directly;
// element 0 is not a slot.
std::array<std::int64_t, kMaxSlots + 1> g_pool_offset{};  // by slot; 0 = none

int iout() { return IOUNIT.iout; }
// Length in elements of a full record and of a pool strip. The product is formed in 64 bits, so
// large dimensions do not wrap before the range checks in plan.
std::int64_t record_reals() { return std::int64_t{RUNCTL.mtrip} * JOBDIMS.nfb; }

// Offset of the live pool strip of `slot`, or 0 when this process holds none for it.
std::int64_t live_pool_strip(std::int32_t slot) {
  // Three things must agree before the offset is used: this process has one for the slot, the
  // directory still carries the mark, and the memory table still lists an array at that offset
  // under the pool name with room for a full record. An array that was released or replaced fails
  // the last test, and the slot then counts as unwritten.
  const std::int64_t off = g_pool_offset[slot];
  if (off == 0 || STRIPDIR.inxn(slot) != kPoolMark) return 0;
  const std::int64_t need = record_reals();
  for (int i = 1; i <= kPoolSlots; ++i) {
    if (MEMTAB.arroff(i) == off && MEMTAB.arrlen(i) >= need && MEMTAB.arrname(i) == kPoolName) return off;
  }
  return 0;
}

[[noreturn]] void bad_input(std::string_view who, std::int32_t nrow, std::int32_t ncol, std::int32_t ias,
                            std::int32_t irec) {
  GIVEUP();
  if (who == "wrstrip") {
    recio::write_list(iout(), " bad input to wrstrip: ");
  } else {
    recio::write_list(iout(), " bad input to rdstrip: ");
  }
  recio::write_list(iout(), "nrow,ncol,ias,irec,irec");
  recio::write_list(iout(), nrow, ncol, ias, irec, irec);
  SPLAT();
}

[[noreturn]] void table_full() {
  GIVEUP();
  recio::write_list(iout(), " too many strips stored on ionbyn.", " Increase dimension of inxn.");
  SPLAT();
}

[[noreturn]] void too_large(std::int64_t total, std::int64_t nchunks) {
  GIVEUP();
  recio::write_list(iout(), " attempt to write too large a matrix to ionbyn");
  const std::int32_t n = static_cast<std::int32_t>(total);
  const std::int32_t limit = static_cast<std::int32_t>(nchunks * record_reals());
  recio::write_list(iout(), " elements: ", n);
  recio::write_list(iout(), "   limit: ", limit);
  SPLAT();
}

[[noreturn]] void empty_label(std::int32_t ias) {
  GIVEUP();
  recio::write(iout(), "(/2x,'Record ',i6,' of IO unit ',i3,' (ionbyn) is empty'/)", ias, kStripUnit);
  SPLAT();
}

// The records just written leave the unit's buffer: a full disk is reported as the write that
// failed, not as a later read or seek.
void written_out(std::int32_t unit) {
  if (recio::flush(unit) != 0) WRERROR2(unit, "wrvecd", recio::E_WRITE);
}

// The list of (slot, count) transfers of one request, after every check has passed, so that a
// refused request leaves the store untouched.
struct Transfer {
  // A count of 0 is possible for a strip without columns. Writing still assigns such a slot, while
  // reading passes over it without looking at its entry.
  std::int32_t slot;
  std::int64_t count;
};

// Builds the transfers of a request on label ias whose base is `base` (indnxn), or refuses it.
// Returns the number of transfers in `out` (at most nstrip entries).
template <typename Out>
std::int32_t plan(std::string_view who, std::int32_t nrow, std::int32_t ncol, std::int32_t ias, std::int32_t irec,
                  std::int32_t base, Out& out) {
  // Both callers have already refused nrow or ncol below 1, so total is at least 1 here.
  const std::int64_t total = std::int64_t{nrow} * ncol;
  const std::int64_t reclen = record_reals();
  const std::int32_t nstrip = STRIPGEOM.nstrip;
  const bool writing = who == "wrstrip";
  std::int32_t n = 0;
  // Slot numbers are base + k with k starting at 1, so base 0 owns slots 1 to nstrip. The sum is
  // taken in 64 bits and checked before it is narrowed; a slot outside the table ends a write as a
  // full table and a read as an empty label.
  auto slot_of = [&](std::int32_t k) {
    const std::int64_t s = std::int64_t{base} + k;
    if (s < 1 || s > kMaxSlots) {
      if (writing) table_full();
      empty_label(ias);
    }
    return static_cast<std::int32_t>(s);
  };
  // The geometry itself must fit its table (ncol holds 5000 strips).
  if (reclen <= 0 || nstrip < 0 || nstrip > kMaxLabel) bad_input(who, nrow, ncol, ias, irec);
  // irec 0 splits the matrix by the strip geometry, one slot per strip. With nrow 10, ncol 10 and
  // strips of 4, 4 and 2 columns the counts are 40, 40 and 20. The last count is cut to what is
  // left, so a matrix with fewer columns than the geometry ends early and leaves the remaining
  // slots alone.
  if (irec == 0) {
    std::int64_t left = total;
    for (std::int32_t k = 1; k <= nstrip && left > 0; ++k) {
      std::int64_t count = std::int64_t{STRIPGEOM.ncol(k)} * nrow;
      if (count < 0) count = 0;
      if (count > reclen) bad_input(who, nrow, ncol, ias, irec);
      if (count > left) count = left;
      out[n++] = Transfer{slot_of(k), count};
      left -= count;
    }
  } else if (irec < 0) {
    // Negative irec ignores the column geometry and cuts the matrix into full records, rounding
    // up. With total 2500 and reclen 1000, w is 2499 / 1000 + 1 = 3 and the counts are 1000, 1000
    // and 500.
    const std::int64_t w = (total - 1) / reclen + 1;
    // A write is limited to the smaller of nstrip and kMaxChunks records, and that number sets the
    // limit printed. A read is held to nstrip only.
    if (writing && (w > kMaxChunks || w > nstrip)) too_large(total, nstrip < kMaxChunks ? nstrip : kMaxChunks);
    if (w > nstrip) bad_input(who, nrow, ncol, ias, irec);
    std::int64_t left = total;
    for (std::int32_t k = 1; k <= w; ++k) {
      const std::int64_t count = left < reclen ? left : reclen;
      out[n++] = Transfer{slot_of(k), count};
      left -= count;
    }
  } else {
    // Positive irec names one strip of the label, and the whole matrix has to fit in its single
    // record.
    if (irec > nstrip || total > reclen) bad_input(who, nrow, ncol, ias, irec);
    out[n++] = Transfer{slot_of(irec), total};
  }
  return n;
}

// One static buffer serves reads and writes, so a plan is valid only until the next one is built.
std::array<Transfer, kMaxLabel>& plan_buffer() {
  static std::array<Transfer, kMaxLabel> buf;
  return buf;
}

// The records of unit 81 that a planned write overwrites, saved by the journal in one go.
void guard_records(const std::array<Transfer, kMaxLabel>& tr, std::int32_t nt) {
  static std::array<std::int32_t, kMaxLabel> recs;
  std::int32_t nr = 0;
  for (std::int32_t t = 0; t < nt; ++t) {
    // Only a slot that already has a record number holds old contents worth saving. This has to
    // run before the write loop, which gives new slots their numbers and would make them look like
    // existing records.
    const std::int32_t entry = STRIPDIR.inxn(tr[t].slot);
    if (entry > 0 && tr[t].count > 0) recs[nr++] = entry;
  }
  journal::guard(kStripUnit, recs.data(), nr, 8 * record_reals());
}

void store_strips(std::int32_t nrow, std::int32_t ncol, std::int32_t ias, std::int32_t irec, const double* a) {
  if (ias > kMaxLabel || ias < 1 || nrow <= 0 || ncol <= 0) bad_input("wrstrip", nrow, ncol, ias, irec);
  const bool pool = kept_in_pool(ias);

  // First write of the label: reserve its nstrip slots.
  std::int32_t base = STRIPDIR.indnxn(ias);
  // A negative base means that no slots are reserved yet. Base 0 is valid and belongs to the first
  // label written in an empty directory.
  const bool fresh = base < 0;
  if (fresh) {
    const std::int64_t look = std::int64_t{STRIPDIR.nxnlook} + STRIPGEOM.nstrip;
    if (STRIPDIR.nxnlook < 0 || look > kMaxSlots) table_full();
    base = STRIPDIR.nxnlook;
  }
  auto& tr = plan_buffer();
  // The plan comes before the directory is changed: if it refuses the request, indnxn and nxnlook
  // still hold their old values.
  const std::int32_t nt = plan("wrstrip", nrow, ncol, ias, irec, base, tr);
  if (fresh) {
    STRIPDIR.indnxn(ias) = base;
    STRIPDIR.nxnlook = base + STRIPGEOM.nstrip;
  }

  const std::int64_t reclen = record_reals();
  guard_records(tr, nt);
  bool on_file = false;
  std::int64_t pos = 0;
  for (std::int32_t t = 0; t < nt; ++t) {
    const std::int32_t slot = tr[t].slot;
    const std::int64_t count = tr[t].count;
    // A reference, so the assignments below update the directory itself.
    std::int32_t& entry = STRIPDIR.inxn(slot);
    // A mark without a live array leaves off at 0 and falls into the assignment below, as an
    // unwritten slot does. A positive entry also has off 0 but keeps its record number and is
    // overwritten in place.
    std::int64_t off = entry == kPoolMark ? live_pool_strip(slot) : 0;
    if (entry <= 0 && off == 0) {
      // A slot never written in this store (or a pool strip of another process): assign it.
      if (pool) {
        // A full record is reserved even when count is shorter. A later, longer write to the slot
        // then fits, and live_pool_strip accepts the array, since it asks for that length.
        FMALLOC(kPoolName, 2, reclen, off);
        // A fresh array may sit where a forgotten one sat (the pool was reset): no other slot
        // may keep claiming it.
        for (auto& o : g_pool_offset) {
          if (o == off) o = 0;
        }
        g_pool_offset[slot] = off;
        entry = kPoolMark;
      } else {
        // Record numbers of unit 81 are handed out in sequence across labels, in order of first
        // write, so one label's records need not be adjacent.
        entry = ++STRIPDIR.numnxn;
      }
    }
    // From here a nonzero off alone tells pool from file, whether the array was found or just
    // allocated.
    if (off != 0) {
      std::memcpy(bw_real(off), a + pos, static_cast<std::size_t>(count) * 8);
    } else {
      const std::int32_t c32 = static_cast<std::int32_t>(count);
      WRVECD(kStripUnit, c32, a + pos, entry);
      on_file = true;
    }
    pos += count;
  }
  // One flush after the loop covers the records of the whole request; a request that went entirely
  // to the pool needs none.
  if (on_file) written_out(kStripUnit);
  if (JOBOPTS.iprt(99) > 1) {
    const std::int32_t total = static_cast<std::int32_t>(std::int64_t{nrow} * ncol);
    DBSTRIP(total, ias, 1, a);
  }
}

[[noreturn]] void tri_fail(std::string_view text, bool with_label, std::int32_t irec) {
  GIVEUP();
  if (with_label) {
    recio::write_list(iout(), text, irec);
  } else {
    recio::write_list(iout(), text);
  }
  SPLAT();
}

}  // namespace

// With iopt(5) at 0 all labels go to the file. Otherwise the labels listed here still do, and the
// rest go to the pool. The choice matters only when a slot is assigned: a slot that already has a
// record number stays on the file.
bool kept_in_pool(std::int32_t ias) {
  if (JOBOPTS.iopt(5) == 0) return false;
  return !(ias == 1 || ias == 2 || ias == 3 || ias == 6 || (ias >= 11 && ias <= 17) || ias == 24);
}

// File records are numbered 1 to numnxn, so a larger entry cannot be one of them. With numnxn 40,
// an entry of 41 or more under a pool label is taken for an offset.
bool saved_pool_offset(std::int32_t ias, std::int32_t entry) {
  return entry > STRIPDIR.numnxn && kept_in_pool(ias);
}

void clear_saved_pool_offsets() {
  // Held in 64 bits so that base + k cannot wrap before it is compared with the table size.
  // Entries of kPoolMark are left as they are; live_pool_strip decides about those.
  const std::int64_t nstrip = STRIPGEOM.nstrip;
  for (std::int32_t label = 1; label <= kMaxLabel; ++label) {
    const std::int64_t base = STRIPDIR.indnxn(label);
    if (base < 0) continue;
    for (std::int64_t k = 1; k <= nstrip && base + k <= kMaxSlots; ++k) {
      std::int32_t& entry = STRIPDIR.inxn(base + k);
      if (saved_pool_offset(label, entry)) entry = 0;
    }
  }
}

void WRSTRIP(std::int32_t& nrow, std::int32_t& ncol, const std::int32_t& ias, const std::int32_t& irec,
             const double* a) {
  // With noelec 1, empty dimensions are raised to 1 in the caller's own variables, so the check in
  // store_strips accepts them.
  if (ATOMORBS.noelec == 1) {
    if (nrow <= 0) nrow = 1;
    if (ncol <= 0) ncol = 1;
  }
  store_strips(nrow, ncol, ias, irec, a);
}

void WRSTRIP(const std::int32_t& nrow, const std::int32_t& ncol, const std::int32_t& ias,
             const std::int32_t& irec, const double* a) {
  // Local copies keep the caller's values unchanged. Being non-const, they also select the other
  // overload; passing nrow and ncol on directly would call this one again.
  std::int32_t r = nrow, c = ncol;
  WRSTRIP(r, c, ias, irec, a);
}

void RDSTRIP(const std::int32_t& nrow, const std::int32_t& ncol, const std::int32_t& ias,
             const std::int32_t& irec, double* a) {
  if (ias > kMaxLabel || ias < 1 || nrow <= 0 || ncol <= 0) bad_input("rdstrip", nrow, ncol, ias, irec);
  const std::int64_t total = std::int64_t{nrow} * ncol;
  // With noelec 1 the result is zeros and the directory is not consulted, so a label that was
  // never written is acceptable here. The argument check above still applies.
  if (ATOMORBS.noelec == 1) {
    std::memset(a, 0, static_cast<std::size_t>(total) * 8);
    return;
  }
  const std::int32_t base = STRIPDIR.indnxn(ias);
  if (base < 0) empty_label(ias);
  auto& tr = plan_buffer();
  const std::int32_t nt = plan("rdstrip", nrow, ncol, ias, irec, base, tr);
  std::int64_t pos = 0;
  for (std::int32_t t = 0; t < nt; ++t) {
    const std::int32_t slot = tr[t].slot;
    const std::int64_t count = tr[t].count;
    const std::int32_t entry = STRIPDIR.inxn(slot);
    if (count > 0) {
      if (entry > 0) {
        const std::int32_t c32 = static_cast<std::int32_t>(count);
        RDVECD(kStripUnit, c32, a + pos, entry);
      } else {
        // A slot that is unwritten, or whose pool array is no longer live, ends the run instead of
        // returning stale memory.
        const std::int64_t off = entry == kPoolMark ? live_pool_strip(slot) : 0;
        if (off == 0) empty_label(ias);
        std::memcpy(a + pos, bw_real(off), static_cast<std::size_t>(count) * 8);
      }
    }
    pos += count;
  }
  if (JOBOPTS.iprt(99) > 1) {
    const std::int32_t n = static_cast<std::int32_t>(total);
    DBSTRIP(n, ias, 2, a);
  }
}

// The code picks the caller's name: 1 and 2 for strip write and read, 3 and 4 for the triangle
// routines. Other codes print nothing. The table of element sizes appears only when iprt(99) is
// exactly 11.
void DBSTRIP(const std::int32_t& n, const std::int32_t& label, const std::int32_t& code, const double* a) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < n; ++i) sum += a[i] * a[i];
  static constexpr std::string_view names[4] = {"wrstrip", "rdstrip", "wrnxnl ", "rdnxnl "};
  static constexpr std::string_view heads[4] = {
      " wrstrip: element sizes,record ", " rdstrip: element sizes,record ",
      " wrnxnl:  element sizes,record ", " rdnxnl:  element sizes,record "};
  if (code < 1 || code > 4) return;
  recio::write(iout(), "(1x,a7,i7,'  sum of elements**2:',f25.12)", names[code - 1], label, sum);
  if (JOBOPTS.iprt(99) != 11) return;
  recio::write_list(iout(), heads[code - 1], label, n);
  recio::write_list(iout(), " <e-12  >e-12  >e-10   >e-8   >e-6   >e-4   >e-2     >1   >100");
  // The limits are single-precision constants widened to double, so they differ slightly from the
  // decimal values; this matters only for elements lying right at a limit.
  static const double cut[8] = {double(1.0e-12f), double(1.0e-10f), double(1.0e-8f), double(1.0e-6f),
                                double(1.0e-4f),  double(1.0e-2f),  double(1.0f),    double(100.0f)};
  FArray<std::int32_t, 9> cnt;
  cnt.fill(0);
  for (std::int32_t i = 0; i < n; ++i) {
    const double x = std::fabs(a[i]);
    // The columns after the first are cumulative, not separate ranges. An element of size 0.5
    // exceeds the first six limits and is counted in columns 2 to 7.
    if (x <= cut[0]) ++cnt(1);
    for (int k = 0; k < 8; ++k) {
      if (x > cut[k]) ++cnt(k + 2);
    }
  }
  recio::write(iout(), "(9i7)", cnt);
}

// A nonzero ipack means that a is a full square: its upper triangle is packed in place, written,
// and expanded again. With ipack 0 the array is written as it stands.
void WRNXNL(const std::int32_t& irec, double* a, const std::int32_t& ipack) {
  if (irec < 1 || irec > kMaxLabel) tri_fail(" Illegal record number on unit N*(N+1)/2 ", true, irec);
  if (NXNLDIR.ntrirec + 1 > kMaxSlots) tri_fail(" Too many records on unit N*(N+1)/2 ", false, irec);
  // The first write of irec takes the next record number of unit 82; later writes reuse it and
  // replace the record.
  if (NXNLDIR.indtri(irec) < 1) NXNLDIR.indtri(irec) = ++NXNLDIR.ntrirec;
  if (ipack != 0) TPAC(JOBDIMS.nfb, a, ipack);
  if (JOBOPTS.iprt(99) > 2) {
    recio::write(iout(), "(a,3i8)", " rdnxnl:  ", irec, NXNLDIR.indtri(irec), NXNLDIR.ntrilen);
  }
  if (JOBOPTS.iprt(99) > 1) DBSTRIP(NXNLDIR.ntrilen, irec, 3, a);
  WRVECD(kTriUnit, NXNLDIR.ntrilen, a, NXNLDIR.indtri(irec));
  written_out(kTriUnit);
  // Packing overwrote the front of the caller's array, so the square is rebuilt. Its lower
  // triangle comes back as ipack times the upper one, whatever it held before the call.
  if (ipack != 0) UPAC(JOBDIMS.nfb, a, ipack);
}

void RDNXNL(const std::int32_t& irec, double* a, const std::int32_t& ipack) {
  if (irec < 1 || irec > kMaxLabel) tri_fail(" Illegal record number on unit N*(N+1)/2 ", true, irec);
  // A number below 1 means that irec was not written, so there is no record to read.
  if (NXNLDIR.indtri(irec) < 1) tri_fail(" empty record number on unit N*(N+1)/2 ", true, irec);
  if (JOBOPTS.iprt(99) > 2) {
    recio::write(iout(), "(a,3i8)", " rdnxnl:  ", irec, NXNLDIR.indtri(irec), NXNLDIR.ntrilen);
  }
  if (NXNLDIR.ntrilen > 0) RDVECD(kTriUnit, NXNLDIR.ntrilen, a, NXNLDIR.indtri(irec));
  if (JOBOPTS.iprt(99) > 1) DBSTRIP(NXNLDIR.ntrilen, irec, 4, a);
  if (ipack != 0) UPAC(JOBDIMS.nfb, a, ipack);
}

// Packs the upper triangle, column by column, to the front of the same array. For n 3 the elements
// at 0, 3, 4, 6, 7, 8 move to 0 through 5. The target never passes the source, so going forward
// loses nothing still to be read. ipack is only checked here; its sign takes effect in UPAC.
void TPAC(const std::int32_t& n, double* a, const std::int32_t& ipack) {
  if (ipack != 1 && ipack != -1) tri_fail(" illegal call to tpac ", false, 0);
  std::int64_t k = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const double* col = a + (i - 1) * n;
    for (std::int64_t j = 1; j <= i; ++j) a[k++] = col[j - 1];
  }
}

void UPAC(const std::int32_t& n, double* a, const std::int32_t& ipack) {
  if (ipack != 1 && ipack != -1) tri_fail(" illegal call to upac ", false, 0);
  const std::int64_t nn = n;
  // Columns are expanded from the last to the first, and each from its bottom up, because the
  // targets lie at or beyond their sources. For n 3, elements 3 to 5 move to 6 to 8 before column
  // 2 is written over 3 and 4.
  for (std::int64_t i = nn; i >= 1; --i) {
    const std::int64_t src = i * (i - 1) / 2;
    double* col = a + (i - 1) * nn;
    for (std::int64_t j = i; j >= 1; --j) col[j - 1] = a[src + j - 1];
  }
  // The lower triangle is filled from the upper: ipack 1 gives a symmetric matrix, -1 an
  // antisymmetric one. The diagonal is not touched, so with -1 it keeps its stored values.
  const double s = ipack;
  for (std::int64_t j = 1; j <= nn; ++j) {
    for (std::int64_t i = j + 1; i <= nn; ++i) a[(i - 1) + (j - 1) * nn] = s * a[(j - 1) + (i - 1) * nn];
  }
}

void DUMPNXN() {
  const int u = iout();
  recio::write_list(u);
  recio::write_list(u, " ionbyn info: ");
  recio::write_list(u, " mxstrip,mtrip,nstrip,numnxn,nxnlook: ");
  recio::write_list(u, RUNCTL.mxstrip, RUNCTL.mtrip, STRIPGEOM.nstrip, STRIPDIR.numnxn, STRIPDIR.nxnlook);
  recio::write_list(u);
  recio::write_list(u, " records not printed below are not used at all:");
  const std::int32_t nstrip = STRIPGEOM.nstrip;
  for (std::int32_t label = 1; label <= kMaxLabel; ++label) {
    const std::int32_t base = STRIPDIR.indnxn(label);
    if (base < 0) continue;
    recio::write_list(u);
    recio::write_list(u, " user label; indnxn; actual records:", label, base);
    // The label's slots, as far as the table reaches.
    std::int64_t first = std::int64_t{base} + 1;
    // With base 9990 and nstrip 20 the range 9991 to 10010 is cut to 10000, and ten entries are
    // printed.
    std::int64_t last = std::int64_t{base} + nstrip;
    if (last > kMaxSlots) last = kMaxSlots;
    if (last >= first) {
      recio::write(u, "(20i4)", recio::arr(&STRIPDIR.inxn(first), static_cast<std::size_t>(last - first + 1)));
    }
  }
  recio::write_list(u);
}

void STRIPRT() {
  const int u = iout();
  FArray<std::int32_t, kMaxLabel> list;
  recio::write_list(u);
  std::int32_t n = 0;
  for (std::int32_t label = 1; label <= kMaxLabel; ++label) {
    // The two directories mark use differently: here base 0 already counts as used, while in the
    // triangle directory below a label needs a record number of at least 1.
    if (STRIPDIR.indnxn(label) >= 0) list(++n) = label;
  }
  recio::write_list(u, " Nfb*Nfb strip used ", n);
  if (n > 0) recio::write(u, "(16i5)", recio::arr(list.data(), static_cast<std::size_t>(n)));
  // The list is reused; resetting n is enough, since only its first n entries are printed.
  n = 0;
  for (std::int32_t label = 1; label <= kMaxLabel; ++label) {
    if (NXNLDIR.indtri(label) >= 1) list(++n) = label;
  }
  recio::write_list(u, " Nfb*(Nfb+1)/2 strip used ", n);
  if (n > 0) recio::write(u, "(16i5)", recio::arr(list.data(), static_cast<std::size_t>(n)));
  recio::write_list(u);
}

}  // namespace tarvex
