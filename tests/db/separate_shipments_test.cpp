// The shipments tab's storage: the page with its search, status filter and
// counters, the cancel reads, and the carrier synchronisation's write (all or
// nothing; a stage never moves back; a stored tracking number stays).
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <thread>
#include <set>
#include <tuple>
#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/async.hpp"
#include "core/json/json.hpp"
#include "db/columns.hpp"
#include "db/kept_data.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "db/held_count.hpp"
#include "db/sqlite.hpp"
#include "reference_fold.hpp"
#include "support.hpp"

namespace vestrano::db::shipping {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;
using Json = nlohmann::json;

// The roads of a search, by the tunings that choose them: the trigram
// index's candidates, broad (more candidates than the bound: the views walk
// their indexes checking each row), and the separate view walked because it
// holds few shipments.
struct Road {
  const char* name;
  std::int64_t separate_walked;
  std::int64_t broad_candidates;
};
using vestrano::testing::HeldCount;
using vestrano::testing::kRecount;
constexpr Road kRoads[] = {{"candidates", -1, 2000}, {"broad", -1, 0}, {"walked", 2000, 2000}};

class SeparateShipmentsRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    auto c = conn();
    testing::sign_in(*c, 2);
    testing::sign_in(*c, 1);
    shipx_ = testing::add_account(*c, 1, 1, "inpost", "nadania");
    erli_ = testing::add_account(*c, 1, 2, "ERLI", "butik");
    other_ = testing::add_account(*c, 2, 3, "inpost", "obce");
    exec(*c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
             "customer_name, customer_city, amount_minor) VALUES (42, 1, " + std::to_string(erli_) +
             ", 'E-42', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 1999)");
  }
  // Takes `road`'s tunings; the marks move, so that nothing a connection
  // kept on another road stands in for this one's reads.
  void use(const Road& road) {
    auto tunings = list_tunings(db_);
    tunings.shipments_separate_walked = road.separate_walked;
    tunings.shipments_broad_candidates = road.broad_candidates;
    set_list_tunings(db_, tunings);
    exec(*conn(), "UPDATE list_versions SET n = n + 1 WHERE list IN ('shipments', 'separate_shipments')");
  }
  PooledConnection conn() {
    auto c = get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  // A carrier shipment; `order` set makes it an order's shipment.
  std::int64_t add(std::int64_t account, std::string external, std::string city, std::string status,
                   std::string created, std::vector<std::pair<std::string, std::string>> parcels,
                   std::string order = "NULL", int owner = 1) {
    auto c = conn();
    exec(*c, "INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name, "
             "recipient_name, recipient_city, status, cancellable, created_at) VALUES (" +
                 std::to_string(owner) + ", " + order + ", 'carrier', " + std::to_string(account) + ", '" + external +
                 "', 'inpost', 'Paczkomat', 'Anna Wiśniewska', '" + city + "', '" + status + "', 1, '" + created +
                 "')");
    const auto id = c->last_insert_rowid();
    for (std::size_t i = 0; i < parcels.size(); ++i)
      exec(*c, "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" +
                   std::to_string(id) + ", " + std::to_string(i) + ", '" + parcels[i].first + "', '" +
                   parcels[i].second + "')");
    return id;
  }
  Json page(std::string_view filters) {
    auto f = json::read<records::SeparateShipmentsFilters>(filters);
    EXPECT_TRUE(f) << f.error().message;
    auto c = conn();
    auto p = load_separate_shipments_page(*c, 1, *f);
    EXPECT_TRUE(p) << p.error().full_text();
    return Json::parse(json::write_text(*p));
  }
  std::vector<std::string> ids(const Json& p) {
    std::vector<std::string> out;
    for (const auto& row : p["rows"]) out.push_back(row["id"]);
    return out;
  }
  // Rows of `sql`, which may fold by the reference's own fold
  // (reference_fold).
  std::vector<std::string> ids_of(const std::string& sql) {
    auto c = conn();
    EXPECT_EQ(testing::register_reference_fold(c->handle()), SQLITE_OK);
    auto rows = query_row_list(*c, sql, {}, [](const Row& r) { return r.column_text(0); });
    EXPECT_TRUE(rows) << rows.error().full_text();
    return rows ? *rows : std::vector<std::string>{};
  }
  std::string text(std::string_view sql) {
    auto c = conn();
    return text_scalar(*c, sql);
  }
  // A term as the stored texts are folded ("Ł" and "ł" made "L" and "l",
  // then the Unicode case folding, here ICU's), as a LIKE pattern.
  static std::string reference_pattern(const std::string& term) {
    std::string pattern = "%" + term + "%";
    for (auto [from, to] : {std::pair{"Ł", "L"}, std::pair{"ł", "l"}})
      for (auto at = pattern.find(from); at != std::string::npos; at = pattern.find(from)) pattern.replace(at, 2, to);
    return testing::reference_fold(pattern);
  }
  // The plain statement of the order view: every order shipment whose shown
  // text (its order's customer for a missing recipient, its order's number)
  // or parcel the search matches, newest first.
  std::vector<std::string> plain_order_view(const std::string& pattern, std::string_view status, int owner = 1) {
    return ids_of(fmt::format(
        "SELECT CAST(s.id AS TEXT) FROM shipments s JOIN orders o ON o.id = s.order_id WHERE s.owner_id = {2} "
        "AND s.account_id IS NOT NULL AND (reference_fold(replace(replace(coalesce(s.recipient_name, o.customer_name)"
        " || ' ' || coalesce(s.recipient_city, o.customer_city) || ' ' || s.service_name || ' ' || "
        "coalesce(s.master_number, ''), 'ł', 'l'), 'Ł', 'L')) LIKE '{0}' OR CAST(s.order_id AS TEXT) LIKE '{0}' OR "
        "EXISTS (SELECT 1 FROM shipment_parcels p WHERE p.shipment_id = s.id AND reference_fold(p.tracking_number) "
        "LIKE '{0}')){1} "
        "ORDER BY s.created_at DESC, s.id DESC",
        pattern, status.empty() ? std::string() : fmt::format(" AND s.status = '{}'", status), owner));
  }
  // The plain statement of the separate view: every shipment without an
  // order whose searched text or parcel the search matches (of `status`
  // when given), newest first.
  std::vector<std::string> plain_separate_view(const std::string& pattern, std::string_view status = "") {
    return ids_of(fmt::format(
        "SELECT CAST(s.id AS TEXT) FROM shipments s WHERE s.owner_id = 1 AND s.order_id IS NULL AND "
        "(reference_fold(replace(replace(s.recipient_name || ' ' || s.recipient_city || ' ' || s.service_name || ' ' "
        "|| coalesce(s.master_number, ''), 'ł', 'l'), 'Ł', 'L')) LIKE '{0}' OR EXISTS (SELECT 1 FROM shipment_parcels "
        "p WHERE p.shipment_id = s.id AND reference_fold(p.tracking_number) LIKE '{0}')){1} "
        "ORDER BY s.created_at DESC, s.id DESC",
        pattern, status.empty() ? std::string() : fmt::format(" AND s.status = '{}'", status)));
  }
  // Whether `statements` read a separate view search whole (its walk, or its
  // candidates), not only the shipments changed since it was kept.
  static bool read_whole(const std::vector<std::string>& statements) {
    return std::any_of(statements.begin(), statements.end(), [](const std::string& sql) {
      return sql.find("p.tracking_number") != std::string::npos &&
             (sql.find("INDEXED BY shipments_separate_date_idx") != std::string::npos ||
              sql.find("shipments_search_fts") != std::string::npos);
    }) || std::any_of(statements.begin(), statements.end(), [](const std::string& sql) {
      return sql.find("shipments_search_fts") != std::string::npos;
    });
  }
  // The order view's counters by the plain statement.
  Json plain_order_counts(const std::string& pattern, int owner = 1) {
    Json counts = {{"all", 0}, {"byStatus", Json::object()}};
    for (const char* status : {"sent", "in-transit", "ready-for-pickup", "delivered", "problem", "cancelled"})
      if (const auto n = plain_order_view(pattern, status, owner).size()) {
        counts["all"] = counts["all"].get<std::size_t>() + n;
        counts["byStatus"][status] = n;
      }
    return counts;
  }
  // `n` shipments of order 42, the i-th with `status(i)`, in `city(i)`, with
  // the parcel number `parcel(i)`; and a bound of one candidate, so that
  // every search on them that finds more is broad (or read from every
  // text): kept, by the connections and the pool.
  template <class Status, class City, class Parcel>
  std::vector<std::int64_t> kept_searches_over(int n, Status status, City city, Parcel parcel) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(add(erli_, "O" + std::to_string(i), city(i), status(i),
                        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{parcel(i), "sent"}}, "42"));
    auto tunings = list_tunings(db_);
    tunings.shipments_broad_candidates = 1;
    set_list_tunings(db_, tunings);
    return ids;
  }
  // A connection of the pool's file that has kept nothing yet and shares
  // the pool's store, as each of the pool's does at the start.
  std::unique_ptr<Connection> fresh() {
    auto c = open_database_connection(dir_.file("vestrano.sqlite3"));
    EXPECT_TRUE(c.has_value()) << c.error().full_text();
    if (!c) return nullptr;
    join_shared_kept(**c, db_->kept);
    (*c)->set_list_tunings(list_tunings(db_));
    return std::move(*c);
  }
  // The order view's first page of `search` for `owner` on `c`.
  static Json order_page(Connection& c, const std::string& search, std::int64_t owner = 1) {
    const auto filters = Json{{"status", Json::array()}, {"search", search}}.dump();
    auto p = load_order_shipments_page(c, owner, *json::read<records::SeparateShipmentsFilters>(filters), {0, 2});
    EXPECT_TRUE(p) << p.error().full_text();
    return p ? Json::parse(json::write_text(*p)) : Json();
  }
  // Whether `statements` counted an order view search's counters afresh:
  // over the status index, or its found shipments from every indexed text.
  static bool counted_afresh(const std::vector<std::string>& statements) {
    return std::any_of(statements.begin(), statements.end(), [](const std::string& sql) {
      return sql.find(kRecount) != std::string::npos || sql.find("vestrano_holds(c0") != std::string::npos;
    });
  }
  static records::SeparateShipmentsFilters filters_of(const std::string& search) {
    return *json::read<records::SeparateShipmentsFilters>(
        Json{{"status", Json::array()}, {"search", search}}.dump());
  }
  // Whether `signal` is emitted, waiting for it on an event (the bound is
  // only there so that a fault fails instead of hanging).
  static bool emitted_within(const std::shared_ptr<CancelSignal>& signal) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    signal->on_emit([done] { done->set_value(); });
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  // The order view's first page of `search` as the command reads it: told
  // of another connection's count, it waits for that count's end without
  // reading and asks again.
  static Json order_page_waiting(Connection& c, const std::string& search, std::int64_t owner = 1) {
    for (;;) {
      auto read = read_order_shipments_page(c, owner, filters_of(search), {0, 2}, OthersCount::Wait);
      EXPECT_TRUE(read) << read.error().full_text();
      if (!read) return Json();
      if (read->page) return Json::parse(json::write_text(*read->page));
      if (!emitted_within(read->counting)) {
        ADD_FAILURE() << "the count waited for never ended";
        return Json();
      }
    }
  }
  testing::TempDir dir_;
  Db db_;
  std::int64_t shipx_ = 0, erli_ = 0, other_ = 0;
};

