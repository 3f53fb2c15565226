#include "diagnostics/secrets.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "core/held_secrets.hpp"
#include "core/utf8_check.hpp"

namespace vestrano::diagnostics {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding: "+" is a space, a broken escape
// stays as written, the result is read as UTF-8 with broken sequences replaced.
std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return replace_invalid_utf8(bytes);
}

void form_encode(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
        b == '.' || b == '_') {
      out.push_back(c);
    } else if (b == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
}

// The marker as a URL writes it.
constexpr std::string_view kUrlSecretMarker = "%5Bsekret%5D";

// A query name whose value is a secret: a secret-like name, or OAuth's
// authorization code.
bool is_sensitive_query_name(std::string_view name) {
  if (name.size() == 4) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "code") return true;
  }
  return is_sensitive_key(name);
}

// The query as form pairs, secret values masked, written back in form encoding.
std::string mask_query(std::string_view query) {
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string name = form_decode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
      if (!out.empty()) out.push_back('&');
      form_encode(out, name);
      out.push_back('=');
      form_encode(out, is_sensitive_query_name(name) ? std::string(kSecretMarker) : mask_secrets(value));
    }
    start = end + 1;
  }
  return out;
}

// For text that is not a URL: drop "user:password@" after the scheme and mask
// the query by hand, so nothing passes through unmasked.
std::string sanitize_unparsed(std::string_view url) {
  std::string text(url);
  std::size_t fragment = text.find('#');
  std::string tail = fragment == std::string::npos ? std::string() : text.substr(fragment);
  text.resize(std::min(fragment, text.size()));
  std::size_t scheme_end = text.find("://");
  if (scheme_end != std::string::npos) {
    std::size_t host_start = scheme_end + 3;
    std::size_t authority_end = text.find_first_of("/?", host_start);
    std::size_t at = text.rfind('@', authority_end == std::string::npos ? text.size() : authority_end);
    if (at != std::string::npos && at >= host_start) text.erase(host_start, at + 1 - host_start);
  }
  std::size_t question = text.find('?');
  if (question != std::string::npos) text = text.substr(0, question + 1) + mask_query(text.substr(question + 1));
  return mask_secrets(text + tail);
}

// A challenge's value masked as its header line reads, so that the
// parameters that carry a token and its error's description are read as such.
constexpr std::string_view kChallengeName = "WWW-Authenticate: ";

std::string challenge_text(std::string_view value) {
  return masked_head(utf8_head(value, kJournalTextLimit), value.size(), kJournalTextLimit, [](std::string_view head) {
    const std::string line = mask_secrets(std::string(kChallengeName) + replace_invalid_utf8(head));
    return line.substr(kChallengeName.size());
  });
}

}  // namespace

std::string journal_header_name(std::string_view name) {
  return masked_head(utf8_head(name, kHeaderNameLimit), name.size(), kHeaderNameLimit,
                     [](std::string_view head) { return mask_secrets(replace_invalid_utf8(head)); });
}

std::string sanitize_journal_url(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(boost::urls::string_view(text.data(), text.size()));
  if (!parsed) return sanitize_unparsed(text);
  boost::urls::url url(*parsed);
  if (url.has_authority() && url.has_userinfo()) url.remove_userinfo();
  if (url.has_query()) {
    std::string masked = mask_query(std::string_view(url.encoded_query().data(), url.encoded_query().size()));
    url.set_encoded_query(masked);
  }
  // A credential the program holds, wherever it stands (a key as a path
  // segment), in the URL's own encoding of the marker.
  return mask_held_secrets(std::string_view(url.buffer().data(), url.buffer().size()), kUrlSecretMarker);
}

nlohmann::json journal_response_headers(const HeaderFields& headers) {
  // The list is bounded before anything of it is masked: a peer's thousands
  // of header lines cost no more than a text of a record. Only the last field
  // of a name is kept, so only that one is read; the fields are taken in
  // order while they are fewer than kJournalHeaderFields and their bytes (as
  // the record carries them) below kJournalTextLimit, and the rest is named
  // by the cut marker under the name "…".
  std::unordered_map<std::string_view, std::size_t> last;
  std::size_t total = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    last[headers[i].first] = i;
    total += headers[i].first.size() + headers[i].second.size();
  }
  nlohmann::json out = nlohmann::json::object();
  std::size_t taken = 0;
  std::size_t fields = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const auto& [name, value] = headers[i];
    if (last[name] != i || name == "set-cookie" || is_sensitive_key(name)) continue;
    if (taken >= kJournalTextLimit || fields == kJournalHeaderFields) {
      out["…"] = cut_marker(total);
      break;
    }
    ++fields;
    taken += std::min(name.size(), kHeaderNameLimit) + std::min(value.size(), kJournalTextLimit);
    out[journal_header_name(name)] = name == "www-authenticate" ? challenge_text(value) : journal_text(value);
  }
  return out;
}

}  // namespace vestrano::diagnostics
