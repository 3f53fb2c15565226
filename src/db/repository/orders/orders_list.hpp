#pragma once
// The orders list: one page of the owner's orders under the screen's filters,
// with the total and the counters per status and per courier. Every value of
// the front end is a bound parameter; the search reaches the full-text index
// as a subquery on the order id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "records/orders.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

// The statements of one page, as the list runs them (for tests of their plans).
struct OrderListStatements {
  std::string total;
  std::string page;
  std::string by_status;
  std::string by_courier;
};
OrderListStatements order_list_statements(const records::GetOrdersParams& params);

Result<records::OrdersPage> query_orders_page(Connection& conn, std::int64_t owner,
                                              const records::GetOrdersParams& params);

}  // namespace vestrano::db::orders
