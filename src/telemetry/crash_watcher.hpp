#pragma once
// The crash watcher: a forked process that keeps a copy of the report scope
// (user, tags, breadcrumbs, session) and sends one fatal report when this
// process dies from a fatal signal. This process's signal handlers tell the
// watcher which signal it was (with the raw return addresses of the crashing
// thread) through a pipe, then let the signal take its default course. When
// the pipe closes without that message the program ended normally and the
// watcher exits quietly.
//
// Start it before the program starts other threads: the watcher is a fork.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "telemetry/report_event.hpp"
#include "telemetry/report_transport.hpp"

namespace vestrano::telemetry {

struct CrashWatcherConfig {
  ReportDsn dsn;
  std::string release;
  std::string environment;
};

class CrashWatcher {
 public:
  static Result<std::unique_ptr<CrashWatcher>> start(const CrashWatcherConfig& config);
  // Closes the pipe: the watcher exits without sending anything.
  ~CrashWatcher();
  CrashWatcher(const CrashWatcher&) = delete;
  CrashWatcher& operator=(const CrashWatcher&) = delete;

  void add_breadcrumb(const Breadcrumb& crumb);
  void set_tag(std::string_view key, std::string_view value);
  void remove_tag(std::string_view key);
  void set_user(std::string_view id);
  void remove_user();
  // The release-health session the watcher marks as crashed.
  void set_session(std::string_view session_json);
  void clear_session();

  pid_t pid() const { return pid_; }

 private:
  CrashWatcher(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  void send(const nlohmann::json& message);

  std::mutex write_lock_;
  int fd_;
  pid_t pid_;
};

}  // namespace vestrano::telemetry
