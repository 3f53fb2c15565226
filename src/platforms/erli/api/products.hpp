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
// At most this many pages (200 products each) in one search.
inline constexpr std::size_t kErliProductSearchPageCap = 1000;

// Which ids a search by ids is given: the seller's own or Erli's (either),
// or Erli's product numbers only (as Erli's product links carry them).
enum class ErliIdsNamed { EitherId, MarketplaceId };

// {"operator": "or", "value": [{"field": "externalId", "operator": "in", "value": ids},
//  {"field": "marketplaceId", "operator": "in", "value": the ids that are whole numbers}?]};
// for marketplace ids only the second condition alone (none without a whole number).
std::optional<nlohmann::json> build_erli_products_id_filter(const std::vector<std::string>& ids,
                                                            ErliIdsNamed named = ErliIdsNamed::EitherId);
// {"filter"?, "pagination": {"after"?, "limit": 200, "order": "ASC", "sortField": "externalId"}}
nlohmann::json build_erli_products_search_body(const std::optional<nlohmann::json>& filter,
                                               const std::optional<std::string>& cursor);
// One search element; a failure writes "[erli] products/_search: produkt nie
// pasuje do ProductResponse: <error>: <element>" and gives "err_server_generic".
ErliResult<ErliListedProduct> decode_erli_listed_product(const nlohmann::json& value);

// Every page of the search, with the filter when given. A full page whose last
// id equals the cursor it was asked with, or a search beyond the page cap,
// fails with "err_server_generic".
boost::asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> search_erli_products(
    const ErliClient& client, std::optional<nlohmann::json> filter);
// The products of these ids (passed as they are), each external id once, the
// first found kept; no ids (no whole numbers among marketplace ids), no request.
boost::asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> fetch_erli_products_by_ids(
    const ErliClient& client, std::vector<std::string> ids, ErliIdsNamed named = ErliIdsNamed::EitherId);

// One product (GET products/{id}) as one JSON value, with the reply's status
// and headers; `load_erli_offer_product` keeps the value only.
boost::asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> fetch_erli_product(const ErliClient& client,
                                                                                   std::string product_id);
boost::asio::awaitable<ErliResult<nlohmann::json>> load_erli_offer_product(const ErliClient& client,
                                                                           std::string product_id);
// PATCH products/{id} with the caller's body.
boost::asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> update_erli_product(const ErliClient& client,
                                                                                    std::string product_id,
                                                                                    nlohmann::json body);
// POST products/{id}: a new product under the seller's own id.
boost::asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> create_erli_product(const ErliClient& client,
                                                                                    std::string product_id,
                                                                                    nlohmann::json body);
// The seller's delivery price lists.
boost::asio::awaitable<ErliResult<std::vector<ErliPriceListListItem>>> fetch_erli_price_lists(
    const ErliClient& client);

}  // namespace vestrano::erli
