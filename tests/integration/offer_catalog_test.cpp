// The offer editor's catalogue commands over the real transport, against the
// fake Allegro and the fake InPost Merchant: the search of each marketplace's
// catalogue with its pages, and a change proposal sent to Allegro, stored
// for the offer's account and read back with its resolution.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fmt/format.h>

#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "orchestrators/offers/allegro_catalog.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Drives catalogue search and change proposals from the client's command down to the requests the
// fake marketplaces receive and the rows left in the database. The fixture points the program at
// the fakes, signs in one seller with an account per platform and fills Allegro's catalogue; each
// test then adds offers and calls `search` or `propose`. Results are checked on three sides: the
// answer, the recorded requests and `catalog_change_proposals`. Tests of overlapping work hold a
// fake's reply, act while it is held and then release it. Several SQL texts write this owner as a
// plain 7, so both must change together.
constexpr std::int32_t kOwner = 7;

class OfferCatalog : public ::testing::Test {
 protected:
  // The order matters: the environment names the fakes before the program is built, and the
  // session is saved into a program that already exists. The accounts come last, because each
  // needs the integration number the vendor gives out.
  OfferCatalog() {
    use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
    // `account` looks an account up by platform alone, so keep to one account per platform here.
    for (const char* platform : {"allegro", "erli", "inpost_merchant"}) {
      const auto integration = vendor.add_integration(kOwner, platform, "konto");
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, {}, '{}', 'konto')",
                       integration, platform));
    }
    // Ten matching products against a page size of 8 give one full page and one of 2. The fake's
    // products are addressed with a "p-" prefix, so K1 is product p-K1.
    for (int i = 1; i <= 10; ++i) {
      allegro.add_product_offer({{"id", fmt::format("K{}", i)},
                                 {"name", fmt::format("Kubek {}", i)},
                                 {"category", {{"id", "257"}}},
                                 {"images", Json::array({fmt::format("https://a.allegroimg.com/k{}.jpg", i)})}});
    }
    // The one product without a picture, which the refusal for a missing image relies on.
    allegro.add_product_offer({{"id", "T1"}, {"name", "Talerz"}, {"category", {{"id", "258"}}}, {"images", Json::array()}});
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  // Stays a void method because ASSERT returns without a value. A failure ends this call but not
  // its caller.
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  // For queries that give exactly one row, such as a count or a maximum; the first column is read
  // as a number.
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  std::string text(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_text(0); }).value();
  }
  std::int64_t account(const std::string& platform) {
    return scalar(fmt::format("SELECT id FROM accounts WHERE platform = '{}'", platform));
  }
  // A local offer of the platform's account, with its details when given.
  std::int64_t add_offer(const std::string& platform, const std::string& external_id, const Json& details = nullptr) {
    // An empty external id becomes SQL NULL, not an empty text: such an offer is local and has no
    // counterpart on the marketplace.
    const std::string external = external_id.empty() ? "NULL" : "'" + external_id + "'";
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
                     "VALUES (7, {}, {}, 'Kubek', '', 'draft', 100, 1)",
                     account(platform), external));
    // The highest id is the row just inserted, as the tests add their offers one after another.
    const auto id = scalar("SELECT max(id) FROM offers");
    if (!details.is_null()) {
      auto conn = db::get_pooled_connection(pool());
      // The JSON is bound as a parameter, so quotes inside it need no escaping, unlike the values
      // formatted into the SQL above.
      EXPECT_TRUE((*conn)->execute("INSERT INTO offer_details (offer_id, owner_id, data) VALUES (?1, 7, ?2)",
                                   {id, details.dump()}));
    }
    return id;
  }
  Client::Answer search(std::int64_t offer, const Json& query) {
    return client->invoke("offer_editor_catalog_search", {{"offerId", offer}, {"query", query}});
  }
  Client::Answer propose(std::int64_t offer, const Json& proposal) {
    return client->invoke("offer_editor_catalog_propose", {{"offerId", offer}, {"proposal", proposal}});
  }
  // Matches the start of "METHOD target", so the prefix decides how much is counted: "GET
  // /sale/products" takes in every search whatever its query, while "GET /sale/product-offers/A1"
  // is not among them.
  std::size_t allegro_requests(std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& r : allegro.requests()) n += (r.method + " " + r.target).starts_with(prefix) ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order: the client goes first, then the program, then the
  // fakes it talks to, and the environment last. Keep `app` and `client` at the end.
  EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeInpostMerchantServer merchant;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(OfferCatalog, AllegroSearchGoesPageByPage) {
  const auto offer = add_offer("allegro", "");
  // The spaces around the phrase are dropped before it is sent, and a null page asks for the first
  // one.
  auto first = search(offer, {{"phrase", "  Kubek "}, {"categoryId", "257"}, {"page", nullptr}});
  ASSERT_TRUE(first.ok) << first.value;
  ASSERT_EQ(first.value["products"].size(), 8u);
  EXPECT_EQ(first.value["products"][0], Json::parse(R"({"id":"p-K1","name":"Kubek 1","imageUrl":"https://a.allegroimg.com/k1.jpg","eans":["5901234123457"]})"));
  // The cursor is passed back unchanged: "8" here becomes page.id=8 in the next request.
  EXPECT_EQ(first.value["nextPage"], "8");
  EXPECT_FALSE(first.value.contains("categories"));
  // Kept in a local so that the reference to its last entry stays valid.
  const auto requests = allegro.requests();
  const auto& asked = requests.back();
  EXPECT_EQ(asked.target, "/sale/products?phrase=Kubek&category.narrow=true&page.size=8&category.id=257");

  auto second = search(offer, {{"phrase", "Kubek"}, {"page", "8"}});
  ASSERT_TRUE(second.ok) << second.value;
  // Products 9 and 10 are left. The missing `nextPage`, not an empty page, marks the end.
  EXPECT_EQ(second.value["products"].size(), 2u);
  EXPECT_FALSE(second.value.contains("nextPage"));
  EXPECT_EQ(allegro.requests().back().target, "/sale/products?phrase=Kubek&category.narrow=true&page.size=8&page.id=8");
}

TEST_F(OfferCatalog, SearchRefusalsAndShortPhrases) {
  const auto offer = add_offer("allegro", "");
  const auto before = allegro_requests("GET /sale/products");
  // After trimming, each of these has fewer than two letters. The answer is an empty success, so
  // typing the first letter shows no error.
  for (const char* phrase : {"K", "  K  ", ""}) {
    auto answer = search(offer, {{"phrase", phrase}});
    ASSERT_TRUE(answer.ok) << phrase;
    EXPECT_EQ(answer.value, Json::parse(R"({"products":[]})")) << phrase;
  }
  // A two-letter phrase counts letters, not bytes.
  auto two = search(offer, {{"phrase", "ął"}});
  ASSERT_TRUE(two.ok);
  // One more request than before covers both halves: the short phrases sent none and the
  // two-letter phrase sent one.
  EXPECT_EQ(allegro_requests("GET /sale/products"), before + 1);

  // The Erli account exists and the offer is valid; the platform itself has no catalogue search
  // here.
  auto erli = search(add_offer("erli", "E1"), {{"phrase", "Kubek"}});
  EXPECT_FALSE(erli.ok);
  EXPECT_EQ(erli.value, "err_not_available");
  // An offer that is gone is no local failure: it has its own answer, and
  // the error output stays quiet.
  ::testing::internal::CaptureStderr();
  // No offer has this id. Both commands must answer with the same code, followed by the id as
  // JSON.
  auto missing = search(987654, {{"phrase", "Kubek"}});
  auto missing_proposal = propose(987654, {{"productId", "p-K1"}, {"name", "Kubek"}, {"note", ""}});
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, R"(err_offer_not_found:{"offerId":987654})");
  EXPECT_FALSE(missing_proposal.ok);
  EXPECT_EQ(missing_proposal.value, R"(err_offer_not_found:{"offerId":987654})");
  EXPECT_EQ(output.find("[db]"), std::string::npos) << output;
  // The query lacks `phrase`, which is required, so it is refused while the arguments are decoded.
  auto bad = search(offer, {{"categoryId", "1"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `query` for command `offer_editor_catalog_search`"))
      << bad.value;
}

TEST_F(OfferCatalog, InpostMerchantSearchTriesTheModesInTurn) {
  // The phrase used below equals this hint's manufacturer number and not its EAN, so it can be
  // found only by the second mode.
  merchant.add_hint({{"productId", "eeeeeeee-0000-4000-8000-00000000000e"},
                     {"name", "Kubek termiczny"},
                     {"manufacturerProductNumber", "5901234"},
                     {"ean", "5909990001112"}});
  merchant.add_hint({{"name", "Kubek bez produktu"}});
  const auto offer = add_offer("inpost_merchant", "");

  // Digits: by EAN first (nothing), then by MPN.
  auto digits = search(offer, {{"phrase", "5901234"}});
  ASSERT_TRUE(digits.ok) << digits.value;
  ASSERT_EQ(digits.value["products"].size(), 1u);
  // The id joins the mode that found the product, the phrase and the product id with the character
  // 0x1F. The literal is split after each `\x1F` because a hex escape takes in all hex digits that
  // follow, and "5901234" would become part of it.
  EXPECT_EQ(digits.value["products"][0]["id"], std::string("mpn\x1F" "5901234\x1F" "eeeeeeee-0000-4000-8000-00000000000e"));
  EXPECT_EQ(digits.value["products"][0]["eans"], Json::array({"5909990001112"}));
  EXPECT_FALSE(digits.value.contains("nextPage"));

  // Words: by name; the hint without a product id gives no card.
  auto words = search(offer, {{"phrase", "Kubek"}});
  ASSERT_TRUE(words.ok) << words.value;
  ASSERT_EQ(words.value["products"].size(), 1u);
  EXPECT_TRUE(words.value["products"][0]["id"].get<std::string>().starts_with("name\x1F" "Kubek\x1F"));

  // A cursor names its mode: nothing by EAN from offset 30.
  auto cursor = search(offer, {{"phrase", "Kubek"}, {"page", "ean:30"}});
  ASSERT_TRUE(cursor.ok) << cursor.value;
  EXPECT_EQ(cursor.value, Json::parse(R"({"products":[]})"));
}

TEST_F(OfferCatalog, AProposalIsSentStoredAndReadBackWithItsResolution) {
  // An offer on Allegro: its live data gives the parameters proposed.
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek sklepowy"},
                             {"category", {{"id", "257"}}},
                             {"images", Json::array({"https://a.allegroimg.com/a1.jpg"})},
                             {"sellingMode", {{"price", {{"amount", "1.00"}, {"currency", "PLN"}}}}},
                             {"parameters", Json::array({{{"id", "11323"}, {"values", Json::array({"Nowy"})}}})}});
  const auto offer = add_offer("allegro", "A1");

  auto unnamed = propose(offer, {{"productId", "p-K1"}, {"name", "   "}, {"note", ""}});
  EXPECT_FALSE(unnamed.ok);
  EXPECT_EQ(unnamed.value, "err_offer_product_name_required");
  // The blank name is refused before anything is posted to Allegro.
  EXPECT_EQ(allegro_requests("POST /sale/products/"), 0u);

  auto sent = propose(offer, {{"productId", "p-K1"},
                              {"name", " Kubek duży "},
                              {"parameterIds", {"11323"}},
                              {"eans", {"5901234123464"}},
                              {"note", " Zła nazwa "},
                              {"notifyByEmail", true}});
  ASSERT_TRUE(sent.ok) << sent.value;
  const std::string id = sent.value["id"];
  EXPECT_EQ(sent.value["state"], "pending");
  EXPECT_FALSE(sent.value.contains("reasons"));
  // 24 characters is the length of a UTC time with milliseconds, in the form
  // YYYY-MM-DDTHH:MM:SS.mmmZ.
  EXPECT_EQ(sent.value["createdAt"].get<std::string>().size(), 24u);
  // One read of the live offer over both calls: the accepted proposal needed it for the
  // parameters, and the refused one stopped earlier.
  EXPECT_EQ(allegro_requests("GET /sale/product-offers/A1"), 1u);

  // What Allegro received, and what is kept locally.
  const auto proposal = allegro.change_proposal(id);
  EXPECT_EQ(proposal["name"]["proposal"], "Kubek duży");
  EXPECT_EQ(proposal["note"], "Zła nazwa");
  EXPECT_EQ(text(fmt::format("SELECT product_id || '|' || account_id FROM catalog_change_proposals WHERE proposal_id = '{}'", id)),
            fmt::format("p-K1|{}", account("allegro")));

  // Allegro turns the name down: the card of the offer's product shows it.
  allegro.put_change_proposal({{"id", id},
                               {"name", {{"proposal", "Kubek duży"}, {"resolutionType", "REJECTED"}, {"reason", "Nazwa handlowa"}}},
                               {"images", Json::array({{{"resolutionType", "ACCEPTED"}}})}});
  auto vendor_context = app->shell().state().try_get<server::VendorContext>();
  auto jobs = app->shell().state().try_get<db::BlockingRuntime>();
  ASSERT_TRUE(vendor_context && jobs);
  auto allegro_client = platforms::new_default_allegro_api_client(*vendor_context, account("allegro"));
  ASSERT_TRUE(allegro_client);
  // Only the product link matters for this lookup, so the offer's data holds nothing but a
  // `productSet` naming p-K1.
  EditorOffer linked;
  linked.data = Json::parse(R"({"productSet":[{"product":{"id":"p-K1"}}]})");
  auto data = offers::parse_stored_allegro_offer_details(linked);
  ASSERT_TRUE(data);
  offers::AllegroCatalogContext context{.db = pool(), .runtime = jobs->runtime, .account_id = account("allegro")};
  // The loader is called directly and not through a command, so the test drives the asynchronous
  // call to its end on the program's own runtime.
  auto card = block_on(jobs->runtime->io(),
                       offers::load_allegro_catalog_product_with_proposal(context, *allegro_client, *data));
  ASSERT_TRUE(card && card->proposal);
  // Compared as text, so the order of fields counts too. `createdAt` must equal the locally stored
  // time, while the state and reasons come from Allegro's reply.
  EXPECT_EQ(json::write_text(*card->proposal),
            R"({"id":")" + id + R"(","createdAt":")" + text("SELECT created_at FROM catalog_change_proposals") +
                R"(","state":"partial","reasons":[{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.name"},"reason":"Nazwa handlowa"}]})");
}

// Two presses at once for one product (another tab, another offer of the
// product) send Allegro one proposal: the second is refused while the first
// runs, and a press after it ends goes.
TEST_F(OfferCatalog, ASecondProposalForAProductWhileOneRunsIsRefused) {
  // Two offers of one product: the refusal has to depend on the product, not on the offer.
  for (const char* id : {"A1", "A2"})
    allegro.add_product_offer({{"id", id},
                               {"name", "Kubek sklepowy"},
                               {"category", {{"id", "257"}}},
                               {"images", Json::array({"https://a.allegroimg.com/a1.jpg"})},
                               {"sellingMode", {{"price", {{"amount", "1.00"}, {"currency", "PLN"}}}}}});
  const auto first_offer = add_offer("allegro", "A1");
  const auto second_offer = add_offer("allegro", "A2");
  const Json proposal = {{"productId", "p-K1"}, {"name", "Kubek duży"}, {"note", ""}};
  const std::string post = "POST /sale/products/p-K1/change-proposals";

  // The hold is set before the first call starts, so that its reply cannot slip past.
  auto hold = allegro.hold_next_reply(post);
  auto first = std::async(std::launch::async, [&] { return propose(first_offer, proposal); });
  // Once the request has reached Allegro, the first proposal is certainly running, and the
  // refusals below do not depend on timing.
  ASSERT_EQ(hold->arrived().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  for (const auto offer : {first_offer, second_offer}) {
    auto second = propose(offer, proposal);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.value, "err_offer_write_pending");
  }
  // Must come before `get`, which waits for a call that cannot finish while its reply is held.
  hold->release();
  auto sent = first.get();
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(allegro_requests(post), 1u);

  // The other offer's proposal now passes, so the block ended with the first call. Both proposals
  // are kept as separate rows.
  auto after = propose(second_offer, proposal);
  ASSERT_TRUE(after.ok) << after.value;
  EXPECT_EQ(allegro_requests(post), 2u);
  EXPECT_EQ(scalar("SELECT count(*) FROM catalog_change_proposals"), 2);
}

// A proposal the seller sent stays theirs: when another seller signs in
// while Allegro answers, it is kept with the first seller's account, and the
// answer, which now reaches the second seller's page, tells them nothing of it.
TEST_F(OfferCatalog, AProposalAnsweredAfterAnotherSellerSignedInIsKeptForTheOneWhoSentIt) {
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek sklepowy"},
                             {"category", {{"id", "257"}}},
                             {"images", Json::array({"https://a.allegroimg.com/a1.jpg"})},
                             {"sellingMode", {{"price", {{"amount", "1.00"}, {"currency", "PLN"}}}}}});
  const auto offer = add_offer("allegro", "A1");
  auto hold = allegro.hold_next_reply("POST /sale/products/p-K1/change-proposals");
  // Seller 8 signs in while the reply to seller 7's proposal is held, so the owner changes between
  // sending and storing.
  auto answer = answer_after_sign_in(
      *app, hold, "8", [&] { return propose(offer, {{"productId", "p-K1"}, {"name", "Kubek"}, {"note", ""}}); });

  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_server_unauthorized");
  // The row must carry the owner and account the proposal was sent for, not whoever is signed in
  // when the reply arrives.
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM catalog_change_proposals WHERE owner_id = 7 AND account_id = {} "
                               "AND product_id = 'p-K1'",
                               account("allegro"))),
            1);
  EXPECT_EQ(scalar("SELECT count(*) FROM catalog_change_proposals WHERE owner_id <> 7"), 0);
}

