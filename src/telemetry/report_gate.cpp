/*
 * Decides whether a report goes out and completes the ones that do. before_send checks consent,
 * the reports-off tag and, below Fatal, the throttle; it then merges in the command breadcrumbs
 * and the user, and scrubs last so that the merged data is scrubbed too. The user, the breadcrumb
 * queue and the throttle each have their own mutex, and no two are held at once. The monotonic
 * clock drives the throttle, the wall clock stamps breadcrumbs.
 */
#include "telemetry/report_gate.hpp"

#include <algorithm>

#include "telemetry/scrub.hpp"

namespace vestrano::telemetry {

std::string_view first_line(std::string_view text) {
  auto end = text.find('\n');
  if (end == std::string_view::npos) return text;
  if (end > 0 && text[end - 1] == '\r') --end;
  return text.substr(0, end);
}

ReportGate::ReportGate(MonoClock mono, WallClock wall) : mono_(std::move(mono)), wall_(std::move(wall)) {}

void ReportGate::set_user(std::int32_t owner_id) {
  std::lock_guard guard(user_lock_);
  user_ = owner_id;
}

void ReportGate::clear_user() {
  std::lock_guard guard(user_lock_);
  user_.reset();
}

std::optional<std::int32_t> ReportGate::user() const {
  std::lock_guard guard(user_lock_);
  return user_;
}

Breadcrumb ReportGate::command_breadcrumb(std::string_view command) const {
  Breadcrumb crumb;
  crumb.timestamp = wall_();
  crumb.type = "default";
  crumb.level = ReportLevel::Info;
  crumb.category = "command";
  crumb.message = std::string(command);
  return crumb;
}

void ReportGate::push_command_breadcrumb(Breadcrumb crumb) {
  std::lock_guard guard(crumb_lock_);
  if (crumbs_.size() >= kCommandBreadcrumbLimit) crumbs_.pop_front();
  crumbs_.push_back(std::move(crumb));
}

bool ReportGate::throttle_lets_through(const ReportEvent& event) {
  std::string key;
  auto tag = event.tags.find("context");
  if (tag != event.tags.end()) key = tag->second;
  key += '|';
  // The last exception's value wins over the message: context "sync" with the text "Timeout\nid 7"
  // gives the key "sync|Timeout".
  if (!event.exceptions.empty() && event.exceptions.back().value)
    key += first_line(*event.exceptions.back().value);
  else if (event.message)
    key += first_line(*event.message);

  std::lock_guard guard(throttle_lock_);
  auto now = mono_();
  // Expired keys go first, so a key still found is a duplicate. A dropped duplicate does not renew
  // its time: the same error can pass again 300 seconds after the last one let through.
  std::erase_if(recent_, [&](const auto& item) { return now - item.second >= kDuplicateWindow; });
  if (recent_.contains(key)) return false;
  // The window opens with a report let through: 20 pass, and the 21st within 3600 seconds is
  // refused without its key being recorded.
  if (!window_start_ || now - *window_start_ >= kThrottleWindow) {
    window_start_ = now;
    count_ = 1;
  } else if (count_ >= kReportsPerWindow) {
    return false;
  } else {
    ++count_;
  }
  recent_[key] = now;
  return true;
}

std::optional<ReportEvent> ReportGate::before_send(ReportEvent event) {
  if (!enabled()) return std::nullopt;
  if (event.tags.contains(std::string(kReportsOffTag))) return std::nullopt;
  if (event.level != ReportLevel::Fatal && !throttle_lets_through(event)) return std::nullopt;
  {
    std::lock_guard guard(crumb_lock_);
    event.breadcrumbs.insert(event.breadcrumbs.end(), crumbs_.begin(), crumbs_.end());
  }
  if (event.breadcrumbs.size() > 1)
    std::stable_sort(event.breadcrumbs.begin(), event.breadcrumbs.end(),
                     [](const Breadcrumb& a, const Breadcrumb& b) { return a.timestamp < b.timestamp; });
  // A known owner replaces the event's own user entirely, leaving just the id.
  if (auto owner = user()) {
    ReportUser only_id;
    only_id.id = std::to_string(*owner);
    event.user = std::move(only_id);
  }
  return scrub_report_event(std::move(event));
}

}  // namespace vestrano::telemetry
