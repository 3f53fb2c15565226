// The offer editor's category trees and lookups against the fake Allegro,
// Erli and InPost Merchant on a real database: a day-old cache served
// without a request, a stale Allegro tree served at once and renewed by one
// background refresh, the back-off after a failed first download, parallel
// first loads sharing one download, and the InPost Merchant tree flattened
// and kept when a new download fails. Also the live Erli product and InPost
// Merchant offer folded into a stored offer, and the two lookups.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "event_wait.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/category_trees.hpp"
#include "orchestrators/offers/editor_lookups.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using db::offers::PlatformCategory;
using namespace std::chrono_literals;

// ---- Pure steps ---------------------------------------------------------------

TEST(CategoryRows, InpostMerchantTreeIsFlattenedParentFirstWithSiblingPositions) {
  // Positions count per parent, not over the whole list: B is 0 as the first child of 1, and C is
  // 1 as the second top-level entry although it comes third in the output.
  auto tree = json::read<std::vector<inpost_merchant::InpostMerchantCategory>>(std::string_view(
      R"([{"id":"1","leaf":false,"name":"A","doesNotRequireGpsrInfo":false,
           "children":[{"id":"2","leaf":true,"name":"B","doesNotRequireGpsrInfo":true}]},
          {"id":"3","leaf":true,"name":"C","doesNotRequireGpsrInfo":false}])"));
  ASSERT_TRUE(tree) << tree.error().message;
  EXPECT_EQ(flatten_inpost_merchant_categories(*tree),
            (std::vector<PlatformCategory>{{"1", std::nullopt, "A", false, 0},
                                           {"2", "1", "B", true, 0},
                                           {"3", std::nullopt, "C", true, 1}}));
}

// The nameless 10 and the entry without an id are dropped before positions are given, so 11 gets
// position 0 under parent 1, not 2. Sport has no leaf field and is read as a branch.
TEST(CategoryRows, AllegroCategoryWithoutNameOrIdTakesNoPlace) {
  auto all = json::read<std::vector<platforms::AllegroCategoryDto>>(std::string_view(
      R"([{"id":"1","name":"Dom","leaf":false},
          {"id":"10","name":"","leaf":true,"parent":{"id":"1"}},
          {"name":"Bez id","leaf":true,"parent":{"id":"1"}},
          {"id":"11","name":"Kubki","leaf":true,"parent":{"id":"1"}},
          {"id":"2","name":"Sport"}])"));
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(allegro_category_rows(*all), (std::vector<PlatformCategory>{{"1", std::nullopt, "Dom", false, 0},
                                                                         {"11", "1", "Kubki", true, 0},
                                                                         {"2", std::nullopt, "Sport", false, 1}}));
}

// The limit is exclusive: an age of exactly 24 hours is already stale. A stamp that cannot be
// parsed, empty included, is stale too, so a broken one leads to a renewal and does not keep the
// old tree for good.
TEST(CategoryRows, AStoredTreeIsFreshForADay) {
  const UtcTime now = *parse_rfc3339("2026-12-18T12:00:00.000Z");
  const struct {
    const char* fetched_at;
    bool fresh;
  } cases[] = {
      {"2026-12-17T13:00:00.000Z", true},    // 23 hours
      {"2026-12-17T11:00:00.000Z", false},   // 25 hours
      {"2026-12-17T12:00:00.000Z", false},   // exactly a day
      {"wczoraj", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fetched_at);
    EXPECT_EQ(category_tree_is_fresh(c.fetched_at, now), c.fresh);
  }
}

