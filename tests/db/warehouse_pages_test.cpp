// The warehouse lists read page by page from their indexes, from kept keys
// and from either end, against the plain statement (count and OFFSET over
// the whole list): the same totals and the same rows on every page, with
// ties in the sort key, after changes between two pages and beside another
// connection's open write; and the kept counts against a count of the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <random>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/derived_state.hpp"
#include "db/migrations/migrations.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_deliveries.hpp"
#include "db/repository/warehouse/warehouse_events.hpp"
#include "db/repository/warehouse/warehouse_pages.hpp"
#include "db/sqlite.hpp"
#include "rows_of_every_kind.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using records::StockFilter;
using testing::exec;
using testing::scalar;
using testing::value_of;

std::vector<std::int64_t> ids_of(Connection& conn, const std::string& sql, const Params& params = {}) {
  return value_of(query_row_list(conn, sql, params, [](const Row& row) { return row.column_i64(0); }));
}

// The condition of each stock filter, as the plain statement writes it.
std::string stock_condition(StockFilter stock) {
  switch (stock) {
    case StockFilter::All: return "1";
    case StockFilter::Low: return "quantity - reserved > 0 AND quantity - reserved <= low_stock_threshold";
    case StockFilter::Out: return "quantity - reserved <= 0";
    case StockFilter::Available: return "quantity - reserved > 0";
    case StockFilter::Error: return "quantity < 0";
  }
  return "1";
}

constexpr StockFilter kStocks[] = {StockFilter::All, StockFilter::Low, StockFilter::Out, StockFilter::Available,
                                   StockFilter::Error};

class WarehousePages : public testing::OwnersDbTest {
 protected:

  // `n` products of owner 1 and a few of owner 2 between them, with few
  // distinct change times (many ties), stock of every class and a product
  // stored with a negative quantity now and then.
  void seed_products(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    exec(conn(), "BEGIN");
    for (int i = 0; i < n; ++i) {
      const std::int64_t owner = i % 11 == 5 ? 2 : 1;
      const auto quantity = static_cast<std::int64_t>(rng() % 12) - (i % 17 == 0 ? 20 : 0);
      auto inserted = conn().execute(
          "INSERT INTO warehouse_products (owner_id, name, sku, quantity, reserved, low_stock_threshold, changed_at)"
          " VALUES (?1, ?2, '', ?3, ?4, ?5, ?6)",
          {owner, fmt::format("Produkt {}", i), quantity, static_cast<std::int64_t>(rng() % 3),
           static_cast<std::int64_t>(rng() % 6), fmt::format("2026-12-0{}T10:00:00.000Z", 1 + rng() % 7)},
          Caching::Cached);
      ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
    }
    exec(conn(), "COMMIT");
  }

  // The plain page: the whole list counted, then its rows by OFFSET.
  std::pair<std::int64_t, std::vector<std::int64_t>> plain_products(Connection& c, StockFilter stock,
                                                                     std::int64_t size, std::int64_t index) {
    const std::string where = "owner_id = 1 AND " + stock_condition(stock);
    return {scalar(c, "SELECT count(*) FROM warehouse_products WHERE " + where),
            ids_of(c, "SELECT id FROM warehouse_products WHERE " + where + " ORDER BY changed_at DESC, id DESC LIMIT ?1 OFFSET ?2",
                   {size, size * index})};
  }
  void expect_products_page(Connection& c, StockFilter stock, std::uint32_t size, std::uint32_t index) {
    auto page = value_of(query_warehouse_products_page(c, 1, {"", stock, index, size}));
    auto [total, ids] = plain_products(c, stock, size, index);
    std::vector<std::int64_t> got;
    for (const auto& row : page.rows) got.push_back(row.id);
    EXPECT_EQ(page.total, static_cast<std::uint64_t>(total)) << json::enum_text(stock) << " page " << index;
    EXPECT_EQ(got, ids) << json::enum_text(stock) << " page " << index << " of " << size;
  }
  // The "kubek" page `index` of `size` of every stock on conn(), checked
  // against the plain reading of the full-text index: the statements it ran.
  std::vector<std::string> read_kubek_page(std::uint32_t index, std::uint32_t size) {
    Result<records::WarehouseProductsPage> page = records::WarehouseProductsPage{};
    const auto statements = testing::traced(
        conn(), [&] { page = query_warehouse_products_page(conn(), 1, {"kubek", StockFilter::All, index, size}); });
    EXPECT_TRUE(page.has_value()) << page.error().full_text();
    const auto all = ids_of(conn(),
                            "SELECT id FROM warehouse_products WHERE owner_id = 1 AND id IN (SELECT rowid FROM"
                            " warehouse_products_fts WHERE warehouse_products_fts MATCH '\"kubek\"*')"
                            " ORDER BY changed_at DESC, id DESC");
    std::vector<std::int64_t> got;
    for (const auto& row : page.value_or(records::WarehouseProductsPage{}).rows) got.push_back(row.id);
    EXPECT_EQ(page.value_or(records::WarehouseProductsPage{}).total, all.size());
    EXPECT_EQ(got, testing::page_of(all, index, size));
    return statements;
  }
};

// Over 1,200 products the kept keys (every 512th row) serve pages from both
// ends; every page of every filter is read in an order that jumps about.
TEST_F(WarehousePages, EveryProductsPageOfEveryFilterIsThePlainOne) {
  seed_products(1300, 7);
  for (auto stock : kStocks) {
    for (std::uint32_t size : {50u, 37u}) {
      const auto total = plain_products(conn(), stock, size, 0).first;
      const auto pages = static_cast<std::uint32_t>(total / size) + 2;  // one past the end
      std::vector<std::uint32_t> order(pages);
      for (std::uint32_t i = 0; i < pages; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(size));
      for (auto index : order) expect_products_page(conn(), stock, size, index);
      // And in order from the last page back, as a seller pages from the end.
      for (auto index = pages; index-- > 0;) expect_products_page(conn(), stock, size, index);
    }
  }
}

TEST_F(WarehousePages, ProductsPagesFollowChangesBetweenTwoPages) {
  seed_products(1300, 11);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  for (auto stock : {StockFilter::All, StockFilter::Available}) {
    expect_products_page(conn(), stock, 50, 15);
    expect_products_page(conn(), stock, 50, 3);
  }
  // Another connection moves a product of the middle to the front (its stock
  // changes, so does its change time) and adds and removes products.
  exec(**other, "UPDATE warehouse_products SET quantity = quantity + 7 WHERE id = 600");
  exec(**other, "INSERT INTO warehouse_products (owner_id, name, quantity, changed_at)"
                " VALUES (1, 'Nowy', 4, '2026-12-04T10:00:00.000Z')");
  exec(**other, "DELETE FROM warehouse_products WHERE id IN (10, 700, 1290)");
  for (auto stock : kStocks)
    for (std::uint32_t index : {0u, 3u, 12u, 15u, 22u, 25u}) expect_products_page(conn(), stock, 50, index);
  // This connection's own change.
  exec(conn(), "UPDATE warehouse_products SET reserved = 0, quantity = 0 WHERE id = 300");
  for (auto stock : kStocks)
    for (std::uint32_t index : {0u, 15u, 24u}) expect_products_page(conn(), stock, 50, index);
}

// Another connection's write is seen once it commits, not before.
TEST_F(WarehousePages, ProductsPagesShowOnlyCommittedWrites) {
  seed_products(1300, 13);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  expect_products_page(conn(), StockFilter::All, 50, 20);
  const auto before = value_of(query_warehouse_products_page(conn(), 1, {"", StockFilter::All, 1, 50}));
  exec(**other, "BEGIN IMMEDIATE");
  exec(**other, "UPDATE warehouse_products SET changed_at = '2027-01-01T00:00:00.000Z' WHERE id BETWEEN 100 AND 160");
  const auto during = value_of(query_warehouse_products_page(conn(), 1, {"", StockFilter::All, 1, 50}));
  ASSERT_EQ(during.rows.size(), before.rows.size());
  for (std::size_t i = 0; i < during.rows.size(); ++i) EXPECT_EQ(during.rows[i].id, before.rows[i].id);
  for (auto stock : kStocks)
    for (std::uint32_t index : {0u, 1u, 20u, 23u}) expect_products_page(conn(), stock, 50, index);
  exec(**other, "COMMIT");
  for (auto stock : kStocks)
    for (std::uint32_t index : {0u, 1u, 20u, 23u}) expect_products_page(conn(), stock, 50, index);
}

TEST_F(WarehousePages, SearchedProductsPagesAreThePlainOnes) {
  seed_products(300, 17);
  // Narrow (read and sorted), then broad from one product found (counted and
  // walked in the stock filter's index; 2000 in the program).
  for (std::size_t broad_from : {std::size_t{2000}, std::size_t{0}})
  for (auto stock : kStocks) {
    auto tunings = conn().list_tunings();
    tunings.warehouse_broad_found = broad_from;
    conn().set_list_tunings(tunings);
    auto page = value_of(query_warehouse_products_page(conn(), 1, {"Produkt", stock, 2, 20}));
    auto [total, ids] = plain_products(conn(), stock, 20, 2);
    std::vector<std::int64_t> got;
    for (const auto& row : page.rows) got.push_back(row.id);
    EXPECT_EQ(page.total, static_cast<std::uint64_t>(total));
    EXPECT_EQ(got, ids);
  }
}

