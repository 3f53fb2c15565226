#include "platforms/erli/api/order.hpp"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"

namespace vestrano::erli {
namespace asio = boost::asio;

nlohmann::json build_erli_orders_search_body(const std::optional<std::string>& cursor,
                                             const std::optional<nlohmann::json>& filter) {
  return build_erli_search_body("updated", cursor, filter);
}

nlohmann::json build_erli_search_body(std::string_view sort_field, const std::optional<std::string>& cursor,
                                      const std::optional<nlohmann::json>& filter) {
  nlohmann::json pagination = {{"sortField", sort_field}, {"order", "ASC"}, {"limit", kErliSearchPageSize}};
  if (cursor) pagination["after"] = *cursor;
  nlohmann::json body = {{"pagination", std::move(pagination)}};
  if (filter) body["filter"] = *filter;
  return body;
}

nlohmann::json erli_updated_since_filter(UtcTime now) {
  return json::to_value(ErliSearchFilter{"updated", ">=", format_db_time(now - std::chrono::seconds(2'592'000))});
}

nlohmann::json erli_ids_filter(const std::vector<std::string>& ids) {
  return json::to_value(ErliSearchFilter{"id", "in", ids});
}

asio::awaitable<ErliResult<std::vector<ErliOrder>>> search_erli_orders(const ErliClient& client, nlohmann::json body) {
  ErliRequest request{"POST", "orders/_search", {}, body.dump(), std::nullopt};
  auto reply = co_await request_erli_json<std::vector<ErliOrder>>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

asio::awaitable<ErliResult<ErliOrder>> fetch_erli_order(const ErliClient& client, std::string order_id) {
  ErliRequest request{"GET", "orders/" + join_erli_url_segments(order_id), {}, std::nullopt, std::nullopt};
  auto reply = co_await request_erli_json<ErliOrder>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

asio::awaitable<ErliResult<ErliOrdersPass>> collect_erli_orders(const ErliClient& client,
                                                                std::optional<std::string> saved_cursor, UtcTime now) {
  std::optional<nlohmann::json> filter;
  if (!saved_cursor) filter = erli_updated_since_filter(now);
  ErliOrdersPass pass{{}, saved_cursor};
  std::optional<std::string> used = saved_cursor;
  // The cursors asked after: a full page that ends at one of them (the same
  // page again, or pages in a circle) would be asked for ever.
  std::set<std::string> asked;
  if (used) asked.insert(*used);
  std::map<std::string, std::size_t> positions;
  for (;;) {
    auto page = co_await search_erli_orders(client, build_erli_orders_search_body(used, filter));
    if (!page) co_return std::unexpected(std::move(page.error()));
    const std::size_t count = page->size();
    std::optional<std::string> last_cursor;
    if (!page->empty()) last_cursor = page->back().cursor;
    // An order changed while the pages were read comes again further on:
    // it is kept once, as read last.
    for (auto& order : *page) {
      auto [at, first] = positions.emplace(order.id, pass.orders.size());
      if (first) pass.orders.push_back(std::move(order));
      else pass.orders[at->second] = std::move(order);
    }
    if (count == kErliSearchPageSize) {
      if (!last_cursor || !asked.insert(*last_cursor).second)
        co_return std::unexpected(ErliError::message(std::string(err::server_generic)));
      used = last_cursor;
      pass.cursor = last_cursor;
      continue;
    }
    if (last_cursor) pass.cursor = last_cursor;
    co_return pass;
  }
}

asio::awaitable<ErliResult<std::vector<ErliOrder>>> reread_erli_orders(const ErliClient& client,
                                                                       std::vector<std::string> ids) {
  std::vector<ErliOrder> out;
  for (std::size_t start = 0; start < ids.size(); start += kErliSearchPageSize) {
    std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                   ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kErliSearchPageSize)));
    auto page = co_await search_erli_orders(client, build_erli_orders_search_body(std::nullopt, erli_ids_filter(batch)));
    if (!page) co_return std::unexpected(std::move(page.error()));
    for (auto& order : *page) out.push_back(std::move(order));
  }
  co_return out;
}

}  // namespace vestrano::erli
