#pragma once
// The owner's parcel presets (table parcel_presets): a named parcel with a
// weight in kilograms and three dimensions in centimetres; at most one preset
// per owner is the default (a partial unique index holds it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::shipping {

struct ParcelPresetRow {
  std::optional<std::int64_t> id;  // none for a preset not stored yet
  std::string name;
  bool is_default = false;
  double weight = 0, length = 0, width = 0, height = 0;
};

// Default first, then by name ignoring ASCII case, then by id.
Result<std::vector<ParcelPresetRow>> list_parcel_presets(Connection& conn, std::int64_t owner);
// Whether another preset of the owner has `name` ignoring ASCII case.
Result<bool> check_parcel_preset_name_taken(Connection& conn, std::int64_t owner, std::string_view name,
                                            std::optional<std::int64_t> id);
// Stores a validated preset in one immediate transaction and answers it as
// stored, or none when `preset.id` names no preset of the owner (nothing
// changed). The default flag: true makes it the only default; false on an
// existing preset clears it; false on a new preset makes it the default when
// the owner has none.
Result<std::optional<ParcelPresetRow>> upsert_parcel_preset_row(Connection& conn, std::int64_t owner,
                                                                const ParcelPresetRow& preset);
// Deletes the owner's preset `id`; no such preset is not a failure.
Status delete_parcel_preset_row(Connection& conn, std::int64_t owner, std::int64_t id);

}  // namespace vestrano::db::shipping
