/*
 * Hands out work arrays from one large address range, mapped on first use and never moved, so an
 * offset stays valid until its array is released. FMALLOC and FMALLOX get a block from pool_alloc,
 * then register_array enters it in MEMTAB and, as options ask, guards and fills it; FFREE checks
 * the guards, clears the slot and passes the block to pool_free. Two records must stay in step:
 * MEMTAB holds names, lengths and statistics, the Range holds which bytes are free or live.
 * MEMINIT has to run before the first allocation, because it marks the table's slots free.
 */
#include "frame/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

MemtabBlock MEMTAB{};

namespace {

// ---- the reserved range and its block allocator ----
constexpr std::int64_t kHeader = 32;          // bytes a block holds beyond its elements
constexpr std::int64_t kReleaseBytes = 1 << 20;  // free stretches at least this long go back to the OS
constexpr std::int64_t kLargestRange = std::int64_t(1) << 36;
constexpr std::int64_t kSmallestRange = std::int64_t(1) << 26;  // without a limit
constexpr std::int64_t kMiB = std::int64_t(1) << 20;

struct Range {
  char* base = nullptr;
  std::int64_t capacity = 0;
  std::map<std::int64_t, std::int64_t> free_blocks;  // start byte -> length, by address
  // Keyed by the array's first byte, 8 past the start of its block, because pool_free is given
  // only the array's offset and has to find the block from it.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> live;  // array byte -> block
  std::int64_t touched = 0;  // bytes below this may be committed
};

// Reserves `size` bytes, not committed: pages are committed on first touch.
char* map_range(std::int64_t size) {
  // MAP_NORESERVE asks the kernel to set no swap aside for the range, which may be far larger than
  // the memory of the machine.
  void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// The linear-algebra library maps a work buffer of 128 MiB on its first product above the size
// it does in place, and retries for ever when the mapping is refused. Under an address-space
// limit the buffer is therefore mapped here, by one such product, while the room is there.
// False when it is not (the run must then not reach the library).
bool map_blas_buffer() {
  constexpr std::int64_t kBuffer = std::int64_t(136) << 20;  // the buffer, its page and some slack
  constexpr blas_int n = 128;
  // Made before the room is probed, so that the matrices do not eat into the space the probe
  // finds.
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), c(a.size(), 0.0);
  char* room = map_range(kBuffer);
  if (room == nullptr) return false;
  // The probe is unmapped at once so that the library's own mapping, made inside the product
  // below, can have the room.
  munmap(room, static_cast<std::size_t>(kBuffer));
  SGEMM("N", "N", n, n, n, 1.0, a.data(), n, a.data(), n, 0.0, c.data(), n);
  return true;
}

// The size of the range under an address-space limit: what the limit leaves once the library's
// buffer is mapped, less a share for the heap (at least 16 MiB, a quarter of what is left).
std::int64_t size_under_limit(std::int64_t limit) {
  if (!map_blas_buffer()) return 0;
  const std::int64_t used = platform::address_space_in_use();
  // When the usage cannot be read, half of the limit counts as used. With a limit of 4096 MiB and
  // 96 MiB in use, 4000 MiB are left, the heap keeps 1000 and the range gets 3000.
  const std::int64_t left = used < 0 ? limit / 2 : limit - used;
  const std::int64_t heap = std::max(16 * kMiB, left / 4);
  // Rounded down to whole MiB. With less than 16 MiB left the result is zero or negative, and
  // range() then maps nothing.
  return std::min(left - heap, kLargestRange) / kMiB * kMiB;
}

// The single range of the process, built on the first call and kept to the end. If no size can be
// mapped, base stays null and capacity 0, and pool_alloc then refuses each request instead of
// failing here.
Range& range() {
  static Range r = [] {
    Range x;
    const std::int64_t limit = platform::address_space_limit();
    if (limit < 0) {
      // Halves the request from 64 GiB down to 64 MiB until the system accepts one.
      for (std::int64_t size = kLargestRange; size >= kSmallestRange && !x.base; size /= 2) {
        x.base = map_range(size);
        if (x.base) x.capacity = size;
      }
    } else {
      // Under a limit the steps are finer, an eighth less each time: 3000 MiB is followed by 2625.
      // Rounding to whole MiB keeps the capacity a multiple of 8, which pool_alloc relies on when
      // it rounds a block up.
      for (std::int64_t size = size_under_limit(limit); size >= kMiB && !x.base; size = size / 8 * 7 / kMiB * kMiB) {
        x.base = map_range(size);
        if (x.base) x.capacity = size;
      }
    }
    if (x.capacity > 0) x.free_blocks.emplace(0, x.capacity);
    return x;
  }();
  return r;
}

// Gives the pages wholly inside [lo, hi) back to the operating system.
void release_pages(Range& r, std::int64_t lo, std::int64_t hi) {
  // Bytes from touched upward have not been handed out since the mark was last set there, so the
  // large untouched tail of the range is left out of the call.
  hi = std::min(hi, r.touched);
  if (hi - lo < kReleaseBytes) return;
  constexpr std::int64_t page = 4096;
  // The start is rounded up and the end down, so a page shared with a live neighbour is never
  // dropped: 5000 becomes 8192, and 1100000 becomes 1097728. Dropped pages read as zero when next
  // touched.
  const std::int64_t a = (lo + page - 1) / page * page;
  const std::int64_t b = hi / page * page;
  if (b > a) madvise(r.base + a, static_cast<std::size_t>(b - a), MADV_DONTNEED);
}

// First fit by address; returns the block's start byte or -1.
std::int64_t take_block(std::int64_t bytes) {
  Range& r = range();
  for (auto it = r.free_blocks.begin(); it != r.free_blocks.end(); ++it) {
    if (it->second < bytes) continue;
    const std::int64_t start = it->first;
    const std::int64_t rest = it->second - bytes;
    // The start and the remainder are copied out first, because erasing the entry ends the life of
    // the iterator. What is left of the stretch goes back as a free one right behind the block.
    r.free_blocks.erase(it);
    if (rest > 0) r.free_blocks.emplace(start + bytes, rest);
    r.touched = std::max(r.touched, start + bytes);
    return start;
  }
  return -1;
}

// Returns a block to the free map and joins it with a free stretch that touches it on either side,
// so that no two free stretches are ever adjacent. With 0 to 64 and 128 to 256 free, giving back
// 64 to 128 leaves the one stretch 0 to 256. Without the joining, first fit would find only ever
// smaller pieces.
void give_block(std::int64_t start, std::int64_t bytes) {
  Range& r = range();
  auto next = r.free_blocks.lower_bound(start);
  if (next != r.free_blocks.end() && next->first == start + bytes) {
    bytes += next->second;
    // After this, next is the entry beyond the joined one, so the entry before it is still the
    // left neighbour.
    next = r.free_blocks.erase(next);
  }
  if (next != r.free_blocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      bytes += prev->second;
      r.free_blocks.erase(prev);
    }
  }
  r.free_blocks.emplace(start, bytes);
  release_pages(r, start, start + bytes);
  // Has to follow release_pages, which cuts its work off at touched; lowering the mark first would
  // leave it nothing to release.
  if (start + bytes >= r.touched) r.touched = std::min(r.touched, start);
}

