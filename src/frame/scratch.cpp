#include "frame/scratch.h"

#include <cstring>
#include <string>
#include <string_view>

#include "files/journal.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Opens `unit` for unformatted direct access with records of `words` 4-byte words, attached to
// FORT<unit> or fort.<unit>. A refused open ends the run: under the role name when there is one,
// else under the file name the unit would attach to.
void open_direct(std::int32_t unit, std::int64_t words, std::string_view role, std::string_view subr) {
  recio::OpenSpec conn;
  conn.status = "unknown";
  conn.access = "direct";
  conn.form = "unformatted";
  conn.recl = words;
  const int st = recio::open(unit, conn);
  if (st != 0) {
    if (!role.empty()) OPERROR2(role, subr, st);
    OPERROR2(recio::default_file_name(unit), subr, st);
  }
}

std::int64_t nfb() { return JOBDIMS.nfb; }
std::int64_t nocc() { return JOBDIMS.nocc; }

}  // namespace

void INITIO() {
  const std::int64_t n = nfb();
  // The strip store and the packed store are put back if the run ends without saving, and the
  // scratch files the run makes are removed again. The packed store's records are scratch of the
  // process that wrote them: the data file's entries say nothing of what fort.82 holds.
  const std::int64_t rec81 = 8 * n * RUNCTL.mtrip, rec82 = 4 * ((2 * n * (n + 1)) / 2);
  journal::begin({{81, rec81, rec81 * STRIPDIR.numnxn}, {82, rec82, 0}}, {69, 71, 72, 61});
  open_direct(81, 2 * n * RUNCTL.mtrip, "", "initio");
  open_direct(82, (2 * n * (n + 1)) / 2, "", "initio");
  open_direct(69, 256, "", "initio");
  open_direct(71, 256, "", "initio");
  open_direct(72, 256, "", "initio");
  open_direct(61, 746, "", "initio");
}

void WRVECD(const std::int32_t& iunit, const std::int32_t& n, const double* v, const std::int32_t& irec) {
  if (n <= 0) return;
  const std::int64_t lrec = recio::inquire(iunit).recl / 2;
  journal::guard(iunit, irec, 8 * lrec, v, std::int64_t{n} * 8);
  if (n == lrec) {
    const int st = recio::write_direct_bytes(iunit, irec, v, static_cast<std::size_t>(n) * 8);
    if (st != 0) WRERROR2(iunit, "wrvecd", st);
    return;
  }
  // A vector longer than the record would spill into the next one: refuse it.
  if (n > lrec) WRERROR2(iunit, "wrvecd", recio::E_RECL);
  // A short vector (the last strip of a matrix) goes out as a whole record; the tail is zeroed
  // so that the file never holds stray memory.
  std::int64_t ipt = 0;
  FMALLOC("wrvecd", 2, lrec, ipt);
  double* w = bw_real(ipt);
  std::memcpy(w, v, static_cast<std::size_t>(n) * 8);
  std::memset(w + n, 0, static_cast<std::size_t>(lrec - n) * 8);
  const int st = recio::write_direct_bytes(iunit, irec, w, static_cast<std::size_t>(lrec) * 8);
  FFREE(ipt);
  if (st != 0) WRERROR2(iunit, "wrvecd2", st);
}

void WRVECD2(const std::int32_t& iunit, const std::int32_t& n, const double* v, const std::int32_t& irec) {
  const std::int32_t m = n > 0 ? n : 0;
  journal::guard(iunit, irec, 4 * recio::inquire(iunit).recl, v, std::int64_t{m} * 8);
  const int st = recio::write_direct_bytes(iunit, irec, v, static_cast<std::size_t>(m) * 8);
  if (st != 0) WRERROR2(iunit, "wrvecd2", st);
}

void INITIO2(const std::int32_t& n) { open_direct(80, 2 * std::int64_t{n}, "ionbya", "initio2"); }

void IORCI2(const std::int32_t& n) { open_direct(93, n, "", "iorci2"); }

void IORCI3(const std::int32_t& n) {
  for (std::int32_t u : {75, 76, 77, 51, 52, 53, 54}) open_direct(u, 2 * std::int64_t{n}, "", "iorci3");
}