TEST_F(SeparateShipmentsRepository, PageSearchesFiltersCountsAndReportsCreatedAsSent) {
  const auto gdansk = add(shipx_, "1", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {{"6001", "created"}});
  const auto lodz = add(shipx_, "2", "Łódź", "delivered", "2026-12-11T10:00:00.000Z", {{"6002", "delivered"}});
  const auto same_time = add(erli_, "3", "Opole", "problem", "2026-12-11T10:00:00.000Z", {{"X-77", "in-transit"}});
  // An order's shipment belongs to the order view, not here.
  add(erli_, "4", "Opole", "sent", "2026-12-12T10:00:00.000Z", {{"6004", "created"}}, "42");
  add(other_, "5", "Opole", "sent", "2026-12-12T10:00:00.000Z", {{"6005", "sent"}}, "NULL", 2);  // another owner

  auto all = page(R"({"status":[],"search":"   "})");
  EXPECT_EQ(ids(all), (std::vector<std::string>{std::to_string(same_time), std::to_string(lodz), std::to_string(gdansk)}));
  EXPECT_EQ(all["counts"], Json::parse(R"({"all":3,"byStatus":{"delivered":1,"problem":1,"sent":1}})"));
  EXPECT_FALSE(all.contains("total"));
  EXPECT_FALSE(all["rows"][0].contains("orderId"));
  EXPECT_EQ(all["rows"][2]["cancellable"], true);
  const auto& first = all["rows"][2];
  EXPECT_EQ(first["channel"], Json({{"platform", "inpost"}, {"account", "nadania"}}));
  EXPECT_EQ(first["parcels"], Json::parse(R"([{"trackingNumber":"6001","trackingUrl":null,"stage":"sent",
                                               "hasLabel":false,"cancelled":false}])"));
  EXPECT_EQ(first["masterNumber"], nullptr);
  EXPECT_EQ(first["parcelsCancellable"], false);
  EXPECT_EQ(text("SELECT stage FROM shipment_parcels WHERE tracking_number = '6001'"), "created");

  struct Case {
    std::string filters;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {R"({"status":[],"search":" łódź "})", {std::to_string(lodz)}},  // ł folds to l on both sides
      {R"({"status":[],"search":"ŁÓDŹ"})", {std::to_string(lodz)}},  // capitals of every script fold too
      {R"({"status":[],"search":"ŁÓ"})", {std::to_string(lodz)}},
      {R"({"status":[],"search":"x-77"})", {std::to_string(same_time)}},  // a parcel's tracking number
      {R"({"status":["sent","problem","sent"],"search":""})", {std::to_string(same_time), std::to_string(gdansk)}},
      {R"([["delivered"],"Łódź"])", {std::to_string(lodz)}},
      // LIKE's wildcards typed in the search, a term shorter than a trigram,
      // a double quote and another case of a whole word.
      {R"({"status":[],"search":"op%le"})", {std::to_string(same_time)}},
      {R"({"status":[],"search":"o_ole"})", {std::to_string(same_time)}},
      {R"({"status":[],"search":"op"})", {std::to_string(same_time)}},
      {R"({"status":[],"search":"ole\""})", {}},
      {R"({"status":[],"search":"PACZKOMAT"})",
       {std::to_string(same_time), std::to_string(lodz), std::to_string(gdansk)}},
  };
  // Narrowed by the trigram index, broad (every search past the bound
  // walks the view's own index checking each row), and walked because the
  // view is small: the same rows.
  for (const auto& road : kRoads) {
    use(road);
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} {}", road.name, c.filters));
      auto p = page(c.filters);
      EXPECT_EQ(ids(p), c.ids);
    }
    // The counters follow the search only.
    EXPECT_EQ(page(R"({"status":["delivered"],"search":"opole"})")["counts"],
              Json::parse(R"({"all":1,"byStatus":{"problem":1}})"));
    EXPECT_EQ(page(R"({"status":[],"search":"nic takiego"})")["counts"], Json::parse(R"({"all":0,"byStatus":{}})"));
  }
}

// The search finds what a shipment holds now: a tracking number changed,
// a parcel added or removed and a recipient changed, in both views, with a
// term long enough for the index and one too short for it.
TEST_F(SeparateShipmentsRepository, SearchFollowsChangedParcelsAndRecipients) {
  const auto separate = add(shipx_, "1", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {{"6001", "created"}});
  const auto ordered = add(erli_, "2", "Opole", "sent", "2026-12-12T10:00:00.000Z", {{"7001", "created"}}, "42");
  auto found = [&](const std::string& search) {
    const auto filters = json::read<records::SeparateShipmentsFilters>(
        Json{{"status", Json::array()}, {"search", search}}.dump());
    EXPECT_TRUE(filters);
    auto c = conn();
    std::vector<std::string> out;
    auto separate_page = load_separate_shipments_page(*c, 1, *filters);
    auto order_page = load_order_shipments_page(*c, 1, *filters, records::OrderShipmentsPageParams{0, 20});
    EXPECT_TRUE(separate_page && order_page);
    if (!separate_page || !order_page) return out;
    for (const auto* p : {&*separate_page, &*order_page})
      for (const auto& row : p->rows) out.push_back(row.id);
    EXPECT_EQ(Json::parse(json::write_text(*order_page))["total"], order_page->rows.size());
    return out;
  };
  const auto s = std::to_string(separate), o = std::to_string(ordered);
  auto c = conn();
  const std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> steps[] = {
      {"", {{"6001", {s}}, {"7001", {o}}, {"00", {s, o}}, {"kraków", {}}}},
      {"UPDATE shipment_parcels SET tracking_number = '6999' WHERE tracking_number = '6001'",
       {{"6001", {}}, {"6999", {s}}, {"99", {s}}}},
      {"INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" + o +
           ", 1, 'AB-123', 'created')",
       {{"ab-123", {o}}, {"7001", {o}}}},
      {"DELETE FROM shipment_parcels WHERE tracking_number = '7001'", {{"7001", {}}, {"AB-1", {o}}}},
      {"UPDATE shipments SET recipient_city = 'Kraków' WHERE id = " + s, {{"kraków", {s}}, {"gdańsk", {}}}},
      {"UPDATE shipment_parcels SET shipment_id = " + s + " WHERE tracking_number = 'AB-123'",
       {{"ab-123", {s}}}},
  };
  for (const auto& [change, searches] : steps) {
    SCOPED_TRACE(change);
    if (!change.empty()) exec(*c, change);
    for (const auto& [search, ids] : searches) EXPECT_EQ(found(search), ids) << search;
  }
}

// The order view: the carrier shipments of orders, one page at a time, with
// the counters and the number of matching rows; never the separate ones,
// the manual ones or another owner's.
TEST_F(SeparateShipmentsRepository, OrderViewPagesTheShipmentsOfOrders) {
  add(shipx_, "1", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {{"6001", "created"}});  // without an order
  {
    auto c = conn();
    exec(*c, "INSERT INTO shipments (owner_id, order_id, mode, carrier, status) VALUES (1, 42, 'manual', 'dpd', 'sent')");
    exec(*c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
             "customer_name, customer_city, amount_minor) VALUES (43, 2, " + std::to_string(other_) +
             ", 'E-43', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Obcy', 'Łódź', 1999)");
  }
  add(other_, "9", "Opole", "sent", "2026-12-12T10:00:00.000Z", {{"6009", "sent"}}, "43", 2);  // another owner
  std::vector<std::string> newest_first;
  for (int i = 0; i < 5; ++i)
    newest_first.insert(newest_first.begin(),
                        std::to_string(add(erli_, "O" + std::to_string(i), "Opole", i == 2 ? "delivered" : "sent",
                                           "2026-12-1" + std::to_string(i) + "T10:00:00.000Z",
                                           {{"P" + std::to_string(i), "created"}, {"Q" + std::to_string(i), "sent"}},
                                           "42")));
  {
    // One of them without its own recipient shows the order's customer.
    auto c = conn();
    exec(*c, "UPDATE shipments SET recipient_name = NULL, recipient_city = NULL WHERE id = " + newest_first[0]);
  }
  auto view = [&](std::string_view filters, std::uint32_t index, std::uint32_t size) {
    auto f = json::read<records::SeparateShipmentsFilters>(filters);
    EXPECT_TRUE(f);
    auto c = conn();
    auto p = load_order_shipments_page(*c, 1, *f, {index, size});
    EXPECT_TRUE(p) << p.error().full_text();
    return Json::parse(json::write_text(*p));
  };
  const auto first = view(R"({"status":[],"search":""})", 0, 2);
  EXPECT_EQ(ids(first), (std::vector<std::string>{newest_first[0], newest_first[1]}));
  EXPECT_EQ(first["total"], 5);
  EXPECT_EQ(first["counts"], Json::parse(R"({"all":5,"byStatus":{"delivered":1,"sent":4}})"));
  EXPECT_EQ(first["rows"][0]["orderId"], "42");  // the program's own number, as the orders list shows it
  EXPECT_EQ(first["rows"][0]["recipientName"], "Jan");
  EXPECT_EQ(first["rows"][0]["recipientCity"], "Łódź");
  EXPECT_EQ(first["rows"][0]["cancellable"], false);
  EXPECT_EQ(first["rows"][1]["parcels"].size(), 2u);
  EXPECT_EQ(first["rows"][1]["parcels"][0]["trackingNumber"], "P3");
  EXPECT_EQ(ids(view(R"({"status":[],"search":""})", 2, 2)), (std::vector<std::string>{newest_first[4]}));
  EXPECT_TRUE(view(R"({"status":[],"search":""})", 9, 2)["rows"].empty());
  const auto sent = view(R"({"status":["sent"],"search":""})", 1, 2);
  EXPECT_EQ(ids(sent), (std::vector<std::string>{newest_first[3], newest_first[4]}));
  EXPECT_EQ(sent["total"], 4);
  const auto searched = view(R"({"status":["delivered"],"search":"q1"})", 0, 10);
  EXPECT_TRUE(searched["rows"].empty());
  EXPECT_EQ(searched["total"], 0);
  EXPECT_EQ(searched["counts"], Json::parse(R"({"all":1,"byStatus":{"sent":1}})"));
  // A page size out of bounds is taken as 1 or 100.
  EXPECT_EQ(view(R"({"status":[],"search":""})", 0, 0)["rows"].size(), 1u);
  EXPECT_EQ(view(R"({"status":[],"search":""})", 0, 1000)["rows"].size(), 5u);
}

