// The Offers page against a plain reading of the same page: every status
// tab, sort, page, channel set and search of a table of cases gives the rows,
// the total and the counts per status that the straightforward statements
// over v_offers (the full-text table joined, one COUNT, one GROUP BY) give,
// also after offers were changed, moved between statuses and deleted. The
// page's own statements may take any faster road, but never to another result.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <tuple>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db::offers {
namespace page_reference {
namespace {

using records::GetOffersParams;
using records::OfferStatusFilter;

constexpr std::int64_t kOwner = 1;
constexpr const char* kWords[] = {"kubek", "talerz", "łyżka", "miska", "dzbanek", "szklanka"};

// The page as the plain statements over the view read it (compiled once for
// all the pages of a list).
records::OffersPageData reference_page(Connection& conn, const GetOffersParams& p) {
  const auto status = records::offer_status_of(p.status);
  records::OffersPageData page;
  const std::int64_t limit = p.pageSize == 0 ? 1 : std::min<std::int64_t>(p.pageSize, 500);
  auto order = [&] {
    auto by = [](std::string_view column, SortFilterStatus s) {
      const auto* d = s == SortFilterStatus::Up ? "ASC" : "DESC";
      return fmt::format("ORDER BY {} {}, o.id {}", column, d, d);
    };
    if (p.tableFilters.price != SortFilterStatus::None) return by("o.price_minor", p.tableFilters.price);
    if (p.tableFilters.quantity != SortFilterStatus::None) return by("o.quantity", p.tableFilters.quantity);
    if (p.tableFilters.updatedAt != SortFilterStatus::None) return by("o.updated_at", p.tableFilters.updatedAt);
    return std::string("ORDER BY o.updated_at DESC, o.id DESC");
  }();
  auto rows_q = build_offers_filter_query(kOwner, p.channel, p.search, status);
  auto values = bind_values(rows_q.values);
  values.emplace_back(limit);
  values.emplace_back(static_cast<std::int64_t>(p.pageIndex) * limit);
  page.rows = query_row_list(conn,
                             fmt::format("SELECT{} {} {} {} LIMIT ? OFFSET ?", kOfferRowColumns, rows_q.from,
                                         rows_q.where(), order),
                             values, read_offer_row, Caching::Cached)
                  .value();
  page.total = static_cast<std::uint64_t>(
      query_one_row(conn, fmt::format("SELECT COUNT(*) {} {}", rows_q.from, rows_q.where()), bind_values(rows_q.values),
                    [](const Row& r) { return r.column_i64(0); }, Caching::Cached)
          .value());
  for (auto code : json::enum_values<OfferStatus>()) page.counts.byStatus[std::string(json::enum_text(code))] = 0;
  auto counts_q = build_offers_filter_query(kOwner, p.channel, p.search, std::nullopt);
  std::uint64_t all = 0;
  auto counts = query_row_list(
                    conn, fmt::format("SELECT o.status, COUNT(*) {} {} GROUP BY o.status", counts_q.from, counts_q.where()),
                    bind_values(counts_q.values),
                    [](const Row& r) -> Result<std::pair<std::string, std::int64_t>> {
                      return std::pair{r.column_text(0).value(), r.column_i64(1).value()};
                    },
                    Caching::Cached)
                    .value();
  for (const auto& [s, n] : counts) {
    page.counts.byStatus[s] += static_cast<std::uint64_t>(n);
    all += static_cast<std::uint64_t>(n);
  }
  page.counts.byStatus["all"] = all;
  return page;
}

class OffersPageReference : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    conn_.emplace(std::move(get_pooled_connection(db_).value()));
    testing::sign_in(conn(), kOwner);
    testing::sign_in(conn(), 2);
    // A platform stored in another case than the channel filters name it.
    accounts_ = {testing::add_account(conn(), kOwner, 11, "Allegro", "sklep"),
                 testing::add_account(conn(), kOwner, 12, "allegro", "outlet"),
                 testing::add_account(conn(), kOwner, 13, "erli", "sklep")};
    foreign_ = testing::add_account(conn(), 2, 21, "allegro", "sklep");
    std::mt19937 rng(5);
    const OfferStatus statuses[] = {OfferStatus::Active, OfferStatus::Active, OfferStatus::SoldOut,
                                    OfferStatus::Ended,  OfferStatus::Draft,  OfferStatus::OnHold,
                                    OfferStatus::Rejected};
    for (std::size_t a = 0; a < accounts_.size(); ++a) {
      std::vector<SyncedOffer> batch;
      for (int i = 0; i < 120; ++i) {
        SyncedOffer o;
        o.external_id = fmt::format("{}-{}", a, i);
        o.title = fmt::format("{} {} {}", kWords[rng() % std::size(kWords)], kWords[rng() % std::size(kWords)], i % 7);
        o.price_minor = static_cast<std::int64_t>(rng() % 20) * 100;  // ties on purpose
        o.quantity = static_cast<std::int64_t>(rng() % 6);
        o.status = statuses[rng() % std::size(statuses)];
        batch.push_back(std::move(o));
      }
      ASSERT_TRUE(save_synced_offers(conn(), kOwner, accounts_[a], batch).has_value());
    }
    ASSERT_TRUE(save_synced_offers(conn(), 2, foreign_, {[] {
                                     SyncedOffer o;
                                     o.external_id = "x";
                                     o.title = "kubek obcy";
                                     return o;
                                   }()})
                    .has_value());
    // Distinct update times, some shared.
    testing::exec(conn(), "UPDATE offers SET updated_at = printf('2026-06-%02dT10:00:00.000Z', 1 + id % 20)");
    // A job's base offer and a draft: never on the page.
    testing::exec(conn(), "INSERT INTO multi_listing_jobs (id, owner_id, status) VALUES (1, 1, 'pending')");
    testing::exec(conn(), fmt::format("INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, "
                                      "quantity) VALUES (9001, 1, {0}, 1, 'kubek bazowy', '', 1, 1);"
                                      "INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku,"
                                      " status, price_minor, quantity) VALUES (1, {0}, 1, 9001, 'kubek kopia', '',"
                                      " 'draft', 1, 1)",
                                      accounts_[1]));
  }
  Connection& conn() { return **conn_; }

