// The ledger run of a seller with years of stock pushes behind it: 1,000,000
// successful offer pushes over 2,000 offers (ten to a product), and each timed
// run applies 100 new orders that sell 100 different offers. Every sold
// offer asks whether it was pushed after its sale, inside the run's write
// transaction, so the cost of that question must not grow with the history.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/sqlite.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

// Seeding and `add_orders` divide these counts by one another in whole numbers. 2000 / 10 gives
// 200 products, and 2000 / 100 gives the step of 20 between sold offers, so a new value should
// keep both divisions exact.
constexpr int kOffers = 2000;
constexpr int kOffersPerProduct = 10;
// The size of the history follows from three of these constants: 10,000 events × 10 products × 10
// offers is 1,000,000 pushed rows. Spread over 2,000 offers, that is 500 past pushes for each one.
constexpr int kPushEvents = 10000;
constexpr int kProductsPerEvent = 10;  // each product's ten offers: 100 pushes an event
constexpr int kSoldPerRun = 100;

// Owns a temporary directory and the database in it for one benchmark. The constructor seeds the
// history once, and each `add_orders` call then adds to the same database, so ledger rows pile up
// from run to run.
struct HistoryDb {
  std::filesystem::path dir;
  Db db;
  // Number of the last order added. It carries on across runs, so the external ids go Z-1 to
  // Z-100, then Z-101 onwards, and never repeat.
  std::int64_t orders = 0;

  HistoryDb() {
    // The process id keeps two benchmark processes running at once out of each other's database.
    // Anything left under the same name is deleted before the new one is opened.
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-ledger-history-bench-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = *open_database_pool((dir / "vestrano.sqlite3").string());
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    const auto products = kOffers / kOffersPerProduct;
    // Offers 1 to 10 belong to product 1, 11 to 20 to product 2, and so on. Events walk the
    // products in tens and wrap at 200: row i = 1234 lands on event 124 and product 35, and event
    // 21 is back at products 1 to 10. The last event lies 10,000 × 2.6 hours, about 1,083 days,
    // after the start three years ago, so every push is older than a sale made an hour ago. The
    // huge product quantity keeps the sales from using up the stock.
    auto done = conn.execute_batch(fmt::format(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');"
        "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'allegro', 'sklep');"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
        " INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) SELECT i, 1, 'Kubek ' || i, 'K-' || i,"
        " 100000000 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {1} - 1)"
        " INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
        " SELECT i + 1, 1, 1, 'B' || i, 'Kubek', '', 'active', 1000, 10 FROM n;"
        "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
        " SELECT 1, 1 + (id - 1) / {2}, id FROM offers;"
        // Three years of pushes, oldest first, each event a few hours after the last.
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {3})"
        " INSERT INTO warehouse_events (id, owner_id, type, manual_stock, at) SELECT i, 1, 'correction', 1,"
        " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 2.6) || ' hours') FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {4} - 1)"
        " INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " SELECT 1, 1 + i / {5}, 1 + ((i / {5}) * {5} + i % {5}) % {0}, 'Kubek', 'K', 10, 10 FROM n;"
        "INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, account, quantity,"
        " status, sent_at)"
        " SELECT 1, p.event_id, p.product_id, l.offer_id, 'allegro', 'sklep', 10, 'success', e.at"
        " FROM warehouse_event_products p JOIN warehouse_events e ON e.id = p.event_id"
        " JOIN warehouse_product_offers l ON l.product_id = p.product_id;"
        "COMMIT;",
        products, kOffers, kOffersPerProduct, kPushEvents, kPushEvents * kProductsPerEvent, kProductsPerEvent));
    if (!done) throw std::runtime_error(done.error().full_text());
    (void)warehouse::save_warehouse_sync_mode(conn, 1, records::StockSyncMode::OnOrders);
    (void)conn.execute("ANALYZE");
  }
  ~HistoryDb() {
    // Members are destroyed only after this body ends, so the handle is dropped by hand here;
    // otherwise the directory would be deleted while this object still held the database open.
    db = Db();
    std::filesystem::remove_all(dir);
  }

  // 100 new orders, each of one line on its own offer, sold an hour ago.
  void add_orders(int run) {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch("BEGIN");
    // The inserts share one transaction, so the orders of a run appear together and are not
    // committed one by one.
    for (int i = 0; i < kSoldPerRun; ++i) {
      (void)conn.execute("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                         " customer_name, customer_city, amount_minor) VALUES (1, 1, ?1,"
                         " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour'), 'to-ship', 'InPost', 'Anna', 'Kraków', 100)",
                         {fmt::format("Z-{}", ++orders)}, Caching::Cached);
      // Must be read before the item is inserted, because that insert changes the connection's
      // last row id.
      const auto id = conn.last_insert_rowid();
      // Run 0 sells offers 0, 20, ... 1980 and run 1 sells 37, 57, ... 1997, 17. The step of 20
      // keeps the 100 offers of a run apart and on different products. Over five runs the
      // remainders modulo 20 are 0, 17, 14, 11 and 8, so no offer is sold twice.
      const auto offer = (run * 37 + i * (kOffers / kSoldPerRun)) % kOffers;
      (void)conn.execute("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (?1, ?2, 'x', 1)",
                         {id, fmt::format("B{}", offer)}, Caching::Cached);
    }
    (void)conn.execute_batch("COMMIT");
  }
};

void BM_LedgerRunOver1MPastPushes(benchmark::State& state) {
  HistoryDb h;
  {
    auto c = get_pooled_connection(h.db);
    // Counts the seeded rows instead of trusting the constants, so the report shows the history
    // the run really had; a failed query shows as 0.
    auto pushes = query_one_row(**c, "SELECT count(*) FROM warehouse_event_offers WHERE status = 'success'", {},
                                [](const Row& row) { return row.column_i64(0); });
    state.counters["past_pushes"] = static_cast<double>(pushes.value_or(0));
  }
  int run = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The increment means `run` already counts this batch when the ledger is checked below.
    h.add_orders(run++);
    auto c = get_pooled_connection(h.db);
    state.ResumeTiming();
    auto applied = warehouse::apply_order_stock_sync(**c, 1);
    if (!applied) state.SkipWithError(applied.error().full_text().c_str());
    else events += applied->size();
    state.PauseTiming();
    auto ledger = query_one_row(**c, "SELECT count(*) FROM warehouse_order_stock_ledger", {},
                                [](const Row& row) { return row.column_i64(0); });
    // Expects one ledger row for each order line ever added: 300 after the third run. Fewer would
    // mean that the timed call skipped work and its time says nothing.
    if (!ledger || *ledger != static_cast<std::int64_t>(run) * kSoldPerRun)
      state.SkipWithError("the run did not apply every new order");
    state.ResumeTiming();
  }
  state.counters["sold_offers"] = kSoldPerRun;
  state.counters["events"] = static_cast<double>(events);
}
// The count is fixed because each iteration leaves its orders and ledger rows behind, so a count
// chosen by the library would also change the data being measured.
BENCHMARK(BM_LedgerRunOver1MPastPushes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
