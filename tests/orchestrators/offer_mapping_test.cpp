// Each marketplace's offer as a local offer row: prices and currencies,
// statuses, addresses, tax rates, error messages and the failures of
// unreadable offers; and the status filters of the sync scopes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "orchestrators/offers/offers_sync.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using db::OfferStatus;
using records::OfferSyncScope;

// A row that cannot be read is recorded as a failure with its JSON and replaced by an empty DTO.
// ASSERT_TRUE cannot be used here because it needs a function that returns void, so the calling
// test goes on with the empty row.
platforms::AllegroOfferListingDto allegro_row(Json row) {
  auto read = json::read<platforms::AllegroOfferListingDto>(row);
  EXPECT_TRUE(read.has_value()) << row.dump();
  return read.value_or(platforms::AllegroOfferListingDto{});
}

// Runs rows of the offers list through the mapper. Optional parts are left out of the rows on
// purpose, so the table also fixes the fallbacks: no price gives 0, no SKU gives an empty string,
// and no address gives nullopt rather than an empty text.
TEST(OfferMapping, AllegroRowsGiveTheirPriceStatusAddressAndSku) {
  struct Case {
    const char* name;
    Json row;
    std::int64_t price;
    const char* currency;
    OfferStatus status;
    std::optional<std::string> url;
    std::string sku;
  };
  // Shared by the cases that are not about price: "12.30" is read as decimal text and must become
  // 1230 minor units.
  const Json buy_now = {{"format", "BUY_NOW"}, {"price", {{"amount", "12.30"}, {"currency", "PLN"}}}};
  // The currency falls back to that of the base marketplace when the row has no price: allegro-cz
  // gives CZK, allegro-hu gives HUF. For the auction with both prices the current one wins, so 7.5
  // becomes 750 and the starting price of 5 is not used. ENDED alone does not decide the status:
  // with 0 available it is SoldOut, with 5 it is Ended.
  const Case cases[] = {
      {"auction without prices on the Czech site",
       {{"id", "1"}, {"sellingMode", {{"format", "AUCTION"}}},
        {"publication", {{"status", "ACTIVE"}, {"marketplaces", {{"base", {{"id", "allegro-cz"}}}}}}}},
       0, "CZK", OfferStatus::Active, std::nullopt, ""},
      {"auction with its current price",
       {{"id", "2"}, {"sellingMode", {{"format", "AUCTION"}, {"startingPrice", {{"amount", "5"}, {"currency", "PLN"}}}}},
        {"saleInfo", {{"currentPrice", {{"amount", "7.5"}, {"currency", "PLN"}}}}},
        {"publication", {{"status", "ACTIVE"}}}},
       750, "PLN", OfferStatus::Active, "https://allegro.example/oferta/2", ""},
      {"ended with no stock is sold out",
       {{"id", "3"}, {"sellingMode", buy_now}, {"stock", {{"available", 0}}}, {"publication", {{"status", "ENDED"}}}},
       1230, "PLN", OfferStatus::SoldOut, "https://allegro.example/oferta/3", ""},
      {"ended with stock is ended",
       {{"id", "4"}, {"sellingMode", buy_now}, {"stock", {{"available", 5}}}, {"publication", {{"status", "ENDED"}}},
        {"external", {{"id", "SKU-4"}}}},
       1230, "PLN", OfferStatus::Ended, "https://allegro.example/oferta/4", "SKU-4"},
      {"a draft has no address",
       {{"id", "5"}, {"sellingMode", buy_now}, {"publication", {{"status", "INACTIVE"}}},
        {"external", {{"id", "!!!UNDEF!!!"}}}},
       1230, "PLN", OfferStatus::Draft, std::nullopt, ""},
      {"activating is on hold; the Hungarian site has no address",
       {{"id", "6"}, {"publication", {{"status", "ACTIVATING"}, {"marketplaces", {{"base", {{"id", "allegro-hu"}}}}}}}},
       0, "HUF", OfferStatus::OnHold, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The site is passed with a trailing slash, yet the expected addresses have a single slash
    // before "oferta", so the mapper must not simply join the two texts.
    auto offer = map_allegro_listing_offer(allegro_row(c.row), "https://allegro.example/");
    // An assertion rather than an expectation, since the lines below dereference the offer.
    ASSERT_TRUE(offer.has_value()) << offer.error().full_text();
    EXPECT_EQ(offer->price_minor, c.price);
    EXPECT_EQ(offer->currency, c.currency);
    EXPECT_EQ(offer->status, c.status);
    EXPECT_EQ(offer->url, c.url);
    EXPECT_EQ(offer->sku, c.sku);
    // A list row fills only the offer's own columns; details must stay unset, unlike in the Erli
    // and InPost Merchant mappings below.
    EXPECT_FALSE(offer->details.has_value());
  }
}

// A missing id and an empty id fail alike, and once an id is known the error text carries it. The
// amount "1,50" must be refused for its comma, not read as 1 or 150.
TEST(OfferMapping, UnreadableAllegroRowsFailWithoutASellerMessage) {
  const std::pair<Json, const char*> cases[] = {
      {{{"name", "x"}, {"publication", {{"status", "ACTIVE"}}}}, "Allegro: oferta bez id w GET /sale/offers"},
      {{{"id", ""}, {"publication", {{"status", "ACTIVE"}}}}, "Allegro: oferta bez id w GET /sale/offers"},
      {{{"id", "9"}}, "Allegro: oferta 9 bez publication.status"},
      {{{"id", "9"},
        {"publication", {{"status", "ACTIVE"}}},
        {"sellingMode", {{"price", {{"amount", "1,50"}, {"currency", "PLN"}}}}}},
       "Allegro: oferta 9: niepoprawna kwota \"1,50\""},
  };
  for (const auto& [row, text] : cases) {
    SCOPED_TRACE(text);
    // These rows still pass the DTO read inside allegro_row, so the failure checked here comes
    // from the mapper and not from the JSON reader.
    auto offer = map_allegro_listing_offer(allegro_row(row), "https://allegro.example");
    ASSERT_FALSE(offer.has_value());
    EXPECT_EQ(offer.error().full_text(), text);
    // The texts name fields and endpoints, so the error must not be marked as a message for the
    // seller.
    EXPECT_FALSE(offer.error().is_message());
  }
}

// Starts from an active, priced and stocked product, so that each case states only what differs
// from a plain Active offer.
erli::ErliListedProduct erli_product(Json changes) {
  Json product = {{"externalId", "p-1"}, {"name", "Kubek"}, {"price", 1999}, {"stock", 4}, {"status", "active"},
                  {"marketplaceId", 77}, {"slug", "kubek"}, {"currency", "PLN"}, {"images", Json::array({{{"url", "https://img/1"}}})}};
  // The merge is shallow: a key in the changes replaces the whole top-level value, so a changed
  // "images" must be given in full.
  product.update(changes);
  auto read = json::read<erli::ErliListedProduct>(product);
  EXPECT_TRUE(read.has_value()) << product.dump();
  auto value = read.value_or(erli::ErliListedProduct{});
  // The product's JSON text is put in by hand after the read and includes the changes; the last
  // check of the Erli test expects the offer's details to be JSON with the product's name.
  value.source = product.dump();
  return value;
}

// The base product has status "active" and 4 in stock, so a status other than Active comes from
// the one changed key. A stock of 0 or the problem "stock" gives SoldOut, while the problem
// "price" gives OnHold.
TEST(OfferMapping, ErliProductsGiveTheirStatusAndTaxRate) {
  struct Case {
    Json changes;
    OfferStatus status;
    std::optional<std::int64_t> vat;
  };
  // In the tax rows 0 and nullopt differ: TAX_ZW is a known rate of 0, while TAX_19 is not taken
  // as 19 but leaves the rate unset, as a missing taxRate does.
  const Case cases[] = {
      {Json::object(), OfferStatus::Active, std::nullopt},
      {{{"archived", true}}, OfferStatus::Ended, std::nullopt},
      {{{"buyableProblems", Json::array({"archived"})}}, OfferStatus::Ended, std::nullopt},
      {{{"status", "inactive"}}, OfferStatus::OnHold, std::nullopt},
      {{{"stock", 0}}, OfferStatus::SoldOut, std::nullopt},
      {{{"buyableProblems", Json::array({"stock"})}}, OfferStatus::SoldOut, std::nullopt},
      {{{"buyableProblems", Json::array({"price"})}}, OfferStatus::OnHold, std::nullopt},
      {{{"taxRate", "TAX_19"}}, OfferStatus::Active, std::nullopt},
      {{{"taxRate", "TAX_ZW"}}, OfferStatus::Active, 0},
      {{{"taxRate", "TAX_8"}}, OfferStatus::Active, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    auto offer = map_erli_listed_product(erli_product(c.changes), "https://erli.example");
    EXPECT_EQ(offer.status, c.status);
    EXPECT_EQ(offer.vat_rate, c.vat);
  }
  // Erli's price is already in minor units, so 1999 stays 1999, and the numeric marketplace id 77
  // becomes text. The address joins slug and id with a comma, again with no doubled slash after
  // the site.
  auto offer = map_erli_listed_product(erli_product({{"currency", "EUR"}}), "https://erli.example/");
  EXPECT_EQ(offer.external_id, "p-1");
  EXPECT_EQ(offer.marketplace_id, "77");
  EXPECT_EQ(offer.currency, "EUR");
  EXPECT_EQ(offer.price_minor, 1999);
  EXPECT_EQ(offer.url, "https://erli.example/produkt/kubek,77");
  EXPECT_EQ(offer.thumbnail_url, "https://img/1");
  ASSERT_TRUE(offer.details.has_value());
  EXPECT_EQ(Json::parse(*offer.details)["name"], "Kubek");
}

// Spaces and the percent sign are optional, so " 23 % " gives 23 and "+8" gives 8. A well-formed
// number is not enough: "7%" gives no rate. The twenty-digit text does not fit in 64 bits and must
// also give nullopt instead of a wrapped value.
TEST(OfferMapping, InpostMerchantTaxRates) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {" 23 % ", 23}, {"ZW", 0}, {"np.", 0}, {"7%", std::nullopt}, {"23.0%", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {"+8", 8}, {"99999999999999999999", std::nullopt}};
  for (const auto& [text, rate] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_inpost_merchant_tax_rate(text), rate);
  }
}

