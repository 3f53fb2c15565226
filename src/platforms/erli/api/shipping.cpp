/*
 * Sends Erli's parcel and shipping-method requests, and turns a method's size and weight limit
 * into label text and a yes-or-no check. Each request function is a coroutine that builds an
 * ErliRequest, awaits request_erli_json and passes its error on unchanged. For limits,
 * effective_erli_parcel_limit comes first, because it settles the units that
 * erli_parcel_limit_text and erli_parcel_limit_fits take for granted. The ErliClient is held by
 * reference, so it must outlive the awaited coroutine.
 */
#include "platforms/erli/api/shipping.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/unicode_text.hpp"
#include "platforms/records/erli_methods.hpp"

namespace vestrano::erli {
namespace asio = boost::asio;

std::optional<ErliShippingTypeId> match_erli_shipping_type_id(std::string_view text) {
  auto code = platforms::erli_shipping_method_code(text);
  if (!code) return std::nullopt;
  return ErliShippingTypeId{*code};
}

// The index is the position in the method table, so a default-constructed id, with index 0, writes
// as the table's first entry.
std::string_view write_erli_shipping_type_id(ErliShippingTypeId id) { return platforms::kErliShippingMethods.at(id.index); }

bool is_known_erli_shipping_type_id(std::string_view text) { return match_erli_shipping_type_id(text).has_value(); }

ErliResult<std::vector<ErliListedShippingMethod>> read_erli_shipping_methods(const std::vector<nlohmann::json>& elements) {
  std::vector<ErliListedShippingMethod> out;
  out.reserve(elements.size());
  for (const auto& element : elements) {
    // Anything but an object is turned away here, so a stray string or null is reported in the
    // same JsonError form as a failed conversion.
    auto method = element.is_object()
                      ? json::read<ErliListedShippingMethod>(element)
                      : json::JsonResult<ErliListedShippingMethod>(std::unexpected(json::JsonError{
                            fmt::format("invalid type: {}, expected struct ErliListedShippingMethod", element.type_name())}));
    if (!method) {
      // The log line carries the reason and the whole element, because the caller gets only the
      // generic code.
      report_error_line("erli",
                        fmt::format("dictionaries/shippingMethods: {}: {}", method.error().message, element.dump()));
      return std::unexpected(ErliError::message(std::string(err::server_generic)));
    }
    out.push_back(std::move(*method));
  }
  return out;
}

asio::awaitable<ErliResult<std::vector<ErliListedShippingMethod>>> fetch_erli_shipping_methods(const ErliClient& client) {
  ErliRequest request{"GET", "dictionaries/shippingMethods", {}, std::nullopt, std::nullopt};
  auto reply = co_await request_erli_json<std::vector<nlohmann::json>>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return read_erli_shipping_methods(reply->value);
}

asio::awaitable<ErliResult<std::vector<ErliParcelResponse>>> create_erli_parcel(const ErliClient& client,
                                                                                ErliParcelRequest parcel) {
  ErliRequest request{"POST", "shipping/parcels/", {}, json::write_text(parcel), std::nullopt};
  auto reply = co_await request_erli_json<std::vector<ErliParcelResponse>>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

asio::awaitable<ErliResult<ErliParcelResponse>> fetch_erli_parcel(const ErliClient& client, std::int32_t parcel_id) {
  ErliRequest request{"GET", fmt::format("shipping/parcels/{}", parcel_id), {}, std::nullopt, std::nullopt};
  auto reply = co_await request_erli_json<ErliParcelResponse>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

asio::awaitable<ErliResult<std::vector<ErliParcelResponse>>> search_erli_parcels_by_order(const ErliClient& client,
                                                                                         std::string order_id) {
  ErliFilterRequest body{ErliSearchFilter{"orderId", "=", std::move(order_id)}};
  ErliRequest request{"POST", "shipping/parcels/_search", {}, json::write_text(body), std::nullopt};
  auto reply = co_await request_erli_json<std::vector<ErliParcelResponse>>(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::move(reply->value);
}

std::uint64_t option_id_from_key(std::string_view key) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  // Taken as unsigned char so that bytes from 0x80 up, as in UTF-8 text, are not sign-extended
  // into the high bits of the hash.
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001B3ULL;
  }
  // A double holds every integer up to 2^53 exactly, so the id survives a JSON reader that keeps
  // numbers as doubles. Distinct keys can still collide.
  return hash & 0x1FFFFFFFFFFFFFULL;
}

std::optional<ErliParcelLimit> effective_erli_parcel_limit(const ErliListedShippingMethod& method, bool prefer_point) {
  std::optional<ErliParcelLimit> limit;
  if (prefer_point && method.maxPointDimensions) limit = ErliParcelLimit{*method.maxPointDimensions};
  else limit = method.maxDimensions;
  if (limit) {
    if (auto* box = std::get_if<ErliParcelBox>(&*limit)) {
      // The largest side decides: 64 x 38 x 41 becomes 640 x 380 x 410, while 640 x 80 x 380 stays
      // as it is because of its 640. The weight is not scaled, and neither is an ErliParcelSides
      // limit.
      if (std::max({box->width, box->height, box->length}) < 250) {
        box->width *= 10;
        box->height *= 10;
        box->length *= 10;
      }
    }
  }
  return limit;
}

std::string format_decimal_comma(double value) {
  double rounded = std::round(value * 100.0) / 100.0;  // halves away from zero
  // Whole numbers without a fraction, any other with exactly two decimals ("2,50").
  // fmt writes the point whatever the process locale says.
  std::string text = rounded == std::trunc(rounded) && std::abs(rounded) < 1e15
                         ? fmt::format("{}", static_cast<long long>(rounded))
                         : fmt::format("{:.2f}", rounded);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Box sides go from millimetres to centimetres, side limits already are centimetres: a box of 640
// x 380 x 410 and 25000 g gives "25 kg, 64×38×41 cm". An unscaled centimetre box would come out
// ten times too small, so pass the result of effective_erli_parcel_limit.
std::string erli_parcel_limit_text(const ErliParcelLimit& limit) {
  if (const auto* box = std::get_if<ErliParcelBox>(&limit))
    return fmt::format("{} kg, {}\u00d7{}\u00d7{} cm", format_decimal_comma(box->weight / 1000),
                       format_decimal_comma(box->width / 10), format_decimal_comma(box->height / 10),
                       format_decimal_comma(box->length / 10));
  const auto& sides = std::get<ErliParcelSides>(limit);
  return fmt::format("{} kg, bok do {} cm, suma do {} cm", format_decimal_comma(sides.weight / 1000),
                     format_decimal_comma(sides.longestSide), format_decimal_comma(sides.dimensionsSum));
}

std::string erli_shipping_method_label(const ErliListedShippingMethod& method, bool prefer_point) {
  auto limit = effective_erli_parcel_limit(method, prefer_point);
  // A name that already mentions kg, in any letter case, is left alone so that no second weight is
  // added to it.
  if (!limit || platforms::lower_unicode(method.name).find("kg") != std::string::npos) return method.name;
  return fmt::format("{} \u2014 do {}", method.name, erli_parcel_limit_text(*limit));
}

bool erli_parcel_limit_fits(const std::optional<ErliParcelLimit>& limit, const ErliParcelSize& parcel) {
  if (!limit) return true;
  const double* p = parcel.sides_mm;
  if (const auto* sides = std::get_if<ErliParcelSides>(&*limit)) {
    const double longest = std::max({p[0], p[1], p[2]});
    return sides->weight >= parcel.weight_g && sides->longestSide * 10 >= longest &&
           sides->dimensionsSum * 10 >= p[0] + p[1] + p[2];
  }
  const auto& box = std::get<ErliParcelBox>(*limit);
  double have[3] = {p[0], p[1], p[2]};
  double allowed[3] = {box.width, box.height, box.length};
  // Sorting both triples lets the parcel be turned: 300 x 100 x 200 fits a box of 200 x 300 x 100.
  // strong_order gives even NaN a fixed place, which std::sort needs for a valid ordering.
  auto total_less = [](double a, double b) { return std::strong_order(a, b) < 0; };
  std::sort(have, have + 3, total_less);
  std::sort(allowed, allowed + 3, total_less);
  // Written as a negated >= so that a NaN on either side counts as not fitting; a plain < would
  // let it pass.
  if (!(box.weight >= parcel.weight_g)) return false;
  for (int i = 0; i < 3; ++i)
    if (!(have[i] <= allowed[i])) return false;
  return true;
}

}  // namespace vestrano::erli

namespace vestrano::json {
bool Codec<erli::ErliShippingTypeId>::read(Reader& r, erli::ErliShippingTypeId& out) {
  std::string_view text;
  if (!r.read_string(text, "enum ErliShippingTypeId")) return false;
  auto id = erli::match_erli_shipping_type_id(text);
  if (!id) return r.fail_unknown_variant(text, platforms::kErliShippingMethods);
  out = *id;
  return true;
}
}  // namespace vestrano::json