  // The page read with `share` gives `plain`.
  void expect_page(const GetOffersParams& p, std::size_t share, const records::OffersPageData& plain) {
    SCOPED_TRACE(fmt::format("share {}", share));
    auto fast = fetch_offers_page(conn(), kOwner, p, share);
    ASSERT_TRUE(fast.has_value()) << fast.error().full_text();
    EXPECT_EQ(fast->total, plain.total);
    EXPECT_EQ(fast->counts.byStatus, plain.counts.byStatus);
    ASSERT_EQ(fast->rows.size(), plain.rows.size());
    for (std::size_t i = 0; i < plain.rows.size(); ++i)
      EXPECT_EQ(json::write_text(fast->rows[i]), json::write_text(plain.rows[i]));
  }

  void expect_same_as_reference() {
    std::vector<GetOffersParams> cases;
    const std::vector<std::vector<ShipmentChannel>> channel_sets = {
        {}, {{"allegro", "sklep"}}, {{"ALLEGRO", "outlet"}, {"Erli", "sklep"}}, {{"erli", "brak"}}};
    const std::vector<std::string> searches = {"", "kub", "łyż tal", "lyzka", "  miska  3 ", "zzz", "0-1"};
    for (auto status : json::enum_values<OfferStatusFilter>())
      for (int sort = 0; sort < 7; ++sort) {
        GetOffersParams p;
        p.status = status;
        p.pageSize = sort == 6 ? 7 : 25;
        p.pageIndex = static_cast<std::uint32_t>(sort % 3);
        auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
        if (sort == 1 || sort == 2) p.tableFilters.price = dir;
        if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
        if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
        p.channel = channel_sets[static_cast<std::size_t>(sort) % channel_sets.size()];
        p.search = searches[static_cast<std::size_t>(sort + static_cast<int>(status)) % searches.size()];
        cases.push_back(p);
      }
    for (const auto& channels : channel_sets)
      for (const auto& search : searches) {
        GetOffersParams p;
        p.pageSize = 500;
        p.channel = channels;
        p.search = search;
        cases.push_back(p);
      }
    // A search is read both ways (looking its found offers up, and over the
    // list's indexes with the status ids the connection keeps, read the
    // first time and reused after), and inside a transaction, where nothing
    // is kept.
    const std::size_t shares[] = {kSearchBroadShare, 0, SIZE_MAX, SIZE_MAX};
    for (const auto& p : cases) {
      SCOPED_TRACE(json::write_text(p));
      const auto plain = reference_page(conn(), p);
      for (auto share : shares) expect_page(p, share, plain);
      if (p.search.empty()) continue;
      testing::exec(conn(), "BEGIN");
      expect_page(p, SIZE_MAX, plain);
      testing::exec(conn(), "ROLLBACK");
    }
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::vector<std::int64_t> accounts_;
  std::int64_t foreign_ = 0;
};

TEST_F(OffersPageReference, EveryFilterSortPageAndSearchGivesThePlainReading) { expect_same_as_reference(); }

TEST_F(OffersPageReference, CountsFollowChangedMovedAndDeletedOffers) {
  // Read once first, so that the connection keeps status ids of the data
  // before the changes.
  expect_same_as_reference();
  // A second sync with other statuses and titles, deletions, and a whole account gone.
  std::vector<SyncedOffer> changed;
  for (int i = 0; i < 60; ++i) {
    SyncedOffer o;
    o.external_id = fmt::format("0-{}", i * 2);
    o.title = fmt::format("czajnik {}", i);
    o.price_minor = 5;
    o.status = i % 2 ? OfferStatus::Ended : OfferStatus::SyncError;
    changed.push_back(std::move(o));
  }
  ASSERT_TRUE(save_synced_offers(conn(), kOwner, accounts_[0], changed).has_value());
  testing::exec(conn(), "DELETE FROM offers WHERE owner_id = 1 AND external_id LIKE '1-1%'");
  testing::exec(conn(), fmt::format("DELETE FROM accounts WHERE id = {}", accounts_[2]));
  // A draft that leaves its job joins the main list.
  testing::exec(conn(), "UPDATE offers SET job_id = NULL, template_offer_id = NULL WHERE title = 'kubek kopia'");
  expect_same_as_reference();
  EXPECT_EQ(testing::scalar(conn(), "SELECT COUNT(*) FROM offer_status_counts WHERE n < 0"), 0);
}

// The ids of each status outlive changes of price, stock and text (which
// move the list's mark), and are read again after any change of which offers
// the list holds or of their statuses, made on another connection: each
// change in turn, and after each a broad search (over the kept ids) gives
// the plain reading.
TEST_F(OffersPageReference, KeptStatusIdsFollowEveryChangeOfAnotherConnection) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  std::vector<GetOffersParams> cases;
  for (auto status : {OfferStatusFilter::All, OfferStatusFilter::Active, OfferStatusFilter::Ended})
    for (const char* search : {"kub", "łyż tal", "lyzka"}) {
      GetOffersParams p;
      p.status = status;
      p.search = search;
      p.pageSize = 50;
      cases.push_back(p);
    }
  auto expect_plain = [&] {
    for (const auto& p : cases) {
      SCOPED_TRACE(json::write_text(p));
      expect_page(p, SIZE_MAX, reference_page(conn(), p));
    }
  };
  const auto version = [&] { return testing::scalar(conn(), "SELECT n FROM offer_status_ids_version"); };
  expect_plain();
  struct Change {
    std::string sql;
    bool moves_version;
  };
  const Change changes[] = {
      {"UPDATE offers SET quantity = quantity + 3, price_minor = price_minor + 1 WHERE owner_id = 1", false},
      {"UPDATE offers SET title = 'kubek nowy' WHERE external_id = '0-5'", false},
      {"UPDATE offers SET status = 'ended' WHERE owner_id = 1 AND status = 'active' AND id % 3 = 0", true},
      {"UPDATE offers SET status = status WHERE owner_id = 1", false},
      {"DELETE FROM offers WHERE owner_id = 1 AND external_id LIKE '2-1%'", true},
      {fmt::format("INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity) "
                   "VALUES (1, {}, 'kubek dodany', '', 'active', 100, 1)",
                   accounts_[0]),
       true},
      {"UPDATE offers SET job_id = NULL, template_offer_id = NULL WHERE title = 'kubek kopia'", true},
      {"UPDATE offers SET job_id = 1, template_offer_id = 9001 WHERE title = 'kubek kopia'", true},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.sql);
    const auto before = version();
    ASSERT_TRUE((*other)->execute(change.sql).has_value());
    EXPECT_EQ(version() != before, change.moves_version);
    expect_plain();
  }
}

