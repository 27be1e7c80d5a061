// Shell-wise compaction of lists and matrices.
#include "numlib/compact.h"

#include <algorithm>
#include <vector>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/basis.h"
#include "state/carry.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

constexpr std::int32_t kMaxComp = 45;     // rows (columns) of one shell in the work area
constexpr std::int32_t kMaxLine = 5000;   // columns (rows) of the work area
constexpr std::int32_t kNumTerms = 15;    // terms per output function in the table
constexpr std::int32_t kNumOutputs = 165; // output functions in the table
// Largest shell type for which the table of Cartesian counts has an entry; types are checked
// against it before they index that table.
constexpr std::int32_t kNumTypes = static_cast<std::int32_t>(decltype(ANGTAB.NCARTL)::size());

// One shell's transformed rows (columns), so that destination may overlap source.
double g_work[kMaxComp * kMaxLine];

// Does not return, so the callers need no branch for a refused type.
[[noreturn]] void bad_type(const char* routine, std::int32_t itype) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, std::string(" Unsupported shell type in ") + routine + ": ", itype);
  SPLAT();
}

// Entries of a shell for the list copies; 0 for "no shell".
std::int32_t list_count(std::int32_t itype, const char* routine) {
  if (itype == 99) return 0;
  if (itype >= -1 && itype <= 1) return 1;
  if (itype == 2 || itype == -2) return 3;
  // Pure shells follow the formula without a table: -3 gives 5 entries, -4 gives 7.
  if (itype <= -3) return 2 * (-itype) - 1;
  if (itype > kNumTypes) bad_type(routine, itype);
  return ANGTAB.NCARTL(itype);
}

// Output functions of a shell that goes through the transformation table (|itype| >= 3),
// refusing a type or a table entry that the table does not hold.
std::int32_t table_count(std::int32_t itype, const char* routine) {
  const std::int32_t lt = itype < 0 ? -itype : itype;
  if (lt > kNumTypes) bad_type(routine, itype);
  // Both signs start at the same table offset; a negative type takes 2|itype| - 1 functions from
  // there, a positive one the Cartesian count.
  const std::int32_t m = itype < 0 ? 2 * lt - 1 : ANGTAB.NCARTL(lt);
  // Keeps the component index within the work area and LOFFSET + c within the table's output
  // functions for c = 1..m.
  if (m < 1 || m > kMaxComp || ANGTAB.LOFFSET(lt) < 0 || ANGTAB.LOFFSET(lt) + m > kNumOutputs)
    bad_type(routine, itype);
  for (std::int32_t c = 1; c <= m; ++c) {
    // The callers loop up to this count without a test of their own, so it must not exceed the
    // terms stored per function. A count of 0 passes and yields a zero row or column.
    const std::int32_t nt = CARRY122.ntrterm(ANGTAB.LOFFSET(lt) + c);
    if (nt < 0 || nt > kNumTerms) bad_type(routine, itype);
  }
  return m;
}

void list_move(std::int32_t* list, std::int32_t isrc, std::int32_t ndst, std::int32_t m) {
  // Through a copy: the places may overlap in either direction.
  std::vector<std::int32_t> tmp(list + (isrc - 1), list + (isrc - 1) + m);
  // isrc is a 1-based position but ndst is the number of entries already stored, hence no - 1
  // here: isrc 5, ndst 2, m 3 moves positions 5..7 to 3..5.
  std::copy(tmp.begin(), tmp.end(), list + ndst);
}

[[noreturn]] void redimension(const char* routine, std::int32_t n) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, std::string(" Time to redimension temp in ") + routine);
  recio::write_list(IOUNIT.iout, " Need to have temp() dimension > ", n);
  SPLAT();
}

}  // namespace

void NSTAR(std::int32_t* list, const std::int32_t& isrc, std::int32_t& ndst,
           const std::int32_t& itype) {
  const std::int32_t m = list_count(itype, "nstar");
  // "No shell" leaves ndst as it is, so the next shell takes the same place.
  if (m == 0) return;
  list_move(list, isrc, ndst, m);
  ndst += m;
}

void IISTAR(std::int32_t* list1, std::int32_t* list2, const std::int32_t* /*spare*/,
            const std::int32_t& isrc, std::int32_t& ndst, const std::int32_t& itype) {
  const std::int32_t m = list_count(itype, "iistar");
  if (m == 0) return;
  // Both lists use the same ndst, which advances only after the second move; this keeps their
  // entries paired.
  list_move(list1, isrc, ndst, m);
  list_move(list2, isrc, ndst, m);
  ndst += m;
}

