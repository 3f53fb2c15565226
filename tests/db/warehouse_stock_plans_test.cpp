// The statements that change many products' stock or links at once, read
// at a seller's size: every statement the ledger run (new orders, their
// cancellations), a stock event over many products and a catalogue
// import's swap send is planned from the changed rows, each found by its
// key; none walks the owner's products, links, orders or ledger per change.
// The size is a parameter of the fixture; the plan is what is checked,
// never the time.
#include <gtest/gtest.h>

#include <set>
#include <sqlite3.h>
#include <tuple>

#include <fmt/format.h>

#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using testing::exec;
using testing::ok;
using testing::scalar;
using testing::value_of;

constexpr int kProducts = 20000;  // the seller's catalogue
constexpr int kOrders = 500;      // each sells one offer of its own product
constexpr int kCancelled = 25;

// The tables a statement must never walk per change: the owner's rows of
// any of them, read whole (a SCAN, or a search on the owner alone).
const char* const kKeyed[] = {"warehouse_products", "warehouse_product_offers", "orders", "order_items",
                              "offers", "warehouse_order_stock_ledger", "warehouse_order_stock_ledger_products",
                              "warehouse_order_stock_ledger_replaced", "warehouse_event_products",
                              "warehouse_event_offers"};

// The statements in the order a seller's day sends them: the ledger runs
// (new orders, then their cancellations), a stock event, an import's swap.
// One is checked a test, those before it sent unchecked, so that each test
// stays short.
enum class PlanStep { OrderRuns, StockEvent, CatalogueImport };
constexpr const char* kPlanStepNames[] = {"order_runs", "stock_event", "catalogue_import"};
void PrintTo(PlanStep step, std::ostream* out) { *out << kPlanStepNames[static_cast<int>(step)]; }

// With and without the statistics of ANALYZE (a seller's file may hold
// them, and they turn the planner to other roads), and one step a test.
class StockPlans : public testing::OwnersDbTest, public ::testing::WithParamInterface<std::tuple<bool, PlanStep>> {
 protected:
  void SetUp() override {
    OwnersDbTest::SetUp();
    testing::add_account(conn(), 1, 11, "allegro", "sklep");
    testing::add_account(conn(), 2, 21, "allegro", "inny");
    // Owner 1: kProducts products, each linked to one offer (every tenth
    // as a pair, every hundredth in a set with the next product); owner 2
    // a few of the same.
    exec(conn(), fmt::format(
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0} + 50)"
                     " INSERT INTO warehouse_products (id, owner_id, name, sku, quantity)"
                     " SELECT i, 1 + (i > {0}), 'Kubek ' || i, 'K-' || i, 1000 FROM n;"
                     "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                     " SELECT p.id, p.owner_id, a.id, 'O' || p.id, p.name, '', 'active', 1000, 10 FROM warehouse_products p"
                     " JOIN accounts a ON a.owner_id = p.owner_id;"
                     "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                     " SELECT owner_id, id, id FROM offers;"
                     "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                     " SELECT owner_id, id, id FROM offers WHERE id % 10 = 0;"
                     "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                     " SELECT owner_id, id + 1, id FROM offers WHERE id % 100 = 1 AND id < {0} - 100;"
                     "COMMIT;",
                     kProducts));
    ok(save_warehouse_sync_mode(conn(), 1, records::StockSyncMode::OnOrders));
  }
  void analyse_if_asked() {
    if (std::get<0>(GetParam())) exec(conn(), "ANALYZE");
  }

  void add_orders() {
    exec(conn(), fmt::format(
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})"
                     " INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                     " customer_name, customer_city, amount_minor) SELECT 1, a.id, 'Z' || i,"
                     " '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna', 'Kraków', 100 FROM n"
                     " JOIN accounts a ON a.owner_id = 1;"
                     "INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                     " SELECT o.id, 'O' || (1 + (o.id * 7) % {1}), 'Kubek', 1 + o.id % 3 FROM orders o"
                     " WHERE o.owner_id = 1;"
                     "COMMIT;",
                     kOrders, kProducts));
  }

  // Every data statement `run` sends that reads or writes the tables
  // above, with its plan; a statement planned to walk one of them whole
  // for the owner fails. `owner_wide` names the tables the caller replaces
  // or reads whole on purpose (an import's swap replaces the owner's
  // catalogue and rewrites its ledger once, not per change).
  template <class F>
  void expect_keyed_plans(F&& run, std::vector<std::string> owner_wide = {}) {
    // A statement is traced again at each trigger program it starts: each is read once.
    const auto traced = testing::traced(conn(), run);
    const std::set<std::string> statements(traced.begin(), traced.end());
    int checked = 0;
    for (const auto& sql : statements) {
      const auto verb = sql.substr(0, sql.find_first_of(" \n("));
      if (verb != "SELECT" && verb != "INSERT" && verb != "UPDATE" && verb != "DELETE" && verb != "WITH") continue;
      bool touches = false;
      for (const char* table : kKeyed) touches = touches || sql.find(table) != std::string::npos;
      // The staging an import reads whole is its own, and gone after its swap.
      if (!touches || sql.find("temp.warehouse_import_") != std::string::npos) continue;
      auto plan = query_row_list(conn(), "EXPLAIN QUERY PLAN " + sql, {},
                                 [](const Row& r) { return r.column_text(3); });
      ASSERT_TRUE(plan.has_value()) << sql << "\n" << plan.error().full_text();
      ++checked;
      std::string text;
      for (const auto& line : *plan) text += line + "\n";
      for (const auto& line : *plan) {
        // "SCAN x ..." reads x whole; "SEARCH x ... (owner_id=?)" reads the owner's rows of x whole.
        const bool scan = line.rfind("SCAN ", 0) == 0;
        const bool by_owner = line.rfind("SEARCH ", 0) == 0 && line.ends_with("(owner_id=?)");
        if (!scan && !by_owner) continue;
        const auto from = line.find(' ') + 1;
        const auto name = line.substr(from, line.find(' ', from) - from);
        for (const char* table : kKeyed) {
          if (std::find(owner_wide.begin(), owner_wide.end(), table) != owner_wide.end()) continue;
          const std::string t = table;
          bool named = name == t;
          // An alias of the table, as the statement names it.
          for (const auto& form : {" " + t + " " + name + " ", " " + t + " AS " + name + " "})
            named = named || (name != t && sql.find(form) != std::string::npos);
          if (named) ADD_FAILURE() << t << " (as " << name << ") walked whole:\n" << sql << "\n" << text;
        }
      }
    }
    EXPECT_GT(checked, 0);
  }

  // `run` with its plans checked when it is this test's step, or only run.
  template <class F>
  void send(PlanStep step, F&& run, std::vector<std::string> owner_wide = {}) {
    if (step == std::get<1>(GetParam())) expect_keyed_plans(std::forward<F>(run), std::move(owner_wide));
    else run();
  }
};

