// InPost Merchant catalogue hints: cards, card ids, paging tokens, copying a
// picked hint into the offer, and the empty draft.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_hints.hpp"

namespace vestrano::offers {
namespace {

using namespace inpost_merchant;

constexpr std::string_view kFirst = "11111111-2222-4333-8444-555555555555";
constexpr std::string_view kSecond = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

std::vector<InpostMerchantHint> hints_from(std::string_view text) {
  auto hints = json::read<std::vector<InpostMerchantHint>>(text);
  EXPECT_TRUE(hints) << hints.error().message;
  return hints ? *hints : std::vector<InpostMerchantHint>{};
}

const std::string kHints = R"([{"product":{"productId":")" + std::string(kFirst) +
                           R"(","name":"Kubek","ean":"5901234123457"}},{"product":{"name":"bez id"}},{},)"
                           R"({"product":{"productId":")" + std::string(kSecond) + R"(","name":"Talerz"}}])";

TEST(InpostMerchantHintCards, SearchResultLeavesOutHintsWithoutProductIds) {
  auto result = build_inpost_merchant_catalog_search_result("mug", InpostMerchantHintKind::Name, hints_from(kHints),
                                                            true, 20);
  ASSERT_EQ(result.products.size(), 2u);
  EXPECT_EQ(result.products[0].id, "name\x1Fmug\x1F" + std::string(kFirst));
  EXPECT_EQ(*result.products[0].eans, (std::vector<std::string>{"5901234123457"}));
  EXPECT_EQ(result.products[1].name, "Talerz");
  EXPECT_EQ(result.nextPage, std::optional<std::string>("name:20"));
  auto last = build_inpost_merchant_catalog_search_result("mug", InpostMerchantHintKind::Ean, {}, false, 0);
  EXPECT_EQ(json::write_text(last), R"({"products":[]})");
}

TEST(InpostMerchantHintCards, PagingTokens) {
  struct Case {
    std::optional<std::string> token;
    std::uint64_t offset;
    std::optional<InpostMerchantHintKind> kind;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0, std::nullopt},     {"ean:20", 20, InpostMerchantHintKind::Ean},
      {"name", 0, std::nullopt},           {"sku:5", 5, std::nullopt},
      {"mpn:+7", 7, InpostMerchantHintKind::Mpn}, {"mpn:1a", 0, InpostMerchantHintKind::Mpn},
      {"ean:-3", 0, InpostMerchantHintKind::Ean}, {"ean:+", 0, InpostMerchantHintKind::Ean},
      {"ean:99999999999999999999", 0, InpostMerchantHintKind::Ean},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.value_or("(none)"));
    EXPECT_EQ(parse_inpost_merchant_hint_page_token(c.token), (InpostMerchantHintPage{.offset = c.offset, .kind = c.kind}));
  }
}

TEST(InpostMerchantHintCards, CardIds) {
  auto id = inpost_merchant_hint_card_id(InpostMerchantHintKind::Name, "mug", "p-1");
  EXPECT_EQ(parse_inpost_merchant_hint_card_id(id),
            (InpostMerchantHintCardId{.query = "mug", .kind = InpostMerchantHintKind::Name, .product_id = "p-1"}));
  EXPECT_EQ(parse_inpost_merchant_hint_card_id("ean\x1F" "a\x1F" "b\x1F" "c"),
            (InpostMerchantHintCardId{.query = "a", .kind = InpostMerchantHintKind::Ean, .product_id = "b\x1F" "c"}));
  EXPECT_EQ(parse_inpost_merchant_hint_card_id("mpn\x1Fq\x1F")->product_id, "");
  EXPECT_FALSE(parse_inpost_merchant_hint_card_id("ean\x1Fq"));
  EXPECT_FALSE(parse_inpost_merchant_hint_card_id("EAN\x1Fq\x1Fp"));
}

TEST(InpostMerchantHintApply, WritesOnlyWhatTheHintHas) {
  auto hints = hints_from(R"([{"product":{"name":"  ","description":"Opis","brand":" Acme ","categoryId":")" +
                          std::string("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE") +
                          R"(","attributes":[],"dimension":{"weight":500}},"gpsr":[{"ceMarking":true},{"ceMarking":false}]}])");
  std::string title = "Stary tytuł";
  auto offer = nlohmann::json::parse(
      R"({"product":{"name":"Stary","ean":"1","attributes":[{"id":"x"}]},"gpsr":{"safetyInformation":"s"}})");
  apply_inpost_merchant_hint_to_offer(title, offer, hints.at(0));
  EXPECT_EQ(title, "Stary tytuł");
  EXPECT_EQ(offer.dump(),
            R"({"gpsr":{"ceMarking":true},"product":{"attributes":[{"id":"x"}],"brand":" Acme ",)"
            R"("categoryId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","description":"Opis","dimension":{"weight":500},)"
            R"("ean":"1","name":"Stary"}})");
}

// The picked card is looked up again among the first page of hints; a product
// from a later page is not among them and must not be replaced by the first one.
TEST(InpostMerchantHintApply, APickedProductMissingFromTheHintsLeavesTheOfferAsItIs) {
  auto hints = hints_from(kHints);
  std::string title = "Mój tytuł";
  auto offer = nlohmann::json::parse(R"({"product":{"name":"Mój"}})");
  const std::string later_page = "cccccccc-dddd-4eee-8fff-000000000000";
  auto card_id = inpost_merchant_hint_card_id(InpostMerchantHintKind::Name, "mug", later_page);
  auto picked = parse_inpost_merchant_hint_card_id(card_id);
  ASSERT_TRUE(picked);
  EXPECT_FALSE(apply_picked_inpost_merchant_hint(title, offer, card_id, *picked, hints));
  EXPECT_EQ(title, "Mój tytuł");
  EXPECT_EQ(offer.dump(), R"({"product":{"name":"Mój"}})");

  auto second_id = inpost_merchant_hint_card_id(InpostMerchantHintKind::Name, "mug", kSecond);
  auto card = apply_picked_inpost_merchant_hint(title, offer, second_id, *parse_inpost_merchant_hint_card_id(second_id),
                                                hints);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->id, second_id);
  EXPECT_EQ(title, "Talerz");
  EXPECT_EQ(offer["product"]["name"], "Talerz");
}

TEST(InpostMerchantDraft, NewDraftRow) {
  auto row = new_inpost_merchant_draft_row(4, ShipmentChannel{.platform = "inpost_merchant", .account = "sklep"});
  EXPECT_FALSE(row.id);
  EXPECT_EQ(row.vat_rate, 23);
  EXPECT_EQ(row.status, db::OfferStatus::Draft);
  EXPECT_TRUE(row.assets_ready);
  EXPECT_FALSE(row.has_images_listed);
  EXPECT_EQ(row.data->dump(),
            R"({"offer":{"images":[],"price":{"taxRateInfo":"23%"},"product":{},"stock":{"quantity":0,"unit":"UNIT"}}})");
}

}  // namespace
}  // namespace vestrano::offers
