#pragma once
// Error reports: the process-wide report state, the client that sends reports
// to the report service, and the calls the rest of the program makes.
//
// Until init_telemetry runs (and for good when it has no valid endpoint) the
// consent, user and breadcrumbs are still kept, but nothing is sent.
//
// Start-up order: init_telemetry({built_in_report_dsn(), release, ...}) first,
// before any other thread exists (it forks the crash watcher), keeping the
// guard until the window loop has ended; then in the set-up step
// diagnostics::init_diagnostics_journal(<local data>/logs),
// secrets::init_secret_store(<key directory, outside the database and the
// backups>), diagnostics::install_diagnostics_db_hooks() and
// diagnostics::install_http_journal().
#include <chrono>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "telemetry/crash_watcher.hpp"
#include "telemetry/report_event.hpp"
#include "telemetry/report_gate.hpp"
#include "telemetry/report_transport.hpp"

namespace vestrano::telemetry {

struct TelemetryOptions {
  // The report endpoint (normally built_in_report_dsn()); VESTRANO_SENTRY_DSN
  // overrides it. Empty: no endpoint, reports stay local.
  std::string dsn;
  std::string release;  // "Vestrano@<version>"
  std::string environment = "production";
  // Fork the crash watcher (only while the process has a single thread).
  bool crash_watcher = true;
};

class ReportClient {
 public:
  explicit ReportClient(ReportGate::MonoClock mono = std::chrono::steady_clock::now,
                        ReportGate::WallClock wall = std::chrono::system_clock::now);
  ~ReportClient();
  ReportClient(const ReportClient&) = delete;
  ReportClient& operator=(const ReportClient&) = delete;

  // Starts sending to the endpoint and opens a release-health session. The
  // options' dsn is used as given (resolve it first). A second start is ignored.
  void start(const TelemetryOptions& options);
  bool sending() const;

  void apply_consent(bool enabled);
  void set_user(std::int32_t owner_id);
  void clear_user();
  void record_command_breadcrumb(std::string_view command);
  // A breadcrumb of the report scope (the front end's, for example): kept
  // (the last 100) and attached to every later report.
  void add_breadcrumb(Breadcrumb crumb);

  // Completes the event (id, time, release, environment, the capturing
  // thread's stack when it carries none), passes it through the gate and
  // queues what comes out.
  void capture(ReportEvent event);

  // Waits for queued reports to leave; false on time-out.
  bool flush(std::chrono::milliseconds timeout);
  // Ends the session, sends what is queued (waiting at most `timeout`) and stops.
  void shutdown(std::chrono::milliseconds timeout);

  ReportGate& gate() { return gate_; }
  // The crash watcher's process id, when one runs.
  std::optional<int> crash_watcher_pid() const;

 private:
  void start_session();
  void end_session();
  void send_session(const nlohmann::json& session);
  nlohmann::json session_json(std::string_view status, bool init) const;

  ReportGate gate_;
  std::optional<ReportDsn> dsn_;
  std::string release_;
  std::string environment_;
  std::shared_ptr<EnvelopeSender> sender_;
  mutable std::mutex state_lock_;  // dsn_, sender_, the session

  struct Session {
    std::string sid;
    WallTime started;
    std::chrono::steady_clock::time_point started_mono;
    std::uint32_t errors = 0;
  };
  std::optional<Session> session_;

  std::mutex scope_lock_;
  std::deque<Breadcrumb> scope_crumbs_;

  mutable std::mutex crash_lock_;
  std::unique_ptr<CrashWatcher> crash_;
};

// The client's guard: dropping it ends the session and sends what is left.
class TelemetryGuard {
 public:
  TelemetryGuard() = default;
  explicit TelemetryGuard(ReportClient* client) : client_(client) {}
  TelemetryGuard(TelemetryGuard&& other) noexcept : client_(std::exchange(other.client_, nullptr)) {}
  TelemetryGuard& operator=(TelemetryGuard&& other) noexcept;
  ~TelemetryGuard();

 private:
  ReportClient* client_ = nullptr;
};

// The endpoint built into the program (the build's VESTRANO_REPORT_DSN
// setting, empty by default), before the environment variable's override.
std::string_view built_in_report_dsn();

// The process-wide client.
ReportClient& report_client();

// Called first thing at start-up, before other threads exist.
TelemetryGuard init_telemetry(const TelemetryOptions& options);
// The seller's consent (what some callers call apply_error_reports_off, with
// true meaning reports are allowed).
void apply_error_report_consent(bool enabled);
void set_report_user(std::int32_t owner_id);
void clear_report_user();
void record_command_breadcrumb(std::string_view command);
void capture_report_event(ReportEvent event);

// One report for a failure: message the error's text, level error, grouped by
// the context and the message's first line, tagged with the context.
// capture_error_message is what some callers call record_error_message.
void capture_error_report(std::string_view context, const AppError& error);
void capture_error_message(std::string_view context, std::string_view message);
// The event capture_error_message hands to the client (for a client of one's own).
ReportEvent error_message_event(std::string_view context, std::string_view message);

// Reports handed over by the front end's report bridge: an envelope in the
// report service's text form (its event items are captured like native
// events), or one breadcrumb object (kept in the report scope).
void capture_bridge_envelope(std::string_view envelope);
void record_bridge_breadcrumb(const nlohmann::json& breadcrumb);

}  // namespace vestrano::telemetry