// A products search is broad past its bound, not at it: at it the page reads
// its found rows (no walk), one below it walks the stock filter's index;
// both give the plain page.
TEST_F(WarehousePages, AProductsSearchIsBroadOnlyPastItsBound) {
  seed_products(300, 19);
  const auto found = static_cast<std::size_t>(
      scalar(conn(), "SELECT count(*) FROM warehouse_products_fts WHERE warehouse_products_fts MATCH '\"produkt\"*'"));
  ASSERT_GT(found, 1u);
  for (auto [bound, walks] : {std::pair{found, false}, {found - 1, true}}) {
    SCOPED_TRACE(fmt::format("bound {} of {} found", bound, found));
    auto tunings = conn().list_tunings();
    tunings.warehouse_broad_found = bound;
    conn().set_list_tunings(tunings);
    for (auto stock : kStocks) {
      records::WarehouseProductsPage page;
      const auto statements = testing::traced(
          conn(), [&] { page = value_of(query_warehouse_products_page(conn(), 1, {"Produkt", stock, 1, 20})); });
      EXPECT_EQ(std::ranges::any_of(statements,
                                    [](const std::string& sql) { return sql.find("vestrano_found_walk") != std::string::npos; }),
                walks);
      auto [total, ids] = plain_products(conn(), stock, 20, 1);
      std::vector<std::int64_t> got;
      for (const auto& row : page.rows) got.push_back(row.id);
      EXPECT_EQ(page.total, static_cast<std::uint64_t>(total));
      EXPECT_EQ(got, ids) << json::enum_text(stock);
    }
  }
}

// A broad products search's total is read from what lies outside its stock
// filter (the other sellers' products, the seller's others) when the kept
// counts say that is less, else the filter's index is counted: with the
// seller alone and beside another seller with a few or more products, stock
// mostly on hand or mostly gone, under every filter, before and after
// another connection's writes that move products between filters and
// sellers, the total and the page stay the plain ones, and each road is
// taken where it reads less.
TEST_F(WarehousePages, ABroadProductsTotalFromOutsideItsFilterIsThePlainOne) {
  struct Case {
    const char* name;
    int others;       // another seller's products
    bool on_hand;     // the seller's stock mostly above zero
    bool from_rest;   // under the available filter, the total comes from outside it
  };
  const Case cases[] = {
      {"alone, stock on hand", 0, true, true},
      {"alone, stock gone", 0, false, false},
      {"beside a smaller seller", 30, true, true},
      {"beside a larger seller", 400, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(conn(), "DELETE FROM warehouse_products");
    exec(conn(), "BEGIN");
    for (int i = 0; i < 200 + c.others; ++i) {
      const bool mine = i < 200;
      const std::int64_t quantity = (i % 10 == 0) == c.on_hand ? 0 : 5 + i % 3;
      exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, sku, quantity, changed_at) VALUES"
                               " ({}, 'Produkt {}', 'SKU-{}', {}, '2026-12-0{}T10:00:00.000Z')",
                               mine ? 1 : 2, i, i % 7 == 0 ? "x" : "a", i % 23 == 0 ? -2 : quantity, 1 + i % 5));
    }
    exec(conn(), "COMMIT");
    auto tunings = conn().list_tunings();
    tunings.warehouse_broad_found = 0;
    conn().set_list_tunings(tunings);
    const auto expect_plain = [&](const char* step) {
      for (const char* search : {"produkt", "sku-a"})
        for (auto stock : kStocks)
          for (std::uint32_t index : {0u, 3u}) {
            const std::string where = "owner_id = 1 AND " + stock_condition(stock) +
                                      " AND id IN (SELECT rowid FROM warehouse_products_fts WHERE"
                                      " warehouse_products_fts MATCH ?1)";
            const std::string query = *build_fts_phrase(search);
            const Params phrase{query};
            const auto all = ids_of(conn(), "SELECT id FROM warehouse_products WHERE " + where +
                                                " ORDER BY changed_at DESC, id DESC", phrase);
            records::WarehouseProductsPage page;
            const auto statements = testing::traced(
                conn(), [&] { page = value_of(query_warehouse_products_page(conn(), 1, {search, stock, index, 20})); });
            std::vector<std::int64_t> got;
            for (const auto& row : page.rows) got.push_back(row.id);
            EXPECT_EQ(page.total, all.size()) << step << " " << search << " " << json::enum_text(stock);
            EXPECT_EQ(got, testing::page_of(all, index, 20))
                << step << " " << search << " " << json::enum_text(stock) << " page " << index;
            if (stock == StockFilter::Available && std::string_view(search) == "produkt" && index == 0) {
              const bool from_rest = std::ranges::any_of(statements, [](const std::string& sql) {
                return sql.find("warehouse_products_out_idx") != std::string::npos &&
                       sql.find("count(*)") != std::string::npos;
              });
              EXPECT_EQ(from_rest, c.from_rest) << step;
            }
          }
    };
    expect_plain("seeded");
    auto other = get_pooled_connection(db_);
    ASSERT_TRUE(other.has_value());
    exec(**other, "UPDATE warehouse_products SET quantity = 0 WHERE owner_id = 1 AND id % 9 = 2");
    exec(**other, "UPDATE warehouse_products SET quantity = 4 WHERE owner_id = 1 AND id % 11 = 3");
    exec(**other, "UPDATE warehouse_products SET owner_id = 3 - owner_id WHERE id % 17 = 5");
    exec(**other, "UPDATE warehouse_products SET sku = 'SKU-a' WHERE id % 13 = 7");
    exec(**other, "DELETE FROM warehouse_products WHERE id % 19 = 4");
    exec(**other, "INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (1, 'Produkt nowy', 'SKU-a', 3)");
    expect_plain("changed");
  }
}

// Searched pages count and sort what the search found: names that tie,
// differ in letter case or a Polish letter, change times that tie, every
// page size's every page and one past the end, for the catalogue in each
// stock filter and the picker in name order; then again after another
// connection changes, adds and removes found products between two pages.
// One search a test, so that each stays short.
constexpr const char* kPagedSearches[] = {"kubek", "łyżka biała", "LYZ", "biał S-1", "s-12", "nic"};
class WarehousePagesSearched : public WarehousePages, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WarehousePagesSearched, EverySearchedPageIsThePlainOne) {
  const char* const names[] = {"Kubek biały", "kubek Biały", "Łyżka biała", "Lyzka biala", "Żółw biały",
                               "Kubek czarny", "łyżka"};
  std::mt19937 rng(37);
  exec(conn(), "BEGIN");
  for (int i = 0; i < 400; ++i) {
    auto inserted = conn().execute(
        "INSERT INTO warehouse_products (owner_id, name, sku, quantity, reserved, changed_at)"
        " VALUES (?1, ?2, ?3, ?4, 0, ?5)",
        {std::int64_t{i % 9 == 2 ? 2 : 1}, std::string_view(names[rng() % 7]), fmt::format("S-{}", i % 13),
         static_cast<std::int64_t>(rng() % 9) - 2, fmt::format("2026-12-0{}T10:00:00.000Z", 1 + rng() % 4)},
        Caching::Cached);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
  }
  exec(conn(), "COMMIT");
  // The plain statements: the search's ids counted, then its page by OFFSET.
  auto plain = [&](const std::string& where, std::string_view order, const std::string& phrase, std::int64_t size,
                   std::int64_t index) {
    const std::string match = " AND id IN (SELECT rowid FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?3)";
    return std::pair{ids_of(conn(), "SELECT id FROM warehouse_products WHERE " + where + match + " AND ?1 + ?2 >= 0",
                            {size, size * index, phrase})
                         .size(),
                     ids_of(conn(),
                            fmt::format("SELECT id FROM warehouse_products WHERE {}{} ORDER BY {} LIMIT ?1 OFFSET ?2",
                                        where, match, order),
                            {size, size * index, phrase})};
  };
  auto expect_pages = [&](const char* step) {
    for (const char* search : {kPagedSearches[GetParam()]}) {
      const std::string phrase = *build_fts_phrase(search);
      for (std::int64_t size : {1, 7, 50}) {
        for (auto stock : kStocks) {
          const std::string where = "owner_id = 1 AND " + stock_condition(stock);
          const auto total = plain(where, "id", phrase, size, 0).first;
          for (std::int64_t index = 0; index <= static_cast<std::int64_t>(total) / size + 1; ++index) {
            auto page = value_of(query_warehouse_products_page(
                conn(), 1, {search, stock, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(size)}));
            auto [count, ids] = plain(where, "changed_at DESC, id DESC", phrase, size, index);
            std::vector<std::int64_t> got;
            for (const auto& row : page.rows) got.push_back(row.id);
            EXPECT_EQ(page.total, count) << step << " " << search;
            EXPECT_EQ(got, ids) << step << " " << search << " " << json::enum_text(stock) << " " << index;
          }
        }
        const auto total = plain("owner_id = 1", "id", phrase, size, 0).first;
        for (std::int64_t index = 0; index <= static_cast<std::int64_t>(total) / size + 1; ++index) {
          auto page = value_of(search_warehouse_products(
              conn(), 1, {search, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(index)}));
          auto [count, ids] = plain("owner_id = 1", "name, id", phrase, size, index);
          std::vector<std::int64_t> got;
          for (const auto& row : page.rows) got.push_back(row.id);
          EXPECT_EQ(page.total, count) << step << " picker " << search;
          EXPECT_EQ(got, ids) << step << " picker " << search << " " << index;
        }
      }
    }
  };
  expect_pages("seeded");
  // The catalogue's searches broad from one product found (2000 in the
  // program): counted and walked in the stock filter's index, from the rows
  // of the pages read before.
  auto tunings = conn().list_tunings();
  tunings.warehouse_broad_found = 0;
  conn().set_list_tunings(tunings);
  expect_pages("broad");
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  exec(**other, "UPDATE warehouse_products SET quantity = quantity + 3 WHERE id % 5 = 0");
  exec(**other, "UPDATE warehouse_products SET name = 'Kubek zielony' WHERE id % 7 = 1");
  exec(**other, "INSERT INTO warehouse_products (owner_id, name, changed_at) VALUES (1, 'kubek', '2026-12-02T10:00:00.000Z')");
  exec(**other, "DELETE FROM warehouse_products WHERE id % 11 = 3");
  expect_pages("changed");
}
INSTANTIATE_TEST_SUITE_P(Searches, WarehousePagesSearched, ::testing::Range(std::size_t{0}, std::size(kPagedSearches)));

