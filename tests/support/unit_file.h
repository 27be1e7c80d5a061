// What a routine writes on one unit, caught on a file.
#pragma once

#include <cstdint>
#include <string>

#include "recio/recio.h"
#include "support/scratch.h"

namespace tarvex::testing {

// Connects unit to a new file (replacing an old one), runs f, closes the unit and returns what
// the file holds. The output unit is left as it is.
template <typename F>
std::string written_on_unit(std::int32_t unit, const std::string& file, F&& f) {
  recio::OpenSpec conn;
  conn.file = file;
  conn.status = "replace";
  recio::open(unit, conn);
  f();
  recio::close(unit);
  return slurp(file);
}

}  // namespace tarvex::testing
