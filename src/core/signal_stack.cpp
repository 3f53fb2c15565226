/*
 * Maps a private block of memory as the calling thread's alternate signal stack and records it in
 * a thread-local owner, whose destructor releases it at thread exit. A thread that already has
 * such a stack is left alone, and a failed mapping or installation leaves the thread without one,
 * silently.
 */
#include "core/signal_stack.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace vestrano {
namespace {

// The stack this thread installed, taken down when the thread ends (only if
// it is still the one in use).
struct ThreadAltStack {
  void* memory = nullptr;
  std::size_t size = 0;
  ~ThreadAltStack() {
    if (!memory) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      // Switched off before the unmapping, so that no signal is delivered onto memory that is
      // gone.
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ::munmap(memory, size);
    }
  }
};

thread_local ThreadAltStack this_thread_stack;

}  // namespace

void ensure_alternate_signal_stack() {
  if (this_thread_stack.memory) return;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  const long minimum = ::sysconf(_SC_MINSIGSTKSZ);
  // Four times the system's minimum when that exceeds 64 KiB: 20000 gives 80000 bytes, while
  // sysconf's -1 counts as 0.
  const std::size_t size = std::max<std::size_t>(64 * 1024, minimum > 0 ? static_cast<std::size_t>(minimum) * 4 : 0);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  this_thread_stack.memory = memory;
  this_thread_stack.size = size;
}

}  // namespace vestrano