TEST_P(StockPlans, EveryStatementThatChangesManyProductsFindsEachByItsKey) {
  const PlanStep step = std::get<1>(GetParam());
  add_orders();
  analyse_if_asked();
  {
    SCOPED_TRACE("the run that takes the new orders off stock");
    send(PlanStep::OrderRuns, [&] { EXPECT_EQ(value_of(apply_order_stock_sync(conn(), 1)).size(), 1u); });
  }
  ASSERT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger WHERE state = 'applied'"), kOrders);
  exec(conn(), fmt::format("UPDATE orders SET status = 'cancelled' WHERE owner_id = 1 AND id % {} = 0",
                           kOrders / kCancelled));
  {
    SCOPED_TRACE("the run that gives cancellations back");
    send(PlanStep::OrderRuns,
         [&] { EXPECT_EQ(value_of(apply_order_stock_sync(conn(), 1)).size(), std::size_t{kCancelled}); });
  }
  if (step == PlanStep::OrderRuns) return;
  {
    SCOPED_TRACE("a stock event over many products");
    StockChangeMap changes;
    for (int i = 1; i <= 1000; ++i) changes[i * 7] = -1;
    send(PlanStep::StockEvent,
         [&] { value_of(record_stock_event(conn(), 1, records::EventType::Delivery, changes, false)); });
  }
  if (step == PlanStep::StockEvent) return;
  {
    SCOPED_TRACE("a catalogue import's swap");
    const auto taken = scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger_products lp JOIN"
                                      " warehouse_order_stock_ledger l ON l.order_id = lp.order_id");
    const std::string file =
        R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"Kubek","sku":"K",)"
        R"("ean":null,"quantity":5,"lowStockThreshold":0,"syncStock":true}],"yards":[]})";
    send(
        PlanStep::CatalogueImport,
        [&] {
          auto imported =
              import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images", BackupSource{-1, file}, file.size());
          ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
        },
        // What the swap replaces or keeps of the owner, once.
        {"warehouse_products", "warehouse_product_offers", "warehouse_order_stock_ledger",
         "warehouse_order_stock_ledger_products", "warehouse_order_stock_ledger_replaced"});
    // Every product row of the ledger is kept per product, and none names a product gone.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger_replaced"), taken);
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger_products"), 0);
  }
}

// The virtual machine steps of every statement `run` sends through `c`
// (trigger programs included): a count of the rows read and written that no
// machine's speed changes.
template <class F>
std::int64_t machine_steps(Connection& c, F&& run) {
  // A kept statement's count runs on over its earlier runs until read.
  for (sqlite3_stmt* kept = sqlite3_next_stmt(c.handle(), nullptr); kept; kept = sqlite3_next_stmt(c.handle(), kept))
    sqlite3_stmt_status(kept, SQLITE_STMTSTATUS_VM_STEP, 1);
  std::int64_t steps = 0;
  sqlite3_trace_v2(
      c.handle(), SQLITE_TRACE_PROFILE,
      [](unsigned, void* total, void* stmt, void*) {
        *static_cast<std::int64_t*>(total) +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
      },
      &steps);
  run();
  sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
  return steps;
}

