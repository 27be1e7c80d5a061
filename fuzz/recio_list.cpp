// Free-form input: the text is read into a few item lists; the reals read are written back in
// free form and must read back bit for bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recio/listio.h"
#include "recio/recio.h"

namespace {

using namespace tarvex::recio;

// Joins the records into one text, each ended by a newline, and clears rec so that the next record
// starts empty.
struct Collect : fmt::RecordSink {
  std::string all;
  int emit(std::string& rec) override {
    all += rec;
    all += '\n';
    rec.clear();
    return OK;
  }
};

// NaNs count as equal whatever their bits; all else is compared by bits, so 0.0 and -0.0 differ.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  using K = Item::Kind;

  // The start values give elements that the read leaves untouched a defined value, and they go
  // through the round trip too.
  double x[4] = {-1, -1, -1, -1};
  const Item reals[] = {{K::R8, x, 4, 8}};
  if (read_list_internal_items(in, reals) == OK) {
    Collect sink;
    std::string rec;
    if (list::write(reals, rec, sink) != OK) std::abort();
    // The writer leaves its last record in rec, so it is emitted here.
    sink.emit(rec);
    // Starting from 0 rather than -1 exposes an untouched element that the second read skips.
    double y[4] = {};
    const Item back[] = {{K::R8, y, 4, 8}};
    if (read_list_internal_items(sink.all, back) != OK) std::abort();
    for (int k = 0; k < 4; ++k)
      if (!same(x[k], y[k])) std::abort();
  }

  std::int32_t i4[2] = {};
  std::int64_t i8 = 0;
  float r4 = 0;
  std::int32_t l4 = 0;
  char text[5] = {};
  const Item mixed[] = {{K::I4, i4, 2, 4}, {K::TEXT, text, 1, 5}, {K::L4, &l4, 1, 4},
                        {K::R4, &r4, 1, 4}, {K::I8, &i8, 1, 8}};
  // The status is ignored: any outcome is accepted as long as the read returns.
  read_list_internal_items(in, mixed);
  return 0;
}