// Every page of every sort, tab and channel set, visited as a seller pages
// through the list (in turn both ways, jumps, the last page, past the end),
// gives the plain reading's rows; so does the next page after offers changed
// between two pages, on this connection or another.
TEST_F(OffersPageReference, EveryPageReadInAnyOrderGivesThePlainReading) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const std::vector<std::vector<ShipmentChannel>> channel_sets = {{}, {{"allegro", "outlet"}, {"Erli", "sklep"}}};
  int changes = 0;
  for (auto status : {OfferStatusFilter::All, OfferStatusFilter::Active, OfferStatusFilter::Rejected})
    for (int sort = 0; sort < 7; ++sort)
      for (const auto& channels : channel_sets) {
        GetOffersParams p;
        p.status = status;
        p.pageSize = 9;
        p.channel = channels;
        auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
        if (sort == 1 || sort == 2) p.tableFilters.price = dir;
        if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
        if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
        const auto pages = (reference_page(conn(), p).total + p.pageSize - 1) / p.pageSize;
        // A change between two pages: an offer's price, stock and time, or
        // its status, moves it within the list or out of the tab.
        testing::expect_pages_across_a_change(
            pages,
            [&](std::uint64_t index) {
              p.pageIndex = static_cast<std::uint32_t>(index);
              SCOPED_TRACE(json::write_text(p));
              expect_page(p, kSearchBroadShare, reference_page(conn(), p));
            },
            [&] {
              auto& writer = ++changes % 2 ? conn() : **other;
              ASSERT_TRUE(writer
                              .execute(changes % 3 ? "UPDATE offers SET price_minor = price_minor + 700, quantity = 9, "
                                                     "updated_at = '2026-06-30T10:00:00.000Z' WHERE id IN "
                                                     "(SELECT id FROM offers WHERE owner_id = 1 ORDER BY id LIMIT 3 OFFSET ?1)"
                                                   : "UPDATE offers SET status = 'ended' WHERE id IN "
                                                     "(SELECT id FROM offers WHERE owner_id = 1 ORDER BY id LIMIT 5 OFFSET ?1)",
                                       {changes * 7})
                              .has_value());
            });
        if (HasFatalFailure()) return;
      }
}

