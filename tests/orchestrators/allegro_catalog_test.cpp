// Allegro catalogue products in the offer editor: the card with its
// differences and proposal state, the product laid onto the stored offer,
// and the card read against the fake Allegro with a stored proposal.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/error_report.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_clock.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/allegro_catalog.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace platforms;
using Json = nlohmann::json;

// Text that is not JSON throws from Json::parse. JSON that does not fit T is reported as a test
// failure and yields an empty T, so the caller goes on and may fail again further down.
template <class T>
T read_json(std::string_view text) {
  auto read = json::read<T>(Json::parse(text));
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // successful read.
  EXPECT_TRUE(read) << read.error().message;
  return read ? *read : T{};
}

AllegroSaleProductOfferPatchRequestV1 stored(std::string_view text) {
  return read_json<AllegroSaleProductOfferPatchRequestV1>(text);
}

// The pieces are joined as text: rest lands between the category and the parameters, so a rest
// that is not empty has to end with a comma.
AllegroSaleProductDto product(std::string_view parameters, std::string_view rest = "") {
  return read_json<AllegroSaleProductDto>(std::string(R"({"id":"P1","name":"Kubek","category":{"id":"257"},)") +
                                          std::string(rest) + R"("parameters":)" + std::string(parameters) + "}");
}

// Collects the error journal for as long as the object lives. The handler captures this, so an
// instance must stay where it was built; the destructor puts an empty handler in its place before
// lines goes away.
struct JournalLines {
  JournalLines() {
    install_error_journal([this](std::string_view area, std::string_view text) {
      // Entries may be reported from the runtime's threads, so each append takes the lock.
      std::lock_guard guard(m);
      lines.push_back(std::string(area) + ": " + std::string(text));
    });
  }
  ~JournalLines() { install_error_journal({}); }
  std::mutex m;
  std::vector<std::string> lines;
};

