/*
 * Reports fatal errors and ends the process. The bundled routines run GIVEUP, write their own
 * message and finish in SPLAT, which leaves through exit_with_reason with status 1. GIVEUP comes
 * first because it may redirect IOUNIT.iout and RUNCTL.ilog, and the lines after it must go to the
 * units it settled on. The routines that only report a failure skip both ends and return to their
 * caller. Two settings made earlier in the run, a cleanup routine and a cause text, take effect
 * only in exit_with_reason.
 */
#include "frame/fatal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/startup.h"
#include "frame/timing.h"
#include "platform/process.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Texts of the exit codes 0..101; the table has no text for code 100.
constexpr const char* kExitReasons[102] = {
    /*   0 */ "Normal completion",
    /*   1 */ "No error text returned (see output file for details)",
    /*   2 */ "This element is not supported by the selected basis set",
    /*   3 */ "This shell type is not supported by the selected basis set",
    /*   4 */ "This shell/element combination is not supported by the selected basis set",
    /*   5 */ "Error reading general basis set from archive (see output file for details)",
    /*   6 */ "Invalid basis set requested",
    /*   7 */ "Polarization functions not supported for this element",
    /*   8 */ "Constraint involves stationary atoms",
    /*   9 */ "Insufficient memory available",
    /*  10 */ "Not enough variables supplied for requested mode",
    /*  11 */ "Symmetry lost during optimization",
    /*  12 */ "Atoms found too close together",
    /*  13 */ "GDIIS can only be used for minimization",
    /*  14 */ "The Ab Initio Engine was shut down before the calculation was completed",
    /*  15 */ "Conflicting constraints found",
    /*  16 */ "Error reading constraints",
    /*  17 */ "Constraint option selected but none found",
    /*  18 */ "Insufficient memory for efficient direct SCF",
    /*  19 */ "Parameter count conflicts between current system and Hessian from archive",
    /*  20 */ "Archive read requested but no archive found",
    /*  21 */ "No Hessian information found in archive",
    /*  22 */ "SCF failed to converge",
    /*  23 */ "Too many constraints supplied",
    /*  24 */ "Inexplicable error occurred while computing degrees of freedom",
    /*  25 */ "Unhandled point group encountered while computing degrees of freedom",
    /*  26 */ "Open-shell MP2 gradients not yet implemented",
    /*  27 */ "Spin Multiplicity inconsistent with number of electrons",
    /*  28 */ "Number of centers exceeds maximum allowed",
    /*  29 */ "Number of electrons incompatible with RHF procedure",
    /*  30 */ "Specified multiplicity is impossible in this molecule",
    /*  31 */ "Number of atoms exceeds Ab Initio limit",
    /*  32 */ "Error trying to read atomic number",
    /*  33 */ "Unidentified atom type encountered",
    /*  34 */ "Error reading coordinates",
    /*  35 */ "Option keyword parsing error (no end of line)",
    /*  36 */ "Mandatory value missing for keyword",
    /*  37 */ "Value for keyword must be a number",
    /*  38 */ "Format for integer value too large",
    /*  39 */ "Value for keyword must be an integer",
    /*  40 */ "Error reading frozen atoms",
    /*  41 */ "Unrecognizable keyword encountered",
    /*  42 */ "Maximum number of SCF cycles must be greater than or equal to zero",
    /*  43 */ "SCF convergence criterion must be greater than or equal to zero",
    /*  44 */ "Inappropriate SCF damping factor specified",
    /*  45 */ "Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable",
    /*  46 */ "Number of optimization cycles must be greater than zero",
    /*  47 */ "Optimization convergence criterion must be greater than or equal to zero",
    /*  48 */ "Invalid guess option specified",
    /*  49 */ "The number of the mode to be followed in a transition state optimization must be > 0",
    /*  50 */ "Step size for optimization must be greater than zero",
    /*  51 */ "GDIIS tolerance factor must be greater than or equal to zero",
    /*  52 */ "Invalid print level specified",
    /*  53 */ "Invalid MP2 window specified",
    /*  54 */ "Invalid UMP2 window specified",
    /*  55 */ "Invalid RMP2 window specified",
    /*  56 */ "Invalid EXCHANGE option specified",
    /*  57 */ "Invalid STEP option specified",
    /*  58 */ "Invalid HESS option specified",
    /*  59 */ "Invalid FREQ option specified",
    /*  60 */ "Stepsize for finite-differences must be greater than or equal to zero",
    /*  61 */ "Invalid preoptimization selection",
    /*  62 */ "Maximum memory use must be greater than zero",
    /*  63 */ "Invalid extra memory request",
    /*  64 */ "Charge and spin multiplicity do not follow the title line",
    /*  65 */ "Unable to find Cartesian input",
    /*  66 */ "Numerical instability detected - Basis set is numerically linearly dependent",
    /*  67 */ "Symmetry of Hessian appears to be incorrect",
    /*  68 */ "Line search/step reduction not available with analytical MP2 gradients",
    /*  69 */ "Energy too high - possible convergence to excited state",
    /*  70 */ "Initial Hessian too contaminated- try NOSYMTRY",
    /*  71 */ "Symmetry transformation error",
    /*  72 */ "No beta MOs are present",
    /*  73 */ "DIIS error- matrix cannot be inverted",
    /*  74 */ "Huckel guess cannot be made with Z > 54",
    /*  75 */ "Huckel guess only available with minimal basis",
    /*  76 */ "Basis set not found in archive",
    /*  77 */ "Number of atoms conflicts between current system and archive",
    /*  78 */ "Use of SE MOs from archive not possible for this system",
    /*  79 */ "Basis expansion not possible for this system",
    /*  80 */ "No wavefunction found in archive",
    /*  81 */ "No connectivity information found in molecule file",
    /*  82 */ "Symmetry tolerance too high",
    /*  83 */ "No orthogonal set found for orbital",
    /*  84 */ "No inverse operation found for symmetry operation",
    /*  85 */ "Molecule and archive have different symmetry",
    /*  86 */ "Number of shells exceeds maximium allowed",
    /*  87 */ "Number of gaussians exceeds maximium allowed",
    /*  88 */ "Number of basis functions exceeds maximium allowed",
    /*  89 */ "Could not load the AM1 Parameters",
    /*  90 */ "Number of atoms exceeds semi-empirical limit",
    /*  91 */ "Archive entry incompatible with current system",
    /*  92 */ "MOs cannot be expanded to STO-3G basis for this molecule",
    /*  93 */ "Matrix diagonalization failure",
    /*  94 */ "Molecule contains an unparamaterized element",
    /*  95 */ "Unknown solvation model requested",
    /*  96 */ "AM1-SM2 solvent model not presently supported for open shell molecules",
    /*  97 */ "Selected parameter set cannot handle this molecule",
    /*  98 */ "cannot perform closed-shell calculations on this molecule",
    /*  99 */ "Geometry optimization has run out of cycles",
    /* 100 */ "",
    /* 101 */ "Unable to use wavefunction from archive due to missing basis set term. Use GUESS=CORE",
};

