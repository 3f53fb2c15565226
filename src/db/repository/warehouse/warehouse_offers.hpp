#pragma once
// Product-offer links and bundle compositions. One link row is one piece of
// one product in one offer; only main-list offers are linked.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

Result<std::vector<records::OfferCandidate>> load_warehouse_offers_by_ids(Connection& conn, std::int32_t owner,
                                                                          const std::vector<std::int64_t>& offer_ids);
// Inside the caller's transaction: the offer's composition becomes the
// bundle's multiset, keeping existing rows first; products that newly join
// the offer get stock sync off.
Status replace_warehouse_offer_products(Connection& conn, std::int32_t owner, const records::OfferBundle& bundle);
Status save_warehouse_offer_products(Connection& conn, std::int32_t owner, const records::OfferBundle& bundle);
// Never removes a link.
Status link_warehouse_product_offers(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                     const std::vector<std::int64_t>& offer_ids,
                                     const std::vector<records::OfferBundle>& bundles);

// Reading the shared columns of an offer row (channel, linked products and
// the EAN product) under the given labels.
struct OfferCandidateLabels {
  std::string_view channel;
  std::string_view linked;
  std::string_view ean_product;
};
// Columns, in order: offer id, title, thumbnail, channel, price minor,
// currency, quantity, ean, sku, url, linked products, EAN product.
Result<records::OfferCandidate> read_offer_candidate_row(const Row& row, const OfferCandidateLabels& labels);

// The EAN product subquery over `ean_expr` of the offer's owner.
#define VESTRANO_EAN_PRODUCT(owner_expr, ean_expr)                                                     \
  "(SELECT json_object('id', b.id, 'name', b.name, 'sku', b.sku, 'ean', b.ean,"                     \
  " 'thumbnailUrl', b.thumbnail_url) FROM v_warehouse_product_briefs b"                             \
  " WHERE b.owner_id = " owner_expr " AND b.ean = " ean_expr " LIMIT 1)"

}  // namespace vestrano::db::warehouse
