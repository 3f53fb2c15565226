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
// (and of OAuth's code) masked; the query comes back in form encoding. A value under a name that
// names no secret still has the secrets of a body masked in it (a JWT or a
// Bearer credential passed as an ordinary parameter). A credential the
// program holds (core/held_secrets.hpp) is masked wherever it stands, as
// "%5Bsekret%5D".
std::string sanitize_journal_url(std::string_view url);

// Bytes of a header name that a record carries at most, the cut marker
// aside: real names are a few dozen bytes.
inline constexpr std::size_t kHeaderNameLimit = 256;

// Fields of a response that a record carries at most: real answers carry a
// few dozen, and each kept field is masked on its own.
inline constexpr std::size_t kJournalHeaderFields = 100;

// A header name as a record carries it: broken UTF-8 replaced, at most
// kHeaderNameLimit bytes and the cut marker, masked like any text (a name
// that is itself a token reads "[sekret]").
std::string journal_header_name(std::string_view name);

// The response headers as a JSON object: set-cookie and secret-named fields
// (authorization, cookie, x-api-key ...) left out, names as
// journal_header_name gives them, values decoded as UTF-8 (broken sequences
// replaced), bounded and masked like any free text of a record
// (journal_text), the last of repeated names winning. Names are expected in
// lower case. The fields are taken in order while they are fewer than
// kJournalHeaderFields and their bytes stay below kJournalTextLimit; past
// either bound, the member "…" holds the cut marker of all the fields' bytes.
nlohmann::json journal_response_headers(const HeaderFields& headers);


}  // namespace vestrano::diagnostics
