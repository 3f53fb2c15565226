// The orders list against a plain reading of the same page: every filter,
// search, sort and page of a table of cases gives the rows, the total and
// both counter maps that the straightforward statements over v_orders (with
// the full-text table joined, a GROUP BY per counter and one ORDER BY) give.
// The list's own statements may take any faster road, but never to another
// result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "param_names.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

using records::GetOrdersParams;
using records::OrderStatusFilter;

// The search as a prefix phrase per word, every word required.
std::optional<std::string> reference_fts(std::string_view text) {
  std::string folded;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == "ł") folded += 'l', i += 2;
    else if (text.substr(i, 2) == "Ł") folded += 'L', i += 2;
    else folded += text[i++];
  }
  std::string out;
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && std::isspace(static_cast<unsigned char>(folded[i]))) ++i;
    std::size_t end = i;
    while (end < folded.size() && !std::isspace(static_cast<unsigned char>(folded[end]))) ++end;
    if (end == i) break;
    std::string word = "\"";
    for (char c : folded.substr(i, end - i)) {
      if (c == '"') word += '"';
      word += c;
    }
    if (!out.empty()) out += " AND ";
    out += word + "\"*";
    i = end;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

struct Sql {
  std::vector<std::string> conditions;
  Params values;
  std::string where() const {
    std::string out = "WHERE ";
    for (std::size_t i = 0; i < conditions.size(); ++i) out += (i ? " AND " : "") + conditions[i];
    return out;
  }
};

// `fts_table` names the full-text table the search reads. Its statements are
// the same on every page of a list, so they are compiled once.
records::OrdersPage reference_page(Connection& conn, std::int64_t owner, const GetOrdersParams& p,
                                   std::string_view fts_table = "orders_fts") {
  // Bound texts are viewed, not copied: they live here until the end.
  std::list<std::string> texts;
  auto hold = [&](std::string text) -> std::string_view { return texts.emplace_back(std::move(text)); };
  std::string from = "FROM v_orders o";
  Sql base;
  base.conditions.push_back("o.owner_id = ?");
  base.values.emplace_back(owner);
  if (!p.channel.empty()) {
    std::string any;
    for (const auto& ch : p.channel) {
      any += any.empty() ? "(" : " OR ";
      any += "(o.platform = ? AND o.account = ?)";
      base.values.emplace_back(ch.platform);
      base.values.emplace_back(ch.account);
    }
    base.conditions.push_back(any + ")");
  }
  if (p.tableFilters.invoiceOnly) base.conditions.push_back("o.has_invoice = 1");
  if (auto fts = reference_fts(p.search)) {
    from += fmt::format("\nJOIN {0} ON {0}.rowid = o.id", fts_table);
    base.conditions.push_back(fmt::format("{} MATCH ?", fts_table));
    base.values.emplace_back(hold(*fts));
  }
  std::string courier = p.courier;
  while (!courier.empty() && std::isspace(static_cast<unsigned char>(courier.front()))) courier.erase(0, 1);
  while (!courier.empty() && std::isspace(static_cast<unsigned char>(courier.back()))) courier.pop_back();
  std::string lower = courier;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool by_courier = !courier.empty() && lower != "all";
  const bool by_status = p.status != OrderStatusFilter::All;
  auto with = [&](bool status, bool courier_too) {
    Sql sql = base;
    if (status && by_status) {
      sql.conditions.push_back("o.status = ?");
      sql.values.emplace_back(json::enum_text(p.status));
    }
    if (courier_too && by_courier) {
      sql.conditions.push_back("o.courier_code = ?");
      sql.values.emplace_back(std::string_view(courier));
    }
    return sql;
  };

  records::OrdersPage page;
  const Sql filter = with(true, true);
  page.total = static_cast<std::uint64_t>(
      query_one_row(conn, "SELECT COUNT(*) " + from + " " + filter.where(), filter.values,
                    [](const Row& r) { return r.column_i64(0); }, Caching::Cached)
          .value());

  std::string order = "ORDER BY o.ordered_at DESC, o.id DESC";
  auto key = [&](std::string_view column, SortFilterStatus s) {
    order = fmt::format("ORDER BY {} {}, o.ordered_at DESC, o.id DESC", column, s == SortFilterStatus::Down ? "DESC" : "ASC");
  };
  // Amounts compare by their value in złoty at the stored rate (none without
  // a rate: below every known value), then by the amount itself.
  if (p.tableFilters.price != SortFilterStatus::None) {
    const auto* direction = p.tableFilters.price == SortFilterStatus::Down ? "DESC" : "ASC";
    order = fmt::format(
        "ORDER BY (CASE WHEN o.currency = 'PLN' THEN o.amount_minor ELSE (SELECT CAST(round(o.amount_minor * "
        "CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r WHERE r.currency = o.currency) END) {0}, "
        "o.amount_minor {0}, o.ordered_at DESC, o.id DESC",
        direction);
  }
  if (p.tableFilters.price != SortFilterStatus::None) {
  } else if (p.tableFilters.status != SortFilterStatus::None) key("o.status_rank", p.tableFilters.status);
  else if (p.tableFilters.courier != SortFilterStatus::None) key("o.courier COLLATE NOCASE", p.tableFilters.courier);
  const std::int64_t limit = p.pageSize == 0 ? 1 : std::min<std::int64_t>(p.pageSize, 500);
  Params page_values = filter.values;
  page_values.emplace_back(limit);
  page_values.emplace_back(static_cast<std::int64_t>(p.pageIndex) * limit);
  page.rows = query_row_list(
                  conn,
                  "SELECT o.id, o.ordered_at, o.status, o.courier, o.customer_name, o.customer_city, o.platform, "
                  "o.account, o.amount_minor, o.currency, o.has_payment, o.has_shipping, o.has_invoice, o.item_count\n" +
                      from + "\n" + filter.where() + "\n" + order + "\nLIMIT ? OFFSET ?",
                  page_values,
                  [](const Row& r) -> Result<records::OrderListRow> {
                    records::OrderListRow row;
                    row.id = std::to_string(r.column_i64(0).value());
                    row.orderedAt = r.column_text(1).value();
                    row.status = parse_order_status_from_db(r.column_text(2).value()).value();
                    row.courier = r.column_text(3).value();
                    row.customerName = r.column_text(4).value();
                    row.customerCity = r.column_text(5).value();
                    row.channel = {r.column_text(6).value(), r.column_text(7).value()};
                    row.amount = {r.column_i64(8).value(), r.column_text(9).value()};
                    using records::OrderMarkingKind;
                    row.markings = {{OrderMarkingKind::Payment, r.column_i64(10).value() != 0},
                                    {OrderMarkingKind::Shipping, r.column_i64(11).value() != 0},
                                    {OrderMarkingKind::Document, r.column_i64(12).value() != 0}};
                    row.itemCount = static_cast<std::uint64_t>(r.column_i64(13).value());
                    return row;
                  },
                  Caching::Cached)
                  .value();
  for (auto& row : page.rows) {
    auto items = query_row_list(conn,
                                "SELECT offer_id, offer_name, img_url, offer_url, quantity FROM v_order_items "
                                "WHERE order_id = ? ORDER BY id",
                                {std::stoll(row.id)},
                                [](const Row& r) -> Result<records::OrderItemImage> {
                                  records::OrderItemImage item;
                                  item.offerId = r.column_text(0).value();
                                  item.offerName = r.column_text(1).value();
                                  item.imgUrl = r.column_optional_text(2).value().value_or("");
                                  item.offerUrl = r.column_optional_text(3).value().value_or("");
                                  item.count = static_cast<std::uint64_t>(r.column_i64(4).value());
                                  return item;
                                },
                                Caching::Cached)
                     .value();
    row.itemImageList = items;
    for (const auto& item : items)
      if (!item.imgUrl.empty()) {
        row.thumbnailUrl = item.imgUrl;
        break;
      }
  }

  const Sql statuses = with(false, true);
  std::uint64_t all = 0;
  auto count_row = [](const Row& r) -> Result<std::pair<std::string, std::uint64_t>> {
    return std::pair{r.column_text(0).value(), static_cast<std::uint64_t>(r.column_i64(1).value())};
  };
  const auto status_rows = query_row_list(
      conn, "SELECT o.status, COUNT(*) " + from + " " + statuses.where() + " GROUP BY o.status", statuses.values,
      count_row, Caching::Cached);
  for (const auto& [status, n] : status_rows.value()) {
    page.counts.byStatus[status] = n;
    all += n;
  }
  page.counts.byStatus["all"] = all;
  const Sql couriers = with(true, false);
  const auto courier_rows = query_row_list(
      conn, "SELECT o.courier_code, COUNT(*) " + from + " " + couriers.where() + " GROUP BY o.courier_code",
      couriers.values, count_row, Caching::Cached);
  for (const auto& [code, n] : courier_rows.value()) page.counts.byCourier[code] = n;
  return page;
}

// A named filter of the list, set on a page's parameters.
struct Filter {
  const char* name;
  std::function<void(GetOrdersParams&)> set;
};

