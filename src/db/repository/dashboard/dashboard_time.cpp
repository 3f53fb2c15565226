#include "db/repository/dashboard/dashboard_time.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

namespace vestrano::db::dashboard {

namespace {
using namespace std::chrono;

constexpr auto kMicrosPerSecond = 1'000'000LL;

bool digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The UTC offset of the local zone at an instant (seconds east of UTC).
long offset_at(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

// Whether the UTC second `t` shows the wall-clock second `wall` locally.
bool shows(std::time_t t, std::int64_t wall) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  return timegm(&tm) == wall;
}

// The earliest UTC second that shows the wall-clock second `wall`.
std::optional<std::time_t> earliest_instant(std::int64_t wall) {
  std::optional<std::time_t> best;
  // Zone changes happen at most once a day: the offsets a day before and a day
  // after (and at the guess itself) hold every candidate.
  for (std::int64_t probe : {wall - 86400, wall, wall + 86400}) {
    auto t = static_cast<std::time_t>(wall - offset_at(static_cast<std::time_t>(probe)));
    if (shows(t, wall) && (!best || t < *best)) best = t;
  }
  return best;
}
}  // namespace

std::optional<Days> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  year_month_day ymd{year(std::stoi(std::string(y))), month(static_cast<unsigned>(std::stoi(std::string(m)))),
                     day(static_cast<unsigned>(std::stoi(std::string(d))))};
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd);
}

std::string format_date(Days day) {
  year_month_day ymd(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::string format_month(Days day) {
  year_month_day ymd(day);
  return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

std::optional<DashboardDateRange> parse_dashboard_range(std::string_view from_text, std::string_view to_text) {
  auto from = parse_date(from_text);
  if (!from) return std::nullopt;
  auto to = parse_date(to_text);
  if (!to) return std::nullopt;
  auto span = (*to - *from).count();
  if (span < 0 || span > 731) return std::nullopt;
  // Dates of four-digit years never reach the limits of the calendar type.
  return DashboardDateRange{*from, *to, *to + days(1), *from - days(span + 1), *from - days(1)};
}

UtcTime local_to_utc(LocalDateTime local) {
  auto seconds = duration_cast<std::chrono::seconds>(local.time);
  auto fraction = local.time - duration_cast<microseconds>(seconds);
  std::int64_t wall = duration_cast<std::chrono::seconds>(local.date.time_since_epoch()).count() + seconds.count();
  auto instant = earliest_instant(wall);
  if (!instant) instant = earliest_instant(wall + 3600);
  if (!instant) return UtcTime(microseconds(wall * kMicrosPerSecond)) + fraction;
  return UtcTime(microseconds(static_cast<std::int64_t>(*instant) * kMicrosPerSecond)) + fraction;
}

std::string local_midnight_text(Days day) { return format_db_time(local_to_utc({day, {}})); }

LocalDateTime to_local(UtcTime t) {
  auto secs = floor<std::chrono::seconds>(t);
  auto fraction = t - secs;
  std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  auto wall = static_cast<std::int64_t>(timegm(&tm));
  auto date = floor<days>(sys_seconds(std::chrono::seconds(wall)));
  auto tod = std::chrono::seconds(wall) - duration_cast<std::chrono::seconds>(date.time_since_epoch());
  return {date, duration_cast<microseconds>(tod) + fraction};
}

LocalDateTime local_now() { return to_local(now_utc()); }

unsigned iso_weekday(Days day) { return weekday(day).iso_encoding(); }

}  // namespace vestrano::db::dashboard