// The product picker in name order: names repeat (ties broken by the id)
// and differ only in letter case or a Polish letter.
TEST_F(WarehousePages, EveryPickerPageIsThePlainOne) {
  const char* const names[] = {"Kubek", "kubek", "Łyżka", "Lyzka", "Talerz", "Żółw", "miska"};
  exec(conn(), "BEGIN");
  for (int i = 0; i < 1500; ++i) {
    auto inserted = conn().execute("INSERT INTO warehouse_products (owner_id, name, sku) VALUES (?1, ?2, '')",
                                   {std::int64_t{i % 8 == 3 ? 2 : 1}, std::string_view(names[(i * 5) % 7])},
                                   Caching::Cached);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
  }
  exec(conn(), "COMMIT");
  const auto total = scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE owner_id = 1");
  for (std::uint32_t size : {40u, 200u}) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i <= static_cast<std::uint32_t>(total / size) + 1; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(size));
    for (auto index : order) {
      auto page = value_of(search_warehouse_products(conn(), 1, {"", size, index}));
      auto plain = ids_of(conn(), "SELECT id FROM warehouse_products WHERE owner_id = 1 ORDER BY name, id LIMIT ?1 OFFSET ?2",
                          {std::int64_t{size}, std::int64_t{size} * index});
      std::vector<std::int64_t> got;
      for (const auto& row : page.rows) got.push_back(row.id);
      EXPECT_EQ(page.total, static_cast<std::uint64_t>(total));
      EXPECT_EQ(got, plain) << "page " << index << " of " << size;
    }
  }
}