TEST(LiveOfferFold, AnErliProductReplacesTheListColumnsAndBecomesTheContent) {
  EditorOffer offer;
  offer.title = "Stary";
  offer.vat_rate = 8;
  auto product = fakes::FakeErliServer::product("E1", 9001, "Kubek", {"https://img.example/1.jpg"});
  product["taxRate"] = "TAX_19";
  // With "stock" among the problems the status comes out as SoldOut; once the list is emptied
  // below, the same product gives Active.
  product["buyableProblems"] = Json::array({"stock", "price"});
  ASSERT_TRUE(apply_erli_product(offer, product, "https://erli.example").has_value());
  EXPECT_EQ(offer.external_id, "E1");
  EXPECT_EQ(offer.title, "Kubek");
  EXPECT_EQ(offer.thumbnail_url, "https://img.example/1.jpg");
  EXPECT_EQ(offer.url, "https://erli.example/produkt/produkt-9001,9001");
  EXPECT_EQ(offer.status, db::OfferStatus::SoldOut);
  EXPECT_EQ(offer.vat_rate, std::nullopt);  // a German rate has no Polish one
  // The message is a key, a colon and its arguments as JSON, with the problems in the order the
  // product lists them.
  EXPECT_EQ(offer.error_message, R"(err_erli_not_buyable:{"problems":["stock","price"]})");
  EXPECT_EQ(offer.data, product);

  // Without a rate the stored one stays; a product without problems clears the message.
  product.erase("taxRate");
  product["buyableProblems"] = Json::array();
  // The first fold left the rate empty, so it is set again here; otherwise a kept rate could not
  // be told from a cleared one.
  offer.vat_rate = 23;
  ASSERT_TRUE(apply_erli_product(offer, product, "https://erli.example").has_value());
  EXPECT_EQ(offer.vat_rate, 23);
  EXPECT_EQ(offer.error_message, std::nullopt);
  EXPECT_EQ(offer.status, db::OfferStatus::Active);
}

// The fold must reject a product before it writes its first field. The whole offer is compared
// with a copy, so a half-applied product fails the test even where the title survived.
TEST(LiveOfferFold, WhatIsNoErliProductLeavesTheOfferAsItWas) {
  EditorOffer offer;
  offer.title = "Stary";
  const EditorOffer before = offer;
  // The first value is a JSON array. The second is an object, because nlohmann reads a braced list
  // of string-led pairs as an object; it holds an id and nothing else, which is not enough for a
  // product.
  for (const auto& product : {Json::array({1}), Json{{"externalId", "E1"}}}) {
    SCOPED_TRACE(product.dump());
    auto applied = apply_erli_product(offer, product, "https://erli.example");
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().message_text(), "Produkt Erli nie pasuje do ProductResponse");
    EXPECT_EQ(offer, before);
  }
}