class OrdersListReference : public ::testing::Test {
 protected:
  static constexpr std::size_t kOrders = 1500;

  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), 1);
    const std::int64_t accounts[] = {testing::add_account(conn(), 1, 11, "allegro", "sklep-glowny"),
                                     testing::add_account(conn(), 1, 12, "allegro", "outlet"),
                                     testing::add_account(conn(), 1, 13, "erli", "sklep"),
                                     testing::add_account(conn(), 1, 14, "inpost_merchant", "magazyn")};
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    auto generated = fakes::generate_demo_orders(3, kOrders);
    for (std::size_t i = 0; i < generated.size(); ++i) {
      auto& o = generated[i];
      // Ties and odd values the orderings must break the same way: equal
      // times, courier names that differ only in letter case, a courier
      // "other", orders without lines.
      if (i % 7 == 0) o.ordered_at = generated[i - i % 14].ordered_at;
      if (i % 11 == 0) o.courier_name = "inpost paczkomat 24/7";
      if (i % 13 == 0) o.courier_code = "other", o.courier_name = "Odbiór osobisty";
      if (i % 17 == 0) o.items.clear();
      if (i % 5 == 0) o.amount_minor = 9900;
      // Other currencies: euro and koruna with a stored rate (the euro's
      // stored before the orders are saved, the koruna's after), forint
      // without one; equal amounts in two currencies.
      if (i % 4 == 1) o.currency = "EUR";
      else if (i % 9 == 2) o.currency = "CZK";
      else if (i % 23 == 3) o.currency = "HUF";
      batch.emplace_back(accounts[(i * 7 / 3) % 4], std::move(o));
    }
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
                             "VALUES ('EUR', '4.2537', '245/A/NBP/2026', '2026-12-16', '2026-12-16T12:00:00Z')")
                    .has_value());
    auto saved = upsert_synced_orders(conn(), 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
                             "VALUES ('CZK', '0.1731', '245/A/NBP/2026', '2026-12-16', '2026-12-16T12:00:00Z')")
                    .has_value());
    // Another owner's orders never show.
    ASSERT_TRUE(conn().execute("INSERT INTO vestrano_accounts (id) VALUES (2)").has_value());
    const auto other = testing::add_account(conn(), 2, 21, "allegro", "sklep-glowny");
    std::vector<std::pair<std::int64_t, SyncedOrder>> theirs;
    for (auto& o : fakes::generate_demo_orders(4, 60, 900000)) theirs.emplace_back(other, std::move(o));
    ASSERT_TRUE(upsert_synced_orders(conn(), 2, theirs, {}).has_value());
    ASSERT_TRUE(conn().execute("ANALYZE").has_value());
  }
  Connection& conn() { return **conn_; }

  // A write that changes nothing the list shows (another owner's order gets
  // its own city again): whatever the connection kept is dropped.
  void forget_kept() {
    ASSERT_TRUE(conn()
                    .execute("UPDATE orders SET customer_city = customer_city "
                             "WHERE id = (SELECT min(id) FROM orders WHERE owner_id = 2)")
                    .has_value());
  }

  // The list's page equals the plain reading whichever way it is read: each
  // way of reading a searched page (sorting the found orders, walking the
  // sort's index), first with nothing kept, a second time from what the
  // connection kept of the first, as a list too large for its walk and its
  // kept order, and inside a transaction, where nothing is kept.
  void expect_every_reading(const GetOrdersParams& p, const std::string& want) {
    forget_kept();
    for (std::uint64_t threshold : {kSearchScanThreshold, std::uint64_t{0}, UINT64_MAX, kSearchScanThreshold}) {
      auto got = query_orders_page(conn(), 1, p, threshold);
      ASSERT_TRUE(got.has_value()) << got.error().full_text();
      ASSERT_EQ(json::write_text(*got), want) << "threshold " << threshold;
    }
    // As a list far larger than this fixture's reads it: the walk gives up
    // as soon as it may, and no search keeps its found ids in order.
    const ListTunings program = conn().list_tunings();
    ListTunings large = program;
    large.orders_walk_budget = 0;
    large.orders_sorted_kept = 0;
    conn().set_list_tunings(large);
    for (std::uint64_t threshold : {std::uint64_t{0}, kSearchScanThreshold}) {
      forget_kept();
      auto got = query_orders_page(conn(), 1, p, threshold);
      ASSERT_TRUE(got.has_value()) << got.error().full_text();
      ASSERT_EQ(json::write_text(*got), want) << "as a large list, threshold " << threshold;
    }
    conn().set_list_tunings(program);
    // Counted over the owner's counter keys, which a broad search read first.
    forget_kept();
    GetOrdersParams broad;
    broad.search = "a";
    ASSERT_TRUE(query_orders_page(conn(), 1, broad).has_value());
    auto counted = query_orders_page(conn(), 1, p);
    ASSERT_TRUE(counted.has_value()) << counted.error().full_text();
    ASSERT_EQ(json::write_text(*counted), want) << "after the counter keys were read";
    ASSERT_TRUE(conn().execute("BEGIN").has_value());
    for (std::uint64_t threshold : {std::uint64_t{0}, UINT64_MAX}) {
      auto got = query_orders_page(conn(), 1, p, threshold);
      ASSERT_TRUE(got.has_value()) << got.error().full_text();
      EXPECT_EQ(json::write_text(*got), want) << "in a transaction, threshold " << threshold;
    }
    ASSERT_TRUE(conn().execute("ROLLBACK").has_value());
  }

  // Page `index` of `p` as the list reads it, a long way there in steps of
  // kStride rows (the list's own steps are longer than this fixture's lists),
  // equal to the plain reading's page of the same moment.
  static constexpr std::uint64_t kStride = 40;
  void expect_page_at(GetOrdersParams p, std::uint32_t index, const std::string& when) {
    p.pageIndex = index;
    SCOPED_TRACE(when + " " + json::write_text(p));
    const auto want = json::write_text(reference_page(conn(), 1, p));
    auto got = query_orders_page(conn(), 1, p, kSearchScanThreshold, nullptr, kStride);
    ASSERT_TRUE(got.has_value()) << got.error().full_text();
    ASSERT_EQ(json::write_text(*got), want);
    ++compared_;
  }
  int compared_ = 0;  // pages compared by expect_page_at

  // Page `index` of `p` read cold (nothing kept) by the walk (threshold 0)
  // and as the list chooses, equal to the plain reading's page.
  void expect_cold_page(GetOrdersParams p, std::uint32_t index, const std::string& when) {
    p.pageIndex = index;
    SCOPED_TRACE(when + " " + json::write_text(p));
    const auto want = json::write_text(reference_page(conn(), 1, p));
    for (std::uint64_t threshold : {std::uint64_t{0}, kSearchScanThreshold}) {
      forget_kept();
      auto got = query_orders_page(conn(), 1, p, threshold);
      ASSERT_TRUE(got.has_value()) << got.error().full_text();
      ASSERT_EQ(json::write_text(*got), want) << "threshold " << threshold;
    }
    ++compared_;
  }

  // The jumps across the list of `p` and the pages on both sides of each
  // pair of rows `edge` marks, each read cold as expect_cold_page reads it.
  void expect_cold_jumps(const GetOrdersParams& p, const std::string& name,
                         const std::function<bool(const records::OrderListRow&, const records::OrderListRow&)>& edge);

  // Pages of `p` after `writer` makes a change, with what this connection
  // kept of pages 40 and 100 before it: the pages around those, the last two
  // and past the end, read by the walk and as the list chooses, each equal
  // to the plain reading's.
  void expect_pages_after_change(GetOrdersParams p, Connection& writer, const std::string& change) {
    forget_kept();
    for (std::uint32_t index : {40u, 100u}) {
      p.pageIndex = index;
      auto before = query_orders_page(conn(), 1, p, 0);
      ASSERT_TRUE(before.has_value()) << before.error().full_text();
    }
    ASSERT_TRUE(writer.execute(change).has_value()) << change;
    const auto total = reference_page(conn(), 1, p).total;
    const auto last = static_cast<std::uint32_t>((total + p.pageSize - 1) / p.pageSize) - 1;
    for (std::uint32_t index : {41u, 100u, 60u, 150u, 3u, last, last - 1, last + 1}) {
      p.pageIndex = index;
      SCOPED_TRACE("after " + change + " " + json::write_text(p));
      const auto want = json::write_text(reference_page(conn(), 1, p));
      for (std::uint64_t threshold : {std::uint64_t{0}, kSearchScanThreshold}) {
        auto got = query_orders_page(conn(), 1, p, threshold);
        ASSERT_TRUE(got.has_value()) << got.error().full_text();
        ASSERT_EQ(json::write_text(*got), want) << "threshold " << threshold;
      }
    }
  }

  testing::TempDir dir_;
  testing::CapturedLines lines_;
  Db db_;
  std::optional<PooledConnection> conn_;
};

// The walk below in parts, one a test, so that each stays short.
constexpr std::size_t kWalkSteps = 420, kWalkParts = 6;
class OrdersListReferenceWalk : public OrdersListReference, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OrdersListReferenceWalk, EveryFilterSearchSortAndPageGivesThePlainReadingsResult) {
  using S = SortFilterStatus;
  const OrderStatusFilter statuses[] = {OrderStatusFilter::All, OrderStatusFilter::Unpaid, OrderStatusFilter::ToShip,
                                        OrderStatusFilter::Shipped, OrderStatusFilter::Cancelled};
  const char* couriers[] = {"all", "dpd", " ALL ", "other", "inpost", "none-such"};
  const std::vector<ShipmentChannel> channels[] = {
      {}, {{"erli", "sklep"}}, {{"allegro", "outlet"}, {"inpost_merchant", "magazyn"}}, {{"allegro", "nieznane"}}};
  const char* searches[] = {"", "nowak", "anna łódź", "kubek", "gmail", "k", "  ", "zzzz", "5a00", "świeca kubek",
                            "\"AND\" OR"};
  struct Sort {
    S price, status, courier;
  };
  const Sort sorts[] = {{S::None, S::None, S::None}, {S::Down, S::None, S::None}, {S::Up, S::Down, S::None},
                        {S::None, S::Up, S::None},   {S::None, S::Down, S::None}, {S::None, S::None, S::Up},
                        {S::None, S::None, S::Down}};
  struct Page {
    std::uint32_t size, index;
  };
  const Page pages[] = {{50, 0}, {50, 2}, {7, 11}, {0, 3}, {1000, 0}, {50, 400}};

  // A walk through the combinations: each dimension steps at its own pace, so
  // that every value meets many values of the others.
  static_assert(kWalkSteps % kWalkParts == 0);
  const std::size_t from = GetParam() * (kWalkSteps / kWalkParts), to = from + kWalkSteps / kWalkParts;
  std::size_t compared = 0;
  for (std::size_t i = from; i < to; ++i) {
    GetOrdersParams p;
    p.status = statuses[i % std::size(statuses)];
    p.courier = couriers[(i / 5) % std::size(couriers)];
    p.channel = channels[(i / 3) % std::size(channels)];
    p.search = searches[i % std::size(searches)];
    const auto& sort = sorts[(i / 2) % std::size(sorts)];
    p.tableFilters.price = sort.price;
    p.tableFilters.status = sort.status;
    p.tableFilters.courier = sort.courier;
    p.tableFilters.invoiceOnly = i % 4 == 3;
    const auto& pg = pages[(i / 7) % std::size(pages)];
    p.pageSize = pg.size;
    p.pageIndex = pg.index;
    SCOPED_TRACE(json::write_text(p));
    const auto want = json::write_text(reference_page(conn(), 1, p));
    // Both ways of reading a searched page: sorting the found orders, and
    // walking the sort's index.
    expect_every_reading(p, want);
    ++compared;
  }
  EXPECT_EQ(compared, kWalkSteps / kWalkParts);
}
INSTANTIATE_TEST_SUITE_P(Parts, OrdersListReferenceWalk, ::testing::Range(std::size_t{0}, kWalkParts),
                         [](const auto& info) { return fmt::format("steps_{}_to_{}", info.param * kWalkSteps / kWalkParts,
                                                                   (info.param + 1) * kWalkSteps / kWalkParts - 1); });

// Each search under every combination of the other filters, with each sort;
// one tab a test, so that each stays short.
constexpr OrderStatusFilter kEveryTab[] = {OrderStatusFilter::All, OrderStatusFilter::Unpaid, OrderStatusFilter::ToShip,
                                          OrderStatusFilter::Shipped, OrderStatusFilter::Cancelled};
class OrdersListReferenceByTab : public OrdersListReference, public ::testing::WithParamInterface<OrderStatusFilter> {};

