// The orders repository on a real migrated database: the synchronisation's
// save, the list page with its filters and counters, the details, the status
// change and the order side of the shipment tables.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/columns.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/repository/settings/orders_sync_interval.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using records::GetOrdersParams;
using records::OrderStatusFilter;
using testing::scalar;
using testing::text_scalar;

SyncedOrder make_order(std::string external_id, ShipmentStatus status = ShipmentStatus::ToShip) {
  SyncedOrder o;
  o.external_id = std::move(external_id);
  o.ordered_at = "2026-12-01T10:00:00.000Z";
  o.status = status;
  o.courier_code = "inpost";
  o.courier_name = "InPost Paczkomat";
  o.customer_name = "Anna Nowak";
  o.customer_city = "Kraków";
  o.customer_email = "anna@example.test";
  o.amount_minor = 6199;
  o.delivery_method = "InPost Paczkomat";
  o.delivery_cost_minor = 1299;
  o.delivery_name = "Anna Nowak";
  o.delivery_street = "ul. Długa 5";
  o.delivery_postal_code = "30-001";
  o.delivery_city = "Kraków";
  o.delivery_country = "PL";
  o.payment_status = "paid";
  o.payment_method = "ONLINE";
  o.items.push_back({"1700", "Kubek ceramiczny", std::nullopt, std::nullopt, "SKU-1", 1, 4900});
  return o;
}

class OrdersRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), 1);
    allegro_ = testing::add_account(conn(), 1, 11, "allegro", "sklep");
    erli_ = testing::add_account(conn(), 1, 12, "erli", "sklep-erli");
  }
  Connection& conn() { return **conn_; }

  SyncedOrdersSaveResult save(std::vector<std::pair<std::int64_t, SyncedOrder>> orders,
                              std::vector<OrdersSyncCursorUpdate> cursors = {}) {
    auto r = upsert_synced_orders(conn(), 1, orders, cursors);
    EXPECT_TRUE(r.has_value()) << r.error().full_text();
    return r.value_or(SyncedOrdersSaveResult{});
  }
  std::int64_t order_id(std::string_view external) {
    return scalar(conn(), fmt::format("SELECT id FROM orders WHERE external_id = '{}'", external));
  }
  records::OrdersPage page(GetOrdersParams params) {
    auto r = query_orders_page(conn(), 1, params);
    EXPECT_TRUE(r.has_value()) << r.error().full_text();
    return r.value_or(records::OrdersPage{});
  }
  // Another database in the test's folder, with the owner and the accounts of
  // this one.
  std::pair<Db, PooledConnection> fresh_database(const std::string& name) {
    auto pool = open_database_pool(dir_.file(name));
    EXPECT_TRUE(pool.has_value()) << pool.error().full_text();
    auto c = get_pooled_connection(*pool);
    EXPECT_TRUE(c.has_value());
    testing::sign_in(**c, 1);
    EXPECT_EQ(testing::add_account(**c, 1, 11, "allegro", "sklep"), allegro_);
    EXPECT_EQ(testing::add_account(**c, 1, 12, "erli", "sklep-erli"), erli_);
    return std::pair{*pool, std::move(*c)};
  }

  testing::TempDir dir_;
  testing::CapturedLines lines_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t allegro_ = 0;
  std::int64_t erli_ = 0;
};

TEST_F(OrdersRepository, FirstSaveStoresTheOrderWithLinesDetailsHistoryAndCursor) {
  auto o = make_order("A-1");
  o.pickup_point_id = "KRA01M";  // no label: the id serves as the label
  o.items.push_back({"1701", "Świeca", "https://img/1701.jpg", std::nullopt, std::nullopt, 0, 1299});
  o.history.push_back({"2026-12-01T10:05:00.000Z", "orderDetails.history.events.paid", "Płatność online"});
  o.extra["confirmedAt"] = "\"2026-12-01T10:06:00.000Z\"";
  auto r = save({{allegro_, o}}, {{allegro_, "evt-1"}});
  EXPECT_EQ(r.inserted, 1u);
  EXPECT_EQ(r.updated, 0u);
  EXPECT_TRUE(r.failed.empty());
  const auto id = order_id("A-1");
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM order_items WHERE order_id = {}", id)), 2);
  EXPECT_EQ(scalar(conn(), "SELECT quantity FROM order_items WHERE offer_id = '1701'"), 1);  // 0 becomes 1
  // The order carries its lines' quantity, and its search entry holds them.
  EXPECT_EQ(scalar(conn(), "SELECT items_quantity FROM orders"), 2);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"swieca\"*'"), 1);
  EXPECT_EQ(text_scalar(conn(), "SELECT pickup_point_label FROM order_details"), "KRA01M");
  EXPECT_EQ(text_scalar(conn(), "SELECT external_order_id FROM order_details"), "A-1");
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(label_key, ',') FROM (SELECT label_key FROM order_history ORDER BY at)"),
            "orderDetails.history.events.created,orderDetails.history.events.paid");
  EXPECT_EQ(text_scalar(conn(), "SELECT orders_sync_cursor FROM accounts WHERE platform = 'allegro'"), "evt-1");
  EXPECT_EQ(scalar(conn(), "SELECT orders_synced_at IS NOT NULL FROM accounts WHERE platform = 'allegro'"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT orders_synced_at IS NULL FROM accounts WHERE platform = 'erli'"), 1);
}

TEST_F(OrdersRepository, SecondSaveUpdatesInPlaceAndNeverMovesTheStatusBack) {
  struct Case {
    ShipmentStatus stored, reported, expected;
  };
  const Case cases[] = {
      {ShipmentStatus::Cancelled, ShipmentStatus::Unpaid, ShipmentStatus::Cancelled},
      {ShipmentStatus::Shipped, ShipmentStatus::ToShip, ShipmentStatus::Shipped},
      {ShipmentStatus::ToShip, ShipmentStatus::Shipped, ShipmentStatus::Shipped},
      {ShipmentStatus::Unpaid, ShipmentStatus::ToShip, ShipmentStatus::ToShip},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string ext = "S-" + std::to_string(n++);
    SCOPED_TRACE(ext);
    auto o = make_order(ext, c.stored);
    o.extra["a"] = "1";
    save({{allegro_, o}});
    ASSERT_TRUE(conn().execute("UPDATE orders SET has_shipping = 1 WHERE external_id = ?1", {ext}).has_value());
    auto again = make_order(ext, c.reported);
    again.items = {{"1800", "Koc", std::nullopt, std::nullopt, std::nullopt, 3, 32900}};
    again.extra["b"] = "2";
    auto r = save({{allegro_, again}});
    EXPECT_EQ(r.updated, 1u);
    const auto id = order_id(ext);
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM orders WHERE id = {}", id)),
              code(c.expected));
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT has_shipping FROM orders WHERE id = {}", id)), 1);
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT group_concat(offer_id) FROM order_items WHERE order_id = {}", id)),
              "1800");
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM order_history WHERE order_id = {}", id)), 1);
    EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT extra FROM order_details WHERE order_id = {}", id)),
              R"({"a":1,"b":2})");
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 4);
}

TEST_F(OrdersRepository, OneBadOrderIsSkippedAndHoldsBackOnlyItsAccountsCursor) {
  auto bad = make_order("BAD");
  bad.amount_minor = -1;  // refused by the schema
  auto r = save({{allegro_, make_order("A-1")}, {allegro_, bad}, {erli_, make_order("E-1")}},
                {{allegro_, "evt-9"}, {erli_, "cur-9"}});
  EXPECT_EQ(r.inserted, 2u);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].external_id, "BAD");
  EXPECT_EQ(r.failed[0].account_id, allegro_);
  EXPECT_NE(r.failed[0].message.find("dopisanie zamówienia BAD"), std::string::npos) << r.failed[0].message;
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders WHERE external_id = 'BAD'"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_history"), 2);  // nothing of the bad order stays
  EXPECT_EQ(scalar(conn(), "SELECT orders_sync_cursor IS NULL FROM accounts WHERE platform = 'allegro'"), 1);
  EXPECT_EQ(text_scalar(conn(), "SELECT orders_sync_cursor FROM accounts WHERE platform = 'erli'"), "cur-9");
  auto lines = lines_.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("[db] orders/sync: zamówienie BAD pominięte: ", 0), 0u) << lines[0];
  EXPECT_FALSE(conn().in_transaction());
}

