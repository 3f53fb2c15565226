#pragma once
// The error-report service's endpoint and a small libcurl sender of envelopes.
// Reports never go through the marketplace request policy: one POST per
// envelope, short time-outs, no redirects, nothing retried.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/app_error.hpp"

namespace vestrano::telemetry {

// The environment variable that overrides the configured report endpoint.
inline constexpr const char* kReportDsnVariable = "VESTRANO_SENTRY_DSN";

struct ReportDsn {
  std::string text;        // as configured
  std::string scheme;      // "https" (or "http" for a loopback service)
  std::string public_key;  // the user part of the address
  std::string host;        // host and optional port
  std::string path;        // any path before the project id, without trailing "/"
  std::string project_id;  // digits

  std::string envelope_url() const;
  std::string auth_header() const;
};

// Reads an endpoint "scheme://public_key@host[:port][/path]/project_id".
Result<ReportDsn> parse_report_dsn(std::string_view text);

// The endpoint to use: the environment variable when set, else the configured one.
std::string resolve_report_dsn(std::string_view configured);

// One blocking POST of an envelope. Answers the HTTP status, or the transport
// failure. Used directly by the crash watcher; the sender below uses it too.
Result<long> post_envelope(const ReportDsn& dsn, std::string_view envelope, std::chrono::seconds timeout);

// A background thread that sends queued envelopes in order. The queue is
// bounded; while the service asks to back off (HTTP 429) envelopes are dropped.
class EnvelopeSender {
 public:
  explicit EnvelopeSender(ReportDsn dsn);
  // Drops what is still queued and abandons a request in flight.
  ~EnvelopeSender();
  EnvelopeSender(const EnvelopeSender&) = delete;
  EnvelopeSender& operator=(const EnvelopeSender&) = delete;

  void enqueue(std::string envelope);
  // Waits until everything queued so far was sent (or dropped); false on time-out.
  bool flush(std::chrono::milliseconds timeout);

 private:
  void run();

  ReportDsn dsn_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};
  std::chrono::steady_clock::time_point blocked_until_{};
  std::thread thread_;
};

}  // namespace vestrano::telemetry