// The order view reads only its page and counts through its own indexes, so
// its cost does not grow with the order shipments gathered over the years.
// The separate view reads every shipment it shows, with its parcels, in one
// statement through its own index (no scan of the order shipments, no sort
// of the whole), and hands each shipment its parcels in position order, a
// shipment without parcels too; the counters follow the search and not the
// status filter.
TEST_F(SeparateShipmentsRepository, SeparateViewIsOneStatementThroughItsIndex) {
  const auto two = add(shipx_, "1", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {});
  const auto none = add(shipx_, "2", "Opole", "delivered", "2026-12-11T10:00:00.000Z", {});
  for (int i = 0; i < 20; ++i) add(erli_, "O" + std::to_string(i), "Opole", "sent", "2026-12-12T10:00:00.000Z", {}, "42");
  auto c = conn();
  // Parcels written out of their order.
  exec(*c, "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" +
               std::to_string(two) + ", 1, 'B-2', 'sent'), (" + std::to_string(two) + ", 0, 'A-1', 'delivered')");
  std::optional<Result<records::SeparateShipmentsPage>> loaded;
  const auto statements = testing::traced(*c, [&] {
    loaded = load_separate_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(
                                                     R"({"status":["sent"],"search":""})"));
  });
  ASSERT_TRUE(loaded.has_value());
  ASSERT_TRUE(loaded->has_value()) << loaded->error().full_text();
  const auto all = Json::parse(json::write_text(**loaded));
  ASSERT_EQ(all["rows"].size(), 1u);
  EXPECT_EQ(all["rows"][0]["id"], std::to_string(two));
  EXPECT_EQ(all["rows"][0]["parcels"][0]["trackingNumber"], "A-1");
  EXPECT_EQ(all["rows"][0]["parcels"][1]["trackingNumber"], "B-2");
  EXPECT_EQ(all["counts"], Json::parse(R"({"all":2,"byStatus":{"delivered":1,"sent":1}})"));
  const auto unfiltered = page(R"({"status":[],"search":""})");
  ASSERT_EQ(unfiltered["rows"].size(), 2u);
  EXPECT_EQ(unfiltered["rows"][0]["id"], std::to_string(none));
  EXPECT_TRUE(unfiltered["rows"][0]["parcels"].empty());

  // Besides the page's snapshot and the lists' marks, which say whether what
  // the connection kept holds.
  std::vector<std::string> reads;
  for (const auto& sql : statements)
    if (sql.find("FROM shipments") != std::string::npos) reads.push_back(sql);
  ASSERT_EQ(reads.size(), 1u);
  auto plan = query_row_list(*c, "EXPLAIN QUERY PLAN " + reads[0], {}, [](const Row& r) { return r.column_text(3); });
  ASSERT_TRUE(plan.has_value()) << plan.error().full_text();
  std::string lines;
  for (const auto& line : *plan) lines += line + "\n";
  EXPECT_NE(lines.find("shipments_separate_date_idx"), std::string::npos) << lines;
  // The shipments' columns come from the index: no shipment row is read.
  EXPECT_NE(lines.find("COVERING INDEX shipments_separate_date_idx"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("SCAN s\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << lines;
}

TEST_F(SeparateShipmentsRepository, OrderViewReadsThroughItsIndexes) {
  for (int i = 0; i < 30; ++i) add(erli_, "O" + std::to_string(i), "Opole", "sent", "2026-12-10T10:00:00.000Z", {}, "42");
  auto c = conn();
  for (std::string_view filters : {R"({"status":[],"search":""})", R"({"status":["sent","problem"],"search":""})"}) {
    SCOPED_TRACE(filters);
    std::optional<Result<records::SeparateShipmentsPage>> loaded;
    const auto statements = testing::traced(*c, [&] {
      loaded = load_order_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(filters), {0, 10});
    });
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    const auto& page = *loaded;
    EXPECT_EQ(page->rows.size(), 10u);
    // The page and its parcels, and the first time the counters (then
    // kept), besides the list's mark.
    std::vector<std::string> reads;
    for (const auto& sql : statements)
      if (sql.find("FROM shipment") != std::string::npos) reads.push_back(sql);
    ASSERT_EQ(reads.size(), filters.find("sent") == std::string_view::npos ? 3u : 2u);
    for (const auto& sql : reads) {
      auto plan = query_row_list(*c, "EXPLAIN QUERY PLAN " + sql, {}, [](const Row& r) { return r.column_text(3); });
      ASSERT_TRUE(plan.has_value()) << plan.error().full_text();
      std::string all;
      for (const auto& line : *plan) all += line + "\n";
      EXPECT_EQ(all.find("SCAN s\n"), std::string::npos) << sql << "\n" << all;
      EXPECT_EQ(all.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << sql << "\n" << all;
      if (sql.find("FROM shipment_parcels p WHERE p.shipment_id IN") != std::string::npos) continue;
      // The page from the order view's index; the counters from it alone.
      const bool counters = sql.find("count(*)") != std::string::npos;
      EXPECT_NE(all.find(counters ? "SEARCH s USING COVERING INDEX shipments_order_status_date_idx"
                                  : "SEARCH s USING INDEX shipments_order_"),
                std::string::npos)
          << sql << "\n" << all;
    }
  }
}

// A search that finds more candidates than the tunings' bound walks the
// view's index and checks the search on each row; its pages, totals and
// counters are those of the plain statement, for narrow and broad terms, a
// term the trigram index finds in other letter cases than LIKE does, and
// after a write that changes what it finds.
TEST_F(SeparateShipmentsRepository, BroadSearchPagesAndCountsAsThePlainStatement) {
  const char* cities[] = {"Kraków", "Kraków", "KRAKÓW", "Opole", "Kraków", "Gdańsk"};
  const char* statuses[] = {"sent", "delivered", "delivered", "problem", "in-transit"};
  add(shipx_, "S1", "Kraków", "sent", "2026-12-01T10:00:00.000Z", {{"6000", "sent"}});  // without an order
  for (int i = 0; i < 36; ++i)
    add(erli_, "O" + std::to_string(i), cities[i % 6], statuses[i % 5],
        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 7),  // days shared: the id orders them
        {{fmt::format("60{:02}", i), "sent"}, {fmt::format("KR{:02}", i), "sent"}}, "42");
  {
    // Some stored without a recipient, or without its city: they show the
    // order's customer ("Jan", "Łódź") and are found by it.
    auto c = conn();
    exec(*c, "UPDATE shipments SET recipient_name = NULL, recipient_city = NULL WHERE order_id = 42 AND id % 5 = 0");
    exec(*c, "UPDATE shipments SET recipient_city = NULL WHERE order_id = 42 AND id % 7 = 0");
  }
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 3;
  set_list_tunings(db_, tunings);

  auto check = [&](const std::string& term, const std::string& step) {
    const std::string pattern = reference_pattern(term);
    const Json counts = plain_order_counts(pattern);
    for (std::string_view status : {"", "delivered", "problem"}) {
      const auto expected = plain_order_view(pattern, status);
      const std::string filters =
          fmt::format(R"({{"status":[{}],"search":"{}"}})", status.empty() ? "" : fmt::format("\"{}\"", status), term);
      for (std::uint32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(step + " " + filters + " page " + std::to_string(index));
        auto c = conn();
        auto p = load_order_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(filters), {index, 4});
        ASSERT_TRUE(p) << p.error().full_text();
        const auto got = Json::parse(json::write_text(*p));
        std::vector<std::string> want(expected.begin() + std::min<std::size_t>(expected.size(), index * 4),
                                      expected.begin() + std::min<std::size_t>(expected.size(), index * 4 + 4));
        EXPECT_EQ(ids(got), want);
        EXPECT_EQ(got["total"], expected.size());
        EXPECT_EQ(got["counts"], counts);
        for (const auto& row : got["rows"]) EXPECT_EQ(row["parcels"].size(), 2u);
      }
    }
  };
  const std::vector<std::string> terms = {"Kraków", "kraków", "KRAKÓW", "Opole", "WIŚNIEWSKA", "6",      "60",
                                          "6012",   "KR",     "Kr_k",   "Gda%",  "Lublin",     "Jan",    "Łódź",
                                          "Jan Łódź", "Janina", "Wiśniewska Łódź", "42",   "4",
                                          // The view without a search, and runs of one piece many hold.
                                          "", "0000", std::string(256, '0'), std::string(256, 'a')};
  for (const auto& term : terms) check(term, "stored");
  // Another connection's writes: the kept counters follow them.
  {
    auto c = conn();
    exec(*c, "UPDATE shipments SET status = 'delivered' WHERE recipient_city = 'Kraków' AND status = 'sent'");
    exec(*c, "UPDATE shipments SET recipient_city = 'Opole' WHERE id % 4 = 0");
    // The order's customer changes: the shipments that show it follow.
    exec(*c, "UPDATE orders SET customer_name = 'Janina' WHERE id = 42");
  }
  for (const auto& term : terms) check(term, "changed");

  // A broad term's page walks the view's index; a narrow one reads its candidates.
  auto statements_of = [&](std::string_view filters) {
    auto c = conn();
    return testing::traced(*c, [&] {
      auto p = load_order_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(filters), {0, 4});
      EXPECT_TRUE(p);
    });
  };
  const auto broad = statements_of(R"({"status":[],"search":"Wiśniewska"})");
  EXPECT_TRUE(std::any_of(broad.begin(), broad.end(), [](const std::string& sql) {
    return sql.find("INDEXED BY shipments_order_date_idx") != std::string::npos;
  }));
  const auto narrow = statements_of(R"({"status":[],"search":"6012"})");
  EXPECT_TRUE(std::none_of(narrow.begin(), narrow.end(), [](const std::string& sql) {
    return sql.find("INDEXED BY shipments_order_date_idx") != std::string::npos;
  }));
}

// A broad search's page read again at the same mark starts where it began
// before (or past the full page before it) instead of walking from the top,
// across writes that leave the shipments; once a shipment changes, the
// starts go and the page is walked again. Every page equals the plain
// statement's, under each status filter.
TEST_F(SeparateShipmentsRepository, BroadPagesStartWhereTheyBeganWhileTheShipmentsStay) {
  const char* statuses[] = {"sent", "delivered", "delivered", "problem"};
  for (int i = 0; i < 30; ++i)
    add(erli_, "O" + std::to_string(i), i % 4 ? "Kraków" : "Opole", statuses[i % 4],
        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 6),  // days shared: the id orders them
        {{fmt::format("60{:02}", i), "sent"}}, "42");
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 3;
  set_list_tunings(db_, tunings);
  auto reader = conn();
  auto writer = conn();
  const auto pattern = reference_pattern("Kraków");
  auto read = [&](std::string_view status, std::uint32_t index, const std::string& step) {
    SCOPED_TRACE(fmt::format("{} status '{}' page {}", step, status, index));
    const std::string filters =
        fmt::format(R"({{"status":[{}],"search":"Kraków"}})", status.empty() ? "" : fmt::format("\"{}\"", status));
    Json got;
    const auto statements = testing::traced(*reader, [&] {
      auto p = load_order_shipments_page(*reader, 1, *json::read<records::SeparateShipmentsFilters>(filters), {index, 4});
      ASSERT_TRUE(p) << p.error().full_text();
      got = Json::parse(json::write_text(*p));
    });
    const auto expected = plain_order_view(pattern, status);
    std::vector<std::string> want(expected.begin() + std::min<std::size_t>(expected.size(), index * 4),
                                  expected.begin() + std::min<std::size_t>(expected.size(), index * 4 + 4));
    EXPECT_EQ(ids(got), want);
    EXPECT_EQ(got["total"], expected.size());
    return std::any_of(statements.begin(), statements.end(),
                       [](const std::string& sql) { return sql.find("AND (s.created_at < ") != std::string::npos; });
  };
  for (std::string_view status : {"", "delivered"}) {
    EXPECT_FALSE(read(status, 2, "first"));
    EXPECT_TRUE(read(status, 2, "again"));  // its own start
    EXPECT_TRUE(read(status, 3, "next"));   // past the full page before
    EXPECT_FALSE(read(status, 1, "unread"));
    exec(*writer, "INSERT INTO app_settings (key, value) VALUES ('x" + std::string(status) + "', '1')");
    EXPECT_TRUE(read(status, 3, "after another table's write"));
    EXPECT_TRUE(read(status, 1, "after the page before"));
  }
  // A shipment ahead of page 3 leaves the search, another joins it ahead
  // of the page under one filter only: the pages after them shift.
  exec(*writer, "UPDATE shipments SET recipient_city = 'Opole' WHERE external_id = 'O26'");
  exec(*writer, "UPDATE shipments SET recipient_city = 'Kraków' WHERE external_id = 'O4'");
  for (std::string_view status : {"", "delivered"}) {
    EXPECT_FALSE(read(status, 3, "changed"));
    EXPECT_TRUE(read(status, 3, "changed, again"));
  }
  // Page 3 now begins at O3 (day 4) without a filter, at O18 (day 1) among
  // the delivered ones. A start stays while the moves leave as many found
  // shipments of its filter ahead of it, whatever else they change.
  struct Move {
    const char* what;
    bool here;  // on the reading connection
    std::vector<std::string> sql;
    bool kept_all, kept_delivered;
  };
  const std::vector<Move> moves = {
      {"a shipment past both starts leaves the delivered", false,
       {"UPDATE shipments SET status = 'problem' WHERE external_id = 'O6'"}, true, true},
      {"the first row of a page becomes delivered", true,
       {"UPDATE shipments SET status = 'delivered' WHERE external_id = 'O3'"}, true, false},
      {"a delivered one ahead leaves, a sent one joins ahead", false,
       {"UPDATE shipments SET recipient_city = 'Opole' WHERE external_id = 'O29'",
        "UPDATE shipments SET recipient_city = 'Kraków' WHERE external_id = 'O28'"},
       true, false},
      {"a new delivered shipment past both starts", false,
       {"INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name, "
        "recipient_name, recipient_city, status, cancellable, created_at) SELECT owner_id, order_id, mode, "
        "account_id, 'O30', carrier, service_name, recipient_name, recipient_city, 'delivered', 0, "
        "'2026-11-30T10:00:00.000Z' FROM shipments WHERE external_id = 'O6'"},
       true, true},
      {"a problem shipment's creation moves ahead of both starts", false,
       {"UPDATE shipments SET created_at = '2026-12-06T10:00:00.000Z' WHERE external_id = 'O6'"}, false, true},
      {"a delivered shipment ahead of both starts is removed", false,
       {"DELETE FROM shipment_parcels WHERE shipment_id = (SELECT id FROM shipments WHERE external_id = 'O17')",
        "DELETE FROM shipments WHERE external_id = 'O17'"},
       false, false},
      // Logged before the log held creation times: taken to lie ahead.
      {"a move past both starts logged without its creation time", false,
       {"UPDATE shipments SET status = 'problem' WHERE external_id = 'O30'",
        "UPDATE shipments_list_moves SET created_at = NULL"},
       false, false},
  };
  for (const auto& move : moves) {
    for (const auto& sql : move.sql) exec(move.here ? *reader : *writer, sql);
    EXPECT_EQ(read("", 3, move.what), move.kept_all);
    EXPECT_EQ(read("delivered", 3, move.what), move.kept_delivered);
  }
}

// A recipient's name in any script, searched as the view shows it, by a
// word, in small letters or capitals, or by its first two letters, finds
// its shipment in both views, narrowed by the trigram index or broad; so
// does the customer an order's shipment without a recipient shows.
TEST_F(SeparateShipmentsRepository, NamesOfEveryScriptAreFoundInEveryFormInBothViews) {
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> shipments;  // name, separate, order's, shown
  int n = 0;
  for (const auto name : testing::kNamesOfEveryScript) {
    const auto separate = add(shipx_, fmt::format("S{}", n), "Opole", "sent", "2026-12-01T10:00:00.000Z",
                              {{fmt::format("70{}", n), "sent"}});
    const auto of_order = add(erli_, fmt::format("O{}", n), "Opole", "sent", "2026-12-02T10:00:00.000Z",
                              {{fmt::format("71{}", n), "sent"}}, "42");
    exec(*conn(), fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, "
                              "courier_name, customer_name, customer_city, amount_minor) VALUES ({0}, 1, {1}, 'E-{0}', "
                              "'2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', '{2}', 'Opole', 1999)",
                              100 + n, erli_, name));
    const auto shown = add(erli_, fmt::format("N{}", n), "Opole", "sent", "2026-12-03T10:00:00.000Z",
                           {{fmt::format("72{}", n), "sent"}}, std::to_string(100 + n));
    auto c = conn();
    exec(*c, fmt::format("UPDATE shipments SET recipient_name = '{}' WHERE id IN ({}, {})", name, separate, of_order));
    exec(*c, fmt::format("UPDATE shipments SET recipient_name = NULL WHERE id = {}", shown));
    shipments.emplace_back(std::string(name), std::to_string(separate), std::to_string(of_order), std::to_string(shown));
    ++n;
  }
  for (const auto& road : kRoads) {
    use(road);
    for (const auto& [name, separate, of_order, shown] : shipments)
      for (const auto& search : testing::searched_forms(name)) {
        SCOPED_TRACE(fmt::format("{} [{}]", road.name, search));
        Json request = Json::object();
        request["status"] = Json::array();
        request["search"] = search;
        const auto filters = request.dump();
        const auto found = ids(page(filters));
        EXPECT_NE(std::find(found.begin(), found.end(), separate), found.end());
        auto c = conn();
        auto p = load_order_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(filters), {0, 100});
        ASSERT_TRUE(p) << p.error().full_text();
        const auto orders = ids(Json::parse(json::write_text(*p)));
        EXPECT_NE(std::find(orders.begin(), orders.end(), of_order), orders.end());
        EXPECT_NE(std::find(orders.begin(), orders.end(), shown), orders.end());
      }
  }
}

