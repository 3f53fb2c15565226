// Previews of the invoice fixtures compared with their golden JSON files in
// fixtures/preview/. The golden files hold the written preview indented for
// reading; the comparison keeps key order and every value exactly.
// VESTRANO_UPDATE_GOLDEN=1 rewrites them from the current output (review the
// difference before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "invoice_xml/fixture_files.hpp"
#include "invoice_xml/preview/preview_dispatch.hpp"

namespace vestrano::invoice_xml {
namespace {

struct GoldenCase {
  const char* name;
  const char* fixture;
  InvoiceType type;
};

std::string readable(const std::string& compact) { return nlohmann::ordered_json::parse(compact).dump(2) + "\n"; }

class PreviewGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PreviewGolden, MatchesTheGoldenFile) {
  const auto& c = GetParam();
  const auto xml = testing::read_fixture(c.fixture);
  ASSERT_FALSE(xml.empty()) << c.fixture;
  auto preview = build_invoice_preview_from_xml(c.type, xml);
  ASSERT_TRUE(preview.has_value()) << preview.error().to_string();
  const auto compact = write_invoice_preview_json(*preview);
  // Written compactly, each key once (a repeated key would not survive the parse).
  EXPECT_EQ(nlohmann::ordered_json::parse(compact).dump(), compact);
  const auto actual = readable(compact);

  const auto golden_name = std::string("preview/") + c.name + ".json";
  if (const char* update = std::getenv("VESTRANO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(testing::fixture_path(golden_name), std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, testing::read_fixture(golden_name)) << "golden file " << golden_name;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PreviewGolden,
    ::testing::Values(GoldenCase{"fa3_vat_invoice", "fa3/vat_invoice.xml", InvoiceType::Vat},
                      GoldenCase{"fa3_advance_invoice", "fa3/advance_invoice.xml", InvoiceType::Zal},
                      GoldenCase{"fa3_attachment_invoice", "fa3/attachment_invoice.xml", InvoiceType::Vat},
                      GoldenCase{"fa3_correction_invoice", "fa3/correction_invoice.xml", InvoiceType::Kor},
                      GoldenCase{"fa3_small", "fa3_small.xml", InvoiceType::Vat},
                      GoldenCase{"fa3_full", "preview/fa3_full.xml", InvoiceType::Vat},
                      GoldenCase{"fa_rr_full", "fa_rr_full.xml", InvoiceType::KorVatRr},
                      GoldenCase{"fa_rr_minimal", "fa_rr_minimal.xml", InvoiceType::VatRr},
                      GoldenCase{"pef_invoice", "ubl/pef_invoice.xml", InvoiceType::VatPef},
                      GoldenCase{"pef_credit_note", "ubl/pef_credit_note.xml", InvoiceType::KorPef},
                      GoldenCase{"pef_full", "preview/pef_full.xml", InvoiceType::VatPef}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::invoice_xml