// Pool blocks placed with guard words; the release must undo what the allocation did.
bool g_guarded[kPoolSlots];

// Element size in bytes, with 8 for a type outside 0 to 2. The table must be filled by then:
// pool_alloc divides by this value.
std::int32_t type_size(std::int32_t itype) {
  return (itype >= 0 && itype <= 2) ? MEMTAB.typesize(itype + 1) : 8;
}

int iout() { return IOUNIT.iout; }
int iprt5() { return JOBOPTS.iprt(5); }

// Free-form record of a text, a name and (optionally) a pool offset or count.
void list_text_name(std::string_view text, const FText<8>& name) { recio::write_list(iout(), text, name); }
// A value that fits goes out as a 32-bit integer and a larger one as 64-bit, so a big offset or
// count is not cut.
void list_text_int(std::string_view text, std::int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX)
    recio::write_list(iout(), text, static_cast<std::int32_t>(v));
  else
    recio::write_list(iout(), text, v);
}
void list_text_name_int(std::string_view text, const FText<8>& name, std::int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX)
    recio::write_list(iout(), text, name, static_cast<std::int32_t>(v));
  else
    recio::write_list(iout(), text, name, v);
}
void list_words_type(std::int64_t n, std::int32_t itype) {
  if (n >= INT32_MIN && n <= INT32_MAX)
    recio::write_list(iout(), " requested words, type: ", static_cast<std::int32_t>(n), itype);
  else
    recio::write_list(iout(), " requested words, type: ", n, itype);
}