TEST(LiveOfferFold, AnInpostMerchantOfferKeepsItsMetadataAndOfferAsTheContent) {
  auto envelope = fakes::FakeInpostMerchantServer::offer_envelope("aaaaaaaa-0000-4000-8000-000000000001", "Kubek", 300,
                                                                  {100, 100, 100});
  auto live = json::read<inpost_merchant::InpostMerchantOfferDetails>(envelope);
  ASSERT_TRUE(live) << live.error().message;
  EditorOffer offer;
  ASSERT_TRUE(apply_inpost_merchant_offer(offer, *live).has_value());
  EXPECT_EQ(offer.external_id, "aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_EQ(offer.title, "Kubek");
  EXPECT_EQ(offer.status, db::OfferStatus::Active);
  // Price and VAT rate are not among the arguments above; they come from the envelope the fake
  // builds, so a change there has to be followed here.
  EXPECT_EQ(offer.price_minor, 4999);
  EXPECT_EQ(offer.vat_rate, 23);
  // The assertion guards the dereferences below. The content keeps metadata and offer side by
  // side, which is why the name sits under offer, then product.
  ASSERT_TRUE(offer.data && offer.data->is_object());
  EXPECT_TRUE(offer.data->contains("metadata"));
  EXPECT_EQ((*offer.data)["offer"]["product"]["name"], "Kubek");
}

// ---- Against the fakes --------------------------------------------------------

class CategoryTrees : public vestrano::testing::VendorFixture {
 protected:
  CategoryTrees() {
    sign_in();
    for (const char* platform : {"allegro", "erli", "inpost_merchant"})
      accounts_[platform] = store->add_account(7, server.add_integration(7, platform, "konto"), platform);
    // GoogleTest builds a new fixture for each test, so each has its own directory and database
    // file and its first load finds no stored tree.
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
  }

  // Every call builds a new context over the same db_ and state_, so consecutive loads in a test
  // see each other's stored tree, lock and last failure. It holds pointers into the fixture and
  // closures over this, so it must not outlive the fixture.
  CategoryTreeContext context(const std::string& platform) {
    CategoryTreeContext c;
    c.db = db_;
    c.runtime = &rt;
    // at() throws for a platform the constructor did not register, where operator[] would quietly
    // add account id 0.
    c.account_id = accounts_.at(platform);
    c.allegro_state = &state_;
    c.clients.allegro = [this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      return platforms::new_allegro_api_client(http_, *ctx, id, allegro.origin(), allegro.origin(),
                                               "https://docs.example.test/allegro");
    };
    c.clients.erli = [this](std::int64_t id) -> Result<erli::ErliClient> {
      return erli::new_erli_client(*ctx, http_, erli.origin(), id);
    };
    // Unlike the other two this is a coroutine, since resolving the organization is awaited. The
    // captured this lives in the closure and not in the coroutine frame, so the context holding
    // the closure has to stay alive until the task ends; id is a by-value parameter and is kept in
    // the frame.
    c.clients.inpost_merchant = [this](std::int64_t id) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
      co_return co_await inpost_merchant::resolve_inpost_merchant_organization(*ctx, id, http_, merchant.origin());
    };
    return c;
  }
  // The temporary context lives until the full expression ends, which is after run() has returned.
  std::vector<PlatformCategory> load_allegro() { return run(load_allegro_category_tree(context("allegro"))); }
  std::vector<PlatformCategory> load_merchant() {
    return run(load_inpost_merchant_category_tree(context("inpost_merchant")));
  }
  void exec(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  std::string fetched_at(const std::string& platform) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(
        **c, fmt::format("SELECT fetched_at FROM platform_category_trees WHERE platform = '{}'", platform));
  }
  // Writes the stamp as UTC text with milliseconds, so stamps of this form sort as strings in time
  // order. The minus sign is part of the SQL text, so hours must not be negative: '--1 hours' is
  // no valid modifier and strftime would give NULL.
  void age_tree(const std::string& platform, int hours) {
    exec(fmt::format("UPDATE platform_category_trees SET fetched_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', "
                     "'-{} hours') WHERE platform = '{}'",
                     hours, platform));
  }
  // Counts by method and path only; the parent.id query does not matter, so one full walk of the
  // demo tree adds 4.
  int allegro_reads() const { return allegro.count("GET /sale/categories"); }
  // The background refresh runs on its own; it holds the lock while it runs.
  void wait_for_refresh() {
    // The deadline turns a refresh that hangs into a failed test. A lock that is free from the
    // start ends the wait at once, so callers also check the read count to prove that a refresh
    // took place.
    const auto deadline = std::chrono::steady_clock::now() + vestrano::testing::kEventWait;
    while (state_.lock.locked() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on
    // with its next line.
    ASSERT_FALSE(state_.lock.locked()) << "waited for the background refresh to end";
  }

  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  std::map<std::string, std::int64_t> accounts_;
  // Holds the lock and the time of the last failure outside the context, so that they last from
  // one load to the next.
  AllegroCategoryTreeState state_;
  // Declared before db_ and so destroyed after it: the pool handle goes first, then the directory
  // with its file.
  db::testing::TempDir dir_;
  db::Db db_;
};

// The demo tree: three top levels, each with its leaves.
constexpr std::size_t kDemoAllegroCategories = 10;

TEST_F(CategoryTrees, AFirstAllegroLoadWalksTheTreeAndTheNextIsServedFromTheDatabase) {
  auto rows = load_allegro();
  ASSERT_EQ(rows.size(), kDemoAllegroCategories);
  EXPECT_EQ(rows.front(), (PlatformCategory{"1", std::nullopt, "Dom i ogród", false, 0}));
  EXPECT_EQ(allegro_reads(), 4);  // the top level and the children of its three branches
  std::set<std::string> parents;
  for (const auto& request : allegro.requests())
    if (request.path() == "/sale/categories") parents.insert(request.query_param("parent.id"));
  // Four reads with four different parents, the empty one being the top level, mean that no branch
  // was asked twice and no leaf was asked at all.
  EXPECT_EQ(parents, (std::set<std::string>{"", "1", "2", "3"}));

  EXPECT_EQ(load_allegro(), rows);
  EXPECT_EQ(allegro_reads(), 4);
  age_tree("allegro", 23);
  EXPECT_EQ(load_allegro(), rows);
  EXPECT_EQ(allegro_reads(), 4);
  // The read count alone could miss a refresh that has started but not yet sent its request; a
  // free lock rules that out.
  EXPECT_FALSE(state_.lock.locked());
}

TEST_F(CategoryTrees, AStaleAllegroTreeIsServedAtOnceAndRenewedByOneRefresh) {
  auto rows = load_allegro();
  age_tree("allegro", 25);
  const auto stale = fetched_at("allegro");
  // The refresh's first read waits; the loads do not.
  allegro.hold_replies("GET /sale/categories", 300ms);
  EXPECT_EQ(load_allegro(), rows);
  // The held reply keeps the refresh inside the lock long enough for this check; without the delay
  // it might already have finished.
  EXPECT_TRUE(state_.lock.locked());
  EXPECT_EQ(load_allegro(), rows);  // no second refresh while one runs
  wait_for_refresh();
  // Four reads for the first load and four for one refresh; a second refresh would make it 12.
  EXPECT_EQ(allegro_reads(), 8);
  // Compares text, which works because both stamps share one fixed-width UTC format.
  EXPECT_GT(fetched_at("allegro"), stale);
}

TEST_F(CategoryTrees, AFetchedAtThatIsNoTimeCountsAsStale) {
  auto rows = load_allegro();
  exec("UPDATE platform_category_trees SET fetched_at = 'wczoraj'");
  // An unreadable stamp does not discard the stored rows: they are still served while the renewal
  // runs.
  EXPECT_EQ(load_allegro(), rows);
  wait_for_refresh();
  EXPECT_EQ(allegro_reads(), 8);
}

TEST_F(CategoryTrees, AFailedFirstDownloadStoresNothingAndIsNotRetriedForFiveMinutes) {
  // Replies are used in order: a top level with one branch, then a 404 for its children. Dom has
  // no leaf field, so it counts as a branch and is walked.
  allegro.script("GET /sale/categories", {fakes::FakeResponse::json(200, R"({"categories":[{"id":"1","name":"Dom"}]})"),
                                          fakes::FakeResponse::json(404, R"({"errors":[{"code":"NotFoundException","message":"brak"}]})")});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_allegro().empty());
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("[categories] pierwsze pobranie: "), std::string::npos) << output;
  EXPECT_EQ(allegro_reads(), 2);
  {
    auto c = db::get_pooled_connection(db_);
    // The top level had arrived, yet nothing is stored: a tree is written whole or not at all, so
    // a partial one can never be served as fresh.
    EXPECT_EQ(db::testing::scalar(**c, "SELECT count(*) FROM platform_category_trees"), 0);
  }
  EXPECT_TRUE(load_allegro().empty());
  EXPECT_EQ(allegro_reads(), 2);

  // Moves the failure to one second past the back-off instead of waiting for it. The script is
  // used up, so the fake answers with its demo tree again: 2 reads plus 4 make 6.
  state_.last_failure = std::chrono::steady_clock::now() - kCategoryFailureBackoff - 1s;
  EXPECT_EQ(load_allegro().size(), kDemoAllegroCategories);
  EXPECT_EQ(allegro_reads(), 6);
}

