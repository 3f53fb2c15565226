#pragma once
// A text for the front end to show: a key of its catalogue with named
// parameters ({"kind":"key","key":…,"params":{…}}), or literal text
// ({"kind":"raw","text":…}). Form labels and the labels of invoice previews
// use it. A key without parameters (missing or null) is written without
// "params"; an empty map stays a map and is written as {}.
#include <map>
#include <string>
#include <variant>

#include "core/json/json.hpp"

namespace vestrano {

struct FormTextKey {
  std::string key;
  json::Opt<std::map<std::string, std::string>, json::OmitNone> params;
  friend bool operator==(const FormTextKey&, const FormTextKey&) = default;
};
// The array form may leave the parameters off: ["key", "k"].
VJ_DETAIL_RECORD(FormTextKey, "struct variant FormText::Key", ::vestrano::json::detail::ArrayForm::Short, key, params)

struct FormTextRaw {
  std::string text;
  friend bool operator==(const FormTextRaw&, const FormTextRaw&) = default;
};
JSON_RECORD_NAMED(FormTextRaw, "struct variant FormText::Raw", text)

using FormText = std::variant<FormTextKey, FormTextRaw>;
JSON_TAGGED_UNION(FormText, "kind", "key", "raw")

}  // namespace vestrano