// "bottom sentry set for "name": bw(      index) = value" and its kin.
void sentry_line(std::string_view which, std::string_view what, const FText<8>& name,
                 std::int64_t index, double value, bool fixed) {
  recio::write(iout(), fixed ? "(a,a,a,a,a,a,i12,a,f12.6)" : "(a,a,a,a,a,a,i12,a,e21.15)", which,
               what, "\"", name, "\"", ": bw(", index, ") = ", value);
}

// Word of the guard above an array of the given bytes. The division drops a partly used last word
// and the added 1 steps past it: five 4-byte integers at offset 3 fill 20 bytes, so the guard is
// at 3 + 2 + 1 = 6, clear of the data. SENTRIES works out the same place by itself, so the two
// must change together.
std::int64_t top_guard(std::int64_t ipt, std::int64_t bytes) { return ipt + bytes / 8 + 1; }

[[noreturn]] void too_many_arrays() {
  GIVEUP();
  recio::write_list(iout(), " attempt to use too many arrays ", static_cast<std::int32_t>(kPoolSlots));
  MEMINFO(1);
  SPLAT();
}

[[noreturn]] void out_of_memory(const FText<8>& name, std::int32_t itype, std::int64_t n) {
  GIVEUP();
  const int u = iout();
  recio::write_list(u, "  Tarvex could not obtain enough memory to continue");
  recio::write_list(u, "  with the calculation.  Often this means that too");
  recio::write_list(u, "  many large programs were competing for the available");
  recio::write_list(u, "  memory (swap space).  If so, you should be able to");
  recio::write_list(u, "  restart the job later when the machine is less busy.");
  recio::write_list(u, " ");
  // The refused array is not yet in nbytes, so it is added here. With 80000000 bytes live and
  // 5000000 reals asked for, the line shows 120.0 Mb, counted in millions of bytes.
  const std::int64_t total = MEMTAB.nbytes + static_cast<std::int64_t>(type_size(itype)) * n;
  const float mb = static_cast<float>(total) * 1.0e-6f;
  recio::write(u, "(a,f6.1,a)", "  Total dynamic memory requested: ", mb, " Mb");
  if (iprt5() >= 2) {
    recio::write_list(u, " ");
    list_text_name(" no memory available for array: ", name);
    list_words_type(n, itype);
    MEMINFO(1);
  }
  SPLAT();
}

