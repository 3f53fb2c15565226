// The offer candidates page against the plain statements over the candidates
// view (count and OFFSET): the same totals, free totals and rows on every
// page, with channels, exclusions and searches (of words and of digits,
// which also match EANs), with an EAN put first, titles that tie or differ
// in a Polish letter, after changes between two pages and beside another
// connection's open write; and the kept candidate counts and EANs against
// the offers and the EAN view after every kind of write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/migrations/migrations.hpp"
#include "db/repository/warehouse/warehouse_import.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/sqlite.hpp"
#include "param_names.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

// `text` as an SQL string literal.
std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

// Owner 1's accounts 1 to 3 (one with its platform in capitals), owner 2's 4.
constexpr const char* kAccounts =
    "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES"
    " (1, 1, 1, 'allegro', 'sklep'), (2, 1, 2, 'Allegro', 'outlet'), (3, 1, 3, 'erli', 'sklep'),"
    " (4, 2, 4, 'erli', 'inny')";

// The kept counts and the same counted from the offers, as "owner,account,linked,n;...".
std::string kept_counts(Connection& c) {
  return text_scalar(c,
                     "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT owner_id || ',' || account_id || ',' ||"
                     " linked || ',' || n AS k FROM warehouse_offer_candidate_counts WHERE n <> 0 ORDER BY k)");
}
std::string counted(Connection& c) {
  return text_scalar(
      c,
      "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT owner_id || ',' || account_id || ',' || linked || ','"
      " || n AS k FROM (SELECT o.owner_id, o.account_id, EXISTS (SELECT 1 FROM warehouse_product_offers l"
      " WHERE l.owner_id = o.owner_id AND l.offer_id = o.id) AS linked, count(*) AS n FROM offers o"
      " WHERE o.job_id IS NULL AND o.status = 'active' GROUP BY 1, 2, 3) ORDER BY k)");
}

// The candidates' kept EANs and the view's, as "id:ean;..." ("-" for none).
std::string kept_eans(Connection& c) {
  return text_scalar(c,
                     "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT id || ':' || coalesce(ean, '-') AS k"
                     " FROM warehouse_offer_candidate_keys ORDER BY id)");
}
std::string view_eans(Connection& c) {
  return text_scalar(c,
                     "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT offer_id || ':' || coalesce(ean, '-') AS k"
                     " FROM v_warehouse_offer_candidates ORDER BY offer_id)");
}

// The candidates' kept flags of a product link and the view's links, as
// "id:0|1;...".
std::string kept_links(Connection& c) {
  return text_scalar(c,
                     "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT id || ':' || linked AS k"
                     " FROM warehouse_offer_candidate_keys ORDER BY id)");
}
std::string view_links(Connection& c) {
  return text_scalar(c,
                     "SELECT coalesce(group_concat(k, ';'), '') FROM (SELECT offer_id || ':' ||"
                     " (json_array_length(linked_products) > 0) AS k FROM v_warehouse_offer_candidates"
                     " ORDER BY offer_id)");
}

class WarehouseCandidates : public testing::OwnersDbTest {
 protected:
  // A key kept every 64th row and EAN ranges narrow up to 90 candidates (512
  // and 256 in the program): lists of a few hundred offers page from kept
  // keys of both ends and meet narrow, wide and broad ranges of digits as
  // lists of thousands do.
  WarehouseCandidates() {
    tunings_.warehouse_page_key_step = 64;
    tunings_.warehouse_narrow_ean_range = 90;
  }
  void SetUp() override {
    OwnersDbTest::SetUp();
    exec(conn(), kAccounts);
    exec(conn(), "INSERT INTO multi_listing_jobs (id, owner_id) VALUES (1, 1)");
  }

