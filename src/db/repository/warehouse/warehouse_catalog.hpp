#pragma once
// The warehouse catalogue: products, their settings (reserve, threshold,
// stock sync, offer links, places, manual stock), the catalogue page, the
// picker search, the offers of products and the deletion.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

struct ProductEdit {
  std::optional<std::int64_t> event_id;
  std::optional<std::string> replaced_photo;
};
struct ProductsDeleted {
  std::uint64_t deleted = 0;
  std::vector<std::string> photo_paths;
};
// Built in place and not moved: the parameters view `phrase`.
struct ProductFilter {
  std::string condition;
  std::string phrase;
  Params params;
};

Result<std::int64_t> create_warehouse_product(Connection& conn, std::int32_t owner, const records::NewProductInput& input,
                                              const std::optional<std::string>& stored_photo);
Result<ProductEdit> update_warehouse_product(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                             const records::UpdateWarehouseProductInput& input,
                                             const std::optional<std::string>& stored_photo);
// Inside the caller's transaction; the event id when a stock quantity was set.
Result<std::optional<std::int64_t>> write_warehouse_product_settings(Connection& conn, std::int32_t owner,
                                                                     std::int64_t product_id,
                                                                     const records::ProductSettingsInput& settings);
Result<std::optional<std::int64_t>> save_warehouse_product_settings(Connection& conn, std::int32_t owner,
                                                                    std::int64_t product_id,
                                                                    const records::ProductSettingsInput& settings);

// The condition over warehouse_products; its stock fragments match the
// partial indexes word for word.
void build_warehouse_product_filter(ProductFilter& filter, std::int32_t owner, std::string_view search,
                                    records::StockFilter stock);
Result<records::WarehouseProductsPage> query_warehouse_products_page(
    Connection& conn, std::int32_t owner, const records::GetWarehouseProductsParams& params);
Result<records::ProductBriefsPage> search_warehouse_products(Connection& conn, std::int32_t owner,
                                                             const records::SearchProductsParams& params);
Result<std::vector<records::ProductOffers>> load_warehouse_products_offers(Connection& conn, std::int32_t owner,
                                                                           const std::vector<std::int64_t>& ids);
Result<ProductsDeleted> delete_warehouse_products(Connection& conn, std::int32_t owner,
                                                  const records::DeleteProductsSelection& selection);

}  // namespace vestrano::db::warehouse