TEST_P(OrdersListReferenceByTab, EverySearchUnderEveryFilterGivesThePlainReadingsResult) {
  using S = SortFilterStatus;
  const std::vector<ShipmentChannel> channels[] = {{}, {{"allegro", "outlet"}, {"erli", "sklep"}}};
  struct Sort {
    S price, status, courier;
  };
  const Sort sorts[] = {{S::None, S::None, S::None}, {S::Down, S::None, S::None}, {S::None, S::Up, S::None},
                        {S::None, S::None, S::Down}};
  const auto status = GetParam();
  const auto tab = static_cast<std::size_t>(std::find(std::begin(kEveryTab), std::end(kEveryTab), status) -
                                            std::begin(kEveryTab));
  constexpr std::size_t kPerTab = 2 * 2 * 2 * 4;  // couriers × channels × invoice × sorts
  int compared = 0;
  for (std::size_t s = 0; const char* search : {"a", "kubek", "nowak"}) {
    // The page read steps through 0, 1, 2 over the cases in the order of all
    // tabs together: search, tab, then the other filters.
    int index = static_cast<int>((s++ * std::size(kEveryTab) + tab) * kPerTab);
    for (const char* courier : {"all", "inpost"})
      for (const auto& channel : channels)
        for (bool invoice : {false, true})
          for (const auto& sort : sorts) {
            GetOrdersParams p;
            p.search = search;
            p.status = status;
            p.courier = courier;
            p.channel = channel;
            p.tableFilters.invoiceOnly = invoice;
            p.tableFilters.price = sort.price;
            p.tableFilters.status = sort.status;
            p.tableFilters.courier = sort.courier;
            p.pageSize = 20;
            p.pageIndex = static_cast<std::uint32_t>(index++ % 3);
            SCOPED_TRACE(json::write_text(p));
            expect_every_reading(p, json::write_text(reference_page(conn(), 1, p)));
            ++compared;
          }
  }
  EXPECT_EQ(compared, static_cast<int>(3 * kPerTab));
}
INSTANTIATE_TEST_SUITE_P(Tabs, OrdersListReferenceByTab, ::testing::ValuesIn(kEveryTab), [](const auto& info) {
  return vestrano::testing::case_name(std::nullopt, json::enum_text(info.param));
});

// Sorting by amount compares currencies by their value in złoty at the stored
// rate, and follows every change of a rate, an amount or a currency.
TEST_F(OrdersListReference, AmountSortComparesCurrenciesAtTheStoredRateAndFollowsItsChanges) {
  // 2180,57 Kč is worth about 377 zł: it ranks below 768,97 zł.
  ASSERT_TRUE(conn().execute("UPDATE orders SET amount_minor = 218057, currency = 'CZK' WHERE id = "
                             "(SELECT min(id) FROM orders WHERE owner_id = 1)").has_value());
  ASSERT_TRUE(conn().execute("UPDATE orders SET amount_minor = 76897, currency = 'PLN' WHERE id = "
                             "(SELECT max(id) FROM orders WHERE owner_id = 1)").has_value());
  GetOrdersParams highest;
  highest.tableFilters.price = SortFilterStatus::Down;
  highest.pageSize = 500;
  auto page = query_orders_page(conn(), 1, highest);
  ASSERT_TRUE(page.has_value()) << page.error().full_text();
  auto at = [&](std::int64_t amount) {
    for (std::size_t i = 0; i < page->rows.size(); ++i)
      if (page->rows[i].amount.amountMinor == amount) return i;
    return page->rows.size();
  };
  EXPECT_LT(at(76897), at(218057));

  const char* writes[] = {
      "UPDATE exchange_rates SET mid = '0.0105' WHERE currency = 'CZK'",
      "DELETE FROM exchange_rates WHERE currency = 'EUR'",
      "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
      "VALUES ('HUF', '0.0109', '246/A/NBP/2026', '2026-12-17', '2026-12-17T12:00:00Z')",
      "UPDATE orders SET amount_minor = amount_minor * 3 WHERE owner_id = 1 AND currency = 'CZK' AND id % 2 = 0",
      "UPDATE orders SET currency = 'HUF' WHERE owner_id = 1 AND currency = 'PLN' AND id % 7 = 0",
      "UPDATE orders SET currency = 'PLN' WHERE owner_id = 1 AND currency = 'CZK' AND id % 3 = 0",
  };
  for (const char* write : writes) {
    ASSERT_TRUE(conn().execute(write).has_value()) << write;
    for (auto direction : {SortFilterStatus::Down, SortFilterStatus::Up})
      for (std::uint32_t index : {0u, 4u}) {
        GetOrdersParams p;
        p.tableFilters.price = direction;
        p.pageSize = 50;
        p.pageIndex = index;
        SCOPED_TRACE(std::string(write) + " " + json::write_text(p));
        expect_every_reading(p, json::write_text(reference_page(conn(), 1, p)));
      }
  }
}

// A searched page counted from the kept counter keys follows every write:
// this connection's own and another connection's, to the status, courier,
// invoice and account of found orders, and new and removed orders.
TEST_F(OrdersListReference, SearchCountersFollowEveryWrite) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const char* writes[] = {
      "UPDATE orders SET status = 'cancelled' WHERE owner_id = 1 AND status = 'to-ship' AND id % 3 = 0",
      "UPDATE orders SET courier_code = 'dpd' WHERE owner_id = 1 AND id % 4 = 1",
      "UPDATE orders SET has_invoice = 1 - has_invoice WHERE owner_id = 1 AND id % 5 = 2",
      "UPDATE orders SET account_id = (SELECT id FROM accounts WHERE owner_id = 1 AND account = 'outlet') "
      "WHERE owner_id = 1 AND id % 6 = 1",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 9 = 4",
  };
  std::vector<GetOrdersParams> searches;
  for (const char* search : {"a", "nowak", "kubek"})
    for (const auto& channel : {std::vector<ShipmentChannel>{}, std::vector<ShipmentChannel>{{"allegro", "outlet"}}})
      for (bool invoice : {false, true}) {
        GetOrdersParams p;
        p.search = search;
        p.courier = "inpost";
        p.channel = channel;
        p.tableFilters.invoiceOnly = invoice;
        p.pageSize = 20;
        searches.push_back(p);
      }
  auto expect_all = [&](const std::string& after) {
    for (const auto& p : searches) {
      SCOPED_TRACE(after + " " + json::write_text(p));
      const auto want = json::write_text(reference_page(conn(), 1, p));
      for (int round = 0; round < 2; ++round) {
        auto got = query_orders_page(conn(), 1, p);
        ASSERT_TRUE(got.has_value()) << got.error().full_text();
        ASSERT_EQ(json::write_text(*got), want) << "round " << round;
      }
    }
  };
  expect_all("before any write");
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    // Alternately this connection's write and another connection's.
    Connection& writer = i % 2 == 0 ? conn() : **other;
    ASSERT_TRUE(writer.execute(writes[i]).has_value()) << writes[i];
    expect_all(writes[i]);
  }
}

// The search table's index of first letters: a one-letter search finds,
// counts and pages what the entries of the words themselves give (a copy of
// the table without that index), also after orders were renamed and removed.
TEST_F(OrdersListReference, OneLetterSearchesGiveWhatTheWordsOwnEntriesGive) {
  ASSERT_TRUE(conn()
                  .execute("UPDATE orders SET customer_name = 'Żaneta Ćwik', customer_city = 'Łódź' "
                           "WHERE owner_id = 1 AND id % 5 = 0")
                  .has_value());
  ASSERT_TRUE(conn().execute("DELETE FROM orders WHERE owner_id = 1 AND id % 9 = 4").has_value());
  ASSERT_TRUE(conn()
                  .execute_batch("CREATE VIRTUAL TABLE plain_fts USING fts5("
                                 "search_norm, tokenize = 'vestrano_fold unicode61 remove_diacritics 2');"
                                 "INSERT INTO plain_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;")
                  .has_value());
  int compared = 0;
  for (std::string_view letters : {"abcdefghijklmnopqrstuvwxyz0123456789", "ŻĆŁśA"}) {
    for (std::size_t i = 0; i < letters.size();) {
      // One letter of UTF-8 (a lead byte and its continuation bytes).
      std::size_t end = i + 1;
      while (end < letters.size() && (static_cast<unsigned char>(letters[end]) & 0xC0) == 0x80) ++end;
      GetOrdersParams p;
      p.status = OrderStatusFilter::All;
      p.search = std::string(letters.substr(i, end - i));
      p.pageSize = 20;
      p.pageIndex = static_cast<std::uint32_t>(compared % 3);
      i = end;
      SCOPED_TRACE(p.search);
      expect_every_reading(p, json::write_text(reference_page(conn(), 1, p, "plain_fts")));
      ++compared;
    }
  }
  EXPECT_EQ(compared, 36 + 5);
}

// Every combination of the list's status tab, sort and search, under the
// other filters (courier, channel, invoice flag) in turn, each list paged
// forward, backward and by jumps, a page of each list in turn on one
// connection, gives the plain reading's pages; a searched page in turn by
// walking the sort's index, by sorting the found orders and from the
// rows it knows.
// The lists below: every tab, each with seven sorts, searched and not; a
// part of them a test, so that each stays short.
constexpr std::size_t kCombinedLists = 5 * 7 * 2, kCombinedParts = 3;
class OrdersListReferenceInGroups : public OrdersListReference, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OrdersListReferenceInGroups, EveryCombinationOfFiltersPagedInTurnGivesThePlainReading) {
  using S = SortFilterStatus;
  struct Sort {
    S price, status, courier;
  };
  const Sort sorts[] = {{S::None, S::None, S::None}, {S::Up, S::None, S::None},   {S::Down, S::None, S::None},
                        {S::None, S::Up, S::None},   {S::None, S::Down, S::None}, {S::None, S::None, S::Up},
                        {S::None, S::None, S::Down}};
  const Filter others[] = {
      {"no other filter", [](auto&) {}},
      {"courier", [](auto& p) { p.courier = "inpost"; }},
      {"channel", [](auto& p) { p.channel = {{"allegro", "sklep-glowny"}, {"erli", "sklep"}}; }},
      {"invoice", [](auto& p) { p.tableFilters.invoiceOnly = true; }},
  };
  // The found orders in groups of six of one time, so that a searched list
  // meets ties of its own on most of its pages.
  ASSERT_TRUE(conn()
                  .execute("WITH k AS (SELECT id, ordered_at, row_number() OVER (ORDER BY id) - 1 AS n FROM orders "
                           "WHERE owner_id = 1 AND id IN (SELECT rowid FROM orders_fts WHERE orders_fts MATCH "
                           "'\"kubek\"*')) UPDATE orders SET ordered_at = (SELECT b.ordered_at FROM k a JOIN k b "
                           "ON b.n = a.n - a.n % 6 WHERE a.id = orders.id) WHERE id IN (SELECT id FROM k)")
                  .has_value());
  // The sizes of a list of tens of thousands of orders, for this fixture's
  // searched lists of a few dozen (paged a few rows at a time): a search
  // keeps its found ids in order only up to a handful, a walk gives up
  // after a short budget, and the kept sort keys place a page a few pages
  // away. A search not walked (a scan threshold above what it found, or a
  // walk given up) then pages from the rows it knows, counting the ties of
  // a known row's time among the found orders.
  ListTunings small = conn().list_tunings();
  small.orders_sorted_kept = 4;
  small.orders_walk_budget = 8;
  small.orders_far_rows = 0;
  conn().set_list_tunings(small);
  const auto groups = testing::paged_groups_part(kCombinedLists, GetParam(), kCombinedParts);
  std::vector<testing::PagedList> lists;
  for (auto status : json::enum_values<OrderStatusFilter>())
    for (const auto& sort : sorts)
      for (const char* search : {"", "kubek"}) {
        if (!groups.holds(lists.size())) {
          lists.emplace_back();
          continue;
        }
        GetOrdersParams p;
        p.status = status;
        p.search = search;
        p.tableFilters.price = sort.price;
        p.tableFilters.status = sort.status;
        p.tableFilters.courier = sort.courier;
        // Each other filter with and without the search.
        others[lists.size() / 2 % std::size(others)].set(p);
        p.pageSize = static_cast<std::uint32_t>(*search ? 3 + lists.size() % 4 : 80 + lists.size() % 9);
        const auto pages = (reference_page(conn(), 1, p).total + p.pageSize - 1) / p.pageSize;
        // Each page's plain reading, read once for both rounds.
        auto plain = std::make_shared<std::map<std::uint64_t, std::string>>();
        lists.push_back({json::write_text(p), pages, [this, p, plain, read = 0](std::uint64_t index) mutable {
                           p.pageIndex = static_cast<std::uint32_t>(index);
                           auto& want = (*plain)[index];
                           if (want.empty()) want = json::write_text(reference_page(conn(), 1, p));
                           const std::uint64_t thresholds[] = {kSearchScanThreshold, 0, UINT64_MAX};
                           auto got = query_orders_page(conn(), 1, p, thresholds[read++ % std::size(thresholds)],
                                                        nullptr, kStride);
                           ASSERT_TRUE(got.has_value()) << got.error().full_text();
                           EXPECT_EQ(json::write_text(*got), want);
                         }});
      }
  ASSERT_EQ(lists.size(), kCombinedLists);
  testing::expect_lists_paged(conn(), lists, groups);
}
INSTANTIATE_TEST_SUITE_P(Parts, OrdersListReferenceInGroups, ::testing::Range(std::size_t{0}, kCombinedParts));

