/*
 * Fills the map's tile settings from the defaults and one environment variable, then holds a
 * non-empty template's origin to the check_base_url rules.
 */
#include "server/map_tiles.hpp"

#include <cstdlib>

#include "server/settings.hpp"

namespace vestrano::server {

Result<MapTileSettings> map_tile_settings_from_env() {
  MapTileSettings settings;
  // Read without an empty-value filter: a variable set to empty text replaces the default, and the
  // next line then returns before any check.
  if (const char* v = std::getenv("VESTRANO_MAP_TILE_URL")) settings.tileUrl = v;
  if (settings.tileUrl.empty()) return settings;
  // The origin is everything before the first "/" after the scheme.
  const std::string_view url = settings.tileUrl;
  const auto scheme = url.find("://");
  const auto path = scheme == std::string_view::npos ? std::string_view::npos : url.find('/', scheme + 3);
  if (path == std::string_view::npos)
    return fail_message("VESTRANO_MAP_TILE_URL: expected an address with a path such as /{z}/{x}/{y}.png");
  // Only the origin is passed on, because check_base_url refuses an address with a path.
  if (auto ok = check_base_url(url.substr(0, path)); !ok) return fail(ok.error());
  return settings;
}

}  // namespace vestrano::server