// A tree lists each category once: one that comes back, among its own
// children or anywhere else, ends the walk before its children are asked
// for again, and nothing is stored.
TEST_F(CategoryTrees, ACategoryListedASecondTimeEndsTheWalkAsFailed) {
  const std::string top = R"({"categories":[{"id":"1","name":"Dom","leaf":false},{"id":"2","name":"Ogród","leaf":false}]})";
  const struct {
    const char* name;
    std::string children;
  } cases[] = {
      {"itself as its child", R"({"categories":[{"id":"1","name":"Dom","leaf":false,"parent":{"id":"1"}}]})"},
      {"a sibling as its child", R"({"categories":[{"id":"2","name":"Ogród","leaf":true,"parent":{"id":"1"}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro_reads();
    // One reply for the top level and one for each of its two branches. The repeated id is already
    // known from the top level in both cases.
    allegro.script("GET /sale/categories", {fakes::FakeResponse::json(200, top), fakes::FakeResponse::json(200, c.children),
                                            fakes::FakeResponse::json(200, R"({"categories":[]})")});
    // Without this the second case would fall into the back-off left by the first and send no
    // request.
    state_.last_failure.reset();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(load_allegro().empty());
    const auto output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("występuje w drzewie drugi raz"), std::string::npos) << output;
    // The top level and the one batch of children of both branches.
    EXPECT_EQ(allegro_reads() - before, 3);
    auto conn = db::get_pooled_connection(db_);
    EXPECT_EQ(db::testing::scalar(**conn, "SELECT count(*) FROM platform_category_trees"), 0);
  }
}