// Paging from the rows around a page: every page of a list read in turn, and
// pages reached by jumps (the last, the middle, the twentieth, one beyond the
// end, back to the first), each equal to the plain reading's page of the same
// moment. The connection keeps the places of rows it read (and of rows every
// few steps of a long way there, here every 40 rows), so later pages start
// from them or from the nearer end; a change between two pages, by this
// connection or another, leaves nothing of that behind. The fixture has
// equal times and amounts (ties broken by the later keys), orders without a
// złoty value (a currency without a rate), and more than one page of each.
// One direction of the courier sort per test, and in it a share of the
// readings or the changes between two pages, so that each stays short.
struct CourierPagesPart {
  SortFilterStatus direction;
  std::optional<std::size_t> share;  // none: the changes between two pages
};
std::vector<CourierPagesPart> courier_pages_parts(std::size_t shares) {
  std::vector<CourierPagesPart> parts;
  for (auto direction : {SortFilterStatus::Up, SortFilterStatus::Down}) {
    for (std::size_t share = 0; share < shares; ++share) parts.push_back({direction, share});
    parts.push_back({direction, std::nullopt});
  }
  return parts;
}
void PrintTo(const CourierPagesPart& part, std::ostream* out) {
  *out << (part.direction == SortFilterStatus::Up ? "up" : "down") << ", "
       << (part.share ? "share " + std::to_string(*part.share) : std::string("the changes"));
}
// "up_changes", or "up" and `share_word` with the share's number.
std::string courier_part_name(const ::testing::TestParamInfo<CourierPagesPart>& info, std::string_view share_word) {
  return std::string(info.param.direction == SortFilterStatus::Up ? "up" : "down") +
         (info.param.share ? "_" + std::string(share_word) + std::to_string(*info.param.share) : std::string("_changes"));
}
constexpr std::size_t kCourierSortShares = 3;
class OrdersListReferenceByDirection : public OrdersListReference,
                                       public ::testing::WithParamInterface<CourierPagesPart> {};

// One filter of the list per test, so that each stays short; the broad
// search's sorts in four tests (a later one first makes the changes the
// sorts before it made).
constexpr const char* kAroundFilters[] = {"all", "tab", "courier_channel_and_invoice", "broad_search", "search"};
constexpr std::size_t kAroundSorts = 7;
struct AroundPart {
  std::size_t filter;
  std::size_t first_sort = 0;
  std::size_t end_sort = kAroundSorts;
};
std::vector<AroundPart> around_parts() {
  std::vector<AroundPart> parts;
  for (std::size_t f = 0; f < std::size(kAroundFilters); ++f) {
    if (std::string_view(kAroundFilters[f]) == "broad_search") {
      for (auto [first, end] : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 5}, {5, 6}, {6, kAroundSorts}})
        parts.push_back({f, first, end});
    } else {
      parts.push_back({f});
    }
  }
  return parts;
}
void PrintTo(const AroundPart& part, std::ostream* out) {
  *out << kAroundFilters[part.filter] << ", sorts " << part.first_sort << " to " << part.end_sort;
}
class OrdersListReferenceByFilter : public OrdersListReference, public ::testing::WithParamInterface<AroundPart> {};

TEST_P(OrdersListReferenceByFilter, PagesReadFromTheRowsAroundThemGiveThePlainReadingsRows) {
  using S = SortFilterStatus;
  static constexpr std::string_view kBroadSearch = "a", kSearch = "nowak";
  struct Sort {
    const char* name;
    S price, status, courier;
  };
  const Sort sorts[] = {{"date", S::None, S::None, S::None},   {"amount up", S::Up, S::None, S::None},
                        {"amount down", S::Down, S::None, S::None}, {"status up", S::None, S::Up, S::None},
                        {"status down", S::None, S::Down, S::None}, {"courier up", S::None, S::None, S::Up},
                        {"courier down", S::None, S::None, S::Down}};
  const Filter filters[] = {
      {"all", [](auto&) {}},
      {"tab", [](auto& p) { p.status = OrderStatusFilter::ToShip; }},
      {"courier, channel and invoice",
       [](auto& p) {
         p.courier = "inpost";
         p.channel = {{"allegro", "sklep-glowny"}, {"erli", "sklep"}};
         p.tableFilters.invoiceOnly = true;
       }},
      {"broad search", [](auto& p) { p.search = std::string(kBroadSearch); }},
      {"search", [](auto& p) { p.search = std::string(kSearch); }},
  };
  static_assert(std::size(filters) == std::size(kAroundFilters));
  static_assert(std::size(sorts) == kAroundSorts);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const std::size_t f = GetParam().filter;
  // A new order (a copy of the newest, of Anna Nowak), one of the changes.
  static constexpr const char* kNewOrder =
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, customer_email, amount_minor, currency, has_invoice) "
      "SELECT owner_id, account_id, external_id || '-copy', ordered_at, status, courier_code, courier_name, "
      "customer_name || ' Anna Nowak', customer_city, customer_email, amount_minor, currency, 1 "
      "FROM orders WHERE owner_id = 1 ORDER BY id DESC LIMIT 1";
  // The new orders of the filters before this one (one for each sort), so
  // that the search finds more than two pages, as it did with every filter
  // read in one test.
  for (std::size_t earlier = 0; earlier < f * std::size(sorts); ++earlier)
    ASSERT_TRUE(conn().execute(kNewOrder).has_value());
  // A change between two pages: this connection's own and another's, to
  // a row's date, amount and status, a removed and a new order.
  auto changes_of = [f](std::size_t s) -> std::vector<std::string> {
    return {fmt::format("UPDATE orders SET ordered_at = '2020-01-01T00:00:00.000Z', amount_minor = 1 WHERE id = "
                        "(SELECT id FROM orders WHERE owner_id = 1 ORDER BY id LIMIT 1 OFFSET {})",
                        (f * 7 + s * 13) % 1000),
            fmt::format("UPDATE orders SET status = 'cancelled', ordered_at = '2030-01-01T00:00:00.000Z' WHERE id = "
                        "(SELECT id FROM orders WHERE owner_id = 1 ORDER BY id LIMIT 1 OFFSET {})",
                        (f * 11 + s * 5) % 1000 + 200),
            fmt::format("DELETE FROM orders WHERE id = (SELECT id FROM orders WHERE owner_id = 1 ORDER BY id LIMIT 1 "
                        "OFFSET {})",
                        (f * 3 + s * 17) % 1000 + 100),
            kNewOrder};
  };
  // The changes of this filter's sorts before this test's, in their order.
  for (std::size_t s = 0; s < GetParam().first_sort; ++s)
    for (const auto& change : changes_of(s)) ASSERT_TRUE(conn().execute(change).has_value()) << change;
  for (std::size_t s = GetParam().first_sort; s < GetParam().end_sort; ++s) {
    const auto& sort = sorts[s];
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    filters[f].set(p);
    p.tableFilters.price = sort.price;
    p.tableFilters.status = sort.status;
    p.tableFilters.courier = sort.courier;
    p.pageSize = 9;
    const std::string name = std::string(filters[f].name) + " / " + sort.name;
    forget_kept();
    auto first = query_orders_page(conn(), 1, p);
    ASSERT_TRUE(first.has_value()) << first.error().full_text();
    const auto total = first->total;
    const auto pages = static_cast<std::uint32_t>((total + p.pageSize - 1) / p.pageSize);
    ASSERT_GT(pages, 2u) << name;
    // Jumps first, with nothing kept but what the jumps learn.
    forget_kept();
    for (std::uint32_t index : {pages - 1, pages / 2, 20u, pages / 2 + 1, pages - 2, pages + 3, pages, 1u, 0u,
                                pages / 3, pages / 2 - 1})
      expect_page_at(p, std::min(index, pages + 3), name + " jump");
    // Then every page in turn on a few of the lists (all of them would
    // only repeat the same reading many times).
    if ((f + s) % 4 == 0) {
      forget_kept();
      for (std::uint32_t index = 0; index <= pages; ++index) expect_page_at(p, index, name + " in turn");
    }
    const auto changes = changes_of(s);
    for (std::size_t c = 0; c < changes.size(); ++c) {
      const std::uint32_t index = (pages / 2 + static_cast<std::uint32_t>(c)) % pages;
      expect_page_at(p, index, name + " before a change");
      Connection& writer = c % 2 == 0 ? conn() : **other;
      ASSERT_TRUE(writer.execute(changes[c]).has_value()) << changes[c];
      expect_page_at(p, index + 1, name + " after " + changes[c]);
      expect_page_at(p, index, name + " back after " + changes[c]);
    }
  }
  EXPECT_GT(compared_, 0);
}
INSTANTIATE_TEST_SUITE_P(Filters, OrdersListReferenceByFilter, ::testing::ValuesIn(around_parts()),
                         [](const auto& info) {
                           const auto& part = info.param;
                           std::string name = kAroundFilters[part.filter];
                           if (part.first_sort != 0 || part.end_sort != kAroundSorts)
                             name += "_sorts" + std::to_string(part.first_sort) + "to" + std::to_string(part.end_sort);
                           return name;
                         });

