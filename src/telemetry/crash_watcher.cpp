/*
 * Forks a second process and streams the report scope to it as JSON objects, told apart by their
 * "op" field, over a sequenced-packet socket pair. In the child, run_watcher receives one message
 * at a time and folds it into a WatchedScope, so the scope outlives the program. In the parent,
 * the public methods go through send, while on_fatal_signal writes its own "crash" message to the
 * same socket through crash_fd. That message makes the watcher report from its copy of the scope
 * and exit; a closed socket makes it exit without a report.
 */
#include "telemetry/crash_watcher.hpp"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "telemetry/envelope.hpp"
#include "telemetry/report_gate.hpp"

namespace vestrano::telemetry {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kScopeBreadcrumbLimit = 100;
// Bounds both ends: send drops longer text, and run_watcher receives into one byte more than this,
// so a scope message is not cut. A packet socket discards what does not fit the receiving buffer.
constexpr std::size_t kMessageLimit = 60 * 1024;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    case SIGTRAP: return "SIGTRAP";
    default: return "SIGNAL";
  }
}

// ---- this process: the fatal-signal handler -------------------------------

std::atomic<int> crash_fd{-1};
// Taken by the first fatal signal; a later one skips the report and goes straight to raise.
std::atomic<bool> crash_reported{false};
// Static, so the handler needs no heap. The longest message fits: 64 frames take at most 21 bytes
// each, 1344 in all, plus a short head and tail.
char crash_message[4096];

// Async-signal-safe formatting into crash_message.
struct SignalWriter {
  std::size_t len = 0;
  void text(const char* s) {
    while (*s && len < sizeof(crash_message) - 1) crash_message[len++] = *s++;
  }
  // Digits come out lowest first and are copied backwards: 26 in base 16 yields 'a', then '1', and
  // is written as 1a. The do loop makes 0 print as "0".
  void number(unsigned long value, unsigned base) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value && n < 24);
    while (n > 0 && len < sizeof(crash_message) - 1) crash_message[len++] = digits[--n];
  }
};

// Sends directly, without write_lock_, because the crashing thread may be holding it; the packet
// socket still keeps this message apart from those of send.
void on_fatal_signal(int sig, siginfo_t*, void*) {
  int fd = crash_fd.load();
  if (fd >= 0 && !crash_reported.exchange(true)) {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    SignalWriter w;
    w.text("{\"op\":\"crash\",\"signal\":");
    w.number(static_cast<unsigned long>(sig), 10);
    w.text(",\"frames\":[");
    for (int i = 0; i < count; ++i) {
      w.text(i ? ",\"0x" : "\"0x");
      w.number(reinterpret_cast<unsigned long>(frames[i]), 16);
      w.text("\"");
    }
    w.text("]}");
    ::send(fd, crash_message, w.len, MSG_NOSIGNAL);
  }
  // The handler was installed with SA_RESETHAND: the default action follows.
  ::raise(sig);
}