// Every combination of the list's filters (status tab, sort and direction,
// channel set, search), each list paged forward, backward and by jumps, a
// page of each list in turn on one connection, gives the plain reading's
// pages; a search's pages in turn over the list's indexes (from the found
// offers known), by looking its found offers up, and as the list chooses.
// The lists below: every tab, each with seven sorts, two channel sets,
// searched and not; a part of them a test, so that each stays short.
constexpr std::size_t kCombinedLists = 8 * 7 * 2 * 2, kCombinedParts = 10;
class OffersPageReferenceInGroups : public OffersPageReference, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OffersPageReferenceInGroups, EveryCombinationOfFiltersPagedInTurnGivesThePlainReading) {
  // As many known lists as the lists paged at a time, and a few rows of
  // each (64 and 256 in the program): the next lists start the known ones
  // afresh, and a list's known rows start afresh as it is paged.
  ListTunings tunings = conn().list_tunings();
  tunings.page_position_shapes = 24;
  tunings.page_position_rows = 8;
  conn().set_list_tunings(tunings);
  const std::vector<std::vector<ShipmentChannel>> channel_sets = {{}, {{"allegro", "outlet"}, {"Erli", "sklep"}}};
  const std::vector<std::string> searches = {"", "łyż tal"};
  const auto groups = testing::paged_groups_part(kCombinedLists, GetParam(), kCombinedParts);
  std::vector<testing::PagedList> lists;
  for (auto status : json::enum_values<OfferStatusFilter>())
    for (int sort = 0; sort < 7; ++sort)
      for (const auto& channels : channel_sets)
        for (const auto& search : searches) {
          if (!groups.holds(lists.size())) {
            lists.emplace_back();
            continue;
          }
          GetOffersParams p;
          p.status = status;
          p.channel = channels;
          p.search = search;
          auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
          if (sort == 1 || sort == 2) p.tableFilters.price = dir;
          if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
          if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
          // The whole list's plain reading (the fixture's lists fit one
          // page of 500), each page a part of it.
          p.pageSize = 500;
          auto all = std::make_shared<const records::OffersPageData>(reference_page(conn(), p));
          ASSERT_LT(all->total, 500u);
          p.pageSize = static_cast<std::uint32_t>(30 + lists.size() % 7);
          const auto pages = (all->total + p.pageSize - 1) / p.pageSize;
          lists.push_back({json::write_text(p), pages, [this, p, all, read = 0](std::uint64_t index) mutable {
                             p.pageIndex = static_cast<std::uint32_t>(index);
                             auto plain = *all;
                             plain.rows = testing::page_of(all->rows, index, p.pageSize);
                             const std::size_t shares[] = {kSearchBroadShare, SIZE_MAX, 0};
                             expect_page(p, shares[read++ % std::size(shares)], plain);
                           }});
        }
  ASSERT_EQ(lists.size(), kCombinedLists);
  testing::expect_lists_paged(conn(), lists, groups);
}
INSTANTIATE_TEST_SUITE_P(Parts, OffersPageReferenceInGroups, ::testing::Range(std::size_t{0}, kCombinedParts));