// The courier sort reads each name as the runs of the couriers that carry
// it, and under a courier filter only the names that courier carries. Here
// couriers share names (every name holds some "dpd" orders, names differ in
// letter case) and a courier carries a name with a single order; every page
// of each direction, tab and courier (and of all of them), past the end too,
// and the pages after the courier gains a name it did not carry (first or
// last in the order) and loses one, equal the plain reading's.
TEST_P(OrdersListReferenceByDirection, CourierSortReadsEachNameFromTheRunsOfTheCouriersThatCarryIt) {
  using S = SortFilterStatus;
  ASSERT_TRUE(conn().execute("UPDATE orders SET courier_code = 'dpd' WHERE owner_id = 1 AND id % 10 = 3").has_value());
  ASSERT_TRUE(conn()
                  .execute("UPDATE orders SET courier_code = 'orlen', courier_name = 'DHL PARCEL' WHERE id = "
                           "(SELECT max(id) FROM orders WHERE owner_id = 1 AND courier_code = 'dhl')")
                  .has_value());
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const S direction = GetParam().direction;
  // The readings of every courier, tab and search: every third from the
  // part's share on.
  if (GetParam().share) {
    std::size_t reading = 0;
    for (const char* courier : {"all", "dpd", "orlen", "other", "none-such"})
      for (auto status : {OrderStatusFilter::All, OrderStatusFilter::Cancelled})
        for (const char* search : {"", "a"}) {
          if (reading++ % kCourierSortShares != *GetParam().share) continue;
          GetOrdersParams p;
          p.status = status;
          p.courier = courier;
          p.search = search;
          p.tableFilters.courier = direction;
          p.pageSize = 9;
          const std::string name = fmt::format("{} {} {}", courier, json::enum_text(status), json::enum_text(direction));
          forget_kept();
          auto first = query_orders_page(conn(), 1, p);
          ASSERT_TRUE(first.has_value()) << first.error().full_text();
          const auto pages = static_cast<std::uint32_t>((first->total + p.pageSize - 1) / p.pageSize);
          forget_kept();
          for (std::uint32_t index = 0; index <= pages + 1; ++index) expect_page_at(p, index, name + " in turn");
          forget_kept();
          for (std::uint32_t index : {pages, pages / 2, 0u, pages > 0 ? pages - 1 : 0u, 1u})
            expect_page_at(p, index, name + " jump");
        }
    EXPECT_GT(compared_, 0);
    return;
  }
  // Another connection gives "dpd" a name before and after all others, and
  // takes one away; the pages read before are kept no longer.
  const char* changes[] = {
      "UPDATE orders SET courier_name = 'aaa kurier' WHERE id = "
      "(SELECT min(id) FROM orders WHERE owner_id = 1 AND courier_code = 'dpd')",
      "UPDATE orders SET courier_name = 'ZZZ KURIER', status = 'cancelled' WHERE id = "
      "(SELECT max(id) FROM orders WHERE owner_id = 1 AND courier_code = 'dpd')",
      "UPDATE orders SET courier_code = 'inpost' WHERE owner_id = 1 AND courier_code = 'dpd' "
      "AND courier_name = 'Orlen Paczka'",
  };
  for (const char* change : changes) {
    for (const char* courier : {"dpd", "all"}) {
      GetOrdersParams p;
      p.status = OrderStatusFilter::All;
      p.courier = courier;
      p.tableFilters.courier = direction;
      p.pageSize = 9;
      expect_page_at(p, 0, "before a change");
      expect_page_at(p, 3, "before a change");
      expect_page_at(p, 120, "before a change");
    }
    ASSERT_TRUE((*other)->execute(change).has_value()) << change;
    for (const char* courier : {"dpd", "all"})
      for (auto status : {OrderStatusFilter::All, OrderStatusFilter::Cancelled}) {
        GetOrdersParams p;
        p.status = status;
        p.courier = courier;
        p.tableFilters.courier = direction;
        p.pageSize = 9;
        for (std::uint32_t index : {0u, 3u, 4u, 120u, 121u}) expect_page_at(p, index, std::string("after ") + change);
      }
  }
  EXPECT_GT(compared_, 0);
}

// Every row of a list as the plain reading gives it, read in pages of 500.
std::vector<records::OrderListRow> every_reference_row(Connection& conn, GetOrdersParams p) {
  std::vector<records::OrderListRow> rows;
  p.pageSize = 500;
  for (p.pageIndex = 0;; ++p.pageIndex) {
    auto part = reference_page(conn, 1, p).rows;
    if (part.empty()) return rows;
    rows.insert(rows.end(), part.begin(), part.end());
  }
}

// About twelve jumps across a list of `pages` pages, its last page and past it.
std::vector<std::uint32_t> jumps_across(std::uint32_t pages) {
  std::vector<std::uint32_t> jumps{pages > 0 ? pages - 1 : 0, pages, pages + 2};
  for (std::uint32_t at = 1; at < pages; at += std::max<std::uint32_t>(1, pages / 12)) jumps.push_back(at);
  return jumps;
}

// The pages on both sides of each row of a list where `edge(before, row)`
// holds (pages of `size` rows).
using RowEdge = std::function<bool(const records::OrderListRow&, const records::OrderListRow&)>;
std::vector<std::uint32_t> pages_at_edges(const std::vector<records::OrderListRow>& rows, std::uint32_t size,
                                          const RowEdge& edge) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (edge(rows[i - 1], rows[i])) {
      out.push_back(static_cast<std::uint32_t>((i - 1) / size));
      out.push_back(static_cast<std::uint32_t>(i / size));
    }
  return out;
}

void OrdersListReference::expect_cold_jumps(const GetOrdersParams& p, const std::string& name, const RowEdge& edge) {
  const auto rows = every_reference_row(conn(), p);
  const auto pages = static_cast<std::uint32_t>((rows.size() + p.pageSize - 1) / p.pageSize);
  auto jumps = jumps_across(pages);
  for (auto index : pages_at_edges(rows, p.pageSize, edge)) jumps.push_back(index);
  for (auto index : jumps) expect_cold_page(p, index, name + " cold jump");
}

// Each filter of the list's counters alone, and all of them together in two
// ways (the kept counts are summed under every one of them).
const std::vector<Filter>& every_counter_filter() {
  static const std::vector<Filter> filters{
      {"all", [](auto&) {}},
      {"unpaid", [](auto& p) { p.status = OrderStatusFilter::Unpaid; }},
      {"to ship", [](auto& p) { p.status = OrderStatusFilter::ToShip; }},
      {"shipped", [](auto& p) { p.status = OrderStatusFilter::Shipped; }},
      {"cancelled", [](auto& p) { p.status = OrderStatusFilter::Cancelled; }},
      {"courier", [](auto& p) { p.courier = "dpd"; }},
      {"channel", [](auto& p) { p.channel = {{"allegro", "outlet"}}; }},
      {"invoice", [](auto& p) { p.tableFilters.invoiceOnly = true; }},
      {"all of them, to ship by InPost",
       [](auto& p) {
         p.status = OrderStatusFilter::ToShip;
         p.courier = "inpost";
         p.channel = {{"allegro", "sklep-glowny"}, {"erli", "sklep"}};
         p.tableFilters.invoiceOnly = true;
       }},
      {"all of them, shipped by DPD",
       [](auto& p) {
         p.status = OrderStatusFilter::Shipped;
         p.courier = "dpd";
         p.channel = {{"allegro", "sklep-glowny"}, {"erli", "sklep"}};
         p.tableFilters.invoiceOnly = true;
       }},
  };
  return filters;
}

// Date-ordered pages far from both ends of the list, each read with nothing
// kept, start from the edge of the day that holds them (the kept counts per
// day under the page's filter): ties of one time across the edge of two
// days, times that are a bare day (the edge itself) or shorter than one,
// days left without orders, a day ending in a letter beyond ASCII, the last
// page and past it, under every filter of the counters and in the status
// order (each status's date order), equal the plain reading's pages. One
// status order a test, so that each stays short.
class OrdersListReferenceByStatusSort : public OrdersListReference,
                                        public ::testing::WithParamInterface<SortFilterStatus> {};

TEST_P(OrdersListReferenceByStatusSort, DatePagesFoundByTheirDayGiveThePlainReadingsRows) {
  const char* writes[] = {
      "UPDATE orders SET ordered_at = '2026-11-05T23:59:59.999Z' WHERE owner_id = 1 AND id % 10 = 1",
      "UPDATE orders SET ordered_at = '2026-11-06T00:00:00.000Z' WHERE owner_id = 1 AND id % 10 = 2",
      "UPDATE orders SET ordered_at = '2026-11-06' WHERE owner_id = 1 AND id % 20 = 3",
      "UPDATE orders SET ordered_at = '2026-11-05' WHERE owner_id = 1 AND id % 20 = 13",
      "UPDATE orders SET ordered_at = '2026-11' WHERE owner_id = 1 AND id % 50 = 4",
      "UPDATE orders SET ordered_at = '2026-12' WHERE owner_id = 1 AND id % 50 = 6",
      "UPDATE orders SET ordered_at = '2026-11-0ł' || substr(ordered_at, 11) WHERE owner_id = 1 AND id % 50 = 5",
      // Two days without orders, one of them among the ties above.
      "UPDATE orders SET ordered_at = '2026-11-20T10:00:00.000Z' WHERE owner_id = 1 "
      "AND substr(ordered_at, 1, 10) IN ('2026-11-07', '2026-10-30')",
  };
  for (const char* write : writes) ASSERT_TRUE(conn().execute(write).has_value()) << write;
  ASSERT_TRUE(conn().execute("ANALYZE").has_value());
  const auto& filters = every_counter_filter();
  const auto sort = GetParam();
  for (const auto& filter : filters)
    for (std::uint32_t size : {1u, 9u}) {
      GetOrdersParams p;
      p.status = OrderStatusFilter::All;
      filter.set(p);
      p.tableFilters.status = sort;
      p.pageSize = size;
      forget_kept();
      auto first = query_orders_page(conn(), 1, p);
      ASSERT_TRUE(first.has_value()) << first.error().full_text();
      const auto pages = static_cast<std::uint32_t>((first->total + size - 1) / size);
      const std::string name = fmt::format("{} / status sort {} / {} a page", filter.name, json::enum_text(sort), size);
      auto jumps = jumps_across(pages);
      // And the pages of the first and the last row of each time at an edge.
      const auto rows = every_reference_row(conn(), p);
      for (std::string_view edge : {"2026-12", "2026-11", "2026-11-06", "2026-11-05", "2026-11-06T00:00:00.000Z",
                                    "2026-11-05T23:59:59.999Z"}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < rows.size(); ++i)
          if (rows[i].orderedAt == edge) at.push_back(i);
        if (at.empty()) continue;
        jumps.push_back(static_cast<std::uint32_t>(at.front() / size));
        jumps.push_back(static_cast<std::uint32_t>(at.back() / size));
      }
      for (auto index : jumps) {
        forget_kept();
        expect_page_at(p, index, name + " cold jump");
      }
    }
  EXPECT_GT(compared_, 500 / 3);  // over 500 pages in all three
}
INSTANTIATE_TEST_SUITE_P(StatusSorts, OrdersListReferenceByStatusSort,
                         ::testing::Values(SortFilterStatus::None, SortFilterStatus::Up, SortFilterStatus::Down),
                         [](const auto& info) { return vestrano::testing::case_name(std::nullopt, json::enum_text(info.param)); });

// Courier-sorted pages far from both ends of the list, each read with
// nothing kept, find their name by the names' counts and their day inside
// it: names that differ only in letter case, a name that several codes
// carry, ties of one time across the edge of two days, the first and the
// last row of each name, the last page and past it, in both directions under
// every filter of the counters, equal the plain reading's pages; and so
// after another connection or this one gives orders another name between
// two pages.
// One direction per test, and in it half of the filters (every second one
// from `share` on) or the changes between two pages (the filters' pages
// only read), so that each stays short.
constexpr std::size_t kCourierPagesShares = 2;
class OrdersListReferenceCourierPages : public OrdersListReference,
                                        public ::testing::WithParamInterface<CourierPagesPart> {};

