// The run time's stop with a message: the text as one line on the console, exit status 0,
// outside the fatal-error protocol.
#pragma once
#include <string_view>

namespace tarvex {

[[noreturn]] void stop_with_message(std::string_view text);

}  // namespace tarvex
