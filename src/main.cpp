// Process entry of tarvex.
#include <cstdlib>
#include <new>

#include "frame/startup.h"
#include "platform/process.h"

// Runs before every library's initialiser, the linear-algebra library's thread start included.
[[gnu::section(".preinit_array"), gnu::used]] static void (*const g_before_libraries)(int, char**, char**) =
    tarvex::platform::one_blas_thread_under_address_limit;

#if !defined(__SANITIZE_ADDRESS__)
// The program's allocation functions: those of the library, except that a refused request
// leaves its size for the out-of-memory message before std::bad_alloc is thrown. (The
// sanitizer build keeps the sanitizer's own, which reports a refusal itself.)
void* operator new(std::size_t bytes) {
  const std::size_t n = bytes == 0 ? 1 : bytes;
  for (;;) {
    if (void* p = std::malloc(n)) return p;
    if (const std::new_handler h = std::get_new_handler()) {
      h();
    } else {
      tarvex::note_refused_heap_request(bytes);
      throw std::bad_alloc();
    }
  }
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

int main() { tarvex::process_entry(); }