TEST_P(OrdersListReferenceCourierPages, PagesFoundByTheirNameAndDayGiveThePlainReadingsRows) {
  const char* writes[] = {
      // Other couriers' names under "dpd" too, one of them in capitals.
      "UPDATE orders SET courier_code = 'dpd' WHERE owner_id = 1 AND id % 10 = 3",
      "UPDATE orders SET courier_code = 'dpd', courier_name = upper(courier_name) WHERE owner_id = 1 AND id % 30 = 7",
      "UPDATE orders SET ordered_at = '2026-11-05T23:59:59.999Z' WHERE owner_id = 1 AND id % 10 = 1",
      "UPDATE orders SET ordered_at = '2026-11-06T00:00:00.000Z' WHERE owner_id = 1 AND id % 10 = 2",
      "UPDATE orders SET ordered_at = '2026-11-06' WHERE owner_id = 1 AND id % 20 = 5",
      "UPDATE orders SET ordered_at = '2026-11' WHERE owner_id = 1 AND id % 50 = 4",
  };
  for (const char* write : writes) ASSERT_TRUE(conn().execute(write).has_value()) << write;
  ASSERT_TRUE(conn().execute("ANALYZE").has_value());
  using S = SortFilterStatus;
  const auto& filters = every_counter_filter();
  auto folded = [](std::string name) {
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };
  const S direction = GetParam().direction;
  if (GetParam().share) {
    for (std::size_t f = *GetParam().share; f < filters.size(); f += kCourierPagesShares) {
      for (std::uint32_t size : {1u, 9u}) {
        const auto& filter = filters[f];
        GetOrdersParams p;
        p.status = OrderStatusFilter::All;
        filter.set(p);
        p.tableFilters.courier = direction;
        p.pageSize = size;
        const auto rows = every_reference_row(conn(), p);
        const auto pages = static_cast<std::uint32_t>((rows.size() + size - 1) / size);
        const std::string name = fmt::format("{} / courier sort {} / {} a page", filter.name,
                                             json::enum_text(direction), size);
        auto jumps = jumps_across(pages);
        // The pages on both sides of each name's edge, and of some days' edges
        // inside a name.
        std::size_t day_edges = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
          const bool name_edge = folded(rows[i].courier) != folded(rows[i - 1].courier);
          const bool day_edge = !name_edge && list_day(rows[i].orderedAt) != list_day(rows[i - 1].orderedAt);
          if (name_edge || (day_edge && day_edges++ % 15 == 0)) {
            jumps.push_back(static_cast<std::uint32_t>((i - 1) / size));
            jumps.push_back(static_cast<std::uint32_t>(i / size));
          }
        }
        for (auto index : jumps) {
          forget_kept();
          expect_page_at(p, index, name + " cold jump");
        }
      }
    }
    return;
  }
  // Another name between two pages, from another connection and from this
  // one: a new name, a name in other letters, a name moved to a day of its
  // own, and a name shared with another code.
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const char* changes[] = {
      "UPDATE orders SET courier_name = 'AAA Kurier' WHERE owner_id = 1 AND id % 8 = 0",
      "UPDATE orders SET courier_name = lower(courier_name) WHERE owner_id = 1 AND id % 5 = 1",
      "UPDATE orders SET courier_name = 'ZZZ kurier', ordered_at = '2026-11-06' WHERE owner_id = 1 AND id % 12 = 5",
      "UPDATE orders SET courier_name = 'DPD KURIER' WHERE owner_id = 1 AND courier_code = 'inpost' AND id % 3 = 0",
  };
  for (std::size_t c = 0; c < std::size(changes); ++c) {
    const char* change = changes[c];
    const std::size_t turn = c * 2 + (direction == S::Up ? 0 : 1);  // the writer of each as in both directions
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    p.tableFilters.courier = direction;
    p.pageSize = 9;
    forget_kept();
    expect_page_at(p, 40, "before a change");
    expect_page_at(p, 100, "before a change");
    auto& writer = turn % 2 == 0 ? **other : conn();
    ASSERT_TRUE(writer.execute(change).has_value()) << change;
    for (std::uint32_t index : {41u, 100u, 101u, 60u, 150u, 3u})
      expect_page_at(p, index, std::string("after ") + change);
  }
}

// The kept counts per day and key (order_list_days) and a recount of the
// orders, each as one line of text (rows of zero left out of the kept ones).
void expect_day_counts_match(Connection& conn, const std::string& after) {
  const auto recounted = testing::text_scalar(
      conn,
      "SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT owner_id || ':' || substr(ordered_at, 1, 10) || ':' || "
      "status || ':' || courier_code || ':' || account_id || ':' || has_invoice || ':' || lower(courier_name) || '=' "
      "|| count(*) AS r FROM orders "
      "GROUP BY owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice, lower(courier_name) "
      "ORDER BY owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice, "
      "lower(courier_name))");
  EXPECT_EQ(testing::text_scalar(
                conn, "SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT owner_id || ':' || day || ':' || "
                      "status || ':' || courier_code || ':' || account_id || ':' || has_invoice || ':' || "
                      "courier_name || '=' || n AS r FROM order_list_days WHERE n <> 0 "
                      "ORDER BY owner_id, day, status, courier_code, account_id, has_invoice, courier_name)"),
            recounted)
      << after;
  EXPECT_FALSE(recounted.empty()) << after;
  EXPECT_EQ(testing::scalar(conn, "SELECT count(*) FROM order_list_days WHERE n < 0"), 0) << after;
}

// A plain writer's inserts, deletes and each column that moves an order to
// another day or key (and one that moves nothing) keep the day counts.
TEST_F(OrdersListReference, APlainWritersInsertsDeletesAndMovesKeepTheDayCounts) {
  expect_day_counts_match(conn(), "the fixture's batches");
  const auto outlet = testing::scalar(conn(), "SELECT id FROM accounts WHERE owner_id = 1 AND account = 'outlet'");
  const auto theirs = testing::scalar(conn(), "SELECT id FROM accounts WHERE owner_id = 2");
  const std::string writes[] = {
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-a', '2026-11-30T23:59:59.999Z', 'to-ship', 'dpd', 'DPD', "
      "'Ewa', 'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 97 = 0 "
      "UNION ALL SELECT owner_id, account_id, external_id || '-b', '2026-12-01', 'unpaid', 'dpd', 'DPD', 'Ewa', "
      "'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 97 = 1 "
      "UNION ALL SELECT owner_id, account_id, external_id || '-c', '2026-12', 'unpaid', 'dpd', 'DPD', 'Ewa', "
      "'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 97 = 2",
      "UPDATE orders SET ordered_at = substr(ordered_at, 1, 11) || '23:00:00.000Z' WHERE owner_id = 1 AND id % 7 = 0",
      "UPDATE orders SET ordered_at = '2026-10-15T08:00:00.000Z' WHERE owner_id = 1 AND id % 7 = 1",
      "UPDATE orders SET status = 'shipped' WHERE owner_id = 1 AND id % 7 = 2",
      "UPDATE orders SET courier_code = 'orlen' WHERE owner_id = 1 AND id % 7 = 3",
      fmt::format("UPDATE orders SET account_id = {} WHERE owner_id = 1 AND id % 7 = 4", outlet),
      "UPDATE orders SET has_invoice = 1 - has_invoice WHERE owner_id = 1 AND id % 7 = 5",
      "UPDATE orders SET customer_city = 'Gdańsk', amount_minor = 5 WHERE owner_id = 1 AND id % 7 = 6",
      // Another courier name, the same name in other letters, and a name
      // taken with another day at once.
      "UPDATE orders SET courier_name = 'Kurier Ąę' WHERE owner_id = 1 AND id % 9 = 0",
      "UPDATE orders SET courier_name = upper(courier_name) WHERE owner_id = 1 AND id % 9 = 1",
      "UPDATE orders SET courier_name = 'dpd kurier', ordered_at = '2026-11-01' WHERE owner_id = 1 AND id % 9 = 2",
      "UPDATE orders SET ordered_at = '2026-11-02', status = 'cancelled', has_invoice = 1 WHERE owner_id = 1 "
      "AND id % 11 = 0",
      // Every order of one day away: its rows fall to zero.
      "UPDATE orders SET ordered_at = '2026-11-05T12:00:00.000Z' WHERE owner_id = 1 "
      "AND substr(ordered_at, 1, 10) = '2026-11-03'",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 13 = 0",
      fmt::format("UPDATE orders SET owner_id = 2, account_id = {} WHERE owner_id = 1 AND id % 17 = 0", theirs),
  };
  for (const auto& write : writes) {
    ASSERT_TRUE(conn().execute(write).has_value()) << write;
    expect_day_counts_match(conn(), write);
  }
  EXPECT_GT(testing::scalar(conn(), "SELECT count(*) FROM order_list_days WHERE n = 0 AND day = '2026-11-03'"), 0);
}

