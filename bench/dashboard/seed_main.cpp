// vestrano-dashboard-seed: writes a generated history for an owner into a
// program database (migrating it first), for the end-to-end run's data folder
// before the program starts. A test tool; the program has no such command.
//   vestrano-dashboard-seed <database file> [orders]
#include <cstdio>
#include <cstdlib>

#include "core/error_report.hpp"
#include "dashboard/generator.hpp"
#include "db/pool.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: vestrano-dashboard-seed <database file> [orders]\n", stderr);
    return 2;
  }
  auto db = vestrano::db::open_database_pool(argv[1]);
  if (!db) {
    vestrano::print_error_line(db.error().full_text());
    return 1;
  }
  auto conn = vestrano::db::get_pooled_connection(*db);
  if (!conn) return 1;
  vestrano::bench::HistorySpec spec;
  spec.orders = argc > 2 ? std::atoi(argv[2]) : 6000;
  spec.lines = spec.orders * 3 / 2;
  spec.offers = 400;
  spec.accounts = 3;
  spec.years = 2;
  spec.first_integration_id = 100;  // the fake vendor server's first integration
  if (auto ok = vestrano::bench::generate_history(**conn, spec); !ok) {
    vestrano::print_error_line(ok.error().full_text());
    return 1;
  }
  return 0;
}
