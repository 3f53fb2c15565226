// Reading of the Retry-After header: delta-seconds or one of three date forms.
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>

#include "net/http_policy.hpp"

namespace vestrano::http {
namespace {

// Lower case, because month_index compares them with a lowered word; the position plus one is the
// month's number.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
// The short names serve RFC 2822 and asctime dates, the full names only RFC 850 ones. A name is
// checked for spelling, not against the date it stands beside.
constexpr std::array<std::string_view, 7> kDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 7> kFullDays = {"monday", "tuesday", "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to round down; year
  // -1 then falls in era -1 and yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 + 1 - 1 =
  // 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe 135080, so 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table unchecked; to_time tests the month before it
// calls this.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDaysIn[m - 1];
}

// A view of the text still unread, consumed from the front. Copying it is cheap and gives a way to
// look ahead. It owns no characters, so the parsed text must outlive it.
struct Cursor {
  std::string_view s;
  void skip_ws() {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }
  bool eat(char c) {
    if (!s.empty() && s.front() == c) {
      s.remove_prefix(1);
      return true;
    }
    return false;
  }
  // Takes at most `max` digits and leaves further ones for the next step to trip over: with 2 to 4
  // allowed, "12345" yields 1234 and leaves "5". With fewer than `min` nothing is consumed. The
  // callers ask for four at most, so `value` cannot overflow.
  std::optional<unsigned> digits(std::size_t min, std::size_t max, std::size_t* count = nullptr) {
    std::size_t n = 0;
    unsigned value = 0;
    while (n < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[n]))) {
      value = value * 10 + static_cast<unsigned>(s[n] - '0');
      ++n;
    }
    if (n < min) return std::nullopt;
    s.remove_prefix(n);
    if (count) *count = n;
    return value;
  }
  std::string_view word() {
    std::size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    auto w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
  }
};

// The whole word must match, so "Nov" and "NOV" give 11 while "November" gives none.
std::optional<unsigned> month_index(std::string_view word) {
  auto w = lower(word);
  for (unsigned i = 0; i < kMonths.size(); ++i)
    if (w == kMonths[i]) return i + 1;
  return std::nullopt;
}

template <std::size_t N>
bool in_list(std::string_view word, const std::array<std::string_view, N>& list) {
  auto w = lower(word);
  for (auto item : list)
    if (w == item) return true;
  return false;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
  std::int64_t offset_seconds = 0;  // local minus UTC
};

// In whole seconds: a four-digit year fits, where the clock's nanoseconds end
// in 2262.
using Seconds = std::chrono::sys_seconds;

std::optional<Seconds> to_time(const Civil& c) {
  // The month is tested before days_in_month runs, which relies on it.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month)) return std::nullopt;
  // Second 60 is let through for a leap second; 23:59:60 comes out as 00:00:00 of the next day.
  if (c.hour > 23 || c.minute > 59 || c.second > 60) return std::nullopt;
  // The offset is local minus UTC, so it is subtracted: 12:00 at +0200 becomes 10:00 UTC.
  std::int64_t secs = days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second -
                      c.offset_seconds;
  return Seconds(std::chrono::seconds(secs));
}

// Checks the shape only; the ranges are left to to_time. On false, `c` may be partly filled, so
// the callers drop it.
bool read_time(Cursor& cur, Civil& c, bool seconds_optional) {
  auto h = cur.digits(1, 2);
  if (!h || !cur.eat(':')) return false;
  auto m = cur.digits(2, 2);
  if (!m) return false;
  c.hour = *h;
  c.minute = *m;
  c.second = 0;
  if (cur.eat(':')) {
    auto s = cur.digits(2, 2);
    if (!s) return false;
    c.second = *s;
  } else if (!seconds_optional) {
    return false;
  }
  return true;
}

