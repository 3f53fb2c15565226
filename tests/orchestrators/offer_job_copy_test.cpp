// What a multi-listing job carries from a base offer to its drafts (the
// description and the EAN codes, per marketplace shape), the image addresses
// read out of stored offer details, and the empty draft of a new offer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "orchestrators/offers/job_copy.hpp"
#include "orchestrators/offers/new_offer_draft.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_image_urls.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using platforms::MarketplacePlatform;

// Used as the description of both Allegro and ERLI offers, since the two platforms hold it in the
// same shape of sections and items.
const Json kAllegroSections = Json::parse(
    R"({"sections":[{"items":[{"type":"TEXT","content":"<p>Kubek ceramiczny</p>"}]}]})");

// Takes both halves of a copy: reading the content out of one platform's details and building the
// patch for another. The result is text, which can be compared as a whole because the JSON library
// writes object keys in sorted order.
std::string copy_between(MarketplacePlatform from, const Json& details, MarketplacePlatform to) {
  auto content = read_job_copy_content(from, &details);
  EXPECT_TRUE(content.has_value());
  auto patch = build_job_copy_details_patch(to, *content);
  EXPECT_TRUE(patch.has_value());
  return patch->dump();
}

TEST(JobCopyContent, AllegroBaseOfferCopiedToErliKeepsDescriptionAndItsEan) {
  Json details = {{"description", kAllegroSections},
                  {"productSet", Json::array({{{"product", {{"parameters", Json::array({{{"id", "225693"},
                                                                                         {"values", {"5901234123457"}}}})}}}}})}};
  auto patch = Json::parse(copy_between(MarketplacePlatform::Allegro, details, MarketplacePlatform::Erli));
  EXPECT_EQ(patch["ean"], "5901234123457");
  // The expected value is the source description parsed into blocks and built again, since the
  // copy goes through that form and need not match the source text.
  EXPECT_EQ(patch["description"], build_description_sections_json(
                                      parse_description_blocks_json(&details["description"])));
  // Only the two copied values may be in the patch. Any further key would change something else in
  // the draft.
  EXPECT_EQ(patch.size(), 2u);
}

TEST(JobCopyContent, AllegroEansFallBackToTheOffersOwnParametersAndSkipWrongShapes) {
  // The product has a parameter, but not the one with the EAN codes, so the offer's own parameters
  // are read. From " 123 ", "" and 5 only the first remains, trimmed to "123". The second
  // parameter has its id as a number and not as text, so its "999" is not taken.
  Json details = {{"productSet", Json::array({{{"product", {{"parameters", Json::array({{{"id", "11323"},
                                                                                         {"values", {"x"}}}})}}}}})},
                  {"parameters", Json::array({{{"id", "225693"}, {"values", {" 123 ", "", 5}}},
                                              {{"id", 225693}, {"values", {"999"}}}})}};
  auto content = read_job_copy_content(MarketplacePlatform::Allegro, &details);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->eans, std::vector<std::string>{"123"});
  EXPECT_TRUE(content->description.empty());
}

TEST(JobCopyContent, ErliToInpostMerchantGivesOnlyTheOfferProduct) {
  Json details = {{"description", kAllegroSections}, {"ean", " 5901234123457 "}};
  auto patch = Json::parse(copy_between(MarketplacePlatform::Erli, details, MarketplacePlatform::InpostMerchant));
  // Everything sits under the one key "offer". The code loses its outer spaces, and the
  // description arrives as plain text with its paragraph tags gone.
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch["offer"]["product"]["ean"], "5901234123457");
  EXPECT_EQ(patch["offer"]["product"]["description"], "Kubek ceramiczny");
  // Neither description nor EAN: nothing at all.
  EXPECT_EQ(copy_between(MarketplacePlatform::Erli, Json::object(), MarketplacePlatform::InpostMerchant), "{}");
}

TEST(JobCopyContent, TwoEansAllGoToAllegroOnlyTheFirstElsewhere) {
  // No description blocks and two codes. Allegro's parameter holds a list and gets both, while the
  // other two have a single field and get "111". None of the patches has a description key, so an
  // empty description is left out and not written as blank.
  JobCopyContent content{{}, {"111", "222"}};
  EXPECT_EQ(build_job_copy_details_patch(MarketplacePlatform::Allegro, content)->dump(),
            R"({"parameters":[{"id":"225693","values":["111","222"]}]})");
  EXPECT_EQ(build_job_copy_details_patch(MarketplacePlatform::Erli, content)->dump(), R"({"ean":"111"})");
  EXPECT_EQ(build_job_copy_details_patch(MarketplacePlatform::InpostMerchant, content)->dump(),
            R"({"offer":{"product":{"ean":"111"}}})");
}

