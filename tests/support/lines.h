// A text file as its lines, for tests of what a run printed.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace tarvex::testing {

// The lines of the file, without their ends; a last line without an end counts.
inline std::vector<std::string> file_lines(const std::filesystem::path& file) {
  std::vector<std::string> v;
  std::string s = slurp(file), cur;
  for (char ch : s) {
    if (ch == '\n') {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

// True where one of the lines is l exactly.
inline bool has_line(const std::vector<std::string>& v, const std::string& l) {
  return std::find(v.begin(), v.end(), l) != v.end();
}

}  // namespace tarvex::testing
