#pragma once
// JSON and its kin (PHP's arrays, JavaScript's objects, Python's dicts):
// values of secret-named members, name/value lists and the values of a
// secret's object or array.
#include <cstddef>
#include <string_view>

#include "core/secret_mask/mask_text.hpp"

namespace vestrano::masking {

// The value of a secret-named field of a structure, from `at`: a quoted text
// (raw line breaks and all, to the text's end when it is cut), an object or
// an array, or a bare value. With `check_shape` a quoted or bare value is
// masked only when it is token-shaped. Answers the offset after the value.
std::size_t mask_structured_value(std::string_view text, std::size_t at, std::string_view marker, Edits& edits,
                                  bool check_shape, bool json = false);

// The value of a JSON member (or PHP's, JavaScript's) named `key`, from
// `at` after its separator: masked whatever it is, except a bare word with
// more words after it (a message naming a field: 'password': must be …).
std::size_t member_value(std::string_view text, std::string_view key, std::size_t at, std::string_view marker,
                         Edits& edits, bool json);

}  // namespace vestrano::masking