// A name up to its last non-blank.
std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// The unit words are read again at each call, so a line written after GIVEUP follows its
// redirection. A unit number kept from before GIVEUP may name a unit that has been closed.
int iout() { return IOUNIT.iout; }
int ilog() { return RUNCTL.ilog; }

void (*g_fatal_cleanup)() = nullptr;
// Empty means that no cause was set and the table's text is used.
std::string g_exit_cause;

void status_line(std::int32_t status) {
  recio::write(iout(), "(1x,a,i6,a)", "[ runtime error code ", status, " ]");
}

// A failed operation on a unit: the message on the output unit, the status, and the message
// with the status on the log (the two texts differ in their trailing blank).
void unit_failure(std::string_view out_text, std::string_view log_text, std::int32_t unit,
                  std::string_view subr, std::int32_t status) {
  // For unit 81 and status 28 the output unit gets "Error writing to unit 81 in subr wrivec" and a
  // status line, while the log gets both in one line that ends in "( 28)". The unit and the log's
  // status have three columns each; the status line allows six.
  const auto s = trimmed(subr);
  recio::write(iout(), "(1x,a,i3,a,a)", out_text, unit, " in subr ", s);
  status_line(status);
  recio::write(ilog(), "(1x,a,i3,a,a,a,i3,a)", log_text, unit, " in subr ", s, " (", status, ")");
}

// A failed write; a status of the record layer (too wide for the log's field) is named on a line
// of its own after the report, with the system's cause of a failed write (a full disk).
void write_failure(std::int32_t unit, std::string_view subr, std::int32_t status, int os_error) {
  unit_failure("Error writing to unit", "Error writing to unit ", unit, subr, status);
  // A status outside the record layer's own range has been reported in full by now, so no cause
  // line follows.
  if (status < recio::E_BADUNIT || status > recio::E_ITEM) return;
  std::string cause = " runtime error code " + std::to_string(status) + ": " + recio::status_text(status);
  // The system's text is added only for a failed write proper, since os_error describes nothing
  // else, and only when an error number was recorded.
  if (status == recio::E_WRITE && os_error != 0) cause += std::string(": ") + std::strerror(os_error);
  recio::write(iout(), "(a)", cause);
  if (ilog() != iout()) recio::write(ilog(), "(a)", cause);  // both on the console when out is full
}

}  // namespace

