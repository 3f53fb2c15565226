// The warehouse command records: how a delete selection's stock filter is read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/warehouse.hpp"

namespace vestrano::records {
namespace {

std::string filter_stock(const std::string& stock) {
  auto value = nlohmann::json::parse(R"({"kind":"filter","search":"","stock":)" + stock + R"(,"excludeProductIds":[7]})");
  auto read = json::read<DeleteProductsSelection>(value);
  if (!read) return "error: " + read.error().message;
  return std::string(json::enum_text(static_cast<StockFilter>(std::get<DeleteProductFilter>(*read).stock)));
}

// In a delete selection the stock filter is its code or its position in the
// list of codes, from 0 for "all" to 4 for "error".
TEST(WarehouseRecords, ADeleteSelectionTakesTheStockFilterByItsCodeOrItsPosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(0)", "all"},
      {R"(1)", "low"},
      {R"(2)", "out"},
      {R"(3)", "available"},
      {R"(4)", "error"},
      {R"("out")", "out"},
      {R"({"low":null})", "low"},
      {R"(5)", "error: invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"(-1)", "error: invalid type: integer `-1`"},
      {R"(2.0)", "error: invalid type: floating point `2.0`"},
      {R"("Low")", "error: unknown variant `Low`"},
      {R"(null)", "error: invalid type: null"},
  };
  for (const auto& [stock, expected] : cases) {
    SCOPED_TRACE(stock);
    const auto read = filter_stock(stock);
    if (expected.starts_with("error: ")) {
      EXPECT_TRUE(read.starts_with(expected)) << read;
    } else {
      EXPECT_EQ(read, expected);
    }
  }
  // Read from text the same; written back as the code.
  auto text = json::read<DeleteProductsSelection>(
      std::string_view(R"({"excludeProductIds":[],"stock":2,"search":"kubek","kind":"filter"})"));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(json::write_text(*text), R"({"kind":"filter","search":"kubek","stock":"out","excludeProductIds":[]})");
}

// The catalogue page takes the code only.
TEST(WarehouseRecords, TheCataloguePageTakesTheStockFilterByItsCodeOnly) {
  auto page = json::read<GetWarehouseProductsParams>(
      nlohmann::json::parse(R"({"search":"","stock":2,"pageIndex":0,"pageSize":50})"));
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().message.starts_with("invalid type")) << page.error().message;
}

}  // namespace
}  // namespace vestrano::records
