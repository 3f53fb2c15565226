#include "db/helpers/dashboard_settings.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vestrano::db {

namespace {
constexpr std::array<std::string_view, 11> kCurrencies{"PLN", "EUR", "USD", "GBP", "CHF", "CZK",
                                                       "HUF", "SEK", "DKK", "NOK", "RON"};

// Seconds of the day of an "HH:MM" text with hour 00-23 and minute 00-59.
std::optional<int> seconds_of_day(std::string_view t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (t.size() != 5 || t[2] != ':' || !digit(t[0]) || !digit(t[1]) || !digit(t[3]) || !digit(t[4]))
    return std::nullopt;
  int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 3600 + m * 60;
}
}  // namespace

bool is_accepted_dashboard_currency(std::string_view code) {
  return std::find(kCurrencies.begin(), kCurrencies.end(), code) != kCurrencies.end();
}

bool dashboard_settings_valid(const DashboardSettings& s) {
  if (s.work_hours.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    const auto& day = s.work_hours[i];
    if (day.weekday != i + 1) return false;
    auto start = seconds_of_day(day.start), end = seconds_of_day(day.end);
    if (!start || !end || *start >= *end) return false;
  }
  if (s.low_stock_threshold < 1 || s.low_stock_threshold > 999) return false;
  if (!is_accepted_dashboard_currency(s.display_currency)) return false;
  if (s.monthly_revenue_goal &&
      (s.monthly_revenue_goal->amount_minor <= 0 || !is_accepted_dashboard_currency(s.monthly_revenue_goal->currency)))
    return false;
  return true;
}

}  // namespace vestrano::db