// A list with a known row every 3 positions, ties and every page size from
// 1 to 8: the ids are the plain statement's, from the rows known so far
// (kept across the pages), from nothing known and for offsets past the end.
TEST_F(WarehousePages, SortedPagesFromRowsKnownEveryFewPositions) {
  seed_products(120, 19);
  for (bool descending : {true, false}) {
    SortedList list{"warehouse_products INDEXED BY warehouse_products_available_idx",
                    "owner_id = ? AND available > 0", {1}, "changed_at", "id", descending, 3};
    const auto total = static_cast<std::uint64_t>(
        scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE owner_id = 1 AND available > 0"));
    const std::string order = descending ? "DESC" : "ASC";
    KeptList known(conn().list_tunings(), KeptList::Moves::Dropped, true);
    for (std::int64_t limit = 1; limit <= 8; ++limit) {
      for (std::int64_t offset = static_cast<std::int64_t>(total) + 2; offset >= 0; offset -= 1) {
        auto plain = ids_of(conn(),
                            "SELECT id FROM warehouse_products WHERE owner_id = 1 AND available > 0 ORDER BY changed_at " +
                                order + ", id " + order + " LIMIT ?1 OFFSET ?2",
                            {limit, offset});
        EXPECT_EQ(value_of(sorted_page_ids(conn(), &known, list, total, offset, limit)), plain)
            << offset << " " << limit << " " << descending;
        EXPECT_EQ(value_of(sorted_page_ids(conn(), nullptr, list, total, offset, limit)), plain);
      }
    }
  }
}

// The rows every step apart are kept whole, from both ends, though a
// shape's pages keep only two rows here, and each is the row the list holds
// at its position; the pages read afterwards are still the plain ones.
TEST_F(WarehousePages, RowsEveryStepApartAreKeptWholeFromBothEnds) {
  seed_products(120, 29);
  auto tunings = conn().list_tunings();
  tunings.page_position_rows = 2;
  KeptList known(tunings, KeptList::Moves::Dropped, true);
  const SortedList list{"warehouse_products INDEXED BY warehouse_products_available_idx",
                        "owner_id = ? AND available > 0", {1}, "changed_at", "id", true, 3};
  const std::string plain =
      "SELECT id, changed_at FROM warehouse_products WHERE owner_id = 1 AND available > 0 ORDER BY changed_at DESC, id DESC";
  std::vector<SortKey> rows;
  for (const auto& [id, at] : value_of(query_row_list(conn(), plain, {}, [](const Row& row) -> Result<std::pair<std::int64_t, std::string>> {
         return std::pair{value_of(row.column_i64(0)), value_of(row.column_text(1))};
       })))
    rows.push_back(SortKey{at, id});
  const auto total = static_cast<std::int64_t>(rows.size());
  ASSERT_GT(total, 40);
  // A page near the start, one near the end, then one in between.
  const std::int64_t front = total / 2 - 4, back = total / 2 + 3;
  for (std::int64_t offset : {front, back, total / 2}) {
    std::vector<std::int64_t> want;
    for (auto i = offset; i < std::min(total, offset + 2); ++i) want.push_back(rows[static_cast<std::size_t>(i)].id);
    EXPECT_EQ(value_of(sorted_page_ids(conn(), &known, list, static_cast<std::uint64_t>(total), offset, 2)), want)
        << offset;
  }
  const std::string select =
      "SELECT id, changed_at FROM " + std::string(list.source) + " WHERE (" + list.condition + ")";
  const PageQuery query{select, list.params, list.key, list.id, false, true, Caching::Cached};
  const auto* shape = known.positions()->shape(page_shape(query));
  ASSERT_NE(shape, nullptr);
  std::map<std::int64_t, SortKey> expected;
  for (std::int64_t k = 1; k * 3 <= front; ++k) expected.emplace(k * 3 - 1, rows[static_cast<std::size_t>(k * 3 - 1)]);
  for (std::int64_t k = 1; k * 3 <= total - back - 2; ++k)
    expected.emplace(total - k * 3, rows[static_cast<std::size_t>(total - k * 3)]);
  for (const auto& [position, key] : expected) {
    auto it = shape->rows.find(position);
    ASSERT_NE(it, shape->rows.end()) << "position " << position << " of " << total;
    EXPECT_EQ(it->second, key) << "position " << position;
  }
}

TEST_F(WarehousePages, ProductCountsFollowEveryWrite) {
  auto counted = [&](std::string_view where) {
    return scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_products WHERE owner_id = 1 AND {}", where));
  };
  auto check = [&](const char* step) {
    for (auto stock : kStocks) {
      auto page = value_of(query_warehouse_products_page(conn(), 1, {"", stock, 0, 1}));
      EXPECT_EQ(page.total, static_cast<std::uint64_t>(counted(stock_condition(stock))))
          << step << ": " << json::enum_text(stock);
    }
  };
  seed_products(200, 23);
  check("inserted");
  exec(conn(), "UPDATE warehouse_products SET quantity = quantity - 5 WHERE id % 3 = 0");
  check("quantity");
  exec(conn(), "UPDATE warehouse_products SET reserved = 2 WHERE id % 4 = 1");
  check("reserved");
  exec(conn(), "UPDATE warehouse_products SET low_stock_threshold = 9 WHERE id % 5 = 2");
  check("threshold");
  exec(conn(), "UPDATE warehouse_products SET owner_id = 2 WHERE id % 7 = 3");
  check("owner");
  exec(conn(), "DELETE FROM warehouse_products WHERE id % 6 = 4");
  check("deleted");
  // Owner 2's products are counted apart.
  EXPECT_EQ(scalar(conn(), "SELECT sum(n) FROM warehouse_product_counts WHERE owner_id = 2"),
            scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE owner_id = 2"));
}

TEST(WarehouseCountsMigration, CountsTheRowsAlreadyStored) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  {
    auto conn = testing::open_before_migration(path, "127_warehouse_product_counts");
    ASSERT_TRUE(conn.has_value());
    testing::sign_in(**conn, 1);
    exec(**conn, "INSERT INTO warehouse_products (owner_id, name, quantity, reserved) VALUES"
                 " (1, 'a', 3, 0), (1, 'b', 30, 1), (1, 'c', 0, 0), (1, 'd', -2, 0), (1, 'e', 2, 2)");
    exec(**conn, "INSERT INTO warehouse_events (owner_id, type, total, offers_pending, offers_error)"
                 " VALUES (1, 'delivery', 0, 1, 0), (1, 'delivery', 0, 0, 1), (1, 'revert', 0, 0, 0)");
  }
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  const std::pair<StockFilter, std::uint64_t> expected[] = {
      {StockFilter::All, 5}, {StockFilter::Low, 1}, {StockFilter::Out, 3}, {StockFilter::Available, 2},
      {StockFilter::Error, 1}};
  for (auto [stock, n] : expected)
    EXPECT_EQ(value_of(query_warehouse_products_page(**conn, 1, {"", stock, 0, 10})).total, n)
        << json::enum_text(stock);
  records::GetWarehouseEventsParams events{"", records::EventStatusFilter::All, records::EventSort::Newest, 10, 0, {}};
  EXPECT_EQ(value_of(query_warehouse_events_page(**conn, 1, events)).total, 3u);
  events.status = records::EventStatusFilter::Error;
  EXPECT_EQ(value_of(query_warehouse_events_page(**conn, 1, events)).total, 1u);
}

// Searched events (by the products they changed, and by their types) under
// every status tab and order give the plain reading's pages: narrow ones
// (what was found, counted and sorted) and broad ones from one event found
// (2000 in the program: counted and walked in the order's index from the
// rows of the pages read before), also after events changed and went and
// products were added to them between two pages.
TEST_F(WarehousePages, SearchedEventsPagesAreThePlainOnesNarrowAndBroad) {
  const char* const names[] = {"Kubek biały", "kubek czarny", "Łyżka", "Talerz"};
  const char* const types[] = {"stockSync", "stockSync", "delivery", "correction"};
  std::mt19937 rng(53);
  exec(conn(), "BEGIN");
  for (int i = 0; i < 300; ++i) {
    const std::int64_t owner = i % 9 == 4 ? 2 : 1;
    exec(conn(), fmt::format("INSERT INTO warehouse_events (owner_id, type, at, total, offers_pending, offers_success, "
                             "offers_error) VALUES ({}, '{}', '2026-12-{:02}T08:00:00.000Z', 0, {}, {}, {})",
                             owner, types[rng() % 4], 1 + rng() % 5, rng() % 2, rng() % 2, rng() % 2));
    const auto event = conn().last_insert_rowid();
    for (std::uint32_t n = rng() % 3, k = 0; k < n; ++k)
      exec(conn(), fmt::format("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, "
                               "stock_before, stock_after) VALUES ({}, {}, {}, '{}', 'S-{}', 1, 0)",
                               owner, event, k + 1, names[rng() % 4], rng() % 13));
  }
  exec(conn(), "COMMIT");
  using records::EventStatusFilter;
  auto expect_pages = [&](const char* step) {
    for (const char* search : {"kubek", "S-1", "łyżka", "nic"})
      for (const auto& searched_types : std::vector<std::vector<records::EventType>>{{}, {records::EventType::Delivery}})
        for (auto status : {EventStatusFilter::All, EventStatusFilter::Success})
          for (auto sort : {records::EventSort::Newest, records::EventSort::Oldest}) {
            std::string where = status == EventStatusFilter::All
                                    ? "e.owner_id = 1"
                                    : fmt::format("e.owner_id = 1 AND e.status = '{}'", json::enum_text(status));
            where += " AND (e.id IN (SELECT p.event_id FROM warehouse_event_products p WHERE p.owner_id = 1 AND p.id IN "
                     "(SELECT rowid FROM warehouse_event_products_fts WHERE warehouse_event_products_fts MATCH ?1))";
            if (!searched_types.empty()) where += " OR e.type = 'delivery'";
            where += ")";
            const std::string order = sort == records::EventSort::Newest ? "DESC" : "ASC";
            const auto all = ids_of(conn(),
                                    "SELECT e.id FROM warehouse_events e WHERE " + where + " ORDER BY e.at " + order +
                                        ", e.id " + order,
                                    {*build_fts_phrase(search)});
            for (std::uint32_t index = 0; index <= all.size() / 7 + 1; ++index) {
              auto page = value_of(query_warehouse_events_page(conn(), 1, {search, status, sort, 7, index, searched_types}));
              std::vector<std::int64_t> got;
              for (const auto& row : page.rows) got.push_back(row.id);
              EXPECT_EQ(page.total, all.size()) << step << " " << search;
              EXPECT_EQ(got, testing::page_of(all, index, 7))
                  << step << " " << search << " " << json::enum_text(status) << " " << order << " page " << index;
            }
          }
  };
  for (std::size_t broad_from : {std::size_t{2000}, std::size_t{0}}) {
    auto tunings = conn().list_tunings();
    tunings.warehouse_broad_found = broad_from;
    conn().set_list_tunings(tunings);
    expect_pages(broad_from ? "narrow" : "broad");
  }
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  exec(**other, "UPDATE warehouse_events SET offers_pending = 1 - offers_pending WHERE id % 5 = 0");
  exec(**other, "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, "
                "stock_after) SELECT owner_id, id, 99, 'Kubek zielony', 'S-99', 1, 0 FROM warehouse_events WHERE id % 7 = 1");
  exec(**other, "DELETE FROM warehouse_events WHERE id % 11 = 3");
  expect_pages("changed");
}

// A broad search walks on from the rows its pages learnt: a change of any
// field the search reads (a product's name, SKU or EAN; an event's
// products) between two pages, on this connection or another, makes the
// next pages forget them, and they stay the plain ones.
TEST_F(WarehousePages, BroadSearchesForgetTheirRowsWhenASearchedFieldChanges) {
  exec(conn(), "BEGIN");
  for (int i = 0; i < 240; ++i)
    exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, changed_at) VALUES"
                             " (1, '{}', '{}', {}, {}, '2026-12-0{}T10:00:00.000Z')",
                             i % 3 == 0 ? "Kubek" : "Talerz", i % 2 == 0 ? fmt::format("SKU-{}", i) : "X",
                             i % 4 == 1 ? fmt::format("'5901{:06}'", i) : "NULL", i % 7, 1 + i % 5));
  for (int i = 0; i < 240; ++i) {
    exec(conn(), fmt::format("INSERT INTO warehouse_events (owner_id, type, at, total) VALUES"
                             " (1, 'delivery', '2026-12-{:02}T08:00:00.000Z', 0)",
                             1 + i % 9));
    if (i % 2 == 0)
      exec(conn(), fmt::format("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku,"
                               " stock_before, stock_after) VALUES (1, {}, 1, 'Kubek', 'SKU-{}', 1, 0)",
                               conn().last_insert_rowid(), i));
  }
  exec(conn(), "COMMIT");
  auto tunings = conn().list_tunings();
  tunings.warehouse_broad_found = 0;
  tunings.warehouse_page_key_step = 8;
  conn().set_list_tunings(tunings);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  (*other)->set_list_tunings(tunings);
  constexpr std::uint32_t kSize = 5;
  const auto products_page = [&](const std::string& search, std::uint64_t index) {
    const auto phrase = *build_fts_phrase(search);
    const auto all = ids_of(conn(),
                            "SELECT id FROM warehouse_products WHERE owner_id = 1 AND id IN (SELECT rowid FROM"
                            " warehouse_products_fts WHERE warehouse_products_fts MATCH ?1) ORDER BY changed_at DESC, id DESC",
                            {phrase});
    auto page = value_of(query_warehouse_products_page(conn(), 1,
                                                       {search, StockFilter::All, static_cast<std::uint32_t>(index), kSize}));
    std::vector<std::int64_t> got;
    for (const auto& row : page.rows) got.push_back(row.id);
    EXPECT_EQ(page.total, all.size()) << search << " page " << index;
    EXPECT_EQ(got, testing::page_of(all, index, kSize)) << search << " page " << index;
    return all.size();
  };
  const auto events_page = [&](const std::string& search, std::uint64_t index) {
    const auto all = ids_of(conn(),
                            "SELECT e.id FROM warehouse_events e WHERE e.owner_id = 1 AND e.id IN (SELECT p.event_id FROM"
                            " warehouse_event_products p WHERE p.id IN (SELECT rowid FROM warehouse_event_products_fts"
                            " WHERE warehouse_event_products_fts MATCH ?1)) ORDER BY e.at DESC, e.id DESC",
                            {*build_fts_phrase(search)});
    auto page = value_of(query_warehouse_events_page(
        conn(), 1, {search, records::EventStatusFilter::All, records::EventSort::Newest, kSize,
                    static_cast<std::uint32_t>(index), {}}));
    std::vector<std::int64_t> got;
    for (const auto& row : page.rows) got.push_back(row.id);
    EXPECT_EQ(page.total, all.size()) << search << " page " << index;
    EXPECT_EQ(got, testing::page_of(all, index, kSize)) << search << " page " << index;
    return all.size();
  };
  // Each change picks its rows afresh (by a statement of its own), so that
  // it changes something on either connection; a row near the list's front
  // moves every page after it.
  struct Change {
    std::string name;
    std::string search;
    bool events;
    std::string sql;
  };
  const std::vector<Change> changes = {
      {"a found product's SKU", "sku", false,
       "UPDATE warehouse_products SET sku = 'X' WHERE id = (SELECT id FROM warehouse_products WHERE sku LIKE 'SKU-%'"
       " ORDER BY id LIMIT 1 OFFSET 60)"},
      {"another product's SKU", "sku", false,
       "UPDATE warehouse_products SET sku = 'SKU-new' WHERE id = (SELECT id FROM warehouse_products WHERE sku = 'X'"
       " ORDER BY id LIMIT 1 OFFSET 60)"},
      {"a found product's EAN", "5901", false,
       "UPDATE warehouse_products SET ean = NULL WHERE id = (SELECT id FROM warehouse_products WHERE ean IS NOT NULL"
       " ORDER BY changed_at DESC, id DESC LIMIT 1 OFFSET 2)"},
      {"another product's EAN", "5901", false,
       "UPDATE warehouse_products SET ean = '5901999' || id WHERE id = (SELECT id FROM warehouse_products"
       " WHERE ean IS NULL ORDER BY changed_at DESC, id DESC LIMIT 1 OFFSET 2)"},
      {"a product's name", "kubek", false,
       "UPDATE warehouse_products SET name = 'Kubek' WHERE id = (SELECT id FROM warehouse_products WHERE name <> 'Kubek'"
       " ORDER BY id LIMIT 1 OFFSET 60)"},
      {"a product added to an event", "kubek", true,
       "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
       " SELECT 1, id, 2, 'Kubek', 'SKU-x', 1, 0 FROM warehouse_events e WHERE NOT EXISTS (SELECT 1 FROM"
       " warehouse_event_products p WHERE p.event_id = e.id) ORDER BY id LIMIT 1 OFFSET 60"},
  };
  for (const auto& change : changes)
    for (const bool here : {true, false}) {
      SCOPED_TRACE(fmt::format("{} on {} connection", change.name, here ? "this" : "another"));
      const auto read = [&](std::uint64_t index) {
        change.events ? events_page(change.search, index) : products_page(change.search, index);
      };
      const auto found = change.events ? events_page(change.search, 0) : products_page(change.search, 0);
      ASSERT_GT(found, 6 * kSize);
      testing::expect_pages_across_a_change((found + kSize - 1) / kSize, read,
                                            [&] { exec(here ? conn() : **other, change.sql); });
    }
}

