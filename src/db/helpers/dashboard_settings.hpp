#pragma once
// The validity rule of the stored dashboard settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestrano::db {

struct DashboardWorkDay {
  std::uint8_t weekday = 0;
  bool enabled = false;
  std::string start;
  std::string end;
};

struct DashboardMoney {
  std::int64_t amount_minor = 0;
  std::string currency;
};

struct DashboardSettings {
  std::vector<DashboardWorkDay> work_hours;
  std::int32_t low_stock_threshold = 0;
  std::string display_currency;
  std::optional<DashboardMoney> monthly_revenue_goal;
};

bool is_accepted_dashboard_currency(std::string_view code);
bool dashboard_settings_valid(const DashboardSettings& settings);

}  // namespace vestrano::db
