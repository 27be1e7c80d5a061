// Gradient accumulation of derivative-integral batches.
#include "integrals/gradients/gradacc.h"

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

[[noreturn]] void accumulation_missing(const char* who, I4 n) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " ", who, ": the gradient accumulation of the derivative integrals",
                    " is not available in this program");
  recio::write_list(IOUNIT.iout, " batch of ", n, " items");
  SPLAT();
}

void graabc_missing(const I4& n, const I4&, const I4&, const I4&, const I4*, const I4*, const I4*,
                    const I4*, const double*, const I4&) {
  accumulation_missing("<aa|bc> gradient", n);
}
void grabab_missing(const I4& n, const I4&, const I4&, const I4&, const I4&, const I4&, const I4*,
                    const I4*, const I4*, const I4*, const double*) {
  accumulation_missing("<ab|ab> gradient", n);
}
void graabcnz_missing(const I4& n, const I4&, const I4&, const I4&, const I4&, const I4*, const double*,
                      const I4&) {
  accumulation_missing("<aa|bc> gradient", n);
}

}  // namespace

GraabcFn GRAABC = graabc_missing;
GraabcFn GRAABCK = graabc_missing;
GrababFn GRABAB = grabab_missing;
GraabcnzFn GRAABCNZ = graabcnz_missing;

}  // namespace tarvex
