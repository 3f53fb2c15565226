#pragma once
// Timestamps. The program keeps three text forms:
//  - database values: UTC with milliseconds and "Z"   (2026-12-16T19:06:51.123Z)
//  - RFC 3339 UTC with the offset "+00:00", fraction only when non-zero
//                                                     (2026-12-16T19:06:51.123456+00:00)
//  - local time with its offset, for the journal        (2026-12-16T20:06:51.123+01:00)
//    (fraction as in the RFC 3339 UTC form)
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace vestrano {

using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

UtcTime now_utc();

// "YYYY-MM-DDTHH:MM:SS.mmmZ" (truncated to milliseconds).
std::string format_db_time(UtcTime t);
// "YYYY-MM-DDTHH:MM:SSZ" (truncated to whole seconds). Always UTC, whatever the
// system's zone: fmt's chrono formatting of a system_clock time reads the
// local zone, so stamps are written through this instead.
std::string format_utc_seconds(UtcTime t);
// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff]+00:00": three or six fraction digits, none when zero.
std::string format_rfc3339(UtcTime t);
// Local time of the system's zone with the numeric offset; the fraction as in
// format_rfc3339 (none, three or six digits, the shortest that is exact).
std::string format_local_rfc3339(UtcTime t);
// The system's zone as the C library sees it: `TZ` when set to a known zone,
// else /etc/localtime. Every local text and date of the program comes from it.
const date::time_zone* system_zone();
// Makes Europe/Warsaw the program's zone when `TZ` is not set: the seller's
// days, shifts, invoice dates and file names are Polish ones, also on a
// machine whose clock runs in UTC (a server, a container). A `TZ` that is set
// is kept. Call it once at start, before any thread starts.
void use_warsaw_zone_unless_set();
// The calendar date of `t` in the system's local zone, "YYYY-MM-DD".
std::string local_date(UtcTime t);
// The calendar date of `t` in Europe/Warsaw, "YYYY-MM-DD".
std::string warsaw_date(UtcTime t);

// Reads RFC 3339: "YYYY-MM-DD", "T" (or "t" or a space), "HH:MM:SS", an optional
// fraction of any length (kept to microseconds), then "Z", "z" or "+HH:MM"/"-HH:MM".
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace vestrano
