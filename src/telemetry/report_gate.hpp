#pragma once
// The seller's consent, the user attached to reports, the queue of command
// breadcrumbs and the throttle: everything that decides whether and how a
// report leaves the program.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/report_event.hpp"

namespace vestrano::telemetry {

// Present in the crash watcher's scope while reports are switched off.
inline constexpr std::string_view kReportsOffTag = "vestrano.reports_off";
inline constexpr std::size_t kCommandBreadcrumbLimit = 30;
inline constexpr std::uint32_t kReportsPerWindow = 20;
inline constexpr std::chrono::seconds kThrottleWindow{3600};
inline constexpr std::chrono::seconds kDuplicateWindow{300};

class ReportGate {
 public:
  using MonoClock = std::function<std::chrono::steady_clock::time_point()>;
  using WallClock = std::function<WallTime()>;
  explicit ReportGate(MonoClock mono = std::chrono::steady_clock::now, WallClock wall = std::chrono::system_clock::now);

  // Sets the consent flag; answers the previous value.
  bool exchange_enabled(bool enabled) { return enabled_.exchange(enabled); }
  bool enabled() const { return enabled_.load(); }

  void set_user(std::int32_t owner_id);
  void clear_user();
  std::optional<std::int32_t> user() const;

  // The breadcrumb of a command invocation, stamped now.
  Breadcrumb command_breadcrumb(std::string_view command) const;
  // Appends to the queue of the last 30 command breadcrumbs.
  void push_command_breadcrumb(Breadcrumb crumb);

  // The before-send decision: drops (consent off, reports-off tag, throttle,
  // duplicate), then adds the command breadcrumbs and the user and scrubs.
  std::optional<ReportEvent> before_send(ReportEvent event);

 private:
  bool throttle_lets_through(const ReportEvent& event);

  MonoClock mono_;
  WallClock wall_;
  std::atomic<bool> enabled_{true};

  mutable std::mutex user_lock_;
  std::optional<std::int32_t> user_;

  mutable std::mutex crumb_lock_;
  std::deque<Breadcrumb> crumbs_;

  std::mutex throttle_lock_;
  std::optional<std::chrono::steady_clock::time_point> window_start_;
  std::uint32_t count_ = 0;
  std::map<std::string, std::chrono::steady_clock::time_point> recent_;
};

// The first line of a text: up to the first "\n" or "\r\n", without it.
std::string_view first_line(std::string_view text);

}  // namespace vestrano::telemetry
