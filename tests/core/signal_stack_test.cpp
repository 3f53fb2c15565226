/*
 * Asks, from jobs posted to a live runtime's io and blocking pools, whether the thread running
 * them has an alternate signal stack. Then a forked child overflows the stack of an io thread, and
 * its exit code tells the parent whether the signal handler ran.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "core/signal_stack.hpp"

namespace vestrano {
namespace {

bool has_alternate_stack() {
  // With a null first argument the call reads the setting of the calling thread and changes
  // nothing.
  stack_t current{};
  return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

TEST(SignalStack, EveryThreadOfTheRuntimeHasOne) {
  Runtime runtime(2, 3);
  runtime.start();
  for (int i = 0; i < 8; ++i) {
    std::promise<bool> io_has, blocking_has;
    asio::post(runtime.io(), [&] { io_has.set_value(has_alternate_stack()); });
    asio::post(runtime.blocking(), [&] { blocking_has.set_value(has_alternate_stack()); });
    EXPECT_TRUE(io_has.get_future().get());
    EXPECT_TRUE(blocking_has.get_future().get());
  }
  runtime.stop();
}

// Recurses until the stack runs out (long before the count does).
int recurse(volatile char* previous, unsigned long depth) {
  // The large volatile frame uses up the stack quickly, and reading it after the inner call keeps
  // the recursion from becoming a loop.
  volatile char frame[4096];
  frame[0] = previous ? previous[0] : 1;
  if (depth == 0) return frame[0];
  return recurse(frame, depth - 1) + frame[1];
}

void on_overflow(int) {
  static const char text[] = "handled\n";
  (void)!::write(STDERR_FILENO, text, sizeof text - 1);
  ::_exit(42);
}

TEST(SignalStack, AStackOverflowOnARuntimeThreadStillReachesTheHandler) {
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = on_overflow;
    // Without this flag the handler would need room on the very stack that has run out, and the
    // signal would kill the child.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    Runtime runtime(1, 1);
    runtime.start();
    asio::post(runtime.io(), [] { recurse(nullptr, ~0ul); });
    ::sleep(30);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace vestrano
