#include "guess/guessrec.h"

namespace tarvex {

GuessorbBlock GUESSORB{};

}  // namespace tarvex
