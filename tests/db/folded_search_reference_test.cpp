// Every list searched through a full-text index finds a row by any way of
// writing its words that the program's search fold makes one: "Straße" by
// "STRASSE", "Strasse" and "straße", "Łódź" by "LODZ" and "Lodz", "Müller"
// by "Muller", a Greek word with its final sigma and its tonos by its
// capitals and without the tonos, a Cyrillic word by its capitals. The
// expected rows come from the folds written by hand below, never from the
// program's fold: a row is found when every folded word of the search
// begins a folded word of the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "db/derived_state.hpp"
#include "db/migrations/migrations.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_deliveries.hpp"
#include "db/repository/warehouse/warehouse_events.hpp"
#include "db/repository/warehouse/warehouse_import.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::exec;
using testing::scalar;

// A stored name and its words as the search folds them, written by hand.
struct Name {
  const char* stored;
  const char* folded;
};
const Name kNames[] = {
    {"Straße Główna", "strasse glowna"},
    {"STRASSE Polna", "strasse polna"},
    {"Strasse Leśna", "strasse lesna"},
    {"Maßband Żółty", "massband zolty"},
    {"ŁÓDŹ Piotrkowska", "lodz piotrkowska"},
    {"ŚWIĘTY Michał", "swiety michal"},
    {"ΟΔΟΣ Ωμέγας", "οδοσ ωμεγασ"},
    {"Улица ДОБРАЯ", "улица добрая"},
    {"Kubek gliniany", "kubek gliniany"},
    {"Hans MÜLLER", "hans muller"},
    {"Petr Šťastný", "petr stastny"},
    {"Anna Wójcik", "anna wojcik"},
    {"Ζωή Αϊδίνη", "ζωη αιδινη"},
};

// A search and its words folded by hand.
struct Search {
  const char* typed;
  const char* folded;
};
const Search kSearches[] = {
    {"STRASSE", "strasse"},     {"strasse", "strasse"},   {"Strasse", "strasse"},    {"Straße", "strasse"},
    {"STRAß", "strass"},        {"straße GŁÓWNA", "strasse glowna"},                 {"MASS", "mass"},
    {"maßband", "massband"},    {"łódź", "lodz"},         {"LODZ", "lodz"},          {"Święty", "swiety"},
    {"MICHAŁ", "michal"},       {"οδος", "οδοσ"},         {"ΩΜΈΓΑΣ", "ωμεγασ"},      {"ωμέγας", "ωμεγασ"},
    {"ωμεγας", "ωμεγασ"},       {"добрая", "добрая"},       {"УЛИЦА", "улица"},       {"ŻÓŁTY", "zolty"},        {"strassen", "strassen"},
    {"Muller", "muller"},       {"MÜLLER", "muller"},     {"müller", "muller"},      {"MULL", "mull"},
    {"Stastny", "stastny"},     {"ŠŤASTNÝ", "stastny"},   {"Wojcik", "wojcik"},      {"WÓJCIK", "wojcik"},
    {"Lodz", "lodz"},           {"Zolty", "zolty"},       {"Ζωη", "ζωη"},            {"ΖΩΗ", "ζωη"},
    {"Ζωή", "ζωη"},             {"ΖΩΉ", "ζωη"},           {"αιδινη", "αιδινη"},      {"ΑΪΔΊΝΗ", "αιδινη"},
};

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The names the search finds, by the folds above.
std::set<std::string> expected_names(const Search& search) {
  std::set<std::string> out;
  for (const auto& name : kNames) {
    const auto words = words_of(name.folded);
    bool all = true;
    for (const auto& term : words_of(search.folded))
      all = all && std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.starts_with(term); });
    if (all) out.insert(name.stored);
  }
  return out;
}

struct FoldedSearch : testing::MigratedDatabase {

