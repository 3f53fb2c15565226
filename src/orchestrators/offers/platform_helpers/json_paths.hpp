#pragma once
// Readers of the offers' JSON details data shared by the editor schemas and
// the marketplace save steps. None of them fails: a path that leads nowhere,
// or a value of another type, gives none (or an empty object).
#include <optional>
#include <string>
#include <string_view>
#include <initializer_list>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/offer_records.hpp"

namespace vestrano::offers {

using MemberPath = std::initializer_list<std::string_view>;
using MemberNames = std::span<const std::string_view>;

// "a.b.c" as the names a, b, c.
std::vector<std::string_view> split_member_path(std::string_view dotted);
std::optional<std::string> get_json_str_at_path(const nlohmann::json* object, MemberNames path);
std::optional<double> get_json_number_at_path(const nlohmann::json* object, MemberNames path);

// The text at the end of the path, untrimmed; none when it is blank.
std::optional<std::string> get_json_str_at_path(const nlohmann::json* object, MemberPath path);
// The number at the end of the path (integers converted).
std::optional<double> get_json_number_at_path(const nlohmann::json* object, MemberPath path);
// With a value: creates (or replaces by) objects along the path and sets the
// last member. Without one: removes the last member when the path exists.
void set_json_at_path(nlohmann::json& object, MemberPath path, std::optional<nlohmann::json> value);
void set_json_at_path(nlohmann::json& object, MemberNames path, std::optional<nlohmann::json> value);
// A copy of the details' "offer" object, or an empty object.
nlohmann::json get_offer_object_json(const nlohmann::json* details);
// A copy of the row's details when they are an object, or an empty object.
nlohmann::json details_object_or_empty(const EditorOffer& row);

}  // namespace vestrano::offers