// A broad search's counters read the status index alone: no statement of
// the count opens the shipments' own rows for a column, so a check of
// every shipment costs a walk of one index, not a row each.
TEST_F(SeparateShipmentsRepository, BroadSearchCountsFromTheStatusIndexAlone) {
  for (int i = 0; i < 8; ++i)
    add(erli_, "O" + std::to_string(i), "Kraków", i % 2 ? "sent" : "delivered",
        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{fmt::format("60{:02}", i), "sent"}}, "42");
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 3;
  set_list_tunings(db_, tunings);
  auto c = conn();
  std::optional<Result<records::SeparateShipmentsPage>> loaded;
  const auto statements = testing::traced(*c, [&] {
    loaded = load_order_shipments_page(*c, 1, *json::read<records::SeparateShipmentsFilters>(
                                                  R"({"status":["sent"],"search":"Kraków"})"), {0, 2});
  });
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  const auto got = Json::parse(json::write_text(**loaded));
  EXPECT_EQ(got["total"], 4);
  EXPECT_EQ(got["counts"]["all"], 8);
  const auto table = scalar(*c, "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = 'shipments'");
  int counters = 0;
  for (const auto& sql : statements) {
    if (sql.find("count(*) FROM shipments s") == std::string::npos) continue;
    ++counters;
    // The cursors on the shipments' table, and what the statement reads through them.
    auto code = query_row_list(*c, "EXPLAIN " + sql, {}, [](const Row& r) -> Result<std::vector<std::string>> {
      std::string opcode;
      std::int64_t p1 = 0, p2 = 0;
      for (auto ok : {read_column(r, 1, opcode), read_column(r, 2, p1), read_column(r, 3, p2)})
        if (!ok) return fail(std::move(ok.error()));
      return std::vector<std::string>{opcode, std::to_string(p1), std::to_string(p2)};
    });
    ASSERT_TRUE(code.has_value()) << code.error().full_text();
    std::set<std::string> on_table;
    for (const auto& op : *code)
      if (op[0] == "OpenRead" && op[2] == std::to_string(table)) on_table.insert(op[1]);
    const std::set<std::string> row_reads = {"Column", "Rowid", "SeekRowid", "NotExists", "Rewind", "Last"};
    for (const auto& op : *code)
      EXPECT_FALSE(row_reads.contains(op[0]) && on_table.contains(op[1])) << op[0] << " on the table in\n" << sql;
  }
  EXPECT_EQ(counters, 1);
}

// A broad search's counters, kept by the connection across writes that
// leave what they count (another table, an order's status, a shipment's
// notes) and brought on by the shipments a change touched, equal the plain
// statement's after a change of each thing they read, written between two
// pages on the reading connection (`same`) or on another one. Only a change
// of what they read moves the list's mark.
class KeptAcrossWrites : public SeparateShipmentsRepository, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptAcrossWrites, BroadSearchCountersFollowEveryChangeOfWhatTheyCountAndOnlyThat) {
  const bool same = GetParam();
  exec(*conn(), "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                "customer_name, customer_city, amount_minor) VALUES (44, 1, " + std::to_string(erli_) +
                    ", 'E-44', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Ewa Kraków', 'Opole', 1999)");
  const char* statuses[] = {"sent", "delivered", "problem", "in-transit"};
  std::vector<std::int64_t> ids;
  add(shipx_, "S1", "Kraków", "sent", "2026-12-01T10:00:00.000Z", {{"6000", "sent"}});  // without an order
  for (int i = 0; i < 16; ++i)
    ids.push_back(add(erli_, "O" + std::to_string(i), i % 3 ? "Kraków" : "Opole", statuses[i % 4],
                      fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 5),
                      {{fmt::format("60{:02}", i), "sent"}}, i < 12 ? "42" : "44"));
  // Without a recipient: the order's customer is shown and found.
  exec(*conn(), fmt::format("UPDATE shipments SET recipient_name = NULL, recipient_city = NULL WHERE id IN "
                            "({}, {}, {}, {}, {})", ids[0], ids[4], ids[8], ids[12], ids[13]));
  exec(*conn(), "UPDATE shipments SET master_number = 'M-' || (6000 + id)");
  // Every search below finds more candidates than this: each is broad.
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 1;
  set_list_tunings(db_, tunings);
  const auto id = [&](int i) { return std::to_string(ids[i]); };
  struct Change {
    std::string sql;
    bool counted;  // whether it changes what the counters read (and moves the mark)
  };
  const Change changes[] = {
      {"INSERT INTO app_settings (key, value) VALUES ('x', '1')", false},
      {"UPDATE orders SET status = 'shipped' WHERE id = 42", false},
      {"UPDATE shipments SET internal_note = 'pilne', cancellable = 0 WHERE id = " + id(1), false},
      {"UPDATE shipment_parcels SET stage = 'delivered' WHERE shipment_id = " + id(1), false},
      {"UPDATE shipments SET recipient_name = 'Kraków Nowak' WHERE id = " + id(3), true},
      {"UPDATE shipments SET recipient_city = NULL WHERE id = " + id(2), true},
      {"UPDATE shipments SET service_name = 'Kurier Kraków' WHERE id = " + id(3), true},
      {"UPDATE shipments SET master_number = 'M-6077' WHERE id = " + id(6), true},
      {"UPDATE shipments SET status = 'problem' WHERE id = " + id(5), true},
      {"INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" + id(9) +
           ", 1, '6099', 'sent')",
       true},
      {"UPDATE shipment_parcels SET tracking_number = 'X-1' WHERE shipment_id = " + id(10) + " AND position = 0", true},
      {"DELETE FROM shipment_parcels WHERE shipment_id = " + id(11), true},
      {"UPDATE orders SET customer_name = 'Janusz' WHERE id = 42", true},
      {"UPDATE orders SET customer_city = 'Kraków' WHERE id = 42", true},
      {"UPDATE shipments SET order_id = 44 WHERE id = " + id(7), true},
      {"DELETE FROM shipments WHERE id = " + id(10), true},
      {"DELETE FROM orders WHERE id = 44", true},
  };
  // And the view without a search (the tab as it opens), whose counters are
  // kept the same way.
  const std::string searches[] = {"Kraków", "Jan", "Ewa", "60", "Paczkomat", "M-60", "44", ""};
  auto reader = conn();
  auto writer = conn();
  Connection& written = same ? *reader : *writer;
  auto load = [&](const std::string& search, std::uint32_t index) {
    const auto filters = Json{{"status", Json::array()}, {"search", search}}.dump();
    auto p = load_order_shipments_page(*reader, 1, *json::read<records::SeparateShipmentsFilters>(filters), {index, 2});
    EXPECT_TRUE(p) << p.error().full_text();
    return p ? Json::parse(json::write_text(*p)) : Json();
  };
  const auto mark = [&] { return scalar(*writer, "SELECT n FROM list_versions WHERE list = 'shipments'"); };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.sql);
    for (const auto& search : searches) load(search, 0);  // each search's counters kept
    const auto before = mark();
    exec(written, change.sql);
    EXPECT_EQ(mark() != before, change.counted);
    for (const auto& search : searches) {
      SCOPED_TRACE(search);
      Json page;
      const auto statements = testing::traced(*reader, [&] { page = load(search, 1); });
      EXPECT_EQ(page["counts"], plain_order_counts(reference_pattern(search)));
      // Neither kind of write counts them again; a change is brought on by
      // the log of moves.
      EXPECT_TRUE(std::none_of(statements.begin(), statements.end(), [](const std::string& sql) {
        return sql.find(kRecount) != std::string::npos;
      }));
      EXPECT_EQ(std::any_of(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.find("FROM shipments_list_moves") != std::string::npos; }),
                change.counted);
    }
  }
}

// The separate view's found shipments of a search, kept by the connection
// across writes that leave every shipment without an order, its parcels and
// the accounts (an order's shipment, an order, another table), are read
// again after a change of anything it shows, written between two pages on
// the reading connection or another: equal to a fresh read every time.
TEST_P(KeptAcrossWrites, SeparateShipmentsFoundAreReadAgainAfterEveryChangeOfWhatTheyShowAndOnlyThen) {
  const bool same = GetParam();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i)
    ids.push_back(add(i % 2 ? shipx_ : erli_, "S" + std::to_string(i), "Kraków", i % 3 ? "sent" : "delivered",
                      fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{fmt::format("60{:02}", i), "sent"}}));
  const auto ordered = add(erli_, "O1", "Kraków", "sent", "2026-12-03T10:00:00.000Z", {{"6090", "sent"}}, "42");
  const auto id = [&](int i) { return std::to_string(ids[i]); };
  const auto o = std::to_string(ordered);
  struct Change {
    std::string sql;
    bool shown;  // whether it changes what the view shows
  };
  const Change changes[] = {
      {"INSERT INTO app_settings (key, value) VALUES ('x', '1')", false},
      {"UPDATE shipments SET status = 'problem', recipient_city = 'Opole' WHERE id = " + o, false},
      {"UPDATE shipment_parcels SET stage = 'delivered', tracking_number = '6091' WHERE shipment_id = " + o, false},
      {"UPDATE orders SET customer_name = 'Janusz' WHERE id = 42", false},
      {"UPDATE shipments SET status = 'problem' WHERE id = " + id(0), true},
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(1), true},
      {"UPDATE shipments SET cancellable = 0, master_number = 'M-1' WHERE id = " + id(2), true},
      {"UPDATE shipment_parcels SET stage = 'delivered' WHERE shipment_id = " + id(3), true},
      {"UPDATE shipment_parcels SET tracking_url = 'https://t.example/1' WHERE shipment_id = " + id(4), true},
      {"INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" + id(4) +
           ", 1, '6099', 'sent')",
       true},
      {"DELETE FROM shipment_parcels WHERE shipment_id = " + id(3), true},
      {"UPDATE shipment_parcels SET tracking_number = '7000' WHERE shipment_id = " + id(0), true},
      {"UPDATE shipment_parcels SET tracking_number = '6088' WHERE shipment_id = " + id(0), true},
      {"UPDATE shipments SET recipient_name = 'Ola Nowak', recipient_city = 'Gdańsk' WHERE id = " + id(4), true},
      {"UPDATE shipments SET recipient_city = 'Kraków' WHERE id = " + id(4), true},
      {"UPDATE accounts SET account = 'nadania-2' WHERE id = " + std::to_string(shipx_), true},
      {"UPDATE shipments SET order_id = 42 WHERE id = " + id(5), true},
      {"UPDATE shipments SET order_id = NULL WHERE id = " + o, true},
      // A new one as old as another, shown before it by its higher id.
      {"INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
       "recipient_city, status, cancellable, created_at) VALUES (1, 'carrier', " + std::to_string(shipx_) +
           ", 'S9', 'inpost', 'Paczkomat', 'Ewa', 'Kraków', 'sent', 1, '2026-12-03T10:00:00.000Z')",
       true},
      {"DELETE FROM shipments WHERE id = " + id(2), true},
      {"UPDATE shipments SET status = 'problem' WHERE id IN (" + id(0) + ", " + id(1) + ")", true},
  };
  auto reader = conn();
  auto writer = conn();
  Connection& written = same ? *reader : *writer;
  auto load = [&](Connection& c, const std::string& filters) {
    auto p = load_separate_shipments_page(c, 1, *json::read<records::SeparateShipmentsFilters>(filters));
    EXPECT_TRUE(p) << p.error().full_text();
    return p ? Json::parse(json::write_text(*p)) : Json();
  };
  // And the view without a search: every row of the tab, kept the same way.
  const std::string searches[] = {R"({"status":[],"search":"Kraków"})", R"({"status":["sent"],"search":"60"})",
                                  R"({"status":[],"search":"nadania"})", R"({"status":["delivered"],"search":""})"};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.sql);
    for (const auto& search : searches) load(*reader, search);
    exec(written, change.sql);
    for (const auto& search : searches) {
      SCOPED_TRACE(search);
      Json page;
      const auto statements = testing::traced(*reader, [&] { page = load(*reader, search); });
      // A fresh read: nothing is kept inside a write transaction.
      exec(*writer, "BEGIN IMMEDIATE");
      const auto fresh = load(*writer, search);
      exec(*writer, "ROLLBACK");
      EXPECT_EQ(page, fresh);
      const auto filters = Json::parse(search);
      const auto status = filters["status"].empty() ? std::string() : filters["status"][0].get<std::string>();
      EXPECT_EQ(SeparateShipmentsRepository::ids(page), plain_separate_view(reference_pattern(filters["search"]), status));
      EXPECT_EQ(std::any_of(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.find("p.tracking_number") != std::string::npos; }),
                change.shown);
      // Only an account's change reads a kept search whole; the others read
      // again the shipments they changed.
      EXPECT_EQ(read_whole(statements), change.sql.starts_with("UPDATE accounts"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, KeptAcrossWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThisConnection" : "AnotherConnection";
                         });