// FMALLOC steps 3 and 5 to 9, shared with FMALLOX.
void register_array(const FText<8>& name, std::int32_t itype, std::int64_t n, std::int64_t& ipt,
                    std::string_view trace, bool fixed_guards) {
  const std::int64_t size = type_size(itype);
  MEMTAB.narrays += 1;
  MEMTAB.nbytes += size * n;
  // Taken before maxbytes is raised, since afterwards the comparison could not be true. It makes
  // print level 12 report only at a new peak.
  const bool new_peak = MEMTAB.nbytes > MEMTAB.maxbytes;
  MEMTAB.maxbytes = std::max(MEMTAB.maxbytes, MEMTAB.nbytes);
  MEMTAB.maxarrays = std::max(MEMTAB.maxarrays, MEMTAB.narrays);

  int slot = 0;
  for (int k = 1; k <= kPoolSlots; ++k) {
    if (MEMTAB.arrlen(k) == -1) {
      slot = k;
      break;
    }
  }
  if (slot == 0) too_many_arrays();

  const bool guards = JOBOPTS.iopt(71) != 0;
  if (guards) {
    // The array moves up one word to make room for the bottom guard, and the caller receives the
    // moved offset. The 32 extra bytes of the block cover this shift, the guards and the word in
    // front, so the top guard still lies inside the block.
    ipt += 1;
    const std::int64_t top = top_guard(ipt, size * n);
    set_pool_word(ipt - 1, kGuardValue);
    set_pool_word(top, kGuardValue);
    if (iprt5() >= 5 && iprt5() <= 10) {
      sentry_line("bottom", " sentry set for ", name, ipt - 1, kGuardValue, fixed_guards);
      sentry_line("   top", " sentry set for ", name, top, kGuardValue, fixed_guards);
    }
  }
  // Kept for each slot because FFREE must know whether this array was moved, even if option 71 has
  // changed in the meantime.
  g_guarded[slot - 1] = guards;
  MEMTAB.arrname(slot) = name;
  MEMTAB.arrsize(slot) = static_cast<std::int32_t>(size);
  MEMTAB.arrlen(slot) = n;
  MEMTAB.arroff(slot) = ipt;

  if (iprt5() >= 3 && iprt5() <= 10) list_text_name_int(trace, name, ipt);
  if ((iprt5() >= 4 && iprt5() <= 10) || (iprt5() == 12 && new_peak)) MEMINFO(1);
  // Done last, on the final offset, so the fill covers just the n elements and leaves the guards
  // alone. Character arrays are not filled.
  if (JOBOPTS.iopt(70) == 1) {
    if (itype == 2) FZREAL(bw_real(ipt), n, -1.0e100);
    else if (itype == 1) FZINT(bw_int(ipt), n, -32768);
  }
}

[[noreturn]] void negative_length(const FText<8>& name) {
  DIE(std::string("negative array length requested for ") + name.trimmed());
}

}  // namespace

// ---- base array ----
namespace detail {
char* pool_base = nullptr;
char* reserve_pool() {
  pool_base = range().base;
  return pool_base;
}
}  // namespace detail
std::int64_t pool_capacity_bytes() { return range().capacity; }

double pool_word(std::int64_t p) {
  double v;
  std::memcpy(&v, bw_base() + 8 * (p - 1), sizeof v);
  return v;
}
void set_pool_word(std::int64_t p, double v) { std::memcpy(bw_base() + 8 * (p - 1), &v, sizeof v); }

// ---- platform side ----
void pool_init() {
  (void)range();
  MEMTAB.typesize(1) = static_cast<std::int32_t>(sizeof(char));
  MEMTAB.typesize(2) = static_cast<std::int32_t>(sizeof(std::int32_t));
  MEMTAB.typesize(3) = static_cast<std::int32_t>(sizeof(double));
}

void pool_type_sizes(std::int32_t& cs, std::int32_t& is, std::int32_t& rs) {
  cs = static_cast<std::int32_t>(sizeof(char));
  is = static_cast<std::int32_t>(sizeof(std::int32_t));
  rs = static_cast<std::int32_t>(sizeof(double));
}

// Finds a block for the array and leaves ipt at 0 when the request is refused, so callers must
// test it. A count of 0 still gets a block of 32 bytes, and with it an offset of its own.
void pool_alloc(std::int32_t itype, std::int64_t n, std::int64_t& ipt) {
  ipt = 0;
  Range& r = range();
  const std::int64_t size = type_size(itype);
  // Dividing the capacity, rather than multiplying the count, keeps a huge n from overflowing size
  // * n below.
  if (r.capacity == 0 || n < 0 || n > (r.capacity - kHeader) / size) return;
  // Whole words keep each block start, and so each array, aligned to 8 bytes. Five 4-byte integers
  // need 20 + 32 = 52 bytes and take 56; at the start of the range the array lies at byte 8, which
  // is offset 2.
  const std::int64_t bytes = (size * n + kHeader + 7) / 8 * 8;
  const std::int64_t start = take_block(bytes);
  if (start < 0) return;
  // The array starts one word into the block; the byte before it holds that distance.
  const std::int64_t array = start + 8;
  r.base[array - 1] = 8;
  r.live[array] = {start, bytes};
  ipt = array / 8 + 1;
}

