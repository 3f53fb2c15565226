#pragma once
// Masking of secrets in what the diagnostics journal records of HTTP
// exchanges: bodies, URLs and response headers. A masked secret reads
// "[sekret]".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/secret_mask.hpp"

namespace vestrano::diagnostics {

// The masking itself sits in core, where the error output uses it too.
using ::vestrano::is_sensitive_key;
using ::vestrano::kSecretMarker;
using ::vestrano::mask_secrets;

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The URL without credentials and with the values of secret query parameters
// masked; the query comes back in form encoding. A value under a name that
// names no secret still has the secrets of a body masked in it (a JWT or a
// Bearer credential passed as an ordinary parameter).
std::string sanitize_journal_url(std::string_view url);

// The response headers as a JSON object: set-cookie and secret-named fields
// left out, values decoded as UTF-8 (broken sequences replaced), bounded and
// masked like any free text of a record (journal_text), the last of repeated
// names winning. Names are expected in lower case.
nlohmann::json journal_response_headers(const HeaderFields& headers);


}  // namespace vestrano::diagnostics