const char* exit_reason_text(std::int32_t code) {
  // The code is the index into the table, so the bound and the array size must grow together. The
  // empty entry for 100 keeps 101 in its place.
  if (code < 0 || code > 101) return nullptr;
  return kExitReasons[code];
}

bool takes_lines(int unit) {
  const recio::UnitInfo info = recio::inquire(unit);
  return info.opened && info.formatted && !info.direct;
}

namespace {

// Both units are looked up for each line, so GIVEUP can call this a second time after redirecting
// them and the whole header appears in the new place.
void giveup_lines() {
  recio::write_list(iout(), " ");
  recio::write_list(iout(), " ");
  recio::write_list(iout(), " ERROR: fatal error -- debug information follows");
  recio::write_list(iout(), " ");
  recio::write_list(ilog(), " ERROR: fatal error -- see standard output");
}

}  // namespace

void GIVEUP() {
  // The fatal message must reach someone: an output or log word that names no line unit
  // falls back to the standard streams, and so does an output file that cannot be written
  // (a full disk, a file-size limit).
  if (!takes_lines(iout())) IOUNIT.iout = 6;
  if (!takes_lines(ilog())) RUNCTL.ilog = 0;
  // The header is written before the flushes because they are the test: a full disk may show only
  // when buffered lines are forced out.
  giveup_lines();
  const bool out_ok = recio::flush(iout()) == recio::OK;
  const bool log_ok = recio::flush(ilog()) == recio::OK;
  // From here on at least one of the two units failed. The log unit is given up in either case,
  // even if only the output unit could not be written.
  if (out_ok && log_ok) return;
  // Closing unit 0 returns it to standard error.
  recio::close(ilog());
  recio::close(0);
  RUNCTL.ilog = 0;
  // Only the log failed: the header already stands in the output file, so the pointer line alone
  // is repeated on unit 0.
  if (out_ok) {
    recio::write_list(ilog(), " ERROR: fatal error -- see standard output");
    return;
  }
  // The output unit failed: it is closed, and both words now name unit 0. The header is written
  // again there because its first copy may be lost, and the caller's message and the banner follow
  // it.
  recio::close(iout());
  IOUNIT.iout = 0;
  giveup_lines();
}

// Takes the output unit once at the start, so it relies on GIVEUP having run before. The lines
// carry their own leading blank, because write_line is given no format to supply one.
void SPLAT() {
  const int u = iout();
  const std::string rule = " " + std::string(60, '-');
  recio::write_line(u, "");
  recio::write_line(u, "");
  recio::write_line(u, rule);
  recio::write_line(u, "  Tarvex cannot recover from this error and will now abort.");
  recio::write_line(u, "  For technical support please contact:");
  recio::write_line(u, "    the maintainers of this installation,");
  recio::write_line(u, "    with the output file, the log file and the input of the job");
  recio::write_line(u, "    that ended here.");
  recio::write_line(u, rule);
  recio::write_line(u, "");
  recio::write_line(u, "");
  SPLATIME();
  // Status 1 is not 0, so the cleanup routine runs before the exit report. The reason shown is the
  // table's general text for code 1 unless set_exit_reason gave a cause.
  exit_with_reason(1);
}

// Prints the totals as they stand in CPUTOT; nothing is measured or added here.
void SPLATIME() {
  const int u = iout();
  recio::write(u, "(1x,a,f12.3,3x,a,f12.3)", "Total cpu seconds     user:", CPUTOT.totusr,
               "user+sys:", CPUTOT.totsys);
  recio::write_line(u, "");
  recio::write_list(u, " ");
}

void DIE(std::string_view msg) {
  GIVEUP();
  recio::write(iout(), "(1x,a)", msg);
  SPLAT();
}

void OPERROR(std::string_view file, std::string_view subr) {
  GIVEUP();
  recio::write(iout(), "(1x,a,a,a,a)", "Error opening file ", trimmed(file), " in subr ",
               trimmed(subr));
  SPLAT();
}

void RDERROR(std::int32_t unit, std::string_view subr) {
  GIVEUP();
  recio::write(iout(), "(1x,a,i3,a,a)", "Error reading from unit", unit, " in subr ",
               trimmed(subr));
  SPLAT();
}

void WRERROR(std::int32_t unit, std::string_view subr) {
  GIVEUP();
  recio::write(iout(), "(1x,a,i3,a,a)", "Error writing to unit", unit, " in subr ",
               trimmed(subr));
  SPLAT();
}