void LMPIO(const std::int32_t& n, const std::int32_t& m) {
  for (std::int32_t u : {57, 58, 59, 94, 93, 54, 95}) open_direct(u, 2 * std::int64_t{n}, "", "lmpio");
  open_direct(97, 8 * std::int64_t{ATOMORBS.nbfat} * m, "", "lmpio");
  // Unit 53 is sized by a count that this program does not carry; it is 0 here.
  const std::int64_t k2 = 0;
  open_direct(53, 2 * k2, "", "lmpio");
}

void LMPIO2(const std::int32_t& n) { open_direct(60, 2 * std::int64_t{n}, "", "lmpio2"); }
void LMPIO3(const std::int32_t& n) { open_direct(63, 2 * std::int64_t{n}, "", "lmpio3"); }
void LMPIO4(const std::int32_t& n) { open_direct(93, 2 * std::int64_t{n}, "", "lmpio4"); }
void LMPIOC(const std::int32_t& n) { open_direct(91, 2 * std::int64_t{n}, "", "lmpioc"); }

void IOGS() {
  open_direct(90, 200, "", "iogs");
  open_direct(91, 100, "", "iogs");
}

void INITBMAT() {
  const std::int64_t v = 2 * (nfb() - nocc()) * nocc();
  const std::int64_t f = 2 * nfb() * nocc();
  open_direct(99, v, "", "initbmat");
  open_direct(92, f, "", "initbmat");
  open_direct(93, v, "", "initbmat");
  open_direct(95, v, "", "initbmat");
  open_direct(91, f, "", "initbmat");
  open_direct(94, v, "", "initbmat");
}

void INITBMATOP() {
  // The size word of these files is set by no routine of this program.
  const std::int64_t k1 = 0;
  open_direct(99, 2 * k1, "ibpf", "initbmatop");
  open_direct(92, 2 * k1, "ibmat", "initbmatop");
  open_direct(93, 2 * k1, "ibmat0", "initbmatop");
  open_direct(95, 2 * k1, "iabmat", "initbmatop");
  open_direct(91, 2 * k1, "iocphf", "initbmatop");
  open_direct(94, 2 * k1, "igevsltmp", "initbmatop");
}

void IOCPPOST() {
  open_direct(91, 2 * nfb() * nocc(), "iocphf", "iocppost");
  open_direct(92, 2 * nfb() * nocc(), "iocphf2", "iocppost");
}

void INITIOCP() {
  open_direct(78, 2 * nfb() * nocc(), "ifockgd", "initiocp");
  open_direct(77, 2 * nfb() * nocc(), "iolgd", "initiocp");
  open_direct(79, 2 * (nfb() - nocc()) * nocc(), "ievslgd", "initiocp");
}

void INITIOCPOP() {
  open_direct(75, 2 * nocc() * nocc(), "iepsilon", "initiocpop");
  open_direct(76, 2 * nfb() * nfb(), "iglangr", "initiocpop");
  open_direct(78, 2 * nfb() * nocc(), "ifockgd", "initiocpop");
  open_direct(77, 2 * nfb() * nocc(), "iolgd", "initiocpop");
  open_direct(79, 2 * nfb() * nocc(), "ievslgd", "initiocpop");
}

void INITIO3(const std::int32_t& n) { open_direct(90, 2 * std::int64_t{n}, "ionbyb", "initio3"); }
void INITIO4(const std::int32_t& n) { open_direct(54, 2 * std::int64_t{n}, "igdjk", "initio4"); }
void INITIO5(const std::int32_t& n) { open_direct(78, 2 * std::int64_t{n}, "iofokgd", "initio5"); }

void INITIO6(const std::int32_t& n) {
  open_direct(78, 2 * std::int64_t{n}, "iofokgd", "initio6");
  open_direct(77, 2 * std::int64_t{n}, "iolgd", "initio6");
}

void IOEPSILON(const std::int32_t& n) { open_direct(75, 2 * std::int64_t{n}, "iepsilon", "ioepsilon"); }
void IOLANG(const std::int32_t& n) { open_direct(76, 2 * std::int64_t{n}, "iglangr", "iolang"); }
void INITIONB(const std::int32_t& n) { open_direct(81, 2 * std::int64_t{n}, "", "initionb"); }

void IODFTGK() {
  open_direct(91, 6 * nfb() * nocc(), "", "iodftgk");
  // The second file is opened only under a switch that this program never sets.
}

void IORCUTD(const std::int32_t& n) { open_direct(86, n, "", "iorcutd"); }

}  // namespace tarvex
