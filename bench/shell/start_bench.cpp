// Cold start of the native process (without the window) to the first
// answered command, and its idle resident memory.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "integration/harness.hpp"

extern char** environ;

namespace {

using namespace vestrano::testing;

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (out) std::fclose(out);
  }
};

// Starts the program and returns once it printed its start address.
std::string spawn_program(Child& child, const std::filesystem::path& data_dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string data_env = "VESTRANO_DATA_DIR=" + data_dir.string();
  std::vector<std::string> env_strings{data_env, "VESTRANO_PORT=0", "HOME=" + data_dir.string()};
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  std::string binary = VESTRANO_BINARY;
  std::string flag = "--no-browser";
  char* argv[] = {binary.data(), flag.data(), nullptr};
  if (posix_spawn(&child.pid, binary.c_str(), &actions, nullptr, argv, env.data()) != 0) {
    throw std::runtime_error("spawn failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  child.out = ::fdopen(fds[0], "r");
  char line[512];
  while (std::fgets(line, sizeof line, child.out)) {
    std::string text(line);
    auto at = text.find("http://");
    if (at != std::string::npos) {
      text = text.substr(at);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return text;
    }
  }
  throw std::runtime_error("the program printed no start address");
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// One start of the program on `dir` up to the first answered command; the
// idle memory is read a quiet second later.
double start_once(benchmark::State& state, const std::filesystem::path& dir, long& rss) {
  Child child;
  auto started = std::chrono::steady_clock::now();
  auto url = spawn_program(child, dir);
  auto client = Client::connect(url);
  auto answer = client->invoke("list_connectable_platforms");
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!answer.ok) state.SkipWithError("the command failed");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  rss = resident_kib(child.pid);
  return elapsed;
}

// A start on an existing data directory (the everyday case).
void BM_ColdStartToFirstCommand(benchmark::State& state) {
  auto dir = make_temp_dir("vestrano-bench");
  long rss = 0;
  start_once(state, dir, rss);  // creates and migrates the database
  for (auto _ : state) state.SetIterationTime(start_once(state, dir, rss));
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ColdStartToFirstCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The very first start: the data directory and the database are created.
void BM_FirstStartToFirstCommand(benchmark::State& state) {
  long rss = 0;
  for (auto _ : state) {
    auto dir = make_temp_dir("vestrano-bench");
    state.SetIterationTime(start_once(state, dir, rss));
    std::filesystem::remove_all(dir);
  }
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_FirstStartToFirstCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