// A term whose pieces most shipments hold but few shipments hold whole (a
// parcel number among numbers of one start, a run of zeros, a long term of
// one repeated character) is read once from the indexed texts; its found
// shipments and counters are then kept and brought on by the moves (a
// shipment that comes to hold it, one that stops, one that changes status
// or goes), not read from every text again, and equal the plain statement's
// on every page after every change.
TEST_F(SeparateShipmentsRepository, FewHoldersOfCommonPiecesAreReadOnceAndBroughtOnByTheMoves) {
  // Every parcel number holds each piece of "abcde"; only one holds it whole.
  std::vector<std::int64_t> made;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::pair<std::string, std::string>> parcels = {{fmt::format("ABCD-BCDE-{}", i), "sent"},
                                                                {fmt::format("6000000{:02}", i), "sent"}};
    if (i == 3) parcels.emplace_back("ABCDE-3", "sent");
    made.push_back(add(erli_, "O" + std::to_string(i), "Kraków", i % 2 ? "sent" : "delivered",
                      fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), parcels, "42"));
  }
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 3;
  set_list_tunings(db_, tunings);
  const std::string zeros(256, '0');
  const std::string terms[] = {"abcde", zeros, "0000000000", std::string(256, 'a'), "6000000"};
  const auto id = [&](int i) { return std::to_string(made[i]); };
  const std::string changes[] = {
      "UPDATE shipments SET status = 'problem' WHERE id = " + id(3),
      "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" + id(5) +
          ", 2, 'ABCDE-5', 'sent')",
      "UPDATE shipment_parcels SET tracking_number = 'XBCDE-3' WHERE tracking_number = 'ABCDE-3'",
      "UPDATE shipment_parcels SET tracking_number = '" + zeros + "' WHERE shipment_id = " + id(7) +
          " AND position = 1",
      "UPDATE shipments SET recipient_name = '" + std::string(256, 'A') + "' WHERE id = " + id(8),
      "DELETE FROM shipments WHERE id = " + id(5),
  };
  auto reader = conn();
  auto writer = conn();
  auto check = [&](const std::string& step) {
    for (const auto& term : terms) {
      const auto pattern = reference_pattern(term);
      const auto counts = plain_order_counts(pattern);
      for (std::string_view status : {"", "sent"}) {
        const auto expected = plain_order_view(pattern, status);
        for (std::uint32_t index = 0; index < 2; ++index) {
          SCOPED_TRACE(fmt::format("{} {} {} page {}", step, term.substr(0, 12), status, index));
          const auto filters =
              Json{{"status", status.empty() ? Json::array() : Json::array({status})}, {"search", term}}.dump();
          Json got;
          const auto statements = testing::traced(*reader, [&] {
            auto p = load_order_shipments_page(*reader, 1, *json::read<records::SeparateShipmentsFilters>(filters),
                                               {index, 2});
            ASSERT_TRUE(p) << p.error().full_text();
            got = Json::parse(json::write_text(*p));
          });
          std::vector<std::string> want(expected.begin() + std::min<std::size_t>(expected.size(), index * 2),
                                        expected.begin() + std::min<std::size_t>(expected.size(), index * 2 + 2));
          EXPECT_EQ(ids(got), want);
          EXPECT_EQ(got["total"], expected.size());
          EXPECT_EQ(got["counts"], counts);
          // Every text is read once, at the first page; later pages and
          // changes read only what changed.
          if (step != "stored" || index != 0 || !status.empty()) {
            EXPECT_TRUE(std::none_of(statements.begin(), statements.end(), [](const std::string& sql) {
              return sql.find("vestrano_holds(c0") != std::string::npos || sql.find(kRecount) != std::string::npos;
            }));
          }
        }
      }
    }
  };
  check("stored");
  for (const auto& change : changes) {
    exec(*writer, change);
    check(change.substr(0, 60));
  }
}

// Kept counters are brought on when the moves since touched at most the
// tunings' number of shipments, and counted again past it, after a gap in
// the log of moves (a rebuild's move of every mark, or moves trimmed past
// the log's length): equal to the plain statement's every time.
TEST_F(SeparateShipmentsRepository, KeptCountersAreCountedAgainPastWhatTheMovesTell) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(add(erli_, "O" + std::to_string(i), "Kraków", i % 2 ? "sent" : "delivered",
                      fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{fmt::format("60{:02}", i), "sent"}}, "42"));
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 1;
  tunings.shipments_patched_shipments = 2;
  set_list_tunings(db_, tunings);
  auto reader = conn();
  auto writer = conn();
  const auto id = [&](int i) { return std::to_string(ids[i]); };
  struct Step {
    std::string sql;
    bool recounted;
  };
  std::string many;  // more moves than the log keeps, of one shipment
  for (int i = 0; i < 300; ++i) many += fmt::format("UPDATE shipments SET master_number = 'M-{}' WHERE id = {};", i, ids[6]);
  const Step steps[] = {
      {"UPDATE shipments SET status = 'problem' WHERE id IN (" + id(0) + ", " + id(1) + ")", false},  // at the bound
      {"UPDATE shipments SET status = 'problem' WHERE id IN (" + id(2) + ", " + id(3) + ", " + id(4) + ")", true},
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(5) +
           "; UPDATE list_versions SET n = n + 1",  // a mark moved without its log
       true},
      {many + "UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(6), true},
      {"DELETE FROM shipments WHERE id = " + id(7), false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql.substr(0, 120));
    for (const char* search : {"Kraków", "60"}) {
      auto load = [&] {
        const auto filters = Json{{"status", Json::array()}, {"search", search}}.dump();
        auto p = load_order_shipments_page(*reader, 1, *json::read<records::SeparateShipmentsFilters>(filters), {0, 5});
        EXPECT_TRUE(p) << p.error().full_text();
        return p ? Json::parse(json::write_text(*p)) : Json();
      };
      load();
      exec(*writer, "BEGIN; " + step.sql + "; COMMIT;");
      Json page;
      const auto statements = testing::traced(*reader, [&] { page = load(); });
      EXPECT_EQ(page["counts"], plain_order_counts(reference_pattern(search))) << search;
      EXPECT_EQ(std::any_of(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.find(kRecount) != std::string::npos; }),
                step.recounted)
          << search;
      // Undone for the next search, that it sees the same change.
      exec(*writer, "UPDATE shipments SET status = CASE WHEN id % 2 = 0 THEN 'delivered' ELSE 'sent' END");
    }
  }
}

// The pool keeps what one connection counted of the order view (its
// counters without a search, a broad search's, a long term's found
// shipments) for its others: a connection that kept nothing takes them and
// brings them on by the log of moves instead of counting again, for each
// seller their own; after a gap in the log it counts again. Each read is
// the plain statement's, after writes on another connection of either
// seller.
TEST_F(SeparateShipmentsRepository, ConnectionsThatKeptNothingTakeWhatAnotherCountedAndBringItOn) {
  exec(*conn(), "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                "customer_name, customer_city, amount_minor) VALUES (43, 2, " + std::to_string(other_) +
                    ", 'E-43', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Olga', 'Kraków', 1999)");
  std::vector<std::int64_t> mine, theirs;
  for (int i = 0; i < 8; ++i) {
    mine.push_back(add(erli_, "O" + std::to_string(i), i % 3 ? "Kraków" : "Opole", i % 2 ? "sent" : "delivered",
                       fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{fmt::format("600{}", i), "sent"}}, "42"));
    theirs.push_back(add(other_, "T" + std::to_string(i), "Kraków", i % 2 ? "problem" : "sent",
                         fmt::format("2026-12-{:02}T11:00:00.000Z", 1 + i), {{fmt::format("700{}", i), "sent"}}, "43",
                         2));
  }
  auto tunings = list_tunings(db_);
  tunings.shipments_broad_candidates = 1;  // each search below is broad, or read from every text
  set_list_tunings(db_, tunings);
  const std::string searches[] = {"", "Kraków", std::string(256, '0')};
  {
    auto counter = fresh();
    for (const auto& search : searches)
      for (std::int64_t owner : {1, 2}) order_page(*counter, search, owner);
  }
  struct Step {
    std::string sql;
    bool recounted;
  };
  const Step steps[] = {
      {"", false},
      {"UPDATE shipments SET status = 'problem' WHERE id = " + std::to_string(mine[2]), false},
      {"UPDATE shipments SET recipient_city = 'Opole', status = 'delivered' WHERE id = " + std::to_string(theirs[1]),
       false},
      {"DELETE FROM shipments WHERE id = " + std::to_string(mine[5]), false},
      {"UPDATE shipment_parcels SET tracking_number = '" + std::string(256, '0') + "' WHERE shipment_id = " +
           std::to_string(theirs[4]),
       false},
      {"UPDATE list_versions SET n = n + 1 WHERE list = 'shipments'", true},  // a gap in the log
      {"UPDATE shipments SET status = 'sent' WHERE id = " + std::to_string(mine[0]), false},
  };
  auto writer = conn();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql);
    if (!step.sql.empty()) exec(*writer, step.sql);
    for (const auto& search : searches)
      for (int owner : {1, 2}) {
        SCOPED_TRACE(fmt::format("{} of seller {}", search.substr(0, 10), owner));
        auto reader = fresh();
        Json page;
        const auto statements = testing::traced(*reader, [&] { page = order_page(*reader, search, owner); });
        EXPECT_EQ(page["counts"], plain_order_counts(reference_pattern(search), owner));
        EXPECT_EQ(counted_afresh(statements), step.recounted);
      }
  }
}

// A search that is not broad keeps its candidates (the trigram index's,
// or a short or wildcard term's read from every text) with its counters
// across writes that touch the list, brought on by the moved shipments'
// texts: after each kind of write by another connection, for two sellers,
// its rows and counters are the plain statement's, and the term is looked
// up again only at the first call and after a gap in the log of moves.
TEST_F(SeparateShipmentsRepository, ANarrowSearchKeepsItsCandidatesAcrossWritesAndAnswersThePlainStatement) {
  exec(*conn(), "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                "customer_name, customer_city, amount_minor) VALUES (43, 2, " + std::to_string(other_) +
                    ", 'E-43', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Olga', 'Opole', 1999)");
  std::vector<std::int64_t> mine, theirs;
  for (int i = 0; i < 6; ++i) {
    mine.push_back(add(erli_, "O" + std::to_string(i), i % 3 ? "Kraków" : "Opole", i % 2 ? "sent" : "delivered",
                       fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i), {{fmt::format("600{}", i), "sent"}}, "42"));
    theirs.push_back(add(other_, "T" + std::to_string(i), i % 2 ? "Opole" : "Kraków", "sent",
                         fmt::format("2026-12-{:02}T11:00:00.000Z", 1 + i), {{fmt::format("700{}", i), "sent"}}, "43",
                         2));
  }
  const std::string searches[] = {"600", "Opole", "op%le", "Łódź", "6"};
  struct Step {
    std::string sql;
    bool looked_up;
  };
  const auto id = [](std::int64_t n) { return std::to_string(n); };
  const Step steps[] = {
      {"", true},  // the first call
      {"UPDATE shipments SET status = 'problem' WHERE id = " + id(mine[0]), false},
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id IN (" + id(mine[1]) + ", " + id(theirs[0]) + ")",
       false},
      {"UPDATE shipment_parcels SET tracking_number = 'X-1' WHERE shipment_id = " + id(mine[2]), false},
      {"INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) VALUES (" + id(mine[4]) +
           ", 1, '6100', 'sent')",
       false},
      {"DELETE FROM shipments WHERE id IN (" + id(mine[3]) + ", " + id(theirs[1]) + ")", false},
      // Without a recipient's city the order's customer's is shown and found.
      {"UPDATE shipments SET recipient_city = NULL WHERE id IN (" + id(mine[5]) + ", " + id(theirs[2]) + ")", false},
      {"UPDATE list_versions SET n = n + 1 WHERE list = 'shipments'", true},  // a gap in the log
      {"UPDATE shipments SET status = 'sent' WHERE id = " + id(mine[0]), false},
  };
  const auto looked_up = [](const std::vector<std::string>& statements) {
    return std::any_of(statements.begin(), statements.end(), [](const std::string& sql) {
      return sql.find("FROM shipments_search_fts WHERE") != std::string::npos ||
             sql.find("vestrano_holds(c0") != std::string::npos;
    });
  };
  std::unique_ptr<Connection> readers[] = {fresh(), fresh()};
  auto writer = conn();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql);
    if (!step.sql.empty()) exec(*writer, step.sql);
    if (step.sql.find("INSERT") != std::string::npos)
      add(erli_, "N", "Opole", "sent", "2026-12-20T10:00:00.000Z", {{"6200", "sent"}}, "42");
    for (const auto& search : searches)
      for (int owner : {1, 2}) {
        SCOPED_TRACE(fmt::format("{} of seller {}", search, owner));
        auto& reader = *readers[owner - 1];
        Json page;
        const auto statements = testing::traced(reader, [&] {
          auto read = load_order_shipments_page(reader, owner, filters_of(search), {0, 100});
          ASSERT_TRUE(read) << read.error().full_text();
          page = Json::parse(json::write_text(*read));
        });
        const auto pattern = reference_pattern(search);
        EXPECT_EQ(ids(page), plain_order_view(pattern, "", owner));
        EXPECT_EQ(page["counts"], plain_order_counts(pattern, owner));
        EXPECT_EQ(looked_up(statements), step.looked_up);
      }
  }
}

