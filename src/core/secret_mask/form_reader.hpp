#pragma once
// Forms and queries, multipart bodies and URLs: a form's pair, a part named
// like a secret, a URL's user information and a key in its path.
#include <cstddef>
#include <string_view>

namespace vestrano::masking {

// Whether a "name=value" pair stands in a form or a query: "&", "?" or "#"
// beside it, or the pair alone on its line.
bool form_pair(std::string_view text, std::size_t key_at, std::size_t value_end);

}  // namespace vestrano::masking
