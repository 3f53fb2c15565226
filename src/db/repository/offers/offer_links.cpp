/*
 * Reads a marketplace and an offer id out of a link's text alone, with no lookup in the database
 * or on the network. `parse_link` splits the address into host labels, path segments and query
 * pairs; `recognise_offer_link` picks a reader by the host, and each reader searches those parts
 * for the shape of its marketplace's id. Hosts that match no marketplace are judged by path and
 * query patterns of shop software. An address that can't be parsed, or holds no id of the expected
 * shape, gives none.
 */
#include "db/repository/offers/offer_links.hpp"

#include <algorithm>
#include <vector>

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <boost/url/url_view.hpp>

namespace vestrano::db::offers {

namespace {

using platforms::MarketplacePlatform;

// The parts of an address, copied out so that they outlive the parsed text. Segments keep their
// percent-encoding while query values are decoded, so the same id may look different in the two
// places.
struct ParsedLink {
  std::vector<std::string> labels;    // the host's labels, lower-cased
  std::vector<std::string> segments;  // as written, empty ones kept
  std::vector<std::pair<std::string, std::string>> query;  // decoded
  // The first pair with that key wins. A key without a value gives an empty string, not none, so a
  // reader can tell "present but empty" from "absent".
  std::optional<std::string> query_value(std::string_view name) const {
    for (const auto& [k, v] : query)
      if (k == name) return v;
    return std::nullopt;
  }
  bool ends_with(std::string_view second_last, std::string_view last) const {
    return labels.size() >= 2 && labels[labels.size() - 2] == second_last && labels.back() == last;
  }
  bool has_label(std::string_view label) const { return std::find(labels.begin(), labels.end(), label) != labels.end(); }
  // The segment after the first one equal to `name`, when there is one.
  std::optional<std::string> after(std::string_view name, std::size_t skip = 0) const {
    // Only the first equal segment counts; if too little follows it, the answer is none. For
    // "/pl/p/Lampa/123", `after("p", 1)` finds "p" at index 1 and returns index 3, "123".
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (segments[i] == name) return i + 1 + skip < segments.size() ? std::optional(segments[i + 1 + skip]) : std::nullopt;
    return std::nullopt;
  }
};

// Gives at least one piece, an empty one for empty text, so callers may use `back()` on the
// result. Empty pieces are kept: "a,,b" gives "a", "" and "b".
std::vector<std::string> split_at(std::string_view text, char by) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find(by, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Browsers accept characters in addresses that RFC 3986 does not (braces,
// a pipe, a caret, non-ASCII letters...); they are percent-encoded first, as
// a browser would send them.
std::string encode_lenient(std::string_view link) {
  // "%" is in the list so that existing escapes pass unchanged and "%20" doesn't become "%2520".
  // Other bytes are escaped one by one: "ł" in UTF-8 becomes "%C5%82".
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  for (unsigned char c : link) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::optional<ParsedLink> parse_link(std::string_view raw) {
  // The parsed URL only points into this string, so it must live until everything has been copied
  // into `out`.
  const std::string encoded = encode_lenient(raw);
  std::string_view link = encoded;
  auto url = boost::urls::parse_absolute_uri(link);
  if (!url) {
    // An address with a fragment is absolute too.
    auto full = boost::urls::parse_uri(link);
    if (!full) return std::nullopt;
    // The absolute form has no room for a fragment, so the part from "#" on is cut off and the
    // rest parsed again. No reader uses the fragment.
    url = boost::urls::parse_absolute_uri(link.substr(0, link.find('#')));
    if (!url) return std::nullopt;
  }
  // Turns away addresses that parse but name no host, such as "mailto:" ones.
  if (!url->has_authority() || url->encoded_host().empty()) return std::nullopt;
  ParsedLink out;
  std::string host(url->encoded_host());
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  out.labels = split_at(host, '.');
  std::string_view path = url->encoded_path();
  // Without this, each path would start with an empty segment. A trailing slash still leaves an
  // empty last one: "/a/" gives "a" and "".
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty()) out.segments = split_at(path, '/');
  for (auto param : url->params()) out.query.emplace_back(param.key, param.has_value ? param.value : std::string());
  return out;
}

// Empty text is not a number here, so an id that passes this check is never empty.
bool is_all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string trim_blank(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The hyphenated lower-case form of a UUID in any of the four text forms.
std::optional<std::string> read_uuid(std::string_view s) {
  // The lengths follow from the 36-character hyphenated form: 45 with the nine-character prefix,
  // 38 with two braces. Plain 32-digit text is handled further down.
  if (s.size() == 45 && (s.substr(0, 9) == "urn:uuid:" || s.substr(0, 9) == "URN:UUID:")) s.remove_prefix(9);
  else if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  std::string hex;
  if (s.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (s[i] != '-') return std::nullopt;
      } else hex += s[i];
    }
  } else if (s.size() == 32) hex = s;
  else return std::nullopt;
  std::string out;
  // Checks and lower-cases the 32 digits while putting the hyphens back, so all accepted spellings
  // of one UUID give the same id.
  for (std::size_t i = 0; i < 32; ++i) {
    char c = hex[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += c;
  }
  return out;
}

using Found = std::optional<RecognisedOfferLink>;
// Readers may pass on whatever they cut out; an empty id becomes none here.
Found link_id(MarketplacePlatform p, std::string id) {
  if (id.empty()) return std::nullopt;
  return RecognisedOfferLink{p, std::move(id)};
}

Found allegro_id(const ParsedLink& l) {
  // An `offerId` in the query decides alone: if it isn't all digits, the path is not tried.
  if (auto v = l.query_value("offerId")) return is_all_digits(*v) ? link_id(MarketplacePlatform::Allegro, *v) : std::nullopt;
  auto next = l.after("oferta");
  if (!next) return std::nullopt;
  // Walks back over the digits at the end: "rower-26-12345678" gives "12345678", the hyphen
  // stopping it before 26. With no digits at the end the id is empty and so none.
  auto start = next->size();
  while (start > 0 && (*next)[start - 1] >= '0' && (*next)[start - 1] <= '9') --start;
  return link_id(MarketplacePlatform::Allegro, next->substr(start));
}

Found erli_id(const ParsedLink& l) {
  auto next = l.after("produkt");
  if (!next) return std::nullopt;
  // The id is the last piece that isn't empty: "lampa,123," gives "123". One piece is kept in any
  // case, so `back()` stays valid.
  auto pieces = split_at(*next, ',');
  while (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  return link_id(MarketplacePlatform::Erli, trim_blank(pieces.back()));
}

Found inpost_id(const ParsedLink& l) {
  // An `offerId` that is no UUID does not end the search, unlike in `allegro_id`; the path
  // segments are tried next.
  if (auto v = l.query_value("offerId"))
    if (auto id = read_uuid(*v)) return link_id(MarketplacePlatform::InpostMerchant, *id);
  for (const auto& s : l.segments)
    if (auto id = read_uuid(s)) return link_id(MarketplacePlatform::InpostMerchant, *id);
  return std::nullopt;
}

Found empik_id(const ParsedLink& l) {
  if (auto v = l.query_value("offerId")) return is_all_digits(*v) ? link_id(MarketplacePlatform::Empikplace, *v) : std::nullopt;
  // Looks for "p" and digits as a whole comma-separated piece: "lampa,p1234,dom-p" gives "1234",
  // and "dom-p" can't match.
  for (const auto& s : l.segments)
    for (const auto& piece : split_at(s, ','))
      if (piece.size() > 1 && piece[0] == 'p' && is_all_digits(std::string_view(piece).substr(1)))
        return link_id(MarketplacePlatform::Empikplace, piece.substr(1));
  return std::nullopt;
}

Found olx_id(const ParsedLink& l) {
  if (l.segments.empty()) return std::nullopt;
  std::string_view last = l.segments.back();
  if (last.size() <= 4 || !last.ends_with(".html")) return std::nullopt;
  last.remove_suffix(5);
  // Searches from the end, so an "-ID" inside the title does no harm: "klucz-ID-ID15AbC.html"
  // gives "15AbC". The letter case is kept.
  auto at = last.rfind("-ID");
  if (at == std::string_view::npos) return std::nullopt;
  auto id = last.substr(at + 3);
  if (id.empty() || !std::all_of(id.begin(), id.end(), is_ascii_alnum)) return std::nullopt;
  return link_id(MarketplacePlatform::Olx, std::string(id));
}

Found ebay_id(const ParsedLink& l) {
  auto itm = std::find(l.segments.begin(), l.segments.end(), "itm");
  if (itm == l.segments.end()) return std::nullopt;
  // The segment after "itm" may be a title, so later ones are searched too. The length limit
  // passes over short numbers: "/itm/2020/123456789012" gives "123456789012".
  for (auto s = itm + 1; s != l.segments.end(); ++s)
    if (s->size() >= 9 && is_all_digits(*s)) return link_id(MarketplacePlatform::Ebay, *s);
  return std::nullopt;
}

Found amazon_id(const ParsedLink& l) {
  // Writing the bound as `i + 1` guarantees a following segment and avoids unsigned wrap-around
  // when there are none.
  for (std::size_t i = 0; i + 1 < l.segments.size(); ++i) {
    if (l.segments[i] != "product" && l.segments[i] != "dp") continue;
    // The id as written after the first "dp" or "product", letters in upper case.
    std::string id = l.segments[i + 1];
    if (id.empty()) return std::nullopt;  // an address ending in "/dp/"
    for (auto& c : id)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return link_id(MarketplacePlatform::Amazon, id);
  }
  return std::nullopt;
}

// "product-", lower-case letters, "-", digits, then nothing, "-..." or ".html".
Found idosell_id(const ParsedLink& l) {
  if (l.segments.empty()) return std::nullopt;
  std::string_view s = l.segments.back();
  if (!s.starts_with("product-")) return std::nullopt;
  s.remove_prefix(8);
  std::size_t letters = 0;
  while (letters < s.size() && s[letters] >= 'a' && s[letters] <= 'z') ++letters;
  if (letters == 0 || letters >= s.size() || s[letters] != '-') return std::nullopt;
  s.remove_prefix(letters + 1);
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  // What follows the digits decides whether they were the whole number:
  // "product-pol-1234-Lampa.html" gives "1234", while "product-pol-1234x" is refused.
  auto rest = s.substr(digits);
  if (!rest.empty() && rest.front() != '-' && rest != ".html") return std::nullopt;
  return link_id(MarketplacePlatform::Idosell, std::string(s.substr(0, digits)));
}

// Goes from the narrowest pattern to the widest. The last one accepts any text after "product" or
// "produkt", a name such as "lampa" included, so if it were tried earlier it would take links
// meant for the others.
Found other_host_id(const ParsedLink& l) {
  if (auto second = l.after("p", 1); second && is_all_digits(*second)) return link_id(MarketplacePlatform::Shoper, *second);
  if (auto id = idosell_id(l)) return id;
  auto post_type = l.query_value("post_type");
  auto p = l.query_value("p");
  if (post_type == "product" && p && is_all_digits(*p)) return link_id(MarketplacePlatform::Woocommerce, *p);
  for (std::size_t i = 0; i + 1 < l.segments.size(); ++i)
    if (l.segments[i] == "product" || l.segments[i] == "produkt")
      return link_id(MarketplacePlatform::Woocommerce, l.segments[i + 1]);
  return std::nullopt;
}

}  // namespace

bool is_inpost_shop_link(std::string_view link, std::string_view inpost_shop_label) {
  auto parsed = parse_link(link);
  return parsed && parsed->ends_with(inpost_shop_label, "pl");
}

// The first host rule that matches is final: when its reader finds no id the result is none, and
// `other_host_id` isn't asked. Hosts are lower-cased before the comparison, so `inpost_shop_label`
// must be given in lower case.
std::optional<RecognisedOfferLink> recognise_offer_link(std::string_view link, std::string_view inpost_shop_label) {
  auto parsed = parse_link(link);
  if (!parsed) return std::nullopt;
  const auto& l = *parsed;
  if (l.ends_with("allegro", "pl")) return allegro_id(l);
  if (l.ends_with("erli", "pl")) return erli_id(l);
  if (l.ends_with(inpost_shop_label, "pl")) return inpost_id(l);
  if (l.has_label("kaufland")) {
    auto next = l.after("product");
    return next && is_all_digits(*next) ? link_id(MarketplacePlatform::Kaufland, *next) : std::nullopt;
  }
  if (l.ends_with("empik", "com")) return empik_id(l);
  if (l.ends_with("olx", "pl")) return olx_id(l);
  if (l.has_label("ebay")) return ebay_id(l);
  if (l.has_label("amazon")) return amazon_id(l);
  if (l.ends_with("etsy", "com")) {
    auto next = l.after("listing");
    return next && is_all_digits(*next) ? link_id(MarketplacePlatform::Etsy, *next) : std::nullopt;
  }
  return other_host_id(l);
}

}  // namespace vestrano::db::offers
