// Keyword input (unit 12): sections found by KEYFIND, lines cut into words by RDLINE and
// RDLINE2, words read as numbers by GETREAL and GETINT (a word that is no number ends the run
// through the fatal protocol, which the guard turns into a return).
#include <cstdint>
#include <string_view>

#include "files/inputfile.h"
#include "fuzz_support.h"
#include "recio/recio.h"

using namespace tarvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;
  recio::close(12);
  fuzz::put_file("fort.12", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::quiet_output();
  static Words80 w;
  std::int32_t nw = 0, iwhere = 0;
  for (const char* key : {"gen", "guess", "ham"}) {
    auto find = [&] { KEYFIND(w, key, iwhere, nw, 0); };
    fuzz::guarded(find);
  }
  recio::rewind(12);
  for (int line = 0; line < 20; ++line) {
    bool end = false;
    auto step = [&] {
      if (line % 2) RDLINE2(12, w, nw, 1);
      else RDLINE(12, w, nw, 0);
      end = nw == 0;
    };
    if (fuzz::guarded(step) >= 0 || end) break;
    for (std::int32_t k = 1; k <= nw && k <= 3; ++k) {
      double x = 0;
      std::int32_t iv = 0;
      auto real = [&] { GETREAL(w(k).view(), x); };
      auto integer = [&] { GETINT(w(k).view(), iv, 1); };
      // the fatal road closes every unit: unit 12 is read again from its start after it
      if (fuzz::guarded(real) >= 0) fuzz::quiet_output();
      if (fuzz::guarded(integer) >= 0) fuzz::quiet_output();
    }
  }
  recio::close(12);
  return 0;
}
