#include "shell/plugins.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace vestrano::shell {

void FakeDialogs::queue_pick(std::optional<std::vector<std::string>> answer) {
  std::lock_guard lock(mutex_);
  picks_.push_back(std::move(answer));
}

void FakeDialogs::queue_save(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  saves_.push_back(std::move(answer));
}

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

Status spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(AppError::failure(ErrorKind::Opener, "empty command"));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new process group, so that the child outlives a terminal's Ctrl+C.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return fail(AppError::failure(ErrorKind::Opener, fmt::format("{}: {}", argv[0], std::strerror(rc)), rc));
  }
  // The child is reaped by SIGCHLD being ignored (set at start-up).
  return {};
}

bool url_in_opener_scope(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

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

Status Opener::reveal_item_in_dir(const std::filesystem::path& path) const {
  std::error_code ec;
  auto target = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  return open_path(target);
}

void ProcessControl::install(ExitAction exit, RestartAction restart) {
  std::lock_guard lock(mutex_);
  exit_ = std::move(exit);
  restart_ = std::move(restart);
}

Status ProcessControl::exit(int code) const {
  ExitAction action;
  {
    std::lock_guard lock(mutex_);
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

Status reexec_self(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  // Every descriptor but the standard three closes on exec, so the new image
  // does not inherit the listening socket or the instance lock.
  struct rlimit lim {};
  int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? static_cast<int>(lim.rlim_cur) : 4096;
  for (int fd = 3; fd < max_fd; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(program.c_str(), args.data());
  int e = errno;
  return fail(AppError::failure(ErrorKind::Shell, fmt::format("restart failed: {}", std::strerror(e)), e));
}

}  // namespace vestrano::shell
