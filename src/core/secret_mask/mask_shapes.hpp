#pragma once
// The shapes of values: what a word of prose, a number, a date, an
// algorithm's name or a dotted name looks like, and what a credential's shape
// is ("token-shaped", written once in token_shaped()).
#include <cstddef>
#include <string_view>

namespace vestrano::masking {

bool prose_word(std::string_view value);
bool number_like(std::string_view value);
bool algorithm_name(std::string_view value);
bool dotted_name(std::string_view value);
// Whether a value after a secret-like name in prose has a credential's shape.
bool token_shaped(std::string_view value);
// A long opaque token: base64 or base64url of 32 characters or more.
bool opaque_token(std::string_view run);
bool is_literal(std::string_view word);
// A sentence: two words of prose at least, with numbers and the sentence's
// punctuation between them, parted by single spaces ("is too short", "must
// be at least 8 characters.").
bool sentence(std::string_view text);
// Whether the value after an Authorization field has a credential's shape.
bool credential_shaped(std::string_view value);

// The characters that end a value in prose: white space, quotes, brackets
// and the separators of lists and forms.
bool ends_plain_value(std::string_view text, std::size_t at);
std::size_t plain_value_end(std::string_view text, std::size_t at);
// A value in prose without the sentence's punctuation after it.
std::size_t without_trailing_punctuation(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace vestrano::masking
