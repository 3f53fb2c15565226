#pragma once
// The Nominatim geocoder behind the map place search: at most five places in
// Poland, named in Polish, for a typed street, city or postal code. Requests
// go through the process-wide "nominatim" policy: one at a time, starts at
// least a second apart, one retry. The base address is a setting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "records/point_records.hpp"

namespace vestrano::http {
class HttpClient;
class PolicyClock;
}  // namespace vestrano::http

namespace vestrano::nominatim {

// VESTRANO_NOMINATIM_URL overrides the public instance.
inline constexpr std::string_view kDefaultNominatimOrigin = "https://nominatim.openstreetmap.org";

struct NominatimSettings {
  std::string origin{kDefaultNominatimOrigin};
  // "vestrano/<version> (+<the vendor's web site>)": the public instance asks
  // every program to name itself.
  std::string user_agent;
};
// The built-in origin with the environment's override, checked (https, or
// http for a loopback host), and the identifying User-Agent.
Result<NominatimSettings> nominatim_settings_from_env();

// One entry of the geocoder's jsonv2 answer; other keys are skipped.
struct NominatimPlace {
  std::string display_name;
  std::string lat;
  std::string lon;
  std::optional<std::vector<std::string>> boundingbox;  // south, north, west, east
};
JSON_RECORD_NAMED(NominatimPlace, "struct NominatimPlace", display_name, lat, lon, boundingbox)

// The map place of an entry: none when its position does not parse; bounds
// only when all four rectangle texts parse.
std::optional<records::MapSearchPlace> nominatim_place_to_map_place(const NominatimPlace& place);

// A decimal number: the whole text, no blanks, a point as the separator.
std::optional<double> parse_decimal(std::string_view text);

struct NominatimClient {
  http::HttpClient& http;
  const NominatimSettings& settings;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

// The places for a query (already trimmed, not empty). Failures carry
// "zapytanie do Nominatim" (no reply after the retry), "odpowiedź Nominatim"
// (a final status 400-599) or "odczyt odpowiedzi Nominatim" (not an array of
// places).
boost::asio::awaitable<Result<std::vector<records::MapSearchPlace>>> search_places(const NominatimClient& client,
                                                                                  std::string query);

}  // namespace vestrano::nominatim
