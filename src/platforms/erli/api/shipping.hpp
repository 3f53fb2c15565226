#pragma once
// Erli parcels and the shipping-method dictionary, and the size and weight
// limits of a method as the send-parcel screens show and check them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platforms/erli/api/client.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::erli {

// The dictionary's elements as methods, in order; the first element that does
// not convert fails the whole list with "err_server_generic" after one line.
ErliResult<std::vector<ErliListedShippingMethod>> read_erli_shipping_methods(const std::vector<nlohmann::json>& elements);

boost::asio::awaitable<ErliResult<std::vector<ErliListedShippingMethod>>> fetch_erli_shipping_methods(
    const ErliClient& client);
boost::asio::awaitable<ErliResult<std::vector<ErliParcelResponse>>> create_erli_parcel(const ErliClient& client,
                                                                                       ErliParcelRequest request);
boost::asio::awaitable<ErliResult<ErliParcelResponse>> fetch_erli_parcel(const ErliClient& client,
                                                                         std::int32_t parcel_id);
boost::asio::awaitable<ErliResult<std::vector<ErliParcelResponse>>> search_erli_parcels_by_order(
    const ErliClient& client, std::string order_id);

// 64-bit FNV-1a of the key's bytes, reduced to its low 53 bits.
std::uint64_t option_id_from_key(std::string_view key);

// The limit that counts for a method: the point box when delivering to a point
// and the method has one, else its limit; a box with all sides below 250 is
// taken as centimetres and scaled to millimetres.
std::optional<ErliParcelLimit> effective_erli_parcel_limit(const ErliListedShippingMethod& method, bool prefer_point);
// 31.5 -> "31,5", 60 -> "60", 0.125 -> "0,13".
std::string format_decimal_comma(double value);
std::string erli_parcel_limit_text(const ErliParcelLimit& limit);
std::string erli_shipping_method_label(const ErliListedShippingMethod& method, bool prefer_point);

struct ErliParcelSize {
  double sides_mm[3] = {0, 0, 0};
  double weight_g = 0;
};
bool erli_parcel_limit_fits(const std::optional<ErliParcelLimit>& limit, const ErliParcelSize& parcel);

}  // namespace vestrano::erli
