#pragma once
// The dashboard's NBP rates: the stored snapshot of table A is served while it
// is under three hours old; otherwise table A is fetched again and replaces
// it. A failed fetch is no failure of the command: the stored snapshot (or
// nothing) comes back with refreshFailed.
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/time.hpp"
#include "db/jobs.hpp"
#include "db/repository/dashboard/exchange_rates.hpp"
#include "platforms/nbp/nbp_client.hpp"
#include "records/dashboard.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::dashboard {

// The first table's rates: codes trimmed and upper-cased, exactly three bytes
// and not PLN, ascending, the last of a repeated code kept; none when no rate
// is left.
std::optional<db::StoredRates> stored_rates_from_nbp(const std::vector<nbp::NbpTable>& tables, UtcTime now);
// Fetched at most three hours ago, and not in the future.
bool rates_are_fresh(std::string_view fetched_at, UtcTime now);
records::DashboardExchangeRates exchange_rates_result(const std::optional<db::StoredRates>& stored, bool updated,
                                                      bool refresh_failed);

// The whole command road; the error is the command's failure text.
Task<db::JobResult<records::DashboardExchangeRates>> get_dashboard_exchange_rates(Runtime& runtime, db::Db db,
                                                                                  const nbp::NbpClient& client);

}  // namespace vestrano::dashboard