TEST(JobCopyContent, InpostMerchantDescriptionTextAndOtherPlatformsRefused) {
  // The EAN is a number here and is skipped without spoiling the description beside it.
  Json details = {{"offer", {{"product", {{"description", "Pierwsza linia\nDruga"}, {"ean", 5}}}}}};
  auto content = read_job_copy_content(MarketplacePlatform::InpostMerchant, &details);
  ASSERT_TRUE(content.has_value());
  EXPECT_FALSE(content->description.empty());
  EXPECT_TRUE(content->eans.empty());
  // A null pointer stands for an offer without stored details and reads as empty content.
  EXPECT_TRUE(read_job_copy_content(MarketplacePlatform::Erli, nullptr)->eans.empty());

  // A platform outside the three is refused both when reading and when building, whatever the
  // content is.
  EXPECT_EQ(read_job_copy_content(MarketplacePlatform::Kaufland, &details).error().text(), "err_not_available");
  EXPECT_EQ(build_job_copy_details_patch(MarketplacePlatform::Shoper, {}).error().text(), "err_not_available");
  EXPECT_EQ(*editor_load_syncs_listed_offer(MarketplacePlatform::Allegro), false);
  EXPECT_EQ(*editor_load_syncs_listed_offer(MarketplacePlatform::Erli), true);
  EXPECT_EQ(*editor_load_syncs_listed_offer(MarketplacePlatform::InpostMerchant), true);
  // A platform without this kind of copy gives no value, which a caller must keep apart from the
  // plain "false" of Allegro.
  EXPECT_FALSE(editor_load_syncs_listed_offer(MarketplacePlatform::Ebay).has_value());
}

TEST(JobCopyContent, DraftDetailsFollowTheCopyFlagsAndTargetPlatformName) {
  Json details = {{"description", kAllegroSections}, {"ean", "777"}};
  // The result has two layers: the outer one fails for an unsupported platform, and the inner one
  // is empty when there is nothing to store. That is why both are checked before the details are
  // read.
  auto both = build_job_draft_details("erli", &details, "allegro", true, true);
  ASSERT_TRUE(both.has_value());
  ASSERT_TRUE(both->has_value());
  EXPECT_TRUE((*both)->contains("description"));
  // The EAN that ERLI keeps in one field turns into Allegro's parameters, so the target's name
  // decides the shape.
  EXPECT_TRUE((*both)->contains("parameters"));
  // With both flags off the call succeeds without details, although the source has a description
  // and a code to offer.
  auto none = build_job_draft_details("erli", &details, "inpost_merchant", false, false);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // A bad name is refused on either side: first as the target, then as the source.
  EXPECT_EQ(build_job_draft_details("erli", &details, "sklep", true, true).error().text(), "err_not_available");
  EXPECT_EQ(build_job_draft_details("shoper", &details, "erli", true, true).error().text(), "err_not_available");
}

