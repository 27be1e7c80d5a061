// Shared ground of the fuzz targets: a scratch working directory, files from the input bytes,
// and a guard that turns the fatal-error protocol's process exit into a return.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvex::fuzz {

// Enters a fresh scratch directory (once per process; removed when the process exits).
void enter_scratch();
// Writes the bytes as the file `name` of the working directory.
void put_file(const char* name, std::string_view bytes);
// Connects unit 66 to /dev/null and makes it the output unit (the fatal path closes it).
void quiet_output();
// Runs f(arg). Returns -1 when f returns, else the exit status with which the code tried to end
// the process (the fatal-error protocol, a stop). The exit is caught through the linker's
// --wrap=exit, so what the code had allocated on that road is left behind.
int guarded(void (*f)(void*), void* arg);

template <typename F>
int guarded(F& f) {
  return guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace tarvex::fuzz
