/*
 * Joins the gate, the envelope sender and the crash watcher into one process-wide client, which
 * the free functions at the end feed from the program and the page's bridge. capture completes an
 * event, passes it through the gate and queues it; sessions go straight to the sender. Consent,
 * user and breadcrumbs are kept in the process and mirrored to the watcher when there is one.
 * state_lock_ guards the sender, endpoint and session, crash_lock_ the watcher and scope_lock_ the
 * breadcrumbs; none of the three is held while another is taken.
 */
#include "telemetry/reports.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/ids.hpp"
#include "core/json/json.hpp"
#include "telemetry/envelope.hpp"
#include "telemetry/error_output.hpp"

namespace vestrano::telemetry {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kScopeBreadcrumbLimit = 100;

// The capturing thread's stack, oldest frame first, without file paths.
Json current_thread_stack() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  Json list = Json::array();
  // backtrace lists the newest frame first, so walking down puts the oldest first: of 10 frames, 9
  // to 2 are kept. A deeper stack than 64 loses its oldest frames.
  for (int i = count - 1; i >= 2; --i) {  // leave out this function and capture()
    Json frame = {{"instruction_addr", fmt::format("{}", frames[i])}};
    Dl_info info{};
    // Only symbols visible to the dynamic linker are found; other frames carry just their address.
    if (::dladdr(frames[i], &info) && info.dli_sname) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      // Names that are not mangled, such as those of C functions, fail to demangle and are used as
      // they are.
      frame["function"] = status == 0 && demangled ? demangled : info.dli_sname;
      std::free(demangled);
    }
    list.push_back(std::move(frame));
  }
  return Json::array({{{"id", static_cast<long>(::gettid())},
                       {"current", true},
                       {"crashed", false},
                       {"stacktrace", {{"frames", std::move(list)}}}}});
}

}  // namespace

ReportClient::ReportClient(ReportGate::MonoClock mono, ReportGate::WallClock wall)
    : gate_(std::move(mono), std::move(wall)) {}

ReportClient::~ReportClient() = default;

// Without an endpoint, or with one that does not parse, the client stays without a sender and
// capture does nothing. A call while a sender exists changes nothing.
void ReportClient::start(const TelemetryOptions& options) {
  if (options.dsn.empty()) return;
  auto dsn = parse_report_dsn(options.dsn);
  if (!dsn) {
    print_error_line("[telemetry] niepoprawny VESTRANO_SENTRY_DSN: " + dsn.error().full_text());
    return;
  }
  {
    std::lock_guard guard(state_lock_);
    if (sender_) return;
  }
  if (options.crash_watcher) {
    auto watcher = CrashWatcher::start({*dsn, options.release, options.environment});
    if (!watcher) {
      // A watcher that fails to start is reported on the error output, and ordinary reports still
      // work without it.
      print_error_line("[telemetry] minidump: " + watcher.error().full_text());
    } else {
      // Bring the new watcher's scope up to what this process already holds.
      if (!gate_.enabled()) (*watcher)->set_tag(kReportsOffTag, "1");
      if (auto owner = gate_.user()) (*watcher)->set_user(std::to_string(*owner));
      std::lock_guard guard(crash_lock_);
      // shutdown() gives up the sender but not the watcher, so a later start() can find one
      // already held; that one stays.
      if (!crash_) crash_ = std::move(*watcher);
    }
  }
  {
    std::lock_guard guard(state_lock_);
    // Set under the same lock as the sender, so code that finds a sender there can rely on dsn_
    // holding a value.
    dsn_ = *dsn;
    release_ = options.release;
    environment_ = options.environment;
    sender_ = std::make_shared<EnvelopeSender>(*dsn);
  }
  // With consent off, the session starts later, from apply_consent(true).
  if (gate_.enabled()) start_session();
}

bool ReportClient::sending() const {
  std::lock_guard guard(state_lock_);
  return sender_ != nullptr;
}

std::optional<int> ReportClient::crash_watcher_pid() const {
  std::lock_guard guard(crash_lock_);
  if (!crash_) return std::nullopt;
  return crash_->pid();
}

// The caller must hold state_lock_ and have a session, which is dereferenced unchecked. The
// duration comes from the monotonic clock, so a change of the system time does not distort it.
Json ReportClient::session_json(std::string_view status, bool init) const {
  auto now = std::chrono::system_clock::now();
  double duration =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - session_->started_mono).count();
  return {{"sid", session_->sid},
          {"init", init},
          {"started", report_timestamp(session_->started)},
          {"timestamp", report_timestamp(now)},
          {"status", status},
          {"errors", session_->errors},
          {"duration", duration},
          {"attrs", {{"release", release_}, {"environment", environment_}}}};
}