// The pictures a draft imported from its base offer's gallery stay in its
// details, after the ones it holds, and read back as its images.
TEST(JobCopyContent, ImportedImagesJoinTheDraftsDetailsInThePlatformsShape) {
  struct Case {
    std::string name;
    MarketplacePlatform platform;
    std::optional<Json> details;
    std::vector<std::string> images;  // as read back
  };
  // The third address repeats the first, so each case also shows that a picture is added only
  // once.
  const std::vector<std::string> imported = {"https://img/1.jpg", "https://img/2.jpg", "https://img/1.jpg"};
  // Own pictures keep their places and only new addresses follow. In the second case the draft
  // holds 0 and 2, and the import brings 1, 2 and 1 again, so 2 is already there, 1 is added once
  // and the result is 0, 2, 1.
  const std::vector<Case> cases = {
      {"Allegro without details", MarketplacePlatform::Allegro, std::nullopt, {"https://img/1.jpg", "https://img/2.jpg"}},
      {"Allegro after its own picture", MarketplacePlatform::Allegro,
       Json::parse(R"({"name":"Kubek","images":["https://img/0.jpg","https://img/2.jpg"]})"),
       {"https://img/0.jpg", "https://img/2.jpg", "https://img/1.jpg"}},
      {"Erli with a description only", MarketplacePlatform::Erli, Json::parse(R"({"ean":"590"})"),
       {"https://img/1.jpg", "https://img/2.jpg"}},
      {"Erli keeps an element's marks", MarketplacePlatform::Erli,
       Json::parse(R"({"images":[{"url":"https://img/0.jpg","isLifestyleImage":true}]})"),
       {"https://img/0.jpg", "https://img/1.jpg", "https://img/2.jpg"}},
      {"InPost Merchant under the offer", MarketplacePlatform::InpostMerchant,
       Json::parse(R"({"offer":{"product":{"ean":"590"},"images":[{"fileName":"front.jpg","fileUrl":"https://img/0.jpg","priority":1}]}})"),
       {"https://img/0.jpg", "https://img/1.jpg", "https://img/2.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto added = add_imported_images(c.platform, c.details, imported);
    ASSERT_TRUE(added.has_value()) << added.error().full_text();
    EXPECT_EQ(*offer_image_urls_from_details(c.platform, &*added), c.images);
    if (!c.details) continue;
    // Keys beside the pictures must come through unchanged. "images" and "offer" are left out
    // because the import changes them; what must survive inside them is checked after the loop.
    for (const auto& [key, value] : c.details->items()) {
      if (key != "images" && key != "offer") {
        EXPECT_EQ((*added)[key], value) << key;
      }
    }
  }
  // The whole "offer" object is touched for this platform, so the product beside the images and
  // the fields of the older image are checked one by one.
  const Json inpost = *add_imported_images(MarketplacePlatform::InpostMerchant,
                                           Json::parse(R"({"offer":{"product":{"ean":"590"},"images":[{"fileName":"front.jpg","fileUrl":"https://img/0.jpg","priority":1}]}})"),
                                           {"https://img/1.jpg"});
  EXPECT_EQ(inpost["offer"]["product"]["ean"], "590");
  EXPECT_EQ(inpost["offer"]["images"][0]["fileName"], "front.jpg");
  const Json erli = *add_imported_images(MarketplacePlatform::Erli,
                                         Json::parse(R"({"images":[{"url":"https://img/0.jpg","isLifestyleImage":true}]})"),
                                         {"https://img/1.jpg"});
  EXPECT_EQ(erli["images"][0]["isLifestyleImage"], true);
  // The platform is refused even with no details and pictures ready to add.
  EXPECT_EQ(add_imported_images(MarketplacePlatform::Kaufland, std::nullopt, imported).error().text(), "err_not_available");
}

TEST(OfferImageUrls, ErliImagesAsAddressesAndAsEditorImages) {
  // The address reader takes both objects with a text "url" and bare strings. The editor reader
  // takes only the objects, so "b" is missing from its list. A numeric url and an empty object are
  // skipped by both.
  Json images = Json::parse(R"([{"url":"a"},"b",{"url":5},{}])");
  EXPECT_EQ(read_erli_image_urls(images), (std::vector<std::string>{"a", "b"}));
  auto editor = erli_editor_images(&images);
  ASSERT_EQ(editor.size(), 1u);
  EXPECT_EQ(editor[0], (offer_editor::OfferEditorImage{"a", "a"}));
}

TEST(OfferImageUrls, InpostMerchantImagesByPriorityStable) {
  Json images = Json::parse(R"([{"fileUrl":"p2a","priority":2},{"fileUrl":"none"},{"fileUrl":"p0","priority":0},
    {"fileUrl":"p2b","priority":2},{"fileUrl":"half","priority":1.5},{"fileUrl":"neg","priority":-3},
    {"fileUrl":"huge","priority":18446744073709551615},{"priority":1}])");
  // Whole-number priorities come first, from -3 up, and the two with priority 2 keep their order.
  // The rest follow in the order they were given: no priority, 1.5, and a number too large for a
  // signed 64-bit integer. The last element has no address and is dropped.
  EXPECT_EQ(read_inpost_merchant_image_urls(images),
            (std::vector<std::string>{"neg", "p0", "p2a", "p2b", "none", "half", "huge"}));
}

TEST(OfferImageUrls, FromDetailsPerPlatform) {
  // The number between the two addresses is skipped, and the rest keep their order.
  Json allegro = Json::parse(R"({"images":["x",3,"y"]})");
  EXPECT_EQ(*offer_image_urls_from_details(MarketplacePlatform::Allegro, &allegro), (std::vector<std::string>{"x", "y"}));
  Json erli = Json::parse(R"({"images":[{"url":" e "}]})");
  // The address comes back with its spaces, as this reader does not trim.
  EXPECT_EQ(*offer_image_urls_from_details(MarketplacePlatform::Erli, &erli), std::vector<std::string>{" e "});
  Json inpost = Json::parse(R"({"offer":{"images":[{"fileUrl":"i","priority":1}]}})");
  EXPECT_EQ(*offer_image_urls_from_details(MarketplacePlatform::InpostMerchant, &inpost), std::vector<std::string>{"i"});
  // Missing details give an empty list, while an unsupported platform is an error even when its
  // details hold images.
  EXPECT_TRUE(offer_image_urls_from_details(MarketplacePlatform::Allegro, nullptr)->empty());
  EXPECT_EQ(offer_image_urls_from_details(MarketplacePlatform::Kaufland, &allegro).error().text(), "err_not_available");
}

TEST(OfferImageUrls, ErliElementsKeptAndAllegroDescriptionImages) {
  // Known marks stay and unknown keys such as "extra" are dropped. An element without an address
  // is worth nothing on its own, so marks alone are refused, and so is a bare string.
  EXPECT_EQ(keep_erli_image_element(Json::parse(R"({"url":"u","aiGenerated":true,"extra":1})"))->dump(),
            R"({"aiGenerated":true,"url":"u"})");
  EXPECT_FALSE(keep_erli_image_element(Json::parse(R"({"isVariantImage":true})")).has_value());
  EXPECT_FALSE(keep_erli_image_element(Json("u")).has_value());
  // The type is matched with its case, so "image" does not count. A section whose items are not a
  // list is passed over, and the sections after it are still read, which is how "c" gets in.
  Json sections = Json::parse(R"([{"items":[{"type":"IMAGE","url":"a"},{"type":"image","url":"b"},
    {"type":"TEXT","content":"t"}]},{"items":{}},{"items":[{"type":"IMAGE","url":"c"}]}])");
  EXPECT_EQ(allegro_description_image_urls(&sections), (std::vector<std::string>{"a", "c"}));
}

TEST(NewOfferDraft, EmptyDraftPerPlatform) {
  auto erli = build_new_offer_draft(MarketplacePlatform::Erli, 5, {"erli", "sklep"});
  ASSERT_TRUE(erli.has_value());
  // The whole text is compared, so a default added to or removed from the new draft fails here and
  // must be changed on purpose.
  EXPECT_EQ(erli->data->dump(), R"({"dispatchTime":{"period":1},"images":[],"status":"inactive","taxRate":"TAX_23"})");
  // The rate is held twice, as this number and as "TAX_23" in the data, and the two must agree.
  // Allegro's draft starts with no rate in either place.
  EXPECT_EQ(erli->vat_rate, 23);
  EXPECT_EQ(erli->status, db::OfferStatus::Draft);
  EXPECT_EQ(erli->currency, "PLN");
  EXPECT_TRUE(erli->assets_ready);
  auto allegro = build_new_offer_draft(MarketplacePlatform::Allegro, 5, {"allegro", "sklep"});
  ASSERT_TRUE(allegro.has_value());
  EXPECT_FALSE(allegro->vat_rate.has_value());
  EXPECT_EQ(allegro->data->dump(), R"({"stock":{"available":0}})");
  auto inpost = build_new_offer_draft(MarketplacePlatform::InpostMerchant, 5, {"inpost_merchant", "sklep"});
  ASSERT_TRUE(inpost.has_value());
  EXPECT_EQ(inpost->data->dump(),
            R"({"offer":{"images":[],"price":{"taxRateInfo":"23%"},"product":{},"stock":{"quantity":0,"unit":"UNIT"}}})");
  EXPECT_EQ(build_new_offer_draft(MarketplacePlatform::Shoper, 5, {"shoper", "sklep"}).error().text(),
            "err_not_available");
}

}  // namespace
}  // namespace vestrano::offers
