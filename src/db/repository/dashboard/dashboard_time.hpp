#pragma once
// Calendar days of the dashboard: the date-range rule of its commands and the
// turning of local date-times into the UTC texts that the stored times are
// compared with. Local time is the C library's zone (TZ), the same zone that
// SQLite's 'localtime' modifier uses in the dashboard's statements.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/time.hpp"

namespace vestrano::db::dashboard {

using Days = std::chrono::sys_days;

// A wall-clock date and time of the local zone; `time` counts from midnight.
struct LocalDateTime {
  Days date;
  std::chrono::microseconds time{0};
  friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

struct DashboardDateRange {
  Days from;
  Days to;
  Days end;            // the day after `to`
  Days previous_from;  // the period of equal length before `from`
  Days previous_to;
};

// A zero-padded "YYYY-MM-DD" real calendar date.
std::optional<Days> parse_date(std::string_view text);
std::string format_date(Days day);
// "YYYY-MM" of the month of `day`.
std::string format_month(Days day);

// From and to as dates, to not before from and at most 731 days after it.
std::optional<DashboardDateRange> parse_dashboard_range(std::string_view from, std::string_view to);

// The UTC instant of a local wall-clock time: the earlier one when it occurs
// twice, the hour after when it falls into a skipped hour, and the time read
// as UTC when neither maps.
UtcTime local_to_utc(LocalDateTime local);
// local_to_utc of the local midnight that begins `day`, as a database time text.
std::string local_midnight_text(Days day);
// The current local date and time.
LocalDateTime local_now();
// The local date and time of an instant.
LocalDateTime to_local(UtcTime t);

// 1 = Monday ... 7 = Sunday.
unsigned iso_weekday(Days day);

}  // namespace vestrano::db::dashboard
