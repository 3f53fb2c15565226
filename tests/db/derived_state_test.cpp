// The state kept for speed against its recount from the base rows: the list
// of it covers every table the schema's triggers write, and after every road
// by which rows are written (each statement form, for two sellers, from a
// connection with recursive triggers off and from one with them on) every
// entry equals its recount; a rebuild mends an entry that went wrong.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/derived_state.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "rows_of_every_kind.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of `sql` (upper-cased), with punctuation dropped.
std::vector<std::string> words(std::string_view sql) {
  std::vector<std::string> out;
  const auto text = upper(sql);
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The tables a trigger's body writes: INSERT [OR x] INTO t, REPLACE INTO t,
// UPDATE [OR x] t (not an upsert's DO UPDATE SET), DELETE FROM t.
std::set<std::string> written_tables(std::string_view trigger_sql) {
  const auto w = words(trigger_sql);
  const auto begin = std::find(w.begin(), w.end(), "BEGIN");
  std::set<std::string> out;
  for (auto i = static_cast<std::size_t>(begin - w.begin()); i + 1 < w.size(); ++i) {
    std::size_t j = i + 1;
    if (w[i] == "INSERT" || w[i] == "UPDATE") {
      if (w[j] == "OR" && j + 2 < w.size()) j += 2;
      if (w[i] == "INSERT" && w[j] == "INTO") ++j;
    } else if (w[i] == "REPLACE" && w[j] == "INTO") {
      ++j;
    } else if (w[i] == "DELETE" && w[j] == "FROM") {
      ++j;
    } else {
      continue;
    }
    if (j < w.size() && w[j] != "SET") out.insert(w[j]);
  }
  return out;
}

// An UPDATE trigger's table, the columns its UPDATE OF list names (empty:
// every column) and the columns its WHEN clause and body read from old and
// new (string literals skipped), all upper-cased.
struct TriggerColumns {
  std::string table;
  std::set<std::string> watched;
  std::set<std::string> read;
};

TriggerColumns trigger_columns(std::string_view trigger_sql) {
  TriggerColumns out;
  const auto w = words(trigger_sql);
  const auto update = std::find(w.begin(), w.end(), "UPDATE");
  auto on = update;
  if (update + 1 < w.end() && update[1] == "OF")
    for (on = update + 2; on != w.end() && *on != "ON"; ++on) out.watched.insert(*on);
  on = std::find(on, w.end(), "ON");
  if (on + 1 < w.end()) out.table = on[1];
  const auto text = upper(trigger_sql);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      i = text.find('\'', i + 1);
      if (i == std::string::npos) break;
      continue;
    }
    if (i > 0 && (word_char(text[i - 1]) || text[i - 1] == '.')) continue;
    for (std::string_view row : {"OLD.", "NEW."}) {
      if (text.compare(i, row.size(), row) != 0) continue;
      std::size_t j = i + row.size();
      while (j < text.size() && word_char(text[j])) ++j;
      out.read.insert(text.substr(i + row.size(), j - i - row.size()));
    }
  }
  return out;
}

// The definitions in a CREATE TABLE text: what lies between its outer
// parentheses, split at the commas outside inner ones.
std::vector<std::string> table_definitions(std::string_view sql) {
  std::vector<std::string> out(1);
  int depth = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    if (ch == '\'') {
      const auto end = std::min(sql.find('\'', i + 1), sql.size() - 1);
      if (depth > 0) out.back() += sql.substr(i, end - i + 1);
      i = end;
    } else if (ch == '(' && depth++ == 0) {
    } else if (ch == ')' && --depth == 0) {
      break;
    } else if (ch == ',' && depth == 1) {
      out.emplace_back();
    } else if (depth > 0) {
      out.back() += ch;
    }
  }
  return out;
}

