// The blocks the data file carries, as they stood when the test program started (taken by a
// global test environment before the first test, start_blocks.cpp), so that a test can start
// from them whatever an earlier test left there. Without the snapshot (a program that is not a
// test program) restoring does nothing.
#pragma once
#include <cstring>
#include <vector>

#include "files/datafile.h"

namespace tarvex::testing {

class StartBlocks {
 public:
  static void save() {
    saved().clear();
    each([](const datafile::Span& s) {
      const auto* b = static_cast<const unsigned char*>(s.p);
      saved().emplace_back(b, b + s.bytes);
    });
  }
  static void restore() {
    std::size_t k = 0;
    each([&k](const datafile::Span& s) {
      if (k < saved().size()) std::memcpy(s.p, saved()[k++].data(), s.bytes);
    });
  }

 private:
  static std::vector<std::vector<unsigned char>>& saved() {
    static std::vector<std::vector<unsigned char>> v;
    return v;
  }
  template <typename F>
  static void each(F f) {
    for (const auto* rows : {&datafile::fixed_rows(), &datafile::symmetry_rows()})
      for (const auto& row : *rows)
        for (const auto& span : row.items) f(span);
  }
};

}  // namespace tarvex::testing
