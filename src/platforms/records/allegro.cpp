/*
 * Decides by JSON comparison whether one member of an edited offer differs from the stored one,
 * with a lookup that treats a non-object like a missing key.
 */
#include "platforms/records/allegro.hpp"

namespace vestrano::platforms {

namespace {

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

bool offer_patch_member_changed(const nlohmann::json& stored, std::string_view key, const nlohmann::json& value) {
  if (key == "publication") {
    const nlohmann::json* stored_publication = member(stored, "publication");
    const nlohmann::json* old_status = stored_publication ? member(*stored_publication, "status") : nullptr;
    const nlohmann::json* new_status = member(value, "status");
    // Missing on both sides is no change, even if other "publication" members differ; missing on
    // one side is a change.
    if (!old_status && !new_status) return false;
    if (!old_status || !new_status) return true;
    return *old_status != *new_status;
  }
  const nlohmann::json* old_value = member(stored, key);
  // A stored JSON null is a value, not a missing member, so it equals a new null.
  return !old_value || *old_value != value;
}

}  // namespace vestrano::platforms
