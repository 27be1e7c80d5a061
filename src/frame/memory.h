// The memory pool of work arrays.
//
// Every work array is a 1-based offset `ipt` into the base array `bw` of 8-byte reals: the
// array's storage begins at bw(ipt), which lies 8*(ipt-1) bytes past bw(1). `bw` is the base of
// one large address range reserved (not committed) at start-up; the pool places its blocks
// inside it, so every offset is a positive 64-bit number and offset 0 is never handed out.
//
// Element types (itype): 0 = character (1 byte), 1 = 4-byte integer, 2 = 8-byte real.
// An array is used through one element type for its whole life (from FMALLOC to FFREE); the
// typed views below hand out pointers of that type. The pool's own words (guards, markers) are
// read and written byte-wise, never through a pointer of another type.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

// ---- the pool's table ----
constexpr int kPoolSlots = 1000;
constexpr std::int64_t kFreedOffset = -16777216;  // what FFREE leaves in the caller's word
constexpr double kGuardValue = 3.1415929794311523;  // bit pattern 400921FB80000000

struct MemtabBlock {
  FArray<std::int64_t, 5> reqsize;    // FMALLOX request table: requested counts (0 = empty)
  FArray<std::int64_t, 5> grantsize;  // ... and the counts granted for them
  FArray<std::int32_t, kPoolSlots> arrsize;  // element size in bytes (0 when free)
  FArray<std::int64_t, kPoolSlots> arrlen;   // element count; -1 marks a free slot
  FArray<std::int64_t, kPoolSlots> arroff;   // pool offset (0 when free)
  FArray<FText<8>, kPoolSlots> arrname;      // name (blanks when free)
  std::int64_t maxbytes;   // peak of live bytes since MEMINIT
  std::int32_t maxarrays;  // peak of live arrays
  std::int32_t narrays;    // live arrays
  std::int64_t nbytes;     // live bytes (element size x count over live arrays)
  FArray<std::int32_t, 3> typesize;  // element sizes of character, integer, real (index itype+1)
};
extern MemtabBlock MEMTAB;

// ---- routines ----
void MEMINIT();
// name: first 8 characters used; itype 0, 1 or 2; n >= 0; ipt receives the offset.
void FMALLOC(std::string_view name, std::int32_t itype, std::int64_t n, std::int64_t& ipt);
// As FMALLOC; n is in and out (the count granted).
void FMALLOX(std::string_view name, std::int32_t itype, std::int64_t& n, std::int64_t& ipt);
// Releases the array at ipt; ipt then holds kFreedOffset.
void FFREE(std::int64_t& ipt);
void MEMINFO(std::int32_t level);
void SENTRIES();
// ia(1..n) := iv; nothing when n <= 0.
void FZINT(std::int32_t* ia, std::int64_t n, std::int32_t iv);
void FZREAL(double* a, std::int64_t n, double v);

// ---- platform side ----
void pool_init();  // reserves the address range once; records the element sizes
void pool_type_sizes(std::int32_t& cs, std::int32_t& is, std::int32_t& rs);
// Heap block for n elements of itype; ipt receives the offset of the array, 0 when refused.
void pool_alloc(std::int32_t itype, std::int64_t n, std::int64_t& ipt);
// The same for FMALLOX: n receives the granted count.
void pool_alloc_sized(std::int32_t itype, std::int64_t& n, std::int64_t& ipt);
void pool_free(std::int64_t ipt);

// ---- the base array and typed access ----
namespace detail {
extern char* pool_base;     // address of bw(1) once the range is reserved
char* reserve_pool();       // reserves the range (once) and returns its base
}  // namespace detail
// Address of bw(1); the reserved range is set up on first use.
inline char* bw_base() {
  char* b = detail::pool_base;
  return b ? b : detail::reserve_pool();
}
// Size of the reserved range in bytes.
std::int64_t pool_capacity_bytes();

// bw(p) as an 8-byte real.
inline double& bw(std::int64_t p) { return reinterpret_cast<double*>(bw_base())[p - 1]; }
// Storage at bw(p) as the element type of the array that lives there.
inline double* bw_real(std::int64_t p) { return reinterpret_cast<double*>(bw_base() + 8 * (p - 1)); }
inline std::int32_t* bw_int(std::int64_t p) {
  return reinterpret_cast<std::int32_t*>(bw_base() + 8 * (p - 1));
}
inline char* bw_char(std::int64_t p) { return bw_base() + 8 * (p - 1); }

// Views of pool arrays (1-based, column-major).
inline FView<double> real_view(std::int64_t p, long n1) { return FView<double>(bw_real(p), n1); }
inline FView<double> real_view(std::int64_t p, long n1, long n2) {
  return FView<double>(bw_real(p), n1, n2);
}
inline FView<double> real_view(std::int64_t p, long n1, long n2, long n3) {
  return FView<double>(bw_real(p), n1, n2, n3);
}
inline FView<std::int32_t> int_view(std::int64_t p, long n1) {
  return FView<std::int32_t>(bw_int(p), n1);
}
inline FView<std::int32_t> int_view(std::int64_t p, long n1, long n2) {
  return FView<std::int32_t>(bw_int(p), n1, n2);
}
inline FView<char> char_view(std::int64_t p, long n1) { return FView<char>(bw_char(p), n1); }

// Pool words read and written byte-wise (guards, test probes): no typed pointer involved.
double pool_word(std::int64_t p);
void set_pool_word(std::int64_t p, double v);

}  // namespace tarvex