// Works in two stages: the shell's rows are gathered or combined into g_work, then stored after
// idst. TMSTAR uses the same work area, so calls to the two must not overlap in time.
void MSTAR(double* a, const std::int32_t& lda, const std::int32_t& ncol, const std::int32_t& j1,
           const std::int32_t& j2, const std::int32_t& isrc, std::int32_t& idst,
           const std::int32_t& itype) {
  // Tested before the "no shell" return, so too wide a matrix stops the run whatever the type.
  if (ncol > kMaxLine) redimension("mstar", ncol);
  if (itype == 99) return;
  auto A = [&](long i, long j) -> double& { return a[(i - 1) + (j - 1) * static_cast<long>(lda)]; };
  auto W = [](long c, long col) -> double& { return g_work[(c - 1) + (col - 1) * kMaxComp]; };
  // An empty range (j2 < j1) counts as 0 columns: nothing is copied, but idst still grows by m
  // below.
  const long ncols = std::max(0L, static_cast<long>(j2) - j1 + 1);
  if (ncols > kMaxLine) redimension("mstar", static_cast<std::int32_t>(ncols));

  std::int32_t m;
  // These types are copied unchanged; only the types beyond 2 in magnitude go through the
  // transformation table.
  if (itype >= -2 && itype <= 2) {
    m = list_count(itype, "mstar");
    for (std::int32_t c = 1; c <= m; ++c)
      for (long col = j1; col <= j2; ++col) W(c, col - j1 + 1) = A(isrc + c - 1, col);
  } else {
    m = table_count(itype, "mstar");
    const std::int32_t lt = itype < 0 ? -itype : itype;
    for (std::int32_t c = 1; c <= m; ++c) {
      const std::int32_t j = ANGTAB.LOFFSET(lt) + c;
      for (long col = j1; col <= j2; ++col) {
        double s = 0.0;
        // itrterm numbers the components within the shell from 1, so component 1 is row isrc.
        for (std::int32_t t = 1; t <= CARRY122.ntrterm(j); ++t)
          s += CARRY122.ctrterm(t, j) * A(isrc - 1 + CARRY122.itrterm(t, j), col);
        W(c, col - j1 + 1) = s;
      }
    }
  }
  // Storing waits until the work rows are complete, because targets may still be sources. With
  // itype -3, isrc 7 and idst 4, the 5 results go to rows 5..9, and rows 7..9 are also read as
  // input; idst ends at 9.
  for (std::int32_t c = 1; c <= m; ++c) {
    for (long col = j1; col <= j2; ++col) A(idst + 1, col) = W(c, col - j1 + 1);
    ++idst;
  }
}

// MSTAR with rows and columns exchanged: a work column now holds one matrix row, and the shell's
// components are columns of a.
void TMSTAR(double* a, const std::int32_t& lda, const std::int32_t& /*spare*/,
            const std::int32_t& i1, const std::int32_t& i2, const std::int32_t& jsrc,
            std::int32_t& jdst, const std::int32_t& itype) {
  // The work area's long side counts rows here, so it is lda that is tested and not the column
  // count.
  if (lda > kMaxLine) redimension("tmstar", lda);
  if (itype == 99) return;
  auto A = [&](long i, long j) -> double& { return a[(i - 1) + (j - 1) * static_cast<long>(lda)]; };
  auto W = [](long c, long row) -> double& { return g_work[(c - 1) + (row - 1) * kMaxComp]; };
  const long nrows = std::max(0L, static_cast<long>(i2) - i1 + 1);
  if (nrows > kMaxLine) redimension("tmstar", static_cast<std::int32_t>(nrows));

  std::int32_t m;
  if (itype >= -2 && itype <= 2) {
    m = list_count(itype, "tmstar");
    for (std::int32_t c = 1; c <= m; ++c)
      for (long row = i1; row <= i2; ++row) W(c, row - i1 + 1) = A(row, jsrc + c - 1);
  } else {
    // Checks type and table entries before the first lookup, so a refused shell stops the run with
    // a unchanged.
    m = table_count(itype, "tmstar");
    const std::int32_t lt = itype < 0 ? -itype : itype;
    for (std::int32_t c = 1; c <= m; ++c) {
      const std::int32_t j = ANGTAB.LOFFSET(lt) + c;
      for (long row = i1; row <= i2; ++row) {
        double s = 0.0;
        for (std::int32_t t = 1; t <= CARRY122.ntrterm(j); ++t)
          s += CARRY122.ctrterm(t, j) * A(row, jsrc - 1 + CARRY122.itrterm(t, j));
        W(c, row - i1 + 1) = s;
      }
    }
  }
  for (std::int32_t c = 1; c <= m; ++c) {
    for (long row = i1; row <= i2; ++row) A(row, jdst + 1) = W(c, row - i1 + 1);
    // jdst is the number of columns filled so far, ready to be passed on for the next shell.
    ++jdst;
  }
}

}  // namespace tarvex
