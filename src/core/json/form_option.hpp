#pragma once
// One choice of a form's list: its value, its label and whether it may not be
// chosen ("disabled" is left out when false, and reads as false when missing).
#include <string>

#include "core/json/form_text.hpp"
#include "core/json/json.hpp"

namespace vestrano {

struct FormOption {
  std::string value;
  FormText label;
  json::Def<bool, json::OmitFalse> disabled;
  friend bool operator==(const FormOption&, const FormOption&) = default;
};
JSON_RECORD(FormOption, value, label, disabled)

}  // namespace vestrano
