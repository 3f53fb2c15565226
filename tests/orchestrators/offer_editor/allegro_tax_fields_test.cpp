// The tax fields of the Allegro editor form: the offer's stored settings and
// the category's, loaded or failed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace platforms;

// Uses EXPECT because ASSERT contains a plain return, which does not compile in a function that
// returns a value. After a failed read the test is already marked as failed and goes on with an
// empty offer.
AllegroSaleProductOfferPatchRequestV1 stored(std::string_view text) {
  auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(nlohmann::json::parse(text));
  EXPECT_TRUE(read) << read.error().message;
  return read ? *read : AllegroSaleProductOfferPatchRequestV1{};
}

// Puts the settings in place as a finished, successful lookup. The tests tell three states apart:
// a lookup left unset, one that holds an error, and one that holds settings.
AllegroOfferEditorData with_category(std::string_view text) {
  AllegroOfferEditorData lookups;
  auto settings = json::read<AllegroCategoryTaxSettings>(nlohmann::json::parse(text));
  EXPECT_TRUE(settings) << settings.error().message;
  lookups.tax_settings = AllegroResult<AllegroCategoryTaxSettings>(*settings);
  return lookups;
}

// Writes one line per field, so a single comparison also checks how many fields there are and
// their order: subject, rate, exemption.
std::string describe(const std::vector<OfferEditorField>& fields) {
  std::string out;
  for (const auto& field : fields) {
    out += field.path + " " + std::string(json::enum_text(field.state.status)) + " " +
           json::write_text(field.control) + "\n";
  }
  return out;
}

// Just the Polish rate 23 requires an exemption. The Czech rate 21 is there to show that rates of
// other countries stay out of the options. Rate 8 and the exemption have no label, so their value
// has to serve as the label.
constexpr std::string_view kCategory =
    R"({"subjects":[{"value":"GOODS","label":"Towary"}],"rates":[{"countryCode":"PL","values":[{"value":"23","label":"23%","exemptionRequired":true},{"value":"8"}]},{"countryCode":"CZ","values":[{"value":"21"}]}],"exemptions":[{"value":"MONEY_EQUIVALENT"}]})";

TEST(AllegroTaxFields, ExemptionRequiredByTheCategorysRate) {
  // The stored rate 23 for PL matches the category's rate marked exemptionRequired. This turns the
  // exemption field to required while its own value is still null.
  auto fields = build_allegro_tax_fields(stored(R"({"taxSettings":{"rates":[{"rate":"23","countryCode":"PL"}]}})"),
                                         with_category(kCategory));
  EXPECT_EQ(describe(fields),
            "taxSettings.subject optional "
            R"({"kind":"select","value":null,"options":[{"value":"GOODS","label":{"kind":"raw","text":"Towary"}}]})"
            "\n"
            "taxSettings.rate optional "
            R"({"kind":"select","value":"23","options":[{"value":"23","label":{"kind":"raw","text":"23%"}},{"value":"8","label":{"kind":"raw","text":"8"}}]})"
            "\n"
            "taxSettings.exemption required "
            R"({"kind":"select","value":null,"options":[{"value":"MONEY_EQUIVALENT","label":{"kind":"raw","text":"MONEY_EQUIVALENT"}}]})"
            "\n");
}

TEST(AllegroTaxFields, LowerCaseCountryIsNotPoland) {
  // Country codes are compared exactly. The entry for "pl" is passed over, so no rate counts as
  // selected, and without a selected rate nothing makes the exemption required.
  auto fields = build_allegro_tax_fields(stored(R"({"taxSettings":{"rates":[{"rate":"23","countryCode":"pl"}]}})"),
                                         with_category(kCategory));
  ASSERT_EQ(fields.size(), 3u);
  // The control is a variant inside another variant, so it takes two gets. A wrong alternative
  // throws and fails the test.
  EXPECT_FALSE(std::get<FormControlSelect>(std::get<FormControl>(fields[1].control)).value);
  EXPECT_EQ(fields[2].state.status, OfferFieldStatus::Optional);
}

TEST(AllegroTaxFields, NothingStoredAndNothingLoadedGivesNoFields) {
  // A lookup that was not requested and an offer without tax settings give no fields at all,
  // rather than empty ones.
  AllegroOfferEditorData not_requested;
  EXPECT_TRUE(build_allegro_tax_fields(stored("{}"), not_requested).empty());

  AllegroOfferEditorData failed;
  failed.tax_settings = AllegroResult<AllegroCategoryTaxSettings>(std::unexpected(AllegroApiError(AppError::message("brak"))));
  // The capture has to start before the call that logs, and reading it below ends it. A failed
  // lookup is reported on stderr and does not stop the form from being built.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(build_allegro_tax_fields(stored("{}"), failed).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[allegro] ustawienia VAT kategorii: brak\n");

  // With stored settings the fields stay, without options and never required.
  auto fields = build_allegro_tax_fields(stored(R"({"taxSettings":{"rates":[],"exemption":"X"}})"), failed);
  // The stored exemption X cannot be found among loaded options, as none were loaded. It is added
  // as an option labelled with its own value, so the select can still show it.
  EXPECT_EQ(describe(fields),
            "taxSettings.subject optional {\"kind\":\"select\",\"value\":null,\"options\":[]}\n"
            "taxSettings.rate optional {\"kind\":\"select\",\"value\":null,\"options\":[]}\n"
            "taxSettings.exemption optional "
            R"({"kind":"select","value":"X","options":[{"value":"X","label":{"kind":"raw","text":"X"}}]})"
            "\n");
}

}  // namespace
}  // namespace vestrano::offers
