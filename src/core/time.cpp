/*
 * Turns microsecond UTC times into text and reads them back. The timestamp formats share split,
 * which breaks a time into calendar fields; the local one first moves the time into the zone that
 * system_zone picks, then takes the same path. That zone depends on the TZ environment variable,
 * looked up on each call, so use_warsaw_zone_unless_set has to run before the local forms for its
 * default to count. Parsing walks the text from left to right and gives no value at the first
 * departure from the expected form.
 */
#include "core/time.hpp"

#include "core/local_offset.hpp"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <string_view>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

namespace vestrano {
namespace {

using namespace std::chrono;

struct Parts {
  int year;
  unsigned month, day, hour, minute, second;
  long long micros;
};

// Rounds down to the day, not toward zero, so the time of day is never negative even before 1970:
// one microsecond before the epoch splits into 1969-12-31 23:59:59 and 999999 micros.
Parts split(sys_time<microseconds> t) {
  auto day_point = floor<days>(t);
  year_month_day ymd{day_point};
  hh_mm_ss<microseconds> hms{t - day_point};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
          unsigned(hms.hours().count()), unsigned(hms.minutes().count()),
          unsigned(hms.seconds().count()), hms.subseconds().count()};
}

std::string date_time_text(const Parts& p) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour, p.minute,
                     p.second);
}

std::string offset_text(seconds offset) {
  auto total = offset.count();
  char sign = total < 0 ? '-' : '+';
  // The sign is taken off before dividing, so that hours and minutes both come out positive: -5400
  // seconds gives "-01:30".
  if (total < 0) total = -total;
  return fmt::format("{}{:02}:{:02}", sign, total / 3600, total % 3600 / 60);
}

// Reads exactly `n` decimal digits at `pos`. The range is checked first, so a caller may ask past
// the end and get false; after a false answer `out` is not to be used.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

UtcTime now_utc() { return floor<microseconds>(system_clock::now()); }

std::string format_db_time(UtcTime t) {
  Parts p = split(t);
  return fmt::format("{}.{:03}Z", date_time_text(p), p.micros / 1000);
}

std::string format_utc_seconds(UtcTime t) { return date_time_text(split(t)) + "Z"; }

// The shortest exact fraction: none, three or six digits.
std::string fraction_text(long long micros) {
  // 120000 gives ".120", 123456 gives ".123456" and 50 gives ".000050"; the zero padding keeps
  // each digit in its place.
  if (micros == 0) return {};
  if (micros % 1000 == 0) return fmt::format(".{:03}", micros / 1000);
  return fmt::format(".{:06}", micros);
}

std::string format_rfc3339(UtcTime t) {
  Parts p = split(t);
  return date_time_text(p) + fraction_text(p.micros) + "+00:00";
}

// The system's zone as the C library sees it: `TZ` when it names a zone the
// database knows (with or without the leading ':'), else /etc/localtime. The
// date library's own current_zone() reads only /etc/localtime, so without this
// a program started with TZ set would take dates from one zone here and from
// another in SQLite's 'localtime' and the program clock.
const date::time_zone* system_zone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    if (name.front() == ':') name.remove_prefix(1);
    try {
      return date::locate_zone(name);
    } catch (const std::exception&) {
      // Not a zone name (a POSIX rule such as "CET-1CEST"): fall back below.
    }
  }
  // Reached when TZ is unset or empty, and when the lookup above threw.
  return date::current_zone();
}

std::string format_local_rfc3339(UtcTime t) {
  auto zoned = date::make_zoned(system_zone(), t);
  auto info = zoned.get_info();
  // The local clock reading is wrapped as if it were a UTC time only because split takes that
  // type; the offset is written separately from the zone's info for `t`, so summer and winter time
  // each get their own.
  Parts p = split(sys_time<microseconds>{zoned.get_local_time().time_since_epoch()});
  return date_time_text(p) + fraction_text(p.micros) + offset_text(info.offset);
}

namespace {
std::string zone_date(const date::time_zone* zone, UtcTime t) {
  auto local = date::make_zoned(zone, t).get_local_time();
  year_month_day ymd{floor<days>(sys_time<microseconds>{local.time_since_epoch()})};
  return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}
}  // namespace

std::string local_date(UtcTime t) { return zone_date(system_zone(), t); }

// Changes the process environment, which must not happen while another thread may be reading it
// with getenv.
void use_warsaw_zone_unless_set() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') return;
  ::setenv("TZ", "Europe/Warsaw", 1);
  // Makes the C library take up the new value now; localtime_r is not required to look at TZ again
  // by itself.
  tzset();
}

std::string warsaw_date(UtcTime t) { return zone_date(date::locate_zone("Europe/Warsaw"), t); }

int local_utc_offset_minutes(UtcTime t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(t));
  std::tm tm{};
  tzset();
  // A time the C library cannot convert counts as offset 0. The result is east of UTC: 3600
  // seconds gives 60.
  if (!localtime_r(&seconds, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff / 60);
}

std::optional<std::string> local_zone_name() {
  const char* tz = std::getenv("TZ");
  try {
    // Only an unset TZ asks for the machine's own zone; one that is set but empty goes on to the
    // test below and yields no name.
    if (tz == nullptr) return std::string(date::current_zone()->name());
    std::string_view name = tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    // An empty TZ is UTC to the C library, and a path is no zone name.
    if (name.empty() || name.front() == '/') return std::nullopt;
    return std::string(date::locate_zone(name)->name());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<UtcTime> parse_rfc3339(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // The length test stands before the first direct index, and the fixed positions up to 18 read
  // below rely on it.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  std::size_t pos = 19;
  long long micros = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    // The weight of the first fraction digit in microseconds, divided by ten at each step: ".5"
    // gives 500000. After six digits it is 0, so ".1234567" gives 123456 and further digits are
    // read but add nothing.
    long long scale = 100000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      micros += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // A time without a zone is refused, since its instant would be unknown.
  if (pos >= s.size()) return std::nullopt;
  long long offset_seconds = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // Seconds to subtract from the written time to reach UTC: "20:06:51+01:00" gives 3600 and so
    // 19:06:51.
    offset_seconds = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // The fields have only been checked as digits so far; ok() rejects dates such as February 30,
  // and the test after it the hours, minutes and seconds.
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // A leap second (":60") is accepted as the last second of its minute.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  if (sec == 60) {
    sec = 59;
    micros = 999999;
  }
  auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + microseconds{micros} -
           seconds{offset_seconds};
  return floor<microseconds>(t);
}

}  // namespace vestrano