TEST_F(OfferCatalog, ProposalRefusals) {
  const auto talerz = add_offer("allegro", "", Json::parse(R"({"name":"Talerz"})"));
  // Neither the local offer nor product p-T1 has a picture, so there is none to propose.
  auto no_images = propose(talerz, {{"productId", "p-T1"}, {"name", "Talerz"}, {"note", ""}});
  EXPECT_FALSE(no_images.ok);
  EXPECT_EQ(no_images.value, "err_allegro_product_image_required");

  auto erli = propose(add_offer("erli", "E1"), {{"productId", "p-K1"}, {"name", "Kubek"}, {"note", ""}});
  EXPECT_EQ(erli.value, "err_not_available");

  auto unknown = propose(talerz, {{"productId", "p-NONE"}, {"name", "Kubek"}, {"note", ""}});
  EXPECT_FALSE(unknown.ok);

  // A reply without the proposal's number is a failure, and nothing is kept.
  allegro.script("POST /sale/products/p-K1/change-proposals", {fakes::FakeResponse::json(201, R"({"name":{}})")});
  auto numberless = propose(talerz, {{"productId", "p-K1"}, {"name", "Kubek"}, {"note", ""}});
  EXPECT_FALSE(numberless.ok);
  EXPECT_EQ(numberless.value, "err_local_database");
  // Covers the whole test: none of the refusals above may leave a row behind.
  EXPECT_EQ(scalar("SELECT count(*) FROM catalog_change_proposals"), 0);
}

}  // namespace
}  // namespace vestrano::testing