  // `n` offers over the accounts: titles that repeat, differ in case or a
  // Polish letter; one in seven not active, a few of a listing job; EANs on
  // the Erli account, products with some of them, and links: one product,
  // a bundle of two pieces of one product, or two products.
  void seed(int n, std::uint32_t seed) {
    const char* const titles[] = {"Kubek", "kubek", "Łyżka", "Lyzka", "Żółw", "Talerz biały", "talerz"};
    std::mt19937 rng(seed);
    exec(conn(), "BEGIN");
    for (int p = 0; p < 40; ++p)
      exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, ean) VALUES (1, 'Produkt {}', {})", p,
                               p < 20 ? fmt::format("'59{}'", p) : "NULL"));
    for (int i = 0; i < n; ++i) {
      const std::int64_t account = i % 13 == 6 ? 4 : 1 + static_cast<std::int64_t>(rng() % 3);
      const std::int64_t owner = account == 4 ? 2 : 1;
      const bool job = i % 29 == 3 && owner == 1;
      auto inserted = conn().execute(
          "INSERT INTO offers (owner_id, account_id, external_id, job_id, title, sku, status, price_minor, quantity)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 100, ?8)",
          {owner, account, job ? Param() : Param(fmt::format("E{}", i)), job ? Param(std::int64_t{1}) : Param(),
           std::string_view(titles[rng() % 7]), i % 3 == 0 ? std::string() : fmt::format("SKU-{}", i % 50),
           job ? Param() : Param(std::string_view(rng() % 7 == 0 ? "ended" : "active")),
           static_cast<std::int64_t>(rng() % 9)},
          Caching::Cached);
      ASSERT_TRUE(inserted.has_value()) << inserted.error().full_text();
      const auto id = conn().last_insert_rowid();
      if (account == 3 && rng() % 2 == 0)
        exec(conn(), fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 1, '{{\"ean\":\"59{}\"}}')",
                                 id, rng() % 30));
      if (owner == 1 && !job && rng() % 4 == 0) {
        const auto product = 1 + rng() % 40;
        const auto kind = rng() % 3;
        link(product, id);
        if (kind > 0) link(kind == 1 ? product : 1 + (product % 40), id);
      }
    }
    // More EANs, as each marketplace stores them: Allegro parameters (with
    // white space around; two different values or a set of two pieces give
    // none), one EAN on many offers, EANs that go on past their digits,
    // another owner's; and titles with the digits of EANs.
    exec(conn(), R"sql(
      INSERT INTO offer_details (offer_id, owner_id, data)
      SELECT id, owner_id, data FROM (
        SELECT o.id, o.owner_id, CASE
          WHEN o.account_id IN (1, 2) AND o.id % 11 = 1 THEN json_object('parameters', json_array(json_object(
            'id', '225693', 'values', json_array(' 59' || (o.id % 30) || ' '))))
          WHEN o.account_id IN (1, 2) AND o.id % 11 = 2 THEN json_object('parameters', json_array(json_object(
            'id', 225693, 'values', json_array('59' || (o.id % 7), '59' || (o.id % 7 + 1)))))
          WHEN o.account_id IN (1, 2) AND o.id % 11 = 3 THEN json_object('productSet', json_array(json_object(
            'quantity', json_object('value', 2), 'product', json_object('parameters', json_array(json_object(
            'id', '225693', 'values', json_array('5917')))))))
          WHEN o.account_id IN (1, 2) AND o.id % 11 IN (4, 5) THEN json_object('productSet', json_array(json_object(
            'product', json_object('parameters', json_array(json_object('id', '225693', 'values',
            json_array('595')))))))
          WHEN o.account_id = 3 AND o.id % 11 = 6 THEN json_object('ean', '5912' || char(65 + o.id % 3))
          WHEN o.account_id = 4 AND o.id % 3 = 0 THEN json_object('ean', '5912')
          END AS data
        FROM offers o WHERE NOT EXISTS (SELECT 1 FROM offer_details d WHERE d.offer_id = o.id))
      WHERE data IS NOT NULL;
      UPDATE offers SET title = title || ' 59' || (id % 30) WHERE id % 17 = 8;
    )sql");
    exec(conn(), "COMMIT");
  }
  void link(std::uint64_t product, std::int64_t offer) {
    exec(conn(), fmt::format("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, {}, {})",
                             product, offer));
  }

  // The plain page: counted over the view, then its rows by OFFSET. With
  // `counted`, the counts of the same search and filters read before, with
  // no write since (the same statements give the same numbers on every page).
  records::OfferCandidatesPage plain(Connection& c, const records::GetOfferCandidatesParams& params,
                                     const records::OfferCandidatesPage* counted = nullptr) {
    std::string where = "c.owner_id = 1";
    if (!params.channels.empty()) {
      where += " AND (lower(c.platform), c.account) IN (VALUES ";
      for (std::size_t i = 0; i < params.channels.size(); ++i)
        where += fmt::format("{}('{}', '{}')", i ? ", " : "", params.channels[i].platform, params.channels[i].account);
      where += ")";
    }
    if (!params.excludeOfferIds.empty())
      where += fmt::format(" AND c.offer_id NOT IN ({})", fmt::join(params.excludeOfferIds, ", "));
    // A search: every word a prefix in the offers' full-text index, or for
    // a word of digits the EAN equal to it or starting with it.
    for (const auto& word : split_unicode_whitespace(params.search)) {
      where += " AND (c.offer_id IN (SELECT rowid FROM offers_fts WHERE offers_fts MATCH " +
               sql_text(fts_prefix_term(word)) + ")";
      if (std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        where += " OR c.ean = " + sql_text(word) + " OR c.ean LIKE " + sql_text(word + "%");
      where += ")";
    }
    records::OfferCandidatesPage page;
    if (counted) {
      page.total = counted->total;
      page.freeTotal = counted->freeTotal;
    } else {
      page.total =
          static_cast<std::uint64_t>(scalar(c, "SELECT count(*) FROM v_warehouse_offer_candidates c WHERE " + where));
      page.freeTotal = static_cast<std::uint64_t>(
          scalar(c, "SELECT count(*) FROM v_warehouse_offer_candidates c WHERE " + where +
                        " AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = c.owner_id"
                        " AND l.offer_id = c.offer_id)"));
    }
    const std::int64_t size = params.pageSize == 0 ? 1 : std::min<std::int64_t>(params.pageSize, 200);
    const OfferCandidateLabels labels{"konto", "powiązane", "produkt"};
    const std::string order = params.ean && !params.ean->empty()
                                  ? "CASE WHEN c.ean = " + sql_text(*params.ean) + " THEN 0 ELSE 1 END, c.title, c.offer_id"
                                  : "c.title, c.offer_id";
    page.rows = value_of(query_row_list(
        c,
        "SELECT c.offer_id, c.title, c.thumbnail_url, c.channel, c.price_minor, c.currency, c.quantity, c.ean, c.sku,"
        " c.url, c.linked_products, " VESTRANO_EAN_PRODUCT("c.owner_id", "c.ean")
        " FROM v_warehouse_offer_candidates c WHERE " + where + " ORDER BY " + order + " LIMIT ?1 OFFSET ?2",
        {size, size * static_cast<std::int64_t>(params.pageIndex)},
        [&labels](const Row& row) { return read_offer_candidate_row(row, labels); },
        Caching::Cached));  // the same statement for every page of a list
    return page;
  }
  void expect_page(Connection& c, const records::GetOfferCandidatesParams& params, const std::string& step,
                   const records::OfferCandidatesPage* counted = nullptr) {
    auto page = value_of(query_warehouse_offer_candidates_page(c, 1, params));
    auto expected = plain(c, params, counted);
    EXPECT_EQ(page.total, expected.total) << step;
    EXPECT_EQ(page.freeTotal, expected.freeTotal) << step;
    std::vector<std::int64_t> got, want;
    for (const auto& row : page.rows) got.push_back(row.offerId);
    for (const auto& row : expected.rows) want.push_back(row.offerId);
    EXPECT_EQ(got, want) << step << " page " << params.pageIndex << " of " << params.pageSize;
    EXPECT_TRUE(page.rows == expected.rows) << step << " page " << params.pageIndex;
  }

  // The filters: none, two channels (one written as stored in capitals), a
  // channel of no account, exclusions (repeated ids, another owner's offer,
  // a job's and an inactive one), and a channel with exclusions.
  std::vector<records::GetOfferCandidatesParams> filters() {
    const std::vector<std::int64_t> excluded = {5, 5, 8, 19, 40, 41, 42, 77, 700, 1201, 99999};
    return {{"", 50, 0, {}, std::nullopt, {}},
            {"", 50, 0, {{"allegro", "sklep"}, {"allegro", "outlet"}}, std::nullopt, {}},
            {"", 50, 0, {{"erli", "nikt"}}, std::nullopt, {}},
            {"", 50, 0, {}, std::string(), excluded},
            {"", 50, 0, {{"erli", "sklep"}}, std::nullopt, excluded}};
  }
  void expect_every_page(Connection& c, const std::string& step, std::uint32_t seed, std::string_view search = "",
                         std::optional<std::string> ean = std::nullopt) {
    for (auto params : filters()) {
      params.search = std::string(search);
      if (ean) params.ean = ean;
      const auto counted = plain(c, params);
      for (std::uint32_t size : {50u, 37u}) {
        params.pageSize = size;
        const auto pages = static_cast<std::uint32_t>(counted.total / size) + 2;  // one past the end
        std::vector<std::uint32_t> order(pages);
        for (std::uint32_t i = 0; i < pages; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed + size));
        for (auto index : order) {
          params.pageIndex = index;
          expect_page(c, params, step + " [" + params.search + "] [" + params.ean.value_or("") + "]", &counted);
        }
      }
    }
  }

  // Searches in another case, without or with Polish letters, of word
  // starts, of two words in either order, of the SKU, the external id and
  // EANs (digits), of text that is no word, and of nothing found. Digits:
  // an EAN's start, a whole EAN (one that goes on past its digits too),
  // digits longer than any EAN, digits of titles, SKUs and external ids,
  // two words of digits that start one another or not, the same twice,
  // more words of digits than are spread into parts, digits with words.
  static constexpr const char* kSearches[] = {
      "kubek", "KUBEK", "kub",   "k",      "łyżka",  "ŁYŻKA",   "lyżk",      "żółw",        "zolw",
      "ZÓŁ",   "bia talerz", "talerz BIAŁY", "SKU-1", "sku 4", "E12", "e1 kubek", "59",         "5912",
      "kubek 59", "12", "nic", "-", "kubek -", "\"", "o'reilly", " \t ",
      "5",     "595",  "5917", "59170", "5912 59", "59 12", "12 12", "1 2 3 4 5", "59 5 595 5912 1",
      "kubek 5912", "5912 talerz 59", "e12 5912", "sku 595", "0"};
  // Every search, or part `part` of `parts` of them.
  void expect_every_search(Connection& c, const std::string& step, std::size_t part = 0, std::size_t parts = 1) {
    const std::size_t n = std::size(kSearches);
    for (std::size_t i = n * part / parts; i < n * (part + 1) / parts; ++i) expect_every_page(c, step, 5, kSearches[i]);
  }
};