// A search's found products, read once from the full-text index, serve
// its next pages across changes that leave the index as it was (a stock
// change on this connection or another moves the list, not the index), and
// go with every change of the index however it is made: by a product's
// triggers (a name, an addition, a removal) or by writes to the index
// itself (a removal from it alone, as an import's own writes, a rebuild).
TEST_F(WarehousePages, ASearchsFoundProductsOutliveStockChangesAndGoWithEveryChangeOfTheIndex) {
  exec(conn(), "BEGIN");
  for (int i = 0; i < 60; ++i)
    exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, sku, quantity, changed_at) VALUES"
                             " ({}, '{} {}', 'SKU-{}', {}, '2026-12-0{}T10:00:00.000Z')",
                             i % 7 == 3 ? 2 : 1, i % 3 == 0 ? "Talerz" : "Kubek", i, i, i % 5, 1 + i % 6));
  exec(conn(), "COMMIT");
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  // Whether the page read the index (and that it is the plain one).
  const auto read = [&] {
    return std::ranges::any_of(read_kubek_page(1, 7), [](const std::string& sql) {
      return sql.find("warehouse_products_fts MATCH") != std::string::npos;
    });
  };
  EXPECT_TRUE(read());
  EXPECT_FALSE(read());
  for (const bool here : {true, false}) {
    SCOPED_TRACE(here ? "stock changed on this connection" : "stock changed on another");
    exec(here ? conn() : **other, "UPDATE warehouse_products SET quantity = quantity + 3 WHERE id IN (2, 5, 8)");
    EXPECT_FALSE(read());
  }
  // Each change of the index, and whether the page searches the index again
  // (the blocks of the products a change stamped); an index merely written
  // again from the same rows is searched in none.
  const std::pair<const char*, bool> changes[] = {
      {"UPDATE warehouse_products SET name = 'Talerz' WHERE id = 2", true},
      {"UPDATE warehouse_products SET sku = 'kubek' WHERE id = 3", true},
      {"INSERT INTO warehouse_products (owner_id, name, sku, changed_at) VALUES (1, 'Kubek nowy', 'N',"
       " '2026-12-09T10:00:00.000Z')",
       true},
      {"DELETE FROM warehouse_products WHERE id = 5", true},
      {"INSERT INTO warehouse_products_fts (warehouse_products_fts) VALUES ('rebuild')", false},
      {"INSERT INTO warehouse_products_fts (warehouse_products_fts) VALUES ('optimize')", false},
  };
  for (const auto& [change, searched] : changes) {
    SCOPED_TRACE(change);
    exec(**other, change);
    EXPECT_EQ(read(), searched);
    EXPECT_FALSE(read());
  }
  // An index put out of step with its rows outside the program's writers,
  // then written again with the rest of the derived state (its stamps move
  // too): the page is the plain one again, whether the kept products or a
  // search of the stamped blocks gave it.
  exec(**other,
       "INSERT INTO warehouse_products_fts (warehouse_products_fts, rowid, search_norm) SELECT 'delete', id, search_norm"
       " FROM warehouse_products WHERE id = 8");
  ASSERT_TRUE(rebuild_derived_state(**other).has_value());
  read();
  EXPECT_FALSE(read());
}

// After a change of the index, a search's kept found products are searched
// again only in the blocks of 256 ids whose stamps moved (one statement per
// run of neighbouring blocks), or whole when more blocks or runs changed
// than the tunings patch; every page is the plain one.
TEST_F(WarehousePages, AChangedIndexIsSearchedAgainInTheChangedBlocksOnly) {
  exec(conn(), "BEGIN");
  for (int i = 0; i < 48; ++i)
    exec(conn(), fmt::format("INSERT INTO warehouse_products (id, owner_id, name, sku, changed_at) VALUES"
                             " ({}, {}, '{} {}', 'SKU-{}', '2026-12-0{}T10:00:00.000Z')",
                             1 + i * 64, i % 5 == 4 ? 2 : 1, i % 3 == 0 ? "Talerz" : "Kubek", i, i, 1 + i % 6));
  exec(conn(), "COMMIT");
  auto tunings = conn().list_tunings();
  tunings.warehouse_most_changed_blocks = 3;
  tunings.warehouse_most_changed_runs = 2;
  conn().set_list_tunings(tunings);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  // The page's searches of the index (whole, or by id range); the page is
  // the plain one.
  const auto read = [&] {
    std::pair<int, int> searched{0, 0};  // whole, by range
    for (const auto& sql : read_kubek_page(0, 50))
      if (sql.find("warehouse_products_fts MATCH") != std::string::npos)
        ++(sql.find("rowid BETWEEN") != std::string::npos ? searched.second : searched.first);
    return searched;
  };
  EXPECT_EQ(read(), std::pair(1, 0));
  // Ids 1 + 64 i: four products a block, block b holding i = 4b to 4b + 3.
  const std::pair<const char*, std::pair<int, int>> changes[] = {
      {"UPDATE warehouse_products SET name = 'Talerz' WHERE id = 1 + 64 * 5", {0, 1}},
      {"UPDATE warehouse_products SET name = 'Kubek' WHERE id IN (1 + 64 * 9, 1 + 64 * 13)", {0, 1}},
      {"UPDATE warehouse_products SET name = 'Kubek' WHERE id IN (1 + 64 * 0, 1 + 64 * 30)", {0, 2}},
      {"DELETE FROM warehouse_products WHERE id IN (1 + 64 * 2, 1 + 64 * 20, 1 + 64 * 40)", {1, 0}},
      {"UPDATE warehouse_products SET sku = 'kubek' WHERE id IN (1 + 64 * 3, 1 + 64 * 7, 1 + 64 * 11, 1 + 64 * 15)",
       {1, 0}},
      {"INSERT INTO warehouse_products (id, owner_id, name, sku, changed_at) VALUES (5000, 1, 'Kubek', 'X',"
       " '2026-12-09T10:00:00.000Z')",
       {0, 1}},
  };
  for (const auto& [change, searched] : changes) {
    SCOPED_TRACE(change);
    exec(**other, change);
    EXPECT_EQ(read(), searched);
    EXPECT_EQ(read(), std::pair(0, 0));
  }
}