// The pool's copies go with the pool: a file put in place before the next
// one opens (a restore: other rows under the same marks of its lists) is
// counted afresh, never answered from what the last pool kept.
TEST_F(SeparateShipmentsRepository, APoolKeepsNothingOfTheDataBeforeItOpened) {
  kept_searches_over(6, [](int) { return "delivered"; }, [](int) { return "Kraków"; },
                     [](int i) { return fmt::format("600{}", i); });
  const auto tunings = list_tunings(db_);
  for (const std::string search : {"", "Kraków"}) order_page(*conn(), search);
  const auto mark = scalar(*conn(), "SELECT n FROM list_versions WHERE list = 'shipments'");
  db_ = Db();
  {
    // Other rows at the same mark, as a restored file may hold them.
    auto restored = open_database_connection(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(restored.has_value());
    exec(**restored, "UPDATE shipments SET status = 'problem' WHERE owner_id = 1");
    exec(**restored, fmt::format("UPDATE list_versions SET n = {} WHERE list = 'shipments'", mark));
  }
  auto reopened = open_database_pool(dir_.file("vestrano.sqlite3"));
  ASSERT_TRUE(reopened.has_value());
  db_ = *reopened;
  set_list_tunings(db_, tunings);
  for (const std::string search : {"", "Kraków"}) {
    SCOPED_TRACE(search);
    auto reader = fresh();
    Json page;
    const auto statements = testing::traced(*reader, [&] { page = order_page(*reader, search); });
    EXPECT_EQ(page["counts"], plain_order_counts(reference_pattern(search)));
    EXPECT_EQ(page["counts"]["byStatus"], Json({{"problem", 6}}));
    EXPECT_TRUE(counted_afresh(statements));
  }
}

// Inside a write transaction the pool's copies are neither taken nor
// offered: counters of a write that rolls back never reach another
// connection, even once the mark they were counted at comes back with
// other rows.
TEST_F(SeparateShipmentsRepository, AWriteTransactionLeavesThePoolsCopiesAlone) {
  const auto ids = kept_searches_over(6, [](int) { return "delivered"; }, [](int) { return "Kraków"; },
                                      [](int i) { return fmt::format("600{}", i); });
  for (const std::string search : {"", "Kraków"}) order_page(*fresh(), search);
  auto writing = fresh();
  exec(*writing, "BEGIN IMMEDIATE");
  exec(*writing, "UPDATE shipments SET status = 'problem' WHERE id = " + std::to_string(ids[0]));
  for (const std::string search : {"", "Kraków"}) {
    SCOPED_TRACE(search);
    Json page;
    const auto statements = testing::traced(*writing, [&] { page = order_page(*writing, search); });
    EXPECT_EQ(page["counts"]["byStatus"], Json({{"delivered", 5}, {"problem", 1}}));
    EXPECT_TRUE(counted_afresh(statements));  // nothing of the pool's taken
  }
  exec(*writing, "ROLLBACK");
  // The same mark again, with another shipment changed.
  exec(*conn(), "UPDATE shipments SET status = 'sent' WHERE id = " + std::to_string(ids[1]));
  for (const std::string search : {"", "Kraków"}) {
    SCOPED_TRACE(search);
    auto reader = fresh();
    EXPECT_EQ(order_page(*reader, search)["counts"], plain_order_counts(reference_pattern(search)));
  }
}

// The pool keeps the tunings' number of searches, the least recently used
// going first: at the bound every one is taken, past it the oldest is
// counted again.
TEST_F(SeparateShipmentsRepository, ThePoolKeepsItsNumberOfSearchesAndLetsTheOldestGo) {
  kept_searches_over(4, [](int) { return "delivered"; }, [](int i) { return i % 2 ? "Kraków" : "Opole"; },
                     [](int i) { return fmt::format("600{}", i); });
  auto tunings = list_tunings(db_);
  tunings.shipments_shared_searches = 3;
  set_list_tunings(db_, tunings);
  struct Case {
    std::vector<std::string> counted;  // by one connection, in this order
    // Then by others: each search, and whether it is counted again (the
    // kept ones first, as a search counted again is kept in turn).
    std::vector<std::pair<std::string, bool>> then;
  };
  const Case cases[] = {
      {{"", "Kraków", "Opole"}, {{"", false}, {"Kraków", false}, {"Opole", false}}},
      {{"", "Kraków", "Opole", "600"}, {{"Kraków", false}, {"Opole", false}, {"600", false}, {"", true}}},
      // Taken again ("+": by another connection), the first is used last:
      // the next one lets the second go.
      {{"", "Kraków", "Opole", "+", "600"}, {{"", false}, {"Opole", false}, {"600", false}, {"Kraków", true}}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(fmt::format("{} searches", one.counted.size()));
    exec(*conn(), "UPDATE list_versions SET n = n + 1 WHERE list = 'shipments'");  // nothing kept stands
    {
      auto counter = fresh();
      for (const auto& search : one.counted) {
        if (search == "+") {
          order_page(*fresh(), "");
          continue;
        }
        order_page(*counter, search);
      }
    }
    for (const auto& [search, recounted] : one.then) {
      SCOPED_TRACE(search);
      auto reader = fresh();
      Json page;
      const auto statements = testing::traced(*reader, [&] { page = order_page(*reader, search); });
      EXPECT_EQ(page["counts"], plain_order_counts(reference_pattern(search)));
      EXPECT_EQ(counted_afresh(statements), recounted);
    }
  }
}

// A page that finds another connection counting its search is told that
// count's end instead of waiting, and holds nothing meanwhile: with six
// pages told so, the pool's connections besides the counter's are idle and
// a page that counts on its own answers beside the held count. Once the
// count ends each told page's signal has been emitted, and its next read
// takes the pool's copy without counting; every answer is the plain
// statement's.
TEST_F(SeparateShipmentsRepository, APageToldOfAnothersCountHoldsNoConnectionAndTakesItsCopyAfter) {
  kept_searches_over(6, [](int i) { return i % 2 ? "sent" : "delivered"; }, [](int) { return "Kraków"; },
                     [](int i) { return fmt::format("600{}", i); });
  const auto expected = plain_order_counts(reference_pattern("Kraków"));
  exec(*conn(), "UPDATE list_versions SET n = n + 1 WHERE list = 'shipments'");  // nothing kept stands
  HeldCount held;
  auto counter = conn();
  held.hold(*counter);
  Json counted;
  std::thread first([&] { counted = order_page(*counter, "Kraków")["counts"]; });
  held.wait_held();
  std::vector<std::shared_ptr<CancelSignal>> told;
  for (int i = 0; i < 6; ++i) {
    auto reader = conn();
    const auto statements = testing::traced(*reader, [&] {
      auto read = read_order_shipments_page(*reader, 1, filters_of("Kraków"), {0, 2}, OthersCount::Wait);
      ASSERT_TRUE(read) << read.error().full_text();
      EXPECT_FALSE(read->page);
      ASSERT_TRUE(read->counting);
      EXPECT_FALSE(read->counting->emitted());
      told.push_back(read->counting);
    });
    EXPECT_FALSE(counted_afresh(statements));
  }
  {
    std::vector<PooledConnection> idle;
    for (int i = 0; i < kPoolSize - 1; ++i)
      if (auto c = try_get_pooled_connection(db_)) idle.push_back(std::move(*c));
    EXPECT_EQ(idle.size(), static_cast<std::size_t>(kPoolSize - 1));
    // One that does not wait counts beside the held count.
    auto beside = std::move(idle.back());
    idle.pop_back();
    idle.clear();
    const auto statements = testing::traced(*beside, [&] {
      auto read = read_order_shipments_page(*beside, 1, filters_of("Kraków"), {0, 2}, OthersCount::CountHere);
      ASSERT_TRUE(read && read->page);
      EXPECT_EQ(Json::parse(json::write_text(*read->page))["counts"], expected);
    });
    EXPECT_TRUE(counted_afresh(statements));
  }
  held.release();
  first.join();
  held.stop(*counter);
  EXPECT_EQ(counted, expected);
  for (const auto& signal : told) EXPECT_TRUE(emitted_within(signal));
  auto reader = fresh();
  Json page;
  const auto statements = testing::traced(*reader, [&] { page = order_page_waiting(*reader, "Kraków"); });
  EXPECT_EQ(page["counts"], expected);
  EXPECT_FALSE(counted_afresh(statements));
}

// The pool makes at most the tunings' number of first counts at once: at
// the bound, a waiting page of another search is told the oldest count's
// end (and one that does not wait counts); below it, it counts at once.
// Told, it reads again once the held count ends, and counts then.
TEST_F(SeparateShipmentsRepository, ThePoolMakesItsNumberOfFirstCountsAtOnceAndAnotherSearchWaitsPastIt) {
  kept_searches_over(6, [](int i) { return i % 2 ? "sent" : "delivered"; },
                     [](int i) { return i % 3 ? "Kraków" : "Opole"; }, [](int i) { return fmt::format("600{}", i); });
  for (const std::size_t most : {1, 2}) {
    SCOPED_TRACE(most);
    auto tunings = list_tunings(db_);
    tunings.shipments_shared_counting = most;
    set_list_tunings(db_, tunings);
    exec(*conn(), "UPDATE list_versions SET n = n + 1 WHERE list = 'shipments'");  // nothing kept stands
    HeldCount held;
    auto counter = fresh();
    held.hold(*counter);
    std::thread first([&] { order_page(*counter, "Kraków"); });
    held.wait_held();
    auto reader = fresh();
    std::shared_ptr<CancelSignal> told;
    {
      auto read = read_order_shipments_page(*reader, 1, filters_of("Opole"), {0, 2}, OthersCount::Wait);
      ASSERT_TRUE(read) << read.error().full_text();
      EXPECT_EQ(!read->page, most == 1);
      if (read->page) {
        EXPECT_EQ(Json::parse(json::write_text(*read->page))["counts"], plain_order_counts(reference_pattern("Opole")));
      }
      told = read->counting;
    }
    if (most == 1) {
      auto read = read_order_shipments_page(*fresh(), 1, filters_of("Opole"), {0, 2}, OthersCount::CountHere);
      ASSERT_TRUE(read && read->page);
    }
    held.release();
    first.join();
    held.stop(*counter);
    if (told) {
      EXPECT_TRUE(emitted_within(told));
      EXPECT_EQ(order_page_waiting(*reader, "Opole")["counts"], plain_order_counts(reference_pattern("Opole")));
    }
  }
}

// Connections that kept nothing, reading at once, each answer the plain
// statement's counters: one of them counts each search, the others wait
// for it and take its copy (after a write, they all bring on the pool's
// copy); so does the next one, which takes it.
TEST_F(SeparateShipmentsRepository, ConnectionsFillingThePoolsCopyAtOnceEachAnswerTheRecount) {
  // Every parcel number holds "000", none the long term: read from every text.
  const auto ids = kept_searches_over(10, [](int i) { return i % 2 ? "sent" : "delivered"; },
                                      [](int) { return "Kraków"; }, [](int i) { return fmt::format("6000{}", i); });
  const std::string searches[] = {"", "Kraków", std::string(256, '0')};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) exec(*conn(), "UPDATE shipments SET status = 'problem' WHERE id = " + std::to_string(ids[round]));
    std::vector<Json> expected;
    for (const auto& search : searches) expected.push_back(plain_order_counts(reference_pattern(search)));
    constexpr int kReaders = 4;
    std::vector<std::unique_ptr<Connection>> readers;
    for (int i = 0; i < kReaders; ++i) readers.push_back(fresh());
    std::vector<std::vector<Json>> got(kReaders);
    std::vector<std::vector<bool>> counted(kReaders);
    std::atomic<int> waiting = kReaders;
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
      threads.emplace_back([&, i] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (const auto& search : searches) {
          const auto statements =
              testing::traced(*readers[i], [&] { got[i].push_back(order_page_waiting(*readers[i], search)["counts"]); });
          counted[i].push_back(counted_afresh(statements));
        }
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kReaders; ++i) EXPECT_EQ(got[i], expected) << "reader " << i;
    for (std::size_t s = 0; s < std::size(searches); ++s) {
      int counters = 0;
      for (int i = 0; i < kReaders; ++i) counters += counted[i][s];
      EXPECT_EQ(counters, round == 0 ? 1 : 0) << searches[s].substr(0, 10);
    }
    auto next = fresh();
    for (std::size_t s = 0; s < std::size(searches); ++s) {
      Json page;
      const auto statements = testing::traced(*next, [&] { page = order_page(*next, searches[s]); });
      EXPECT_EQ(page["counts"], expected[s]);
      EXPECT_FALSE(counted_afresh(statements));
    }
  }
}

