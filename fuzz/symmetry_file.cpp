// The symmetry file "symtry.lis": group, operations, atom permutations.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "recio/recio.h"
#include "symmetry/grouptab_test.h"
#include "symmetry/symfile.h"

using namespace tarvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  grouptest::molecule(3);
  set_symfile_sleep([] {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;
  // The unit is closed before symtry.lis is rewritten, so RDSYM does not go on with a connection
  // to the previous input.
  recio::close(kSymUnit);
  fuzz::put_file("symtry.lis", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::quiet_output();
  // MOLDIMS is global, so natom is set again for each input, to the 3 given to
  // grouptest::molecule.
  MOLDIMS.natom = 3;
  auto read = [] { RDSYM(1); };
  fuzz::guarded(read);
  recio::close(kSymUnit);
  return 0;
}
