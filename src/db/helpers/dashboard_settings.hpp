#pragma once
// The dashboard's display currencies and the validity rule, defaults and
// storage of the owner's dashboard settings.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "records/dashboard.hpp"

namespace vestrano::db {

class Connection;

// Exactly the eleven upper-case codes PLN, EUR, USD, GBP, CHF, CZK, HUF, SEK,
// DKK, NOK and RON, compared byte for byte.
bool is_dashboard_currency(std::string_view code);
// Seconds of the day of an "HH:MM" text (two digits, ":", two digits; hour
// 00-23, minute 00-59); none for anything else.
std::optional<int> work_time_seconds(std::string_view hhmm);
// Seven days Monday to Sunday in order, times "HH:MM" with start before end
// (enabled or not), threshold 1 to 999, a dashboard currency and a goal above
// 0 in a dashboard currency.
bool validate_dashboard_settings(const records::DashboardSettings& settings);
// Monday to Friday 08:00-16:00, the weekend off 09:00-13:00, threshold 5, PLN,
// no goal.
records::DashboardSettings default_dashboard_settings();

// The owner's stored settings; the defaults when none are stored, or when the
// stored text does not read or is not valid (with a "[dashboard] " line).
Result<records::DashboardSettings> load_dashboard_settings(Connection& conn, std::int64_t owner);
// Upserts the settings' JSON text under "dashboard_settings"; no validation.
Status store_dashboard_settings(Connection& conn, std::int64_t owner, const records::DashboardSettings& settings);

}  // namespace vestrano::db
