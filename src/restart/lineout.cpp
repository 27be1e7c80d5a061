// Line output of the restart writers.
#include "restart/lineout.h"

#include <cstdio>

#include "frame/fatal.h"
#include "numlib/charutil.h"
#include "platform/process.h"
#include "recio/recio.h"

namespace tarvex::restart_io {

// Passes text lines and formatted numbers to the record layer and gives callers a choice of what a
// failed write does: return the status, end the process at once, or report through WRERROR. The
// writing routines all go through the status-returning one.
int put_status(std::int32_t unit, std::string_view line) { return recio::write(unit, "(a)", line); }

void layer_fail(std::int32_t unit, int status) {
  std::fprintf(stderr, "write error on unit %d: %s\n", static_cast<int>(unit),
               recio::status_text(status));
  recio::close_all();
  platform::exit_process(2);
}

void put(std::int32_t unit, std::string_view line) {
  const int st = put_status(unit, line);
  if (st != 0) layer_fail(unit, st);
}

void put_or_die(std::int32_t unit, std::string_view line, std::string_view routine) {
  if (put_status(unit, line) != 0) WRERROR(unit, routine);
}

int read132(std::int32_t unit, std::string& rec) {
  const int st = recio::read_line(unit, rec);
  if (st != 0) return st;
  // Both pads and cuts, so callers may index columns 1 to 132 without a length test. After a
  // failed read rec has no such guarantee.
  rec.resize(132, ' ');
  return 0;
}

std::string cut(std::string_view s) { return std::string(s.substr(0, LNBLNK(s))); }

std::string fmt(std::string_view f, double x) {
  std::string s;
  recio::write_internal(s, f, x);
  return s;
}

std::string fmt(std::string_view f, std::int32_t i) {
  std::string s;
  recio::write_internal(s, f, i);
  return s;
}

}  // namespace tarvex::restart_io
