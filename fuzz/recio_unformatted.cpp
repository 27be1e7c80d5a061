// Unformatted sequential and direct-access files of arbitrary bytes, read item by item.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "recio/recio.h"

// Scratch setup comes first because the target then writes seq.bin by a bare relative name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvex::fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex::recio;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tarvex::fuzz::put_file("seq.bin", in);
  OpenSpec conn;
  conn.file = "seq.bin";
  conn.status = "old";
  conn.form = "unformatted";
  if (open(31, conn) == OK) {
    std::int32_t n[3];
    double d[4];
    for (int k = 0; k < 64; ++k) {
      // Even passes read three integers and two reals, odd passes four reals. END is the one
      // status that stops the loop early; after others it goes on, up to 64 reads.
      const int st = (k % 2 == 0) ? read_unformatted(31, arr(n, 3), arr(d, 2)) : read_unformatted(31, arr(d, 4));
      if (st == END) break;
    }
    close(31);
  }
  // conn keeps its other fields, so unit 32 opens the same seq.bin by record number.
  conn.access = "direct";
  conn.recl = 3;
  if (open(32, conn) == OK) {
    std::int32_t w[3];
    for (std::int64_t r = 1; r <= 8; ++r) read_direct(32, r, arr(w, 3));
    close(32);
  }
  return 0;
}
