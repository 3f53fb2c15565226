#pragma once
// A text for the front end to show: a key of its catalogue with named
// parameters ({"kind":"key","key":…,"params":{…}}, "params" left out when
// there are none), or literal text ({"kind":"raw","text":…}). Form labels and
// the labels of invoice previews use it.
#include <map>
#include <string>
#include <variant>

#include "core/json/json.hpp"

namespace vestrano {

struct FormTextKey {
  std::string key;
  json::Def<std::map<std::string, std::string>, json::OmitEmpty> params;
  friend bool operator==(const FormTextKey&, const FormTextKey&) = default;
};
JSON_RECORD(FormTextKey, key, params)

struct FormTextRaw {
  std::string text;
  friend bool operator==(const FormTextRaw&, const FormTextRaw&) = default;
};
JSON_RECORD(FormTextRaw, text)

using FormText = std::variant<FormTextKey, FormTextRaw>;
JSON_TAGGED_UNION(FormText, "kind", "key", "raw")

}  // namespace vestrano
