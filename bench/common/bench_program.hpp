#pragma once
// The program started in a benchmark's own process on a data folder of its
// own, signed in as owner 1 with one account on each marketplace (two on
// Allegro), and a client on its loopback WebSocket. It runs as many I/O and
// blocking threads as the program itself does (the tests' harness runs two
// of each). The folder outlives a restart and goes with the program at the
// end.
#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "integration/harness.hpp"

namespace vestrano::bench {

class BenchProgram {
 public:
  explicit BenchProgram(const std::string& name) : dir(testing::make_temp_dir(name)) {
    start();
    app->sign_in_owner("1");
    auto conn = connection();
    if (auto added = conn->execute_batch(
            "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES "
            "(1, 1, 'allegro', 'sklep-glowny'), (1, 2, 'allegro', 'outlet'), (1, 3, 'erli', 'sklep'), "
            "(1, 4, 'inpost_merchant', 'magazyn')");
        !added)
      throw std::runtime_error(added.error().full_text());
    auto ids = db::query_row_list(conn.connection(), "SELECT id FROM accounts WHERE owner_id = 1 ORDER BY id", {},
                                  [](const db::Row& row) { return row.column_i64(0); });
    if (!ids) throw std::runtime_error(ids.error().full_text());
    accounts = std::move(*ids);
  }
  // The next start on a data folder an earlier program left (its process
  // ended without removing it): seeded already, signed in again.
  struct Reopen {};
  BenchProgram(Reopen, std::filesystem::path existing) : dir(std::move(existing)) {
    start();
    app->sign_in_owner("1");
  }
  ~BenchProgram() {
    client.reset();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  // A connection of the program's pool (for seeding and changing the data).
  db::PooledConnection connection() {
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    if (!conn) throw std::runtime_error(conn.error().full_text());
    return std::move(*conn);
  }
  // The client, once the data is seeded.
  void connect() { client = app->client(); }
  // Ends the program and starts it again on the same data: nothing it kept
  // in memory survives, the connections and their statements are new. The
  // memory it freed goes back to the system, so that the new one touches
  // fresh memory (a page fault on each first touch) as after a real start.
  void restart() {
    client.reset();
    app.reset();
    malloc_trim(0);
    start();
    connect();
  }

  std::filesystem::path dir;
  std::unique_ptr<testing::TestApp> app;
  std::unique_ptr<testing::Client> client;
  std::vector<std::int64_t> accounts;  // the four accounts, in the order above

 private:
  void start() {
    testing::TestApp::Options options;
    options.data_dir = dir;
    options.adjust = [](app::AppOptions& program) {
      const app::AppOptions defaults;
      program.io_threads = defaults.io_threads;
      program.blocking_threads = defaults.blocking_threads;
    };
    app = std::make_unique<testing::TestApp>(std::move(options));
  }
};

}  // namespace vestrano::bench
