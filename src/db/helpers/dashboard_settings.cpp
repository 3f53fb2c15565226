/*
 * Keeps one owner's dashboard settings as a JSON text in a key-value table and decides which
 * settings are valid. Loading parses the stored text and then runs the validation, which relies on
 * the time parser and the currency check. Text that fails either step gives way to the defaults,
 * while a database failure is returned as an error. Storing does not validate, so a caller that
 * skips the check can write settings which the next load replaces with defaults.
 */
#include "db/helpers/dashboard_settings.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "db/hooks.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {
constexpr std::array<std::string_view, 11> kCurrencies{"PLN", "EUR", "USD", "GBP", "CHF", "CZK",
                                                       "HUF", "SEK", "DKK", "NOK", "RON"};
// Loading and storing share this key; with a different value, rows already stored would no longer
// be found and owners would get the defaults.
constexpr std::string_view kSettingsKey = "dashboard_settings";
}  // namespace

std::optional<int> work_time_seconds(std::string_view t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The length is tested first, so the indexing after it stays in range.
  if (t.size() != 5 || t[2] != ':' || !digit(t[0]) || !digit(t[1]) || !digit(t[3]) || !digit(t[4]))
    return std::nullopt;
  int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  // "08:30" gives 8 * 3600 + 30 * 60 = 30600. "24:00" is refused, so the latest time is "23:59",
  // 86340.
  return h * 3600 + m * 60;
}

bool is_dashboard_currency(std::string_view code) {
  return std::find(kCurrencies.begin(), kCurrencies.end(), code) != kCurrencies.end();
}

bool validate_dashboard_settings(const records::DashboardSettings& s) {
  if (s.workHours.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    const auto& day = s.workHours[i];
    // Weekdays count from 1, so index 0 must hold day 1; this also rules out duplicate and missing
    // days.
    if (day.weekday != i + 1) return false;
    auto start = work_time_seconds(day.start), end = work_time_seconds(day.end);
    // A range over midnight is refused: "22:00" to "06:00" compares 79200 with 21600.
    if (!start || !end || *start >= *end) return false;
  }
  if (s.lowStockThreshold < 1 || s.lowStockThreshold > 999) return false;
  if (!is_dashboard_currency(s.displayCurrency)) return false;
  if (s.monthlyRevenueGoal &&
      (s.monthlyRevenueGoal->amountMinor <= 0 || !is_dashboard_currency(s.monthlyRevenueGoal->currency)))
    return false;
  return true;
}

records::DashboardSettings default_dashboard_settings() {
  records::DashboardSettings s;
  for (std::uint8_t d = 1; d <= 7; ++d) {
    bool weekday = d <= 5;
    // The days off still get a start before their end, because validation tests the hours of
    // disabled days too.
    s.workHours.push_back({d, weekday, weekday ? "08:00" : "09:00", weekday ? "16:00" : "13:00"});
  }
  s.lowStockThreshold = 5;
  s.displayCurrency = "PLN";
  return s;
}

Result<records::DashboardSettings> load_dashboard_settings(Connection& conn, std::int64_t owner) {
  auto stored = query_optional_row(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2",
                                   {owner, kSettingsKey}, [](const Row& r) { return r.column_text(0); },
                                   Caching::Cached);
  if (!stored) return fail(std::move(stored.error()).context("odczyt ustawień dashboardu", TextOrigin::Fixed));
  // Two layers are unwrapped: the Result for a failed query, then the optional for an owner with
  // no stored row.
  if (!*stored) return default_dashboard_settings();
  auto settings = json::read<records::DashboardSettings>(std::string_view(**stored));
  if (!settings) {
    print_line("[dashboard] zapisane ustawienia nie wczytują się (" + settings.error().message +
               "), używam domyślnych");
    return default_dashboard_settings();
  }
  if (!validate_dashboard_settings(*settings)) {
    print_line("[dashboard] zapisane ustawienia są niepoprawne, używam domyślnych");
    return default_dashboard_settings();
  }
  return std::move(*settings);
}

Status store_dashboard_settings(Connection& conn, std::int64_t owner, const records::DashboardSettings& settings) {
  auto text = json::write_text(settings);
  // The whole JSON text is replaced on conflict, so fields are not merged with the stored ones.
  // The upsert needs a unique constraint on (owner_id, key).
  auto stored = conn.execute(
      "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
      {owner, kSettingsKey, text});
  if (!stored) return fail(std::move(stored.error()).context("zapis ustawień dashboardu", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::db
