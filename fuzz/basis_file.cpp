// The basis-set file (unit 11): the set "fz" (the name the seed files use) for an element that
// the first byte chooses.
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/basis_reader.h"
#include "fuzz_support.h"
#include "recio/recio.h"
#include "state/blocks.h"

using namespace tarvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  const char* syms[] = {"h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ", "ne", "na", "mg", "al",
                        "si", "p ", "s ", "cl", "ar", "k ", "ca", "sc", "ti", "v ", "cr", "mn", "fe"};
  // The table is filled from index 1 while syms starts at 0: z = 26 takes syms[25], "fe".
  for (int z = 1; z <= 26; ++z) ELEMENTS.symlow(z) = syms[z - 1];
  // The number of Cartesian functions of a shell: 1, 3, 6 for c = 1, 2, 3, up to 45 for c = 9.
  for (int c = 1; c <= 9; ++c) ANGTAB.NCARTL(c) = c * (c + 1) / 2;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 20000) return 0;
  // The result lies in 1..26, exactly the range of symbols filled at start-up. The byte 5 gives 6,
  // "c ".
  ATOMS.iatno(1) = 1 + data[0] % 26;
  JOBOPTS.iprt(1) = 0;
  JOBOPTS.iprt(194) = 0;
  recio::close(11);
  basis_file_forget();
  fuzz::put_file("fort.11", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::quiet_output();
  // These sizes are repeated in the views passed to READBS; change both together, or a view will
  // claim more elements than its vector has.
  static std::vector<std::int32_t> nprcon(150), lash(150), iftru(150), kss(150), necpt(16), necpn(150);
  static std::vector<double> zash(150), coef(150), mgvb(150), ecpx1(150), ecpx2(150);
  std::int32_t ncong = 0, nashg = 0, nd56 = 0, lpmaxg = 0, lpcorg = 0;
  FText<16> name("fz");
  // The top bit of the same byte sets the flag, so it is tied to the element: 0x80 is 128, and 128
  // % 26 = 24 gives element 25 with iforce -1.
  const std::int32_t iforce = (data[0] & 0x80) ? -1 : 0;
  auto read = [&] {
    // Note the order of the last two arrays: ecpx2 goes before ecpx1.
    READBS(1, ncong, FView<std::int32_t>(nprcon.data(), 150), name, FView<double>(zash.data(), 150),
           FView<double>(coef.data(), 150), FView<std::int32_t>(lash.data(), 150),
           FView<double>(mgvb.data(), 150), nashg, FView<std::int32_t>(iftru.data(), 150),
           FView<std::int32_t>(kss.data(), 150), nd56, lpmaxg, lpcorg, FView<std::int32_t>(necpt.data(), 16),
           FView<std::int32_t>(necpn.data(), 150), FView<double>(ecpx2.data(), 150),
           FView<double>(ecpx1.data(), 150), iforce);
  };
  fuzz::guarded(read);
  recio::close(11);
  return 0;
}