// A batch builds the search entries of its orders once, before it commits:
// afterwards every entry holds its order's text as it is now, the full-text
// index agrees with its entries, and nothing of the batch's upkeep stays.
TEST_F(OrdersRepository, ASavedBatchLeavesEverySearchEntryAsItsOrderIs) {
  auto entries = [&] {
    return text_scalar(conn(), "SELECT group_concat(rowid || '=' || search_norm, ' | ') FROM "
                               "(SELECT rowid, search_norm FROM orders_fts ORDER BY rowid)");
  };
  auto expected = [&] {
    return text_scalar(conn(), "SELECT group_concat(id || '=' || search_norm, ' | ') FROM "
                               "(SELECT id, search_norm FROM v_orders_search ORDER BY id)");
  };
  auto renamed = make_order("A-1");
  renamed.customer_name = "Zofia Wrona";
  auto relined = make_order("A-2");
  relined.items = {{"1800", "Świeca lawendowa", std::nullopt, std::nullopt, "SW-1", 2, 3990},
                   {"1801", "Koc wełniany", std::nullopt, std::nullopt, std::nullopt, 1, 32900}};
  auto bad = make_order("BAD");
  bad.amount_minor = -1;  // refused by the schema: the batch is saved order by order
  struct Batch {
    const char* name;
    std::vector<std::pair<std::int64_t, SyncedOrder>> orders;
    std::size_t failed;
  };
  const Batch batches[] = {
      {"new orders", {{allegro_, make_order("A-1")}, {allegro_, make_order("A-2")}, {erli_, make_order("E-1")}}, 0},
      {"a new name, new lines and a new order", {{allegro_, renamed}, {allegro_, relined}, {erli_, make_order("E-2")}}, 0},
      {"with a failing order", {{allegro_, bad}, {erli_, make_order("E-3")}, {allegro_, make_order("A-1")}}, 1},
  };
  for (const auto& batch : batches) {
    SCOPED_TRACE(batch.name);
    EXPECT_EQ(save(batch.orders).failed.size(), batch.failed);
    EXPECT_EQ(entries(), expected());
    EXPECT_TRUE(conn().execute("INSERT INTO orders_fts (orders_fts) VALUES ('integrity-check')").has_value());
    EXPECT_EQ(scalar(conn(), "SELECT (SELECT count(*) FROM orders_fts_stale) + (SELECT count(*) FROM orders_fts_deferral)"), 0);
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"lawendowa\"'"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders_fts WHERE orders_fts MATCH '\"wrona\"'"), 0);  // named back
  // Outside a batch the triggers keep each entry up to date at once.
  ASSERT_TRUE(conn().execute("UPDATE orders SET customer_city = 'Sopot' WHERE external_id = 'E-3'").has_value());
  EXPECT_EQ(entries(), expected());
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders_fts_stale"), 0);
}

// The details and history entries of a batch go in at its end, a few at a
// time; the result is that of writing them order by order.
TEST_F(OrdersRepository, DetailsAndHistoryOfABatchAreWrittenAsOrderByOrder) {
  auto first = make_order("H-1");
  first.history = {{"2026-12-01T10:05:00.000Z", "orderDetails.history.events.paid", "pierwsza"},
                   {"2026-12-01T10:05:00.000Z", "orderDetails.history.events.paid", "powtórzona"},
                   {first.ordered_at, "orderDetails.history.events.created", "już jest"}};
  save({{allegro_, make_order("H-0")}});  // stored before: its "created" entry stays the only one
  auto again = make_order("H-0");
  again.customer_phone = "+48 600 000 001";
  auto later = make_order("H-1");
  later.delivery_city = "Gdańsk";
  later.history = {{"2026-12-01T10:05:00.000Z", "orderDetails.history.events.paid", "druga"},
                   {"2026-12-02T08:00:00.000Z", "orderDetails.history.events.sent", std::nullopt}};
  // The same order twice in one batch: the second fetch updates the first.
  auto r = save({{allegro_, first}, {allegro_, again}, {allegro_, later}});
  EXPECT_EQ(r.inserted, 1u);
  EXPECT_EQ(r.updated, 2u);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(e, ' | ') FROM (SELECT o.external_id || ' ' || h.label_key || "
                                "' ' || coalesce(h.detail, '-') AS e FROM order_history h JOIN orders o ON o.id = "
                                "h.order_id ORDER BY h.id)"),
            "H-0 orderDetails.history.events.created - | H-1 orderDetails.history.events.created - | "
            "H-1 orderDetails.history.events.paid pierwsza | H-1 orderDetails.history.events.sent -");
  EXPECT_EQ(text_scalar(conn(), "SELECT d.delivery_city FROM order_details d JOIN orders o ON o.id = d.order_id "
                                "WHERE o.external_id = 'H-1'"),
            "Gdańsk");
  EXPECT_EQ(text_scalar(conn(), "SELECT d.customer_phone FROM order_details d JOIN orders o ON o.id = d.order_id "
                                "WHERE o.external_id = 'H-0'"),
            "+48 600 000 001");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_details"), 2);
}

// New orders of a batch and their lines go in a few rows per statement, and
// so do the stored lines it changes in their places; the stored rows (ids,
// line order and values, item quantities, counters, history, search entries)
// are those of saving the same orders one at a time, also when an order
// comes twice or an earlier order's lines are replaced in between.
TEST_F(OrdersRepository, NewOrdersOfABatchAreStoredAsWhenSavedOneByOne) {
  auto relined = make_order("E-0");
  relined.items.push_back({"1702", "Koc wełniany", std::nullopt, std::nullopt, std::nullopt, 3, 32900});
  // A stored order of three lines: changed in its places (a quantity, a
  // price and picture, a name), then again later in the batch (the changed
  // quantity once more, the last line gone).
  auto three_lines = make_order("E-5");
  three_lines.items = {{"1700", "Kubek ceramiczny", std::nullopt, std::nullopt, "SKU-1", 1, 4900},
                       {"1704", "Talerz", std::nullopt, std::nullopt, std::nullopt, 2, 2900},
                       {"1705", "Miska", std::nullopt, std::nullopt, "M-5", 1, 1900}};
  auto changed_lines = three_lines;
  changed_lines.items[0].quantity = 4;
  changed_lines.items[1].unit_price_minor = 2500;
  changed_lines.items[1].img_url = "https://img/1704.jpg";
  changed_lines.items[2].offer_name = "Miska głęboka";
  auto changed_again = changed_lines;
  changed_again.items[0].quantity = 5;
  changed_again.items.pop_back();
  auto first = make_order("N-1");
  first.items.push_back({"1701", "Świeca", "https://img/1701.jpg", std::nullopt, std::nullopt, 0, 1299});
  auto again = make_order("N-1", ShipmentStatus::Shipped);
  again.items = {{"1703", "Lampka", std::nullopt, std::nullopt, "L-3", 2, 8900}};
  auto no_lines = make_order("N-3");
  no_lines.items.clear();
  const std::vector<std::pair<std::int64_t, SyncedOrder>> batch = {
      {allegro_, first},   {erli_, make_order("N-2")}, {allegro_, changed_lines}, {allegro_, relined},
      {erli_, make_order("N-4")}, {allegro_, again},   {erli_, no_lines},        {allegro_, changed_again},
      {erli_, make_order("N-1")}};

  auto dump = [](Connection& c) {
    std::string out;
    for (auto sql : {"SELECT group_concat(id || ':' || account_id || ':' || external_id || ':' || status || ':' || "
                     "items_quantity, ' ') FROM (SELECT * FROM orders ORDER BY id)",
                     "SELECT group_concat(id || ':' || order_id || ':' || offer_id || ':' || offer_name || ':' || "
                     "coalesce(sku, '-') || ':' || coalesce(img_url, '-') || ':' || quantity || ':' || "
                     "unit_price_minor, ' ') FROM (SELECT * FROM order_items ORDER BY id)",
                     "SELECT group_concat(id || ':' || order_id || ':' || label_key, ' ') "
                     "FROM (SELECT * FROM order_history ORDER BY id)",
                     "SELECT group_concat(account_id || ':' || status || ':' || n, ' ') "
                     "FROM (SELECT * FROM order_list_counts ORDER BY account_id, status)",
                     "SELECT group_concat(order_id, ' ') FROM (SELECT order_id FROM order_details ORDER BY order_id)",
                     "SELECT group_concat(rowid || '=' || search_norm, ' | ') FROM "
                     "(SELECT rowid, search_norm FROM orders_fts ORDER BY rowid)"})
      out += text_scalar(c, sql) + "\n";
    return out;
  };

  // The reference: every order saved on its own.
  auto other = open_database_pool(dir_.file("one-by-one.sqlite3"));
  ASSERT_TRUE(other.has_value()) << other.error().full_text();
  auto c = get_pooled_connection(*other);
  ASSERT_TRUE(c.has_value());
  testing::sign_in(**c, 1);
  ASSERT_EQ(testing::add_account(**c, 1, 11, "allegro", "sklep"), allegro_);
  ASSERT_EQ(testing::add_account(**c, 1, 12, "erli", "sklep-erli"), erli_);
  ASSERT_TRUE(upsert_synced_orders(**c, 1, {{allegro_, make_order("E-0")}, {allegro_, three_lines}}, {}).has_value());
  for (const auto& one : batch) ASSERT_TRUE(upsert_synced_orders(**c, 1, {one}, {}).has_value());

  save({{allegro_, make_order("E-0")}, {allegro_, three_lines}});
  auto r = save(batch);
  EXPECT_EQ(r.inserted, 5u);
  EXPECT_EQ(r.updated, 4u);
  EXPECT_EQ(dump(conn()), dump(**c));
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(offer_name || ' ' || quantity || ' ' || unit_price_minor, ', ') "
                                "FROM (SELECT i.* FROM order_items i JOIN orders o ON o.id = i.order_id "
                                "WHERE o.external_id = 'E-5' ORDER BY i.id)"),
            "Kubek ceramiczny 5 4900, Talerz 2 2500");
  EXPECT_EQ(scalar(conn(), "SELECT items_quantity FROM orders WHERE external_id = 'N-1' AND account_id = " +
                               std::to_string(allegro_)),
            2);
  EXPECT_TRUE(conn().execute("INSERT INTO orders_fts (orders_fts) VALUES ('integrity-check')").has_value());
}

// The account and invoice flag of each of the owner's key codes.
std::map<std::int64_t, std::string> rest_of_codes(Connection& c, std::int64_t owner) {
  auto rows = query_row_list(
      c, "SELECT code, account_id || ' ' || has_invoice FROM order_list_key_codes WHERE owner_id = ?1", {owner},
      [](const Row& row) -> Result<std::pair<std::int64_t, std::string>> {
        std::pair<std::int64_t, std::string> out;
        if (auto ok = read_columns(row, out.first, out.second); !ok) return fail(std::move(ok.error()));
        return out;
      });
  EXPECT_TRUE(rows.has_value()) << rows.error().full_text();
  return rows ? std::map<std::int64_t, std::string>(rows->begin(), rows->end()) : std::map<std::int64_t, std::string>();
}