// Both parameters with id 225693 feed the EAN list in their order, one value and then two, while
// parameter 1 is ignored. The first image has no url and the second an empty one, so the third
// supplies the picture. PROPOSED sets the unverified flag.
TEST(AllegroCatalogCard, FromTheProduct) {
  auto card = catalog_product_card(product(
      R"([{"id":"225693","values":["5901234123457"]},{"id":"1","values":["x"]},{"id":"225693","values":["5901234123464","5901234123471"]}])",
      R"("images":[{},{"url":""},{"url":"https://a.allegroimg.com/p.jpg"}],"publication":{"status":"PROPOSED"},)"));
  // Compared as text, so the order of the keys and the absence of unset ones count too: the
  // category has an id but no path and is left out.
  EXPECT_EQ(json::write_text(card),
            R"({"id":"P1","name":"Kubek","imageUrl":"https://a.allegroimg.com/p.jpg","eans":["5901234123457","5901234123464","5901234123471"],"unverified":true})");

  // Path entries without a name are skipped, so three entries give two names. With the status
  // LISTED the unverified key does not appear.
  auto with_path = read_json<AllegroSaleProductDto>(
      R"({"id":"P2","name":"Talerz","category":{"id":"9","path":[{"id":"1","name":"Dom"},{"id":"2"},{"id":"9","name":"Kuchnia"}]},"publication":{"status":"LISTED"}})");
  EXPECT_EQ(json::write_text(catalog_product_card(with_path)), R"({"id":"P2","name":"Talerz","category":"Dom › Kuchnia"})");
  // A path in which no entry has a name gives no category at all, not an empty text.
  auto nameless_path = read_json<AllegroSaleProductDto>(R"({"id":"P3","name":"x","category":{"id":"9","path":[{"id":"1"}]}})");
  EXPECT_FALSE(catalog_product_card(nameless_path).category);
}

// A difference is listed only where both sides carry the parameter. The offer's own parameters are
// looked at first, then those of the product in its product set.
TEST(AllegroCatalogCard, DifferencesBetweenProductAndOffer) {
  struct Case {
    std::string name;
    std::string offer;       // stored Allegro data
    std::string parameters;  // the product's
    std::string differences;
  };
  // Plain values are trimmed and empty ones dropped before comparing, and numbers compare by
  // value, so 1.0 equals 1. As soon as one side has value ids, the ids decide: an offer with k_1
  // differs from a product without ids even though both read Czerwony. The texts shown fall back
  // step by step: a parameter without a name is shown by its id, and a value without a label by
  // its value id.
  const std::vector<Case> cases = {
      {"numbers equal as numbers", R"({"parameters":[{"id":"w","values":["1.0"]}]})", R"([{"id":"w","values":["1"]}])", "[]"},
      {"different numbers", R"({"parameters":[{"id":"w","name":"Waga","values":["1"]}]})",
       R"([{"id":"w","name":"Waga","values":["2"]}])", R"([{"parameterId":"w","name":"Waga","catalog":"2","offer":"1"}])"},
      {"white space and empty values do not count", R"({"parameters":[{"id":"c","values":[" red ",""]}]})",
       R"([{"id":"c","values":["red"]}])", "[]"},
      {"a range is never compared", R"({"parameters":[{"id":"r","values":["1"]}]})",
       R"([{"id":"r","rangeValue":{"from":"1","to":"5"}}])", "[]"},
      {"value ids alone decide", R"({"parameters":[{"id":"k","valuesIds":["k_1"],"values":["Czerwony"]}]})",
       R"([{"id":"k","name":"Kolor","values":["Czerwony"],"valuesLabels":["Czerwony"]}])",
       R"([{"parameterId":"k","name":"Kolor","catalog":"Czerwony","offer":"Czerwony"}])"},
      {"same value ids", R"({"parameters":[{"id":"k","valuesIds":["k_1","k_2"]}]})",
       R"([{"id":"k","valuesIds":["k_1","k_2"]}])", "[]"},
      {"an empty offer list against product value ids", R"({"parameters":[{"id":"k","values":[]}]})",
       R"([{"id":"k","valuesIds":["k_1"]}])", R"([{"parameterId":"k","name":"k","catalog":"k_1","offer":""}])"},
      {"the product set's parameter when the offer has none of its own",
       R"({"productSet":[{"product":{"id":"P1","parameters":[{"id":"m","values":["Ceramika"]}]}}]})",
       R"([{"id":"m","name":"Materiał","values":["Szkło"]}])",
       R"([{"parameterId":"m","name":"Materiał","catalog":"Szkło","offer":"Ceramika"}])"},
      {"a parameter the offer lacks", "{}", R"([{"id":"m","values":["Szkło"]}])", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_text(catalog_product_differences(stored(c.offer), product(c.parameters))), c.differences);
  }
}

// All subjects of a proposal together give one state: pending if there are none or one is
// unresolved, accepted or rejected if all agree, partial if they are mixed. Rejected subjects are
// listed as reasons in any of these states, even while the whole is still pending.
TEST(AllegroCatalogProposal, StateAndRejectedReasons) {
  // Supplies the name Stan for parameter 11323. Parameter 77 is not in the product, so its label
  // falls back to the id.
  const auto the_product = product(R"([{"id":"11323","name":"Stan"}])");
  struct Case {
    std::string name;
    std::string proposal;
    std::string status;
  };
  // A blank reason is left out but its subject stays in the list. A rejected parameter value that
  // names no proposed value is labelled by the parameter name alone, as raw text instead of a
  // translation key with params.
  const std::vector<Case> cases = {
      {"no subject is pending", R"({"id":"x"})", R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"pending"})"},
      {"name accepted", R"({"name":{"proposal":"Kubek","resolutionType":"ACCEPTED"}})",
       R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"accepted"})"},
      {"category rejected too: partial",
       R"({"name":{"resolutionType":"ACCEPTED"},"category":{"resolutionType":"REJECTED","reason":"Zła kategoria"}})",
       R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"partial","reasons":[{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.category"},"reason":"Zła kategoria"}]})"},
      {"all rejected, blank reason left out",
       R"({"name":{"resolutionType":"REJECTED","reason":"  "},"images":[{"proposal":"u","resolutionType":"REJECTED"}]})",
       R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"rejected","reasons":[{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.name"}},{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.image"}}]})"},
      {"a subject without resolution keeps it pending",
       R"({"name":{"resolutionType":"REJECTED"},"category":{}})",
       R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"pending","reasons":[{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.name"}}]})"},
      {"parameter values labelled by the product's parameter name",
       R"({"parameters":[{"id":"11323","values":[{"proposal":"Nowy","resolutionType":"REJECTED","reason":"Nie"},{"resolutionType":"REJECTED"}]},{"id":"77","values":[{"proposal":"5","resolutionType":"REJECTED"}]}]})",
       R"({"id":"Z1","createdAt":"2026-12-18T06:00:00.000Z","state":"rejected","reasons":[{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.parameterValue","params":{"name":"Stan","value":"Nowy"}},"reason":"Nie"},{"subject":{"kind":"raw","text":"Stan"}},{"subject":{"kind":"key","key":"offerEditor.catalog.proposalSubject.parameterValue","params":{"name":"77","value":"5"}}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The id and the creation time are handed in by the caller and appear unchanged in each
    // expected result; the proposal's own id is not used, as the first case with its id x shows.
    auto status = map_allegro_change_proposal_status("Z1", "2026-12-18T06:00:00.000Z",
                                                     read_json<AllegroProductChangeProposalDto>(c.proposal), the_product);
    EXPECT_EQ(json::write_text(status), c.status);
  }
  // An absent resolution has a text of its own, so it can be told from the three possible outcomes
  // of a subject.
  EXPECT_EQ(allegro_resolution_type_text(std::nullopt), "UNRESOLVED");
  EXPECT_EQ(allegro_resolution_type_text(AllegroProposalResolutionType::Rejected), "REJECTED");
}

// Laying a product onto an offer touches four places: the title, the category, the offer's own
// parameters and the first element of the product set. The cases vary one or two of these and
// compare the whole offer, so a change anywhere else would show as well.
TEST(AllegroCatalogApply, TheProductOntoTheStoredOffer) {
  struct Case {
    std::string name;
    std::string offer;
    std::string product_rest;  // category and more of the product
    std::string result;        // the stored data afterwards, as a value
  };
  // Shared by all cases. The labels of parameter a do not reach the offer: the result carries its
  // id, name and values only.
  const std::string parameters = R"([{"id":"a","name":"A","values":["1"],"valuesLabels":["jeden"]},{"id":"b","valuesIds":["b_1"]}])";
  // In the first case the offer's own parameter a gives way to the product's and c stays, because
  // the product has no c. In the second only the first element of the product set is exchanged:
  // its quantity of 2 is kept and the element with product X is untouched. The stored category
  // survives when the product names it as similar, or names none; otherwise the whole object is
  // replaced, and the old category name goes with it.
  const std::vector<Case> cases = {
      {"no product set: one element with quantity 1 and the product's category", R"({"parameters":[{"id":"a","values":["9"]},{"id":"c","values":["3"]}]})",
       R"("category":{"id":"257"},)",
       R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"c","values":["3"]}],"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":1}}]})"},
      {"a similar category keeps the stored category object",
       R"({"category":{"id":"300","name":"Kubki termiczne"},"productSet":[{"product":{"id":"OLD"},"quantity":{"value":2}},{"product":{"id":"X"}}]})",
       R"("category":{"id":"257","similar":[{"id":"300"}]},)",
       R"({"name":"Kubek","category":{"id":"300","name":"Kubki termiczne"},"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":2}},{"product":{"id":"X"}}]})"},
      {"another category is replaced whole", R"({"category":{"id":"300","name":"Kubki termiczne"}})", R"("category":{"id":"257"},)",
       R"({"name":"Kubek","category":{"id":"257"},"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":1}}]})"},
      {"a product without category keeps the stored one", R"({"category":{"id":"300"}})", R"("category":{},)",
       R"({"name":"Kubek","category":{"id":"300"},"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":1}}]})"},
      {"a title of the seller's own stays", R"({"name":"Mój kubek","category":{"id":"257"}})", R"("category":{"id":"257"},)",
       R"({"name":"Mój kubek","category":{"id":"257"},"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":1}}]})"},
      {"a blank title takes the product's name", R"({"name":"  ","category":{"id":"257"}})", R"("category":{"id":"257"},)",
       R"({"name":"Kubek","category":{"id":"257"},"productSet":[{"product":{"id":"P1","parameters":[{"id":"a","name":"A","values":["1"]},{"id":"b","valuesIds":["b_1"]}]},"quantity":{"value":1}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = stored(c.offer);
    // product_rest is placed in front of the parameters key, so each case ends it with a comma.
    auto the_product = read_json<AllegroSaleProductDto>(R"({"id":"P1","name":"Kubek",)" + c.product_rest +
                                                        R"("parameters":)" + parameters + "}");
    apply_catalog_product_to_allegro_offer(data, the_product);
    // Compared as JSON values, so the order of keys within an object does not matter here, unlike
    // in the card tests that compare written text.
    EXPECT_EQ(json::to_value(data), Json::parse(c.result));
  }
}