// More than two spans of kept keys, so pages start from kept keys from both
// ends of the title order.
TEST_F(WarehouseCandidates, EveryPageOfEveryFilterIsThePlainOne) {
  seed(500, 3);
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1"),
            static_cast<std::int64_t>(5 * tunings_.warehouse_page_key_step));
  expect_every_page(conn(), "seeded", 1);
  // From the last page back, as a seller pages from the end.
  auto params = filters()[0];
  const auto pages = static_cast<std::uint32_t>(plain(conn(), params).total / 50) + 1;
  for (auto index = pages; index-- > 0;) {
    params.pageIndex = index;
    expect_page(conn(), params, "backwards");
  }
}

// Every combination of the list's filters (channels, exclusions, a search of
// words or of digits, an EAN put first), each list paged forward, backward
// and by jumps, a page of each list in turn on one connection, gives the
// plain reading's pages.
// The lists below: five filters, three searches, with an EAN first and
// without; a part of them a test, so that each stays short.
constexpr std::size_t kCombinedLists = 5 * 3 * 2, kCombinedParts = 2;
class WarehouseCandidatesInGroups : public WarehouseCandidates, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WarehouseCandidatesInGroups, EveryCombinationOfFiltersPagedInTurnGivesThePlainReading) {
  // A key kept every eighth row: the filtered and searched lists of a few
  // dozen offers page from kept keys too.
  ListTunings tunings = conn().list_tunings();
  tunings.warehouse_page_key_step = 8;
  conn().set_list_tunings(tunings);
  seed(300, 47);
  const auto groups = testing::paged_groups_part(kCombinedLists, GetParam(), kCombinedParts);
  std::vector<testing::PagedList> lists;
  for (auto params : filters())
    for (const char* search : {"", "kub", "59"})
      for (const std::optional<std::string>& ean : {std::optional<std::string>(), std::optional<std::string>("5912")}) {
        if (!groups.holds(lists.size())) {
          lists.emplace_back();
          continue;
        }
        params.search = search;
        params.ean = ean;
        params.pageSize = 7 + static_cast<std::uint32_t>(lists.size() % 5);
        const auto pages = (plain(conn(), params).total + params.pageSize - 1) / params.pageSize;
        // Each page's plain reading, read once for both rounds.
        auto plains = std::make_shared<std::map<std::uint64_t, records::OfferCandidatesPage>>();
        lists.push_back({json::write_text(params), pages, [this, params, plains](std::uint64_t index) mutable {
                           params.pageIndex = static_cast<std::uint32_t>(index);
                           auto at = plains->find(index);
                           if (at == plains->end()) at = plains->emplace(index, plain(conn(), params)).first;
                           auto page = value_of(query_warehouse_offer_candidates_page(conn(), 1, params));
                           EXPECT_EQ(page.total, at->second.total);
                           EXPECT_EQ(page.freeTotal, at->second.freeTotal);
                           EXPECT_TRUE(page.rows == at->second.rows);
                         }});
      }
  ASSERT_EQ(lists.size(), kCombinedLists);
  testing::expect_lists_paged(conn(), lists, groups);
}
INSTANTIATE_TEST_SUITE_P(Parts, WarehouseCandidatesInGroups, ::testing::Range(std::size_t{0}, kCombinedParts));