// The owner's counter keys as read by the list, one line per order: the
// status and courier of its code, and the rest of its key from the codes.
std::string counter_keys_lines(Connection& c, const CounterKeys& keys, std::int64_t owner) {
  const auto rest = rest_of_codes(c, owner);
  std::string out;
  for (std::int64_t id = keys.first_id; id < keys.end_id(); ++id)
    if (const auto* entry = keys.find(id)) {
      const auto other = rest.find(keys.code(id));
      out += fmt::format("{} {} {} {}\n", id, keys.pairs[entry->pair - 1].first, keys.pairs[entry->pair - 1].second,
                         other == rest.end() ? std::string("?") : other->second);
    }
  return out;
}
std::string counter_keys_text(Connection& c, std::int64_t owner) {
  auto keys = load_counter_keys(c, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  return keys ? counter_keys_lines(c, *keys, owner) : "";
}
// The same, read from the orders themselves.
std::string counter_keys_of_orders(Connection& c, std::int64_t owner) {
  return text_scalar(c, fmt::format("SELECT coalesce(group_concat(r, ''), '') FROM (SELECT id || ' ' || status || ' ' "
                                    "|| courier_code || ' ' || account_id || ' ' || has_invoice || char(10) AS r "
                                    "FROM orders WHERE owner_id = {} ORDER BY id)",
                                    owner));
}

// Every stored column of the orders, their lines (in line order), details,
// history and counters, and each order's search entry, with the orders named
// by their account and platform id rather than by their row ids, which
// depend on the order in which the rows were written.
std::string dump_orders(Connection& c) {
  auto columns = [&](std::string_view table, std::string_view alias, std::string_view left_out) {
    const auto names = text_scalar(
        c, fmt::format("SELECT group_concat('quote({}.' || name || ')', ' || '','' || ') FROM pragma_table_xinfo('{}') "
                       "WHERE name NOT IN ({})",
                       alias, table, left_out));
    return names.empty() ? std::string("''") : names;
  };
  const std::string order = "o.account_id || '/' || o.external_id";
  std::string out;
  for (const auto& sql : {
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} || ' ' || {} AS r FROM orders o ORDER BY 1)",
                       order, columns("orders", "o", "'id'")),
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} || ' ' || {} AS r FROM order_items i "
                       "JOIN orders o ON o.id = i.order_id ORDER BY o.account_id, o.external_id, i.id)",
                       order, columns("order_items", "i", "'id', 'order_id'")),
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} || ' ' || {} AS r FROM order_details d "
                       "JOIN orders o ON o.id = d.order_id ORDER BY 1)",
                       order, columns("order_details", "d", "'order_id'")),
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} || ' ' || {} AS r FROM order_history h "
                       "JOIN orders o ON o.id = h.order_id ORDER BY 1)",
                       order, columns("order_history", "h", "'id', 'order_id'")),
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} AS r FROM order_list_counts n "
                       "WHERE n.n <> 0 ORDER BY 1)",
                       columns("order_list_counts", "n", "''")),
           // The entry starts with the order's row id.
           fmt::format("SELECT group_concat(r, char(10)) FROM (SELECT {} || ' ' || substr(f.search_norm, "
                       "length(o.id) + 2) AS r FROM orders_fts f JOIN orders o ON o.id = f.rowid ORDER BY 1)",
                       order),
       })
    out += text_scalar(c, sql) + "\n--\n";
  return out;
}

// A batch that reports stored orders again with their data and lines changed
// every way a marketplace may change them (lines updated in place, renamed,
// added, removed, reordered, emptied), with new orders among them, leaves
// the database as a fresh save of the same orders does: every column, the
// lines in their order, the item quantities, counters, search entries and
// counter keys. Also when an order of the batch fails and the batch is saved
// order by order.
TEST_F(OrdersRepository, ChangedOrdersAreStoredAsAFreshSaveOfThemWouldBe) {
  using Item = SyncedOrderItem;
  const Item mug{"1700", "Kubek ceramiczny", std::nullopt, std::nullopt, "SKU-1", 1, 4900};
  const Item candle{"1701", "Świeca sojowa", "https://img/1701.jpg", std::nullopt, std::nullopt, 2, 1299};
  const Item blanket{"1702", "Koc wełniany", std::nullopt, "https://offer/1702", "KOC", 1, 32900};
  const Item lamp{"1703", "Lampka nocna", std::nullopt, std::nullopt, std::nullopt, 3, 8900};
  struct Change {
    const char* name;
    std::vector<Item> before, after;
  };
  auto with = [](Item item, auto&& change) {
    change(item);
    return item;
  };
  const Change changes[] = {
      {"the same lines", {mug, candle}, {mug, candle}},
      {"a quantity and a price", {mug, candle}, {with(mug, [](Item& i) { i.quantity = 4; }),
                                                 with(candle, [](Item& i) { i.unit_price_minor = 999; })}},
      {"a picture and a link", {mug}, {with(mug, [](Item& i) { i.img_url = "https://img/1700.jpg"; i.offer_url = "u"; })}},
      {"a new name and SKU", {mug, candle}, {with(mug, [](Item& i) { i.offer_name = "Kubek gliniany"; }),
                                             with(candle, [](Item& i) { i.sku = "SW-2"; })}},
      {"a line added", {mug}, {mug, lamp}},
      {"lines removed", {mug, candle, blanket}, {candle}},
      {"lines in another order", {mug, candle, blanket}, {blanket, mug, candle}},
      {"lines emptied", {mug, candle}, {}},
      {"lines where there were none", {}, {lamp, with(mug, [](Item& i) { i.quantity = 0; })}},
      {"every line another", {mug, candle}, {lamp, blanket, mug}},
  };
  std::vector<std::pair<std::int64_t, SyncedOrder>> first, second;
  int n = 0;
  for (const auto& change : changes) {
    const auto account = n % 2 ? erli_ : allegro_;
    auto before = make_order(fmt::format("C-{}", n), n % 3 ? ShipmentStatus::Unpaid : ShipmentStatus::ToShip);
    before.items = change.before;
    before.history = {{"2026-12-01T10:05:00.000Z", "orderDetails.history.events.paid", "Płatność online"}};
    before.extra["revision"] = "1";
    auto after = before;
    after.items = change.after;
    if (n % 2) {
      // The order's own data changed too, the searched texts among them.
      after.status = ShipmentStatus::Shipped;
      after.courier_code = "dpd";
      after.courier_name = "DPD Kurier";
      after.customer_name = "Zofia Wrona";
      after.customer_email = std::nullopt;
      after.amount_minor += 100;
      after.currency = n % 4 == 1 ? "EUR" : "PLN";
      after.has_payment = true;
      after.has_invoice = true;
      after.invoice_name = "Zofia Wrona";
      after.invoice_street = "ul. Krótka 1";
      after.invoice_postal_code = "00-001";
      after.invoice_city = "Warszawa";
      after.invoice_country = "PL";
      after.delivery_street = "ul. Krótka 1";
      after.buyer_message = "Proszę o szybką wysyłkę";
    }
    after.history.push_back({"2026-12-02T08:00:00.000Z", "orderDetails.history.events.sent", std::nullopt});
    after.extra["revision"] = "2";
    first.emplace_back(account, before);
    second.emplace_back(account, after);
    // New orders between the changed ones.
    if (n % 3 == 0) {
      auto fresh = make_order(fmt::format("N-{}", n));
      fresh.items = change.after;
      second.emplace_back(account, fresh);
    }
    ++n;
  }
  auto failing = make_order("BAD");
  failing.amount_minor = -1;  // refused by the schema: the batch is saved order by order

  // A database with the accounts of this one, and a rate for the orders in euro.
  auto with_rate = [&](const std::string& name) {
    auto database = fresh_database(name);
    testing::exec(*database.second, "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
                                    "VALUES ('EUR', '4.2512', '245/A/NBP/2026', '2026-12-16', '2026-12-16T12:00:00Z')");
    return database;
  };
  for (bool with_failure : {false, true}) {
    SCOPED_TRACE(with_failure ? "saved order by order" : "saved as one batch");
    auto batch = second;
    if (with_failure) batch.insert(batch.begin() + 3, {allegro_, failing});
    const auto suffix = with_failure ? "-careful.sqlite3" : ".sqlite3";
    auto [changed_db, changed] = with_rate(std::string("changed") + suffix);
    auto [fresh_db, fresh] = with_rate(std::string("fresh") + suffix);
    for (const auto* orders : {&first, &batch}) {
      auto saved = upsert_synced_orders(*changed, 1, *orders, {});
      ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
      EXPECT_EQ(saved->failed.size(), with_failure && orders == &batch ? 1u : 0u);
    }
    auto saved = upsert_synced_orders(*fresh, 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(dump_orders(*changed), dump_orders(*fresh));
    for (Connection* c : {&*changed, &*fresh}) {
      EXPECT_TRUE(c->execute("INSERT INTO orders_fts (orders_fts) VALUES ('integrity-check')").has_value());
      // Each order carries the quantity of its lines.
      EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders o WHERE items_quantity IS NOT "
                           "(SELECT coalesce(sum(quantity), 0) FROM order_items i WHERE i.order_id = o.id)"),
                0);
    }
    // The counter keys of the changed orders are those of their data now.
    EXPECT_EQ(counter_keys_text(*changed, 1), counter_keys_of_orders(*changed, 1));
  }
}

