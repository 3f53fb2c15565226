/*
 * Checks how a codec error joins its path, its optional line number and its message into one
 * string, using a table of literal inputs and expected results.
 */
#include "invoice_xml/core/codec_error.hpp"

#include <gtest/gtest.h>

namespace vestrano::invoice_xml {
namespace {

TEST(CodecErrorText, CombinesPathLineAndMessage) {
  struct Case {
    std::vector<std::string> path;
    std::optional<std::uint32_t> line;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, "brak danych", "brak danych"},
      {{}, 7, "brak danych", "linia 7: brak danych"},
      {{"Faktura"}, std::nullopt, "brak danych", "Faktura: brak danych"},
      {{"Faktura", "Fa", "P_1"}, std::nullopt, "zla data", "Faktura/Fa/P_1: zla data"},
      {{"Faktura", "Fa"}, 12, "zla data", "Faktura/Fa (linia 12): zla data"},
      {{}, 4294967295u, "", "linia 4294967295: "},
      {{"Fa"}, 3, "", "Fa (linia 3): "},
      {{}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // The parentheses around the braced initialiser keep its commas from being taken as separators
    // between macro arguments.
    EXPECT_EQ((CodecError{c.path, c.line, c.message}.to_string()), c.expected);
  }
}

}  // namespace
}  // namespace vestrano::invoice_xml
