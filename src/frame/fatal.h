// The fatal-error protocol and the exit report.
//
// A fatal condition ends the process on the spot:
//   GIVEUP();                 header on iout, pointer line on ilog
//   recio::write(...);        the caller's own message lines on iout
//   SPLAT();                  abort banner, CPU totals, exit report, exit status 1
// DIE, OPERROR, RDERROR, WRERROR and the *ERROR2 routines bundle the common cases.
// The *FAIL2 routines report a failed file operation and return.
// Nothing is saved on this road; the cleanup routine (set_fatal_cleanup) puts the strip store back
// as the run found it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvex {

// GIVEUP falls back to the standard streams when iout or ilog names no unit that takes lines,
// or when the output file cannot be written (a full disk): the message always reaches someone.
void GIVEUP();
[[noreturn]] void SPLAT();
// One record: a blank and msg with its full length, then SPLAT.
[[noreturn]] void DIE(std::string_view msg);

// file and subr are written up to their last non-blank.
[[noreturn]] void OPERROR(std::string_view file, std::string_view subr);
[[noreturn]] void RDERROR(std::int32_t unit, std::string_view subr);
[[noreturn]] void WRERROR(std::int32_t unit, std::string_view subr);

// status: the status the record layer returned for the failed operation.
[[noreturn]] void OPERROR2(std::string_view file, std::string_view subr, std::int32_t status);
[[noreturn]] void CLERROR2(std::int32_t unit, std::string_view subr, std::int32_t status);
[[noreturn]] void RDERROR2(std::int32_t unit, std::string_view subr, std::int32_t status);
[[noreturn]] void WRERROR2(std::int32_t unit, std::string_view subr, std::int32_t status);

void OPFAIL2(std::string_view file, std::string_view subr, std::int32_t status);
void CLFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status);
void RDFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status);
void WRFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status);

// True when formatted lines can be written on unit: a standard stream, or a connected
// formatted sequential file.
bool takes_lines(int unit);

// CPU totals of the job (CPUTOT) on iout.
void SPLATIME();

// Argument-error handler of the linear-algebra library (srname: the 6-character routine name).
[[noreturn]] void XERBLA(std::string_view srname, std::int32_t info);

// A routine run once, first, when the process ends with a status other than 0 through
// exit_with_reason (the strip store's rollback); nullptr for none.
void set_fatal_cleanup(void (*cleanup)());

// Exit report through output_line, then process exit with status `code`.
[[noreturn]] void exit_with_reason(std::int32_t code);

// The reason line of a fatal exit report names `cause` in place of the table's text: for a run
// that stops before its output file is open, which the table's text points to.
void set_exit_reason(std::string_view cause);

// Text of an exit code of the reason table; nullptr outside 0..101 ("" for 100).
const char* exit_reason_text(std::int32_t code);

void sleep_five_seconds();

}  // namespace tarvex

// The library's entry to the handler (Fortran interface with the hidden text length).
extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len);