// The counter keys as a list reads them on `c`: kept on the connection
// across changes and brought up to date by the blocks written since.
std::string kept_counter_keys_text(Connection& c, std::int64_t owner) {
  auto memory = list_memory(c);
  EXPECT_TRUE(memory.has_value() && *memory);
  if (!memory || !*memory) return "";
  auto keys = counter_keys(c, **memory, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  if (!keys) return "";
  return counter_keys_lines(c, **keys, owner);
}

// The counter keys that the triggers keep follow every write to the orders:
// new, changed, moved to another id or owner, and removed orders; and so do
// the keys that another connection keeps across the writes.
TEST_F(OrdersRepository, TheCounterKeysFollowEveryWriteOfTheOrders) {
  std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
  for (int i = 0; i < 40; ++i) {
    auto o = make_order(fmt::format("K-{}", i), i % 4 ? ShipmentStatus::ToShip : ShipmentStatus::Unpaid);
    if (i % 5 == 0) o.items.clear();  // an order without lines can move to another id
    batch.emplace_back(i % 2 ? erli_ : allegro_, o);
  }
  save(batch);
  testing::exec(conn(), "INSERT INTO vestrano_accounts (id) VALUES (2)");
  const auto theirs = testing::add_account(conn(), 2, 21, "allegro", "inny");
  const std::string writes[] = {
      "UPDATE orders SET status = 'shipped' WHERE id % 3 = 0",
      "UPDATE orders SET courier_code = 'dpd', courier_name = 'DPD' WHERE id % 4 = 1",
      "UPDATE orders SET has_invoice = 1 WHERE id % 5 = 2",
      fmt::format("UPDATE orders SET account_id = {} WHERE id % 7 = 3", erli_),
      // Past the first block of ids, and back.
      "UPDATE orders SET id = id + 300 WHERE external_id IN ('K-0', 'K-5')",
      "UPDATE orders SET id = id - 200 WHERE external_id = 'K-0'",
      fmt::format("UPDATE orders SET owner_id = 2, account_id = {} WHERE external_id IN ('K-10', 'K-11')", theirs),
      "DELETE FROM orders WHERE id % 9 = 4",
      "UPDATE orders SET customer_name = 'Ewa Lis' WHERE id % 2 = 0",  // no key changes
  };
  auto reader = get_pooled_connection(db_);
  ASSERT_TRUE(reader.has_value());
  // The reader keeps each owner's keys in turn, and again after every write.
  for (std::int64_t owner : {1, 2}) EXPECT_EQ(kept_counter_keys_text(**reader, owner), counter_keys_of_orders(conn(), owner));
  for (const auto& write : writes) {
    SCOPED_TRACE(write);
    testing::exec(conn(), write);
    for (std::int64_t owner : {1, 2}) {
      EXPECT_EQ(counter_keys_text(conn(), owner), counter_keys_of_orders(conn(), owner));
      EXPECT_EQ(kept_counter_keys_text(**reader, owner), counter_keys_of_orders(conn(), owner));
      EXPECT_EQ(kept_counter_keys_text(**reader, owner), counter_keys_of_orders(conn(), owner));  // kept as it is
    }
  }
  EXPECT_NE(counter_keys_text(conn(), 2), "");

  // Owner 1's keys only: a batch changes stored orders (writing the blocks
  // itself) and adds orders past the last block; the reader follows.
  std::vector<std::pair<std::int64_t, SyncedOrder>> later;
  for (int i = 20; i < 40; ++i)
    later.emplace_back(i % 2 ? erli_ : allegro_, make_order(fmt::format("K-{}", i), ShipmentStatus::Shipped));
  for (int i = 0; i < 300; ++i) later.emplace_back(allegro_, make_order(fmt::format("L-{}", i)));
  EXPECT_EQ(kept_counter_keys_text(**reader, 1), counter_keys_of_orders(conn(), 1));
  save(later);
  EXPECT_EQ(kept_counter_keys_text(**reader, 1), counter_keys_of_orders(conn(), 1));
  // Only the blocks written are read again: a block changed behind the
  // stamps' back (to a code the owner has) stays as it was kept until the
  // reset number moves.
  const auto before = kept_counter_keys_text(**reader, 1);
  testing::exec(conn(), "DROP TRIGGER order_list_key_blocks_stamp_au");
  testing::exec(conn(), "UPDATE orders SET status = 'shipped' WHERE owner_id = 1 AND external_id = 'L-7'");
  EXPECT_EQ(kept_counter_keys_text(**reader, 1), before);
  EXPECT_NE(counter_keys_text(conn(), 1), before);
  testing::exec(conn(), "UPDATE order_list_key_resets SET n = n + 1");
  EXPECT_EQ(kept_counter_keys_text(**reader, 1), counter_keys_of_orders(conn(), 1));
}


// The orders page's memory on a connection lasts while the orders' mark
// stays: a write the page cannot see (an order's details or history, another
// list's rows) leaves it, a write of what the page reads (an order's column,
// a line, an account, a batch) drops it; a batch moves the mark once.
TEST_F(OrdersRepository, TheListsMemoryLastsAcrossWritesThePageCannotSee) {
  save({{allegro_, make_order("A-1")}, {erli_, make_order("E-1")}});
  const auto a1 = order_id("A-1");
  auto reader = get_pooled_connection(db_);
  ASSERT_TRUE(reader.has_value());
  auto memory_now = [&] {
    auto memory = list_memory(**reader);
    EXPECT_TRUE(memory.has_value() && *memory);
    return memory ? *memory : nullptr;
  };
  const auto mark = [&] { return scalar(conn(), "SELECT n FROM list_versions WHERE list = 'orders'"); };
  struct Write {
    std::string sql;
    bool seen;
  };
  const Write writes[] = {
      {fmt::format("UPDATE order_details SET buyer_message = 'Proszę o szybką wysyłkę' WHERE order_id = {}", a1), false},
      {fmt::format("INSERT INTO order_history (order_id, owner_id, at, label_key) VALUES ({}, 1, "
                   "'2026-12-02T10:00:00.000Z', 'orderDetails.history.events.paid')", a1),
       false},
      {fmt::format("UPDATE orders SET items_quantity = items_quantity WHERE id = {}", a1), false},
      {fmt::format("UPDATE orders SET status = 'shipped' WHERE id = {}", a1), true},
      {fmt::format("UPDATE orders SET customer_city = 'Opole' WHERE id = {}", a1), true},
      {fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor) "
                   "VALUES ({}, '77', 'Kubek', 1, 100)", a1),
       true},
      {fmt::format("UPDATE order_items SET offer_name = 'Kubek duży' WHERE order_id = {} AND offer_id = '77'", a1), true},
      {"UPDATE accounts SET account = 'sklep-nowy' WHERE platform = 'erli'", true},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.sql);
    const auto before = memory_now();
    const auto was = mark();
    testing::exec(conn(), write.sql);
    EXPECT_EQ(mark() != was, write.seen);
    EXPECT_EQ(memory_now() != before, write.seen);
  }
  // A batch of a changed order, a new one and their lines: one move.
  auto changed = make_order("A-1", ShipmentStatus::Shipped);
  changed.customer_name = "Anna Nowak";
  const auto was = mark();
  const auto before = memory_now();
  save({{allegro_, changed}, {erli_, make_order("E-2")}});
  EXPECT_EQ(mark(), was + 1);
  EXPECT_NE(memory_now(), before);
}

// A batch writes the list's counters and counter keys of its orders once, at
// its end, by the rule the triggers run per row. They end as the triggers
// leave them when the same writes come one by one, each where the batch
// makes it (a stored order's change in its place; a new order where the
// batch writes it: at the end, before a changed order's added line, or in
// its place when the batch is saved order by order): every counter that
// counts an order, every key that has a code, every block of keys and each
// order's key as the list reads it (the codes' numbers are the writer's
// own, and a counter that a batch moves to and away again may be left
// unwritten rather than at zero). Among the changes: keys met for the first
// time past the 95th code (their character takes two bytes), an order changed
// twice, one whose key stays, one that adds a line, new orders with new keys
// between them, and an order that fails after moving to a new key, which
// another order takes after it.
TEST_F(OrdersRepository, ABatchKeepsTheCountersAndKeysOfItsChangedOrdersAsTheTriggersDo) {
  // 300 stored orders over two blocks of keys, on 240 keys.
  auto account_of = [&](int i) { return (i / 60) % 2 ? erli_ : allegro_; };
  std::vector<std::pair<std::int64_t, SyncedOrder>> stored;
  for (int i = 0; i < 300; ++i) {
    auto o = make_order(fmt::format("T-{}", i), i % 2 ? ShipmentStatus::ToShip : ShipmentStatus::Unpaid);
    o.courier_code = fmt::format("k{}", i % 30);
    o.has_invoice = (i / 30) % 2 == 1;
    stored.emplace_back(account_of(i), std::move(o));
  }
  // One step of the batch: a stored order changed, or a new order.
  struct Step {
    std::int64_t account = 0;
    SyncedOrder order;
    bool is_new = false;
    bool fails = false;
    bool adds_line = false;
  };
  auto changed = [&](int i, ShipmentStatus status, std::string courier, bool invoice) {
    auto o = stored[static_cast<std::size_t>(i)].second;
    o.status = status;
    o.courier_code = std::move(courier);
    o.has_invoice = invoice;
    return Step{account_of(i), std::move(o)};
  };
  auto steps_of = [&](bool with_failure) {
    std::vector<Step> steps;
    for (int i = 0; i < 300; i += 4) {
      const auto& before = stored[static_cast<std::size_t>(i)].second;
      auto step = changed(i, ShipmentStatus::Shipped, fmt::format("nowy-{}", i % 5), !before.has_invoice);
      if (i == 12) step = changed(i, before.status, before.courier_code, before.has_invoice);  // the key stays
      if (i == 16) {
        step.order.items.push_back({"1701", "Świeca", std::nullopt, std::nullopt, std::nullopt, 1, 1299});
        step.adds_line = true;
      }
      if (i == 20 && with_failure) {
        step.order.courier_code = "nowy-zly";
        step.order.payment_status = "bogus";  // refused by the schema after the order's row and lines
        step.fails = true;
      }
      if (i == 24) step.order.courier_code = "nowy-zly";
      step.order.customer_name = "Ewa Lis";
      steps.push_back(std::move(step));
      if (i == 4) {
        auto fresh = make_order("N-1");
        fresh.courier_code = "nowy-n1";
        steps.push_back({erli_, std::move(fresh), true});
      }
    }
    steps.push_back(changed(8, ShipmentStatus::Cancelled, "k3", true));  // the second change of T-8
    auto fresh = make_order("N-2");
    fresh.courier_code = "nowy-n2";
    steps.push_back({allegro_, std::move(fresh), true});
    return steps;
  };

  auto counters_and_keys = [](Connection& c) {
    std::string out;
    for (auto sql : {"SELECT group_concat(r, ' ') FROM (SELECT account_id || ':' || status || ':' || courier_code "
                     "|| ':' || has_invoice || '=' || n AS r FROM order_list_counts WHERE n <> 0 ORDER BY owner_id, "
                     "account_id, status, courier_code, has_invoice)",
                     // The keys that have codes; their numbers are the writer's own.
                     "SELECT group_concat(r, ' ') FROM (SELECT account_id || ':' || status || ':' || courier_code "
                     "|| ':' || has_invoice AS r FROM order_list_key_codes ORDER BY owner_id, account_id, status, "
                     "courier_code, has_invoice)",
                     "SELECT group_concat(block, ' ') FROM (SELECT block FROM order_list_key_blocks "
                     "ORDER BY owner_id, block)"})
      out += text_scalar(c, sql) + "\n";
    return out;
  };

  for (bool with_failure : {false, true}) {
    SCOPED_TRACE(with_failure ? "saved order by order" : "saved as one batch");
    const std::string suffix = with_failure ? "-careful.sqlite3" : ".sqlite3";
    auto [batch_db, batch_conn] = fresh_database("batch" + suffix);
    auto [plain_db, plain_conn] = fresh_database("plain" + suffix);
    for (Connection* c : {&*batch_conn, &*plain_conn}) {
      auto saved = upsert_synced_orders(*c, 1, stored, {});
      ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    }
    ASSERT_GT(scalar(*batch_conn, "SELECT max(code) FROM order_list_key_codes"), 95);

    const auto steps = steps_of(with_failure);
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (const auto& step : steps) batch.emplace_back(step.account, step.order);
    auto saved = upsert_synced_orders(*batch_conn, 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(saved->failed.size(), with_failure ? 1u : 0u);

    // The same writes one by one, the triggers keeping the counters and keys.
    std::vector<const Step*> waiting;  // new orders the batch writes later
    auto write_new = [&](const Step& step) {
      auto one = upsert_synced_orders(*plain_conn, 1, {{step.account, step.order}}, {});
      ASSERT_TRUE(one.has_value()) << one.error().full_text();
    };
    for (const auto& step : steps) {
      if (step.fails) continue;
      if (step.is_new) {
        if (with_failure) write_new(step);
        else waiting.push_back(&step);
        continue;
      }
      auto status = std::string(code(step.order.status));
      auto changed_row = plain_conn->execute(
          "UPDATE orders SET status = CASE WHEN ?1 = 'cancelled' OR status = 'cancelled' THEN 'cancelled' "
          "WHEN ?1 = 'shipped' OR status = 'shipped' THEN 'shipped' WHEN ?1 = 'to-ship' OR status = 'to-ship' "
          "THEN 'to-ship' ELSE 'unpaid' END, courier_code = ?2, has_invoice = ?3 "
          "WHERE owner_id = 1 AND account_id = ?4 AND external_id = ?5",
          {status, step.order.courier_code, step.order.has_invoice, step.account, step.order.external_id});
      ASSERT_TRUE(changed_row.has_value()) << changed_row.error().full_text();
      if (step.adds_line) {
        for (const auto* w : waiting) write_new(*w);
        waiting.clear();
      }
    }
    for (const auto* w : waiting) write_new(*w);

    EXPECT_EQ(counter_keys_of_orders(*batch_conn, 1), counter_keys_of_orders(*plain_conn, 1));
    EXPECT_EQ(scalar(*batch_conn, "SELECT max(id) FROM orders"), scalar(*plain_conn, "SELECT max(id) FROM orders"));
    EXPECT_EQ(counters_and_keys(*batch_conn), counters_and_keys(*plain_conn));
    EXPECT_EQ(counter_keys_text(*batch_conn, 1), counter_keys_of_orders(*batch_conn, 1));
  }
}

// A batch waits for the disk less and uses a larger page cache; the
// connection goes back to the pool as it was, whether an order failed or not.
TEST_F(OrdersRepository, ABatchGivesItsConnectionsSettingsBack) {
  auto settings = [&] {
    return fmt::format("{} {} {}", scalar(conn(), "PRAGMA synchronous"), scalar(conn(), "PRAGMA cache_size"),
                       scalar(conn(), "PRAGMA temp_store"));
  };
  const auto before = settings();
  EXPECT_EQ(scalar(conn(), "PRAGMA synchronous"), 2);  // FULL, every commit waits for the disk
  auto bad = make_order("BAD");
  bad.amount_minor = -1;  // refused by the schema
  save({{allegro_, make_order("A-1")}});
  EXPECT_EQ(settings(), before);
  auto r = save({{allegro_, make_order("A-2")}, {allegro_, bad}});
  EXPECT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 2);
}

