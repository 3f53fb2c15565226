#pragma once
// Erli orders: the search (paged by an opaque cursor, 200 orders a page) and
// the fetch of one order.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "core/time.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::erli {

inline constexpr std::size_t kErliSearchPageSize = 200;

// A search body of any Erli list: {"filter"?, "pagination": {"after"?, "limit":
// 200, "order": "ASC", "sortField": sort_field}}.
nlohmann::json build_erli_search_body(std::string_view sort_field, const std::optional<std::string>& cursor,
                                      const std::optional<nlohmann::json>& filter);
// {"filter"?, "pagination": {"after"?, "limit": 200, "order": "ASC", "sortField": "updated"}}
nlohmann::json build_erli_orders_search_body(const std::optional<std::string>& cursor,
                                             const std::optional<nlohmann::json>& filter);
// The filter of a first synchronisation: orders updated in the 30 days before `now`.
nlohmann::json erli_updated_since_filter(UtcTime now);
nlohmann::json erli_ids_filter(const std::vector<std::string>& ids);

boost::asio::awaitable<ErliResult<std::vector<ErliOrder>>> search_erli_orders(const ErliClient& client,
                                                                              nlohmann::json body);
boost::asio::awaitable<ErliResult<ErliOrder>> fetch_erli_order(const ErliClient& client, std::string order_id);
// The order details and the order's shipment options read one order the same way.
inline boost::asio::awaitable<ErliResult<ErliOrder>> fetch_erli_order_for_details(const ErliClient& client,
                                                                                  std::string order_id) {
  return fetch_erli_order(client, std::move(order_id));
}

struct ErliOrdersPass {
  std::vector<ErliOrder> orders;
  std::optional<std::string> cursor;  // to be saved for the next pass
};

// All pages from the saved cursor (or from 30 days before `now`). A full page
// whose last order has no cursor, or one already asked after (the saved one
// included), fails with "err_server_generic".
boost::asio::awaitable<ErliResult<ErliOrdersPass>> collect_erli_orders(const ErliClient& client,
                                                                       std::optional<std::string> saved_cursor,
                                                                       UtcTime now);
// The given orders again, in searches of at most 200 ids.
boost::asio::awaitable<ErliResult<std::vector<ErliOrder>>> reread_erli_orders(const ErliClient& client,
                                                                              std::vector<std::string> ids);

}  // namespace vestrano::erli