// Each column of `table` (and rowid's names for its integer primary key),
// upper-cased, with the stored columns its value comes from: itself, or
// what a generated column is computed from.
std::map<std::string, std::set<std::string>> column_sources(Connection& c, const std::string& table) {
  std::map<std::string, std::set<std::string>> direct;
  auto columns = query_row_list(c, "SELECT upper(name), upper(type), CAST(pk AS TEXT) FROM pragma_table_xinfo(?1)",
                                {table}, [](const Row& r) -> Result<std::array<std::string, 3>> {
                                  return std::array{r.column_text(0).value(), r.column_text(1).value(),
                                                    r.column_text(2).value()};
                                });
  EXPECT_TRUE(columns.has_value()) << table;
  std::vector<std::string> keys;
  for (const auto& [name, type, pk] : columns.value_or(std::vector<std::array<std::string, 3>>{})) {
    direct[name] = {name};
    if (pk != "0") keys.push_back(type == "INTEGER" ? name : std::string());
  }
  // The row id is its integer primary key's column; a table without one
  // keeps it beside its columns, where no UPDATE OF can name it and only an
  // UPDATE of the row id itself moves it: a trigger may read it to tell its
  // own row from the others.
  const bool aliased = keys.size() == 1 && !keys[0].empty();
  for (auto alias : {"ROWID", "OID", "_ROWID_"})
    direct[alias] = aliased ? std::set<std::string>{keys[0]} : std::set<std::string>{};
  const auto sql =
      testing::text_scalar(c, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND upper(name) = '" + table + "'");
  for (const auto& definition : table_definitions(sql)) {
    const auto w = words(definition);
    const std::array<std::string, 3> generated = {"GENERATED", "ALWAYS", "AS"};
    const auto as = std::search(w.begin(), w.end(), generated.begin(), generated.end());
    if (w.empty() || as == w.end()) continue;
    auto& from = direct[w[0]];
    from.clear();
    for (auto i = as + 3; i != w.end(); ++i)
      if (direct.contains(*i) && *i != w[0]) from.insert(*i);
  }
  // A generated column may be computed from another: down to stored ones.
  std::map<std::string, std::set<std::string>> out;
  for (const auto& [name, from] : direct) {
    std::set<std::string> stored, seen;
    std::vector<std::string> open(from.begin(), from.end());
    while (!open.empty()) {
      auto next = open.back();
      open.pop_back();
      if (!seen.insert(next).second) continue;
      const auto& deeper = direct[next];
      if (deeper.contains(next)) stored.insert(next);
      else open.insert(open.end(), deeper.begin(), deeper.end());
    }
    out[name] = stored;
  }
  return out;
}

class DerivedState : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto got = get_pooled_connection(db_);
    ASSERT_TRUE(got.has_value());
    conn_.emplace(std::move(*got));
  }
  Connection& conn() { return **conn_; }

  // Rows of every kind for `owner`, their ids from `base` up.
  void seed(Connection& c, int owner, int base) {
    auto ok = c.execute_batch(testing::rows_of_every_kind(owner, base));
    ASSERT_TRUE(ok.has_value()) << ok.error().full_text();
  }

  // Every entry of the list equals its recount.
  void expect_recounts(Connection& c, const std::string& after) {
    for (const auto& state : derived_state()) {
      auto differences = derived_state_differences(c, state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      std::string text;
      for (const auto& d : *differences) text += "\n  " + d;
      EXPECT_TRUE(differences->empty()) << after << ": " << state.name << text;
    }
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
};

TEST_F(DerivedState, TheListHoldsEveryTableTheTriggersWrite) {
  std::set<std::string> listed, followed;
  for (const auto& state : derived_state()) listed.insert(upper(derived_table(state)));
  for (auto table : trigger_followed_tables()) followed.insert(upper(table));
  std::set<std::string> schema;
  auto names = query_row_list(conn(), "SELECT name FROM sqlite_schema WHERE type = 'table'", {},
                              [](const Row& r) { return r.column_text(0); });
  ASSERT_TRUE(names.has_value());
  for (const auto& n : *names) schema.insert(upper(n));
  // A write into a view is done by the view's INSTEAD OF triggers, whose own
  // writes are read below like any trigger's.
  std::set<std::string> views;
  auto view_names = query_row_list(conn(), "SELECT name FROM sqlite_schema WHERE type = 'view'", {},
                                   [](const Row& r) { return r.column_text(0); });
  ASSERT_TRUE(view_names.has_value());
  for (const auto& n : *view_names) views.insert(upper(n));
  for (const auto& t : listed) EXPECT_TRUE(schema.contains(t)) << t << " is listed but not in the schema";
  for (const auto& t : followed) EXPECT_TRUE(schema.contains(t)) << t << " is listed but not in the schema";

  auto triggers = query_row_list(conn(), "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'trigger'", {},
                                 [](const Row& r) -> Result<std::array<std::string, 3>> {
                                   return std::array{r.column_text(0).value(), r.column_text(1).value(),
                                                     r.column_text(2).value()};
                                 });
  ASSERT_TRUE(triggers.has_value());
  ASSERT_GT(triggers->size(), 100U);
  std::set<std::string> written;
  for (const auto& [name, table, sql] : *triggers) {
    // What an INSERT OR REPLACE takes the place of goes by a plain DELETE.
    if (table.ends_with("_replaced")) continue;
    for (const auto& t : written_tables(sql)) {
      // A trigger's writes of its own table's rows (a stamp, a link flag)
      // keep that table, listed or not, as its other triggers do.
      if (t == upper(table) && !listed.contains(t) && !followed.contains(t)) continue;
      if (t.ends_with("_REPLACED") || views.contains(t)) continue;
      written.insert(t);
      EXPECT_TRUE(listed.contains(t) || followed.contains(t))
          << "trigger " << name << " writes " << t << ", which is neither derived state nor a followed table";
    }
  }
  // Every listed table is written by some trigger (an entry left behind by a
  // dropped table or trigger fails here too).
  for (const auto& state : derived_state()) {
    if (state.kind == DerivedKind::Column) continue;
    EXPECT_TRUE(written.contains(upper(derived_table(state)))) << state.name << " is written by no trigger";
  }
}

// An UPDATE trigger fires only for the columns its UPDATE OF list names:
// every column it reads from the row (to address its entry, to compute it or
// to decide whether to write it) has to be there, or a change of that column
// alone (a moved id, a moved owner) leaves the entry where it was.
TEST_F(DerivedState, EveryUpdateTriggerWatchesEveryColumnItReadsFromTheRow) {
  auto triggers = query_row_list(conn(), "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' "
                                 "AND sql LIKE '% UPDATE OF %' ORDER BY name", {},
                                 [](const Row& r) -> Result<std::array<std::string, 2>> {
                                   return std::array{r.column_text(0).value(), r.column_text(1).value()};
                                 });
  ASSERT_TRUE(triggers.has_value());
  ASSERT_GT(triggers->size(), 30U);
  std::map<std::string, std::map<std::string, std::set<std::string>>> sources;
  for (const auto& [name, sql] : *triggers) {
    const auto columns = trigger_columns(sql);
    ASSERT_FALSE(columns.watched.empty()) << name;
    if (!sources.contains(columns.table)) sources[columns.table] = column_sources(conn(), columns.table);
    const auto& of_table = sources[columns.table];
    std::set<std::string> missing;
    for (const auto& column : columns.read) {
      const auto found = of_table.find(column);
      ASSERT_NE(found, of_table.end()) << name << " reads " << column << ", not a column of " << columns.table;
      for (const auto& stored : found->second)
        if (!columns.watched.contains(stored)) missing.insert(stored);
    }
    std::string text;
    for (const auto& m : missing) text += " " + m;
    EXPECT_TRUE(missing.empty()) << name << " does not watch" << text;
  }
}

TEST_F(DerivedState, EveryKeptCopyIsCheckedAgainstTheDataVersionOrAListedStamp) {
  std::set<std::string_view> stamps;
  for (const auto& state : derived_state())
    if (state.kind == DerivedKind::Stamp || state.kind == DerivedKind::Journal || state.kind == DerivedKind::Keys ||
        state.kind == DerivedKind::Index)
      stamps.insert(state.name);
  for (const auto& copy : kept_copies()) {
    std::string_view rest = copy.checked;
    ASSERT_FALSE(rest.empty()) << copy.name;
    while (!rest.empty()) {
      const auto comma = rest.find(", ");
      const auto one = rest.substr(0, comma);
      EXPECT_TRUE(one == "data_version" || stamps.contains(one)) << copy.name << " is checked against " << one;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
  }
}

// A copy kept beside the rows is listed with what it is checked against
// wherever it is taken: each type the database's code keeps across a
// statement, a move of a list's mark or a change, for a connection or the
// pool, names an entry of its own in the file that keeps it.
TEST_F(DerivedState, EveryCopyKeptBesideTheRowsIsListed) {
  std::map<std::string, std::string> listed;  // the type an entry names, and its file
  for (const auto& copy : kept_copies()) {
    const std::string_view name = copy.name;
    listed.emplace(std::string(name.substr(0, name.find(' '))), std::string(copy.where));
  }
  const std::regex kept(R"((?:extra|extra_across_moves|kept_across_changes|pool_kept)<(\w+)>\()");
  const std::filesystem::path root(VESTRANO_DB_SOURCE_DIR);
  std::size_t found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string where = "db/" + std::filesystem::relative(entry.path(), root).generic_string();
    for (std::sregex_iterator it(text.begin(), text.end(), kept), end; it != end; ++it) {
      ++found;
      const std::string type = (*it)[1];
      const auto entry_of = listed.find(type);
      ASSERT_NE(entry_of, listed.end()) << type << ", kept in " << where << ", is not listed";
      EXPECT_EQ(entry_of->second, where) << type;
    }
  }
  // The reading found the copies it is for.
  EXPECT_GT(found, 0u) << root;
}

// Each road writes the rows of both sellers; after each, every kept count,
// key and index equals its recount.
struct Road {
  const char* name;
  std::vector<std::string> sql;
  // Queries that answer 1 once the road has done what it is for (the rows it
  // moves are where they were moved to), so that it cannot pass by missing.
  std::vector<std::string> done = {};
};

class DerivedStateRoads : public DerivedState, public ::testing::WithParamInterface<bool> {};

TEST_P(DerivedStateRoads, EveryKeptStateEqualsItsRecountAfterEveryRoad) {
  const bool recursive = GetParam();
  // Another program's connection: the program's own settings are not there.
  auto other = Connection::open(dir_.file("vestrano.sqlite3"), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other.has_value());
  Connection& writer = **other;
  sqlite3_busy_timeout(writer.handle(), 20'000);
  testing::exec(writer, recursive ? "PRAGMA recursive_triggers = ON" : "PRAGMA recursive_triggers = OFF");
  testing::exec(writer, "PRAGMA foreign_keys = ON");
  seed(conn(), 7, 100);
  seed(conn(), 8, 1000);
  expect_recounts(conn(), "the seed");

  const std::string order_columns =
      "id, owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, customer_name, "
      "customer_city, customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice";
  const std::vector<Road> roads = {
      {"order fields", {"UPDATE orders SET status = 'shipped', courier_code = 'inpost', courier_name = 'INPOST' "
                        "WHERE id IN (101, 1001)",
                        "UPDATE orders SET has_invoice = 1, ordered_at = '2026-04-01T00:00:00.000Z' WHERE id = 102",
                        "UPDATE orders SET customer_name = 'Zofia Nowa', amount_minor = 5000 WHERE id = 1001",
                        "UPDATE orders SET account_id = 101 WHERE id = 100",
                        "UPDATE orders SET id = 600 WHERE id = 1002"}},
      // Ledger lines kept with the offers their pieces went through, and
      // their orders' items edited, moved to another offer or order, gone
      // and added, each the last write of some line; a record of offers
      // changed, and one no program writes.
      {"ledger lines following their orders' items",
       {"INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (7, 100, 'applied'),"
        " (7, 101, 'applied'), (7, 400, 'reversed'), (8, 1000, 'applied'), (8, 1001, 'reversed')",
        "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, through)"
        " VALUES (7, 100, 100, 2, 'Kubek', '[[\"OF-100\",1]]'), (7, 101, 100, 3, 'Kubek', '[[\"OF-100\",1]]'),"
        " (7, 400, 100, 1, 'Lampa', '[[\"OF-9\",1]]'),"
        " (8, 1000, 1000, 4, 'Kubek', '[[\"OF-1000\",2],[\"OF-1000-1\",1]]')",
        "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name,"
        " sku, held, reason, imported_at, by_hand, through) VALUES (7, 100, 101, 101, 1, 'Miska', 'M-1', 1, 'single',"
        " '', 1, '[[\"OF-100-1\",1]]'), (8, 1001, 1001, 1000, 3, 'Kubek', 'K-1', 1, 'set', '', 0, '[[\"OF-1000\",1]]')",
        "INSERT INTO warehouse_order_stock_ledger_unusable (owner_id, order_id, product_id, offer_id, quantity, kept,"
        " name, sku, held, through) VALUES (8, 1000, 1000, 0, 1, 1, 'Kubek', 'K-1', 1, '[[\"OF-1000-1\",1]]')",
        "UPDATE warehouse_order_stock_ledger_unlinked SET through = '[[\"OF-1000\",1]]' WHERE owner_id = 8",
        "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1000, 'OF-1000-1', 'Miska', 5)",
        "UPDATE order_items SET order_id = 1000 WHERE id = 1002",
        "DELETE FROM order_items WHERE id = 1001",
        "UPDATE order_items SET offer_id = 'OF-9-0' WHERE id = 103",
        "UPDATE order_items SET quantity = 6 WHERE id = 102",
        "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, through)"
        " VALUES (7, 100, 101, 1, 'Miska', 'nie lista')"},
       {"SELECT pieces_now = 5 FROM warehouse_order_stock_ledger_unlinked WHERE order_id = 1000",
        "SELECT pieces_now = 0 FROM warehouse_order_stock_ledger_replaced WHERE order_id = 1001",
        "SELECT pieces_now = 1 FROM warehouse_order_stock_ledger_replaced WHERE order_id = 100",
        "SELECT pieces_now = 5 FROM warehouse_order_stock_ledger_unusable WHERE order_id = 1000",
        "SELECT pieces_now = 6 FROM warehouse_order_stock_ledger_unlinked WHERE order_id = 101",
        "SELECT pieces_now = 0 FROM warehouse_order_stock_ledger_unlinked WHERE order_id = 400",
        "SELECT pieces_now IS NULL FROM warehouse_order_stock_ledger_unlinked WHERE order_id = 100 AND offer_id = 101"}},
      {"order lines", {"UPDATE order_items SET quantity = 7, offer_name = 'Kubek duży' WHERE id = 100",
                       "UPDATE order_items SET order_id = 1001 WHERE id = 1000",
                       "DELETE FROM order_items WHERE id = 101",
                       "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1300, 'X', 'Świeca', 4)"}},
      {"orders removed and added", {"DELETE FROM orders WHERE id IN (400, 1300)",
                                    "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, "
                                    "customer_name, customer_city, amount_minor) VALUES (8, 1000, "
                                    "'2026-03-09T10:00:00.000Z', 'unpaid', 'DPD', 'Nowy', 'Opole', 10)"}},
      // An order's day count: a day met first and then again in one
      // statement, a day that has its count, an order moved to a new day and
      // to a known one, and the last order of a day removed.
      {"orders on new and known days",
       {"INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
        "amount_minor) VALUES (7, 100, '2027-01-15T08:00:00.000Z', 'unpaid', 'DPD', 'A', 'Opole', 10), "
        "(7, 100, '2027-01-15T09:00:00.000Z', 'unpaid', 'DPD', 'B', 'Opole', 20), "
        "(7, 101, '2026-03-01T12:00:00.000Z', 'to-ship', 'DPD', 'C', 'Opole', 30)",
        "UPDATE orders SET ordered_at = '2027-02-01T10:00:00.000Z' WHERE id = 102",
        "UPDATE orders SET ordered_at = '2026-03-01T13:00:00.000Z' WHERE id = 1002",
        "DELETE FROM orders WHERE owner_id = 7 AND ordered_at LIKE '2027-01-15%'"}},
      {"rates", {"UPDATE exchange_rates SET mid = '4.5' WHERE currency = 'EUR'",
                 "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) VALUES "
                 "('USD', '4.0', '1/A', '2026-03-01', '2026-03-01')",
                 "DELETE FROM exchange_rates WHERE currency = 'EUR'"}},
      {"offers", {"UPDATE offers SET status = 'ended' WHERE id = 101",
                  "UPDATE offers SET status = 'active', title = 'Lampa nowa' WHERE id = 1002",
                  "UPDATE offers SET account_id = 1001 WHERE id = 1000",
                  "UPDATE offer_details SET data = '{\"ean\": \"123\"}' WHERE offer_id = 1000",
                  "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1001, 8, '[1]')",
                  "DELETE FROM offers WHERE id = 102",
                  "INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity) "
                  "VALUES (7, 100, 'Nowa oferta', 'N-1', 'active', 100, 1)"}},
      {"product links", {"INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (8, 1001, 1001)",
                         "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (7, 101, 100)",
                         "DELETE FROM warehouse_product_offers WHERE id = 100",
                         "UPDATE warehouse_product_offers SET offer_id = 1002 WHERE id = 1000"}},
      {"products", {"UPDATE warehouse_products SET quantity = 2 WHERE id = 100",
                    "UPDATE warehouse_products SET reserved = 3, name = 'Miska duża' WHERE id = 1001",
                    "UPDATE warehouse_products SET low_stock_threshold = 20 WHERE id = 1000",
                    "DELETE FROM warehouse_products WHERE id = 102"}},
      {"warehouse events", {"UPDATE warehouse_event_offers SET status = 'success' WHERE id = 100",
                            "UPDATE warehouse_event_offers SET status = 'error', error = 'x' WHERE id = 1000",
                            "INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, "
                            "account, quantity) VALUES (7, 101, 100, 100, 'allegro', 'sklep-7', 8)",
                            "DELETE FROM warehouse_events WHERE id = 1001",
                            "UPDATE warehouse_deliveries SET supplier = 'Hurtownia Kraków' WHERE id = 1000"}},
      {"returns", {"UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received') "
                   "WHERE id IN (100, 1000)",
                   "UPDATE customer_returns SET customer_city = 'Opole' WHERE id = 1001",
                   "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (8, 1000, 'WB-N', 'DPD')",
                   "DELETE FROM return_parcels WHERE return_id = 100",
                   "UPDATE return_item_sources SET offer_external_id = 'OF-X' WHERE return_id = 1000",
                   "DELETE FROM return_item_sources WHERE return_id = 100",
                   "DELETE FROM customer_returns WHERE id = 101"}},
      {"invoices", {"UPDATE ksef_invoice SET status = 'rejected' WHERE id IN (100, 1000)",
                    "UPDATE ksef_invoice SET invoicing_mode = 'online', issue_date = '2026-05-01' WHERE id = 1001",
                    "DELETE FROM ksef_invoice WHERE id = 101"}},
      {"what keeps a record from the clean-up",
       {"UPDATE ksef_invoice SET status = 'accepted', ksef_number = 'KS-A' || id, permanent_storage_date = '2030-01-01' "
        "WHERE id = 1001",
        "INSERT INTO order_invoices (order_id, owner_id, invoice_id) VALUES (101, 7, 100), (1001, 8, 1001)",
        "INSERT INTO warehouse_order_stock_pending (owner_id, order_id) VALUES (7, 102), (8, 1000)",
        "INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state) VALUES "
        "(7, 'op-1', 101, 'pending'), (8, 'op-2', 1001, 'pending'), (8, 'op-3', NULL, 'pending')",
        "INSERT INTO shipments (owner_id, order_id, mode, carrier, created_at) VALUES "
        "(7, 101, 'manual', 'dpd', '2026-03-04T10:00:00Z'), (8, 1001, 'manual', 'dpd', '2026-03-05T10:00:00Z')",
        "UPDATE shipment_send_operations SET state = 'done', result_json = '{}' WHERE operation_id = 'op-1'",
        "UPDATE shipment_send_operations SET order_id = 1000 WHERE operation_id = 'op-2'",
        "UPDATE order_invoices SET invoice_id = 1000 WHERE order_id = 1001",
        "DELETE FROM warehouse_order_stock_pending WHERE order_id = 102",
        "UPDATE warehouse_order_stock_pending SET order_id = 1001 WHERE order_id = 1000",
        "UPDATE customer_returns SET order_id = NULL WHERE id = 100",
        "UPDATE customer_returns SET order_id = 100 WHERE id = 100",
        "UPDATE shipments SET created_at = '2025-01-01T00:00:00Z' WHERE owner_id = 8",
        "DELETE FROM order_invoices WHERE order_id = 101",
        "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) SELECT id, 0, 'TR-' || id, "
        "'created' FROM shipments",
        "UPDATE shipment_parcels SET tracking_number = 'TR-X' WHERE shipment_id = (SELECT min(id) FROM shipments)",
        "UPDATE shipments SET recipient_name = 'Nowy Odbiorca' WHERE owner_id = 8",
        "DELETE FROM shipments WHERE owner_id = 7"}},
      // Accepted invoices held by links waiting for their orders: one held
      // by a made link too, one moved to another invoice, one whose order is
      // stored again (which makes its link), one replaced by itself and one
      // going with its invoice.
      {"invoice links waiting for their orders",
       {"INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
        "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, ksef_number, permanent_storage_date) "
        "VALUES (190, 7, 100, 'sales', 'Vat', 'FV/W/190', '2026-03-03', 100, 123, 'PLN', 23, 'online', 'accepted', "
        "'KS-W-190', '2030-01-01'), (191, 7, 100, 'sales', 'Vat', 'FV/W/191', '2026-03-04', 100, 123, 'PLN', 23, "
        "'online', 'accepted', 'KS-W-191', '2030-01-01'), (1900, 8, 1000, 'sales', 'Vat', 'FV/W/1900', '2026-03-03', "
        "100, 123, 'PLN', 23, 'online', 'accepted', 'KS-W-1900', '2030-01-01'), (1901, 8, 1000, 'sales', 'Vat', "
        "'FV/W/1901', '2026-03-05', 100, 123, 'PLN', 23, 'online', 'accepted', 'KS-W-1901', '2030-01-01')",
        "INSERT INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, invoice_id) VALUES "
        "(7, 100, 'W-1', 190), (7, 100, 'W-2', 191), (8, 1000, 'W-1', 1900), (8, 1000, 'W-2', 1901)",
        "INSERT INTO order_invoices (order_id, owner_id, invoice_id) VALUES (102, 7, 191)",
        "DELETE FROM order_invoice_links_waiting WHERE invoice_id = 191",
        "UPDATE order_invoice_links_waiting SET invoice_id = 191 WHERE invoice_id = 190",
        "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
        "customer_city, amount_minor) VALUES (8, 1000, 'W-1', '2026-03-09T10:00:00.000Z', 'unpaid', 'DPD', 'Wraca', "
        "'Opole', 10)",
        "INSERT OR REPLACE INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, invoice_id) "
        "VALUES (8, 1000, 'W-3', 1901)",
        "DELETE FROM order_invoices WHERE order_id = 102",
        "DELETE FROM ksef_invoice WHERE id = 1901"},
       {"SELECT count(*) = 1 FROM order_invoices l JOIN orders o ON o.id = l.order_id WHERE o.external_id = 'W-1' "
        "AND l.invoice_id = 1900",
        "SELECT group_concat(owner_id || ':' || order_external_id || ':' || invoice_id) = '7:W-1:191' FROM "
        "order_invoice_links_waiting WHERE order_external_id LIKE 'W-_'"}},
      // Statement forms that set the conflict handling of the triggers'
      // writes too, or that take the place of rows.
      {"INSERT OR REPLACE of existing rows with their own values",
       {// The ledger's lines and rows, their held pieces turned, and the
        // records' links first: the orders' replacements below take them with them.
        "INSERT OR REPLACE INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, "
        "held, through) SELECT owner_id, order_id, offer_id, quantity, name, 1 - held, through "
        "FROM warehouse_order_stock_ledger_unlinked",
        "INSERT OR REPLACE INTO warehouse_order_stock_ledger (owner_id, order_id, state) SELECT owner_id, order_id, "
        "CASE state WHEN 'applied' THEN 'reversed' ELSE 'applied' END FROM warehouse_order_stock_ledger",
        "INSERT OR REPLACE INTO shipment_parcels (id, shipment_id, position, tracking_number, stage) "
        "SELECT id, shipment_id, position, tracking_number || '-R', stage FROM shipment_parcels",
        "INSERT OR REPLACE INTO shipments (id, owner_id, order_id, mode, carrier, created_at) "
        "SELECT id, owner_id, order_id, mode, carrier, created_at FROM shipments",
        "INSERT OR REPLACE INTO order_invoices (order_id, owner_id, invoice_id) SELECT order_id, owner_id, invoice_id "
        "FROM order_invoices",
        "INSERT OR REPLACE INTO order_invoice_links_waiting (owner_id, account_id, order_external_id, invoice_id) "
        "SELECT owner_id, account_id, order_external_id, invoice_id FROM order_invoice_links_waiting",
        "INSERT OR REPLACE INTO shipment_send_operations (owner_id, operation_id, order_id, state) "
        "SELECT owner_id, operation_id, order_id, 'pending' FROM shipment_send_operations",
        "INSERT OR REPLACE INTO warehouse_order_stock_pending (owner_id, order_id) SELECT owner_id, order_id "
        "FROM warehouse_order_stock_pending",
        "INSERT OR REPLACE INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id IN (101, 1001)",
        "REPLACE INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
        "SELECT id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity FROM offers "
        "WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, "
        "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) SELECT id, owner_id, "
        "credential_id, subject, invoice_type, invoice_number, issue_date, net_minor, gross_minor, currency, "
        "vat_minor, invoicing_mode, status FROM ksef_invoice WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO warehouse_products (id, owner_id, name, sku, ean, quantity, reserved, "
        "low_stock_threshold) SELECT id, owner_id, name, sku, ean, quantity, reserved, low_stock_threshold "
        "FROM warehouse_products WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO customer_returns (id, owner_id, account_id, order_id, external_id, reported_at, "
        "customer_city, value_minor, currency, details_json) SELECT id, owner_id, account_id, order_id, "
        "external_id, reported_at, customer_city, value_minor, currency, details_json FROM customer_returns WHERE id IN (100, 1000)",
        "INSERT OR REPLACE INTO order_items (id, order_id, offer_id, offer_name, quantity) VALUES (100, 100, 'OF-100', "
        "'Kubek inny', 9)",
        "INSERT OR REPLACE INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) VALUES "
        "('EUR', '4.1', '2/A', '2026-03-02', '2026-03-02')",
        "INSERT OR REPLACE INTO warehouse_product_offers (id, owner_id, product_id, offer_id) VALUES (1000, 8, 1000, 1000)",
        "INSERT OR REPLACE INTO offer_details (offer_id, owner_id, data) VALUES (100, 7, '{\"ean\": \"999\"}')",
        "INSERT OR REPLACE INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (8, 1000, 'WB1000', 'DPD')"}},
      {"INSERT OR REPLACE taking the place of another row by its external id",
       {"INSERT OR REPLACE INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
        "customer_name, customer_city, amount_minor) VALUES (7, 100, 'E-100-1', '2026-03-08T10:00:00.000Z', "
        "'unpaid', 'DPD', 'Zastępca', 'Łódź', 10)",
        "INSERT OR REPLACE INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
        "VALUES (8, 1000, 'OF-1000-1', 'Zastępcza', 'Z', 'active', 10, 1)"}},
      {"OR IGNORE forms",
       {"UPDATE OR IGNORE orders SET customer_name = 'Pominięty', status = 'unpaid' WHERE id IN (100, 1000)",
        "INSERT OR IGNORE INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id = 101",
        "INSERT OR IGNORE INTO order_items (order_id, offer_id, offer_name, quantity) VALUES (1000, 'N', 'Nowa', 1)",
        "UPDATE OR IGNORE offers SET status = 'ended' WHERE id = 1000",
        "INSERT OR IGNORE INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
        "issue_date, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status) VALUES (8, 1000, 'sales', "
        "'Vat', 'FV/N', '2026-03-09', 1, 1, 'PLN', 0, 'online', 'draft')",
        "UPDATE OR IGNORE warehouse_products SET quantity = 0 WHERE id = 1000"}},
      {"UPSERT forms changing searched and counted columns",
       {"INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (7, 100, 'applied') "
        "ON CONFLICT (owner_id, order_id) DO UPDATE SET state = CASE state WHEN 'applied' THEN 'reversed' "
        "ELSE 'applied' END",
        "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name) VALUES "
        "(7, 100, 100, 2, 'Kubek') ON CONFLICT (owner_id, order_id, offer_id) DO UPDATE SET held = 1 - held",
        "INSERT INTO orders (" + order_columns + ") SELECT " + order_columns +
            " FROM orders WHERE id IN (100, 1000) ON CONFLICT (id) DO UPDATE SET customer_name = 'Upsert', "
            "status = 'cancelled'",
        "INSERT INTO order_items (id, order_id, offer_id, offer_name, quantity) VALUES (1000, 1000, 'OF-U', 'Upsert', 1) "
        "ON CONFLICT (id) DO UPDATE SET offer_name = excluded.offer_name, quantity = 6",
        "INSERT INTO offers (id, owner_id, account_id, title, sku, status, price_minor, quantity) VALUES "
        "(100, 7, 100, 'Kubek upsert', 'K', 'active', 1, 1) ON CONFLICT (id) DO UPDATE SET title = excluded.title, "
        "status = 'ended'",
        "INSERT INTO warehouse_products (id, owner_id, name) VALUES (1000, 8, 'x') ON CONFLICT (id) DO UPDATE SET "
        "quantity = 100, name = 'Kubek upsert'"}},
      // A key moved onto another row's takes that row's place.
      {"UPDATE OR REPLACE moving a key onto another row's",
       {"UPDATE OR REPLACE order_items SET id = 1000 WHERE id = 1002",
        "UPDATE OR REPLACE orders SET id = 1001 WHERE id = 600",
        "UPDATE OR REPLACE orders SET external_id = 'E-100-2' WHERE id = 100",
        "UPDATE OR REPLACE offers SET id = 100 WHERE id = 101",
        "UPDATE OR REPLACE offers SET external_id = 'OF-1000-2' WHERE id = 1000",
        "UPDATE OR REPLACE ksef_invoice SET id = 1000 WHERE id = 1001",
        "UPDATE ksef_invoice SET ksef_number = 'KS-1' WHERE invoice_number = 'FV/N'",
        "UPDATE OR REPLACE ksef_invoice SET ksef_number = 'KS-1' WHERE id = 1000",
        "UPDATE OR REPLACE customer_returns SET id = 1000 WHERE id = 1001",
        "INSERT INTO customer_returns (owner_id, account_id, external_id, reported_at, customer_city, value_minor, "
        "currency, details_json) SELECT owner_id, account_id, 'R-N', reported_at, 'Opole', value_minor, currency, "
        "details_json FROM customer_returns WHERE id = 1000",
        "UPDATE OR REPLACE customer_returns SET external_id = 'R-N' WHERE id = 1000",
        "UPDATE OR REPLACE warehouse_products SET ean = '5901000' WHERE id = 1001",
        "UPDATE OR REPLACE warehouse_products SET id = 1001 WHERE id = 1002",
        "UPDATE OR REPLACE exchange_rates SET currency = 'USD' WHERE currency = 'EUR'"}},
      // Ids moved by plain updates, with the rows filed under them: each
      // seller's in turn, so each kind of move comes from both connections.
      // A return moves with its parcels and item sources in one transaction
      // (the key checks deferred to its end), its own row first or last.
      {"ids moved with what is filed under them",
       {"UPDATE warehouse_deliveries SET id = 1500 WHERE id = 1000",
        "UPDATE warehouse_deliveries SET id = 150 WHERE id = 100",
        "UPDATE warehouse_event_products SET id = 1500 WHERE id = 1000",
        "UPDATE warehouse_event_products SET id = 150 WHERE id = 100",
        "UPDATE warehouse_event_offers SET id = 1500 WHERE id = 1000",
        "UPDATE warehouse_event_offers SET id = 150 WHERE id = 100",
        "UPDATE warehouse_event_offers SET id = 1501, status = 'pending', error = NULL WHERE id = 1001",
        "UPDATE warehouse_event_offers SET id = 151, status = 'success', error = NULL WHERE id = 101",
        "INSERT INTO warehouse_events (id, owner_id, type) VALUES (1600, 8, 'correction')",
        "INSERT INTO warehouse_events (id, owner_id, type) VALUES (160, 7, 'correction')",
        "UPDATE warehouse_events SET id = 1601 WHERE id = 1600",
        "UPDATE warehouse_events SET id = 161 WHERE id = 160",
        "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1700, 8, 1700, 'erli', 'e-8')",
        "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (170, 7, 170, 'erli', 'e-7')",
        "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES "
        "(1700, 8, 1700, 'OF-1700', 'Świecznik mosiężny', 'S-1', 'active', 100, 1), "
        "(1703, 8, 1700, 'OF-1703', 'Świecznik szklany', 'S-2', 'active', 100, 1)",
        "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity) VALUES "
        "(170, 7, 170, 'OF-170', 'Wazon lniany', 'W-1', 'active', 100, 1), "
        "(173, 7, 170, 'OF-173', 'Wazon gliniany', 'W-2', 'active', 100, 1)",
        "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1700, 8, '{\"ean\": \"5907000\"}')",
        "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (170, 7, '{\"ean\": \"590700\"}')",
        "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (1700, 8, 'Świecznik', 'S-1')",
        "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (170, 7, 'Wazon', 'W-1')",
        "INSERT INTO warehouse_product_offers (id, owner_id, product_id, offer_id) VALUES (1700, 8, 1700, 1700)",
        "INSERT INTO warehouse_product_offers (id, owner_id, product_id, offer_id) VALUES (170, 7, 170, 170)",
        "UPDATE offers SET id = 1701 WHERE id = 1700",
        "UPDATE offers SET id = 171 WHERE id = 170",
        "UPDATE accounts SET id = 1702 WHERE id = 1700",
        "UPDATE accounts SET id = 172 WHERE id = 170",
        "UPDATE offer_details SET offer_id = 1703 WHERE offer_id = 1701",
        "UPDATE offer_details SET offer_id = 173 WHERE offer_id = 171",
        "UPDATE warehouse_product_offers SET id = 1704 WHERE id = 1700",
        "UPDATE warehouse_product_offers SET id = 174 WHERE id = 170",
        "UPDATE warehouse_products SET id = 1705 WHERE id = 1700",
        "UPDATE warehouse_products SET id = 175 WHERE id = 170",
        "INSERT INTO customer_returns (id, owner_id, account_id, external_id, reported_at, customer_city, value_minor, "
        "currency, details_json) VALUES (1700, 8, 1000, 'R-1700', '2026-03-07T10:00:00.000Z', 'Opole', 700, 'PLN', "
        "'{\"customerName\": \"Ola Wrona\", \"handledByPlatform\": 0, \"type\": \"withdrawal\", \"status\": "
        "\"reported\", \"items\": [{\"id\": \"i1\", \"name\": \"Świecznik\"}]}')",
        "INSERT INTO customer_returns (id, owner_id, account_id, external_id, reported_at, customer_city, value_minor, "
        "currency, details_json) VALUES (170, 7, 100, 'R-170', '2026-03-07T11:00:00.000Z', 'Gdynia', 70, 'PLN', "
        "'{\"customerName\": \"Piotr Sowa\", \"handledByPlatform\": 0, \"type\": \"complaint\", \"status\": "
        "\"received\", \"items\": [{\"id\": \"i1\", \"name\": \"Wazon\"}]}')",
        "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (8, 1700, 'WB-1700', 'DPD')",
        "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (7, 170, 'WB-170', 'DPD')",
        "INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES (8, 1700, 'i1', "
        "'OF-1703')",
        "INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES (7, 170, 'i1', "
        "'OF-173')",
        "BEGIN; PRAGMA defer_foreign_keys = ON; UPDATE customer_returns SET id = 1701 WHERE id = 1700; "
        "UPDATE return_parcels SET return_id = 1701 WHERE return_id = 1700; "
        "UPDATE return_item_sources SET return_id = 1701 WHERE return_id = 1700; COMMIT;",
        "BEGIN; PRAGMA defer_foreign_keys = ON; UPDATE return_parcels SET return_id = 171 WHERE return_id = 170; "
        "UPDATE return_item_sources SET return_id = 171 WHERE return_id = 170; "
        "UPDATE customer_returns SET id = 171 WHERE id = 170; COMMIT;"},
       {"SELECT count(*) = 2 FROM warehouse_deliveries WHERE id IN (1500, 150)",
        "SELECT count(*) = 2 FROM warehouse_event_products WHERE id IN (1500, 150)",
        "SELECT count(*) = 4 FROM warehouse_event_offers WHERE id IN (1500, 150, 1501, 151)",
        "SELECT count(*) = 2 FROM warehouse_events WHERE id IN (1601, 161)",
        "SELECT count(*) = 2 FROM offers WHERE id IN (1701, 171) AND account_id IN (1702, 172)",
        "SELECT count(*) = 2 FROM offer_details WHERE offer_id IN (1703, 173)",
        "SELECT count(*) = 2 FROM warehouse_product_offers WHERE id IN (1704, 174) AND offer_id IN (1701, 171) "
        "AND product_id IN (1705, 175)",
        "SELECT count(*) = 2 FROM return_parcels WHERE return_id IN (1701, 171)",
        "SELECT count(*) = 2 FROM return_item_sources WHERE return_id IN (1701, 171)"}},
  };
  std::size_t turn = 0;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    for (const auto& sql : road.sql) {
      // The program's connection and the other program's in turn.
      Connection& c = turn++ % 2 == 0 ? writer : conn();
      auto r = c.execute_batch(sql);
      ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().full_text();
    }
    for (const auto& query : road.done) EXPECT_EQ(testing::scalar(conn(), query), 1) << query;
    expect_recounts(conn(), road.name);
  }

  // Synchronisation batches (which keep part of the state themselves while
  // they hold orders_fts_deferral): new orders, then the same changed, one
  // refused after its row, for both sellers.
  for (auto [owner, account, first] : {std::tuple{7, 100, 5000}, {8, 1000, 6000}}) {
    auto orders = fakes::generate_demo_orders(static_cast<std::uint32_t>(owner), 40, static_cast<std::size_t>(first));
    for (int round = 0; round < 3; ++round) {
      std::vector<std::pair<std::int64_t, orders::SyncedOrder>> batch;
      for (std::size_t i = 0; i < orders.size(); ++i) {
        auto o = orders[i];
        if (round > 0 && i % 3 == 0) {
          o.customer_name = fmt::format("Zmieniony {}", round);
          o.status = round == 1 ? orders::ShipmentStatus::Shipped : orders::ShipmentStatus::Cancelled;
          o.courier_name = "DPD";
          if (!o.items.empty()) o.items.front().quantity += round;
        }
        if (round == 2 && i % 7 == 0) o.payment_status = "bogus";  // refused after the order's row
        batch.emplace_back(account, std::move(o));
      }
      auto saved = orders::upsert_synced_orders(turn++ % 2 == 0 ? writer : conn(), owner, batch, {});
      ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
      expect_recounts(conn(), fmt::format("a batch of seller {}, round {}", owner, round));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecursiveTriggers, DerivedStateRoads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// A line's quantity is no part of its order's searched text, and no trigger
// writes the text again when only the quantity moves (the orders sync
// stores such a line by its quantity and price alone): the text's lines
// keep one order whatever their quantities, and the kept index stays its
// recount. An order of two lines whose quantities change places, by a
// plain update and by a synchronisation batch.
TEST_F(DerivedState, AQuantityAloneMovedLeavesTheOrdersSearchEqualToItsRecount) {
  seed(conn(), 7, 100);
  expect_recounts(conn(), "the seed");
  // Order 100: Kubek (2 pieces, line 100) and Miska (1 piece, line 101).
  testing::exec(conn(), "UPDATE order_items SET quantity = 5 WHERE id = 101");
  expect_recounts(conn(), "a plain update of a quantity");

  orders::SyncedOrder order;
  order.external_id = "S-1";
  order.ordered_at = "2026-03-04T10:00:00.000Z";
  order.customer_name = "Anna Nowak";
  order.customer_city = "Opole";
  order.items = {{.offer_id = "OF-A", .offer_name = "Kubek", .quantity = 1},
                 {.offer_id = "OF-B", .offer_name = "Miska", .quantity = 4}};
  for (auto quantities : {std::pair{1, 4}, std::pair{4, 1}}) {
    order.items[0].quantity = quantities.first;
    order.items[1].quantity = quantities.second;
    auto saved = orders::upsert_synced_orders(conn(), 7, {{100, order}}, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    expect_recounts(conn(), fmt::format("a batch with quantities {} and {}", quantities.first, quantities.second));
  }
}

// Only the outer REPLACE lets a moved key take another row's place: a plain
// UPDATE onto a taken key still fails on it, an UPDATE OR IGNORE still skips
// the row, and neither leaves a row to be deleted behind.
TEST_F(DerivedState, AKeyMovedOntoATakenOneWithoutReplaceKeepsBothRows) {
  seed(conn(), 7, 100);
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"orders", "SET id = 101 WHERE id = 100"},
      {"orders", "SET external_id = 'E-100-1' WHERE id = 100"},
      {"offers", "SET external_id = 'OF-100-1' WHERE id = 100"},
      {"customer_returns", "SET id = 101 WHERE id = 100"},
      {"ksef_invoice", "SET id = 101 WHERE id = 100"},
      {"warehouse_products", "SET ean = '590100' WHERE id = 101"}};
  for (const auto& [table, change] : moves) {
    const auto rows = testing::scalar(conn(), "SELECT count(*) FROM " + table);
    auto plain = conn().execute("UPDATE " + table + " " + change);
    ASSERT_FALSE(plain.has_value()) << table << " " << change;
    EXPECT_NE(plain.error().full_text().find("UNIQUE constraint failed"), std::string::npos)
        << plain.error().full_text();
    auto ignored = conn().execute("UPDATE OR IGNORE " + table + " " + change);
    ASSERT_TRUE(ignored.has_value()) << ignored.error().full_text();
    EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM " + table), rows) << table << " " << change;
    EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM " + table + "_replaced"), 0) << table;
  }
  expect_recounts(conn(), "the refused moves");
}

// A warehouse import replaces a seller's catalogue and map in one swap that
// does some triggers' work once for all rows: after it, as after each road,
// every kept state equals its recount, the page's mark moved once for each
// row gone and come, the other seller's rows, the schema's triggers and
// indexes (with the planner's statistics of them) and the connection's
// foreign keys are as they were, and the search finds the new names only.
// With another seller's products in the table and without them (the search
// index and the table's indexes are then made again whole); the second
// import replaces the first one's catalogue, yard and placements.
TEST_F(DerivedState, AWarehouseImportLeavesEveryKeptStateEqualToItsRecount) {
  const std::string backup =
      R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[)"
      R"({"key":1,"name":"Łopata nowa","sku":"ŁN-1","ean":"590100","quantity":4,"lowStockThreshold":5,"syncStock":true},)"
      R"({"key":2,"name":"Wiadro","sku":"W-2","quantity":0,"lowStockThreshold":0,"syncStock":false},)"
      R"({"key":3,"name":"Grabie","sku":"G-3","ean":"5901000","quantity":-2,"lowStockThreshold":1,"syncStock":true},)"
      R"({"key":4,"name":"Taczka","sku":"T-4","quantity":50,"lowStockThreshold":2,"syncStock":true}],)"
      R"("yards":[{"name":"Hala","objects":[{"kind":"rack","id":"r1","code":"R1","levels":2,"filled":[false,false],)"
      R"("note":"","x":0,"y":0,"width":1,"height":1}],"placements":[{"placeId":"r1","productKey":2,"level":1},)"
      R"({"placeId":"r1","productKey":4,"level":0}]}]})";
  const char* triggers = "SELECT group_concat(name || ':' || sql, '|') FROM (SELECT name, sql FROM sqlite_schema"
                         " WHERE type IN ('trigger', 'index') AND sql IS NOT NULL ORDER BY name)";
  const char* statistics = "SELECT group_concat(idx || '=' || stat, '|') FROM (SELECT idx, stat FROM sqlite_stat1"
                           " WHERE tbl = 'warehouse_products' ORDER BY idx)";
  for (const bool other_seller : {false, true}) {
    SCOPED_TRACE(other_seller ? "with another seller" : "one seller");
    auto pool = open_database_pool(dir_.file(other_seller ? "dwaj.sqlite3" : "jeden.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    auto got = get_pooled_connection(*pool);
    ASSERT_TRUE(got.has_value());
    Connection& c = **got;
    seed(c, 7, 100);
    if (other_seller) seed(c, 8, 1000);
    testing::exec(c, "ANALYZE warehouse_products");
    const auto schema_triggers = testing::text_scalar(c, triggers);
    const auto planner_statistics = testing::text_scalar(c, statistics);
    ASSERT_NE(planner_statistics.find("warehouse_products_name_idx="), std::string::npos);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(fmt::format("import {}", round));
      const auto mark = testing::scalar(c, "SELECT n FROM list_versions WHERE list = 'warehouse_products'");
      const auto gone = testing::scalar(c, "SELECT count(*) FROM warehouse_products WHERE owner_id = 7");
      auto imported = warehouse::import_warehouse_backup(c, 7, dir_.path() / "zdjecia", {-1, backup}, backup.size());
      ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
      expect_recounts(c, fmt::format("import {}", round));
      EXPECT_EQ(testing::scalar(c, "SELECT n FROM list_versions WHERE list = 'warehouse_products'"), mark + gone + 4);
      EXPECT_EQ(testing::text_scalar(c, "SELECT group_concat(name, ',') FROM (SELECT name FROM warehouse_products"
                                        " WHERE owner_id = 7 ORDER BY id)"),
                "Łopata nowa,Wiadro,Grabie,Taczka");
      EXPECT_EQ(testing::text_scalar(c, "SELECT group_concat(p.name || '@' || l.level, ',') FROM (SELECT * FROM"
                                        " warehouse_placements WHERE owner_id = 7 ORDER BY level) l"
                                        " JOIN warehouse_products p ON p.id = l.product_id"),
                "Taczka@0,Wiadro@1");
      EXPECT_EQ(testing::text_scalar(c, "SELECT group_concat(p.owner_id || ':' || p.name, ',') FROM (SELECT rowid"
                                        " FROM warehouse_products_fts WHERE warehouse_products_fts MATCH"
                                        " 'lopata OR kubek OR grabie OR miska' ORDER BY rowid) f"
                                        " JOIN warehouse_products p ON p.id = f.rowid"),
                other_seller ? "8:Kubek,8:Miska,7:Łopata nowa,7:Grabie" : "7:Łopata nowa,7:Grabie");
      EXPECT_EQ(testing::scalar(c, "SELECT count(*) FROM warehouse_products WHERE owner_id = 8"), other_seller ? 3 : 0);
      EXPECT_EQ(testing::text_scalar(c, triggers), schema_triggers);
      EXPECT_EQ(testing::text_scalar(c, statistics), planner_statistics);
      EXPECT_EQ(testing::scalar(c, "PRAGMA foreign_keys"), 1);
      EXPECT_EQ(testing::scalar(c, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    }
  }
}

TEST_F(DerivedState, ARebuildWritesEveryEntryAgainFromTheBaseRows) {
  seed(conn(), 7, 100);
  seed(conn(), 8, 1000);
  // Every entry spoiled, as a carry-over of its rows would.
  for (auto sql : {"UPDATE orders SET items_quantity = 99, foreign_pln_minor = 1",
                   "UPDATE warehouse_events SET offers_success = 5",
                   "UPDATE order_list_counts SET n = n + 1", "UPDATE order_list_days SET n = n + 1",
                   "DELETE FROM order_list_key_codes WHERE owner_id = 8",
                   "UPDATE order_list_key_blocks SET keys = replace(keys, ' ', '!') WHERE owner_id = 7",
                   "DELETE FROM orders_fts WHERE rowid = 100", "INSERT INTO orders_fts_stale VALUES (100)",
                   "UPDATE offer_status_counts SET n = n * 2",
                   "INSERT INTO offers_fts (rowid, search_norm) VALUES (100, 'obce słowo')",
                   "UPDATE warehouse_offer_candidate_keys SET linked = 1 - linked",
                   "UPDATE warehouse_offer_candidate_counts SET n = n + 1",
                   "INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "DELETE FROM return_page_keys WHERE id = 100", "UPDATE return_page_rows SET shown = '{}'",
                   "UPDATE return_page_counts SET n = n + 1",
                   "INSERT INTO return_page_fts (rowid, doc) VALUES (1000, 'obce')",
                   "UPDATE ksef_invoice_counts SET n = n + 1", "UPDATE warehouse_product_counts SET n = n + 1",
                   "UPDATE warehouse_event_counts SET n = n + 1",
                   "INSERT INTO warehouse_products_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "INSERT INTO warehouse_deliveries_fts (rowid, search_norm) VALUES (100, 'obce')",
                   "INSERT INTO storage_orders_stock_unsettled (owner_id, order_id) VALUES (7, 100)",
                   "INSERT INTO warehouse_event_products_fts (rowid, search_norm) VALUES (100, 'obce')"})
    testing::exec(conn(), sql);
  std::size_t wrong = 0;
  for (const auto& state : derived_state()) {
    auto differences = derived_state_differences(conn(), state);
    ASSERT_TRUE(differences.has_value()) << state.name;
    wrong += differences->empty() ? 0 : 1;
  }
  EXPECT_GE(wrong, 20U);
  const auto resets = testing::scalar(conn(), "SELECT n FROM order_list_key_resets");
  const auto status_ids = testing::scalar(conn(), "SELECT n FROM offer_status_ids_version");
  testing::exec(conn(), "CREATE TEMP TABLE marks_before AS SELECT list, n FROM list_versions");
  const auto search_stamp = testing::scalar(conn(), "SELECT max(stamp) FROM orders_search_blocks");
  testing::exec(conn(), "BEGIN IMMEDIATE");
  auto rebuilt = rebuild_derived_state(conn());
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().full_text();
  testing::exec(conn(), "COMMIT");
  expect_recounts(conn(), "the rebuild");
  // The stamps moved: a copy kept before does not pass for the rebuilt data.
  EXPECT_GT(testing::scalar(conn(), "SELECT n FROM order_list_key_resets"), resets);
  EXPECT_GT(testing::scalar(conn(), "SELECT n FROM offer_status_ids_version"), status_ids);
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM list_versions v JOIN marks_before b USING (list) "
                                    "WHERE v.n > b.n"),
            testing::scalar(conn(), "SELECT count(*) FROM list_versions"));
  EXPECT_EQ(testing::scalar(conn(), "SELECT min(stamp) FROM orders_search_blocks"), search_stamp + 1);
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM ksef_invoice_moves"), 0);
}

}  // namespace
}  // namespace vestrano::db