// The ledger job for one new order (its due check and its run) reads the
// same rows whether the seller has a few hundred orders behind them or ten
// times as many, one in twenty of them cancelled and given back: each of
// its statements starts from the changed orders and finds every row by its
// key. Counted in the machine's steps, with and without the statistics of
// ANALYZE, and its plans read too.
class LedgerJobCost : public StockPlans {};

TEST_P(LedgerJobCost, TheLedgerJobForOneNewOrderCostsTheSameOverYearsOfOrders) {
  std::int64_t history = 0;
  const auto add_history = [&](int count) {
    exec(conn(), fmt::format(
                     "BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT {0} UNION ALL SELECT i + 1 FROM n WHERE i < {1})"
                     " INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                     " customer_name, customer_city, amount_minor) SELECT i, 1, a.id, 'H' || i,"
                     " '2025-01-01T10:00:00.000Z', CASE WHEN i % 50 = 7 THEN 'cancelled' ELSE 'shipped' END,"
                     " 'InPost', 'Anna', 'Kraków', 100 FROM n JOIN accounts a ON a.owner_id = 1;"
                     "WITH RECURSIVE n(i) AS (SELECT {0} UNION ALL SELECT i + 1 FROM n WHERE i < {1})"
                     " INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                     " SELECT i, CASE WHEN i % 100 = 3 THEN 'X' || i ELSE 'O' || (1 + (i * 7) % {2}) END, 'Kubek',"
                     " 1 + i % 3 FROM n;"
                     "COMMIT;",
                     history + 1, history + count, kProducts));
    history += count;
    value_of(apply_order_stock_sync(conn(), 1));
    exec(conn(), fmt::format("UPDATE orders SET status = 'cancelled' WHERE owner_id = 1 AND id % 20 = 0 AND id <= {}",
                             history));
    // The waiting ones: cancelled before they were taken, or sold through
    // an offer the program does not know.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending"), history / 50 + history / 100);
    value_of(apply_order_stock_sync(conn(), 1));
  };
  const auto one_new_order = [&] {
    const std::int64_t id = ++history;
    exec(conn(), fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status,"
                             " courier_name, customer_name, customer_city, amount_minor) SELECT {0}, 1, id, 'N{0}',"
                             " '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Anna', 'Kraków', 100 FROM accounts"
                             " WHERE owner_id = 1;"
                             "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES ({0}, 'O{1}',"
                             " 'Kubek', 2)",
                             id, 1 + (id * 13) % kProducts));
    std::vector<std::int64_t> events;
    const auto steps = machine_steps(conn(), [&] { events = value_of(run_order_stock_ledger(conn(), 1)); });
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(value_of(is_order_stock_sync_due(conn(), 1)));
    return steps;
  };
  add_history(400);
  analyse_if_asked();
  const auto few = one_new_order();
  add_history(3600);
  analyse_if_asked();
  const auto many = one_new_order();
  ASSERT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger WHERE state = 'reversed'"), 200);
  EXPECT_LE(many, few + few / 10) << "steps with 400 orders behind: " << few << ", with 4,000: " << many;
  {
    SCOPED_TRACE("the plans of the job for one more new order");
    expect_keyed_plans([&] { one_new_order(); });
  }
  // A waiting order is taken once what it waited for changes: its
  // cancellation undone, the offer it was sold through synchronised.
  exec(conn(), "UPDATE orders SET status = 'to-ship' WHERE id = 57");
  exec(conn(), "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
               " SELECT 1, id, 'X103', 'Nowa', '', 'active', 1000, 10 FROM accounts WHERE owner_id = 1");
  EXPECT_TRUE(value_of(is_order_stock_sync_due(conn(), 1)));
  value_of(run_order_stock_ledger(conn(), 1));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_ledger WHERE order_id IN (57, 103)"), 2);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_order_stock_pending WHERE order_id IN (57, 103)"), 0);
  EXPECT_FALSE(value_of(is_order_stock_sync_due(conn(), 1)));
}

INSTANTIATE_TEST_SUITE_P(Statistics, StockPlans,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(PlanStep::OrderRuns, PlanStep::StockEvent,
                                                                                 PlanStep::CatalogueImport)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Analysed_" : "Plain_") +
                                  kPlanStepNames[static_cast<int>(std::get<1>(info.param))];
                         });

INSTANTIATE_TEST_SUITE_P(Statistics, LedgerJobCost, ::testing::Combine(::testing::Bool(), ::testing::Values(PlanStep::OrderRuns)),
                         [](const auto& info) { return std::string(std::get<0>(info.param) ? "Analysed" : "Plain"); });

}  // namespace
}  // namespace vestrano::db::warehouse