  void SetUp() override {
    MigratedDatabase::SetUp();
    if (HasFatalFailure()) return;
    exec(*c, "INSERT INTO vestrano_accounts (id) VALUES (1), (2);"
             "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 10, 'allegro', 'sklep'),"
             " (2, 2, 11, 'allegro', 'inny');");
    int n = 0;
    // Each name on every list, for owner 1 and for owner 2 (whose rows no
    // search of owner 1 may find).
    for (const int owner : {1, 2})
      for (const auto& name : kNames) {
        ++n;
        const std::string text = name.stored;
        const Params values{owner, n, text};
        ok(c->execute("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                      "customer_name, customer_city, amount_minor) VALUES (?2, ?1, ?1, 'E' || ?2, "
                      "'2026-01-01T00:00:00.000Z', 'to-ship', 'InPost', ?3, 'X', 100)",
                      values));
        ok(c->execute("INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, "
                      "quantity) VALUES (?2, ?1, ?1, 'E' || ?2, ?3, 'S' || ?2, 'active', 100, 1)",
                      values));
        ok(c->execute("INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (?2, ?1, ?3, 'P' || ?2)", values));
        ok(c->execute("INSERT INTO warehouse_deliveries (id, owner_id, delivery_date, supplier, status) "
                      "VALUES (?2, ?1, '2026-01-02', ?3, 'draft')",
                      values));
        ok(c->execute("INSERT INTO warehouse_events (id, owner_id, type, at, total) "
                      "VALUES (?2, ?1, 'correction', '2026-01-02T08:00:00.000Z', 0)",
                      {owner, n}));
        ok(c->execute("INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, "
                      "stock_after) VALUES (?1, ?2, ?2, ?3, 'P' || ?2, 1, 0)",
                      values));
      }
  }
  static void ok(const Status& s) { ASSERT_TRUE(s.has_value()) << s.error().full_text(); }
  template <typename T>
  static void ok(const Result<T>& s) {
    ASSERT_TRUE(s.has_value()) << s.error().full_text();
  }

  // The stored name of each id (owner 1's ids are the first ones).
  static std::string name_of_id(std::int64_t id) {
    const auto count = static_cast<std::int64_t>(std::size(kNames));
    return id >= 1 && id <= 2 * count ? kNames[(id - 1) % count].stored : "?";
  }

  // Each list's found names for a search by owner 1.
  std::vector<std::pair<const char*, std::function<std::set<std::string>(const std::string&)>>> lists() {
    auto names = [](const auto& rows, auto&& name) {
      std::set<std::string> out;
      for (const auto& row : rows) out.insert(name(row));
      return out;
    };
    auto fails = [](const AppError& e) {
      ADD_FAILURE() << e.full_text();
      return std::set<std::string>{"(failed)"};
    };
    return {
        {"orders",
         [&](const std::string& search) {
           records::GetOrdersParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = orders::query_orders_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.customerName; }) : fails(page.error());
         }},
        {"offers",
         [&](const std::string& search) {
           records::GetOffersParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = offers::fetch_offers_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.title; }) : fails(page.error());
         }},
        {"warehouse products",
         [&](const std::string& search) {
           records::GetWarehouseProductsParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = warehouse::query_warehouse_products_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.name; }) : fails(page.error());
         }},
        {"product picker",
         [&](const std::string& search) {
           records::SearchProductsParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = warehouse::search_warehouse_products(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.name; }) : fails(page.error());
         }},
        {"offer candidates",
         [&](const std::string& search) {
           records::GetOfferCandidatesParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = warehouse::query_warehouse_offer_candidates_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.title; }) : fails(page.error());
         }},
        {"stock events",
         [&](const std::string& search) {
           records::GetWarehouseEventsParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = warehouse::query_warehouse_events_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return name_of_id(r.id); }) : fails(page.error());
         }},
        {"deliveries",
         [&](const std::string& search) {
           records::GetWarehouseDeliveriesParams p;
           p.search = search;
           p.pageSize = 50;
           auto page = warehouse::query_warehouse_deliveries_page(*c, 1, p);
           return page ? names(page->rows, [](const auto& r) { return r.supplier; }) : fails(page.error());
         }},
    };
  }

  void expect_every_list_folds(std::string_view step) {
    for (auto& [list, found] : lists())
      for (const auto& search : kSearches) {
        SCOPED_TRACE(fmt::format("{}: {}: {}", step, list, search.typed));
        EXPECT_EQ(found(search.typed), expected_names(search));
      }
  }

  void expect_indexes_agree_with_their_recount() {
    for (const auto& state : derived_state()) {
      if (state.kind != DerivedKind::Index) continue;
      auto differences = derived_state_differences(*c, state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      EXPECT_TRUE(differences->empty()) << state.name << ": " << (differences->empty() ? "" : differences->front());
    }
  }
};