void pool_alloc_sized(std::int32_t itype, std::int64_t& n, std::int64_t& ipt) {
  pool_alloc(itype, n, ipt);
  // The block holds exactly the count asked for.
}

// Takes the offset exactly as pool_alloc gave it, before any shift for a guard. An offset that is
// not live is ignored.
void pool_free(std::int64_t ipt) {
  Range& r = range();
  const auto it = r.live.find(8 * (ipt - 1));
  if (it == r.live.end()) return;
  const auto [start, bytes] = it->second;
  r.live.erase(it);
  give_block(start, bytes);
}

// ---- routines ----
void MEMINIT() {
  // Only the table is reset. Blocks already handed out stay taken in the range, and FFREE can no
  // longer find them.
  MEMTAB.maxbytes = 0;
  MEMTAB.maxarrays = 0;
  MEMTAB.narrays = 0;
  MEMTAB.nbytes = 0;
  for (int k = 1; k <= kPoolSlots; ++k) {
    // A length of 0 belongs to a valid array, so a free slot needs the mark -1; register_array
    // takes no slot without it.
    MEMTAB.arrlen(k) = -1;
    MEMTAB.arrsize(k) = 0;
    MEMTAB.arroff(k) = 0;
    MEMTAB.arrname(k) = "";
    g_guarded[k - 1] = false;
  }
  for (int k = 1; k <= 5; ++k) {
    MEMTAB.reqsize(k) = 0;
    MEMTAB.grantsize(k) = 0;
  }
  pool_init();
  pool_type_sizes(MEMTAB.typesize(1), MEMTAB.typesize(2), MEMTAB.typesize(3));
}

void FMALLOC(std::string_view name, std::int32_t itype, std::int64_t n, std::int64_t& ipt) {
  const FText<8> nm(name);
  // Sets up the range and the element sizes if no one has yet; a size of 0 would make pool_alloc
  // divide by zero.
  if (MEMTAB.typesize(3) == 0) pool_init();
  if (iprt5() >= 3 && iprt5() <= 10) list_text_name(" fmalloc ", nm);
  if (n < 0) negative_length(nm);
  pool_alloc(itype, n, ipt);
  if (ipt == 0) out_of_memory(nm, itype, n);
  register_array(nm, itype, n, ipt, " fmalloc ", false);
}

void FMALLOX(std::string_view name, std::int32_t itype, std::int64_t& n, std::int64_t& ipt) {
  const FText<8> nm(name);
  if (MEMTAB.typesize(3) == 0) pool_init();
  if (iprt5() >= 3 && iprt5() <= 10) list_text_name(" fmallox ", nm);
  if (MEMTAB.narrays >= kPoolSlots) too_many_arrays();
  if (n < 0) negative_length(nm);

  int current = 0;
  // Each distinct count takes one of five entries, in order of first use, and a repeated count is
  // given what was granted the first time. Requests for 100, 200 and 100 use entries 1, 2 and 1.
  // FFREE does not empty an entry, so a sixth distinct nonzero count since MEMINIT ends the run.
  for (int k = 1; k <= 5; ++k) {
    if (MEMTAB.reqsize(k) == 0) {
      MEMTAB.reqsize(k) = n;
      current = k;
      break;
    }
    if (MEMTAB.reqsize(k) == n) {
      n = MEMTAB.grantsize(k);
      current = k;
      break;
    }
  }
  if (current == 0) DIE("confusion in fmallox - hang the programmer");

  // No grant is recorded yet for this count, so the granted size is noted for later requests, but
  // only when the allocation succeeded.
  if (MEMTAB.grantsize(current) == 0) {
    pool_alloc_sized(itype, n, ipt);
    if (ipt != 0) MEMTAB.grantsize(current) = n;
  } else {
    pool_alloc(itype, n, ipt);
  }
  if (ipt == 0) {
    GIVEUP();
    list_text_name(" no memory available for array: ", nm);
    list_words_type(n, itype);
    MEMINFO(1);
    SPLAT();
  }
  register_array(nm, itype, n, ipt, " fmallox ", true);
}

