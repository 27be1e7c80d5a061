#include "guess/fortmain.h"

#include <algorithm>
#include <string>

#include "core/ftext.h"
#include "frame/fatal.h"
#include "frame/startup.h"
#include "guess/dulm.h"
#include "guess/probe.h"
#include "gvb/sorpa.h"
#include "localize/local.h"
#include "platform/process.h"
#include "recio/recio.h"

namespace tarvex {

namespace {

// Mode label of the run, from the first record of "nextex".
FText<10> g_mode;

bool starts_with(const FText<10>& label, std::string_view word) {
  return label.view().substr(0, word.size()) == word;
}

// Runs the driver of the mode named by the label; a label that names none runs nothing.
void run_mode(const FText<10>& label) {
  if (starts_with(label, "dulm")) {
    DULM();
  } else if (starts_with(label, "sorpa")) {
    SORPA();
  } else if (starts_with(label, "probe")) {
    PROBE();
  } else if (starts_with(label, "local")) {
    LOCAL();
  }
}

}  // namespace

void FORTMAIN(std::string_view path, std::int32_t len) {
  SETIONUM();
  const std::size_t n = len > 0 ? std::min<std::size_t>(static_cast<std::size_t>(len), path.size()) : 0;
  STDIO(path.substr(0, n));

  constexpr int kControl = 70;
  recio::OpenSpec conn;
  conn.file = "nextex";
  conn.status = "old";
  conn.form = "formatted";
  if (recio::open(kControl, conn) != recio::OK) OPERROR("nextex", "fortmain");
  recio::rewind(kControl);
  std::string first;
  if (recio::read_line(kControl, first) != recio::OK) RDERROR(kControl, "fortmain");
  g_mode = first;
  recio::close(kControl);

  run_mode(g_mode);
  platform::exit_process(0);
}

}  // namespace tarvex