// Builds the envelope of metadata and offer that the mapper takes; validation errors belong in the
// metadata, not in the offer.
inpost_merchant::InpostMerchantOfferDetails merchant_offer(Json offer, Json metadata = Json::object()) {
  Json base = {{"id", "0f000000-0000-4000-8000-000000000001"},
               {"status", "PUBLISHED"},
               {"product", {{"name", "Lampka"}, {"description", "d"}, {"brand", "b"}, {"categoryId", "2111"}}},
               {"stock", {{"quantity", 3}, {"unit", "UNIT"}}},
               {"price", {{"grossPrice", {{"amount", 10.5}, {"currency", "PLN"}}}, {"taxRateInfo", "23%"}}}};
  // Only top-level keys are merged, so a case that changes the price must give grossPrice and
  // taxRateInfo together.
  base.update(offer);
  auto read = json::read<inpost_merchant::InpostMerchantOfferDetails>(Json{{"metadata", metadata}, {"offer", base}});
  EXPECT_TRUE(read.has_value()) << base.dump();
  return read.value_or(inpost_merchant::InpostMerchantOfferDetails{});
}

TEST(OfferMapping, InpostMerchantOffersGiveTheirRowAndVerdict) {
  auto offer = map_inpost_merchant_synced_offer(merchant_offer(
      {{"images", Json::array({{{"fileName", "a"}, {"fileUrl", "https://img/a"}, {"priority", 2}},
                               {{"fileName", "b"}, {"fileUrl", "https://img/b"}, {"priority", 1}}})},
       {"affiliationProductUrl", "  https://shop/p  "}}));
  ASSERT_TRUE(offer.has_value()) << offer.error().full_text();
  EXPECT_EQ(offer->external_id, "0f000000-0000-4000-8000-000000000001");
  EXPECT_EQ(offer->price_minor, 1050);
  EXPECT_EQ(offer->vat_rate, 23);
  // The image with priority 1 is the thumbnail although it stands second in the array: the lowest
  // priority number wins, not the position.
  EXPECT_EQ(offer->thumbnail_url, "https://img/b");
  EXPECT_EQ(offer->url, "https://shop/p");
  EXPECT_EQ(offer->status, OfferStatus::Active);
  EXPECT_FALSE(offer->error_message.has_value());
  ASSERT_TRUE(offer->details.has_value());
  EXPECT_TRUE(Json::parse(*offer->details).contains("metadata"));

  // 0.125 has an exact binary form, so 12.5 minor units is a true half. It must round up to 13;
  // rounding halves to even would give 12.
  auto half = map_inpost_merchant_synced_offer(
      merchant_offer({{"price", {{"grossPrice", {{"amount", 0.125}, {"currency", "PLN"}}}, {"taxRateInfo", "ZW"}}}}));
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->price_minor, 13);

  auto rejected = map_inpost_merchant_synced_offer(merchant_offer({{"status", "REJECTED"}}));
  ASSERT_TRUE(rejected.has_value());
  EXPECT_EQ(rejected->status, OfferStatus::Rejected);
  // A rejection without validation errors still gets its error code, with an empty list of
  // messages.
  EXPECT_EQ(rejected->error_message, "err_inpost_merchant_offer_rejected:{\"messages\":\"\"}");

  // An error without a validationMessage is shown by its code, and a message is trimmed, so the
  // two entries join as "C1; Zła nazwa".
  auto invalid = map_inpost_merchant_synced_offer(merchant_offer(
      {{"status", "PENDING"}},
      {{"validationErrors", Json::array({{{"validationCode", "C1"}}, {{"validationCode", "C2"}, {"validationMessage", " Zła nazwa "}}})}}));
  ASSERT_TRUE(invalid.has_value());
  EXPECT_EQ(invalid->status, OfferStatus::OnHold);
  EXPECT_EQ(invalid->error_message, "err_inpost_merchant_offer_validation:{\"messages\":\"C1; Zła nazwa\"}");

  // An amount below zero fails the whole offer instead of giving a row with a negative price, and
  // the error wraps the amount's own text behind the offer's id.
  auto negative = map_inpost_merchant_synced_offer(
      merchant_offer({{"price", {{"grossPrice", {{"amount", -1}, {"currency", "PLN"}}}, {"taxRateInfo", "23"}}}}));
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().full_text(),
            "InPost Merchant: oferta 0f000000-0000-4000-8000-000000000001: InPost Merchant: niepoprawna kwota");
}

TEST(OfferMapping, ScopesAskEachMarketplaceForTheirStatuses) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Filters follow the order of the scopes and repeats are kept: Ended asked twice gives ENDED
  // twice, around the two statuses of Active.
  EXPECT_EQ(allegro_publication_status_filters({OfferSyncScope::Ended, OfferSyncScope::Active, OfferSyncScope::Ended}),
            (Pairs{{"publication.status", "ENDED"},
                   {"publication.status", "ACTIVE"},
                   {"publication.status", "ACTIVATING"},
                   {"publication.status", "ENDED"}}));
  // Empty here means that Allegro has no status for this scope; a caller must not confuse that
  // with a request for all statuses.
  EXPECT_TRUE(allegro_publication_status_filters({OfferSyncScope::PendingReview}).empty());
  // Unlike the Allegro filters, each status appears once, so the second Ended adds nothing.
  EXPECT_EQ(inpost_merchant_statuses_for_scopes(
                {OfferSyncScope::Ended, OfferSyncScope::Active, OfferSyncScope::Drafts, OfferSyncScope::Ended}),
            (std::vector<std::string>{"CLOSED", "REJECTED", "PUBLISHED", "SOLDOUT"}));
}

}  // namespace
}  // namespace vestrano::offers
