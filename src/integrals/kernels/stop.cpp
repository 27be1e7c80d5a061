/*
 * Puts a message line on stderr and flushes it before leaving with status 0.
 */
#include "integrals/kernels/stop.h"

#include <cstdio>

#include "platform/process.h"

namespace tarvex {

void stop_with_message(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  platform::exit_process(0);
}

}  // namespace tarvex
