#pragma once
// Records of the pick-up point map: a point of a carrier's service, the map's
// visible rectangle and a place found by the map search.
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace vestrano::records {

// A rectangle on the map in WGS-84 degrees; read from the front end (the
// argument `area`) and written inside a found place.
struct GeoBounds {
  double south = 0;
  double west = 0;
  double north = 0;
  double east = 0;
  friend bool operator==(const GeoBounds&, const GeoBounds&) = default;
};
JSON_RECORD_NAMED(GeoBounds, "struct GeoBounds", south, west, north, east)

// One marker of the map: the point's code, its code and address, position.
struct SendParcelPoint {
  std::string id;
  std::string label;
  double lat = 0;
  double lng = 0;
  friend bool operator==(const SendParcelPoint&, const SendParcelPoint&) = default;
};
JSON_RECORD(SendParcelPoint, id, label, lat, lng)

// One place found by the map search; the map fits itself to `bounds` when
// present, else centres on the position.
struct MapSearchPlace {
  std::string label;
  double lat = 0;
  double lng = 0;
  std::optional<GeoBounds> bounds;  // written as null when none
  friend bool operator==(const MapSearchPlace&, const MapSearchPlace&) = default;
};
JSON_RECORD(MapSearchPlace, label, lat, lng, bounds)

}  // namespace vestrano::records
