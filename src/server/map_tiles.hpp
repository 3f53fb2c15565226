#pragma once
// The raster tile server behind the pick-up point map. Its address template
// ("…/{z}/{x}/{y}.png") and attribution are settings; VESTRANO_MAP_TILE_URL
// overrides the public OpenStreetMap tiles (tests point it at a loopback
// fake, or set it empty for a map without tiles).
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/json/json.hpp"

namespace vestrano::server {

inline constexpr std::string_view kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr std::string_view kOsmAttribution =
    "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a>";

// What the front end receives: the tile template ("" for no tiles) and the
// attribution line shown on the map.
struct MapTileSettings {
  std::string tileUrl{kDefaultTileUrl};
  std::string attribution{kOsmAttribution};
};
JSON_RECORD(MapTileSettings, tileUrl, attribution)

// The built-in values with the environment's override; a template must begin
// with an https origin, or an http one on a loopback host.
Result<MapTileSettings> map_tile_settings_from_env();

}  // namespace vestrano::server
