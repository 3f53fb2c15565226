#pragma once
// The process side of a crash test that needs no fakes: a child that kills
// itself at a named step, and a run of the child that gives how it ended.
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vestrano::testing {

// How a child ended: the signal that ended it (0: none) or its exit status.
struct ChildEnd {
  int signal = 0;
  int status = -1;
  bool killed() const { return signal == SIGKILL; }
};

// Runs `args` (the program first) until the child ends.
inline ChildEnd run_crash_child(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return {};
  ChildEnd end;
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
  if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
  return end;
}

}  // namespace vestrano::testing