TEST_F(CategoryTrees, ParallelFirstLoadsShareOneDownload) {
  // The delay makes the two loads overlap; otherwise the second might start after the first had
  // stored its tree and prove nothing about sharing.
  allegro.hold_replies("GET /sale/categories", 100ms);
  auto both = [this]() -> Task<std::pair<std::size_t, std::size_t>> {
    using namespace boost::asio::experimental::awaitable_operators;
    // Hides the fixture's own ctx, which the client closures still use. Both loads take this one
    // context, and it lives in the coroutine frame until the two have ended.
    auto ctx = context("allegro");
    auto [a, b] = co_await (load_allegro_category_tree(ctx) && load_allegro_category_tree(ctx));
    co_return std::pair{a.size(), b.size()};
  };
  auto sizes = run(both());
  EXPECT_EQ(sizes, std::pair(kDemoAllegroCategories, kDemoAllegroCategories));
  EXPECT_EQ(allegro_reads(), 4);
}

TEST_F(CategoryTrees, TheInpostMerchantTreeIsReadInOneRequestAndKeptWhenARenewalFails) {
  auto rows = load_merchant();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0], (PlatformCategory{"1000", std::nullopt, "Dom i ogród", false, 0}));
  EXPECT_EQ(rows[1], (PlatformCategory{"1100", "1000", "Kuchnia", false, 0}));
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 1);
  for (const auto& request : merchant.requests()) {
    if (request.path() == "/inpsa/v1/categories") {
      EXPECT_EQ(request.query_param("depth"), "4");
    }
  }

  // Read back from the database: by parent, then position.
  auto cached = load_merchant();
  // Only the sizes are compared, since the download comes parent first and the stored rows come
  // back in another order. The failed renewal below is therefore compared with cached, not with
  // rows.
  EXPECT_EQ(cached.size(), rows.size());
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 1);

  age_tree("inpost_merchant", 25);
  merchant.script("GET /inpsa/v1/categories", {fakes::CarrierFake::status(404)});
  ::testing::internal::CaptureStderr();
  // Unlike Allegro, a stale tree is renewed within the load itself, with no background refresh to
  // wait for. The stored rows are the fallback when that request fails.
  EXPECT_EQ(load_merchant(), cached);
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("[categories] pobranie drzewa InPost Merchant: "), std::string::npos) << output;
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 2);
}

TEST_F(CategoryTrees, AFailedInpostMerchantDownloadWithoutAStoredTreeGivesNoCategories) {
  merchant.script("GET /inpsa/v1/categories", {fakes::CarrierFake::status(404)});
  EXPECT_TRUE(load_merchant().empty());
}

TEST_F(CategoryTrees, CategoryAttributesAreAskedOnlyForACategoryAndNeverFail) {
  auto ctx = context("inpost_merchant");
  EXPECT_TRUE(run(fetch_inpost_merchant_category_attributes(ctx.clients, ctx.account_id, std::nullopt)).empty());
  // Checks all requests, not just those for attributes: without a category not even the
  // organization is looked up.
  EXPECT_EQ(merchant.requests().size(), 0u);
  EXPECT_EQ(run(fetch_inpost_merchant_category_attributes(ctx.clients, ctx.account_id, "1111")).size(), 3u);

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(run(fetch_inpost_merchant_category_attributes(ctx.clients, ctx.account_id, "9999")).empty());
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("[inpost_merchant] atrybuty kategorii 9999: "), std::string::npos) << output;
}

TEST_F(CategoryTrees, ErliPriceListsThatCannotBeReadGiveAnEmptyList) {
  auto ctx = context("erli");
  // The unscripted call has to return something first, so that the empty list below can only come
  // from the malformed reply.
  EXPECT_FALSE(run(fetch_erli_delivery_price_lists(ctx.clients, ctx.account_id)).empty());
  erli.script("GET /svc/shop-api/delivery/priceLists", {fakes::CarrierFake::malformed_json()});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(run(fetch_erli_delivery_price_lists(ctx.clients, ctx.account_id)).empty());
  const auto output = ::testing::internal::GetCapturedStderr();
  // The caller sees just an empty list; the reason for it is found in this log line alone.
  EXPECT_NE(output.find("[erli] cenniki dostawy: err_server_generic"), std::string::npos) << output;
}

}  // namespace
}  // namespace vestrano::offers
