/*
 * Answers file dialogs, hands addresses and paths to desktop programs, and ends or restarts the
 * process. Opener checks its input and builds an argument vector for its launcher; the default one
 * goes through spawn_process, which forks and reports a failed exec back over a pipe, and then
 * polls for the exit status. make_new_files_private has to run before the first spawn if children
 * are to get the original umask back, because spawn_process reads the value it saved.
 * ProcessControl keeps the exit and restart actions and one pending handover code under a mutex,
 * while reexec_self puts such a code into the new image's environment.
 */
#include "shell/plugins.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/descriptors.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"

namespace vestrano::shell {

void FakeDialogs::queue_pick(std::optional<std::vector<std::string>> answer) {
  std::lock_guard lock(mutex_);
  picks_.push_back(std::move(answer));
}

void FakeDialogs::queue_save(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  saves_.push_back(std::move(answer));
}

// The title is recorded even when the dialog then counts as cancelled. The answer starts as a
// success holding nullopt, so an empty queue is no error, and a queued answer is swapped in before
// its slot is removed.
Result<std::optional<std::vector<std::string>>> FakeDialogs::pick(const OpenDialogOptions& options) {
  std::lock_guard lock(mutex_);
  titles_.push_back(options.title);
  Result<std::optional<std::vector<std::string>>> answer{std::nullopt};
  if (!picks_.empty()) {
    answer->swap(picks_.front());
    picks_.pop_front();
  }
  return answer;
}

Result<std::optional<std::string>> FakeDialogs::save(const SaveDialogOptions& options) {
  std::lock_guard lock(mutex_);
  titles_.push_back(options.title);
  if (saves_.empty()) return std::nullopt;
  auto answer = std::move(saves_.front());
  saves_.pop_front();
  return answer;
}

// Returns a copy made under the lock, so the caller can read it while other threads open dialogs.
std::vector<std::string> FakeDialogs::titles() const {
  std::lock_guard lock(mutex_);
  return titles_;
}

Result<std::optional<std::vector<std::string>>> NoDisplayDialogs::pick(const OpenDialogOptions&) {
  return fail(AppError::failure(ErrorKind::Dialog, "file dialogs need a display"));
}

Result<std::optional<std::string>> NoDisplayDialogs::save(const SaveDialogOptions&) {
  return fail(AppError::failure(ErrorKind::Dialog, "file dialogs need a display"));
}

namespace {

// The umask the program was started with, for its children; -1: unchanged.
std::atomic<int> child_umask{-1};

// The file that execve would run for `name`, searched on PATH like execvp.
std::optional<std::string> find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env && *path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = path.find(':');
    std::string dir(path.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

}  // namespace

void make_new_files_private() {
  const mode_t previous = ::umask(077);
  int expected = -1;
  // Only the first call stores a value. Started with umask 022, it saves 022; a second call gets
  // 077 back from umask, and saving that would hand children the private mask.
  child_umask.compare_exchange_strong(expected, static_cast<int>(previous));
}

Result<int> spawn_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(AppError::failure(ErrorKind::Opener, "empty command"));
  auto program = find_program(argv[0]);
  if (!program) return fail(AppError::failure(ErrorKind::Opener, fmt::format("{}: {}", argv[0], std::strerror(ENOENT)), ENOENT));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers refer to the strings in argv, which must stay unchanged until the exec. The
  // child works on its own copy of this memory.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Everything the child needs is prepared here: after fork it may only make
  // async-signal-safe calls.
  struct rlimit lim {};
  // Used only by the fallback loop in the child, for when close_range fails.
  const int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? static_cast<int>(lim.rlim_cur) : 65536;
  const int mask = child_umask.load();
  // Tells a failed exec from a successful one. On success the write end closes by its
  // close-on-exec flag and the parent reads 0 bytes; on failure the child writes its errno first.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int e = errno;
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("{}: {}", argv[0], std::strerror(e)), e));
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("{}: {}", argv[0], std::strerror(e)), e));
  }
  if (pid == 0) {
    // A new process group, so that the child outlives a terminal's Ctrl+C.
    ::setpgid(0, 0);
    // A mask of -1 means make_new_files_private has not run, so the inherited umask is left as it
    // is.
    if (mask >= 0) ::umask(static_cast<mode_t>(mask));
    // Blocked and ignored signals survive execve, so both are reset here or the new program would
    // start with this process's settings.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    // No descriptor but the standard three reaches the new program: not the
    // listening port, the instance socket or an open connection, whatever
    // flags they were opened with. The report pipe closes on exec itself.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3; fd < max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execve(program->c_str(), args.data(), environ);
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  // Blocks until the child has either replaced its image or exited, so the parent must close its
  // own write end first or the read would never see the end of the pipe.
  int e = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole int arrived, so the exec failed and the child is exiting; it is reaped here because
  // the caller gets no process id.
  if (n == static_cast<ssize_t>(sizeof e)) {
    ::waitpid(pid, nullptr, 0);
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("{}: {}", argv[0], std::strerror(e)), e));
  }
  // The child is now the caller's to wait for, directly or with reap_when_done.
  return static_cast<int>(pid);
}