// A kept "kubek" search follows every form of a write that can take a
// product's place or leave it be (REPLACE by its id or by its EAN, a key
// moved onto another product's, OR IGNORE with and without a conflict,
// UPSERT by id and by EAN), made by another connection with recursive
// triggers off (as the program's) and on, beside another seller's products
// in the same blocks: each page is the products whose name or SKU begins
// with the word, read here from the rows alone.
TEST_F(WarehousePages, AKeptSearchFollowsEveryFormOfAWriteThatTakesAProductsPlace) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const auto plain = [&] {
    return ids_of(conn(),
                  "SELECT id FROM warehouse_products WHERE owner_id = 1 AND (name LIKE 'kubek%' OR sku LIKE 'kubek%')"
                  " ORDER BY changed_at DESC, id DESC");
  };
  const auto expect_page = [&] {
    auto page = value_of(query_warehouse_products_page(conn(), 1, {"kubek", StockFilter::All, 0, 100}));
    std::vector<std::int64_t> got;
    for (const auto& row : page.rows) got.push_back(row.id);
    const auto want = plain();
    EXPECT_EQ(got, want);
    EXPECT_EQ(page.total, want.size());
  };
  // Ids 1 + 64 i: four products a block, every fifth another seller's.
  const auto id = [](int i) { return std::to_string(1 + 64 * i); };
  const auto ean = [](int i) { return fmt::format("'59000000000{:02}'", i); };
  const std::string columns = "(id, owner_id, name, sku, ean, changed_at)";
  const std::vector<std::string> writes = {
      "INSERT OR REPLACE INTO warehouse_products " + columns + " VALUES (" + id(6) +
          ", 1, 'Kubek zamieniony', 'R-1', NULL, '2026-12-05T10:00:00.000Z')",
      "REPLACE INTO warehouse_products " + columns + " VALUES (" + id(7) +
          ", 1, 'Talerz zamieniony', 'R-2', NULL, '2026-12-05T10:00:00.000Z')",
      // A new product in a far block taking the place of a "kubek" by its EAN.
      "INSERT OR REPLACE INTO warehouse_products " + columns + " VALUES (9000, 1, 'Talerz z kodem', 'R-3', " + ean(1) +
          ", '2026-12-06T10:00:00.000Z')",
      "UPDATE OR REPLACE warehouse_products SET ean = " + ean(17) + " WHERE id = " + id(12),
      "UPDATE OR REPLACE warehouse_products SET id = " + id(21) + " WHERE id = " + id(10),
      "UPDATE OR IGNORE warehouse_products SET ean = " + ean(25) + ", name = 'Talerz' WHERE id = " + id(26),
      "UPDATE OR IGNORE warehouse_products SET name = 'Kubek bez sporu' WHERE id = " + id(27),
      "INSERT OR IGNORE INTO warehouse_products " + columns + " VALUES (" + id(30) +
          ", 1, 'Kubek pominięty', 'I-1', NULL, '2026-12-07T10:00:00.000Z')",
      "INSERT OR IGNORE INTO warehouse_products " + columns +
          " VALUES (9300, 1, 'Kubek nowy', 'I-2', NULL, '2026-12-07T10:00:00.000Z')",
      "INSERT INTO warehouse_products " + columns + " VALUES (" + id(33) +
          ", 1, 'x', 'U-1', NULL, '2026-12-08T10:00:00.000Z') ON CONFLICT (id) DO UPDATE SET name = 'Kubek upsert'",
      "INSERT INTO warehouse_products " + columns + " VALUES (9600, 1, 'x', 'U-2', " + ean(37) +
          ", '2026-12-08T10:00:00.000Z') ON CONFLICT (owner_id, ean) WHERE ean IS NOT NULL DO UPDATE SET sku = 'kubek-upsert'",
      "INSERT INTO warehouse_products " + columns + " VALUES (" + id(39) +
          ", 2, 'x', 'U-3', NULL, '2026-12-08T10:00:00.000Z') ON CONFLICT (id) DO UPDATE SET name = 'Kubek drugi'",
  };
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "recursive triggers on" : "recursive triggers off");
    exec(**other, recursive ? "PRAGMA recursive_triggers = ON" : "PRAGMA recursive_triggers = OFF");
    exec(conn(), "BEGIN; DELETE FROM warehouse_products");
    for (int i = 0; i < 48; ++i)
      exec(conn(), fmt::format("INSERT INTO warehouse_products {} VALUES ({}, {}, '{} {}', 'SKU-{}', {},"
                               " '2026-12-0{}T10:00:00.000Z')",
                               columns, id(i), i % 5 == 4 ? 2 : 1, i % 3 == 0 ? "Talerz" : "Kubek", i, i, ean(i),
                               1 + i % 6));
    exec(conn(), "COMMIT");
    expect_page();
    for (const auto& write : writes) {
      SCOPED_TRACE(write);
      exec(**other, write);
      expect_page();
    }
  }
  exec(**other, "PRAGMA recursive_triggers = OFF");
}

// Searches by the first characters of the words many texts share (a
// letter, a digit, the first three or four, a whole word with the start of
// the next), narrow and broad, find what a plain reading of the texts finds:
// here a text's words are its runs of letters and digits in small letters,
// and a search's piece (split at spaces) finds a text when its own words
// are words of the text in a row, the last one the start of a word.
TEST_F(WarehousePages, SearchesByTheFirstCharactersOfSharedWordsFindWhatTheTextsSay) {
  const auto words = [](std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : std::string(text) + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (!word.empty()) {
        out.push_back(std::move(word));
        word.clear();
      }
    }
    return out;
  };
  const auto finds = [&](std::string_view search, std::string_view text) {
    const auto have = words(text);
    for (std::size_t from = 0; from < search.size();) {
      auto to = search.find(' ', from);
      if (to == std::string_view::npos) to = search.size();
      const auto want = words(search.substr(from, to - from));
      from = to + 1;
      if (want.empty()) continue;
      bool found = false;
      for (std::size_t at = 0; !found && at + want.size() <= have.size(); ++at) {
        found = true;
        for (std::size_t k = 0; found && k < want.size(); ++k)
          found = k + 1 < want.size() ? have[at + k] == want[k] : have[at + k].starts_with(want[k]);
      }
      if (!found) return false;
    }
    return true;
  };
  const char* const names[] = {"Kubek bialy", "Kula szklana", "Talerz", "Sukienka"};
  struct Product {
    std::int64_t id;
    std::string text;
    std::string changed_at;
  };
  std::vector<Product> products;
  exec(conn(), "BEGIN");
  for (int i = 0; i < 260; ++i) {
    const std::string name = names[i % 4];
    const std::string sku = i % 5 == 3 ? fmt::format("X{}", i) : fmt::format("SKU-{:04}", i);
    const std::string ean = i % 3 == 0 ? "" : fmt::format("590{:010}", i * 37);
    const auto changed_at = fmt::format("2026-12-0{}T10:00:00.000Z", 1 + i % 6);
    auto inserted = conn().execute(
        "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, changed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {std::int64_t{i % 13 == 4 ? 2 : 1}, name, sku, ean.empty() ? Param() : Param(ean), std::int64_t{i % 4},
         changed_at},
        Caching::Cached);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
    if (i % 13 != 4) products.push_back({conn().last_insert_rowid(), name + " " + sku + " " + ean, changed_at});
  }
  struct Event {
    std::int64_t id;
    std::string at;
    std::vector<std::string> texts;
  };
  std::vector<Event> events;
  for (int i = 0; i < 200; ++i) {
    Event event{0, fmt::format("2026-12-{:02}T08:00:00.000Z", 1 + i % 9), {}};
    exec(conn(), fmt::format("INSERT INTO warehouse_events (owner_id, type, at, total) VALUES (1, 'delivery', '{}', 0)",
                             event.at));
    event.id = conn().last_insert_rowid();
    for (int k = 0; k < i % 3; ++k) {
      const std::string name = names[(i + k) % 4];
      const std::string sku = fmt::format("SKU-{:04}", i * 3 + k);
      exec(conn(), fmt::format("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku,"
                               " stock_before, stock_after) VALUES (1, {}, {}, '{}', '{}', 1, 0)",
                               event.id, k + 1, name, sku));
      event.texts.push_back(name + " " + sku);
    }
    events.push_back(std::move(event));
  }
  exec(conn(), "COMMIT");
  std::ranges::sort(products, [](const Product& a, const Product& b) {
    return a.changed_at != b.changed_at ? a.changed_at > b.changed_at : a.id > b.id;
  });
  std::ranges::sort(events, [](const Event& a, const Event& b) { return a.at != b.at ? a.at > b.at : a.id > b.id; });
  constexpr std::uint32_t kSize = 20;
  for (const std::size_t broad_from : {std::size_t{2000}, std::size_t{0}}) {
    auto tunings = conn().list_tunings();
    tunings.warehouse_broad_found = broad_from;
    conn().set_list_tunings(tunings);
    for (const char* search : {"s", "S", "sk", "sku", "SKU-", "sku-0", "sku-01", "sku-012", "5", "59", "590", "5900",
                               "59000", "sku 590", "590 sku-0", "ku", "kub", "kubek b", "0", "01"}) {
      SCOPED_TRACE(fmt::format("\"{}\", {}", search, broad_from ? "narrow" : "broad"));
      std::vector<std::int64_t> found;
      for (const auto& p : products)
        if (finds(search, p.text)) found.push_back(p.id);
      ASSERT_FALSE(found.empty());
      for (std::uint32_t index : {0u, 2u}) {
        auto page = value_of(query_warehouse_products_page(conn(), 1, {search, StockFilter::All, index, kSize}));
        std::vector<std::int64_t> got;
        for (const auto& row : page.rows) got.push_back(row.id);
        EXPECT_EQ(page.total, found.size());
        EXPECT_EQ(got, testing::page_of(found, index, kSize)) << "products page " << index;
      }
      std::vector<std::int64_t> found_events;
      for (const auto& e : events)
        if (std::ranges::any_of(e.texts, [&](const std::string& text) { return finds(search, text); }))
          found_events.push_back(e.id);
      for (std::uint32_t index : {0u, 2u}) {
        auto page = value_of(query_warehouse_events_page(
            conn(), 1, {search, records::EventStatusFilter::All, records::EventSort::Newest, kSize, index, {}}));
        std::vector<std::int64_t> got;
        for (const auto& row : page.rows) got.push_back(row.id);
        EXPECT_EQ(page.total, found_events.size());
        EXPECT_EQ(got, testing::page_of(found_events, index, kSize)) << "events page " << index;
      }
    }
  }
}