// A separate view search's kept found shipments are brought on when the
// moves since touched at most the tunings' number of shipments, and read
// again whole past it, after a gap in the log of moves (a mark moved
// without its log, as a restore's rebuild or an account's change moves it,
// or moves trimmed past the log's length): as the plain statement finds
// every time.
TEST_F(SeparateShipmentsRepository, SeparateFoundAreReadWholePastWhatTheMovesTell) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(add(i % 2 ? shipx_ : erli_, "S" + std::to_string(i), "Kraków", "sent",
                      fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 4), {{fmt::format("60{:02}", i), "sent"}}));
  auto tunings = list_tunings(db_);
  tunings.shipments_separate_patched = 2;
  set_list_tunings(db_, tunings);
  auto reader = conn();
  auto writer = conn();
  const auto id = [&](int i) { return std::to_string(ids[i]); };
  struct Step {
    std::string sql;
    bool whole;
  };
  std::string many;  // more moves than the log keeps, of one shipment
  for (int i = 0; i < 300; ++i) many += fmt::format("UPDATE shipments SET master_number = 'M-{}' WHERE id = {};", i, ids[6]);
  const Step steps[] = {
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id IN (" + id(0) + ", " + id(1) + ")", false},  // at the bound
      {"UPDATE shipment_parcels SET tracking_number = 'X' WHERE shipment_id IN (" + id(2) + ", " + id(3) + ", " +
           id(4) + ")",
       true},
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(5) +
           "; UPDATE list_versions SET n = n + 1 WHERE list = 'separate_shipments'",
       true},
      {many + "UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(6), true},
      {"DELETE FROM shipments WHERE id = " + id(7), false},
      {"UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + id(8) + "; UPDATE shipment_parcels SET "
       "tracking_number = 'Y' WHERE shipment_id = " + id(9),
       false},  // two marks, two shipments
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql.substr(0, 120));
    for (const char* search : {"Kraków", "60"}) {
      auto load = [&] {
        const auto filters = Json{{"status", Json::array()}, {"search", search}}.dump();
        auto p = load_separate_shipments_page(*reader, 1, *json::read<records::SeparateShipmentsFilters>(filters));
        EXPECT_TRUE(p) << p.error().full_text();
        return p ? Json::parse(json::write_text(*p)) : Json();
      };
      load();
      exec(*writer, "BEGIN; " + step.sql + "; COMMIT;");
      Json page;
      const auto statements = testing::traced(*reader, [&] { page = load(); });
      EXPECT_EQ(SeparateShipmentsRepository::ids(page), plain_separate_view(reference_pattern(search))) << search;
      EXPECT_EQ(read_whole(statements), step.whole) << search;
      // Undone for the next search, that it sees the same change.
      exec(*writer, "UPDATE shipments SET recipient_city = 'Kraków'; UPDATE shipment_parcels SET tracking_number = "
                    "'60' || printf('%02d', (SELECT CAST(substr(s.external_id, 2) AS INTEGER) FROM shipments s WHERE s.id = "
                    "shipment_id))");
    }
  }
}

// The separate view on each road finds what its plain statement finds: the
// shipments without an order whose searched text or parcel holds the term.
TEST_F(SeparateShipmentsRepository, SeparateViewSearchesAsThePlainStatementOnEveryRoad) {
  const char* cities[] = {"Kraków", "KRAKÓW", "Opole", "Łódź", "Gdańsk"};
  for (int i = 0; i < 20; ++i)
    add(i % 4 ? shipx_ : erli_, "S" + std::to_string(i), cities[i % 5], i % 3 ? "sent" : "delivered",
        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 6),
        i % 7 ? std::vector<std::pair<std::string, std::string>>{{fmt::format("60{:02}", i), "sent"},
                                                                 {fmt::format("KR{:02}", i), "sent"}}
              : std::vector<std::pair<std::string, std::string>>{});
  for (int i = 0; i < 6; ++i) add(erli_, "O" + std::to_string(i), "Kraków", "sent", "2026-12-03T10:00:00.000Z", {}, "42");
  exec(*conn(), "UPDATE shipments SET master_number = 'MN-' || id WHERE id % 3 = 0");
  auto plain = [&](const std::string& pattern) { return plain_separate_view(pattern); };
  auto first = [&](const std::string& where) {
    return text(fmt::format("SELECT CAST(id AS TEXT) FROM shipments WHERE {} ORDER BY id LIMIT 1", where));
  };
  // The changes a kept search is brought on by, each of one or two
  // shipments: written on the reading connection or another.
  const std::string changes[] = {
      "UPDATE shipments SET status = 'problem' WHERE order_id IS NULL AND status = 'sent' AND id % 2 = 0",
      "UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + first("recipient_city = 'Kraków'"),
      "UPDATE shipments SET recipient_name = 'Kraków Sp.', master_number = NULL WHERE id = " +
          first("order_id IS NULL AND recipient_city = 'Łódź'"),
      "UPDATE shipment_parcels SET tracking_number = 'KR99' WHERE tracking_number = '6001'",
      "UPDATE shipment_parcels SET tracking_number = '6060' WHERE tracking_number = 'KR02'",
      "INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
      "recipient_city, status, cancellable, created_at) VALUES (1, 'carrier', " + std::to_string(shipx_) +
          ", 'N' || (SELECT max(id) FROM shipments), 'inpost', 'Paczkomat', 'Ewa', 'Kraków', 'sent', 1, "
          "'2026-12-03T10:00:00.000Z')",
      "DELETE FROM shipments WHERE id = " + first("order_id IS NULL AND recipient_city = 'Gdańsk'"),
      "UPDATE shipments SET order_id = 42 WHERE id = " + first("order_id IS NULL AND recipient_city = 'KRAKÓW'"),
      "UPDATE shipments SET order_id = NULL WHERE id = " + first("order_id = 42"),
  };
  // The walk's bound is the view's size (20 shipments): at it the view is
  // walked, past it the candidates are read.
  std::vector<Road> roads(std::begin(kRoads), std::end(kRoads));
  roads.push_back({"walked at its bound", 20, 2000});
  roads.push_back({"past the walk's bound", 19, 2000});
  for (const auto& road : roads) {
    use(road);
    std::set<std::string> seen;  // the terms' patterns read on this road
    for (const std::string term : {"Kraków", "kraków", "ŁÓDŹ", "60", "6012", "KR0", "Kr_k", "MN-", "Wiśniewska Op",
                                   "Paczkomat", "Lublin", "Gd%sk"}) {
      SCOPED_TRACE(fmt::format("{} {}", road.name, term));
      auto c = conn();
      Json found;
      const auto statements = testing::traced(*c, [&] {
        auto p = load_separate_shipments_page(
            *c, 1, *json::read<records::SeparateShipmentsFilters>(Json{{"status", Json::array()}, {"search", term}}.dump()));
        ASSERT_TRUE(p) << p.error().full_text();
        found = Json::parse(json::write_text(*p));
      });
      const auto expected = plain(reference_pattern(term));
      EXPECT_EQ(ids(found), expected);
      EXPECT_EQ(found["counts"]["all"], expected.size());
      // A pattern is read once on each road (then kept, for a term that
      // folds alike too): its statements tell the road.
      const bool first = seen.insert(reference_pattern(term)).second;
      EXPECT_EQ(std::any_of(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.find("shipments_search_fts") != std::string::npos; }),
                first && road.separate_walked < 20);
      EXPECT_EQ(std::any_of(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.find("p.tracking_number") != std::string::npos; }),
                first);
    }
  }
  // After each change, a connection's kept searches (at most four) are
  // brought on by the shipments it changed, on every road, and find what the
  // plain statement finds (the changes stay: a later road writes them
  // again over what the earlier ones left).
  const std::string kept_terms[] = {"Kraków", "60", "MN-", "KR"};
  for (const auto& road : roads) {
    use(road);
    auto reader = conn();
    auto writer = conn();
    auto load = [&](const std::string& term) {
      Json found;
      const auto statements = testing::traced(*reader, [&] {
        auto p = load_separate_shipments_page(
            *reader, 1,
            *json::read<records::SeparateShipmentsFilters>(Json{{"status", Json::array()}, {"search", term}}.dump()));
        ASSERT_TRUE(p) << p.error().full_text();
        found = Json::parse(json::write_text(*p));
      });
      return std::pair{found, statements};
    };
    for (const auto& term : kept_terms) load(term);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
      SCOPED_TRACE(fmt::format("{}: {}", road.name, changes[i]));
      exec(i % 2 ? *reader : *writer, changes[i]);
      for (const auto& term : kept_terms) {
        SCOPED_TRACE(term);
        const auto [found, statements] = load(term);
        const auto expected = plain(reference_pattern(term));
        EXPECT_EQ(ids(found), expected);
        EXPECT_EQ(found["counts"]["all"], expected.size());
        std::size_t by_status = 0;
        for (const auto& [status, n] : found["counts"]["byStatus"].items()) {
          EXPECT_EQ(n, plain_separate_view(reference_pattern(term), status).size()) << status;
          by_status += n.get<std::size_t>();
        }
        EXPECT_EQ(by_status, expected.size());
        EXPECT_FALSE(read_whole(statements));
      }
    }
  }
}

TEST(SeparateShipmentsFilters, ReaderRefusesWhatItCannotRead) {
  EXPECT_NE(json::read<records::SeparateShipmentsFilters>(R"({"status":[]})").error().message.find("search"),
            std::string::npos);
  const auto wrong = json::read<records::SeparateShipmentsFilters>(R"({"status":["lost"],"search":""})");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("ready-for-pickup"), std::string::npos);
  const auto short_array = json::read<records::SeparateShipmentsFilters>(R"([[]])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().message.find("struct SeparateShipmentsFilters with 2 elements"), std::string::npos);
}

