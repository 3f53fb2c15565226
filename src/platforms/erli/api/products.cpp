#include "platforms/erli/api/products.hpp"

#include <charconv>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "platforms/common/page_walk.hpp"
#include "platforms/erli/api/order.hpp"

namespace vestrano::json {

bool Codec<erli::ErliExternalId>::read(Reader& r, erli::ErliExternalId& out) {
  nlohmann::json value;
  if (!r.read_value(value)) return false;
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    out.text = value.get<std::string>();
    return true;
  }
  if (value.is_number_unsigned()) {
    out.text = std::to_string(value.get<std::uint64_t>());
    return true;
  }
  if (value.is_number_integer()) {
    out.text = std::to_string(value.get<std::int64_t>());
    return true;
  }
  if (value.is_number_float()) {
    out.text = fmt::format("{}", value.get<double>());  // the shortest text that reads back the same
    return true;
  }
  return r.fail_custom("niepoprawny externalId: " + value.dump());
}

}  // namespace vestrano::json

namespace vestrano::erli {
namespace asio = boost::asio;

namespace {

constexpr std::string_view kProductsSearchPath = "products/_search";

// The whole text as a signed 64-bit decimal: an optional sign and digits only.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  const std::string_view parsed = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (ec != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> build_erli_products_id_filter(const std::vector<std::string>& ids, ErliIdsNamed named) {
  nlohmann::json numbers = nlohmann::json::array();
  for (const auto& id : ids)
    if (auto number = whole_number(id)) numbers.push_back(*number);
  nlohmann::json by_number = {{"field", "marketplaceId"}, {"operator", "in"}, {"value", numbers}};
  if (named == ErliIdsNamed::MarketplaceId) {
    if (numbers.empty()) return std::nullopt;
    return by_number;
  }
  nlohmann::json conditions = nlohmann::json::array();
  conditions.push_back({{"field", "externalId"}, {"operator", "in"}, {"value", ids}});
  if (!numbers.empty()) conditions.push_back(std::move(by_number));
  return nlohmann::json{{"operator", "or"}, {"value", std::move(conditions)}};
}

nlohmann::json build_erli_products_search_body(const std::optional<nlohmann::json>& filter,
                                               const std::optional<std::string>& cursor) {
  return build_erli_search_body("externalId", cursor, filter);
}

ErliResult<ErliListedProduct> decode_erli_listed_product(const nlohmann::json& value) {
  // Only an object is a product; the codec's array form does not apply here.
  std::string failure;
  if (value.is_object()) {
    auto product = json::read<ErliListedProduct>(value);
    if (product) {
      product->source = value.dump();
      return std::move(*product);
    }
    failure = std::move(product.error().message);
  } else {
    failure = fmt::format("invalid type: {}, expected struct ErliListedProduct", value.type_name());
  }
  report_error_line("erli", fmt::format("{}: produkt nie pasuje do ProductResponse: {}: {}", kProductsSearchPath,
                                        failure, value.dump()));
  return std::unexpected(ErliError::message(std::string(err::server_generic)));
}

asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> search_erli_products(const ErliClient& client,
                                                                                 std::optional<nlohmann::json> filter) {
  std::vector<ErliListedProduct> products;
  std::optional<std::string> cursor;
  // Each product once: one listed again is not taken twice, and a full page
  // of products read before (the same page again, pages in a circle) ends
  // the search as failed.
  platforms::PageWalk walk;
  std::size_t pages = 0;
  for (;;) {
    const std::string body = build_erli_products_search_body(filter, cursor).dump();
    ErliRequest request{"POST", std::string(kProductsSearchPath), {}, body, std::nullopt};
    auto reply = co_await request_erli_json<std::vector<nlohmann::json>>(client, std::move(request));
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    const auto& page = reply->value;
    walk.begin_page();
    std::string last;
    for (const auto& element : page) {
      auto product = decode_erli_listed_product(element);
      if (!product) co_return std::unexpected(std::move(product.error()));
      last = product->externalId.text;
      if (walk.first_time(last)) products.push_back(std::move(*product));
    }
    // A full page always asks for one more, from the last product's id. A
    // cursor that does not move on, or more pages than any catalogue has,
    // would never end: both fail instead.
    if (page.size() != kErliSearchPageSize) co_return products;
    if (cursor == last) {
      print_error_line(fmt::format("[erli] {}: kursor stronicowania nie przesuwa się ({})", kProductsSearchPath,
                                   *cursor));
      co_return std::unexpected(ErliError::message(std::string(err::server_generic)));
    }
    if (walk.page_repeats()) {
      print_error_line("[erli] " + platforms::repeated_page_text(kProductsSearchPath, walk.pages()));
      co_return std::unexpected(ErliError::message(std::string(err::server_generic)));
    }
    if (++pages >= kErliProductSearchPageCap) {
      print_error_line(fmt::format("[erli] {}: przekroczono limit {} stron", kProductsSearchPath,
                                   kErliProductSearchPageCap));
      co_return std::unexpected(ErliError::message(std::string(err::server_generic)));
    }
    cursor = std::move(last);
  }
}

asio::awaitable<ErliResult<std::vector<ErliListedProduct>>> fetch_erli_products_by_ids(const ErliClient& client,
                                                                                       std::vector<std::string> ids,
                                                                                       ErliIdsNamed named) {
  std::vector<ErliListedProduct> found;
  std::set<std::string> seen;
  for (std::size_t start = 0; start < ids.size(); start += kErliProductIdsPerSearch) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kErliProductIdsPerSearch));
    const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(start), end);
    std::optional<nlohmann::json> filter = build_erli_products_id_filter(batch, named);
    if (!filter) continue;
    auto products = co_await search_erli_products(client, std::move(filter));
    if (!products) co_return std::unexpected(std::move(products.error()));
    for (auto& product : *products)
      if (seen.insert(product.externalId.text).second) found.push_back(std::move(product));
  }
  co_return found;
}