void install_handlers() {
  // The handler runs on this memory, so it works even when the calling thread has overflowed its
  // own stack. Static because it must stay valid after this function returns.
  static std::vector<char> alt_stack(64 * 1024);
  stack_t stack{};
  stack.ss_sp = alt_stack.data();
  stack.ss_size = alt_stack.size();
  ::sigaltstack(&stack, nullptr);
  void* prime[1];
  ::backtrace(prime, 1);  // loads the unwinder now, not inside the handler
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise at the handler's end takes effect at once.
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

// ---- the watcher process ---------------------------------------------------

struct WatchedScope {
  std::map<std::string, std::string> tags;
  std::optional<std::string> user;
  std::deque<Breadcrumb> breadcrumbs;
  // Null while there is no session; send_crash_report posts a session update only for an object.
  Json session;
};

void apply_message(WatchedScope& scope, const Json& msg) {
  const std::string op = msg.value("op", "");
  if (op == "breadcrumb") {
    // At the limit the oldest crumb makes room: after 101 crumbs, numbers 2 to 101 remain.
    if (scope.breadcrumbs.size() >= kScopeBreadcrumbLimit) scope.breadcrumbs.pop_front();
    scope.breadcrumbs.push_back(breadcrumb_from_json(msg.value("crumb", Json::object())));
  } else if (op == "set_tag") {
    scope.tags[msg.value("key", "")] = msg.value("value", "");
  } else if (op == "remove_tag") {
    scope.tags.erase(msg.value("key", ""));
  } else if (op == "set_user") {
    scope.user = msg.value("id", "");
  } else if (op == "remove_user") {
    scope.user.reset();
  } else if (op == "session") {
    scope.session = msg.value("session", Json());
  } else if (op == "clear_session") {
    scope.session = nullptr;
  }
}

void send_crash_report(const WatchedScope& scope, const CrashWatcherConfig& config, const Json& msg) {
  int sig = msg.value("signal", 0);
  ReportEvent event;
  event.event_id = new_report_id();
  event.timestamp = std::chrono::system_clock::now();
  event.level = ReportLevel::Fatal;
  event.release = config.release;
  event.environment = config.environment;
  ReportException ex;
  ex.type = signal_name(sig);
  ex.value = fmt::format("Fatal signal {} ({})", sig, signal_name(sig));
  ex.mechanism = {{"type", "signalhandler"},
                  {"handled", false},
                  {"meta", {{"signal", {{"number", sig}, {"name", signal_name(sig)}}}}}};
  // backtrace lists the innermost call first and the report wants it last, so addresses a, b, c go
  // out as c, b, a.
  Json frames = Json::array();
  if (auto it = msg.find("frames"); it != msg.end() && it->is_array())
    for (auto f = it->rbegin(); f != it->rend(); ++f) frames.push_back({{"instruction_addr", *f}});
  if (!frames.empty()) ex.stacktrace = {{"frames", frames}};
  event.exceptions.push_back(std::move(ex));
  event.tags = scope.tags;
  if (scope.user) {
    event.user.emplace();
    event.user->id = *scope.user;
  }
  event.breadcrumbs.assign(scope.breadcrumbs.begin(), scope.breadcrumbs.end());

  // The watcher's own consent flag stays on; the reports-off tag is what
  // keeps a crash from being reported after the seller switched reports off.
  ReportGate gate;
  auto checked = gate.before_send(std::move(event));
  // A refused event also skips the session update below.
  if (!checked) return;
  // The crashed process is gone and nothing can be retried from here: the
  // answers of both posts are not looked at.
  (void)post_envelope(config.dsn, make_event_envelope(*checked, config.dsn), std::chrono::seconds(10));
  if (scope.session.is_object()) {
    Json session = scope.session;
    // Marks an update of a session already begun, not a new one. The crash counts as one more
    // error: 2 becomes 3, and a missing count becomes 1.
    session["init"] = false;
    session["status"] = "crashed";
    session["errors"] = session.value("errors", 0) + 1;
    session["timestamp"] = report_timestamp(std::chrono::system_clock::now());
    (void)post_envelope(config.dsn, make_session_envelope(session, config.dsn), std::chrono::seconds(10));
  }
}

[[noreturn]] void run_watcher(int fd, const CrashWatcherConfig& config) {
  ::prctl(PR_SET_NAME, "vestrano-crash", 0, 0, 0);
  // Signal actions are inherited through fork; with the defaults, a fault in the watcher simply
  // ends it.
  for (int sig : kFatalSignals) ::signal(sig, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);  // Ctrl+C in a terminal reaches the whole group; the pipe tells the rest
  WatchedScope scope;
  std::vector<char> buffer(kMessageLimit + 1);
  for (;;) {
    // One recv yields one whole message. It returns 0 once the program's end is closed, by the
    // destructor or by the death of the process.
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(0);  // the program ended without a fatal signal
    // Parsing with exceptions off turns bad text into a discarded value, which is not an object
    // and is skipped.
    Json msg = Json::parse(buffer.data(), buffer.data() + n, nullptr, false);
    if (!msg.is_object()) continue;
    if (msg.value("op", "") == "crash") {
      send_crash_report(scope, config, msg);
      ::_exit(0);
    }
    apply_message(scope, msg);
  }
}

}  // namespace

Result<std::unique_ptr<CrashWatcher>> CrashWatcher::start(const CrashWatcherConfig& config) {
  int fds[2];
  // SOCK_CLOEXEC keeps programs started by exec from holding the socket open, which would hide its
  // closing from the watcher.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
    return fail(AppError::io(fmt::format("socketpair: {}", std::strerror(errno))));
  pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first, since the close calls may change errno.
    int code = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return fail(AppError::io(fmt::format("fork: {}", std::strerror(code))));
  }
  // The child must give up the program's end, or its recv would never see the socket close.
  // run_watcher does not return, so the code below runs in the parent only.
  if (pid == 0) {
    ::close(fds[1]);
    run_watcher(fds[0], config);
  }
  ::close(fds[0]);
  // Published before the handlers go in, so that a signal caught right away finds the descriptor.
  crash_fd.store(fds[1]);
  install_handlers();
  return std::unique_ptr<CrashWatcher>(new CrashWatcher(fds[1], pid));
}

CrashWatcher::~CrashWatcher() {
  // Withdrawn before the close: the handlers stay installed, and a later fatal signal must not
  // write to a descriptor number that may have been reused. The wait below then reaps the watcher.
  crash_fd.store(-1);
  ::close(fd_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void CrashWatcher::send(const nlohmann::json& message) {
  // Invalid UTF-8 is replaced here; the default error handler would throw.
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (line.size() > kMessageLimit) return;  // one oversized breadcrumb is not worth blocking for
  std::lock_guard guard(write_lock_);
  while (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void CrashWatcher::add_breadcrumb(const Breadcrumb& crumb) {
  send(Json({{"op", "breadcrumb"}, {"crumb", breadcrumb_to_json(crumb)}}));
}

void CrashWatcher::set_tag(std::string_view key, std::string_view value) {
  send(Json({{"op", "set_tag"}, {"key", key}, {"value", value}}));
}

void CrashWatcher::remove_tag(std::string_view key) {
  send(Json({{"op", "remove_tag"}, {"key", key}}));
}

void CrashWatcher::set_user(std::string_view id) { send({{"op", "set_user"}, {"id", id}}); }

void CrashWatcher::remove_user() { send({{"op", "remove_user"}}); }

void CrashWatcher::set_session(std::string_view session_json) {
  // Text that does not parse leaves the watcher's previous session in place.
  Json session = Json::parse(session_json, nullptr, false);
  if (session.is_discarded()) return;
  send({{"op", "session"}, {"session", session}});
}

void CrashWatcher::clear_session() { send({{"op", "clear_session"}}); }

}  // namespace vestrano::telemetry
