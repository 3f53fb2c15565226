#pragma once
// A seeded generator of a seller's history, written straight into the
// schema's tables: accounts, offers, orders over the last years with their
// lines and delivery addresses, NBP rates, and a few shipments, returns and a
// courier pickup. Used by the dashboard benchmarks and to seed the end-to-end
// run's database.
#include <cstdint>

#include "core/app_error.hpp"
#include "core/time.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::bench {

struct HistorySpec {
  std::int32_t owner = 1;
  std::uint32_t seed = 42;
  int orders = 100'000;
  int lines = 150'000;  // at least one per order
  int offers = 10'000;
  int accounts = 5;
  int years = 3;
  UtcTime now = now_utc();  // the newest order is a little before this
  // The first account: the one the vendor server lists for the owner.
  std::int64_t first_integration_id = 1;
  const char* first_platform = "allegro";
  const char* first_account = "demo-allegro";
};

// Writes the history in one transaction; the owner row is created when missing.
Status generate_history(db::Connection& conn, const HistorySpec& spec);

}  // namespace vestrano::bench