// A search pages what it found and an EAN put first pages the view; every
// page (and one past the end) is the plain statement's, rows and counts.
TEST_F(WarehouseCandidates, SearchedAndEanFirstPagesAreThePlainOnes) {
  seed(600, 5);
  const std::string search_where =
      " AND c.offer_id IN (SELECT rowid FROM offers_fts WHERE offers_fts MATCH '\"lyzka\"*')"
      " AND (lower(c.platform), c.account) IN (VALUES ('allegro', 'sklep'), ('erli', 'sklep'))";
  struct Case {
    records::GetOfferCandidatesParams params;
    std::string where, order;
  };
  const std::vector<Case> cases = {
      {{"łyżka", 20, 0, {{"allegro", "sklep"}, {"erli", "sklep"}}, std::nullopt, {}}, search_where, "c.title, c.offer_id"},
      {{"", 20, 0, {}, std::string("595"), {}}, "", "CASE WHEN c.ean = '595' THEN 0 ELSE 1 END, c.title, c.offer_id"},
      {{"łyżka", 7, 0, {{"allegro", "sklep"}, {"erli", "sklep"}}, std::string("593"), {}}, search_where,
       "CASE WHEN c.ean = '593' THEN 0 ELSE 1 END, c.title, c.offer_id"}};
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1 AND ean = '595'"), 0);
  const OfferCandidateLabels labels{"konto", "powiązane", "produkt"};
  for (auto [params, where, order] : cases) {
    const auto total = scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates c WHERE c.owner_id = 1" + where);
    const auto free = scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates c WHERE c.owner_id = 1" + where +
                                         " AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE"
                                         " l.owner_id = c.owner_id AND l.offer_id = c.offer_id)");
    ASSERT_GT(total, 0);
    for (std::uint32_t index = 0; index <= static_cast<std::uint32_t>(total) / params.pageSize + 1; ++index) {
      params.pageIndex = index;
      auto page = value_of(query_warehouse_offer_candidates_page(conn(), 1, params));
      auto rows = value_of(query_row_list(
          conn(),
          "SELECT c.offer_id, c.title, c.thumbnail_url, c.channel, c.price_minor, c.currency, c.quantity, c.ean,"
          " c.sku, c.url, c.linked_products, " VESTRANO_EAN_PRODUCT("c.owner_id", "c.ean")
          " FROM v_warehouse_offer_candidates c WHERE c.owner_id = 1" + where + " ORDER BY " + order +
              " LIMIT ?1 OFFSET ?2",
          {std::int64_t{params.pageSize}, std::int64_t{params.pageSize} * index},
          [&labels](const Row& row) { return read_offer_candidate_row(row, labels); }));
      EXPECT_EQ(page.total, static_cast<std::uint64_t>(total)) << order;
      EXPECT_EQ(page.freeTotal, static_cast<std::uint64_t>(free)) << order;
      EXPECT_TRUE(page.rows == rows) << order << " page " << index;
    }
  }
}

// A part of the searches a test, so that each stays short.
constexpr std::size_t kSearchParts = 4;
class WarehouseCandidatesSearches : public WarehouseCandidates, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WarehouseCandidatesSearches, EverySearchedPageIsThePlainOne) {
  seed(700, 17);
  for (const char* search : {"kubek", "łyżka", "talerz bia", "SKU-1", "59", "595", "5912"})
    ASSERT_GT(plain(conn(), {search, 50, 0, {}, std::nullopt, {}}).total, 10u) << search;
  // Digits found by the EAN alone and by the title alone.
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1 AND ean LIKE '595%'"
                           " AND offer_id NOT IN (SELECT rowid FROM offers_fts WHERE offers_fts MATCH '\"595\"*')"),
            10);
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1 AND title LIKE '% 59_'"
                           " AND coalesce(ean, '') NOT LIKE '59%'"),
            5);
  EXPECT_EQ(plain(conn(), {"nic", 50, 0, {}, std::nullopt, {}}).total, 0u);
  expect_every_search(conn(), "seeded", GetParam(), kSearchParts);
}
INSTANTIATE_TEST_SUITE_P(Parts, WarehouseCandidatesSearches, ::testing::Range(std::size_t{0}, kSearchParts));

// The list with an EAN put first, without and with searches: an EAN of many
// candidates (more than a page), of a few, one that goes on past its
// digits, one of no candidate and one of another owner's only; every page
// (in a shuffled order, so that pages start from kept keys of either end)
// and one past the end is the plain statement's. Each EAN unsearched, then
// each search, a test, so that each stays short.
struct EanFirstCase {
  const char* search;
  std::vector<const char*> eans;
};
const EanFirstCase kEanFirstCases[] = {{"", {"595"}},         {"", {"5917"}},      {"", {"5912B"}},
                                       {"", {"59999"}},       {"", {"5912"}},      {"kubek", {"595", "59999"}},
                                       {"59", {"595", "59999"}}, {"5912 kub", {"595", "59999"}}};
class WarehouseCandidatesEanFirst : public WarehouseCandidates, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WarehouseCandidatesEanFirst, EanFirstPagesAreThePlainOnes) {
  seed(600, 23);
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1"),
            static_cast<std::int64_t>(5 * tunings_.warehouse_page_key_step));
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1 AND ean = '595'"), 50);
  ASSERT_GT(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1 AND ean = '5917'"), 0);
  ASSERT_EQ(scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE ean = '59999'"), 0);
  const auto& c = kEanFirstCases[GetParam()];
  for (const char* ean : c.eans)
    if (*c.search == '\0') expect_every_page(conn(), "unsearched", 4, "", ean);
    else expect_every_page(conn(), "searched", 6, c.search, ean);
}
INSTANTIATE_TEST_SUITE_P(Cases, WarehouseCandidatesEanFirst, ::testing::Range(std::size_t{0}, std::size(kEanFirstCases)),
                         [](const auto& info) {
                           const auto& c = kEanFirstCases[info.param];
                           return vestrano::testing::case_name(
                               info.param, *c.search ? std::string("search ") + c.search : std::string("ean ") + c.eans[0]);
                         });

// Searches of digits that start most candidates' EANs (more than a quarter
// of a list, as the seller's country prefix does) on every page and one
// past the end, with every filter, before and after another connection's
// writes between two pages: links made, dropped and moved, a product
// deleted, an offer leaving and joining the candidates (linked meanwhile),
// a new one, another title.
// The seeded list's broad ranges read as the plain statements read them
// (`after_writes` false), or only the pages after each write (true): two
// tests, so that each stays short.
class WarehouseCandidatesBroad : public WarehouseCandidates, public ::testing::WithParamInterface<bool> {};

TEST_P(WarehouseCandidatesBroad, DigitSearchesPageThePlainOnes) {
  const bool after_writes = GetParam();
  seed(520, 31);
  exec(conn(), "INSERT INTO offer_details (offer_id, owner_id, data) SELECT id, owner_id, CASE WHEN account_id IN (1, 2)"
               " THEN json_object('parameters', json_array(json_object('id', '225693', 'values',"
               " json_array('59' || (id % 40))))) ELSE json_object('ean', '59' || (id % 40)) END FROM offers o"
               " WHERE id % 4 <> 0 AND NOT EXISTS (SELECT 1 FROM offer_details d WHERE d.offer_id = o.id)");
  const auto candidates = scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1"
                                         " AND account_id IN (1, 2)");
  const auto broad = scalar(conn(), "SELECT count(*) FROM v_warehouse_offer_candidates WHERE owner_id = 1"
                                    " AND account_id IN (1, 2) AND ean LIKE '59%'");
  ASSERT_GT(broad, static_cast<std::int64_t>(tunings_.warehouse_narrow_ean_range));
  ASSERT_GT(broad * 2, candidates);
  if (!after_writes) {
    for (const char* search : {"5", "59", "591"}) expect_every_page(conn(), "seeded", 13, search);
    return;
  }
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const std::pair<const char*, const char*> writes[] = {
      {"linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                 " SELECT 1, 3, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 7 = 0"},
      {"unlinked", "DELETE FROM warehouse_product_offers WHERE offer_id % 3 = 0"},
      {"link moved", "UPDATE warehouse_product_offers SET offer_id = offer_id + 1 WHERE id % 5 = 1 AND offer_id + 1"
                     " IN (SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL)"},
      {"product deleted", "DELETE FROM warehouse_products WHERE id IN (4, 5)"},
      {"ended", "UPDATE offers SET status = 'ended' WHERE id % 10 = 1 AND job_id IS NULL"},
      {"ended offer linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                             " SELECT 1, 9, id FROM offers WHERE owner_id = 1 AND status = 'ended' AND id % 20 = 1"},
      {"active again", "UPDATE offers SET status = 'active' WHERE id % 20 = 1 AND job_id IS NULL"},
      {"new with an EAN", "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor,"
                          " quantity) VALUES (5000, 1, 1, 'N5', 'Aaa', '', 'active', 1, 1);"
                          "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (5000, 1, '{\"ean\":\"591\"}')"},
      {"retitled", "UPDATE offers SET title = 'Kubek 59' WHERE id % 13 = 5"},
  };
  auto params = filters()[1];
  params.search = "59";
  for (auto [step, sql] : writes) {
    for (std::uint32_t index : {7u, 1u}) {
      params.pageIndex = index;
      expect_page(conn(), params, std::string("before ") + step);
    }
    exec(**other, sql);
    EXPECT_EQ(kept_links(conn()), view_links(conn())) << step;
    expect_every_page(conn(), step, 17, "59");
  }
}
INSTANTIATE_TEST_SUITE_P(SeededOrAfterWrites, WarehouseCandidatesBroad, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "after_writes" : "seeded"); });

