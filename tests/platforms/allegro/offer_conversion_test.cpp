// Pure Allegro offer conversions: a product offer into the stored offer, and
// the body of a proposed catalogue correction.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "platforms/allegro/offer_conversion.hpp"

namespace vestrano::platforms {
namespace {

// The expected links are this text followed by "oferta/" and the offer id, so the trailing slash
// matters to every link check below.
constexpr std::string_view kSite = "https://allegro.example/";

// Builds a live offer by laying a merge patch over a complete, valid base. Objects merge key by
// key, arrays are replaced whole, and a null value removes the key, so a test names just what
// differs.
AllegroSaleProductOfferResponseV1 offer_from(const nlohmann::json& patch) {
  nlohmann::json base = {
      {"id", "7001"},
      {"name", "Kubek ceramiczny"},
      {"external", {{"id", "KUB-1"}}},
      {"images", {"https://img.example/1.jpg", "https://img.example/2.jpg"}},
      {"stock", {{"available", 4}, {"unit", "UNIT"}}},
      {"sellingMode", {{"format", "BUY_NOW"}, {"price", {{"amount", "39.90"}, {"currency", "PLN"}}}}},
      {"publication", {{"status", "ACTIVE"}}},
  };
  // Calling this with {} yields a null JSON value, and merge_patch with anything but an object
  // replaces its target. Without this check offer_from({}) would wipe the base instead of leaving
  // it as it is.
  if (!patch.is_null()) base.merge_patch(patch);
  auto read = json::read<AllegroSaleProductOfferResponseV1>(base);
  // An ASSERT macro cannot be used in a function that returns a value, so a failed read is
  // recorded here and the caller carries on with a default offer.
  EXPECT_TRUE(read) << (read ? "" : read.error().message);
  return read ? *read : AllegroSaleProductOfferResponseV1{};
}

// An already saved row whose texts, link and error all differ from what offer_from gives, so a
// check can tell an overwritten column from one left alone. Quantity, price, status and data stay
// unset, which lets tests see whether the conversion reached them.
EditorOffer stored() {
  EditorOffer offer;
  offer.id = 12;
  offer.account_id = 3;
  offer.title = "stary";
  offer.sku = "old";
  offer.thumbnail_url = "https://img.example/old.jpg";
  offer.url = "https://allegro.example/oferta/old";
  offer.vat_rate = 8;
  offer.error_message = "\tAllegro: stary błąd";
  return offer;
}

TEST(ApplyAllegroProductOffer, SetsTheListColumnsFromTheLiveOffer) {
  auto offer = stored();
  ASSERT_TRUE(apply_allegro_product_offer(offer, offer_from({}), kSite));
  EXPECT_EQ(offer.external_id, "7001");
  EXPECT_EQ(offer.title, "Kubek ceramiczny");
  EXPECT_EQ(offer.sku, "KUB-1");
  EXPECT_EQ(offer.thumbnail_url, "https://img.example/1.jpg");
  EXPECT_EQ(offer.quantity, 4);
  // Prices are kept in hundredths: "39.90" becomes 3990.
  EXPECT_EQ(offer.price_minor, 3990);
  EXPECT_EQ(offer.currency, "PLN");
  EXPECT_EQ(offer.vat_rate, 8);  // no tax settings: left as it was
  EXPECT_EQ(offer.status, db::OfferStatus::Active);
  EXPECT_EQ(offer.url, "https://allegro.example/oferta/7001");
  // The live offer reports no validation errors, so the old message is cleared rather than kept.
  EXPECT_EQ(offer.error_message, std::nullopt);
  EXPECT_EQ(offer.id, 12);  // the row's own members stay
  EXPECT_EQ(offer.account_id, 3);
}

// The tax rows pin down a narrow rule: the first entry whose country is exactly "PL" decides, and
// the stored 8 stays if that entry has no rate or a fractional one such as "5.5". For ended offers
// a given reason outranks the stock: USER with 0 left is Ended, EMPTY_STOCK with 4 left is
// SoldOut. Without a reason the stock decides, so 0 gives SoldOut and 4 gives Ended.
TEST(ApplyAllegroProductOffer, ColumnCases) {
  // One row: a label for failure output, the patch for offer_from, and the checks to run on the
  // converted offer.
  struct Case {
    const char* name;
    nlohmann::json patch;
    std::function<void(const EditorOffer&)> check;
  };
  // A nullptr in a patch removes the key, so those rows test a missing section, while the empty
  // images array replaces both base images. In the validation rows userMessage is preferred to
  // message, which is why "C" does not appear. A userMessage of blanks drops its entry instead of
  // falling back to message, and with no entry left the stored error is cleared.
  const std::vector<Case> cases = {
      {"placeholder sku", {{"external", {{"id", "!!!UNDEF!!!"}}}}, [](auto& o) { EXPECT_EQ(o.sku, ""); }},
      {"no external", {{"external", nullptr}}, [](auto& o) { EXPECT_EQ(o.sku, ""); }},
      {"no images clear the thumbnail", {{"images", nlohmann::json::array()}},
       [](auto& o) { EXPECT_EQ(o.thumbnail_url, std::nullopt); }},
      {"one fraction digit", {{"sellingMode", {{"price", {{"amount", "12.5"}, {"currency", "EUR"}}}}}},
       [](auto& o) {
         // A single fraction digit counts as tenths: "12.5" is 1250, not 1205.
         EXPECT_EQ(o.price_minor, 1250);
         EXPECT_EQ(o.currency, "EUR");
       }},
      {"the first Polish rate",
       {{"taxSettings", {{"rates", {{{"rate", "8.00"}, {"countryCode", "CZ"}}, {{"rate", "23.00"}, {"countryCode", "PL"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.vat_rate, 23); }},
      {"a lower-case country is not Polish",
       {{"taxSettings", {{"rates", {{{"rate", "23.00"}, {"countryCode", "pl"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.vat_rate, 8); }},
      {"a fraction of a percent", {{"taxSettings", {{"rates", {{{"rate", "5.5"}, {"countryCode", "PL"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.vat_rate, 8); }},
      {"later Polish entries are not read",
       {{"taxSettings",
         {{"rates", {{{"countryCode", "PL"}}, {{"rate", "23"}, {"countryCode", "PL"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.vat_rate, 8); }},
      {"inactive is a draft without a link", {{"publication", {{"status", "INACTIVE"}}}},
       [](auto& o) {
         // An inactive offer loses its link even though the row had one saved, unlike the row
         // without a publication section, which keeps it.
         EXPECT_EQ(o.status, db::OfferStatus::Draft);
         EXPECT_EQ(o.url, std::nullopt);
       }},
      {"activating", {{"publication", {{"status", "ACTIVATING"}}}},
       [](auto& o) { EXPECT_EQ(o.status, db::OfferStatus::OnHold); }},
      {"ended by the seller with no stock", {{"publication", {{"status", "ENDED"}, {"endedBy", "USER"}}}, {"stock", {{"available", 0}}}},
       [](auto& o) { EXPECT_EQ(o.status, db::OfferStatus::Ended); }},
      {"ended without a reason and no stock", {{"publication", {{"status", "ENDED"}}}, {"stock", {{"available", 0}}}},
       [](auto& o) { EXPECT_EQ(o.status, db::OfferStatus::SoldOut); }},
      {"ended without a reason with stock", {{"publication", {{"status", "ENDED"}}}},
       [](auto& o) { EXPECT_EQ(o.status, db::OfferStatus::Ended); }},
      {"ended by empty stock", {{"publication", {{"status", "ENDED"}, {"endedBy", "EMPTY_STOCK"}}}},
       [](auto& o) { EXPECT_EQ(o.status, db::OfferStatus::SoldOut); }},
      {"another base marketplace clears the link",
       {{"publication", {{"status", "ACTIVE"}, {"marketplaces", {{"base", {{"id", "allegro-cz"}}}}}}}},
       [](auto& o) { EXPECT_EQ(o.url, std::nullopt); }},
      {"the Polish base marketplace keeps a link",
       {{"publication", {{"status", "ACTIVE"}, {"marketplaces", {{"base", {{"id", "allegro-pl"}}}}}}}},
       [](auto& o) { EXPECT_EQ(o.url, "https://allegro.example/oferta/7001"); }},
      {"no publication keeps status and link", {{"publication", nullptr}},
       [](auto& o) {
         // stored() sets no status, so nullopt shows that the conversion wrote none, and the old
         // link shows that it did not rebuild one either.
         EXPECT_EQ(o.status, std::nullopt);
         EXPECT_EQ(o.url, "https://allegro.example/oferta/old");
       }},
      {"validation errors joined",
       {{"validation", {{"errors", {{{"message", "A"}}, {{"userMessage", "B"}, {"message", "C"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.error_message, "\tAllegro: A; B"); }},
      {"a blank user message drops the entry",
       {{"validation", {{"errors", {{{"userMessage", "   "}, {"message", "hidden"}}}}}}},
       [](auto& o) { EXPECT_EQ(o.error_message, std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a new stored offer, so nothing a previous row wrote can hide a column
    // that was not set.
    auto offer = stored();
    // A failure here returns from the whole test, so the rows after it do not run; a failed EXPECT
    // inside check lets them go on.
    ASSERT_TRUE(apply_allegro_product_offer(offer, offer_from(c.patch), kSite));
    c.check(offer);
  }
}

// The conversion writes straight into the offer and does not roll back. After an error the row is
// half updated, so a caller must not take it for the old one.
TEST(ApplyAllegroProductOffer, AnUnreadablePriceFailsAfterTheMembersBeforeIt) {
  auto offer = stored();
  const auto result = apply_allegro_product_offer(
      offer, offer_from({{"sellingMode", {{"price", {{"amount", "12.345"}, {"currency", "PLN"}}}}}}), kSite);
  ASSERT_FALSE(result);
  // The message repeats the amount as it was received, which lets a user see the text that was
  // refused.
  EXPECT_EQ(result.error().full_text(), "Nieprawidłowa cena Allegro: 12.345");
  EXPECT_EQ(offer.title, "Kubek ceramiczny");
  EXPECT_EQ(offer.quantity, 4);
  // Three fraction digits are refused rather than rounded, so neither 1234 nor 1235 ends up here.
  EXPECT_EQ(offer.price_minor, 0);
  EXPECT_EQ(offer.status, std::nullopt);  // later steps never ran
  EXPECT_EQ(offer.data, std::nullopt);
}

// Checks which parts of a live offer survive into offer.data. Members such as id, validation,
// createdAt, discounts and the publication's endingAt, endedBy and marketplaces are dropped. Nulls
// are not treated alike: minimalPrice, duration, sizeTable and marketedBeforeGPSRObligation stay
// as null, while delivery's additionalInfo and a parameter's null rangeValue or valuesIds
// disappear.
TEST(ApplyAllegroProductOffer, StoresTheOfferInItsChangeForm) {
  const nlohmann::json live = nlohmann::json::parse(R"({
    "id": "7001", "name": "Kubek", "language": "pl-PL",
    "category": {"id": "257931"},
    "external": {"id": "KUB-1"},
    "images": ["https://img.example/1.jpg"],
    "stock": {"available": 4, "unit": "UNIT"},
    "sellingMode": {"format": "BUY_NOW", "price": {"amount": "39.90", "currency": "PLN"}, "minimalPrice": null},
    "publication": {"status": "ACTIVE", "duration": null, "republish": false,
                    "endingAt": "2027-01-01T10:00:00+01:00", "endedBy": "USER",
                    "marketplaces": {"base": {"id": "allegro-pl"}}},
    "parameters": [{"id": "11323", "name": "Stan", "valuesIds": ["11323_1"], "values": [], "rangeValue": null},
                   {"id": "17448", "values": ["2"], "valuesIds": null}],
    "productSet": [{
      "quantity": {"value": 1},
      "product": {"id": "prod-1", "publication": {"status": "LISTED"},
                  "parameters": [{"id": "225693", "values": ["5901234123457"]}]},
      "responsiblePerson": {"id": "person-1"},
      "responsibleProducer": {"id": "producer-1"},
      "safetyInformation": {"type": "NO_SAFETY_INFORMATION"},
      "marketedBeforeGPSRObligation": null,
      "composition": {"mode": "MANUAL", "components": []}
    }],
    "delivery": {"handlingTime": "PT24H", "shippingRates": {"id": "rates-1"}, "additionalInfo": null},
    "afterSalesServices": {"returnPolicy": {"id": "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"}},
    "contact": {"id": "contact-1"},
    "discounts": {"wholesalePriceList": {"id": "w-1"}},
    "additionalMarketplaces": {"allegro-cz": {"sellingMode": {"price": {"amount": "40", "currency": "CZK"}}}},
    "fundraisingCampaign": {"id": "f-1"},
    "compatibilityList": {"items": []},
    "validation": {"errors": []},
    "sizeTable": null,
    "taxSettings": {"rates": [{"rate": "23.00", "countryCode": "PL"}], "subject": "GOODS"},
    "createdAt": "2026-12-01T10:00:00Z"
  })");
  auto read = json::read<AllegroSaleProductOfferResponseV1>(live);
  ASSERT_TRUE(read) << read.error().message;
  // Starting from an empty offer means that everything checked below comes from the conversion.
  EditorOffer offer;
  ASSERT_TRUE(apply_allegro_product_offer(offer, *read, kSite));
  ASSERT_TRUE(offer.data);
  EXPECT_EQ(offer.vat_rate, 23);
  // dump() writes object keys in sorted order, so the text can be compared whole whatever the
  // order of the input. Besides the dropped members, one is added: responsibleProducer gains
  // "type":"ID", which the live offer did not have.
  EXPECT_EQ(offer.data->dump(),
            R"({"afterSalesServices":{"returnPolicy":{"id":"0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"}},)"
            R"("category":{"id":"257931"},"contact":{"id":"contact-1"},)"
            R"("delivery":{"handlingTime":"PT24H","shippingRates":{"id":"rates-1"}},)"
            R"("external":{"id":"KUB-1"},"images":["https://img.example/1.jpg"],"language":"pl-PL","name":"Kubek",)"
            R"("parameters":[{"id":"11323","name":"Stan","values":[],"valuesIds":["11323_1"]},{"id":"17448","values":["2"]}],)"
            R"("productSet":[{"composition":{"components":[]},"marketedBeforeGPSRObligation":null,)"
            R"("product":{"id":"prod-1","parameters":[{"id":"225693","values":["5901234123457"]}]},)"
            R"("quantity":{"value":1},"responsiblePerson":{"id":"person-1"},)"
            R"("responsibleProducer":{"id":"producer-1","type":"ID"}}],)"
            R"("publication":{"duration":null,"republish":false,"status":"ACTIVE"},)"
            R"("sellingMode":{"format":"BUY_NOW","minimalPrice":null,"price":{"amount":"39.90","currency":"PLN"}},)"
            R"("sizeTable":null,"stock":{"available":4,"unit":"UNIT"},)"
            R"("taxSettings":{"rates":[{"countryCode":"PL","rate":"23.00"}],"subject":"GOODS"}})");
  // The stored form reads back as the change body the editor works on.
  EXPECT_TRUE(json::read<AllegroSaleProductOfferPatchRequestV1>(*offer.data));
}

// The diff returns an optional body inside a result that can also be an error, so a successful
// call may still mean there is nothing to send.
TEST(AllegroPatchBodyDiff, KeepsOnlyWhatChanged) {
  auto body = [](const char* text) {
    auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(nlohmann::json::parse(text));
    EXPECT_TRUE(read);
    return read ? *read : AllegroSaleProductOfferPatchRequestV1{};
  };
  // The base and edited texts are read into patch bodies before the diff, so the rows also depend
  // on the reader telling a null member from a missing one.
  struct Case {
    const char* name;
    const char* base;
    const char* edited;
    const char* kept;  // nullptr: nothing to send
  };
  // A member missing from the edited body means "not touched", not "delete it", so dropping images
  // sends nothing. Clearing something takes an explicit null, as the taxSettings row shows.
  // Publication is compared by status alone: losing the duration is no change, but going from
  // ACTIVE to ENDED sends the edited publication.
  const std::vector<Case> cases = {
      {"nothing changed", R"({"name":"a","images":["u"]})", R"({"name":"a","images":["u"]})", nullptr},
      {"changed and new members", R"({"name":"a","images":["u"]})", R"({"name":"b","images":["u"],"language":"pl-PL"})",
       R"({"language":"pl-PL","name":"b"})"},
      {"a member left out is not sent", R"({"name":"a","images":["u"]})", R"({"name":"a"})", nullptr},
      {"publication counts only by status", R"({"publication":{"status":"ACTIVE","duration":"PT24H"}})",
       R"({"publication":{"status":"ACTIVE"}})", nullptr},
      {"a new status is sent", R"({"publication":{"status":"ACTIVE","duration":"PT24H"}})",
       R"({"publication":{"status":"ENDED"}})", R"({"publication":{"status":"ENDED"}})"},
      {"null tax settings differ from missing", R"({})", R"({"taxSettings":null})", R"({"taxSettings":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kept = diff_allegro_patch_bodies(body(c.base), body(c.edited));
    ASSERT_TRUE(kept) << kept.error().full_text();
    if (c.kept == nullptr) {
      // The outer result was checked above; this looks at the optional inside it.
      EXPECT_FALSE(*kept);
    } else {
      ASSERT_TRUE(*kept);
      // Comparing parsed JSON rather than text makes key order irrelevant.
      EXPECT_EQ(json::to_value(**kept), nlohmann::json::parse(c.kept));
    }
  }
}

TEST(AllegroAmountText, WholeUnitsAndTwoDigits) {
  EXPECT_EQ(allegro_amount_text_of(12345), "123.45");
  EXPECT_EQ(allegro_amount_text_of(-250), "-2.50");
  // The whole part of -5 hundredths is 0, which carries no sign, so the minus has to be written
  // separately from the digits.
  EXPECT_EQ(allegro_amount_text_of(-5), "-0.05");
  // The smallest 64-bit value has no positive counterpart in the same type, so code that simply
  // negates the amount would overflow here.
  EXPECT_EQ(allegro_amount_text_of(std::numeric_limits<std::int64_t>::min()), "-92233720368547758.08");
}

// shippingRates can hold any JSON shape, so the lookup has to check both that it is an object and
// that its id is a string. A numeric id, a bare string, unset rates and a missing delivery all
// give nullopt rather than an error.
TEST(AllegroDeliveryShippingRatesId, OnlyATextIdOfAnObject) {
  using Delivery = AllegroSaleProductOfferPatchRequestV1AllOfDelivery;
  auto with = [](nlohmann::json rates) {
    Delivery d;
    d.shippingRates = std::move(rates);
    return std::optional<Delivery>(d);
  };
  EXPECT_EQ(allegro_delivery_shipping_rates_id(with({{"id", "r-1"}, {"name", "x"}})), "r-1");
  EXPECT_EQ(allegro_delivery_shipping_rates_id(with({{"id", 5}})), std::nullopt);
  EXPECT_EQ(allegro_delivery_shipping_rates_id(with("r-1")), std::nullopt);
  EXPECT_EQ(allegro_delivery_shipping_rates_id(std::optional<Delivery>(Delivery{})), std::nullopt);
  EXPECT_EQ(allegro_delivery_shipping_rates_id(std::nullopt), std::nullopt);
}

// --- Change proposals --------------------------------------------------------

AllegroSaleProductDto catalogue_product(const nlohmann::json& patch = nlohmann::json::object()) {
  // Of the three images just the first has a usable address; the empty and the missing url are
  // there to be filtered out. The first parameter carries a unit and options so tests can see
  // whether they outlive a replaced value.
  nlohmann::json base = nlohmann::json::parse(R"({
    "id": "prod-1", "name": "Kubek 300 ml", "category": {"id": "257931"},
    "images": [{"url": "https://cat.example/a.jpg"}, {"url": ""}, {}],
    "parameters": [
      {"id": "224017", "name": "Pojemność", "values": ["300"], "unit": "ml", "options": {"identifiesProduct": true}},
      {"id": "11323", "valuesIds": ["11323_1"]}
    ]
  })");
  // The default patch is an empty object, which changes nothing. Passing null would replace the
  // whole product, as there is no null check here.
  base.merge_patch(patch);
  auto read = json::read<AllegroSaleProductDto>(base);
  EXPECT_TRUE(read) << (read ? "" : read.error().message);
  return read ? *read : AllegroSaleProductDto{};
}

AllegroSaleProductOfferPatchRequestV1 offer_change(const nlohmann::json& value) {
  auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(value);
  EXPECT_TRUE(read) << (read ? "" : read.error().message);
  return read ? *read : AllegroSaleProductOfferPatchRequestV1{};
}

CatalogProposalInput proposal_input(std::string_view text) {
  auto read = json::read<CatalogProposalInput>(text);
  EXPECT_TRUE(read) << (read ? "" : read.error().message);
  return read ? *read : CatalogProposalInput{};
}

// Three ids are picked. 224017 takes 350 from the product set, in its catalogue position, and
// keeps the catalogue's unit and options. 404 is in neither place and is skipped. 555 is not in
// the catalogue, so it is appended. The offer's 999 was not picked and stays out, and the unpicked
// 11323 keeps its catalogue value.
TEST(BuildAllegroProductChangeProposal, LaysThePickedOfferValuesOverTheCatalogue) {
  const auto offer = offer_change(nlohmann::json::parse(R"({
    "images": ["https://img.example/1.jpg"],
    "parameters": [{"id": "999", "values": ["offer-only"]}],
    "productSet": [{"product": {"id": "prod-1", "parameters": [
      {"id": "224017", "name": "Pojemność", "values": ["350"]},
      {"id": "555", "rangeValue": {"from": "1", "to": "2"}}]}}]
  })"));
  // The padding and the blank entry are deliberate: the note and the EAN are trimmed, and the
  // empty EAN is dropped. The one that remains is added as parameter 225693.
  const auto input = proposal_input(R"({"productId": "prod-1", "name": "Kubek 350 ml", "note": "  popr. pojemność ",
    "parameterIds": ["224017", "404", "555"], "eans": ["  5901234123457 ", ""], "notifyByEmail": true})");
  auto built = build_allegro_product_change_proposal(catalogue_product(), offer, input, "Kubek 350 ml");
  ASSERT_TRUE(built) << built.error().full_text();
  // The offer's own image is absent because the catalogue has a usable one; offer images serve as
  // a fallback.
  EXPECT_EQ(json::to_value(*built).dump(),
            R"({"category":{"id":"257931"},"images":[{"url":"https://cat.example/a.jpg"}],"language":"pl-PL",)"
            R"("name":"Kubek 350 ml","note":"popr. pojemność","notifyViaEmailAfterVerification":true,)"
            R"("parameters":[{"id":"224017","options":{"identifiesProduct":true},"unit":"ml","values":["350"]},)"
            R"({"id":"11323","valuesIds":["11323_1"]},{"id":"555","rangeValue":{"from":"1","to":"2"}},)"
            R"({"id":"225693","values":["5901234123457"]}]})");
}

// The same parameter is given 11323_2 at offer level and 11323_3 in the product set, and the
// offer's value wins.
TEST(BuildAllegroProductChangeProposal, TheOffersParametersComeBeforeTheProductSets) {
  const auto offer = offer_change(nlohmann::json::parse(R"({
    "parameters": [{"id": "11323", "valuesIds": ["11323_2"]}],
    "productSet": [{"product": {"parameters": [{"id": "11323", "valuesIds": ["11323_3"]}]}}]
  })"));
  const auto input = proposal_input(R"({"productId": "p", "name": "n", "note": "", "parameterIds": ["11323"]})");
  auto built = build_allegro_product_change_proposal(catalogue_product(), offer, input, "n");
  ASSERT_TRUE(built);
  // Still two parameters: the picked value replaces the catalogue entry at index 1 instead of
  // being added after it.
  ASSERT_EQ(built->parameters.size(), 2u);
  EXPECT_EQ(built->parameters[1].valuesIds, std::vector<std::string>{"11323_2"});
  EXPECT_FALSE(built->note);  // an empty note is left out
  EXPECT_EQ(built->notifyViaEmailAfterVerification, false);
}

// Images come from the catalogue first, then from the offer, and a proposal with neither is
// refused.
TEST(BuildAllegroProductChangeProposal, ImagesFallBackToTheOffersThenFail) {
  const auto input = proposal_input(R"({"productId": "p", "name": "n", "note": "   "})");
  // The nulls remove both keys from the base product, so it has no images to offer and the
  // parameter list comes out empty.
  const auto bare = catalogue_product({{"images", nullptr}, {"parameters", nullptr}});
  auto from_offer = build_allegro_product_change_proposal(
      bare, offer_change({{"images", {"https://img.example/1.jpg", "https://img.example/2.jpg"}}}), input, "n");
  ASSERT_TRUE(from_offer);
  // This text is not in sorted key order, unlike the dump() comparison above, so it also fixes the
  // order in which write_text puts the members. Each plain image address from the offer is wrapped
  // in an object with a url, and the blank note is left out.
  EXPECT_EQ(json::write_text(*from_offer),
            R"({"name":"n","category":{"id":"257931"},"images":[{"url":"https://img.example/1.jpg"},)"
            R"({"url":"https://img.example/2.jpg"}],"parameters":[],"notifyViaEmailAfterVerification":false,)"
            R"("language":"pl-PL"})");
  auto none = build_allegro_product_change_proposal(bare, offer_change(nlohmann::json::object()), input, "n");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "err_allegro_product_image_required");
}

// productId, name and note must be present, though note may be empty. The two lists and
// notifyByEmail may be left out, and an unknown key such as "other" is ignored.
TEST(CatalogProposalInputReading, DefaultsAndRequiredKeys) {
  const auto read = json::read<CatalogProposalInput>(R"({"productId": "p", "name": "n", "note": "x", "other": 1})");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->parameterIds.value.empty());
  EXPECT_TRUE(read->eans.value.empty());
  EXPECT_FALSE(read->notifyByEmail.value);
  const auto no_note = json::read<CatalogProposalInput>(R"({"productId": "p", "name": "n"})");
  ASSERT_FALSE(no_note);
  EXPECT_TRUE(no_note.error().message.starts_with("missing field `note`")) << no_note.error().message;
  // Both name and note are missing here and the error names name, so the first missing field in
  // order is the one reported.
  const auto no_name = json::read<CatalogProposalInput>(R"({"productId": "p"})");
  ASSERT_FALSE(no_name);
  EXPECT_TRUE(no_name.error().message.starts_with("missing field `name`")) << no_name.error().message;
  // A list may be absent but not null: the default covers a missing key, not a null value.
  const auto null_eans = json::read<CatalogProposalInput>(R"({"productId": "p", "name": "n", "note": "", "eans": null})");
  EXPECT_FALSE(null_eans);
  // An array is read by position: productId, name, parameterIds, eans, note. Reordering the
  // members of the type would change what such input means. The trailing notifyByEmail may be left
  // off.
  const auto array = json::read<CatalogProposalInput>(R"(["p", "n", ["1"], [], "note"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->parameterIds.value, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace vestrano::platforms