// Events: many at the same time, statuses that change as offers are sent.
TEST_F(WarehousePages, EveryEventsPageOfEveryStatusAndSortIsThePlainOne) {
  std::mt19937 rng(29);
  exec(conn(), "BEGIN");
  for (int i = 0; i < 1200; ++i) {
    auto inserted = conn().execute(
        "INSERT INTO warehouse_events (owner_id, type, at, total, offers_pending, offers_success, offers_error)"
        " VALUES (?1, 'stockSync', ?2, 0, ?3, ?4, ?5)",
        {std::int64_t{i % 9 == 4 ? 2 : 1}, fmt::format("2026-12-{:02}T08:00:00.000Z", 1 + rng() % 5),
         static_cast<std::int64_t>(rng() % 2), static_cast<std::int64_t>(rng() % 2),
         static_cast<std::int64_t>(rng() % 2)},
        Caching::Cached);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
  }
  exec(conn(), "COMMIT");
  using records::EventStatusFilter;
  auto expect_pages = [&](const char* step) {
    for (auto status : {EventStatusFilter::All, EventStatusFilter::Running, EventStatusFilter::Success,
                        EventStatusFilter::Partial, EventStatusFilter::Error}) {
      for (auto sort : {records::EventSort::Newest, records::EventSort::Oldest}) {
        const std::string where =
            status == EventStatusFilter::All ? "owner_id = 1"
                                             : fmt::format("owner_id = 1 AND status = '{}'", json::enum_text(status));
        const std::string order = sort == records::EventSort::Newest ? "DESC" : "ASC";
        const auto total = scalar(conn(), "SELECT count(*) FROM warehouse_events WHERE " + where);
        for (std::uint32_t index = 0; index <= static_cast<std::uint32_t>(total / 40) + 1; ++index) {
          auto page = value_of(query_warehouse_events_page(conn(), 1, {"", status, sort, 40, index, {}}));
          auto plain = ids_of(conn(), "SELECT id FROM warehouse_events WHERE " + where + " ORDER BY at " + order +
                                          ", id " + order + " LIMIT 40 OFFSET ?1",
                              {static_cast<std::int64_t>(index) * 40});
          std::vector<std::int64_t> got;
          for (const auto& row : page.rows) got.push_back(row.id);
          EXPECT_EQ(page.total, static_cast<std::uint64_t>(total)) << step;
          EXPECT_EQ(got, plain) << step << " " << json::enum_text(status) << " " << order << " page " << index;
        }
      }
    }
  };
  expect_pages("inserted");
  // Offers sent: statuses move between the tabs.
  exec(conn(), "UPDATE warehouse_events SET offers_pending = 0, offers_success = offers_success + 1 WHERE id % 3 = 0");
  exec(conn(), "UPDATE warehouse_events SET offers_error = 1 WHERE id % 5 = 1");
  exec(conn(), "DELETE FROM warehouse_events WHERE id % 13 = 2");
  expect_pages("changed");
}

TEST_F(WarehousePages, EveryDeliveriesPageIsThePlainOne) {
  std::mt19937 rng(31);
  exec(conn(), "BEGIN");
  const char* const statuses[] = {"draft", "received", "reverted", "corrected"};
  for (int i = 0; i < 700; ++i) {
    auto inserted = conn().execute(
        "INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status) VALUES (?1, ?2, 'Hurtownia', ?3)",
        {std::int64_t{i % 10 == 3 ? 2 : 1}, fmt::format("2026-11-{:02}", 1 + rng() % 4),
         std::string_view(statuses[rng() % 4])},
        Caching::Cached);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
  }
  exec(conn(), "COMMIT");
  using records::DeliveryStatusFilter;
  auto expect_pages = [&](const char* step) {
    for (auto status : {DeliveryStatusFilter::Draft, DeliveryStatusFilter::Canceled, DeliveryStatusFilter::Received}) {
      for (auto sort : {records::DeliverySort::Newest, records::DeliverySort::Oldest}) {
        const std::string where = fmt::format("owner_id = 1 AND status_filter = '{}'", json::enum_text(status));
        const std::string order = sort == records::DeliverySort::Newest ? "DESC" : "ASC";
        const auto total = scalar(conn(), "SELECT count(*) FROM warehouse_deliveries WHERE " + where);
        for (std::uint32_t index = 0; index <= static_cast<std::uint32_t>(total / 30) + 1; ++index) {
          auto page = value_of(query_warehouse_deliveries_page(conn(), 1, {"", status, sort, index, 30}));
          auto plain = ids_of(conn(), "SELECT id FROM warehouse_deliveries WHERE " + where + " ORDER BY delivery_date " +
                                          order + ", id " + order + " LIMIT 30 OFFSET ?1",
                              {static_cast<std::int64_t>(index) * 30});
          std::vector<std::int64_t> got;
          for (const auto& row : page.rows) got.push_back(row.id);
          EXPECT_EQ(page.total, static_cast<std::uint64_t>(total)) << step;
          EXPECT_EQ(got, plain) << step << " " << json::enum_text(status) << " " << order << " page " << index;
        }
      }
    }
  };
  // A key kept every 16th row: the pages start from known rows.
  ListTunings tunings = conn().list_tunings();
  tunings.warehouse_page_key_step = 16;
  conn().set_list_tunings(tunings);
  expect_pages("inserted");
  // Another connection's writes: deliveries received, reverted, moved to
  // another date and removed; the known rows and counts go with the list's
  // number.
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  exec(**other, "UPDATE warehouse_deliveries SET status = 'received' WHERE status = 'draft' AND id % 3 = 0");
  exec(**other, "UPDATE warehouse_deliveries SET status = 'reverted' WHERE status IN ('received', 'corrected')"
                " AND id % 4 = 1");
  exec(**other, "UPDATE warehouse_deliveries SET delivery_date = '2026-11-09' WHERE status = 'draft' AND id % 7 = 2");
  exec(**other, "DELETE FROM warehouse_deliveries WHERE id % 11 = 5");
  expect_pages("changed");
}

