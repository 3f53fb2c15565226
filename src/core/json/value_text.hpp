#pragma once

#include <string_view>

namespace vestrano::json {

// Whether `text` is one JSON value, as nlohmann::json::accept(text) says,
// read without building it (value_text.cpp); a NUL byte anywhere, or a text
// nested deeper than kMaxNesting (json.hpp), refuses it.
bool is_json_text(std::string_view text);

}  // namespace vestrano::json