namespace {

// "products/" and the id as one segment (a "/" in a SKU stays inside it).
std::string product_path(std::string_view product_id) { return "products/" + join_erli_url_segments(product_id); }

asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> product_request(const ErliClient& client, std::string method,
                                                                         std::string_view product_id,
                                                                         std::optional<nlohmann::json> body) {
  ErliRequest request{std::move(method), product_path(product_id), {}, std::nullopt, std::nullopt};
  if (body) request.body = body->dump();
  co_return co_await request_erli_json<nlohmann::json>(client, std::move(request));
}

}  // namespace

asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> fetch_erli_product(const ErliClient& client,
                                                                            std::string product_id) {
  co_return co_await product_request(client, "GET", product_id, std::nullopt);
}

asio::awaitable<ErliResult<nlohmann::json>> load_erli_offer_product(const ErliClient& client, std::string product_id) {
  auto reply = co_await product_request(client, "GET", product_id, std::nullopt);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> update_erli_product(const ErliClient& client,
                                                                             std::string product_id,
                                                                             nlohmann::json body) {
  co_return co_await product_request(client, "PATCH", product_id, std::move(body));
}

asio::awaitable<ErliResult<ErliDecoded<nlohmann::json>>> create_erli_product(const ErliClient& client,
                                                                             std::string product_id,
                                                                             nlohmann::json body) {
  co_return co_await product_request(client, "POST", product_id, std::move(body));
}

asio::awaitable<ErliResult<std::vector<ErliPriceListListItem>>> fetch_erli_price_lists(const ErliClient& client) {
  ErliRequest request{"GET", "delivery/priceLists", {}, std::nullopt, std::nullopt};
  auto reply = co_await request_erli_json<std::vector<ErliPriceListListItem>>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

}  // namespace vestrano::erli