// RFC 2822 date-time, with its zone.
std::optional<Seconds> parse_rfc2822(std::string_view text) {
  Cursor cur{text};
  cur.skip_ws();
  // The weekday is optional. A copy reads ahead, and `cur` moves only once the word proves to be a
  // weekday.
  Cursor probe = cur;
  auto first = probe.word();
  if (!first.empty()) {
    if (!in_list(first, kDays)) return std::nullopt;
    cur = probe;
    cur.skip_ws();
    // An asctime date such as "Sun Nov 6" stops here for want of a comma and is left to
    // parse_asctime.
    if (!cur.eat(',')) return std::nullopt;
    cur.skip_ws();
  }
  Civil c{};
  auto day = cur.digits(1, 2);
  if (!day) return std::nullopt;
  c.day = *day;
  cur.skip_ws();
  auto mon = month_index(cur.word());
  if (!mon) return std::nullopt;
  c.month = *mon;
  cur.skip_ws();
  std::size_t ndigits = 0;
  auto year = cur.digits(2, 4, &ndigits);
  if (!year) return std::nullopt;
  c.year = *year;
  // Two digits: 49 becomes 2049 and 50 becomes 1950. Three digits count from 1900, so 100 becomes
  // 2000.
  if (ndigits == 2) c.year += c.year < 50 ? 2000 : 1900;
  else if (ndigits == 3) c.year += 1900;
  cur.skip_ws();
  if (!read_time(cur, c, true)) return std::nullopt;
  cur.skip_ws();
  if (cur.eat('+') || (!cur.s.empty() && cur.s.front() == '-')) {
    bool negative = cur.eat('-');
    auto zone = cur.digits(4, 4);
    if (!zone) return std::nullopt;
    // The zone is hhmm read as one number: 0530 is 530, so 5 * 3600 + 30 * 60 = 19800 seconds.
    std::int64_t off = (*zone / 100) * 3600 + (*zone % 100) * 60;
    c.offset_seconds = negative ? -off : off;
  } else {
    auto zone = lower(cur.word());
    static constexpr std::pair<std::string_view, int> kZones[] = {
        {"ut", 0}, {"gmt", 0}, {"z", 0}, {"est", -5}, {"edt", -4}, {"cst", -6},
        {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
    bool found = false;
    for (auto [name, hours] : kZones)
      if (zone == name) {
        c.offset_seconds = hours * 3600;
        found = true;
      }
    // A missing zone ends here too, since an empty word matches no name.
    if (!found) return std::nullopt;
  }
  cur.skip_ws();
  if (!cur.s.empty()) return std::nullopt;
  return to_time(c);
}

// "%A, %d-%b-%y %H:%M:%S GMT"
std::optional<Seconds> parse_rfc850(std::string_view text) {
  Cursor cur{text};
  if (!in_list(cur.word(), kFullDays) || !cur.eat(',')) return std::nullopt;
  cur.skip_ws();
  Civil c{};
  auto day = cur.digits(1, 2);
  if (!day || !cur.eat('-')) return std::nullopt;
  c.day = *day;
  auto mon = month_index(cur.word());
  if (!mon || !cur.eat('-')) return std::nullopt;
  c.month = *mon;
  auto year = cur.digits(2, 2);
  if (!year) return std::nullopt;
  // The century turns at 70 here, not at 50 as in parse_rfc2822: 69 is 2069 and 70 is 1970.
  c.year = *year < 70 ? 2000 + *year : 1900 + *year;
  cur.skip_ws();
  if (!read_time(cur, c, false)) return std::nullopt;
  cur.skip_ws();
  // Compared as written, so "gmt" is refused; the offset stays zero.
  if (cur.word() != "GMT") return std::nullopt;
  if (!cur.s.empty()) return std::nullopt;
  return to_time(c);
}

// "%a %b %e %H:%M:%S %Y"
std::optional<Seconds> parse_asctime(std::string_view text) {
  Cursor cur{text};
  if (!in_list(cur.word(), kDays)) return std::nullopt;
  cur.skip_ws();
  Civil c{};
  auto mon = month_index(cur.word());
  if (!mon) return std::nullopt;
  c.month = *mon;
  // The day may be padded with a blank, as in "Nov  6", so a run of blanks is skipped.
  cur.skip_ws();
  auto day = cur.digits(1, 2);
  if (!day) return std::nullopt;
  c.day = *day;
  cur.skip_ws();
  if (!read_time(cur, c, false)) return std::nullopt;
  cur.skip_ws();
  auto year = cur.digits(4, 4);
  if (!year) return std::nullopt;
  c.year = *year;
  if (!cur.s.empty()) return std::nullopt;
  // This form names no zone; with the offset left at zero it is read as UTC.
  return to_time(c);
}

}  // namespace

// None means no header or one that cannot be read; a date already past gives a zero delay instead.
// The result holds seconds and the nanoseconds beyond them.
std::optional<PolicyDuration> retry_after_delay(const HttpResponse& response,
                                                std::chrono::system_clock::time_point now) {
  auto raw = response.header("Retry-After");
  if (!raw) return std::nullopt;
  for (char ch : *raw) {
    auto c = static_cast<unsigned char>(ch);
    // One byte outside tab and printable ASCII rejects the whole value.
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  }
  std::string_view text = *raw;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      std::uint64_t seconds = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
      if (ec == std::errc() && ptr == digits.data() + digits.size()) return PolicyDuration{seconds, 0};
      // All digits but too large for 64 bits: given up here, not tried as a date.
      return std::nullopt;
    }
  }
  auto when = parse_rfc2822(text);
  if (!when) when = parse_rfc850(text);
  if (!when) when = parse_asctime(text);
  if (!when) return std::nullopt;
  // Compared in seconds: a date after 2262 turned into the clock's
  // nanoseconds would overflow. `when` is whole seconds, so it is past when
  // it is not after the whole second of now.
  const auto now_seconds = std::chrono::floor<std::chrono::seconds>(now);
  if (*when <= now_seconds) return PolicyDuration{0, 0};
  const auto whole = static_cast<std::uint64_t>((*when - now_seconds).count());
  const auto fraction = static_cast<std::uint32_t>(std::chrono::nanoseconds(now - now_seconds).count());
  // Without this return a whole-second `now` would yield a nanosecond part of 1'000'000'000, a
  // full second.
  if (fraction == 0) return PolicyDuration{whole, 0};
  // Borrows a second for the fraction: from 100.25 s to 110 s, whole is 10 and the result is 9 s
  // and 750'000'000 ns. `whole` is at least 1 here, so it cannot wrap.
  return PolicyDuration{whole - 1, 1'000'000'000 - fraction};
}

}  // namespace vestrano::http
