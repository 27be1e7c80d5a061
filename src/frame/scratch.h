// Scratch files: the direct-access units of the strip store and the work files, opened without a
// name (FORT<n>, else fort.<n>) with record lengths in 4-byte words taken from the job's
// dimensions; and the writer of one direct-access record from a possibly short vector.
#pragma once
#include <cstdint>

namespace tarvex {

// Opens 81 (one strip: 2*nfb*mtrip words), 82 (one packed triangle: nfb*(nfb+1) words),
// 69, 71, 72 (256 words) and 61 (746 words).
void INITIO();

// Writes v(1..n) as record irec of the direct-access unit iunit; a vector shorter than the
// record is padded to the full record length. Nothing is written when n <= 0.
void WRVECD(const std::int32_t& iunit, const std::int32_t& n, const double* v, const std::int32_t& irec);
// Writes v(1..n) as record irec without looking at the record length.
void WRVECD2(const std::int32_t& iunit, const std::int32_t& n, const double* v, const std::int32_t& irec);

// Openers of further work files (direct access, no name).
void INITIO2(const std::int32_t& n);
void IORCI2(const std::int32_t& n);
void IORCI3(const std::int32_t& n);
void LMPIO(const std::int32_t& n, const std::int32_t& m);
void LMPIO2(const std::int32_t& n);
void LMPIO3(const std::int32_t& n);
void LMPIO4(const std::int32_t& n);
void LMPIOC(const std::int32_t& n);
void IOGS();
void INITBMAT();
void INITBMATOP();
void IOCPPOST();
void INITIOCP();
void INITIOCPOP();
void INITIO3(const std::int32_t& n);
void INITIO4(const std::int32_t& n);
void INITIO5(const std::int32_t& n);
void INITIO6(const std::int32_t& n);
void IOEPSILON(const std::int32_t& n);
void IOLANG(const std::int32_t& n);
void INITIONB(const std::int32_t& n);
void IODFTGK();
void IORCUTD(const std::int32_t& n);

}  // namespace tarvex