TEST_F(OrdersRepository, EmptySaveStillMovesTheCursors) {
  auto r = save({}, {{allegro_, std::nullopt}, {erli_, "c1"}});
  EXPECT_EQ(r.inserted + r.updated, 0u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM accounts WHERE orders_synced_at IS NOT NULL"), 2);
  auto last = read_last_orders_sync_time(conn(), 1);
  ASSERT_TRUE(last.has_value());
  ASSERT_TRUE(last->has_value());
  EXPECT_EQ(last->value().size(), 24u);  // 2026-12-17T00:00:00.000Z
  auto none = read_last_orders_sync_time(conn(), 2);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST_F(OrdersRepository, AccountsForSyncSkipDisconnectedOnesAndComeInPlatformOrder) {
  testing::add_account(conn(), 1, 13, "Allegro", "a-drugie");
  testing::add_account(conn(), 1, 14, "inpost_merchant", "m");
  ASSERT_TRUE(conn().execute("UPDATE accounts SET disconnected_at = '2026-01-01T00:00:00.000Z' WHERE platform = 'inpost_merchant'").has_value());
  auto rows = load_accounts_for_orders_sync(conn(), 1);
  ASSERT_TRUE(rows.has_value());
  std::vector<std::string> labels;
  for (const auto& r : *rows) labels.push_back(r.platform + "/" + r.account);
  EXPECT_EQ(labels, (std::vector<std::string>{"allegro/a-drugie", "allegro/sklep", "erli/sklep-erli"}));
}

// ---- The list ------------------------------------------------------------------

class OrdersList : public OrdersRepository {
 protected:
  void SetUp() override {
    OrdersRepository::SetUp();
    std::vector<std::pair<std::int64_t, SyncedOrder>> orders;
    auto add = [&](std::int64_t account, std::string ext, ShipmentStatus status, std::string courier,
                   std::string name, std::string city, std::int64_t amount, std::string at, bool invoice) {
      auto o = make_order(std::move(ext), status);
      o.courier_code = courier;
      o.courier_name = courier == "dpd" ? "DPD Kurier" : "InPost Paczkomat";
      o.customer_name = std::move(name);
      o.customer_city = std::move(city);
      o.amount_minor = amount;
      o.ordered_at = std::move(at);
      o.has_invoice = invoice;
      if (invoice) {
        o.invoice_name = o.customer_name;
        o.invoice_street = "ul. Polna 1";
        o.invoice_postal_code = "00-001";
        o.invoice_city = "Warszawa";
        o.invoice_country = "PL";
      }
      orders.emplace_back(account, std::move(o));
    };
    add(allegro_, "A1", ShipmentStatus::ToShip, "inpost", "Anna Nowak", "Łódź", 1000, "2026-12-05T10:00:00.000Z", false);
    add(allegro_, "A2", ShipmentStatus::ToShip, "dpd", "Piotr Wiśniewski", "Kraków", 3000, "2026-12-04T10:00:00.000Z", true);
    add(allegro_, "A3", ShipmentStatus::Shipped, "inpost", "Zofia AND Mazur", "Gdańsk", 2000, "2026-12-03T10:00:00.000Z", false);
    add(erli_, "E1", ShipmentStatus::Unpaid, "dpd", "Jan \"Kowal\" Lis", "Lodz", 500, "2026-12-06T10:00:00.000Z", false);
    add(erli_, "E2", ShipmentStatus::Cancelled, "inpost", "Ewa Krawczyk", "Poznań", 4000, "2026-12-02T10:00:00.000Z", true);
    orders.back().second.items.clear();
    save(orders);
    ASSERT_TRUE(conn().execute("UPDATE order_items SET img_url = 'https://img/a2.jpg' WHERE order_id = "
                               "(SELECT id FROM orders WHERE external_id = 'A2')")
                    .has_value());
    auto second = make_order("A2", ShipmentStatus::ToShip);
  }
  static GetOrdersParams all() {
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    p.courier = "all";
    p.pageSize = 50;
    return p;
  }
  std::vector<std::string> externals(const records::OrdersPage& page) {
    std::vector<std::string> out;
    for (const auto& row : page.rows)
      out.push_back(text_scalar(conn(), "SELECT external_id FROM orders WHERE id = " + row.id));
    return out;
  }
};

TEST_F(OrdersList, FiltersSearchAndSortsSelectTheExpectedOrders) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(GetOrdersParams&)> set;
    V expected;
  };
  const Case cases[] = {
      {"newest first by default", [](auto&) {}, V{"E1", "A1", "A2", "A3", "E2"}},
      {"status tab", [](auto& p) { p.status = OrderStatusFilter::ToShip; }, V{"A1", "A2"}},
      {"courier", [](auto& p) { p.courier = "dpd"; }, V{"E1", "A2"}},
      {"courier ALL with spaces means none", [](auto& p) { p.courier = "  ALL "; }, V{"E1", "A1", "A2", "A3", "E2"}},
      {"one channel", [](auto& p) { p.channel = {{"erli", "sklep-erli"}}; }, V{"E1", "E2"}},
      {"two channels", [](auto& p) { p.channel = {{"erli", "sklep-erli"}, {"allegro", "sklep"}}; },
       V{"E1", "A1", "A2", "A3", "E2"}},
      {"invoice only", [](auto& p) { p.tableFilters.invoiceOnly = true; }, V{"A2", "E2"}},
      {"price down", [](auto& p) { p.tableFilters.price = SortFilterStatus::Down; }, V{"E2", "A2", "A3", "A1", "E1"}},
      {"price wins over status", [](auto& p) {
         p.tableFilters.price = SortFilterStatus::Up;
         p.tableFilters.status = SortFilterStatus::Down;
       }, V{"E1", "A1", "A3", "A2", "E2"}},
      {"status sort up", [](auto& p) { p.tableFilters.status = SortFilterStatus::Up; }, V{"E1", "A1", "A2", "A3", "E2"}},
      {"Ł, ł and l find the same city", [](auto& p) { p.search = "łódź"; }, V{"E1", "A1"}},
      {"two word beginnings in any order", [](auto& p) { p.search = "wiśn pio"; }, V{"A2"}},
      {"operators are searched as words", [](auto& p) { p.search = "AND"; }, V{"A3"}},
      {"a quote inside the search", [](auto& p) { p.search = "\"Kowal\""; }, V{"E1"}},
      {"white space only is no search", [](auto& p) { p.search = " \t "; }, V{"E1", "A1", "A2", "A3", "E2"}},
      {"by the platform's number", [](auto& p) { p.search = "E2"; }, V{"E2"}},
      {"by an item's SKU", [](auto& p) { p.search = "sku"; }, V{"E1", "A1", "A2", "A3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = all();
    c.set(p);
    auto result = page(p);
    EXPECT_EQ(externals(result), c.expected);
    EXPECT_EQ(result.total, c.expected.size());
  }
}

TEST_F(OrdersList, CountersHonourEveryFilterButTheirOwn) {
  auto p = all();
  p.status = OrderStatusFilter::ToShip;
  auto result = page(p);
  EXPECT_EQ(result.counts.byStatus,
            (std::map<std::string, std::uint64_t>{{"all", 5}, {"cancelled", 1}, {"shipped", 1}, {"to-ship", 2}, {"unpaid", 1}}));
  EXPECT_EQ(result.counts.byCourier, (std::map<std::string, std::uint64_t>{{"dpd", 1}, {"inpost", 1}}));
  p.search = "nic-takiego";
  result = page(p);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.total, 0u);
  EXPECT_EQ(result.counts.byStatus, (std::map<std::string, std::uint64_t>{{"all", 0}}));
  EXPECT_TRUE(result.counts.byCourier.empty());
}

TEST_F(OrdersList, PagingClampsThePageSizeAndKeepsCountsPastTheLastPage) {
  struct Case {
    std::uint32_t size, index;
    std::size_t rows;
  };
  for (auto c : {Case{0, 0, 1}, Case{2, 2, 1}, Case{1000, 0, 5}, Case{2, 9, 0}}) {
    SCOPED_TRACE(fmt::format("size {} index {}", c.size, c.index));
    auto p = all();
    p.pageSize = c.size;
    p.pageIndex = c.index;
    auto result = page(p);
    EXPECT_EQ(result.rows.size(), c.rows);
    EXPECT_EQ(result.total, 5u);
    EXPECT_EQ(result.counts.byStatus.at("all"), 5u);
  }
}

TEST_F(OrdersList, RowsCarryItemsThumbnailMarkingsAndJson) {
  auto p = all();
  p.search = "A2";
  auto result = page(p);
  ASSERT_EQ(result.rows.size(), 1u);
  const auto& row = result.rows[0];
  ASSERT_EQ(row.itemImageList.size(), 1u);
  EXPECT_EQ(row.thumbnailUrl, std::optional<std::string>("https://img/a2.jpg"));
  EXPECT_EQ(row.itemCount, std::optional<std::uint64_t>(1));
  EXPECT_EQ(json::write_text(row.markings),
            R"([{"kind":"payment","active":false},{"kind":"shipping","active":false},{"kind":"document","active":true}])");
  EXPECT_EQ(json::write_text(row.channel), R"({"platform":"allegro","account":"sklep"})");
  p.search = "E2";
  result = page(p);
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_TRUE(result.rows[0].itemImageList.empty());
  EXPECT_FALSE(result.rows[0].thumbnailUrl.has_value());
  auto text = json::write_text(result.rows[0]);
  EXPECT_EQ(text.rfind(R"({"itemImageList":[],"id":")", 0), 0u) << text;
}

TEST_F(OrdersList, AStatusOutsideTheFourCodesFailsThePage) {
  ASSERT_TRUE(conn().execute("PRAGMA ignore_check_constraints = 1").has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET status = 'lost' WHERE external_id = 'A1'").has_value());
  auto r = query_orders_page(conn(), 1, all());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "Nieznany status w bazie danych: lost");
}

TEST_F(OrdersList, EveryListStatementReadsOrdersThroughAnIndex) {
  struct Case {
    const char* name;
    std::function<void(GetOrdersParams&)> set;
  };
  const Case cases[] = {
      {"all", [](auto&) {}},
      {"status", [](auto& p) { p.status = OrderStatusFilter::ToShip; }},
      {"courier", [](auto& p) { p.courier = "dpd"; }},
      {"status and courier", [](auto& p) { p.status = OrderStatusFilter::Shipped; p.courier = "inpost"; }},
      {"channel", [](auto& p) { p.channel = {{"erli", "sklep-erli"}}; }},
      {"invoice", [](auto& p) { p.tableFilters.invoiceOnly = true; }},
      {"price sort", [](auto& p) { p.tableFilters.price = SortFilterStatus::Down; }},
      {"price sort in a tab", [](auto& p) { p.status = OrderStatusFilter::ToShip; p.tableFilters.price = SortFilterStatus::Up; }},
      {"search", [](auto& p) { p.search = "anna kub"; }},
      {"search with every filter", [](auto& p) {
         p.search = "anna";
         p.status = OrderStatusFilter::Shipped;
         p.courier = "dpd";
         p.channel = {{"erli", "sklep-erli"}};
         p.tableFilters.invoiceOnly = true;
       }},
      {"search by price", [](auto& p) { p.search = "kub"; p.tableFilters.price = SortFilterStatus::Up; }},
      {"search by courier", [](auto& p) { p.search = "kub"; p.tableFilters.courier = SortFilterStatus::Down; }},
      {"status sort", [](auto& p) { p.tableFilters.status = SortFilterStatus::Down; }},
      {"courier sort", [](auto& p) { p.tableFilters.courier = SortFilterStatus::Up; }},
      {"courier sort down in a tab", [](auto& p) { p.status = OrderStatusFilter::ToShip; p.tableFilters.courier = SortFilterStatus::Down; }},
      {"courier sort under a courier filter", [](auto& p) { p.courier = "dpd"; p.tableFilters.courier = SortFilterStatus::Up; }},
      {"courier sort down under a courier filter in a tab", [](auto& p) {
         p.status = OrderStatusFilter::ToShip;
         p.courier = "dpd";
         p.tableFilters.courier = SortFilterStatus::Down;
       }},
      {"search by courier under a courier filter", [](auto& p) {
         p.search = "kub";
         p.courier = "inpost";
         p.tableFilters.courier = SortFilterStatus::Down;
       }},
  };
  for (const auto& c : cases) {
    auto p = all();
    c.set(p);
    auto sql = order_list_statements(p);
    std::vector<std::pair<std::string, std::string>> statements{{"counts", sql.counts}, {"page", sql.page}};
    for (const auto& [what, statement] :
         {std::pair{"page keys", &sql.page_keys.first}, {"page keys after a row", &sql.page_keys.after},
          {"page keys from the end", &sql.page_keys.from_end}, {"page keys before a row", &sql.page_keys.before}})
      statements.emplace_back(what, *statement);
    if (!sql.page_keys.ties_after.empty()) {
      statements.emplace_back("page keys' ties after a row", sql.page_keys.ties_after);
      statements.emplace_back("page keys' ties before a row", sql.page_keys.ties_before);
    }
    if (sql.walk_keys)
      for (const auto& [what, statement] :
           {std::pair{"walked keys", &sql.walk_keys->first}, {"walked keys after a row", &sql.walk_keys->after},
            {"walked keys from the end", &sql.walk_keys->from_end},
            {"walked keys before a row", &sql.walk_keys->before}})
        statements.emplace_back(what, *statement);
    if (sql.page_in_order) statements.emplace_back("page in index order", *sql.page_in_order);
    if (sql.found) statements.emplace_back("found ids", *sql.found);
    if (sql.page_by_id) statements.emplace_back("page rows by id", *sql.page_by_id);
    if (sql.counts_by_ids) statements.emplace_back("counts by found ids", *sql.counts_by_ids);
    if (sql.found_in_order_by_ids) statements.emplace_back("found in order by ids", *sql.found_in_order_by_ids);
    if (sql.run_merge_keys)
      for (const auto& [what, statement] :
           {std::pair{"page keys of merged runs", &sql.run_merge_keys->first},
            {"page keys of merged runs after a row", &sql.run_merge_keys->after},
            {"page keys of merged runs from the end", &sql.run_merge_keys->from_end},
            {"page keys of merged runs before a row", &sql.run_merge_keys->before},
            {"page keys' ties of merged runs after a row", &sql.run_merge_keys->ties_after},
            {"page keys' ties of merged runs before a row", &sql.run_merge_keys->ties_before}})
        statements.emplace_back(what, *statement);
    if (sql.run_merge_walk_keys)
      for (const auto& [what, statement] :
           {std::pair{"walked keys of merged runs", &sql.run_merge_walk_keys->first},
            {"walked keys of merged runs after a row", &sql.run_merge_walk_keys->after},
            {"walked keys of merged runs from the end", &sql.run_merge_walk_keys->from_end},
            {"walked keys of merged runs before a row", &sql.run_merge_walk_keys->before}})
        statements.emplace_back(what, *statement);
    if (sql.group_count) statements.emplace_back("courier piece count", *sql.group_count);
    for (const auto& group : sql.courier_groups) statements.emplace_back("courier names", group);
    ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
    for (const auto& [what, statement] : statements) {
      SCOPED_TRACE(std::string(c.name) + " / " + what);
      const bool counters = statement.find("order_list_counts") != std::string::npos;
      // The parameters are NULL here; the plan does not depend on their values.
      Params nulls(static_cast<std::size_t>(std::count(statement.begin(), statement.end(), '?')));
      auto plan = query_row_list(conn(), "EXPLAIN QUERY PLAN " + statement, nulls,
                                 [](const Row& row) { return row.column_text(3); });
      ASSERT_TRUE(plan.has_value()) << plan.error().full_text();
      std::string all_lines;
      for (const auto& line : *plan) all_lines += line + "\n";
      for (const auto& line : *plan) {
        const bool orders_scan = line.rfind("SCAN o", 0) == 0 && line.find("INDEX") == std::string::npos;
        EXPECT_FALSE(orders_scan) << all_lines;
      }
      // The search itself is answered by the full-text index (a MATCH plan).
      if (statement.find("orders_fts") != std::string::npos) {
        EXPECT_NE(all_lines.find("SCAN orders_fts VIRTUAL TABLE INDEX 0:M"), std::string::npos) << all_lines;
      }
      // The walk stops after one page: it reads the index in the list's order
      // and sorts nothing.
      if (what == "page in index order") {
        EXPECT_EQ(all_lines.find("TEMP B-TREE"), std::string::npos) << all_lines;
      }
      // A page after or before a known row seeks to it in the index (a
      // range on the sort's first column) and sorts at most the ties of one
      // amount, never the whole list.
      if ((what.rfind("page keys", 0) == 0 || what.rfind("walked keys", 0) == 0) &&
          statement.find("orders_fts") == std::string::npos) {
        EXPECT_EQ(all_lines.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << all_lines;
        if (what.find("a row") != std::string::npos) {
          EXPECT_TRUE(all_lines.find("ordered_at<?") != std::string::npos ||
                      all_lines.find("ordered_at>?") != std::string::npos ||
                      all_lines.find("ordered_at=? AND id") != std::string::npos ||
                      all_lines.find("<expr>") != std::string::npos)
              << all_lines;
        }
      }
      // Found ids are read from their blob, and each order then by its id.
      if (statement.find("vestrano_ids") != std::string::npos) {
        EXPECT_NE(all_lines.find("SCAN vestrano_ids VIRTUAL TABLE INDEX 1:"), std::string::npos) << all_lines;
        EXPECT_EQ(all_lines.find("orders_fts"), std::string::npos) << all_lines;
      }
      if (counters) {
        EXPECT_NE(all_lines.find("SEARCH o USING PRIMARY KEY (owner_id=?"), std::string::npos) << all_lines;
      }
      // The courier sort seeks to each courier's next name and to that
      // name's orders of the courier, never walking the other couriers'.
      const bool courier_pieces = p.tableFilters.courier != SortFilterStatus::None;
      if (courier_pieces && (what == "courier names" || what.rfind("page keys", 0) == 0 ||
                             what.rfind("walked keys", 0) == 0 || what == "page in index order" ||
                             what == "courier piece count")) {
        EXPECT_NE(all_lines.find("idx_orders_courier_code_name_date (owner_id=? AND courier_code=?"), std::string::npos)
            << all_lines;
        EXPECT_EQ(all_lines.find("TEMP B-TREE"), std::string::npos) << all_lines;
      }
    }
  }
}

TEST_F(OrdersList, ASearchGivesTheSamePageWhicheverWayItIsRead) {
  for (auto sort : {SortFilterStatus::None, SortFilterStatus::Down, SortFilterStatus::Up}) {
    for (const char* search : {"sku", "anna", "kub nowak", "łódź"}) {
      SCOPED_TRACE(fmt::format("{} / {}", search, json::enum_text(sort)));
      auto p = all();
      p.search = search;
      p.pageSize = 2;
      p.pageIndex = 1;
      p.tableFilters.price = sort;
      auto sorted = query_orders_page(conn(), 1, p, UINT64_MAX);
      auto scanned = query_orders_page(conn(), 1, p, 0);
      ASSERT_TRUE(sorted.has_value() && scanned.has_value());
      EXPECT_EQ(json::write_text(*sorted), json::write_text(*scanned));
    }
  }
}

// A search reads the ids it finds in one step (one blob) and later
// statements read them back from that blob instead of searching again.
TEST_F(OrdersList, FoundIdsGoIntoOneBlobAndComeBackInAscendingOrder) {
  ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
  ASSERT_TRUE(register_found_ids_functions(conn()).has_value());  // once per connection is enough
  for (const char* search : {"anna", "kub nowak", "łódź", "nikt-taki"}) {
    SCOPED_TRACE(search);
    const auto phrase = build_fts_phrase(search);
    ASSERT_TRUE(phrase.has_value());
    auto found = read_found_ids(conn(), *phrase);
    ASSERT_TRUE(found.has_value()) << found.error().full_text();
    std::vector<std::int64_t> ids;
    found->for_each([&](std::int64_t id) { ids.push_back(id); });
    EXPECT_EQ(found->size(), ids.size());
    auto matched = query_row_list(conn(), "SELECT rowid FROM orders_fts WHERE orders_fts MATCH ?1 ORDER BY rowid",
                                  {*phrase}, [](const Row& row) { return row.column_i64(0); });
    ASSERT_TRUE(matched.has_value());
    EXPECT_EQ(ids, *matched);
  }
  auto back = [&](const FoundIds& ids) {
    auto text = query_one_row(conn(), "SELECT coalesce(group_concat(value, ','), '') FROM vestrano_ids(?1)",
                              {ids.packed()}, [](const Row& row) { return row.column_text(0); });
    EXPECT_TRUE(text.has_value()) << text.error().full_text();
    return text.value_or("failed");
  };
  EXPECT_EQ(back(FoundIds({9, 3, 5, 3, 130})), "3,5,9,130");
  EXPECT_EQ(back(FoundIds({0, 7, 8, 63, 64, 127, 128})), "0,7,8,63,64,127,128");
  EXPECT_EQ(back(FoundIds(std::vector<std::int64_t>{})), "");
  // Without its blob the table gives nothing to read from.
  EXPECT_FALSE(conn().execute("SELECT value FROM vestrano_ids").has_value());
}

// A search of single letters reads its found ids in parts of the id range on
// the pool's idle connections. The helpers here run at once, inside `run`,
// so one helper reads every part on another connection than the search's.
TEST_F(OrdersList, ASearchReadInPartsFindsWhatOneReadFinds) {
  std::size_t helpers_run = 0;
  const FoundIdsHelpers helpers{db_, [&](std::function<void()> part) {
                                  ++helpers_run;
                                  part();
                                }};
  ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
  for (const char* search : {"a", "k", "ł", "a n", "z", "anna"}) {
    SCOPED_TRACE(search);
    const auto phrase = build_fts_phrase(search);
    ASSERT_TRUE(phrase.has_value());
    auto whole = read_found_ids(conn(), *phrase);
    auto parts = read_found_ids(conn(), *phrase, &helpers);
    ASSERT_TRUE(whole.has_value() && parts.has_value());
    EXPECT_EQ(parts->packed(), whole->packed());
    auto p = all();
    p.search = search;
    auto plain = query_orders_page(conn(), 1, p);
    // A write that changes nothing shown: what the list kept of the search goes.
    ASSERT_TRUE(conn().execute("UPDATE orders SET customer_city = customer_city WHERE external_id = 'A1'").has_value());
    auto helped = query_orders_page(conn(), 1, p, kSearchScanThreshold, &helpers);
    ASSERT_TRUE(plain.has_value() && helped.has_value());
    EXPECT_EQ(json::write_text(*helped), json::write_text(*plain));
  }
  EXPECT_GT(helpers_run, 0u);
  // Inside a transaction the other connections cannot see its writes, so the
  // search reads everything itself.
  ASSERT_TRUE(conn().execute("BEGIN").has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET customer_name = 'Qwerty' WHERE external_id = 'A1'").has_value());
  auto p = all();
  p.search = "q";
  auto inside = query_orders_page(conn(), 1, p, kSearchScanThreshold, &helpers);
  ASSERT_TRUE(inside.has_value()) << inside.error().full_text();
  EXPECT_EQ(inside->total, 1u);
  ASSERT_TRUE(conn().execute("ROLLBACK").has_value());
}

// Helpers on threads of their own, started as the search starts: whichever
// parts they take, read before the search or after it gave up waiting and
// read them itself, the search finds what one read finds, every time.
TEST_F(OrdersList, ASearchWithHelpersOnOtherThreadsFindsWhatOneReadFinds) {
  std::mutex mutex;
  std::vector<std::thread> threads;
  const FoundIdsHelpers helpers{db_, [&](std::function<void()> part) {
                                  std::lock_guard lock(mutex);
                                  threads.emplace_back(std::move(part));
                                }};
  ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
  for (int round = 0; round < 20; ++round)
    for (const char* search : {"a", "k", "a n"}) {
      SCOPED_TRACE(search);
      const auto phrase = build_fts_phrase(search);
      ASSERT_TRUE(phrase.has_value());
      auto whole = read_found_ids(conn(), *phrase);
      auto parts = read_found_ids(conn(), *phrase, &helpers);
      ASSERT_TRUE(whole.has_value() && parts.has_value());
      EXPECT_EQ(parts->packed(), whole->packed());
    }
  std::lock_guard lock(mutex);
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(threads.empty());
}

TEST(FoundIdsInParts, OnlySearchesOfWordsOfOneOrTwoLettersAreReadInParts) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},    {"  k ", true}, {"a b", true},   {"ą", true},   {"Ł", true},          {"ab", true},
      {"ko", true},   {"łó", true},   {"a bc", true},  {"abc", false}, {"ko wal", false},    {"", false},
      {"   ", false}, {"5a00beef", false},
  };
  for (const auto& [search, parts] : cases) EXPECT_EQ(found_ids_read_in_parts(search), parts) << search;
}

// A walk keeps the found ids inside its statement; past its budget it takes
// every entry, so the statement ends at its LIMIT, and the walk has given up.
TEST_F(OrdersList, AWalkKeepsItsFoundIdsAndGivesUpPastItsBudget) {
  ASSERT_TRUE(register_found_ids_functions(conn()).has_value());
  const FoundIds entries({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const FoundIds found({2, 4, 9});
  auto walk = [&](std::uint64_t budget) {
    FoundWalk w{&found, budget};
    auto stmt = conn().prepare("SELECT value FROM vestrano_ids(?1) WHERE vestrano_found_walk(?2, value) LIMIT 3");
    EXPECT_TRUE(stmt.has_value());
    const Param params[] = {Param(entries.packed()), Param()};
    EXPECT_TRUE(stmt->bind(params).has_value());
    EXPECT_TRUE(bind_found_walk(stmt->get(), 2, w).has_value());
    std::string ids;
    while (stmt->step().value_or(Statement::Step::Done) == Statement::Step::Row)
      ids += std::to_string(stmt->row().column_i64(0).value()) + " ";
    return std::pair{ids, w.given_up()};
  };
  EXPECT_EQ(walk(100), (std::pair<std::string, bool>{"2 4 9 ", false}));
  EXPECT_EQ(walk(9), (std::pair<std::string, bool>{"2 4 9 ", false}));
  EXPECT_EQ(walk(3), (std::pair<std::string, bool>{"2 4 5 ", true}));
  // Without its walk bound, the function fails the statement.
  EXPECT_FALSE(conn().execute("SELECT vestrano_found_walk(NULL, 1)").has_value());
}

// The list keeps what it found and counted for the next pages of a search;
// every write, on this connection or another, shows on the next page.
TEST_F(OrdersList, AKeptSearchShowsEveryWriteOnTheNextPage) {
  auto p = all();
  p.search = "nowak";
  struct Step {
    const char* name;
    std::function<void()> write;
    std::uint64_t total;
    std::vector<std::string> rows;
    std::map<std::string, std::uint64_t> by_status;
  };
  auto exec = [&](Connection& c, const char* sql) { ASSERT_TRUE(c.execute(sql).has_value()) << sql; };
  const Step steps[] = {
      {"nothing written", [] {}, 1, {"A1"}, {{"all", 1}, {"to-ship", 1}}},
      {"a name on this connection",
       [&] { exec(conn(), "UPDATE orders SET customer_name = 'Ewa Nowakowska' WHERE external_id = 'E2'"); }, 2,
       {"A1", "E2"}, {{"all", 2}, {"to-ship", 1}, {"cancelled", 1}}},
      {"a status on another connection",
       [&] {
         auto other = get_pooled_connection(db_);
         ASSERT_TRUE(other.has_value());
         exec(**other, "UPDATE orders SET status = 'shipped' WHERE external_id = 'A1'");
       },
       2, {"A1", "E2"}, {{"all", 2}, {"shipped", 1}, {"cancelled", 1}}},
      {"a line of another order",
       [&] {
         exec(conn(), "INSERT INTO order_items (order_id, offer_id, offer_name) "
                      "SELECT id, 'X1', 'Nowak mapa' FROM orders WHERE external_id = 'A3'");
       },
       3, {"A1", "A3", "E2"}, {{"all", 3}, {"shipped", 2}, {"cancelled", 1}}},
      {"an order removed", [&] { exec(conn(), "DELETE FROM orders WHERE external_id = 'E2'"); }, 2, {"A1", "A3"},
       {{"all", 2}, {"shipped", 2}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    // Twice: the second page comes from what the first one kept.
    for (int round = 0; round < 2; ++round) {
      const auto got = page(p);
      EXPECT_EQ(got.total, step.total);
      EXPECT_EQ(externals(got), step.rows);
      EXPECT_EQ(got.counts.byStatus, step.by_status);
    }
  }
  // A write inside a transaction shows there, and is gone from the page once
  // it is rolled back.
  exec(conn(), "BEGIN");
  exec(conn(), "UPDATE orders SET customer_name = 'Jan Nowak' WHERE external_id = 'E1'");
  EXPECT_EQ(page(p).total, 3u);
  exec(conn(), "ROLLBACK");
  EXPECT_EQ(page(p).total, 2u);
  EXPECT_EQ(externals(page(p)), (std::vector<std::string>{"A1", "A3"}));
}

TEST_F(OrdersRepository, TheListCountersFollowEveryChangeOfTheOrders) {
  save({{allegro_, make_order("C-1")}, {allegro_, make_order("C-2")}, {erli_, make_order("C-3")}});
  auto counted = [&] {
    return text_scalar(conn(), "SELECT group_concat(k, ' ') FROM (SELECT account_id || ':' || status || ':' || "
                               "courier_code || ':' || has_invoice || '=' || n AS k FROM order_list_counts "
                               "WHERE n > 0 ORDER BY 1)");
  };
  auto expected = [&](std::string rows) { return fmt::format(fmt::runtime(rows), allegro_, erli_); };
  EXPECT_EQ(counted(), expected("{0}:to-ship:inpost:0=2 {1}:to-ship:inpost:0=1"));
  ASSERT_TRUE(update_order_status_with_history(conn(), 1, order_id("C-1"), ShipmentStatus::Cancelled).has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET courier_code = 'dpd', has_invoice = 1 WHERE external_id = 'C-3'").has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET customer_city = 'Kraków' WHERE external_id = 'C-2'").has_value());
  EXPECT_EQ(counted(), expected("{0}:cancelled:inpost:0=1 {0}:to-ship:inpost:0=1 {1}:to-ship:dpd:1=1"));
  ASSERT_TRUE(conn().execute("DELETE FROM orders WHERE external_id = 'C-2'").has_value());
  EXPECT_EQ(counted(), expected("{0}:cancelled:inpost:0=1 {1}:to-ship:dpd:1=1"));
}

// ---- Details, status change, shipments ----------------------------------------

TEST_F(OrdersRepository, DetailsCarryEveryBlockWithTheOrdersCurrency) {
  auto o = make_order("D-1");
  o.currency = "EUR";
  o.pickup_point_id = "KRA01M";
  o.pickup_point_label = "Paczkomat KRA01M";
  o.invoice_name = "Anna Nowak";
  o.invoice_street = "ul. Polna 1";
  o.invoice_postal_code = "00-001";
  o.invoice_city = "Warszawa";
  o.invoice_country = "PL";
  o.buyer_message = "Proszę o prezentowe opakowanie";
  save({{allegro_, o}, {allegro_, make_order("D-2")}});
  const auto id = order_id("D-1");
  auto d = load_order_details(conn(), 1, id);
  ASSERT_TRUE(d.has_value()) << d.error().full_text();
  EXPECT_EQ(d->id, std::to_string(id));
  EXPECT_EQ(d->deliveryCost, (Money{1299, "EUR"}));
  ASSERT_EQ(d->lines.size(), 1u);
  EXPECT_EQ(d->lines[0].unitPrice, (Money{4900, "EUR"}));
  ASSERT_TRUE(d->invoice.has_value());
  EXPECT_FALSE(d->invoice->company.has_value());
  EXPECT_FALSE(d->invoice->address.company.has_value());
  ASSERT_TRUE(d->customer.pickupPoint.has_value());
  EXPECT_EQ(d->customer.pickupPoint->label, "Paczkomat KRA01M");
  EXPECT_EQ(d->history.size(), 1u);
  EXPECT_TRUE(d->parcels.empty());
  auto text = json::write_text(*d);
  EXPECT_NE(text.find(R"("payment":{"status":"paid","method":"ONLINE","paidAt":null,"paidAmount":{"amountMinor":0,"currency":"EUR"},"transactionId":null})"),
            std::string::npos) << text;

  auto plain = load_order_details(conn(), 1, order_id("D-2"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->invoice.has_value());
  EXPECT_NE(json::write_text(*plain).find(R"("invoice":null,"buyerMessage":null)"), std::string::npos);

  for (auto [owner, order] : {std::pair<std::int64_t, std::int64_t>{2, id}, {1, 999999}}) {
    auto missing = load_order_details(conn(), owner, order);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "err_order_not_found");
  }
}

TEST_F(OrdersRepository, StatusChangeWritesHistoryOnlyForARealChange) {
  save({{allegro_, make_order("S-1")}});
  const auto id = order_id("S-1");
  ASSERT_TRUE(update_order_status_with_history(conn(), 1, id, ShipmentStatus::ToShip).has_value());
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_history"), 1);
  ASSERT_TRUE(update_order_status_with_history(conn(), 1, id, ShipmentStatus::Cancelled).has_value());
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders"), "cancelled");
  EXPECT_EQ(text_scalar(conn(), "SELECT label_key FROM order_history ORDER BY id DESC LIMIT 1"),
            "orderDetails.history.events.markedCancelled");
  auto other = update_order_status_with_history(conn(), 2, id, ShipmentStatus::Unpaid);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().text(), "err_order_not_found");
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(OrdersRepository, PlatformShipmentsAreStoredOncePerTrackingNumber) {
  save({{allegro_, make_order("P-1")}, {allegro_, make_order("P-2")}});
  const auto id = order_id("P-1");
  auto none = record_order_shipment(conn(), 1, id, allegro_, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(scalar(conn(), "SELECT has_shipping FROM orders WHERE external_id = 'P-1'"), 0);
  auto two = record_order_shipment(conn(), 1, id, allegro_,
                                   {{"TN1", "inpost", "Paczkomat"}, {"TN1", "inpost", "Paczkomat"}, {"TN2", "dpd", "DPD"}});
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, 2u);
  EXPECT_EQ(scalar(conn(), "SELECT has_shipping FROM orders WHERE external_id = 'P-1'"), 1);
  auto again = record_order_shipment(conn(), 1, id, allegro_, {{"TN2", "dpd", "DPD"}});
  EXPECT_EQ(again.value_or(9), 0u);
  // Another order may carry the same number.
  EXPECT_EQ(record_order_shipment(conn(), 1, order_id("P-2"), allegro_, {{"TN1", "inpost", "x"}}).value_or(9), 1u);
  auto numbers = list_order_tracking_numbers(conn(), 1, id);
  ASSERT_TRUE(numbers.has_value());
  ASSERT_EQ(numbers->size(), 2u);
  EXPECT_EQ((*numbers)[0].tracking_number, "TN1");
  // Not shipped yet: no parcels to refresh labels for.
  EXPECT_TRUE(list_shipped_order_parcels(conn(), 1, id).value().empty());
  auto details = load_order_details(conn(), 1, id);
  ASSERT_TRUE(details.has_value());
  ASSERT_EQ(details->parcels.size(), 2u);
  EXPECT_EQ(details->parcels[0].stage, records::ParcelStage::Sent);
}

TEST_F(OrdersRepository, MarkingShippedChecksStatusAndShipments) {
  save({{allegro_, make_order("M-1", ShipmentStatus::Unpaid)}, {allegro_, make_order("M-2", ShipmentStatus::Cancelled)}});
  const auto id = order_id("M-1");
  auto no_parcels = mark_order_shipped(conn(), 1, id);
  ASSERT_FALSE(no_parcels.has_value());
  EXPECT_EQ(no_parcels.error().text(), "err_order_no_parcels");
  auto cancelled = mark_order_shipped(conn(), 1, order_id("M-2"));
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().text(), "err_order_cancelled");
  ASSERT_TRUE(conn().execute("INSERT INTO shipments (owner_id, order_id, mode, carrier) VALUES (1, ?1, 'manual', 'dpd')", {id}).has_value());
  const auto manual = conn().last_insert_rowid();
  ASSERT_TRUE(conn().execute("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) VALUES (?1, 0, 'M1')", {manual}).has_value());
  ASSERT_TRUE(mark_order_shipped(conn(), 1, id).has_value());
  ASSERT_TRUE(mark_order_shipped(conn(), 1, id).has_value());  // already shipped: nothing more
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders WHERE external_id = 'M-1'"), "shipped");
  EXPECT_EQ(text_scalar(conn(), "SELECT stage FROM shipment_parcels"), "sent");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_history WHERE label_key LIKE '%markedShipped'"), 1);
}

TEST(OrderIdText, ParsesSignedDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {{"12", 12},  {"+12", 12}, {"-3", -3}, {"12 ", std::nullopt}, {"-", std::nullopt},
                        {"12a", std::nullopt}, {"", std::nullopt}, {"9223372036854775807", INT64_MAX},
                        {"9223372036854775808", std::nullopt}, {"-9223372036854775808", INT64_MIN},
                        {"-9223372036854775809", std::nullopt}, {"-0", 0}, {"+", std::nullopt},
                        {"18446744073709551616", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_order_id_text(c.text), c.expected);
  }
}

TEST_F(OrdersRepository, SyncIntervalReadsItsStoredTextStrictly) {
  using settings::OrdersSyncInterval;
  auto read = [&] { return settings::load_orders_sync_interval(conn(), 1); };
  EXPECT_EQ(read().value(), OrdersSyncInterval::Minutes10);  // no row
  struct Case {
    const char* stored;
    std::optional<OrdersSyncInterval> expected;
    const char* failure;
  };
  const Case cases[] = {{"0", OrdersSyncInterval::Off, ""}, {"+5", OrdersSyncInterval::Minutes5, ""},
                        {"15", OrdersSyncInterval::Minutes15, ""},
                        {"05", OrdersSyncInterval::Minutes5, ""},
                        {"7", std::nullopt, "Nieobsługiwany interwał synchronizacji zamówień: 7 min"},
                        {"", std::nullopt, "interwał synchronizacji zamówień w bazie"},
                        {"-5", std::nullopt, "interwał synchronizacji zamówień w bazie"},
                        {" 5", std::nullopt, "interwał synchronizacji zamówień w bazie"},
                        {"4294967296", std::nullopt, "interwał synchronizacji zamówień w bazie"},
                        {"pięć", std::nullopt, "interwał synchronizacji zamówień w bazie"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(conn().execute("INSERT INTO owner_settings (owner_id, key, value) VALUES (1, 'orders_sync_interval', ?1) "
                               "ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
                               {c.stored}).has_value());
    auto r = read();
    if (c.expected) {
      EXPECT_EQ(r.value(), *c.expected);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.failure);
    }
  }
  ASSERT_TRUE(settings::save_orders_sync_interval(conn(), 1, OrdersSyncInterval::Minutes5).has_value());
  EXPECT_EQ(text_scalar(conn(), "SELECT value FROM owner_settings WHERE key = 'orders_sync_interval'"), "5");
}

}  // namespace
}  // namespace vestrano::db::orders
