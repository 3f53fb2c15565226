#pragma once
// Offer candidates for linking and the import of products from offers, one
// product per EAN.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

Result<records::OfferCandidatesPage> query_warehouse_offer_candidates_page(
    Connection& conn, std::int32_t owner, const records::GetOfferCandidatesParams& params);
Result<std::uint64_t> import_warehouse_products_from_offers(Connection& conn, std::int32_t owner,
                                                            const records::ImportOffersSelection& selection);

}  // namespace vestrano::db::warehouse
