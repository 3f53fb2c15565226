#pragma once
// Records of the settings screen's commands.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace vestrano::records {

// One parcel preset: weight in kilograms, dimensions in centimetres. In a
// save argument "id" is absent or null for a new preset.
struct ParcelPreset {
  std::optional<std::int64_t> id;
  std::string name;
  bool isDefault = false;
  double weight = 0;
  double length = 0;
  double width = 0;
  double height = 0;
};
JSON_RECORD(ParcelPreset, id, name, isDefault, weight, length, width, height)

}  // namespace vestrano::records