void ReportClient::start_session() {
  Json session;
  {
    std::lock_guard guard(state_lock_);
    if (!sender_) return;
    session_ = Session{new_uuid_v4(), std::chrono::system_clock::now(), std::chrono::steady_clock::now(), 0};
    session = session_json("ok", true);
    sender_->enqueue(make_session_envelope(session, *dsn_));
  }
  std::lock_guard guard(crash_lock_);
  if (crash_) crash_->set_session(session.dump());
}

void ReportClient::end_session() {
  {
    std::lock_guard guard(state_lock_);
    // Having no session is normal after consent was withdrawn, so a later shutdown() sends no
    // second "exited".
    if (!sender_ || !session_) return;
    sender_->enqueue(make_session_envelope(session_json("exited", false), *dsn_));
    session_.reset();
  }
  std::lock_guard guard(crash_lock_);
  if (crash_) crash_->clear_session();
}

void ReportClient::apply_consent(bool enabled) {
  // Only a real change goes on: repeating the same consent neither restarts nor ends a session.
  // The flag changes first, so on withdrawal new events are already refused while the closing
  // session envelope, which bypasses the gate, is still queued.
  if (gate_.exchange_enabled(enabled) == enabled) return;
  if (enabled)
    start_session();
  else
    end_session();
  std::lock_guard guard(crash_lock_);
  if (!crash_) return;
  if (enabled)
    crash_->remove_tag(kReportsOffTag);
  else
    crash_->set_tag(kReportsOffTag, "1");
}

void ReportClient::set_user(std::int32_t owner_id) {
  gate_.set_user(owner_id);
  std::lock_guard guard(crash_lock_);
  if (crash_) crash_->set_user(std::to_string(owner_id));
}

void ReportClient::clear_user() {
  gate_.clear_user();
  std::lock_guard guard(crash_lock_);
  if (crash_) crash_->remove_user();
}

void ReportClient::record_command_breadcrumb(std::string_view command) {
  Breadcrumb crumb = gate_.command_breadcrumb(command);
  {
    std::lock_guard guard(crash_lock_);
    // The watcher is served first because the push below moves the breadcrumb away. Command
    // breadcrumbs stay out of the scope queue; before_send merges them in from the gate.
    if (crash_) crash_->add_breadcrumb(crumb);
  }
  gate_.push_command_breadcrumb(std::move(crumb));
}

void ReportClient::add_breadcrumb(Breadcrumb crumb) {
  {
    std::lock_guard guard(crash_lock_);
    if (crash_) crash_->add_breadcrumb(crumb);
  }
  std::lock_guard guard(scope_lock_);
  // The oldest breadcrumb makes room for the newest. Capturing does not empty this queue, so an
  // event can carry up to 100 from here and 30 commands besides its own.
  if (scope_crumbs_.size() >= kScopeBreadcrumbLimit) scope_crumbs_.pop_front();
  scope_crumbs_.push_back(std::move(crumb));
}

void ReportClient::capture(ReportEvent event) {
  // Saves the work below when nothing can be sent. The sender is checked again before queueing,
  // since shutdown() may run in between.
  if (!sending()) return;
  if (event.event_id.empty()) event.event_id = new_report_id();
  if (event.timestamp == WallTime{}) event.timestamp = std::chrono::system_clock::now();
  {
    std::lock_guard guard(state_lock_);
    if (event.release.empty()) event.release = release_;
    if (event.environment.empty()) event.environment = environment_;
  }
  // Only an event with neither exceptions nor threads gets a stack. current_thread_stack leaves
  // out two fixed frames, so it has to be called directly from here.
  if (event.exceptions.empty() && event.threads.is_null()) event.threads = current_thread_stack();
  {
    std::lock_guard guard(scope_lock_);
    event.breadcrumbs.insert(event.breadcrumbs.end(), scope_crumbs_.begin(), scope_crumbs_.end());
  }
  auto checked = gate_.before_send(std::move(event));
  if (!checked) return;
  std::lock_guard guard(state_lock_);
  if (!sender_) return;
  // Counts Error and Fatal reports that passed the gate: ten identical errors within five minutes
  // add one.
  if (session_ && checked->level >= ReportLevel::Error) ++session_->errors;
  sender_->enqueue(make_event_envelope(*checked, *dsn_));
}

bool ReportClient::flush(std::chrono::milliseconds timeout) {
  std::shared_ptr<EnvelopeSender> sender;
  {
    std::lock_guard guard(state_lock_);
    // The shared copy keeps the sender alive if shutdown() lets go of it meanwhile, and waiting
    // without the lock leaves capture free to run.
    sender = sender_;
  }
  return !sender || sender->flush(timeout);
}