void FFREE(std::int64_t& ipt) {
  if (iprt5() >= 3 && iprt5() <= 10) list_text_int(" ffree ", ipt);
  int slot = 0;
  for (int k = 1; k <= kPoolSlots; ++k) {
    // Free slots hold offset 0, so a caller's 0 must not match one. The value left by an earlier
    // FFREE matches no slot either, so releasing twice through the same variable ends in the error
    // below.
    if (MEMTAB.arroff(k) != 0 && MEMTAB.arroff(k) == ipt) {
      slot = k;
      break;
    }
  }
  if (slot == 0) {
    GIVEUP();
    recio::write_list(iout(), " error in ffree: array not found");
    list_text_int(" offset ", ipt);
    MEMINFO(1);
    SPLAT();
  }
  const FText<8> nm = MEMTAB.arrname(slot);
  if (iprt5() >= 3 && iprt5() <= 10) list_text_name_int(" ffree ", nm, ipt);
  const std::int64_t bytes = MEMTAB.arrlen(slot) * MEMTAB.arrsize(slot);
  MEMTAB.narrays -= 1;
  MEMTAB.nbytes -= bytes;

  // The guards are read before the block goes back, since release_pages may drop the pages they
  // lie on.
  if (g_guarded[slot - 1]) {
    const std::int64_t top = top_guard(ipt, bytes);
    const double lo = pool_word(ipt - 1);
    const double hi = pool_word(top);
    if (lo == kGuardValue && hi == kGuardValue) {
      if (iprt5() >= 5 && iprt5() <= 10) {
        sentry_line("bottom", " sentry for ", nm, ipt - 1, lo, false);
        sentry_line("   top", " sentry for ", nm, top, hi, false);
      }
    } else {
      const bool fatal = JOBOPTS.iopt(71) > 0;  // a negative option reports and goes on
      if (fatal) GIVEUP();
      // The slot is still filled at this point, so the report includes the damaged array; clearing
      // the slot first would hide it.
      SENTRIES();
      MEMINFO(1);
      if (fatal) SPLAT();
    }
    // Takes back the shift made in register_array. An array the caller knows at offset 3 was
    // allocated at 2, and pool_free finds it only there.
    ipt -= 1;
  }

  MEMTAB.arrsize(slot) = 0;
  MEMTAB.arroff(slot) = 0;
  MEMTAB.arrname(slot) = "";
  MEMTAB.arrlen(slot) = -1;
  g_guarded[slot - 1] = false;
  pool_free(ipt);
  ipt = kFreedOffset;
  if (iprt5() >= 4 && iprt5() <= 10) MEMINFO(1);
}

// Checks the guards of the live arrays that have them. At print levels 5 to 10 each pair is
// listed, at other levels only a pair with a changed word. It only reports; whether the run ends
// is up to the caller.
void SENTRIES() {
  bool any = false;
  for (int k = 1; k <= kPoolSlots; ++k) {
    if (MEMTAB.arrlen(k) == -1 || !g_guarded[k - 1]) continue;
    const std::int64_t off = MEMTAB.arroff(k);
    const std::int64_t w = MEMTAB.arrlen(k) * MEMTAB.arrsize(k) / 8 + 1;
    const double lo = pool_word(off - 1);
    const double hi = pool_word(off + w);
    if ((iprt5() >= 5 && iprt5() <= 10) || lo != kGuardValue || hi != kGuardValue) {
      sentry_line("bottom", " sentry for ", MEMTAB.arrname(k), off - 1, lo, false);
      sentry_line("   top", " sentry for ", MEMTAB.arrname(k), off + w, hi, false);
      any = true;
    }
  }
  if (any) {
    recio::write(iout(), "(a,a,e21.15)", std::string(35, ' '), "... should be ", kGuardValue);
    MEMINFO(1);
  }
}

