// The catalogue keys that preview labels can carry. The key list is kept in
// the front end's source (invoicePreviewLabelKeys.json), where a front-end test
// checks that both languages hold every key; this test keeps the list equal
// to the builders' table (VESTRANO_UPDATE_GOLDEN=1 rewrites it).
#include "invoice_xml/preview/preview_labels.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

const std::string kKeyListPath = std::string(VESTRANO_FRONTEND_I18N_DIR) + "/invoicePreviewLabelKeys.json";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PreviewLabels, TheFrontEndKeyListHoldsExactlyTheBuildersKeys) {
  const std::string expected = nlohmann::json(invoice_preview_label_keys()).dump(2) + "\n";
  if (const char* update = std::getenv("VESTRANO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(kKeyListPath, std::ios::binary) << expected;
  }
  EXPECT_EQ(read_file(kKeyListPath), expected);
}

// Every label in the golden previews, also the correction reason of a credit note.
void collect_labels(const nlohmann::json& value, std::set<std::string>& keys) {
  if (value.is_object()) {
    if (value.contains("kind") && value["kind"] == "key" && value.contains("key")) keys.insert(value["key"]);
    for (const auto& [name, child] : value.items()) collect_labels(child, keys);
  } else if (value.is_array()) {
    for (const auto& child : value) collect_labels(child, keys);
  }
}

TEST(PreviewLabels, EveryLabelOfTheGoldenPreviewsIsInTheKeyList) {
  const auto list = invoice_preview_label_keys();
  const std::set<std::string> known(list.begin(), list.end());
  std::set<std::string> used;
  for (const char* name : {"fa3_full", "fa3_correction_invoice", "fa_rr_full", "pef_full", "pef_credit_note"}) {
    collect_labels(nlohmann::json::parse(testing::read_fixture(std::string("preview/") + name + ".json")), used);
  }
  EXPECT_GT(used.size(), 100u);
  for (const auto& key : used) EXPECT_TRUE(known.contains(key)) << key;
}

TEST(PreviewLabels, AnEmptyGroupIsNotMade) {
  EXPECT_FALSE(make_invoice_info_group("header", {}).has_value());
  const auto group = make_invoice_info_group("payment", {make_invoice_info_field("buyerAccount", "1")});
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(json::write_text(*group),
            R"({"title":{"kind":"key","key":"invoiceDetails.info.groups.payment"},)"
            R"("rows":[{"label":{"kind":"key","key":"invoiceDetails.info.fields.buyerAccount"},"value":"1"}]})");
}

TEST(PreviewLabels, LabelsAreWrittenAsFormTexts) {
  EXPECT_EQ(json::write_text(FormText{FormTextRaw{"Tekst"}}), R"({"kind":"raw","text":"Tekst"})");
  EXPECT_EQ(json::write_text(make_invoice_info_field_with_param("advanceRate", "date", "2026-01-05", "4.30").label),
            R"({"kind":"key","key":"invoiceDetails.info.fields.advanceRate","params":{"date":"2026-01-05"}})");
  EXPECT_EQ(json::write_text(make_correction_reason_field("Zwrot").label),
            R"({"kind":"key","key":"invoiceDetails.paper.correction.reason"})");
}

}  // namespace
}  // namespace vestrano::invoice_xml
