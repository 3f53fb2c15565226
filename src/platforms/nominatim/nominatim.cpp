/*
 * Searches for places through Nominatim and converts its text coordinates into numbers.
 * search_places sends one GET, reports transport, status and parsing failures separately, and
 * passes each parsed entry to nominatim_place_to_map_place, which reads the numbers with
 * parse_decimal. An entry without a readable position is dropped and the rest are kept, so an
 * empty list can also mean that no entry was usable.
 */
#include "platforms/nominatim/nominatim.hpp"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "platforms/common/http_text.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"
#include "server/settings.hpp"

namespace vestrano::nominatim {

Result<NominatimSettings> nominatim_settings_from_env() {
  NominatimSettings settings;
  if (const char* v = std::getenv("VESTRANO_NOMINATIM_URL"); v && *v) settings.origin = v;
  if (auto ok = server::check_base_url(settings.origin); !ok) return fail(ok.error());
  const auto vendor = server::default_vendor_settings();
  // Filled in whether or not the origin was overridden; a NominatimSettings built by hand has an
  // empty user_agent.
  settings.user_agent = fmt::format("vestrano/{} (+{})", vendor.current_version, vendor.web_base_url);
  return settings;
}

std::optional<double> parse_decimal(std::string_view text) {
  // from_chars refuses a leading "+", which the usual notation allows.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars accepts a leading "-", so without this test "+-5" would be read as -5.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "52.1abc" leaves ptr short of the
  // end and is refused. Empty text and values out of range are reported through ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<records::MapSearchPlace> nominatim_place_to_map_place(const NominatimPlace& place) {
  std::optional<records::GeoBounds> bounds;
  if (place.boundingbox && place.boundingbox->size() == 4) {
    // The geocoder's order is south, north, west, east, while GeoBounds is filled as south, west,
    // north, east, hence the indexes 0, 2, 1, 3.
    const auto& box = *place.boundingbox;
    auto south = parse_decimal(box[0]);
    auto west = parse_decimal(box[2]);
    auto north = parse_decimal(box[1]);
    auto east = parse_decimal(box[3]);
    // One unreadable side leaves the bounds empty, but the place itself is still returned.
    if (south && west && north && east) bounds = records::GeoBounds{*south, *west, *north, *east};
  }
  auto lat = parse_decimal(place.lat);
  auto lng = parse_decimal(place.lon);
  if (!lat || !lng) return std::nullopt;
  return records::MapSearchPlace{place.display_name, *lat, *lng, bounds};
}

// The client is held by reference and itself refers to its settings and HTTP client, so all of
// them must outlive the co_await. The query is taken by value, so the caller's text may go.
boost::asio::awaitable<Result<std::vector<records::MapSearchPlace>>> search_places(const NominatimClient& client,
                                                                                  std::string query) {
  http::HttpRequest request;
  request.method = "GET";
  const platforms::QueryPairs pairs{
      {"q", std::move(query)}, {"format", "jsonv2"}, {"countrycodes", "pl"}, {"accept-language", "pl"}, {"limit", "5"}};
  request.url = client.settings.origin + "/search?" + platforms::form_query(pairs);
  request.set_header("User-Agent", client.settings.user_agent);
  request.set_header("Accept", "application/json");
  auto outcome = co_await http::send_plain_request_with_policy(client.http, std::move(request),
                                                               http::policies::nominatim, client.clock);
  // Tested first, because status and body exist only when a reply arrived.
  if (!outcome) {
    co_return fail(AppError::failure(ErrorKind::Http,
                                     fmt::format("{}: {}", http::kind_name(outcome.error().kind), outcome.error().message))
                       .context("zapytanie do Nominatim", TextOrigin::Fixed));
  }
  if (outcome->status >= 400 && outcome->status <= 599) {
    co_return fail(AppError::failure(ErrorKind::Http, fmt::format("status {}", outcome->status), outcome->status)
                       .context("odpowiedź Nominatim", TextOrigin::Fixed));
  }
  auto entries = json::read<std::vector<NominatimPlace>>(std::string_view(outcome->body));
  if (!entries) co_return fail(entries.error().to_app_error().context("odczyt odpowiedzi Nominatim", TextOrigin::Fixed));
  std::vector<records::MapSearchPlace> places;
  for (const auto& entry : *entries) {
    if (auto place = nominatim_place_to_map_place(entry)) places.push_back(std::move(*place));
  }
  co_return places;
}

}  // namespace vestrano::nominatim
