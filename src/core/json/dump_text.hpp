#pragma once
// The compact text of a plain nlohmann::json value, byte for byte what
// value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) gives:
// keys sorted, numbers in nlohmann's own forms (a non-finite float as null),
// control bytes, '"' and '\\' escaped, other text kept, binary values as
// {"bytes":[…],"subtype":…} and a discarded value as <discarded>.
//
// nlohmann escapes a string one byte at a time; this writer copies the runs
// of plain bytes whole, so a record carrying 64 KiB texts costs about a copy
// of them (json.cpp, beside the codec's own string writer).
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vestrano::json {

void append_dump_text(std::string& out, const nlohmann::json& value);
std::string dump_text(const nlohmann::json& value);

}  // namespace vestrano::json
