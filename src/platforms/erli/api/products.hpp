#pragma once
// Erli products: the paged products search (200 a page, sorted and paged by
// the external id) and the look-up of products by id, in batches of 200 ids
// matched against the external id and, for whole numbers, the marketplace id.
// Each element of a search reply is read as an ErliListedProduct; the first
// one that does not read fails the whole search with "err_server_generic".
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platforms/erli/api/client.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::erli {

inline constexpr std::size_t kErliProductIdsPerSearch = 200;

// {"operator": "or", "value": [{"field": "externalId", "operator": "in", "value": ids},
//  {"field": "marketplaceId", "operator": "in", "value": the ids that are whole numbers}?]}
nlohmann::json build_erli_products_id_filter(const std::vector<std::string>& ids);
// {"filter"?, "pagination": {"after"?, "limit": 200, "order": "ASC", "sortField": "externalId"}}
nlohmann::json build_erli_products_search_body(const std::optional<nlohmann::json>& filter,
                                               const std::optional<std::string>& cursor);
// One search element; a failure writes "[erli] products/_search: produkt nie
// pasuje do ProductResponse: <error>: <element>" and gives "err_server_generic".
ErliResult<ErliListedProduct> decode_erli_listed_product(const nlohmann::json& value);

// Every page of the search, with the filter when given.
boost::asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> search_erli_products(
    const ErliClient& client, std::optional<nlohmann::json> filter);
// The products of these ids (passed as they are), each external id once, the
// first found kept; no ids, no request.
boost::asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> fetch_erli_products_by_ids(
    const ErliClient& client, std::vector<std::string> ids);

}  // namespace vestrano::erli