TEST(AllegroCatalogApply, TheSchemasProductIdAndTheProductsImages) {
  OfferEditorSchema schema;
  // Two catalogue controls: the one at product.id is empty, the one at another path holds Q.
  // Finding nothing shows that the path decides and that an empty value counts as no choice.
  schema.sections.push_back(OfferEditorSection{
      .title = FormTextRaw{.text = "s"},
      .fields = {OfferEditorField{.path = "product.id", .label = FormTextRaw{.text = "a"}, .hint = {}, .state = {},
                                  .control = CatalogProductControl{.value = "", .product = {}, .skippable = {}},
                                  .refreshes = {}},
                 OfferEditorField{.path = "other", .label = FormTextRaw{.text = "b"}, .hint = {}, .state = {},
                                  .control = CatalogProductControl{.value = "Q", .product = {}, .skippable = {}},
                                  .refreshes = {}}}});
  EXPECT_FALSE(find_schema_catalog_product_id(schema));
  // push_back may take an element of the same vector; the copy is made correctly even if the
  // storage has to grow.
  schema.sections.push_back(schema.sections.front());
  // Only the copy gets a value, so the search has to go on past the empty field of the first
  // section.
  std::get<CatalogProductControl>(schema.sections.back().fields.front().control).value = "P7";
  EXPECT_EQ(find_schema_catalog_product_id(schema), "P7");

  EditorOffer row;
  row.data = Json::parse(R"({"name":"Kubek"})");
  // The offer has no images key, so it takes both addresses, and the first one also becomes the
  // thumbnail.
  ASSERT_TRUE(adopt_catalog_product_images(row, {"https://a/1.jpg", "https://a/2.jpg"}));
  EXPECT_EQ(*row.data, Json::parse(R"({"name":"Kubek","images":["https://a/1.jpg","https://a/2.jpg"]})"));
  EXPECT_EQ(row.thumbnail_url, "https://a/1.jpg");
  // An offer with pictures of its own keeps them.
  ASSERT_TRUE(adopt_catalog_product_images(row, {"https://b/9.jpg"}));
  EXPECT_EQ((*row.data)["images"].size(), 2u);
  EXPECT_EQ(row.thumbnail_url, "https://a/1.jpg");
  // A JSON string in place of an object cannot take images; the call answers with a readable
  // error.
  row.data = Json("nie obiekt");
  EXPECT_EQ(adopt_catalog_product_images(row, {"https://b/9.jpg"}).error().full_text(),
            "Nie udało się odczytać danych Allegro z offer_details");
}

// The card read against the fake Allegro, with proposals stored locally.
class AllegroCatalogCardLoad : public vestrano::testing::VendorFixture {
 protected:
  // The same owner 7 and integration are entered twice: in the fixture's server and store, and in
  // the local database the card is read from. The id of the local accounts row is a third number,
  // given by the database, and it is this one that the client and the context use.
  AllegroCatalogCardLoad() {
    sign_in();
    const auto integration = server.add_integration(7, "allegro", "konto");
    store->add_account(7, integration, "allegro");
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (7);"
                           "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
                               std::to_string(integration) + ", 'allegro', 'konto')");
    // The table holds the one row inserted above, so the query needs no condition.
    account_ = db::testing::scalar(**c, "SELECT id FROM accounts");
    // Both origins point at the fake server, so the client's requests end there.
    client_ = platforms::new_allegro_api_client(http_, *ctx, account_, allegro.origin(), allegro.origin(),
                                                "https://docs.example.test/allegro");
    // The client keeps a plain pointer; clock_ is declared before client_ and so outlives it.
    client_.clock = &clock_;
    // The tests find this offer's product in the catalogue under the id p-K1, with an EAN supplied
    // by the fake.
    allegro.add_product_offer({{"id", "K1"},
                               {"name", "Kubek"},
                               {"category", {{"id", "257"}}},
                               {"images", Json::array({"https://a.allegroimg.com/k1.jpg"})}});
  }

  AllegroCatalogContext context() { return AllegroCatalogContext{.db = db_, .runtime = &rt, .account_id = account_}; }
  void store_proposal(const std::string& id) {
    auto c = db::get_pooled_connection(db_);
    // ASSERT_TRUE leaves only this helper on failure; the test that called it goes on.
    ASSERT_TRUE(db::offers::store_catalog_change_proposal(**c, 7, account_, "p-K1", id));
  }
  std::optional<CatalogProductCard> load(std::string_view data) {
    // The parsed offer and the context are temporaries of this expression and live until run has
    // returned the card.
    return run(load_allegro_catalog_product_with_proposal(context(), client_, stored(data)));
  }

  fakes::FakeClock clock_;
  // Holds the folder of the database file and is declared before db_, so the handle here is
  // released first.
  db::testing::TempDir dir_;
  db::Db db_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  fakes::FakeAllegroServer allegro;
  platforms::AllegroApiClient client_;
  std::int64_t account_ = 0;
};

// The same linked offer is loaded twice, before and after a proposal is stored for its product, so
// the second card differs by the proposal alone.
TEST_F(AllegroCatalogCardLoad, TheLinkedProductWithItsLatestProposal) {
  // No product set: no card and no request.
  EXPECT_FALSE(load("{}"));
  EXPECT_EQ(allegro.requests().size(), 0u);

  // A product without a stored proposal.
  constexpr std::string_view kLinked = R"({"productSet":[{"product":{"id":"p-K1","parameters":[{"id":"225693","values":["5901234123450"]}]}}]})";
  auto card = load(kLinked);
  ASSERT_TRUE(card);
  // The j in the delimiter is needed: the name EAN (GTIN) is followed by a quote, and that pair of
  // characters would close a plain raw string. No proposal key is expected yet.
  EXPECT_EQ(json::write_text(*card),
            R"j({"id":"p-K1","name":"Kubek","imageUrl":"https://a.allegroimg.com/k1.jpg","eans":["5901234123457"],"differences":[{"parameterId":"225693","name":"EAN (GTIN)","catalog":"5901234123457","offer":"5901234123450"}]})j");

  // The latest stored proposal is asked for and mapped.
  allegro.put_change_proposal(
      {{"id", "Z2"}, {"name", {{"proposal", "Kubek duży"}, {"resolutionType", "REJECTED"}, {"reason", "Nazwa handlowa"}}}});
  // The local database only links Z2 to the product; its state and reason come from the server.
  store_proposal("Z2");
  card = load(kLinked);
  ASSERT_TRUE(card && card->proposal);
  EXPECT_EQ(card->proposal->id, "Z2");
  // The name is the only subject and it was rejected, so the whole proposal counts as rejected and
  // has one reason.
  EXPECT_EQ(card->proposal->state, CatalogProposalState::Rejected);
  ASSERT_EQ(card->proposal->reasons->size(), 1u);
  EXPECT_EQ(*(*card->proposal->reasons)[0].reason, "Nazwa handlowa");
  EXPECT_EQ(card->proposal->createdAt.size(), 24u);  // the database time, with milliseconds and "Z"
}

TEST_F(AllegroCatalogCardLoad, AllegroFailuresOnlyDropTheCardOrItsProposal) {
  // In place before the first load, so that the lines of both failed reads are caught.
  JournalLines journal;
  // The server does not know this product. The 404 ends in an empty result, not in an error for
  // the caller.
  EXPECT_FALSE(load(R"({"productSet":[{"product":{"id":"p-NONE"}}]})"));
  // Stored locally but never put on the server, so the product can be read and its proposal
  // cannot: the card stays and only the proposal is absent.
  store_proposal("Z-GONE");
  auto card = load(R"({"productSet":[{"product":{"id":"p-K1"}}]})");
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->proposal);
  // Besides the client's own request lines, one line for each dropped read.
  std::vector<std::string> dropped;
  // Both loads have returned by now, so the lines are read without the lock.
  for (const auto& line : journal.lines)
    if (!line.starts_with("allegro: GET ")) dropped.push_back(line);
  // The order is checked too: the product that was not found first, then the proposal.
  EXPECT_EQ(dropped, (std::vector<std::string>{"allegro: produkt p-NONE z katalogu: Allegro HTTP 404 Not Found",
                                               "allegro: zgłoszenie Z-GONE do katalogu: Allegro HTTP 404 Not Found"}));
}

// Three rounds with one row: the picked product is already linked, then it has to be fetched, and
// then the fetch fails.
TEST_F(AllegroCatalogCardLoad, ThePickedProductIsReadOnlyWhenTheRowLacksIt) {
  OfferEditorSchema schema;
  schema.sections.push_back(
      OfferEditorSection{.title = FormTextRaw{.text = "s"},
                         .fields = {build_allegro_catalog_product_field(
                             stored(R"({"productSet":[{"product":{"id":"p-K1"}}]})"), std::nullopt, false)}});
  EditorOffer row;
  // The row links the product that the form has picked, so its data must stay as it is, the
  // differing category 1 included, and no request may go out.
  row.data = Json::parse(R"({"category":{"id":"1"},"productSet":[{"product":{"id":"p-K1","parameters":[{"id":"x","values":["1"]}]}}]})");
  // A copy, since the call works on row itself.
  const auto before = *row.data;
  ASSERT_TRUE(run(apply_allegro_catalog_product_to_row(client_, row, schema)));
  EXPECT_EQ(*row.data, before);
  EXPECT_EQ(allegro.requests().size(), 0u);

  // Without a product set the product is fetched and laid onto the row, which replaces category 1
  // by the product's 257.
  row.data = Json::parse(R"({"category":{"id":"1"}})");
  ASSERT_TRUE(run(apply_allegro_catalog_product_to_row(client_, row, schema)));
  EXPECT_EQ((*row.data)["category"], Json::parse(R"({"id":"257"})"));
  EXPECT_EQ((*row.data)["productSet"][0]["product"]["id"], "p-K1");
  // The untitled offer takes the product's name, in its data and in the form's title.
  EXPECT_FALSE(row.title.empty());
  EXPECT_EQ((*row.data)["name"], row.title);

  // std::get throws if the field held another kind of control. From here the form asks for a
  // product the server does not have.
  std::get<CatalogProductControl>(schema.sections[0].fields[0].control).value = "p-NONE";
  auto failed = run(apply_allegro_catalog_product_to_row(client_, row, schema));
  // Here a failed read is returned to the caller, unlike when a card is loaded, and the row keeps
  // the product it had.
  ASSERT_FALSE(failed);
  EXPECT_EQ((*row.data)["productSet"][0]["product"]["id"], "p-K1");
}

}  // namespace
}  // namespace vestrano::offers
