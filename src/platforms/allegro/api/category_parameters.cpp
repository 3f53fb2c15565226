// The category parameters reply: each parameter is taken whole as a JSON
// value first, then read as the kind its `type` names.
#include "platforms/allegro/records/offers.hpp"

namespace vestrano::platforms {

namespace {

// The reply object: a second `parameters` fails; the parameters themselves are
// values, so a key repeated inside one keeps its last value.
struct AllegroCategoryParameterListReply {
  json::Def<std::vector<nlohmann::json>> parameters;
};
JSON_RECORD_OBJECT_ONLY(AllegroCategoryParameterListReply, parameters)

template <class Kind>
json::JsonResult<AllegroCategoryParameter> read_kind(const nlohmann::json& element) {
  auto kind = json::read<Kind>(element);
  if (!kind) return std::unexpected(kind.error());
  return AllegroCategoryParameter(std::move(*kind));
}

}  // namespace

json::JsonResult<AllegroCategoryParameter> read_allegro_category_parameter(const nlohmann::json& element) {
  const auto type = element.is_object() ? element.find("type") : element.end();
  if (type != element.end() && type->is_string()) {
    const auto& text = type->get_ref<const std::string&>();
    if (text == "dictionary") return read_kind<AllegroDictionaryCategoryParameter>(element);
    if (text == "integer") return read_kind<AllegroIntegerCategoryParameter>(element);
    if (text == "float") return read_kind<AllegroFloatCategoryParameter>(element);
    if (text == "string") return read_kind<AllegroStringCategoryParameter>(element);
  }
  return AllegroCategoryParameter(element);
}

json::JsonResult<AllegroCategoryParameterTypedList> read_allegro_category_parameter_list(std::string_view text) {
  auto reply = json::read<AllegroCategoryParameterListReply>(text);
  if (!reply) return std::unexpected(reply.error());
  AllegroCategoryParameterTypedList list;
  list.parameters.reserve(reply->parameters->size());
  for (std::size_t i = 0; i < reply->parameters->size(); ++i) {
    auto parameter = read_allegro_category_parameter((*reply->parameters)[i]);
    if (!parameter)
      return std::unexpected(json::JsonError{"parameters[" + std::to_string(i) + "]: " + parameter.error().message});
    list.parameters.push_back(std::move(*parameter));
  }
  return list;
}

}  // namespace vestrano::platforms