void ReportClient::shutdown(std::chrono::milliseconds timeout) {
  // The order matters: the closing session needs the sender to be queued, flush gives it time to
  // leave, and only then is the sender given up. What is still queued after the time-out is
  // dropped.
  end_session();
  flush(timeout);
  std::shared_ptr<EnvelopeSender> stopped;
  {
    std::lock_guard guard(state_lock_);
    stopped = std::move(sender_);
  }
  // The sender stops here, outside the lock (or with the last flush still waiting on it).
}

TelemetryGuard& TelemetryGuard::operator=(TelemetryGuard&& other) noexcept {
  if (this != &other) {
    if (client_) client_->shutdown(std::chrono::seconds(2));
    // Emptying the other guard leaves a single owner, so its destructor does not shut the client
    // down as well.
    client_ = std::exchange(other.client_, nullptr);
  }
  return *this;
}

TelemetryGuard::~TelemetryGuard() {
  if (client_) client_->shutdown(std::chrono::seconds(2));
}

ReportClient& report_client() {
  // Built on first use, so consent, user and breadcrumbs given before init_telemetry are kept;
  // events captured that early are dropped for lack of a sender.
  static ReportClient client;
  return client;
}

std::string_view built_in_report_dsn() { return VESTRANO_REPORT_DSN; }

// The caller has to keep the returned guard: its destruction ends the session and stops sending.
TelemetryGuard init_telemetry(const TelemetryOptions& options) {
  TelemetryOptions resolved = options;
  resolved.dsn = resolve_report_dsn(options.dsn);
  report_client().start(resolved);
  return TelemetryGuard(&report_client());
}

void apply_error_report_consent(bool enabled) { report_client().apply_consent(enabled); }
void set_report_user(std::int32_t owner_id) { report_client().set_user(owner_id); }
void clear_report_user() { report_client().clear_user(); }
void record_command_breadcrumb(std::string_view command) { report_client().record_command_breadcrumb(command); }
void capture_report_event(ReportEvent event) { report_client().capture(std::move(event)); }

ReportEvent error_message_event(std::string_view context, std::string_view message) {
  ReportEvent event;
  event.level = ReportLevel::Error;
  event.message = std::string(message);
  // Groups by context and first line, the same pair the throttle uses: "Timeout\nid 7" and
  // "Timeout\nid 8" in one context count as the same error.
  event.fingerprint = {std::string(context), std::string(first_line(message))};
  event.tags["context"] = std::string(context);
  return event;
}

void capture_error_message(std::string_view context, std::string_view message) {
  capture_report_event(error_message_event(context, message));
}

void capture_error_report(std::string_view context, const AppError& error) {
  capture_error_message(context, error.text());
}

void capture_bridge_envelope(std::string_view envelope) {
  // Header line, then items: a header line and a payload of "length" bytes,
  // or up to the next line feed when the header gives no length. Each is
  // outside JSON (the page writes it): read by the one reader of such text,
  // so that a header or an event nested past json::kMaxNesting is refused as
  // a broken one is, before the event's copies and walks follow its levels.
  auto next_line = [&envelope](std::size_t& at) {
    std::size_t end = envelope.find('\n', at);
    if (end == std::string_view::npos) end = envelope.size();
    std::string_view line = envelope.substr(at, end - at);
    // Steps over the line feed, or stops at the end of the text, so the loop below ends after a
    // last line without one.
    at = end < envelope.size() ? end + 1 : end;
    return line;
  };
  std::size_t at = 0;
  // The envelope's own header is skipped unread.
  next_line(at);
  while (at < envelope.size()) {
    Json header = json::parse_value_text(next_line(at));
    // Without a readable header the next item cannot be located, so reading stops; events captured
    // before it stand.
    if (!header.is_object()) return;
    std::string_view payload;
    if (auto length = header.find("length"); length != header.end() && length->is_number_unsigned()) {
      // A length past the end is cut to what is left: 500 with 120 bytes remaining takes 120. A
      // negative or fractional length does not get here and is read as a line.
      std::size_t size = std::min<std::size_t>(length->get<std::size_t>(), envelope.size() - at);
      payload = envelope.substr(at, size);
      at += size;
      // The line feed after a payload is optional and not part of its length; skipping it puts the
      // next header at the start of a line.
      if (at < envelope.size() && envelope[at] == '\n') ++at;
    } else {
      payload = next_line(at);
    }
    if (header.value("type", "") == "event") {
      // Other item types were stepped over with their payload. An event that is not a JSON object
      // is skipped, and the loop goes on to the next item.
      Json event = json::parse_value_text(payload);
      if (event.is_object()) capture_report_event(event_from_json(event));
    }
  }
}

void record_bridge_breadcrumb(const Json& breadcrumb) {
  if (breadcrumb.is_object()) report_client().add_breadcrumb(breadcrumb_from_json(breadcrumb));
}

}  // namespace vestrano::telemetry