// A synchronisation batch writes the day counts of its new and changed
// orders itself (the triggers stay out of its way): written at once, and
// order by order after an order failed, keeping only the orders it kept.
TEST_F(OrdersListReference, ABatchKeepsTheDayCountsOfItsNewAndChangedOrders) {
  const auto account = testing::scalar(conn(), "SELECT id FROM accounts WHERE owner_id = 1 AND account = 'sklep'");
  auto fresh = fakes::generate_demo_orders(5, 40, 800000);
  std::vector<std::pair<std::int64_t, SyncedOrder>> first;
  for (const auto& o : fresh) first.emplace_back(account, o);
  ASSERT_TRUE(upsert_synced_orders(conn(), 1, first, {}).has_value());
  expect_day_counts_match(conn(), "a batch of new orders");

  for (bool with_failure : {false, true}) {
    SCOPED_TRACE(with_failure ? "order by order" : "at once");
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      auto o = fresh[i];
      // Another day, status, courier or invoice flag, all at once, or nothing
      // the counts hold.
      if (i % 5 == 0) o.ordered_at = fmt::format("2026-10-{:02}T10:00:00.000Z", 1 + i % 28 + (with_failure ? 1 : 0));
      if (i % 5 == 1) o.status = ShipmentStatus::Cancelled;
      if (i % 5 == 2) o.courier_code = with_failure ? "orlen" : "dhl";
      if (i % 5 == 3) o.has_invoice = !o.has_invoice;
      if (i % 10 == 4) o.ordered_at = "2026-12-24", o.status = ShipmentStatus::Shipped, o.courier_code = "dpd";
      // Another courier name, or the same one in capitals (which moves nothing).
      if (i % 6 == 5) o.courier_name = with_failure ? "Kurier Ąę" : "Paczka XL";
      if (i % 8 == 7)
        for (auto& c : o.courier_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (with_failure && i % 9 == 0) o.payment_status = "bogus";  // refused by the schema after the order's row
      batch.emplace_back(account, o);
      fresh[i] = o;
    }
    // New orders, one of them twice (new, then changed in the same batch);
    // with a failure, a new order that fails too.
    auto added = fakes::generate_demo_orders(6, 3, with_failure ? 810000 : 820000);
    for (const auto& o : added) batch.emplace_back(account, o);
    added[1].ordered_at = "2026-12-03T11:00:00.000Z";
    added[1].status = ShipmentStatus::Shipped;
    batch.emplace_back(account, added[1]);
    if (with_failure) batch.back().second.payment_status = "bogus";
    auto saved = upsert_synced_orders(conn(), 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(saved->failed.empty(), !with_failure);
    expect_day_counts_match(conn(), "a batch of changed orders");
  }
}

// The sort keys this connection kept (brought up to the data as it is now)
// equal a fresh reading of them, order by order.
void expect_sort_keys_match(Connection& conn, const std::string& after) {
  auto memory = list_memory(conn);
  ASSERT_TRUE(memory.has_value()) << memory.error().full_text();
  ASSERT_TRUE(*memory) << after;
  auto kept = named_sort_keys(conn, **memory, 1);
  ASSERT_TRUE(kept.has_value()) << kept.error().full_text();
  ASSERT_TRUE((*kept)->named) << after;
  auto fresh = load_sort_keys(conn, 1);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().full_text();
  auto named = load_sort_key_names(conn, *fresh);
  ASSERT_TRUE(named.has_value()) << named.error().full_text();
  ASSERT_TRUE(*named) << after;
  const SortKeys& k = **kept;
  const SortKeys& f = *fresh;
  ASSERT_FALSE(f.days.empty()) << after;
  // Odd days' codes are given in the order they were met: their texts.
  auto day = [](const SortKeys& keys, std::size_t at) {
    return keys.days[at] == SortKeys::kNoDay ? std::string("(none)") : keys.day_text(keys.days[at]);
  };
  const auto low = std::min(k.first_id, f.first_id), high = std::max(k.end_id(), f.end_id());
  std::size_t differ = 0, orders = 0;
  for (auto id = low; id < high; ++id) {
    const auto a = k.at(id), b = f.at(id);
    if (b) ++orders;
    if (a.has_value() != b.has_value() ||
        (a && (day(k, *a) != day(f, *b) || k.values[*a] != f.values[*b] || k.amounts[*a] != f.amounts[*b] ||
               k.name_texts[k.names[*a]] != f.name_texts[f.names[*b]]))) {
      if (differ++ < 3) ADD_FAILURE() << after << ": order " << id << " differs";
    }
  }
  EXPECT_EQ(differ, 0u) << after;
  EXPECT_EQ(orders, static_cast<std::size_t>(testing::scalar(conn, "SELECT count(*) FROM orders WHERE owner_id = 1")))
      << after;
}

// The kept sort keys follow every write that moves an order's day, złoty
// value or courier name or adds or removes an order, from this connection
// and another one, a change of the rates, and a synchronisation batch at
// once and order by order after a failure; the days are the plain dates of
// the times, other texts set apart; the names fold the ASCII capitals only.
TEST_F(OrdersListReference, KeptSortKeysFollowEveryWrite) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  expect_sort_keys_match(conn(), "the fixture");
  const auto theirs = testing::scalar(conn(), "SELECT id FROM accounts WHERE owner_id = 2");
  const std::string writes[] = {
      "UPDATE orders SET ordered_at = '2026-10-15T08:00:00.000Z' WHERE owner_id = 1 AND id % 7 = 1",
      "UPDATE orders SET ordered_at = '2026-11' WHERE owner_id = 1 AND id % 31 = 2",
      "UPDATE orders SET amount_minor = amount_minor + 1 WHERE owner_id = 1 AND id % 7 = 2",
      "UPDATE orders SET currency = 'HUF' WHERE owner_id = 1 AND currency = 'PLN' AND id % 7 = 3",
      "UPDATE orders SET currency = 'PLN' WHERE owner_id = 1 AND currency = 'EUR' AND id % 5 = 3",
      "UPDATE exchange_rates SET mid = '0.0150' WHERE currency = 'CZK'",
      "DELETE FROM exchange_rates WHERE currency = 'EUR'",
      "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
      "VALUES ('HUF', '0.0109', '246/A/NBP/2026', '2026-12-17', '2026-12-17T12:00:00Z')",
      "UPDATE orders SET status = 'shipped' WHERE owner_id = 1 AND id % 7 = 4",
      "UPDATE orders SET courier_name = 'Kurier Ósmy' WHERE owner_id = 1 AND id % 7 = 5",
      "UPDATE orders SET courier_name = upper(courier_name) WHERE owner_id = 1 AND id % 11 = 6",
      "UPDATE orders SET courier_name = '' WHERE owner_id = 1 AND id % 19 = 7",
      "UPDATE orders SET courier_code = 'dhl' WHERE owner_id = 1 AND id % 23 = 8",
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-a', '2026-12-30T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', "
      "'Ewa', 'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 97 = 0",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 13 = 0",
      fmt::format("UPDATE orders SET owner_id = 2, account_id = {} WHERE owner_id = 1 AND id % 17 = 0", theirs),
  };
  std::size_t turn = 0;
  for (const auto& write : writes) {
    auto& writer = turn++ % 2 == 0 ? conn() : **other;
    ASSERT_TRUE(writer.execute(write).has_value()) << write;
    expect_sort_keys_match(conn(), write);
  }
  const auto account = testing::scalar(conn(), "SELECT id FROM accounts WHERE owner_id = 1 AND account = 'sklep'");
  auto fresh = fakes::generate_demo_orders(5, 40, 800000);
  std::vector<std::pair<std::int64_t, SyncedOrder>> first;
  for (const auto& o : fresh) first.emplace_back(account, o);
  ASSERT_TRUE(upsert_synced_orders(conn(), 1, first, {}).has_value());
  expect_sort_keys_match(conn(), "a batch of new orders");
  for (bool with_failure : {false, true}) {
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      auto o = fresh[i];
      if (i % 3 == 0) o.ordered_at = fmt::format("2026-10-{:02}T10:00:00.000Z", 1 + i % 28 + (with_failure ? 1 : 0));
      if (i % 3 == 1) o.amount_minor += with_failure ? 7 : 3;
      if (i % 4 == 2) o.currency = with_failure ? "PLN" : "EUR";
      if (with_failure && i % 9 == 0) o.payment_status = "bogus";  // refused by the schema after the order's row
      batch.emplace_back(account, o);
      fresh[i] = o;
    }
    auto saved = upsert_synced_orders(**other, 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(saved->failed.empty(), !with_failure);
    expect_sort_keys_match(conn(), with_failure ? "a batch order by order" : "a batch at once");
  }
  // A batch that changes only courier names (of one order in five).
  const auto valid = fakes::generate_demo_orders(5, 40, 800000);
  for (bool with_failure : {false, true}) {
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      auto o = fresh[i];
      // refused by the schema after the order's row
      o.payment_status = with_failure && i % 9 == 0 ? "bogus" : valid[i].payment_status;
      if (i % 5 == 3) o.courier_name = with_failure ? "Kurier Zmieniony" : "Kurier Ósmy";
      batch.emplace_back(account, o);
    }
    auto saved = upsert_synced_orders(**other, 1, batch, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    EXPECT_EQ(saved->failed.empty(), !with_failure);
    expect_sort_keys_match(conn(), with_failure ? "courier names order by order" : "courier names at once");
  }
  // A plain date as a number that sorts as its text does; any other text
  // kept as it is, one code each.
  EXPECT_LT(plain_day("2026-11-05"), plain_day("2026-11-06"));
  EXPECT_LT(plain_day("2025-12-31"), plain_day("2026-01-01"));
  SortKeys keys;
  for (std::string_view day : {"2026-11-05", "2026-11", "2026-11-0ł", "", "2026/11/05", "2026-11-5x"}) {
    const auto code = keys.day_code(day);
    EXPECT_EQ(keys.day_text(code), day);
    EXPECT_EQ(code >= SortKeys::kOddDays, !plain_day(day)) << day;
    EXPECT_EQ(keys.day_code(day), code) << day;
  }
  EXPECT_EQ(keys.odd_days.size(), 5u);
  EXPECT_EQ(keys.name_code("DPD Kurier"), keys.name_code("dpd KURIER"));
  EXPECT_NE(keys.name_code("Ósmy"), keys.name_code("ósmy"));
  EXPECT_EQ(keys.name_texts[keys.name_code("InPost")], "inpost");
}

// Searched pages far from both ends of the list, each read with nothing
// kept, find their day (the date and status orders) or their złoty value
// and amount (the price orders, searched or not) in the connection's kept
// sort keys and read only inside it: searches that find few, many and
// every order, ties of one time across a day's edge, times that are no
// plain date, many orders of one value, orders without a rate, the last
// page and past it, in both directions under every filter of the counters,
// equal the plain reading's pages; and so after this connection or another
// one changes a date, a value, a status, adds or removes orders between
// two pages.
// One sort of the list and one search per test (a search that finds most
// orders under a share of the filters: every `groups`-th one from `group`
// on), or the changes between two pages of one sort, so that each stays
// short.
struct PriceOrDateSort {
  const char* name;
  SortFilterStatus price, status;
};
constexpr PriceOrDateSort kPriceOrDateSorts[] = {{"date", SortFilterStatus::None, SortFilterStatus::None},
                                                 {"status_up", SortFilterStatus::None, SortFilterStatus::Up},
                                                 {"status_down", SortFilterStatus::None, SortFilterStatus::Down},
                                                 {"price_up", SortFilterStatus::Up, SortFilterStatus::None},
                                                 {"price_down", SortFilterStatus::Down, SortFilterStatus::None}};
constexpr const char* kKeySearches[] = {"", "nowak", "a", "2026"};
constexpr std::size_t kKeySearchGroups[] = {2, 1, 3, 1};
struct SortPart {
  std::size_t sort;
  std::optional<std::size_t> search;  // none: the changes between two pages
  std::size_t group = 0;
  std::size_t groups = 1;
};
// Every sort with each search (the unsearched date and status orders take
// the day counts' road, checked elsewhere) and with the changes.
std::vector<SortPart> sort_parts() {
  std::vector<SortPart> parts;
  for (std::size_t sort = 0; sort < std::size(kPriceOrDateSorts); ++sort) {
    for (std::size_t search = 0; search < std::size(kKeySearches); ++search)
      if (*kKeySearches[search] != '\0' || kPriceOrDateSorts[sort].price != SortFilterStatus::None)
        for (std::size_t group = 0; group < kKeySearchGroups[search]; ++group)
          parts.push_back({sort, search, group, kKeySearchGroups[search]});
    parts.push_back({sort, std::nullopt});
  }
  return parts;
}
void PrintTo(const SortPart& part, std::ostream* out) {
  *out << kPriceOrDateSorts[part.sort].name << ", " << (part.search ? kKeySearches[*part.search] : "the changes");
  if (part.groups > 1) *out << ", filters " << part.group << " of " << part.groups;
}
class OrdersListReferenceBySort : public OrdersListReference, public ::testing::WithParamInterface<SortPart> {};

