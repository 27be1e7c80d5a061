/*
 * Moves vectors between memory and the records of a unit, and fills shared state from unit 61 and
 * from HFSNAP. The matrix routines call the vector routine once per column, so the columns follow
 * each other as separate records. A failed transfer ends the run inside the routine, so callers
 * get no status to test.
 */
#include "files/vecrec.h"

#include <string>

#include "core/ftext.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// The 80-character message of the real-vector routines, unit right-aligned in 3 columns.
[[noreturn]] void vector_failure(const char* head, std::int32_t unit, const char* tail) {
  FText<80> msg;
  recio::write_internal_fixed(msg.data(), msg.size(), "(A,I3,A)",
                              recio::detail::items(head, unit, tail));
  DIE(msg.view());
}

}  // namespace

void RDVEC(const std::int32_t& iunit, const std::int32_t& n, double* a) {
  // A length of 0 or less touches no unit, here and in WRVEC, so an empty vector neither leaves
  // nor consumes a record.
  if (n <= 0) return;
  const int st = recio::read_unformatted(iunit, recio::arr(a, static_cast<std::size_t>(n)));
  // End of file goes through RDERROR2, which reports the status; other failures give the fixed
  // message without it.
  if (st == recio::END) RDERROR2(iunit, "rdvec", st);
  if (st != 0) vector_failure("Error reading from unit ", iunit, " in subr rdvec");
}

void WRVEC(const std::int32_t& iunit, const std::int32_t& n, const double* a) {
  if (n <= 0) return;
  const int st = recio::write_unformatted(iunit, recio::arr(a, static_cast<std::size_t>(n)));
  if (st != 0) vector_failure("Error writing to unit", iunit, " in subr wrvec");
}

void RDVEC2(const std::int32_t& iunit, double* a, const std::int32_t& lda, const std::int32_t& n,
            const std::int32_t& ncol) {
  if (n <= 0) return;
  // Column j starts (j - 1) * lda elements into a: with lda = 10, column 3 starts at a + 20. Rows
  // n + 1 to lda keep their values.
  for (std::int32_t j = 1; j <= ncol; ++j) RDVEC(iunit, n, a + static_cast<long>(j - 1) * lda);
}

void WRVEC2(const std::int32_t& iunit, const double* a, const std::int32_t& lda,
            const std::int32_t& n, const std::int32_t& ncol) {
  if (n <= 0) return;
  for (std::int32_t j = 1; j <= ncol; ++j) WRVEC(iunit, n, a + static_cast<long>(j - 1) * lda);
}

void RDIVEC(const std::int32_t& iunit, const std::int32_t& n, std::int32_t* ia) {
  if (n <= 0) return;
  const int st = recio::read_unformatted(iunit, recio::arr(ia, static_cast<std::size_t>(n)));
  if (st != 0) RDERROR2(iunit, "rdivec", st);
}

void WRIVEC(const std::int32_t& iunit, const std::int32_t& n, const std::int32_t* ia) {
  if (n <= 0) return;
  const int st = recio::write_unformatted(iunit, recio::arr(ia, static_cast<std::size_t>(n)));
  if (st != 0) WRERROR2(iunit, "wrivec", st);
}

void RDIVEC2(const std::int32_t& iunit, std::int32_t* ia, const std::int32_t& lda,
             const std::int32_t& n, const std::int32_t& ncol) {
  if (n <= 0) return;
  for (std::int32_t j = 1; j <= ncol; ++j) RDIVEC(iunit, n, ia + static_cast<long>(j - 1) * lda);
}

void WRIVEC2(const std::int32_t& iunit, const std::int32_t* ia, const std::int32_t& lda,
             const std::int32_t& n, const std::int32_t& ncol) {
  if (n <= 0) return;
  for (std::int32_t j = 1; j <= ncol; ++j) WRIVEC(iunit, n, ia + static_cast<long>(j - 1) * lda);
}

void RDVECD(const std::int32_t& iunit, const std::int32_t& n, double* a, const std::int32_t& irec) {
  if (n <= 0) return;
  const int st = recio::read_direct(iunit, irec, recio::arr(a, static_cast<std::size_t>(n)));
  if (st != 0) RDERROR2(iunit, "rdvecd", st);
}

void ROTRD(const std::int32_t& ia, const std::int32_t& ib) {
  // Ordered pairs are numbered with ib running fastest: with natom = 5, pair (2, 3) is record 1 *
  // 5 + 3 = 8 and pair (3, 2) is record 12. The cast makes the product 64 bits wide.
  const std::int64_t rec = static_cast<std::int64_t>(ia - 1) * MOLDIMS.natom + ib;
  const int st = recio::read_direct(61, rec, PAIRROT.pairv, PAIRROT.rotp, PAIRROT.rotd,
                                    PAIRROT.rotf, PAIRROT.rotg);
  if (st != 0) RDERROR(61, "rotrd");
}

void HFREAD() {
  for (long i = 1; i <= MXBF; ++i) ORBENER(i) = HFSNAP.hfener(i);
  for (long i = 1; i <= 4; ++i) ENERGIES(i) = HFSNAP.hfenergy(i);
  // The counts are taken by position, so this order must match the code that fills hfcount.
  JOBDIMS.ncore = HFSNAP.hfcount(1);
  JOBDIMS.nopen = HFSNAP.hfcount(2);
  JOBDIMS.npairel = HFSNAP.hfcount(3);
  JOBDIMS.nocc = HFSNAP.hfcount(4);
  JOBDIMS.nvirt = HFSNAP.hfcount(5);
  JOBDIMS.nmo = HFSNAP.hfcount(6);
  JOBDIMS.ntrans = HFSNAP.hfcount(7);
  MOLDIMS.nham = HFSNAP.hfcount(8);
}

}  // namespace tarvex
