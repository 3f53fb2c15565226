/*
 * Reads and edits nested members of the offers' JSON details by a path of names. The readers share
 * one walk down the objects and then check the type of what it found, while the writer walks on
 * its own because it may have to create levels. The braced-list overloads turn their list into a
 * span and forward to the span overloads.
 */
#include "orchestrators/offers/platform_helpers/json_paths.hpp"

#include "core/unicode_text.hpp"

namespace vestrano::offers {
namespace {

// Only objects are entered, not arrays. A JSON null at the end is found like any other value, so
// the callers check the type.
const nlohmann::json* value_at_path(const nlohmann::json* object, MemberNames path) {
  if (object == nullptr || path.empty()) return nullptr;
  const nlohmann::json* current = object;
  for (auto name : path) {
    if (!current->is_object()) return nullptr;
    auto it = current->find(name);
    if (it == current->end()) return nullptr;
    current = &*it;
  }
  return current;
}

// The span borrows the braced list's array, which lives until the end of the caller's full
// expression: pass the result straight on, never store it.
MemberNames as_names(MemberPath path) { return {path.begin(), path.size()}; }

}  // namespace

// The names are views into the given text, which must outlive them. An empty text gives one empty
// name, and "a." gives "a" and an empty name.
std::vector<std::string_view> split_member_path(std::string_view dotted) {
  std::vector<std::string_view> names;
  while (true) {
    auto dot = dotted.find('.');
    names.push_back(dotted.substr(0, dot));
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return names;
}

std::optional<std::string> get_json_str_at_path(const nlohmann::json* object, MemberPath path) {
  return get_json_str_at_path(object, as_names(path));
}

std::optional<double> get_json_number_at_path(const nlohmann::json* object, MemberPath path) {
  return get_json_number_at_path(object, as_names(path));
}

std::optional<std::string> get_json_str_at_path(const nlohmann::json* object, MemberNames path) {
  const auto* value = value_at_path(object, path);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (platforms::trim_unicode(text).empty()) return std::nullopt;
  return text;
}

std::optional<double> get_json_number_at_path(const nlohmann::json* object, MemberNames path) {
  const auto* value = value_at_path(object, path);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

void set_json_at_path(nlohmann::json& object, MemberPath path, std::optional<nlohmann::json> value) {
  set_json_at_path(object, as_names(path), std::move(value));
}

// Setting a.b to 1 in {"a":5} gives {"a":{"b":1}}; removing a.b from that leaves {"a":{}}, as
// emptied parents stay. A JSON null counts as a value and is stored.
void set_json_at_path(nlohmann::json& object, MemberNames path, std::optional<nlohmann::json> value) {
  if (path.empty()) return;
  nlohmann::json* current = &object;
  auto last = path.end() - 1;
  for (auto it = path.begin(); it != last; ++it) {
    if (!current->is_object()) {
      if (!value) return;
      *current = nlohmann::json::object();
    }
    auto found = current->find(*it);
    if (found == current->end()) {
      // A removal stops here, so it never creates the levels it did not find.
      if (!value) return;
      found = current->emplace(std::string(*it), nlohmann::json::object()).first;
    }
    current = &*found;
  }
  if (!current->is_object()) {
    if (!value) return;
    *current = nlohmann::json::object();
  }
  if (value) (*current)[std::string(*last)] = std::move(*value);
  else current->erase(std::string(*last));
}

nlohmann::json get_offer_object_json(const nlohmann::json* details) {
  const auto* offer = value_at_path(details, as_names({"offer"}));
  if (offer == nullptr || !offer->is_object()) return nlohmann::json::object();
  return *offer;
}

nlohmann::json details_object_or_empty(const EditorOffer& row) {
  if (row.data && row.data->is_object()) return *row.data;
  return nlohmann::json::object();
}

}  // namespace vestrano::offers