TEST_F(FoldedSearch, TheHandFoldsThemselvesFindStrasseEveryWay) {
  // The table above says what the issue is about: three writings of one street.
  const std::set<std::string> streets = {"Straße Główna", "STRASSE Polna", "Strasse Leśna"};
  for (const char* typed : {"STRASSE", "strasse", "Straße"})
    EXPECT_EQ(expected_names(*std::find_if(std::begin(kSearches), std::end(kSearches),
                                           [&](const Search& s) { return std::string_view(s.typed) == typed; })),
              streets);
}

TEST_F(FoldedSearch, EveryFullTextListFindsWhatTheHandFoldsFind) {
  expect_every_list_folds("as written");
  expect_indexes_agree_with_their_recount();
}

// The rows' texts changed in place, and every index rebuilt from the base
// rows (as a restore does): the lists still fold alike.
TEST_F(FoldedSearch, ChangedTextsAndARebuildFoldAlike) {
  // Every row's text taken by the next name, so that each index drops the
  // old words and takes new ones.
  const auto count = static_cast<std::int64_t>(std::size(kNames));
  exec(*c, "BEGIN");
  for (std::int64_t id = 1; id <= count; ++id) {
    const std::string placeholder = fmt::format("tymczasowa {}", id);
    const Params values{id, std::string_view(placeholder)};
    ok(c->execute("UPDATE orders SET customer_name = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE offers SET title = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE warehouse_products SET name = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE warehouse_deliveries SET supplier = ?2 WHERE id = ?1", values));
  }
  for (std::int64_t id = 1; id <= count; ++id) {
    const Params values{id, std::string_view(kNames[id - 1].stored)};
    ok(c->execute("UPDATE orders SET customer_name = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE offers SET title = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE warehouse_products SET name = ?2 WHERE id = ?1", values));
    ok(c->execute("UPDATE warehouse_deliveries SET supplier = ?2 WHERE id = ?1", values));
  }
  exec(*c, "COMMIT");
  expect_every_list_folds("after the texts changed");
  expect_indexes_agree_with_their_recount();

  exec(*c, "BEGIN IMMEDIATE");
  ok(rebuild_derived_state(*c));
  exec(*c, "COMMIT");
  expect_every_list_folds("after a rebuild");
  expect_indexes_agree_with_their_recount();
}

// A row that leaves the list leaves every index: found by no writing.
TEST_F(FoldedSearch, ARemovedRowIsFoundByNoWriting) {
  exec(*c, "DELETE FROM warehouse_events WHERE id = 1;"  // its products go with it
           "DELETE FROM orders WHERE id = 1; DELETE FROM offers WHERE id = 1; DELETE FROM warehouse_products WHERE id = 1;"
           "DELETE FROM warehouse_deliveries WHERE id = 1;");
  for (auto& [list, found] : lists())
    for (const char* typed : {"STRASSE", "strasse", "Straße"}) {
      SCOPED_TRACE(fmt::format("{}: {}", list, typed));
      EXPECT_EQ(found(typed), (std::set<std::string>{"STRASSE Polna", "Strasse Leśna"}));
    }
  expect_indexes_agree_with_their_recount();
}

}  // namespace
}  // namespace vestrano::db
