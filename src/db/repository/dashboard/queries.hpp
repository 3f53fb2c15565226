#pragma once
// The dashboard's figures, each computed on one connection for one owner from
// the stored orders, offers, shipments, returns and pickups. They only read.
// A refused argument fails with a plain message (the command checks the same
// rules first); a failing statement carries its Polish operation text.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "db/repository/dashboard/dashboard_time.hpp"
#include "records/dashboard.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::dashboard {

// Where a moment falls in the owner's working week; instants are local.
struct ShiftWindow {
  records::DashboardShiftState state = records::DashboardShiftState::DayOff;
  std::optional<LocalDateTime> today_start;
  std::optional<LocalDateTime> today_end;
  LocalDateTime since;
  std::optional<LocalDateTime> next_start;
  friend bool operator==(const ShiftWindow&, const ShiftWindow&) = default;
};

// The local start and end of the day `today` + k, when it has valid hours.
std::optional<std::pair<LocalDateTime, LocalDateTime>> work_day_hours(const std::vector<records::WorkDay>& hours,
                                                                      Days today, int k);
ShiftWindow shift_window(const std::vector<records::WorkDay>& hours, LocalDateTime now);
records::ShiftWindowText format_shift_window(const ShiftWindow& window);

// The voivodeship of a two- or three-digit Polish postal prefix.
std::optional<records::Voivodeship> voivodeship_of_postal_prefix(std::string_view digits);

Result<records::DashboardToday> query_dashboard_today(Connection& conn, std::int64_t owner,
                                                      const std::string& currency, LocalDateTime now);
Result<records::DashboardSales> query_dashboard_sales(Connection& conn, std::int64_t owner,
                                                      const records::DashboardRangeParams& params);
Result<records::DashboardMonthly> query_dashboard_monthly(Connection& conn, std::int64_t owner,
                                                          const records::DashboardMonthlyParams& params, Days today);
Result<records::DashboardOrderHours> query_dashboard_order_hours(Connection& conn, std::int64_t owner,
                                                                 const records::DashboardOrderHoursParams& params);
Result<records::DashboardTopOffers> query_dashboard_top_offers(Connection& conn, std::int64_t owner,
                                                               const records::DashboardTopOffersParams& params);
Result<records::DashboardRegions> query_dashboard_regions(Connection& conn, std::int64_t owner,
                                                          const records::DashboardRangeParams& params);

}  // namespace vestrano::db::dashboard