void MEMINFO(std::int32_t level) {
  const int u = iout();
  // Level 11 is a leak check: it prints nothing when no array is live, and otherwise puts the
  // warning ahead of the usual statistics.
  if (iprt5() == 11) {
    if (MEMTAB.narrays == 0) return;
    recio::write_list(u, " ");
    if (JOBOPTS.iprt(2) != 0) recio::write_list(RUNCTL.ilog, " WARNING: MEMORY LEAK DETECTED ");
    recio::write_list(u, " WARNING: MEMORY LEAK DETECTED ");
    recio::write_list(u, " please report this bug!");
  }
  recio::write_list(u);
  recio::write_list(u, " dynamic memory statistics:    current    maximum");
  recio::write_list(u, " --------------------------    -------    -------");
  recio::write(u, "(1x,a,2i11)", " number of arrays          ", MEMTAB.narrays, MEMTAB.maxarrays);
  recio::write(u, "(1x,a,2i11)", " size in 8 byte words      ", MEMTAB.nbytes / 8, MEMTAB.maxbytes / 8);
  recio::write(u, "(1x,a,2i11)", " size in bytes             ", MEMTAB.nbytes, MEMTAB.maxbytes);
  recio::write(u, "(1x,a,i1,a,i1,a,i1)", " using real*", MEMTAB.typesize(3), ", integer*",
               MEMTAB.typesize(2), ", and character*", MEMTAB.typesize(1));

  if (MEMTAB.narrays <= 0 || level <= 0) return;
  std::vector<int> order;
  for (int k = 1; k <= kPoolSlots; ++k)
    if (MEMTAB.arrlen(k) != -1) order.push_back(k);
  // Slots are reused in any order, so the rows are sorted by offset; the gaps below make sense
  // only between neighbours in the range.
  std::stable_sort(order.begin(), order.end(),
                   [](int a, int b) { return MEMTAB.arroff(a) < MEMTAB.arroff(b); });
  recio::write_list(u);
  const std::string b2(2, ' '), b5(5, ' '), b7(7, ' '), b8(8, ' '), b9(9, ' ');
  recio::write_line(u, b5 + "#" + b2 + "array" + b5 + "type" + b7 + "words" + b9 + "bytes" + b8 +
                           "offset" + b8 + " end");
  recio::write_line(u, b5 + "-" + b2 + "-----" + b5 + "----" + b7 + "-----" + b9 + "-----" + b8 +
                           "------" + b8 + "------");
  constexpr std::string_view row = "(2x,i4,2x,a8,4x,i2,2x,i10,3(2x,i12))";
  std::int64_t endp = 0;
  for (int k : order) {
    const std::int64_t off = MEMTAB.arroff(k);
    // Blocks that touch still leave 4 words between arrays of whole words, from the header bytes.
    // Ten reals at offset 2 end before 12 and the next array starts at 16, so no row appears; a
    // wider gap is shown as unused. The space before the first array is not counted.
    if (off - endp > 4 && endp > 0) {
      const std::int64_t gap = off - endp;
      recio::write(u, row, std::int32_t{0}, "UNUSED", std::int32_t{0}, gap, 8 * gap, endp, off - 1);
    }
    const std::int64_t bytes = MEMTAB.arrlen(k) * MEMTAB.arrsize(k);
    endp = off + bytes / 8;
    recio::write(u, row, static_cast<std::int32_t>(k), MEMTAB.arrname(k), MEMTAB.arrsize(k),
                 MEMTAB.arrlen(k), bytes, off, endp - 1);
  }
}

void FZINT(std::int32_t* ia, std::int64_t n, std::int32_t iv) {
  for (std::int64_t i = 0; i < n; ++i) ia[i] = iv;
}

void FZREAL(double* a, std::int64_t n, double v) {
  for (std::int64_t i = 0; i < n; ++i) a[i] = v;
}

}  // namespace tarvex