// Every combination of the filters of the products (stock, search), events
// (status, sort) and deliveries (status, sort, search) lists, each list
// paged forward, backward and by jumps, a page of each list in turn on one
// connection, gives the plain reading's pages.
TEST_F(WarehousePages, EveryCombinationOfFiltersPagedInTurnGivesThePlainReading) {
  // A key kept every eighth row (512 in the program): a page of these
  // lists of a few hundred rows starts from kept keys of either end.
  ListTunings tunings = conn().list_tunings();
  tunings.warehouse_page_key_step = 8;
  // A products search of more than 20 found is broad (2000 in the program).
  tunings.warehouse_broad_found = 20;
  conn().set_list_tunings(tunings);
  seed_products(300, 41);
  std::mt19937 rng(43);
  exec(conn(), "BEGIN");
  const char* const statuses[] = {"draft", "received", "reverted", "corrected"};
  for (int i = 0; i < 300; ++i) {
    exec(conn(), fmt::format("INSERT INTO warehouse_events (owner_id, type, at, total, offers_pending, offers_success, "
                             "offers_error) VALUES ({}, 'stockSync', '2026-12-{:02}T08:00:00.000Z', 0, {}, {}, {})",
                             i % 9 == 4 ? 2 : 1, 1 + rng() % 5, rng() % 2, rng() % 2, rng() % 2));
    exec(conn(), fmt::format("INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status) VALUES "
                             "({}, '2026-11-{:02}', '{}', '{}')",
                             i % 10 == 3 ? 2 : 1, 1 + rng() % 4, i % 3 ? "Hurtownia" : "Kowalski",
                             statuses[rng() % 4]));
  }
  exec(conn(), "COMMIT");
  std::vector<testing::PagedList> lists;
  // A list's plain reading (all its ids, in its order) and a reading of one
  // of its pages (its total and ids).
  using Read = std::function<std::pair<std::uint64_t, std::vector<std::int64_t>>(std::uint32_t index)>;
  auto add = [&](std::string name, std::uint32_t size, std::vector<std::int64_t> all, Read read) {
    const auto pages = (all.size() + size - 1) / size;
    lists.push_back({std::move(name), pages, [all = std::move(all), read = std::move(read), size](std::uint64_t index) {
                       const auto [total, ids] = read(static_cast<std::uint32_t>(index));
                       EXPECT_EQ(total, all.size());
                       EXPECT_EQ(ids, testing::page_of(all, index, size));
                     }});
  };
  auto ids_in = [](const auto& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
  };
  for (auto stock : kStocks)
    for (const char* search : {"", "Produkt 1"}) {
      const std::uint32_t size = 7 + static_cast<std::uint32_t>(lists.size() % 5);
      std::string where = "owner_id = 1 AND " + stock_condition(stock);
      const std::string phrase = *search ? *build_fts_phrase(search) : "";
      if (*search) where += " AND id IN (SELECT rowid FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?1)";
      else where += " AND ?1 IS NOT NULL";
      add(fmt::format("products {} '{}'", json::enum_text(stock), search), size,
          ids_of(conn(), "SELECT id FROM warehouse_products WHERE " + where + " ORDER BY changed_at DESC, id DESC",
                 {std::string_view(phrase)}),
          [this, stock, search = std::string(search), size, ids_in](std::uint32_t index) {
            auto page = value_of(query_warehouse_products_page(conn(), 1, {search, stock, index, size}));
            return std::pair{static_cast<std::uint64_t>(page.total), ids_in(page.rows)};
          });
    }
  for (auto status : json::enum_values<records::EventStatusFilter>())
    for (auto sort : json::enum_values<records::EventSort>()) {
      const std::uint32_t size = 7 + static_cast<std::uint32_t>(lists.size() % 5);
      const std::string where = status == records::EventStatusFilter::All
                                    ? "owner_id = 1"
                                    : fmt::format("owner_id = 1 AND status = '{}'", json::enum_text(status));
      const std::string order = sort == records::EventSort::Newest ? "DESC" : "ASC";
      add(fmt::format("events {} {}", json::enum_text(status), json::enum_text(sort)), size,
          ids_of(conn(), fmt::format("SELECT id FROM warehouse_events WHERE {} ORDER BY at {}, id {}", where, order, order)),
          [this, status, sort, size, ids_in](std::uint32_t index) {
            auto page = value_of(query_warehouse_events_page(conn(), 1, {"", status, sort, size, index, {}}));
            return std::pair{static_cast<std::uint64_t>(page.total), ids_in(page.rows)};
          });
    }
  for (auto status : json::enum_values<records::DeliveryStatusFilter>())
    for (auto sort : json::enum_values<records::DeliverySort>())
      for (const char* search : {"", "kowal"}) {
        const std::uint32_t size = 7 + static_cast<std::uint32_t>(lists.size() % 5);
        std::string where = fmt::format("owner_id = 1 AND status_filter = '{}'", json::enum_text(status));
        if (*search) where += " AND supplier = 'Kowalski'";
        const std::string order = sort == records::DeliverySort::Newest ? "DESC" : "ASC";
        add(fmt::format("deliveries {} {} '{}'", json::enum_text(status), json::enum_text(sort), search), size,
            ids_of(conn(), fmt::format("SELECT id FROM warehouse_deliveries WHERE {} ORDER BY delivery_date {}, id {}",
                                       where, order, order)),
            [this, status, sort, search = std::string(search), size, ids_in](std::uint32_t index) {
              auto page = value_of(query_warehouse_deliveries_page(conn(), 1, {search, status, sort, index, size}));
              return std::pair{static_cast<std::uint64_t>(page.total), ids_in(page.rows)};
            });
      }
  testing::expect_lists_paged(conn(), lists);
}

// Each list's number moves with every write that can move one of its rows
// in or out or along its order, and stays for the writes that cannot (what
// its connections know of the list then stays good).
TEST_F(WarehousePages, EachListsNumberMovesWithTheWritesThatMoveItsRows) {
  exec(conn(), testing::rows_of_every_kind(7, 100));
  exec(conn(), "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
               " VALUES (150, 7, 101, 'OF-150', 'Wazon', 'W-1', 'active', 900, 2)");
  constexpr const char* kLists[] = {"warehouse_products", "warehouse_events", "deliveries", "offer_candidates"};
  struct Write {
    const char* sql;
    std::vector<std::string> moved;
  };
  const std::vector<Write> writes = {
      {"INSERT INTO warehouse_products (owner_id, name) VALUES (7, 'Nowy')", {"warehouse_products"}},
      {"UPDATE warehouse_products SET quantity = 4 WHERE id = 100", {"warehouse_products"}},
      {"UPDATE warehouse_products SET reserved = 1 WHERE id = 101", {"warehouse_products"}},
      {"UPDATE warehouse_products SET low_stock_threshold = 1 WHERE id = 101", {"warehouse_products"}},
      {"UPDATE warehouse_products SET name = 'Miska duża' WHERE id = 101", {"warehouse_products"}},
      {"UPDATE warehouse_products SET changed_at = '2026-01-01T00:00:00.000Z' WHERE id = 101", {"warehouse_products"}},
      // The SKU and the EAN are searched: their change moves the list.
      {"UPDATE warehouse_products SET sku = 'X-1' WHERE id = 101", {"warehouse_products"}},
      {"UPDATE warehouse_products SET photo_path = 'a.png', sync_stock = 0 WHERE id = 101", {}},
      {"UPDATE warehouse_products SET ean = '5901234' WHERE id = 100", {"warehouse_products"}},
      {"UPDATE warehouse_products SET quantity = quantity, reserved = reserved WHERE id = 101", {}},
      {"UPDATE OR REPLACE warehouse_products SET ean = '590100' WHERE id = 101", {"warehouse_products"}},
      {"DELETE FROM warehouse_products WHERE id = 102", {"warehouse_products"}},
      {"INSERT INTO warehouse_events (owner_id, type) VALUES (7, 'delivery')", {"warehouse_events"}},
      {"UPDATE warehouse_events SET offers_pending = 1 WHERE id = 101", {"warehouse_events"}},
      {"UPDATE warehouse_events SET total = 3, done = 1, offers_pending = 2 WHERE id = 101", {}},
      {"UPDATE warehouse_events SET at = '2026-01-01T00:00:00.000Z' WHERE id = 101", {"warehouse_events"}},
      // An event is found by its products: one added to it moves the list.
      {"INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
       " VALUES (7, 101, 999, 'Wazon', 'W-9', 1, 2)",
       {"warehouse_events"}},
      {"DELETE FROM warehouse_events WHERE id = 101", {"warehouse_events"}},
      {"INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status)"
       " VALUES (7, '2026-03-02', 'Hurtownia', 'draft')",
       {"deliveries"}},
      {"UPDATE warehouse_deliveries SET supplier = 'Hurtownia Kraków' WHERE id = 100", {}},
      {"UPDATE warehouse_deliveries SET delivery_date = '2026-04-01' WHERE id = 100", {"deliveries"}},
      {"UPDATE warehouse_deliveries SET status = 'received' WHERE id = 100", {"deliveries"}},
      {"UPDATE warehouse_deliveries SET status = 'corrected' WHERE id = 100", {}},
      {"UPDATE warehouse_deliveries SET status = 'reverted' WHERE id = 100", {"deliveries"}},
      {"DELETE FROM warehouse_deliveries WHERE id = 100", {"deliveries"}},
      {"INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity)"
       " VALUES (7, 100, 'Nowa', '', 'active', 1, 1)",
       {"offer_candidates"}},
      {"INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity)"
       " VALUES (7, 100, 'Stara', '', 'ended', 1, 1)",
       {}},
      {"UPDATE offers SET title = 'Kubek duży' WHERE id = 100", {"offer_candidates"}},
      {"UPDATE offers SET sku = 'K-2' WHERE id = 100", {"offer_candidates"}},
      {"UPDATE offers SET account_id = 101 WHERE id = 101", {"offer_candidates"}},
      {"UPDATE offers SET price_minor = 1500, quantity = 9 WHERE id = 100", {}},
      {"UPDATE offers SET title = 'Lampa wisząca' WHERE id = 102", {}},
      {"UPDATE offers SET status = 'ended' WHERE id = 101", {"offer_candidates"}},
      {"UPDATE offers SET status = 'active' WHERE id = 102", {"offer_candidates"}},
      {"INSERT INTO offer_details (offer_id, owner_id, data) VALUES (150, 7, '{\"ean\": \"5901234\"}')",
       {"offer_candidates"}},
      {"UPDATE offer_details SET data = '{\"ean\": \"5901234\", \"x\": 1}' WHERE offer_id = 150", {}},
      {"UPDATE offer_details SET data = '{\"ean\": \"5909999\"}' WHERE offer_id = 150", {"offer_candidates"}},
      {"INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (7, 101, 150)", {}},
      {"REPLACE INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
       " VALUES (150, 7, 101, 'OF-150', 'Wazon', 'W-1', 'active', 900, 2)",
       {"offer_candidates"}},
      {"DELETE FROM offers WHERE id = 100", {"offer_candidates"}},
  };
  auto marks = [&] {
    std::map<std::string, std::int64_t> out;
    for (const char* list : kLists)
      out[list] = scalar(conn(), fmt::format("SELECT n FROM list_versions WHERE list = '{}'", list));
    return out;
  };
  for (const auto& write : writes) {
    const auto before = marks();
    exec(conn(), write.sql);
    const auto after = marks();
    for (const char* list : kLists) {
      const bool moves = std::find(write.moved.begin(), write.moved.end(), list) != write.moved.end();
      if (moves) EXPECT_GT(after.at(list), before.at(list)) << list << " after " << write.sql;
      else EXPECT_EQ(after.at(list), before.at(list)) << list << " after " << write.sql;
    }
  }
}

}  // namespace
}  // namespace vestrano::db::warehouse