// What the connection knows of the list's rows, also of a searched list,
// outlives writes of other data and of the offers' other columns (an error,
// drafts of a job), and goes with every change that can move an offer in or
// out of a list or along its order (also of the accounts a channel filter
// names, and of the texts a search finds offers by), made on this connection
// or on another: after each change, pages around the middle of every sort
// and search (read from the positions known before it, where they still
// hold) give the plain reading.
// Each sort of the plain lists and of the searched ones, and each quarter
// of the changes, in a test of its own, so that each stays short.
constexpr int kChangeParts = 4;
class OffersPageReferenceKnownPositions : public OffersPageReference,
                                          public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(OffersPageReferenceKnownPositions, OutliveOtherChangesAndGoWithEveryChangeThatCanMoveAnOffer) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const auto [list, part] = GetParam();
  const bool searched = list >= 7;
  std::vector<GetOffersParams> cases;
  {
    const int sort = list % 7;
    GetOffersParams p;
    p.status = sort % 3 == 1 ? OfferStatusFilter::Active : OfferStatusFilter::All;
    p.pageSize = 9;
    if (sort % 2) p.channel = {{"allegro", "outlet"}, {"Erli", "sklep"}};
    auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
    if (sort == 1 || sort == 2) p.tableFilters.price = dir;
    if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
    if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
    // Searched: broad (walked over the sort's index) and narrow.
    if (searched) {
      p.channel = {};
      p.search = sort % 2 ? "kub" : "łyż tal";
    }
    cases.push_back(p);
  }
  auto walk = [&] {
    for (auto p : cases) {
      const auto pages = (reference_page(conn(), p).total + p.pageSize - 1) / p.pageSize;
      for (auto index : {pages / 2, pages / 2 + 1, pages / 2 - (pages > 1 ? 1 : 0), pages - (pages > 0 ? 1 : 0),
                         std::uint64_t{1}, pages}) {
        p.pageIndex = static_cast<std::uint32_t>(index);
        SCOPED_TRACE(json::write_text(p));
        expect_page(p, kSearchBroadShare, reference_page(conn(), p));
      }
    }
  };
  const std::vector<testing::ListChange> changes = {
      {"INSERT OR REPLACE INTO app_settings (key, value) VALUES ('tick', '1')", false},
      {"UPDATE offers SET error_message = 'x' WHERE id % 3 = 0", false},
      {"UPDATE offers SET title = 'kubek nowy' WHERE id % 3 = 0", true},
      {"UPDATE offers SET sku = 'łyżka-1' WHERE id % 4 = 0", true},
      {"UPDATE offers SET price_minor = price_minor, quantity = quantity, updated_at = updated_at, status = status",
       false},
      {"UPDATE offers SET price_minor = price_minor + 1, quantity = 7 WHERE job_id IS NOT NULL", false},
      {"UPDATE offers SET price_minor = price_minor + 300 WHERE id % 7 = 0", true},
      {"UPDATE offers SET quantity = quantity + 2 WHERE id % 5 = 0", true},
      {"UPDATE offers SET updated_at = '2026-06-30T10:00:00.000Z' WHERE id % 11 = 0", true},
      {"UPDATE offers SET status = 'ended' WHERE status = 'active' AND id % 4 = 0", true},
      {fmt::format("UPDATE offers SET account_id = {} WHERE account_id = {} AND id % 3 = 1", accounts_[1],
                   accounts_[0]),
       true},
      {"UPDATE accounts SET account = 'outlet-2' WHERE account = 'outlet'", true},
      {"UPDATE accounts SET account = 'outlet' WHERE account = 'outlet-2'", true},
      {"UPDATE accounts SET access_token = 't'", false},
      {"DELETE FROM offers WHERE owner_id = 1 AND id % 13 = 0 AND job_id IS NULL", true},
      {fmt::format("INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity, updated_at) "
                   "VALUES (1, {}, 'kubek dodany', '', 'active', 700, 3, '2026-06-10T10:00:00.000Z')",
                   accounts_[1]),
       true},
      {"UPDATE offers SET job_id = NULL, template_offer_id = NULL WHERE title = 'kubek kopia'", true},
  };
  const auto n = changes.size(), parts = static_cast<std::size_t>(kChangeParts), at = static_cast<std::size_t>(part);
  testing::expect_positions_follow_changes(conn(), **other, "offers", changes, walk, n * at / parts,
                                           n * (at + 1) / parts);
}
INSTANTIATE_TEST_SUITE_P(PlainAndSearched, OffersPageReferenceKnownPositions,
                         ::testing::Combine(::testing::Range(0, 14), ::testing::Range(0, kChangeParts)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           const int list = std::get<0>(info.param);
                           return std::string(list >= 7 ? "searched" : "plain") + std::to_string(list % 7) +
                                  "_changes_part" + std::to_string(std::get<1>(info.param));
                         });