TEST_P(OrdersListReferenceBySort, SearchedAndPricePagesFoundByTheirKeysGiveThePlainReadingsRows) {
  const char* writes[] = {
      "UPDATE orders SET ordered_at = '2026-11-05T23:59:59.999Z' WHERE owner_id = 1 AND id % 10 = 1",
      "UPDATE orders SET ordered_at = '2026-11-06T00:00:00.000Z' WHERE owner_id = 1 AND id % 10 = 2",
      "UPDATE orders SET ordered_at = '2026-11-06' WHERE owner_id = 1 AND id % 20 = 3",
      "UPDATE orders SET ordered_at = '2026-11' WHERE owner_id = 1 AND id % 50 = 4",
      "UPDATE orders SET ordered_at = '2026-11-0ł' || substr(ordered_at, 11) WHERE owner_id = 1 AND id % 50 = 5",
      // Many orders of one amount, and of no rate (forint).
      "UPDATE orders SET amount_minor = 4999, currency = 'PLN' WHERE owner_id = 1 AND id % 6 = 5",
      "UPDATE orders SET currency = 'HUF' WHERE owner_id = 1 AND id % 19 = 4",
  };
  for (const char* write : writes) ASSERT_TRUE(conn().execute(write).has_value()) << write;
  ASSERT_TRUE(conn().execute("ANALYZE").has_value());
  using S = SortFilterStatus;
  const std::size_t sort_index = GetParam().sort;
  const auto& sort = kPriceOrDateSorts[sort_index];
  if (GetParam().search) {
    const char* search = kKeySearches[*GetParam().search];
    const auto& filters = every_counter_filter();
    int filters_here = 0;
    for (std::size_t f = GetParam().group; f < filters.size(); f += GetParam().groups) {
      const auto& filter = filters[f];
      ++filters_here;
      GetOrdersParams p;
      p.status = OrderStatusFilter::All;
      filter.set(p);
      p.search = search;
      p.tableFilters.price = sort.price;
      p.tableFilters.status = sort.status;
      p.pageSize = 7;
      // The pages at each edge of a day (the date orders) or of a value and
      // amount (the price orders), a few of them.
      std::size_t edges = 0;
      expect_cold_jumps(p, fmt::format("{} / {} / '{}'", sort.name, filter.name, search),
                        [&](const auto& a, const auto& b) {
                          const bool edge = sort.price == S::None ? list_day(b.orderedAt) != list_day(a.orderedAt)
                                                                  : b.amount.amountMinor != a.amount.amountMinor ||
                                                                        b.amount.currency != a.amount.currency;
                          return edge && edges++ % 9 == 0;
                        });
    }
    // At least the last page and two past it under each filter.
    EXPECT_GE(compared_, 3 * filters_here);
    return;
  }

  // A change between two pages, by this connection and another one (each
  // change made by the same one for every sort).
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const char* changes[] = {
      "UPDATE orders SET ordered_at = '2026-10-02T10:00:00.000Z' WHERE owner_id = 1 AND id % 8 = 0",
      "UPDATE orders SET amount_minor = 4999, currency = 'PLN' WHERE owner_id = 1 AND id % 9 = 1",
      "UPDATE orders SET status = 'cancelled' WHERE owner_id = 1 AND id % 5 = 1",
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-n' || (SELECT count(*) FROM orders), '2026-11-06', 'to-ship', "
      "'dpd', 'DPD', "
      "'Anna Nowak', 'Łódź', 4999 FROM orders WHERE owner_id = 1 AND id % 11 = 0",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 13 = 2",
  };
  for (std::size_t c = 0; c < std::size(changes); ++c) {
    const char* change = changes[c];
    const std::size_t turn = c * std::size(kPriceOrDateSorts) + sort_index;
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    p.search = "a";
    p.tableFilters.price = sort.price;
    p.tableFilters.status = sort.status;
    p.pageSize = 7;
    expect_pages_after_change(p, turn % 2 == 0 ? **other : conn(), change);
    for (std::uint32_t index : {41u, 100u, 60u, 150u}) {
      p.pageIndex = index;
      SCOPED_TRACE(std::string("after ") + change + " " + json::write_text(p));
      GetOrdersParams plain = p;
      plain.search.clear();
      if (plain.tableFilters.price == S::None) continue;
      const auto want_plain = json::write_text(reference_page(conn(), 1, plain));
      auto got_plain = query_orders_page(conn(), 1, plain);
      ASSERT_TRUE(got_plain.has_value()) << got_plain.error().full_text();
      ASSERT_EQ(json::write_text(*got_plain), want_plain);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Sorts, OrdersListReferenceBySort, ::testing::ValuesIn(sort_parts()), [](const auto& info) {
  const auto& part = info.param;
  return std::string(kPriceOrDateSorts[part.sort].name) +
         (part.search ? "_search" + std::to_string(*part.search) : std::string("_changes")) +
         (part.groups > 1 ? "_part" + std::to_string(part.group) : std::string());
});

// Searched courier-sorted pages far from both ends of the list, each read
// with nothing kept, count their found orders per name in the connection's
// kept sort keys and read only inside the page's day of the page's name:
// searches that find few, many and every order, names that differ only in
// letter case, empty names, a name that several codes carry, ties of one
// time across the edge of two days, the first and the last row of each
// name, the last page and past it, in both directions under every filter
// of the counters, equal the plain reading's pages; and so after this
// connection or another one renames a courier, changes a courier code or a
// date, adds or removes orders between two pages.
// One direction and one search per test (a search that finds most orders
// under a share of the filters: every `groups`-th one from `group` on), or
// the changes between two pages in one direction, so that each stays short.
constexpr const char* kCourierSearches[] = {"nowak", "a", "2026"};
constexpr std::size_t kCourierSearchGroups[] = {1, 4, 1};
struct DirectionPart {
  SortFilterStatus direction;
  std::optional<std::size_t> search;  // none: the changes between two pages
  std::size_t group = 0;
  std::size_t groups = 1;
};
std::vector<DirectionPart> direction_parts() {
  std::vector<DirectionPart> parts;
  for (auto direction : {SortFilterStatus::Up, SortFilterStatus::Down}) {
    for (std::size_t search = 0; search < std::size(kCourierSearches); ++search)
      for (std::size_t group = 0; group < kCourierSearchGroups[search]; ++group)
        parts.push_back({direction, search, group, kCourierSearchGroups[search]});
    parts.push_back({direction, std::nullopt});
  }
  return parts;
}
void PrintTo(const DirectionPart& part, std::ostream* out) {
  *out << (part.direction == SortFilterStatus::Up ? "up" : "down") << ", "
       << (part.search ? kCourierSearches[*part.search] : "the changes");
  if (part.groups > 1) *out << ", filters " << part.group << " of " << part.groups;
}
class OrdersListReferenceSearchedCourier : public OrdersListReference,
                                           public ::testing::WithParamInterface<DirectionPart> {};

TEST_P(OrdersListReferenceSearchedCourier, PagesFoundByTheirNameAndDayGiveThePlainReadingsRows) {
  const char* writes[] = {
      "UPDATE orders SET courier_code = 'dpd' WHERE owner_id = 1 AND id % 10 = 3",
      "UPDATE orders SET courier_code = 'dpd', courier_name = upper(courier_name) WHERE owner_id = 1 AND id % 30 = 7",
      "UPDATE orders SET courier_name = '' WHERE owner_id = 1 AND id % 40 = 9",
      "UPDATE orders SET courier_code = 'dhl', courier_name = '' WHERE owner_id = 1 AND id % 40 = 19",
      "UPDATE orders SET ordered_at = '2026-11-05T23:59:59.999Z' WHERE owner_id = 1 AND id % 10 = 1",
      "UPDATE orders SET ordered_at = '2026-11-06T00:00:00.000Z' WHERE owner_id = 1 AND id % 10 = 2",
      "UPDATE orders SET ordered_at = '2026-11-06' WHERE owner_id = 1 AND id % 20 = 5",
      "UPDATE orders SET ordered_at = '2026-11' WHERE owner_id = 1 AND id % 50 = 4",
  };
  for (const char* write : writes) ASSERT_TRUE(conn().execute(write).has_value()) << write;
  ASSERT_TRUE(conn().execute("ANALYZE").has_value());
  using S = SortFilterStatus;
  auto folded = [](std::string name) {
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };
  const S direction = GetParam().direction;
  if (GetParam().search) {
    const char* search = kCourierSearches[*GetParam().search];
    const auto& filters = every_counter_filter();
    int filters_here = 0;
    for (std::size_t f = GetParam().group; f < filters.size(); f += GetParam().groups) {
      const auto& filter = filters[f];
      ++filters_here;
      GetOrdersParams p;
      p.status = OrderStatusFilter::All;
      filter.set(p);
      p.search = search;
      p.tableFilters.courier = direction;
      p.pageSize = 7;
      // The pages on both sides of each name's edge, and of some days'
      // edges inside a name.
      std::size_t day_edges = 0;
      expect_cold_jumps(p, fmt::format("courier sort {} / {} / '{}'", json::enum_text(direction), filter.name, search),
                        [&](const auto& a, const auto& b) {
                          const bool name_edge = folded(b.courier) != folded(a.courier);
                          const bool day_edge = !name_edge && list_day(b.orderedAt) != list_day(a.orderedAt);
                          return name_edge || (day_edge && day_edges++ % 9 == 0);
                        });
    }
    // At least the last page and two past it under each filter.
    EXPECT_GE(compared_, 3 * filters_here);
    return;
  }

  // A change between two pages, by this connection and another one (each
  // change made by the same one in both directions).
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const char* changes[] = {
      "UPDATE orders SET courier_name = 'AAA Kurier' WHERE owner_id = 1 AND id % 8 = 0",
      "UPDATE orders SET courier_name = 'DPD KURIER' WHERE owner_id = 1 AND courier_code = 'inpost' AND id % 3 = 0",
      "UPDATE orders SET courier_code = 'inpost' WHERE owner_id = 1 AND courier_code = 'dpd' AND id % 4 = 1",
      "UPDATE orders SET ordered_at = '2026-10-02T10:00:00.000Z' WHERE owner_id = 1 AND id % 9 = 0",
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-n' || (SELECT count(*) FROM orders), '2026-11-06', 'to-ship', "
      "'dhl', 'dpd kurier', 'Anna Nowak', 'Łódź', 4999 FROM orders WHERE owner_id = 1 AND id % 11 = 0",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 13 = 2",
  };
  for (std::size_t c = 0; c < std::size(changes); ++c) {
    const std::size_t turn = c * 2 + (direction == S::Up ? 0 : 1);
    GetOrdersParams p;
    p.status = OrderStatusFilter::All;
    p.search = "a";
    p.tableFilters.courier = direction;
    p.pageSize = 7;
    expect_pages_after_change(p, turn % 2 == 0 ? **other : conn(), changes[c]);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, OrdersListReferenceByDirection,
                         ::testing::ValuesIn(courier_pages_parts(kCourierSortShares)),
                         [](const auto& info) { return courier_part_name(info, "readings"); });

INSTANTIATE_TEST_SUITE_P(Directions, OrdersListReferenceCourierPages,
                         ::testing::ValuesIn(courier_pages_parts(kCourierPagesShares)),
                         [](const auto& info) { return courier_part_name(info, "filters"); });

INSTANTIATE_TEST_SUITE_P(Directions, OrdersListReferenceSearchedCourier, ::testing::ValuesIn(direction_parts()),
                         [](const auto& info) {
                           return std::string(info.param.direction == SortFilterStatus::Up ? "up" : "down") +
                                  (info.param.search ? "_search" + std::to_string(*info.param.search)
                                                     : std::string("_changes")) +
                                  (info.param.groups > 1 ? "_part" + std::to_string(info.param.group) : std::string());
                         });

}  // namespace
}  // namespace vestrano::db::orders
