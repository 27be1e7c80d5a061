// The $ham section of the input file in both styles (free form and fixed columns).
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "guess/hamsection.h"
#include "guess/model_fixture.h"
#include "recio/recio.h"
#include "state/blocks.h"

using namespace tarvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 20000) return 0;
  // first byte: the style and the electrons of the one atom
  const int style = data[0] & 1;
  const std::int32_t nel = 1 + (data[0] >> 1) % 40;
  tarvex::testing::reset_model_state();
  tarvex::testing::molecule({nel});
  HAMTYPE.iham = style ? 5 : 3;
  recio::close(12);
  fuzz::put_file("fort.12", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::quiet_output();
  auto read = [&] {
    if (style) KEYHAM1();
    else KEYHAM2();
  };
  fuzz::guarded(read);
  recio::close(12);
  return 0;
}
