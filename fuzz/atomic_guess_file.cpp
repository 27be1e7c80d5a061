// The atomic initial-guess file (unit 14): the entry of oxygen under the set "fz".
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "guess/atblocks.h"
#include "guess/atomgss.h"
#include "guess/guessrec.h"
#include "recio/recio.h"
#include "state/blocks.h"

using namespace tarvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 40000) return 0;
  // The shared state is set anew for every input, describing one atom of nuclear charge 8, so that
  // a result does not depend on the inputs before it.
  JOBOPTS = {};
  MOLDIMS.natom = 1;
  ATOMS.iatno(1) = 8;
  ATOMS.nzel(1) = 8;
  ELEMENTS.symlow(8) = "o ";
  ATOMORBS.ninner(1) = 1;
  ECPDATA.necp(1) = 0;
  GUESSDIM.noccg = 0;
  // Unit 14 is closed before its file is replaced, so the reader cannot carry on with a connection
  // to the previous input.
  recio::close(14);
  fuzz::put_file("fort.14", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::quiet_output();
  // Static, so the 3844 doubles are allocated once and not for each input.
  static std::vector<double> cgss(62 * 62);
  FText<16> bname("fz");
  std::int32_t iabf = 0, natocc = 0, st = 0;
  auto read = [&] { RDATGSS(1, bname, iabf, natocc, cgss.data(), st); };
  fuzz::guarded(read);
  recio::close(14);
  return 0;
}