// Another connection's writes between two searched pages: every kind of
// change to what a search reads (titles, SKU, external id, status, a job,
// account, owner, links, a new, a replaced and a removed offer).
// A third of the searches read after each write per test (every third from
// `GetParam()` on), so that each stays short.
constexpr const char* kSearchesAfterWrites[] = {"kubek", "SKU-1", "E12", "żółw", "lyzka kub", "59"};
constexpr std::size_t kSearchesAfterWritesShares = 3;
class WarehouseCandidatesSearchedPages : public WarehouseCandidates, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WarehouseCandidatesSearchedPages, FollowChangesBetweenTwoPages) {
  seed(180, 19);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const std::pair<const char*, const char*> writes[] = {
      {"retitled", "UPDATE offers SET title = 'Kubek nowy' WHERE id % 11 = 3"},
      {"title away", "UPDATE offers SET title = 'Miska' WHERE id % 13 = 4"},
      {"sku", "UPDATE offers SET sku = 'SKU-1' || id WHERE id % 7 = 5"},
      {"external id", "UPDATE offers SET external_id = 'E12' || id WHERE id % 9 = 2 AND job_id IS NULL"},
      {"ended", "UPDATE offers SET status = 'ended' WHERE id % 10 = 1 AND job_id IS NULL"},
      {"active again", "UPDATE offers SET status = 'active' WHERE id % 20 = 1 AND job_id IS NULL"},
      {"same status", "UPDATE offers SET status = status, title = title WHERE id % 3 = 0"},
      {"title of the same search text", "UPDATE offers SET title = replace(title, 'Ł', 'L') WHERE id % 2 = 0"},
      {"other account", "UPDATE offers SET account_id = 3 WHERE id % 7 = 2 AND owner_id = 1"},
      {"to another owner", "UPDATE offers SET owner_id = 2, account_id = 4 WHERE owner_id = 1 AND job_id IS NULL"
                           " AND id % 19 = 7 AND id NOT IN (SELECT offer_id FROM warehouse_product_offers)"},
      {"new", "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
              " VALUES (1, 2, 'N1', 'Łyżka kubek', 'SKU-12', 'active', 5, 1)"},
      {"new of a job", "INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity)"
                       " VALUES (1, 2, 1, 'Kubek szkic', '', 1, 1)"},
      {"upserted", "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor,"
                   " quantity) VALUES (40, 1, 1, 'U40', 'Żółw talerz', '', 'active', 1, 1), (41, 1, 1, 'U41',"
                   " 'Kubek', '', 'ended', 1, 1) ON CONFLICT (id) DO UPDATE SET title = excluded.title,"
                   " status = excluded.status, external_id = excluded.external_id"},
      {"linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                 " SELECT 1, 3, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 17 = 0"},
      {"unlinked", "DELETE FROM warehouse_product_offers WHERE offer_id % 5 = 0"},
      {"removed", "DELETE FROM offers WHERE id % 15 = 7"},
      {"account removed", "DELETE FROM accounts WHERE id = 2"},
  };
  auto params = filters()[0];
  for (auto [step, sql] : writes) {
    params.search = "kubek";
    params.pageIndex = 1;
    expect_page(conn(), params, std::string("before ") + step);
    exec(**other, sql);
    EXPECT_EQ(kept_eans(conn()), view_eans(conn())) << step;
    EXPECT_EQ(kept_links(conn()), view_links(conn())) << step;
    for (std::size_t search = GetParam(); search < std::size(kSearchesAfterWrites); search += kSearchesAfterWritesShares)
      expect_every_page(conn(), step, 9, kSearchesAfterWrites[search]);
  }
}
INSTANTIATE_TEST_SUITE_P(Shares, WarehouseCandidatesSearchedPages,
                         ::testing::Range(std::size_t{0}, kSearchesAfterWritesShares));

// Another connection's writes between two pages searched by digits or with
// an EAN put first: every write that changes a candidate's EAN (its stored
// details changed, saved again, removed or added, the offer renumbered, a
// new one, leaving and joining the candidates, another owner, the
// account's platform, a renumbered or removed account).
// Half of the readings after each write per test (`GetParam()`: the searches
// of digits, or the EANs put first and "595"), so that each stays short.
class WarehouseCandidatesEanPages : public WarehouseCandidates, public ::testing::WithParamInterface<int> {};

TEST_P(WarehouseCandidatesEanPages, FollowChangesBetweenTwoPages) {
  const int readings = GetParam();
  seed(120, 29);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const std::pair<const char*, const char*> writes[] = {
      {"details changed", "UPDATE offer_details SET data = json_object('ean', '5917') WHERE offer_id % 4 = 1"},
      {"details saved again", "UPDATE offer_details SET data = data"},
      {"details upserted", "INSERT INTO offer_details (offer_id, owner_id, data) SELECT id, owner_id,"
                           " json_object('ean', '59' || (id % 9)) FROM offers WHERE id % 8 = 3"
                           " ON CONFLICT (offer_id) DO UPDATE SET data = excluded.data"},
      {"EAN removed", "DELETE FROM offer_details WHERE offer_id % 6 = 2"},
      {"EAN added", "INSERT OR REPLACE INTO offer_details (offer_id, owner_id, data) SELECT id, owner_id,"
                    " json_object('ean', '5912', 'parameters', json_array(json_object('id', '225693',"
                    " 'values', json_array('5917')))) FROM offers WHERE id % 10 = 7"},
      {"title of digits", "UPDATE offers SET title = 'Kubek 5917' WHERE id % 31 = 2"},
      // The title named too: the offers' own index (the plain statement's) follows titles, not ids.
      {"offer renumbered", "UPDATE offers SET id = id + 100000, title = title WHERE id % 23 = 4"},
      {"new with an EAN", "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor,"
                          " quantity) VALUES (5000, 1, 3, 'N5', 'Talerz', '', 'active', 1, 1);"
                          "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (5000, 1, '{\"ean\":\"5955\"}')"},
      {"linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                 " SELECT 1, 3, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 13 = 0"},
      {"unlinked", "DELETE FROM warehouse_product_offers WHERE offer_id % 4 = 0"},
      {"relinked to another product", "UPDATE warehouse_product_offers SET product_id = 9 WHERE id % 3 = 0"},
      {"link moved", "UPDATE warehouse_product_offers SET offer_id = offer_id + 1 WHERE id % 5 = 1 AND offer_id + 1"
                     " IN (SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL)"},
      {"product deleted", "DELETE FROM warehouse_products WHERE id IN (5, 6, 7)"},
      {"platform changed", "UPDATE accounts SET platform = 'erli' WHERE id = 2"},
      {"platform in capitals", "UPDATE accounts SET platform = 'ERLI' WHERE id = 2"},
      {"account renumbered", "UPDATE accounts SET id = 9 WHERE id = 3"},
      {"ended", "UPDATE offers SET status = 'ended' WHERE id % 10 = 1 AND job_id IS NULL"},
      {"ended offer linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                             " SELECT 1, 11, id FROM offers WHERE owner_id = 1 AND status = 'ended' AND id % 20 = 1"},
      {"active again", "UPDATE offers SET status = 'active' WHERE id % 20 = 1 AND job_id IS NULL"},
      {"to another owner", "UPDATE offers SET owner_id = 2, account_id = 4 WHERE owner_id = 1 AND job_id IS NULL"
                           " AND id % 19 = 7 AND id NOT IN (SELECT offer_id FROM warehouse_product_offers)"},
      {"back to its owner", "UPDATE offers SET owner_id = 1, account_id = 1 WHERE owner_id = 2 AND id % 19 = 7"},
      {"other account", "UPDATE offers SET account_id = 1 WHERE id % 7 = 2 AND owner_id = 1"},
      {"account removed", "DELETE FROM accounts WHERE id = 2"},
  };
  auto params = filters()[0];
  for (auto [step, sql] : writes) {
    params.search = "59";
    params.pageIndex = 1;
    expect_page(conn(), params, std::string("before ") + step);
    params.search = "";
    params.ean = "595";
    expect_page(conn(), params, std::string("before ") + step);
    params.ean.reset();
    exec(**other, sql);
    EXPECT_EQ(kept_eans(conn()), view_eans(conn())) << step;
    EXPECT_EQ(kept_links(conn()), view_links(conn())) << step;
    // "5" and "59" start nearly every EAN.
    if (readings == 0) {
      for (const char* search : {"5", "59", "5912 kub"}) expect_every_page(conn(), step, 9, search);
    } else {
      expect_every_page(conn(), step, 9, "595");
      expect_every_page(conn(), step, 9, "", "595");
      expect_every_page(conn(), step, 9, "kub", "5917");
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Readings, WarehouseCandidatesEanPages, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.param == 0 ? "digits" : "eans_first"); });

TEST_F(WarehouseCandidates, PagesFollowChangesBetweenTwoPages) {
  seed(1200, 7);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  for (auto params : filters()) {
    for (std::uint32_t index : {18u, 2u}) {
      params.pageIndex = index;
      expect_page(conn(), params, "before");
    }
  }
  // Another connection retitles, ends, adds, removes, links and unlinks.
  exec(**other, "UPDATE offers SET title = 'Aaa' WHERE id IN (600, 601)");
  exec(**other, "UPDATE offers SET status = 'ended' WHERE id % 10 = 1 AND job_id IS NULL");
  exec(**other, "UPDATE offers SET status = 'active' WHERE id % 10 = 2 AND job_id IS NULL");
  exec(**other, "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                " VALUES (1, 2, 'N1', 'Łyżka', '', 'active', 5, 1)");
  exec(**other, "DELETE FROM offers WHERE id IN (12, 500, 1199)");
  exec(**other, "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                " SELECT 1, 3, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 17 = 0");
  exec(**other, "DELETE FROM warehouse_product_offers WHERE offer_id % 5 = 0");
  expect_every_page(conn(), "changed by another", 2);
  // This connection's own change.
  exec(conn(), "UPDATE offers SET title = 'Żółw' WHERE id BETWEEN 100 AND 140");
  expect_every_page(conn(), "changed here", 3);
}

// Another connection's write is seen once it commits, not before.
TEST_F(WarehouseCandidates, PagesShowOnlyCommittedWrites) {
  seed(1200, 11);
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  auto params = filters()[0];
  params.pageIndex = 17;
  const auto before = value_of(query_warehouse_offer_candidates_page(conn(), 1, params));
  exec(**other, "BEGIN IMMEDIATE");
  exec(**other, "UPDATE offers SET title = 'A' || title WHERE id BETWEEN 200 AND 400");
  exec(**other, "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                " SELECT 1, 1, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id BETWEEN 900 AND 950");
  const auto during = value_of(query_warehouse_offer_candidates_page(conn(), 1, params));
  EXPECT_TRUE(during.rows == before.rows);
  EXPECT_EQ(during.freeTotal, before.freeTotal);
  for (std::uint32_t index : {0u, 1u, 17u, 22u}) {
    params.pageIndex = index;
    expect_page(conn(), params, "during");
  }
  exec(**other, "COMMIT");
  for (std::uint32_t index : {0u, 1u, 17u, 22u}) {
    params.pageIndex = index;
    expect_page(conn(), params, "committed");
  }
}

TEST_F(WarehouseCandidates, KeptCountsFollowEveryWrite) {
  seed(400, 13);
  ASSERT_NE(counted(conn()), "");
  EXPECT_EQ(kept_counts(conn()), counted(conn())) << "seeded";
  const std::pair<const char*, const char*> writes[] = {
      {"new active", "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                     " VALUES (1, 1, 'X1', 'Nowa', '', 'active', 1, 1)"},
      {"new ended", "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                    " VALUES (1, 2, 'X2', 'Nowa', '', 'ended', 1, 1)"},
      {"job row", "INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity)"
                  " VALUES (1, 2, 1, 'Szkic', '', 1, 1)"},
      {"ended", "UPDATE offers SET status = 'ended' WHERE id % 9 = 1 AND job_id IS NULL"},
      {"ended offer linked", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                             " SELECT 1, 7, id FROM offers WHERE owner_id = 1 AND status = 'ended' AND id % 18 = 1"},
      {"active again", "UPDATE offers SET status = 'active' WHERE id % 18 = 1 AND job_id IS NULL"},
      {"ended again", "UPDATE offers SET status = 'ended' WHERE id % 36 = 1 AND job_id IS NULL"},
      {"ended offer unlinked", "DELETE FROM warehouse_product_offers WHERE offer_id IN (SELECT id FROM offers"
                               " WHERE status = 'ended' AND id % 36 = 1)"},
      {"active once more", "UPDATE offers SET status = 'active' WHERE id % 36 = 1 AND job_id IS NULL"},
      {"other account", "UPDATE offers SET account_id = 3 WHERE id % 7 = 2 AND owner_id = 1"},
      {"first link", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                     " SELECT 1, 5, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 11 = 4"},
      {"second link", "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                      " SELECT 1, 6, id FROM offers WHERE owner_id = 1 AND job_id IS NULL AND id % 22 = 4"},
      {"one of two links", "DELETE FROM warehouse_product_offers WHERE product_id = 6"},
      {"last link", "DELETE FROM warehouse_product_offers WHERE id % 5 = 0"},
      {"link moved", "UPDATE warehouse_product_offers SET offer_id = offer_id + 1 WHERE id % 6 = 1 AND offer_id + 1"
                     " IN (SELECT id FROM offers WHERE owner_id = 1 AND job_id IS NULL)"},
      {"relinked to another product", "UPDATE warehouse_product_offers SET product_id = 8 WHERE id % 4 = 2"},
      {"link to another owner's product", "INSERT INTO warehouse_products (id, owner_id, name) VALUES (900, 2, 'Q');"
                                          "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
                                          " SELECT 2, 900, id FROM offers WHERE owner_id = 2 AND id % 2 = 0"},
      {"another owner's product deleted", "DELETE FROM warehouse_products WHERE id = 900"},
      {"product deleted", "DELETE FROM warehouse_products WHERE id IN (2, 3, 4)"},
      {"linked offer deleted", "DELETE FROM offers WHERE id IN (SELECT offer_id FROM warehouse_product_offers"
                               " WHERE id % 3 = 0)"},
      {"offer deleted", "DELETE FROM offers WHERE id % 23 = 5"},
      {"offer renumbered", "UPDATE offers SET id = id + 100000 WHERE id IN (SELECT offer_id FROM"
                           " warehouse_product_offers WHERE id % 4 = 1)"},
      {"offer to another owner", "UPDATE offers SET owner_id = 2, account_id = 4 WHERE owner_id = 1 AND"
                                 " job_id IS NULL AND id % 19 = 7 AND id NOT IN (SELECT offer_id FROM"
                                 " warehouse_product_offers)"},
      {"account renumbered", "UPDATE accounts SET id = 9 WHERE id = 3"},
      {"account deleted", "DELETE FROM accounts WHERE id = 2"},
  };
  ASSERT_NE(view_eans(conn()).find(":59"), std::string::npos);
  ASSERT_NE(view_links(conn()).find(":1"), std::string::npos);
  EXPECT_EQ(kept_links(conn()), view_links(conn())) << "seeded";
  for (auto [step, sql] : writes) {
    exec(conn(), sql);
    EXPECT_EQ(kept_counts(conn()), counted(conn())) << step;
    EXPECT_EQ(kept_eans(conn()), view_eans(conn())) << step;
    EXPECT_EQ(kept_links(conn()), view_links(conn())) << step;
  }
  // The import links every free candidate it takes.
  ASSERT_GT(value_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferFilter{"", {}, {}})), 0u);
  EXPECT_EQ(kept_counts(conn()), counted(conn())) << "imported";
  EXPECT_EQ(kept_links(conn()), view_links(conn())) << "imported";
  EXPECT_EQ(value_of(query_warehouse_offer_candidates_page(conn(), 1, filters()[0])).freeTotal, 0u);
}

// A file made just before `migration` with owners 1 and 2, their accounts
// and a listing job, and `rows` stored in it.
void store_before(const std::string& path, const char* migration, std::string_view rows) {
  auto conn = testing::open_before_migration(path, migration);
  ASSERT_TRUE(conn.has_value());
  testing::sign_in(**conn, 1);
  testing::sign_in(**conn, 2);
  exec(**conn, kAccounts);
  exec(**conn, "INSERT INTO multi_listing_jobs (id, owner_id) VALUES (1, 1)");
  exec(**conn, rows);
}

TEST(WarehouseCandidatesSearchMigration, FindsTheCandidatesAlreadyStored) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  store_before(path, "180_warehouse_offer_candidates_fts",
               "INSERT INTO offers (id, owner_id, account_id, external_id, job_id, title, sku, status, price_minor,"
               " quantity) VALUES (1, 1, 1, 'a', NULL, 'Kubek duży', '', 'active', 1, 1),"
               " (2, 1, 1, 'b', NULL, 'Kubek mały', 'SKU-7', 'ended', 1, 1),"
               " (3, 1, 2, NULL, 1, 'Kubek szkic', '', NULL, 1, 1),"
               " (4, 1, 3, 'd', NULL, 'Łyżka', 'KUB-2', 'active', 1, 1)");
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  auto page = value_of(query_warehouse_offer_candidates_page(**conn, 1, {"kub", 50, 0, {}, std::nullopt, {}}));
  std::vector<std::int64_t> ids;
  for (const auto& row : page.rows) ids.push_back(row.offerId);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(page.total, 2u);
  EXPECT_EQ(page.freeTotal, 2u);
}

// The EANs of the candidates stored before they were kept: each platform's
// form, another owner's, an inactive offer's, an offer without details and
// one whose details are not JSON (no EAN; the migration and later writes of
// the offer go on).
TEST(WarehouseCandidateEansMigration, KeepsTheEansOfTheCandidatesAlreadyStored) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  store_before(path, "200_warehouse_offer_candidate_eans",
               "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
               " VALUES (1, 1, 3, 'a', 'Kubek', '', 'active', 1, 1), (2, 1, 1, 'b', 'Talerz', '', 'active', 1, 1),"
               " (3, 1, 3, 'c', 'Miska', '', 'ended', 1, 1), (4, 1, 2, 'd', 'Deska', '', 'active', 1, 1),"
               " (5, 2, 4, 'e', 'Sitko', '', 'active', 1, 1), (6, 1, 1, 'f', 'Garnek', '', 'active', 1, 1),"
               " (7, 1, 2, 'g', 'Widelec', '', 'active', 1, 1);"
               "PRAGMA ignore_check_constraints = ON;"
               "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (7, 1, 'nie json');"
               "PRAGMA ignore_check_constraints = OFF;"
               "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1, 1, '{\"ean\":\"5901\"}'),"
               " (2, 1, '{\"parameters\":[{\"id\":\"225693\",\"values\":[\"5902\"]}]}'),"
               " (3, 1, '{\"ean\":\"5901\"}'),"
               " (4, 1, '{\"parameters\":[{\"id\":225693,\"values\":[\" 5901 \"]}]}'),"
               " (5, 2, '{\"ean\":\"5901\"}')");
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(kept_eans(**conn), "1:5901;2:5902;4:5901;5:5901;6:-;7:-");
  exec(**conn, "UPDATE offers SET title = 'Widelec duży', status = 'ended' WHERE id = 7;"
               "UPDATE offers SET status = 'active' WHERE id = 7");
  EXPECT_EQ(kept_eans(**conn), "1:5901;2:5902;4:5901;5:5901;6:-;7:-");
  auto ids = [&](const records::GetOfferCandidatesParams& params) {
    std::vector<std::int64_t> out;
    for (const auto& row : value_of(query_warehouse_offer_candidates_page(**conn, 1, params)).rows)
      out.push_back(row.offerId);
    return out;
  };
  EXPECT_EQ(ids({"590", 50, 0, {}, std::nullopt, {}}), (std::vector<std::int64_t>{4, 1, 2}));
  EXPECT_EQ(ids({"", 50, 0, {{"allegro", "sklep"}, {"erli", "sklep"}}, std::string("5901"), {}}),
            (std::vector<std::int64_t>{1, 6, 2}));
}

// The link flags of the candidates stored before they were kept: one link,
// two links to one offer, a link of an inactive offer and of another
// owner's, none; and a search's free candidates from them.
TEST(WarehouseCandidateLinksMigration, FlagsTheCandidatesAlreadyStored) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  store_before(path, "220_warehouse_offer_candidate_links",
               "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
               " VALUES (1, 1, 3, 'a', 'Kubek', '', 'active', 1, 1), (2, 1, 1, 'b', 'Talerz', '', 'active', 1, 1),"
               " (3, 1, 3, 'c', 'Miska', '', 'ended', 1, 1), (4, 1, 2, 'd', 'Deska', '', 'active', 1, 1),"
               " (5, 2, 4, 'e', 'Sitko', '', 'active', 1, 1), (6, 1, 1, 'f', 'Garnek', '', 'active', 1, 1);"
               "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (1, 1, '{\"ean\":\"5901\"}'),"
               " (2, 1, '{\"parameters\":[{\"id\":\"225693\",\"values\":[\"5902\"]}]}'),"
               " (4, 1, '{\"parameters\":[{\"id\":225693,\"values\":[\"5901\"]}]}'),"
               " (5, 2, '{\"ean\":\"5901\"}');"
               "INSERT INTO warehouse_products (id, owner_id, name) VALUES (1, 1, 'P'), (2, 1, 'R'), (3, 2, 'Q');"
               "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 1, 2), (1, 2, 2),"
               " (1, 1, 3), (1, 2, 4), (2, 3, 5)");
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(kept_links(**conn), "1:0;2:1;4:1;5:1;6:0");
  EXPECT_EQ(kept_links(**conn), view_links(**conn));
  auto page = value_of(query_warehouse_offer_candidates_page(**conn, 1, {"590", 50, 0, {}, std::nullopt, {}}));
  EXPECT_EQ(page.total, 3u);
  EXPECT_EQ(page.freeTotal, 1u);
  // Kept on from there: the inactive linked offer joins, one link goes.
  exec(**conn, "UPDATE offers SET status = 'active' WHERE id = 3;"
               "DELETE FROM warehouse_product_offers WHERE offer_id = 4");
  EXPECT_EQ(kept_links(**conn), "1:0;2:1;3:1;4:0;5:1;6:0");
}

TEST(WarehouseCandidateCountsMigration, CountsTheOffersAlreadyStored) {
  testing::TempDir dir;
  const auto path = dir.file("vestrano.sqlite3");
  store_before(path, "143_warehouse_offer_candidate_counts",
               "INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
               " VALUES (1, 1, 1, 'a', 'A', '', 'active', 1, 1), (2, 1, 1, 'b', 'B', '', 'active', 1, 1),"
               " (3, 1, 2, 'c', 'C', '', 'ended', 1, 1), (4, 1, 3, 'd', 'D', '', 'active', 1, 1),"
               " (5, 2, 4, 'e', 'E', '', 'active', 1, 1);"
               "INSERT INTO warehouse_products (id, owner_id, name) VALUES (1, 1, 'P');"
               "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 1, 2), (1, 1, 2),"
               " (1, 1, 3)");
  auto pool = open_database_pool(path);
  ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
  auto conn = get_pooled_connection(*pool);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(kept_counts(**conn), "1,1,0,1;1,1,1,1;1,3,0,1;2,4,0,1");
  auto page = value_of(query_warehouse_offer_candidates_page(**conn, 1, {"", 50, 0, {}, std::nullopt, {}}));
  EXPECT_EQ(page.total, 3u);
  EXPECT_EQ(page.freeTotal, 2u);
}

}  // namespace
}  // namespace vestrano::db::warehouse
