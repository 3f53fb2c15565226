#pragma once
// The UTF-8 form of one Unicode scalar value.
#include <string>

namespace vestrano {

// Appends the UTF-8 bytes of a Unicode scalar value (the caller has checked it).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vestrano
