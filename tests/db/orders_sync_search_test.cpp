// The orders search after a change of one order, saved by a synchronisation
// batch or written by another writer that sets every column of the row: a
// change of a searched text (name, city, e-mail, platform id, a line's offer,
// name or SKU) is found at once and its old text no longer is; a change of
// anything else leaves the order's search entry, and the index behind it,
// exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using testing::scalar;
using testing::text_scalar;
using Externals = std::vector<std::string>;

SyncedOrder stored_order(std::string external_id, std::string name, std::string city, std::string email,
                         std::vector<SyncedOrderItem> items) {
  SyncedOrder o;
  o.external_id = std::move(external_id);
  o.ordered_at = "2026-11-20T09:00:00.000Z";
  o.status = ShipmentStatus::ToShip;
  o.courier_code = "inpost";
  o.courier_name = "InPost Paczkomat";
  o.customer_name = std::move(name);
  o.customer_city = std::move(city);
  o.customer_email = std::move(email);
  o.amount_minor = 8900;
  o.delivery_method = "InPost Paczkomat";
  o.delivery_cost_minor = 1299;
  o.payment_status = "unpaid";
  o.items = std::move(items);
  return o;
}

// Three stored orders; the cases change the first, "ZM-1". The other two
// share some of its words, so that a search that lost or kept too much
// shows.
std::vector<SyncedOrder> stored_orders() {
  return {
      stored_order("ZM-1", "Barbara Kwiatkowska", "Zakopane", "bkwiat@poczta.test",
                   {{"OF-501", "Kubek gliniany", std::nullopt, std::nullopt, "KG-77", 1, 3900},
                    {"OF-502", "Talerz gliniany", std::nullopt, std::nullopt, "TG-12", 1, 5000}}),
      stored_order("ZM-2", "Barbara Lis", "Sanok", "blis@poczta.test",
                   {{"OF-600", "Miska drewniana", std::nullopt, std::nullopt, "MD-3", 2, 2500}}),
      stored_order("ZM-3", "Tomasz Wrona", "Zakopane", "twrona@poczta.test",
                   {{"OF-700", "Kubek szklany", std::nullopt, std::nullopt, "KS-9", 1, 2900}}),
  };
}

struct Case {
  const char* name;
  std::function<void(SyncedOrder&)> change;
  std::vector<std::pair<std::string, Externals>> finds;  // a search and the orders it finds afterwards
  bool text_changes;  // the order's searched text is another afterwards
  bool in_batch = true;  // a batch finds its orders by the platform id: it never changes it
};

class OrdersSyncSearch : public ::testing::TestWithParam<bool> {
 protected:
  // One database migrated for the suite; each case starts from a copy of it,
  // so that a case costs its own writes rather than the whole schema's.
  static void SetUpTestSuite() {
    template_dir_ = new testing::TempDir;
    auto pool = open_database_pool(template_dir_->file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    template_ = new Db(*pool);
  }
  static void TearDownTestSuite() {
    delete template_;
    template_ = nullptr;
    delete template_dir_;
    template_dir_ = nullptr;
  }

  // Stores the orders on a fresh database and returns the connection.
  void open() {
    dir_.emplace();
    const auto file = dir_->file("vestrano.sqlite3");
    {
      ASSERT_NE(template_, nullptr);
      auto from = get_pooled_connection(*template_);
      ASSERT_TRUE(from.has_value());
      auto copied = from->connection().execute("VACUUM INTO ?1", {file});
      ASSERT_TRUE(copied.has_value()) << copied.error().full_text();
    }
    auto pool = open_database_pool(file);
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), 1);
    account_ = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (auto& o : stored_orders()) batch.emplace_back(account_, std::move(o));
    auto saved = upsert_synced_orders(conn(), 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
  }
  void close() {
    conn_.reset();
    db_.reset();
    dir_.reset();
  }
  Connection& conn() { return **conn_; }

  // Writes the changed order as another writer does: every column of the
  // order row and of its lines set, changed or not.
  void write_outside_a_batch(const SyncedOrder& o) {
    const auto id = scalar(conn(), "SELECT id FROM orders WHERE external_id = 'ZM-1'");
    ASSERT_TRUE(conn()
                    .execute("UPDATE orders SET external_id = ?2, status = ?3, courier_code = ?4, courier_name = ?5, "
                             "customer_name = ?6, customer_city = ?7, customer_email = ?8, amount_minor = ?9, "
                             "has_payment = ?10, has_invoice = ?11 WHERE id = ?1",
                             {id, o.external_id, code(o.status), o.courier_code, o.courier_name, o.customer_name,
                              o.customer_city, o.customer_email, o.amount_minor, o.has_payment, o.has_invoice})
                    .has_value());
    auto line_ids = query_row_list(conn(), "SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id", {id},
                                   [](const Row& row) { return row.column_i64(0); });
    ASSERT_TRUE(line_ids.has_value());
    ASSERT_EQ(line_ids->size(), o.items.size());
    for (std::size_t i = 0; i < o.items.size(); ++i) {
      const auto& item = o.items[i];
      ASSERT_TRUE(conn()
                      .execute("UPDATE order_items SET offer_id = ?2, offer_name = ?3, sku = ?4, quantity = ?5, "
                               "unit_price_minor = ?6 WHERE id = ?1",
                               {(*line_ids)[i], item.offer_id, item.offer_name, item.sku, item.quantity,
                                item.unit_price_minor})
                      .has_value());
    }
  }

