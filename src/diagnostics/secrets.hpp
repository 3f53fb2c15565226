#pragma once
// Masking of secrets in what the diagnostics journal records of HTTP
// exchanges: bodies, URLs and response headers. A masked secret reads
// "[sekret]".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vestrano::diagnostics {

inline constexpr std::string_view kSecretMarker = "[sekret]";

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// Whether a query or header name names a secret (token, password, api key ...).
bool is_sensitive_key(std::string_view name);

// Four passes over a body: key=value and "key": "value" secrets, XML elements
// named like secrets, Bearer/Basic credentials and JWTs.
std::string mask_secrets(std::string_view text);

// The URL without credentials and with the values of secret query parameters
// masked; the query comes back in form encoding.
std::string sanitize_journal_url(std::string_view url);

// The response headers as a JSON object: set-cookie and secret-named fields
// left out, values decoded as UTF-8 (broken sequences replaced), the last of
// repeated names winning. Names are expected in lower case.
nlohmann::json journal_response_headers(const HeaderFields& headers);


}  // namespace vestrano::diagnostics