// Writes to the units as they are, without the fallback of GIVEUP, since the run may go on
// afterwards. OPERROR2 calls GIVEUP before it for the fatal case.
void OPFAIL2(std::string_view file, std::string_view subr, std::int32_t status) {
  const auto f = trimmed(file);
  const auto s = trimmed(subr);
  recio::write(iout(), "(1x,a,a,a,a)", "Error opening file ", f, " in subr ", s);
  status_line(status);
  recio::write(ilog(), "(1x,a,a,a,a,a,i3,a)", "Error opening file ", f, " in subr ", s, " (",
               status, ")");
}

void CLFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  unit_failure("Error closing unit ", "Error closing unit ", unit, subr, status);
}

void RDFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  unit_failure("Error reading from unit", "Error reading from unit ", unit, subr, status);
}

void WRFAIL2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  // The error number is read as an argument, so it is taken before write_failure starts writing
  // and could replace it.
  write_failure(unit, subr, status, recio::last_write_error());
}

void OPERROR2(std::string_view file, std::string_view subr, std::int32_t status) {
  GIVEUP();
  OPFAIL2(file, subr, status);
  SPLAT();
}

void CLERROR2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  GIVEUP();
  CLFAIL2(unit, subr, status);
  SPLAT();
}

void RDERROR2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  GIVEUP();
  RDFAIL2(unit, subr, status);
  SPLAT();
}

void WRERROR2(std::int32_t unit, std::string_view subr, std::int32_t status) {
  // GIVEUP writes and flushes, and may itself fail on the same full disk, so the number taken here
  // is passed to write_failure directly. Calling WRFAIL2 instead would read it too late.
  const int os_error = recio::last_write_error();  // before the report's own writes
  GIVEUP();
  write_failure(unit, subr, status, os_error);
  SPLAT();
}

// The message line goes to the console unit, while the header and the banner around it go to iout.
void XERBLA(std::string_view srname, std::int32_t info) {
  GIVEUP();
  // The library's routine names are 6 characters, blank-filled.
  char name[6];
  std::memset(name, ' ', sizeof name);
  // Copies at most 6 characters and stops at a NUL, so a shorter name keeps its trailing blanks:
  // "DSYRK" becomes "DSYRK ". A longer one is cut.
  for (std::size_t i = 0; i < std::min<std::size_t>(srname.size(), 6) && srname[i] != '\0'; ++i)
    name[i] = srname[i];
  recio::write(recio::CONSOLE, "(a,a,a,i2,a,a)", " ** On entry to ", std::string_view(name, 6),
               " parameter number ", info, " had ", "an illegal value");
  SPLAT();
}

void set_fatal_cleanup(void (*cleanup)()) { g_fatal_cleanup = cleanup; }

void set_exit_reason(std::string_view cause) { g_exit_cause = cause; }

void exit_with_reason(std::int32_t code) {
  // A normal end with code 0 skips the cleanup, so its effect is confined to failed runs.
  if (code != 0 && g_fatal_cleanup) {
    // Once: a failure inside the cleanup ends here again.
    void (*cleanup)() = g_fatal_cleanup;
    // The pointer is cleared before the call: if the cleanup fails and comes back here through
    // SPLAT, the inner call finds nullptr, prints the report and ends the process. Without this
    // the two would call each other without end.
    g_fatal_cleanup = nullptr;
    cleanup();
    g_fatal_cleanup = cleanup;
  }
  const char* text = exit_reason_text(code);
  // The cause replaces a text but does not create one: a code outside 0..101 has no reason line
  // even when a cause is set. Code 0 keeps its own text.
  if (code != 0 && text && !g_exit_cause.empty()) text = g_exit_cause.c_str();
  // Code 100 has an empty text, not a null one, so its reason line is still printed, with nothing
  // after the colon if no cause is set.
  if (text) {
    output_line(" ");
    output_line((std::string(" Reason for exit: ") + text).c_str());
  }
  // Process times are always available here.
  output_line(" ");
  output_line(format_wall_time(platform::process_creation_time()).c_str());
  output_line(format_cpu_time(platform::kernel_time(), platform::user_time()).c_str());
  output_line(" ");
  platform::exit_process(code);
}

void sleep_five_seconds() { platform::sleep_milliseconds(5000); }

}  // namespace tarvex

// Replaces the linear-algebra library's own handler. The text length is taken from its low
// 32 bits: some callers pass it as a 4-byte integer.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len) {
  const std::size_t len = static_cast<std::uint32_t>(srname_len);
  std::size_t n = 0;
  while (n < len && n < 6 && srname[n] != '\0') ++n;
  // The name is passed with its counted length, as Fortran text has no closing NUL. A null info is
  // reported as parameter number 0.
  tarvex::XERBLA(std::string_view(srname, n), info ? *info : 0);
}
