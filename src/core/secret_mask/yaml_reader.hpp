#pragma once
// YAML's block values.
#include <cstddef>
#include <string_view>
#include <utility>

namespace vestrano::masking {

// The content of a YAML block value ("password: |" and the lines indented
// under it) whose indicator stands at `at`, for the key at `key_at`: from its
// first line's text to its last line's end; empty when it is no block (the
// indicator is not alone on its line, or the key does not begin one).
std::pair<std::size_t, std::size_t> yaml_block(std::string_view text, std::size_t key_at, std::size_t at);

}  // namespace vestrano::masking