// The pages of a broad search (paged over the list's indexes, from the
// nearest found offer the connection knows, or from the nearer end of the
// found offers; or by looking the found offers up), visited as a seller pages through them (in turn both ways,
// jumps, the last page, past the end), give the plain reading's rows under
// every tab and sort (prices and times shared by many offers: the id
// decides); so do the next pages after offers changed between two pages, in
// their place or in what the search finds, on this connection or another.
// One status tab and sort per test (seven sorts of each tab), so that each
// stays short.
constexpr OfferStatusFilter kBroadSearchTabs[] = {OfferStatusFilter::All, OfferStatusFilter::Active,
                                                  OfferStatusFilter::Rejected};
constexpr int kBroadSearchSorts = 7;
class OffersPageReferenceByTab : public OffersPageReference, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OffersPageReferenceByTab, EveryPageOfABroadSearchReadInAnyOrderGivesThePlainReading) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const auto status = kBroadSearchTabs[GetParam() / kBroadSearchSorts];
  const int sort = static_cast<int>(GetParam() % kBroadSearchSorts);
  // The changes are numbered on from the tabs and sorts before, so that each
  // meets the writer and the kind of change it met with all in one test.
  int changes = static_cast<int>(GetParam());
  // Two searches paged in turn: what is known of one is never taken for the other.
  std::vector<std::pair<GetOffersParams, std::uint64_t>> searches;
  for (const char* search : {"kub", "łyż tal"}) {
    GetOffersParams p;
    p.status = status;
    p.pageSize = sort == 6 ? 4 : 7;
    p.search = search;
    auto dir = sort % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
    if (sort == 1 || sort == 2) p.tableFilters.price = dir;
    if (sort == 3 || sort == 4) p.tableFilters.quantity = dir;
    if (sort == 5 || sort == 6) p.tableFilters.updatedAt = dir;
    searches.emplace_back(p, (reference_page(conn(), p).total + p.pageSize - 1) / p.pageSize);
  }
  auto expect_pages = [&](auto pick) {
    for (std::size_t step = 0;; ++step) {
      bool any = false;
      for (auto& [p, pages] : searches) {
        const auto indexes = pick(pages);
        if (step >= indexes.size()) continue;
        any = true;
        p.pageIndex = static_cast<std::uint32_t>(indexes[step]);
        SCOPED_TRACE(json::write_text(p));
        // In turn over the indexes, by looking the found offers up
        // (whose page ends the next walk starts from), either way, and
        // under a share that only the first page meets (a deeper page
        // walks only while that costs less than the lookups).
        const std::size_t shares[] = {SIZE_MAX, 0, kSearchBroadShare, 4};
        expect_page(p, shares[step % std::size(shares)], reference_page(conn(), p));
      }
      if (!any) break;
    }
  };
  expect_pages([](std::uint64_t pages) { return testing::page_walk(pages); });
  expect_pages([](std::uint64_t pages) { return std::vector<std::uint64_t>{pages / 2}; });
  auto& writer = ++changes % 2 ? conn() : **other;
  const char* change =
      changes % 3 == 0   ? "UPDATE offers SET price_minor = price_minor + 700, quantity = 9, "
                           "updated_at = '2026-06-30T10:00:00.000Z' WHERE id IN "
                           "(SELECT id FROM offers WHERE owner_id = 1 ORDER BY id LIMIT 3 OFFSET ?1)"
      : changes % 3 == 1 ? "UPDATE offers SET status = 'ended' WHERE id IN "
                           "(SELECT id FROM offers WHERE owner_id = 1 ORDER BY id LIMIT 5 OFFSET ?1)"
                         : "UPDATE offers SET title = 'czajnik' WHERE id IN "
                           "(SELECT id FROM offers WHERE owner_id = 1 AND title LIKE 'kub%' ORDER BY id "
                           "LIMIT 4 OFFSET ?1)";
  ASSERT_TRUE(writer.execute(change, {changes % 20}).has_value());
  expect_pages([](std::uint64_t pages) {
    return std::vector<std::uint64_t>{pages / 2 + 1, pages / 2 - (pages > 1 ? 1 : 0), pages - (pages > 0 ? 1 : 0)};
  });
}
INSTANTIATE_TEST_SUITE_P(TabsAndSorts, OffersPageReferenceByTab,
                         ::testing::Range(std::size_t{0}, std::size(kBroadSearchTabs) * kBroadSearchSorts),
                         [](const auto& info) {
                           return fmt::format("{}_sort{}",
                                              json::enum_text(kBroadSearchTabs[info.param / kBroadSearchSorts]),
                                              info.param % kBroadSearchSorts);
                         });

}  // namespace
}  // namespace page_reference
}  // namespace vestrano::db::offers