// The text the tab is sent is the page as its writer makes it, computed
// here from the plain rows: after each change (on the reading connection or
// another), with the label marks changing between reads, under each status
// filter, on every road, beside the connection's reads of the page's
// records (which carry no marks) and inside a write transaction.
TEST_F(SeparateShipmentsRepository, ThePagesTextIsTheWrittenPageAcrossWritesAndLabelMarks) {
  const char* cities[] = {"Kraków", "Łódź", "Gdańsk"};
  for (int i = 0; i < 12; ++i)
    add(i % 3 ? shipx_ : erli_, "S" + std::to_string(i), cities[i % 3], i % 4 ? "sent" : "delivered",
        fmt::format("2026-12-{:02}T10:00:00.000Z", 1 + i % 5),
        i % 5 ? std::vector<std::pair<std::string, std::string>>{{fmt::format("60{:02}", i), "created"},
                                                                 {fmt::format("KR{:02}", i), "delivered"}}
              : std::vector<std::pair<std::string, std::string>>{});
  add(erli_, "O1", "Kraków", "sent", "2026-12-03T10:00:00.000Z", {{"6099", "sent"}}, "42");
  exec(*conn(), "UPDATE shipments SET master_number = 'MN-' || id WHERE id % 3 = 0; UPDATE shipment_parcels SET "
                "tracking_url = 'https://example.test/t?n=' || tracking_number WHERE id % 2 = 0");
  // Every column the page shows, as text, of the rows of `sql`.
  auto rows_of = [&](const std::string& sql, int columns) {
    auto c = conn();
    auto rows = query_row_list(*c, sql, {}, [columns](const Row& r) -> Result<std::vector<std::optional<std::string>>> {
      std::vector<std::optional<std::string>> out;
      for (int i = 0; i < columns; ++i) {
        auto v = r.column_optional_text(i);
        if (!v) return fail(std::move(v.error()));
        out.push_back(std::move(*v));
      }
      return out;
    });
    EXPECT_TRUE(rows) << rows.error().full_text();
    return rows ? *rows : std::vector<std::vector<std::optional<std::string>>>{};
  };
  using OJson = nlohmann::ordered_json;
  auto reference = [&](const std::string& term, const std::vector<std::string>& statuses,
                       const std::set<std::int64_t>& labels) {
    std::map<std::string, OJson> shown;
    for (const auto& r : rows_of("SELECT CAST(s.id AS TEXT), s.created_at, s.recipient_name, s.recipient_city, "
                                 "a.platform, a.account, s.carrier, s.service_name, s.master_number, s.status, "
                                 "CAST(s.cancellable AS TEXT) FROM shipments s JOIN accounts a ON a.id = s.account_id "
                                 "WHERE s.owner_id = 1 AND s.order_id IS NULL",
                                 11)) {
      OJson row;
      row["id"] = *r[0];
      row["createdAt"] = *r[1];
      row["recipientName"] = *r[2];
      row["recipientCity"] = *r[3];
      row["channel"] = OJson{{"platform", *r[4]}, {"account", *r[5]}};
      row["carrier"] = *r[6];
      row["serviceName"] = *r[7];
      row["masterNumber"] = r[8] ? OJson(*r[8]) : OJson();
      row["parcels"] = OJson::array();
      row["status"] = *r[9];
      row["cancellable"] = *r[10] != "0";
      row["parcelsCancellable"] = false;
      shown[*r[0]] = std::move(row);
    }
    for (const auto& p : rows_of("SELECT CAST(shipment_id AS TEXT), CAST(id AS TEXT), tracking_number, tracking_url, "
                                 "stage, CAST(cancelled AS TEXT) FROM shipment_parcels ORDER BY shipment_id, position",
                                 6)) {
      auto it = shown.find(*p[0]);
      if (it == shown.end()) continue;
      it->second["parcels"].push_back(OJson{{"trackingNumber", *p[2]},
                                            {"trackingUrl", p[3] ? OJson(*p[3]) : OJson()},
                                            {"stage", *p[4] == "created" ? "sent" : *p[4]},
                                            {"hasLabel", labels.contains(std::stoll(*p[1]))},
                                            {"cancelled", *p[5] != "0"}});
    }
    OJson page{{"rows", OJson::array()}, {"counts", {{"all", 0}, {"byStatus", OJson::object()}}}};
    std::map<std::string, int> by_status;
    for (const auto& id : plain_separate_view(reference_pattern(term))) {
      const auto& row = shown.at(id);
      ++by_status[row["status"].get<std::string>()];
      if (statuses.empty() || std::ranges::find(statuses, row["status"].get<std::string>()) != statuses.end())
        page["rows"].push_back(row);
    }
    for (const auto& [status, n] : by_status) {
      page["counts"]["all"] = page["counts"]["all"].get<int>() + n;
      page["counts"]["byStatus"][status] = n;
    }
    return page.dump();
  };
  auto first = [&](const std::string& where) {
    return text(fmt::format("SELECT CAST(id AS TEXT) FROM shipments WHERE {} ORDER BY id LIMIT 1", where));
  };
  const std::string changes[] = {
      "UPDATE shipments SET status = 'problem' WHERE order_id IS NULL AND status = 'sent' AND id % 2 = 0",
      "UPDATE shipments SET recipient_city = 'Opole' WHERE id = " + first("recipient_city = 'Kraków'"),
      "UPDATE shipment_parcels SET tracking_number = '6077', stage = 'delivered' WHERE tracking_number = 'KR01'",
      "UPDATE shipment_parcels SET cancelled = 1, tracking_url = NULL WHERE tracking_number = '6002'",
      "INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
      "recipient_city, status, cancellable, created_at) VALUES (1, 'carrier', " + std::to_string(shipx_) +
          ", 'N' || (SELECT max(id) FROM shipments), 'inpost', 'Paczkomat', 'Ewa \"Kraków\"', 'Kraków', 'sent', 0, "
          "'2026-12-03T10:00:00.000Z')",
      "DELETE FROM shipments WHERE id = " + first("order_id IS NULL AND recipient_city = 'Gdańsk'"),
      "UPDATE shipments SET order_id = 42 WHERE id = " + first("order_id IS NULL AND recipient_city = 'Łódź'"),
      "UPDATE shipments SET order_id = NULL WHERE id = " + first("order_id = 42"),
      "UPDATE list_versions SET n = n + 1 WHERE list = 'separate_shipments'",  // a gap: read again whole
  };
  const std::vector<std::vector<std::string>> chosen = {{}, {"sent"}, {"problem", "delivered"}};
  const auto parcels = scalar(*conn(), "SELECT max(id) FROM shipment_parcels");
  for (const auto& road : kRoads) {
    use(road);
    auto reader = conn();
    auto writer = conn();
    std::set<std::int64_t> labels;
    auto has = [&](std::int64_t parcel) { return labels.contains(parcel); };
    for (std::size_t i = 0; i <= std::size(changes); ++i) {
      if (i > 0) exec(i % 2 ? *reader : *writer, changes[i - 1]);
      // A label stored for some parcels, another removed.
      labels.clear();
      for (std::int64_t id = 1; id <= parcels + 1; ++id)
        if ((id + static_cast<std::int64_t>(i)) % 3 == 0) labels.insert(id);
      for (const std::string term : {"", "Kraków", "60"}) {
        for (const auto& statuses : chosen) {
          SCOPED_TRACE(fmt::format("{} after {} changes, '{}', {}", road.name, i, term, fmt::join(statuses, "+")));
          Json filters{{"status", statuses}, {"search", term}};
          const auto f = *json::read<records::SeparateShipmentsFilters>(filters.dump());
          auto written = write_separate_shipments_page(*reader, 1, f, has);
          ASSERT_TRUE(written) << written.error().full_text();
          EXPECT_EQ(*written, reference(term, statuses, labels));
          // The records of the same kept search carry no marks.
          auto records = load_separate_shipments_page(*reader, 1, f);
          ASSERT_TRUE(records) << records.error().full_text();
          EXPECT_EQ(json::write_text(*records), reference(term, statuses, {}));
        }
      }
    }
    // Inside a write transaction the page is the transaction's own (its
    // records with the marks written by the page's writer), and kept by
    // nothing after it.
    exec(*reader, "BEGIN IMMEDIATE");
    exec(*reader, "UPDATE shipments SET recipient_city = 'Lublin' WHERE order_id IS NULL");
    const auto f = *json::read<records::SeparateShipmentsFilters>(R"({"status":[],"search":"60"})");
    auto written = write_separate_shipments_page(*reader, 1, f, has);
    ASSERT_TRUE(written) << written.error().full_text();
    auto records = load_separate_shipments_page(*reader, 1, f);
    ASSERT_TRUE(records) << records.error().full_text();
    for (auto& row : records->rows)
      for (auto& parcel : row.parcels) parcel.hasLabel = has(parcel.parcel_id);
    EXPECT_EQ(*written, json::write_text(*records));
    EXPECT_NE(written->find("Lublin"), std::string::npos);
    exec(*reader, "ROLLBACK");
    written = write_separate_shipments_page(*reader, 1, f, has);
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_EQ(*written, reference("60", {}, labels));
  }
}

TEST_F(SeparateShipmentsRepository, CancelReadsAndMarkTouchOnlyTheOwnersSeparateShipments) {
  const auto own = add(shipx_, "1", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {{"6001", "created"}, {"6002", "created"}});
  const auto of_order = add(erli_, "2", "Opole", "sent", "2026-12-10T10:00:00.000Z", {{"6003", "created"}}, "42");
  const auto foreign = add(other_, "3", "Opole", "sent", "2026-12-10T10:00:00.000Z", {}, "NULL", 2);
  auto c = conn();
  auto info = read_separate_shipment_for_cancel(*c, 1, own);
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->platform, "inpost");
  EXPECT_EQ((*info)->external_id, "1");
  EXPECT_TRUE((*info)->cancellable);
  EXPECT_FALSE(read_separate_shipment_for_cancel(*c, 1, of_order).value());
  EXPECT_FALSE(read_separate_shipment_for_cancel(*c, 1, foreign).value());
  EXPECT_EQ(read_separate_shipment_parcel_for_cancel(*c, 1, own, 1).value()->tracking_number, "6002");
  EXPECT_FALSE(read_separate_shipment_parcel_for_cancel(*c, 1, own, 2).value());

  ASSERT_TRUE(mark_separate_shipment_cancelled(*c, 1, of_order));
  ASSERT_TRUE(mark_separate_shipment_cancelled(*c, 1, own));
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(status || cancellable, ',') FROM shipments ORDER BY id"),
            "cancelled0,sent1,sent1");
}

TEST_F(SeparateShipmentsRepository, SyncWriteKeepsStagesForwardAndStoredNumbersAndSkipsKnownShipments) {
  const auto open = add(shipx_, "100", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z",
                        {{"", "created"}, {"6002", "delivered"}, {"6003", "sent"}});
  const auto manual = [&] {
    auto c = conn();
    exec(*c, "INSERT INTO shipments (owner_id, order_id, mode, carrier, status) VALUES (1, 42, 'manual', 'dpd', 'sent')");
    return c->last_insert_rowid();
  }();
  add(erli_, "200", "Opole", "sent", "2026-12-10T10:00:00.000Z", {{"E1", "created"}}, "42");  // sent for an order

  auto c = conn();
  auto accounts = load_accounts_for_shipments_sync(*c, 1).value();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[1].platform, "erli");
  auto loaded = load_open_separate_shipments(*c, 1).value();
  ASSERT_EQ(loaded.size(), 2u);  // the order's carrier shipment too, not the manual one
  EXPECT_EQ(loaded[0].parcels.size(), 3u);
  const auto p = loaded[0].parcels;

  std::vector<SeparateShipmentUpdate> updates{
      {open, StandaloneShipmentStatus::InTransit, false, std::nullopt,
       {{p[0].id, ParcelStage::Sent, "https://track.example.test/1", "6001"},
        {p[1].id, ParcelStage::InTransit, std::nullopt, "INNY"},
        {p[2].id, ParcelStage::Created, std::nullopt, std::nullopt}}},
      {manual, StandaloneShipmentStatus::Delivered, false, std::nullopt, {}},  // not a carrier shipment
      {999, StandaloneShipmentStatus::Delivered, false, std::nullopt, {}},
  };
  std::vector<NewSeparateShipment> added{
      {erli_, "200", "inpost", "Paczkomat", std::nullopt, "Jan", "Opole", StandaloneShipmentStatus::Sent, true,
       "2026-12-12T10:00:00.000Z", {{"E1", std::nullopt, ParcelStage::Created}}},
      {shipx_, "300", "inpost", "Kurier", "MASTER", "Jan Kowalski", "Łódź", StandaloneShipmentStatus::InTransit, false,
       "2026-12-13T10:00:00+01:00", {{"7001", std::nullopt, ParcelStage::Sent}, {"7002", std::nullopt, ParcelStage::Sent}}},
  };
  auto applied = apply_separate_shipments_sync(*c, 1, updates, added, {{shipx_, "2026-12-17T04:00:00.000Z"}});
  ASSERT_TRUE(applied) << applied.error().full_text();
  EXPECT_EQ(applied->updated, 1);
  EXPECT_EQ(applied->inserted, 1);
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(stage || ':' || tracking_number || ':' || coalesce(tracking_url, '-'), ',') "
                            "FROM (SELECT * FROM shipment_parcels WHERE shipment_id = " + std::to_string(open) +
                            " ORDER BY position)"),
            "sent:6001:https://track.example.test/1,delivered:6002:-,sent:6003:-");
  EXPECT_EQ(text_scalar(*c, "SELECT status FROM shipments WHERE id = " + std::to_string(manual)), "sent");
  EXPECT_EQ(text_scalar(*c, "SELECT group_concat(tracking_number, ',') FROM (SELECT p.tracking_number FROM "
                            "shipment_parcels p JOIN shipments s ON s.id = p.shipment_id WHERE s.external_id = '300' "
                            "ORDER BY p.position)"),
            "7001,7002");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM shipments WHERE external_id = '200'"), 1);
  EXPECT_EQ(text_scalar(*c, "SELECT shipments_synced_at FROM accounts WHERE id = " + std::to_string(shipx_)),
            "2026-12-17T04:00:00.000Z");
}

TEST_F(SeparateShipmentsRepository, AFailedSyncWriteLeavesNothingBehind) {
  const auto open = add(shipx_, "100", "Gdańsk", "sent", "2026-12-10T10:00:00.000Z", {{"6001", "created"}});
  auto c = conn();
  // The account mark, written last, fails.
  exec(*c, "CREATE TEMP TRIGGER refuse_mark BEFORE UPDATE OF shipments_synced_at ON accounts "
           "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  const auto parcel = load_open_separate_shipments(*c, 1).value().at(0).parcels.at(0).id;
  auto applied = apply_separate_shipments_sync(
      *c, 1, {{open, StandaloneShipmentStatus::Delivered, false, "M", {{parcel, ParcelStage::Delivered, std::nullopt, std::nullopt}}}},
      {{shipx_, "300", "inpost", "Kurier", std::nullopt, "Jan", "Łódź", StandaloneShipmentStatus::Sent, false,
        "2026-12-13T10:00:00.000Z", {{"7001", std::nullopt, ParcelStage::Sent}}}},
      {{shipx_, "2026-12-17T04:00:00.000Z"}});
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().full_text().find("znacznik synchronizacji konta"), std::string::npos);
  EXPECT_FALSE(c->in_transaction());
  EXPECT_EQ(text_scalar(*c, "SELECT status || coalesce(master_number, '-') FROM shipments WHERE id = " + std::to_string(open)),
            "sent-");
  EXPECT_EQ(text_scalar(*c, "SELECT stage FROM shipment_parcels WHERE id = " + std::to_string(parcel)), "created");
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM shipments WHERE external_id = '300'"), 0);
  EXPECT_EQ(scalar(*c, "SELECT count(*) FROM accounts WHERE shipments_synced_at IS NOT NULL"), 0);
}

}  // namespace
}  // namespace vestrano::db::shipping
