#pragma once
// The one stored snapshot of NBP table A in `exchange_rates`, shared by all
// owners (the rates are public).
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {

class Connection;

struct StoredRate {
  std::string currency;
  std::string mid;  // decimal text, PLN per unit
  friend bool operator==(const StoredRate&, const StoredRate&) = default;
};

struct StoredRates {
  std::string tableNo;
  std::string effectiveDate;
  std::string fetchedAt;
  std::vector<StoredRate> rates;  // ascending code
  friend bool operator==(const StoredRates&, const StoredRates&) = default;
};

// The snapshot, or none when the table is empty.
Result<std::optional<StoredRates>> load_exchange_rates(Connection& conn);
// Replaces every row in one immediate transaction: the table holds the new
// snapshot or, after a failure, the previous one.
Status replace_exchange_rates(Connection& conn, const StoredRates& rates);

}  // namespace vestrano::db