  Externals search(const std::string& text) {
    records::GetOrdersParams p;
    p.courier = "all";
    p.pageSize = 50;
    p.search = text;
    auto page = query_orders_page(conn(), 1, p);
    EXPECT_TRUE(page.has_value()) << page.error().full_text();
    Externals out;
    if (!page) return out;
    for (const auto& row : page->rows)
      out.push_back(text_scalar(conn(), "SELECT external_id FROM orders WHERE id = " + row.id));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every entry of the search, and the index records behind them.
  std::string entries() {
    return text_scalar(conn(), "SELECT group_concat(rowid || '=' || search_norm, ' | ') FROM "
                               "(SELECT rowid, search_norm FROM orders_fts ORDER BY rowid)");
  }
  std::string index_records() {
    return text_scalar(conn(), "SELECT group_concat(id || ':' || hex(block), ',') FROM "
                               "(SELECT id, block FROM orders_fts_data ORDER BY id)");
  }

  static inline testing::TempDir* template_dir_ = nullptr;
  static inline Db* template_ = nullptr;
  std::optional<testing::TempDir> dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t account_ = 0;
};

TEST_P(OrdersSyncSearch, ASearchFindsExactlyTheOrdersWhoseTextsMatchAfterAChange) {
  const bool batch = GetParam();
  const Case cases[] = {
      {"the buyer's name",
       [](SyncedOrder& o) { o.customer_name = "Celina Sokołowska"; },
       {{"sokolowska", {"ZM-1"}}, {"kwiatkowska", {}}, {"barbara", {"ZM-2"}}, {"celina", {"ZM-1"}}},
       true},
      {"the buyer's city",
       [](SyncedOrder& o) { o.customer_city = "Sanok"; },
       {{"sanok", {"ZM-1", "ZM-2"}}, {"zakopane", {"ZM-3"}}},
       true},
      {"the buyer's e-mail",
       [](SyncedOrder& o) { o.customer_email = "celina@skrzynka.test"; },
       {{"skrzynka", {"ZM-1"}}, {"bkwiat", {}}, {"poczta", {"ZM-2", "ZM-3"}}},
       true},
      {"the e-mail removed",
       [](SyncedOrder& o) { o.customer_email = std::nullopt; },
       {{"bkwiat", {}}, {"kwiatkowska", {"ZM-1"}}},
       true},
      {"the platform's order id",
       [](SyncedOrder& o) { o.external_id = "NR-88"; },
       {{"nr-88", {"NR-88"}}, {"zm-1", {}}},
       true,
       false},
      {"a line's name",
       [](SyncedOrder& o) { o.items[0].offer_name = "Dzbanek szklany"; },
       {{"dzbanek", {"ZM-1"}}, {"kubek", {"ZM-3"}}, {"szklany", {"ZM-1", "ZM-3"}}, {"gliniany", {"ZM-1"}}},
       true},
      {"a line's SKU",
       [](SyncedOrder& o) { o.items[1].sku = "DZ-40"; },
       {{"dz-40", {"ZM-1"}}, {"tg-12", {}}, {"kg-77", {"ZM-1"}}},
       true},
      {"a line's offer",
       [](SyncedOrder& o) { o.items[0].offer_id = "OF-999"; },
       {{"of-999", {"ZM-1"}}, {"of-501", {}}},
       true},
      {"the status, payment, amounts and a line's quantity",
       [](SyncedOrder& o) {
         o.status = ShipmentStatus::Shipped;
         o.has_payment = true;
         o.payment_status = "paid";
         o.amount_minor = 12800;
         o.items[0].quantity = 2;
         o.items[0].unit_price_minor = 4450;
       },
       {{"kwiatkowska", {"ZM-1"}}, {"kubek", {"ZM-1", "ZM-3"}}, {"kg-77", {"ZM-1"}}, {"zakopane", {"ZM-1", "ZM-3"}}},
       false},
      {"the courier and the invoice flag",
       [](SyncedOrder& o) {
         o.courier_code = "dpd";
         o.courier_name = "DPD Kurier";
         o.has_invoice = true;
       },
       {{"barbara", {"ZM-1", "ZM-2"}}, {"bkwiat", {"ZM-1"}}},
       false},
  };
  for (const auto& c : cases) {
    if (batch && !c.in_batch) continue;
    SCOPED_TRACE(c.name);
    open();
    const auto entries_before = entries();
    const auto index_before = index_records();
    auto changed = stored_orders().front();
    c.change(changed);
    if (batch) {
      auto saved = upsert_synced_orders(conn(), 1, {{account_, changed}}, {});
      ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
      EXPECT_EQ(saved->updated, 1u);
    } else {
      write_outside_a_batch(changed);
    }
    for (const auto& [text, expected] : c.finds) EXPECT_EQ(search(text), expected) << "search: " << text;
    EXPECT_TRUE(conn().execute("INSERT INTO orders_fts (orders_fts) VALUES ('integrity-check')").has_value());
    if (c.text_changes) {
      EXPECT_NE(entries(), entries_before);
      EXPECT_EQ(entries(), text_scalar(conn(), "SELECT group_concat(id || '=' || search_norm, ' | ') FROM "
                                               "(SELECT id, search_norm FROM v_orders_search ORDER BY id)"));
    } else {
      // Nothing searched changed: neither the entry nor the index was
      // rewritten. (A line's new quantity may put its words at another place
      // of the text the view builds; the entry keeps the same words.)
      EXPECT_EQ(entries(), entries_before);
      EXPECT_EQ(index_records(), index_before);
    }
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders_fts_stale"), 0);
    close();
  }
}

INSTANTIATE_TEST_SUITE_P(SavedOrWritten, OrdersSyncSearch, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InASyncBatch") : std::string("OutsideABatch");
                         });

}  // namespace
}  // namespace vestrano::db::orders