void reap_when_done(int pid) {
  std::thread([pid] {
    // Only an interrupted wait is repeated; any other error, such as no such child, ends the
    // thread.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Status launch_and_check_within(const std::vector<std::string>& argv, std::chrono::milliseconds patience) {
  auto pid = spawn_process(argv);
  if (!pid) return fail(std::move(pid.error()));
  // The clock starts after the exec has succeeded. The status is polled before the deadline is
  // tested, so even a patience of 0 looks once.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(*pid, &status, WNOHANG);
    if (done == *pid) break;
    if (done < 0 && errno != EINTR) return {};  // not ours to wait for: nothing more can be known
    if (std::chrono::steady_clock::now() >= deadline) {
      // Still running: the opener runs the handler itself (some browsers stay
      // in the foreground). That is a started handler; it is reaped when it ends.
      reap_when_done(*pid);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  const std::string what = WIFEXITED(status) ? fmt::format("{} exited with status {}", argv[0], WEXITSTATUS(status))
                                             : fmt::format("{} ended by signal {}", argv[0], WTERMSIG(status));
  return fail(AppError::failure(ErrorKind::Opener, what));
}

bool url_in_opener_scope(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

// An accepted address begins with one of the scope's prefixes, so xdg-open cannot take it for an
// option starting with "-".
Status Opener::open_url(std::string_view url) const {
  if (!url_in_opener_scope(url)) {
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("address not allowed by the opener scope: {}", url)));
  }
  return launcher_({"xdg-open", std::string(url)});
}

Status Opener::open_path(const std::filesystem::path& path) const {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("path does not exist: {}", path.string())));
  }
  return launcher_({"xdg-open", path.string()});
}

// An existing folder is opened itself, not its parent; "/a/b.txt" opens "/a". A bare "b.txt" has
// an empty parent, which open_path refuses as missing.
Status Opener::reveal_item_in_dir(const std::filesystem::path& path) const {
  std::error_code ec;
  auto target = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  return open_path(target);
}

std::vector<std::string> show_items_command(const std::vector<std::filesystem::path>& paths) {
  std::string uris = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    uris += i == 0 ? "'file://" : ", 'file://";
    for (const unsigned char c : paths[i].string()) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_' || c == '~' || c == '/';
      if (plain) uris += static_cast<char>(c);
      else uris += fmt::format("%{:02X}", c);
    }
    uris += "'";
  }
  uris += "]";
  // gdbus parses the last two arguments as GVariant text: an array of strings and an empty string,
  // which is why the latter carries its own quotes.
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          uris,
          "''"};
}

// One missing path fails the whole call before anything is started.
Status Opener::reveal_items(const std::vector<std::filesystem::path>& paths) const {
  if (paths.empty()) return fail(AppError::failure(ErrorKind::Opener, "no files to show"));
  std::error_code ec;
  for (const auto& path : paths)
    if (!std::filesystem::exists(path, ec))
      return fail(AppError::failure(ErrorKind::Opener, fmt::format("path does not exist: {}", path.string())));
  if (launcher_(show_items_command(paths))) return {};
  // No file manager took the call: the folder is shown instead.
  return reveal_item_in_dir(paths.front());
}

void ProcessControl::install(ExitAction exit, RestartAction restart) {
  std::lock_guard lock(mutex_);
  exit_ = std::move(exit);
  restart_ = std::move(restart);
}

std::string ProcessControl::prepare_handover() {
  // A launch code's own form (as AccessControl issues them); this library
  // sits below the server's access control.
  auto code = to_hex(random_bytes(32));
  std::lock_guard lock(mutex_);
  handover_ = code;
  return code;
}

std::optional<std::string> ProcessControl::take_handover() {
  std::lock_guard lock(mutex_);
  // The exchange reads and clears in one locked step, so of two callers only one gets the code.
  return std::exchange(handover_, std::nullopt);
}

Status ProcessControl::exit(int code) const {
  ExitAction action;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it is released, so an action may itself call
    // take_handover or install without deadlocking on the mutex.
    action = exit_;
  }
  if (!action) return fail(AppError::failure(ErrorKind::Shell, "process control not ready"));
  action(code);
  return {};
}

Status ProcessControl::restart() const {
  RestartAction action;
  {
    std::lock_guard lock(mutex_);
    action = restart_;
  }
  if (!action) return fail(AppError::failure(ErrorKind::Shell, "process control not ready"));
  return action();
}

Result<std::filesystem::path> running_program_file() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(AppError::failure(ErrorKind::Shell, fmt::format("program file: {}", ec.message())));
  return path;
}

Status reexec_self(const std::filesystem::path& program, const std::vector<std::string>& argv,
                   std::optional<std::string> handover) {
  // Every descriptor but the standard three closes on exec, so the new image
  // does not inherit the listening socket or the instance lock.
  mark_descriptors_close_on_exec();
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The new image's environment is a copy: setenv is no business of a
  // process whose other threads may read the environment meanwhile.
  const std::string prefix = std::string(kLaunchHandoverVariable) + "=";
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) {
    // An inherited handover entry is dropped, so an already delivered code is not passed on again
    // and a new one is the only entry of that name. The "=" in the prefix keeps longer names that
    // merely begin alike.
    if (!std::string_view(*e).starts_with(prefix)) entries.emplace_back(*e);
  }
  if (handover) entries.push_back(prefix + *handover);
  // The pointers are collected only once entries is complete; a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  execve(program.c_str(), args.data(), env.data());
  // Reached only when execve failed; errno is saved before the formatting calls can change it.
  int e = errno;
  return fail(AppError::failure(ErrorKind::Shell, fmt::format("restart failed: {}", std::strerror(e)), e));
}

}  // namespace vestrano::shell
