/*
 * Turns XML text held in memory into a sequence of events. The constructor checks the whole text
 * as UTF-8, after which the scanning code works byte by byte and looks for ASCII delimiters.
 * next() chooses by the byte at pos_: '<' leads to read_markup and its helpers, '&' gives a
 * reference, other bytes a text run. read_tag gathers raw attributes before open_scope binds and
 * resolves prefixes, since a declaration may stand after its use within one tag. open_ and
 * bindings_ grow and shrink together. Events hold views into the text, which must outlive them.
 */
#include "invoice_xml/core/xml_reader.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/utf8_check.hpp"

namespace vestrano::invoice_xml {
namespace {

// Just the four white space characters of XML; std::isspace would also take form feed and vertical
// tab, and depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr bool name_start_byte(unsigned char c) {
  // Bytes from 0x80 up are parts of multi-byte UTF-8 characters, so a name with a letter such as ż
  // passes without being decoded.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// Per byte: 1 may start a name, 2 may continue one. Names are checked on
// every tag, so a table look-up replaces the chain of comparisons.
constexpr auto kNameBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const bool start = name_start_byte(byte);
    const bool next = start || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
    // 'a' gets 3, '7' gets 2 and a space 0. A start byte may also continue a name, so 1 does not
    // occur alone.
    table[c] = static_cast<std::uint8_t>((start ? 1 : 0) | (next ? 2 : 0));
  }
  return table;
}();

bool is_name_start(unsigned char c) { return (kNameBytes[c] & 1) != 0; }

bool is_name_char(unsigned char c) { return (kNameBytes[c] & 2) != 0; }

// The colon is a name byte here, so a qualified name such as ds:Item passes whole; split_qname
// takes it apart later.
bool is_name(std::string_view name) {
  if (name.empty() || !is_name_start(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return is_name_char(static_cast<unsigned char>(c)); });
}

// Names and prefixes are a few bytes long: an inline loop beats a library
// call for comparing or searching them.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Splits a qualified name at its first colon.
std::pair<std::string_view, std::string_view> split_qname(std::string_view qname) {
  // "ds:Item" gives {"ds", "Item"} and "Item" gives {"", "Item"}; an empty prefix is what callers
  // take as "no prefix".
  const auto colon = std::find(qname.begin(), qname.end(), ':');
  if (colon == qname.end()) return {std::string_view{}, qname};
  const auto at = static_cast<std::size_t>(colon - qname.begin());
  return {qname.substr(0, at), qname.substr(at + 1)};
}

// The offset of the first byte that is not well-formed UTF-8, if any.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // The code below takes the byte at i for a lead byte and would report an ASCII byte as
    // invalid, so the skip has to reach the first byte from 0x80 up.
    i = ascii_run_end(text, i);
    if (i >= size) break;
    const unsigned char c = bytes[i];
    std::size_t length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could begin nothing but overlong forms. Starting at 0xC2 shuts those out,
    // which is why two-byte values need no range check below.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      value = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      value = c & 0x0FU;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      value = c & 0x07U;
    } else {
      return i;
    }
    // A sequence cut off by the end of the text is reported at its lead byte; the test also keeps
    // the reads of bytes[i + k] in range.
    if (i + length > size) return i;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0U) != 0x80U) return i;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
      value = (value << 6) | (bytes[i + k] & 0x3FU);
    }
    // Right bit patterns can still encode a forbidden value: E0 80 AF gives 0x2F, an overlong
    // form, and F4 90 80 80 gives 0x110000, past the last code point. Surrogates are refused too.
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
      return i;
    }
    i += length;
  }
  return std::nullopt;
}

}  // namespace

XmlPullReader::XmlPullReader(std::string_view text) : text_(text) {
  // A bad byte anywhere in the text sets the fault before the first event, so the first next()
  // already returns false, however far into the text the byte lies.
  if (const auto bad = find_invalid_utf8(text)) {
    fault_ = XmlFault{XmlFaultKind::Syntax, *bad, "niepoprawna sekwencja UTF-8"};
  }
}

bool XmlPullReader::fail(XmlFaultKind kind, std::size_t offset, std::string description) {
  fault_ = XmlFault{kind, offset, std::move(description)};
  return false;
}

bool XmlPullReader::next(XmlEvent& event) {
  if (fault_) return false;
  // The scope of an empty-element tag stays open after its event, because element_namespace() and
  // attributes() may still view strings in bindings_. It is closed here, before the following
  // token is read; otherwise <a/> would count as the parent of what comes next.
  if (close_pending_) {
    close_pending_ = false;
    close_scope();
  }
  attributes_.clear();
  // The old value may view a binding that has just been removed, so it is dropped with the
  // attributes before any event is made.
  element_namespace_.reset();
  // pos_ does not move here, so further calls give End again. Elements still open are no fault at
  // this point; the tree builder checks for them.
  if (pos_ >= text_.size()) {
    event = XmlEvent{XmlEventKind::End, pos_, {}, {}};
    return true;
  }

  const std::size_t start = pos_;
  const char c = text_[pos_];
  if (c == '<') return read_markup(event);
  if (c == '&') {
    // A reference runs to the next ';', which must come before any '&' or '<'.
    std::size_t i = pos_ + 1;
    while (i < text_.size() && text_[i] != ';' && text_[i] != '&' && text_[i] != '<') ++i;
    if (i >= text_.size() || text_[i] != ';') {
      return fail(XmlFaultKind::Syntax, start, "znak & bez zamykającego średnika");
    }
    // With "&lt;" at offset 10, i is 13, the name is the two bytes from 11 and pos_ becomes 14.
    // Whether the name means anything is left to the caller.
    pos_ = i + 1;
    event = XmlEvent{XmlEventKind::Reference, start, text_.substr(start + 1, i - start - 1), {}};
    return true;
  }
  // The byte at pos_ is neither '<' nor '&', so the run has at least one byte and the reader moves
  // forward.
  std::size_t i = pos_;
  while (i < text_.size() && text_[i] != '<' && text_[i] != '&') ++i;
  pos_ = i;
  event = XmlEvent{XmlEventKind::Text, start, {}, text_.substr(start, i - start)};
  return true;
}

// The search begins after the opening mark, so "<!-->" does not count as a closed comment. On
// failure the fault points at the opening mark, not at the end of the text.
bool XmlPullReader::read_delimited(std::size_t start, std::size_t content_start,
                                   std::string_view terminator, XmlEventKind kind, const char* what,
                                   XmlEvent& event) {
  const auto end = text_.find(terminator, content_start);
  if (end == std::string_view::npos) {
    return fail(XmlFaultKind::Syntax, start, fmt::format("niedomknięty {}", what));
  }
  pos_ = end + terminator.size();
  event = XmlEvent{kind, start, {}, text_.substr(content_start, end - content_start)};
  return true;
}

bool XmlPullReader::read_markup(XmlEvent& event) {
  const std::size_t start = pos_;
  const std::string_view rest = text_.substr(start);
  if (rest.starts_with("<!--")) {
    return read_delimited(start, start + 4, "-->", XmlEventKind::Comment, "komentarz", event);
  }
  if (rest.starts_with("<![CDATA[")) {
    return read_delimited(start, start + 9, "]]>", XmlEventKind::CData, "blok CDATA", event);
  }
  if (rest.starts_with("<!DOCTYPE")) {
    // Never parsed: the caller refuses documents with a DTD.
    pos_ = start + 9;
    event = XmlEvent{XmlEventKind::Doctype, start, {}, {}};
    return true;
  }
  // Must follow the three tests above, which share this prefix. The comparisons mind letter case,
  // so "<!doctype" ends up here.
  if (rest.starts_with("<!")) {
    return fail(XmlFaultKind::Syntax, start, "nieznana deklaracja <!");
  }
  if (rest.starts_with("<?")) {
    // Stopping at '?' as well lets "<?go?>" give the target "go" without a space after it.
    std::size_t i = start + 2;
    while (i < text_.size() && !is_space(text_[i]) && text_[i] != '?') ++i;
    const std::string_view target = text_.substr(start + 2, i - start - 2);
    if (!is_name(target)) {
      return fail(XmlFaultKind::Syntax, start, "niepoprawna nazwa instrukcji przetwarzania");
    }
    const auto kind = target == "xml" ? XmlEventKind::Declaration : XmlEventKind::ProcessingInstruction;
    // The declaration is the document's first bytes: not even white space
    // comes before it, and nowhere else is "xml" a processing instruction.
    if (kind == XmlEventKind::Declaration && start != 0) {
      return fail(XmlFaultKind::Syntax, start, "deklaracja XML nie na początku dokumentu");
    }
    // The content starts right after "<?" and so includes the target. read_delimited writes a
    // whole new event with an empty name, so the name can be set only afterwards.
    if (!read_delimited(start, start + 2, "?>", kind, "instrukcja przetwarzania", event)) return false;
    event.name = target;
    return true;
  }
  if (rest.starts_with("</")) return read_end_tag(start, event);
  return read_tag(start, event);
}

bool XmlPullReader::read_end_tag(std::size_t start, XmlEvent& event) {
  // Nearly every end tag is the name of the open element followed by '>':
  // one comparison settles it. Anything else takes the full path below.
  if (!open_.empty()) {
    // A copy of the view, whose bytes lie in text_: its size is still needed once close_scope()
    // has removed the entry.
    const std::string_view open_name = open_.back().qname;
    const std::size_t end = start + 2 + open_name.size();
    // The range test comes first and covers the comparison as well. With "ab" open and "</ab>" at
    // 20, end is 24, the '>'; "</abc>" has 'c' there and falls through.
    if (end < text_.size() && text_[end] == '>' &&
        std::memcmp(text_.data() + start + 2, open_name.data(), open_name.size()) == 0) {
      pos_ = end + 1;
      close_scope();
      event = XmlEvent{XmlEventKind::EndTag, start, text_.substr(start + 2, open_name.size()), {}};
      return true;
    }
  }
  std::size_t i = start + 2;
  while (i < text_.size() && !is_space(text_[i]) && text_[i] != '>') ++i;
  // Needs no is_name check: it must equal the name of an open element, which read_tag has already
  // checked.
  const std::string_view qname = text_.substr(start + 2, i - start - 2);
  while (i < text_.size() && is_space(text_[i])) ++i;
  if (i >= text_.size() || text_[i] != '>') {
    return fail(XmlFaultKind::Syntax, start, "niedomknięty znacznik zamykający");
  }
  if (open_.empty()) {
    return fail(XmlFaultKind::Syntax, start,
                fmt::format("znacznik zamykający </{}> bez otwierającego", qname));
  }
  if (!same_name(open_.back().qname, qname)) {
    return fail(XmlFaultKind::Syntax, start,
                fmt::format("znacznik zamykający </{}> nie pasuje do <{}>", qname, open_.back().qname));
  }
  pos_ = i + 1;
  close_scope();
  event = XmlEvent{XmlEventKind::EndTag, start, qname, {}};
  return true;
}

bool XmlPullReader::read_tag(std::size_t start, XmlEvent& event) {
  std::size_t i = start + 1;
  while (i < text_.size() && !is_space(text_[i]) && text_[i] != '>' && text_[i] != '/') ++i;
  const std::string_view qname = text_.substr(start + 1, i - start - 1);
  if (!is_name(qname)) {
    return fail(XmlFaultKind::Syntax, start, "niepoprawna nazwa elementu");
  }
  raw_attributes_.clear();
  bool empty = false;
  for (;;) {
    // Remembers where the last name or value ended. In <a b="1"c="2"> no space is skipped before
    // c, so name_start equals this offset and the attribute is refused.
    const std::size_t before_space = i;
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size()) return fail(XmlFaultKind::Syntax, start, "niedomknięty znacznik");
    if (text_[i] == '>') {
      ++i;
      break;
    }
    if (text_[i] == '/') {
      if (i + 1 < text_.size() && text_[i + 1] == '>') {
        i += 2;
        empty = true;
        break;
      }
      return fail(XmlFaultKind::Syntax, i, "znak / w znaczniku");
    }
    // An attribute: name, optional white space, '=', optional white space, quoted value.
    const std::size_t name_start = i;
    // Stopping at quotes and delimiters too leaves an empty name for input such as <a ="1">, which
    // is_name then refuses.
    while (i < text_.size() && !is_space(text_[i]) && text_[i] != '=' && text_[i] != '>' &&
           text_[i] != '/' && text_[i] != '"' && text_[i] != '\'') {
      ++i;
    }
    const std::string_view name = text_.substr(name_start, i - name_start);
    if (!is_name(name)) {
      return fail(XmlFaultKind::AttributeList, name_start, "oczekiwano nazwy atrybutu");
    }
    if (before_space == name_start) {
      return fail(XmlFaultKind::AttributeList, name_start,
                  fmt::format("brak odstępu przed atrybutem {}", name));
    }
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '=') {
      return fail(XmlFaultKind::AttributeList, name_start,
                  fmt::format("brak znaku = po nazwie atrybutu {}", name));
    }
    ++i;
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) {
      return fail(XmlFaultKind::AttributeList, name_start,
                  fmt::format("wartość atrybutu {} bez cudzysłowu", name));
    }
    // Only the same quote character ends the value, so the other kind, '>' and '/' may stand
    // inside it without ending the tag.
    const char quote = text_[i];
    const auto close = text_.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return fail(XmlFaultKind::AttributeList, name_start,
                  fmt::format("niedomknięta wartość atrybutu {}", name));
    }
    // Names are compared as written and xmlns declarations are among them, so one tag cannot
    // declare the same prefix twice.
    for (const auto& seen : raw_attributes_) {
      if (seen.qname == name) {
        return fail(XmlFaultKind::AttributeList, name_start,
                    fmt::format("powtórzony atrybut {}", name));
      }
    }
    // The value stays undecoded: open_scope normalises the namespace declarations, while other
    // values go to the caller raw.
    raw_attributes_.push_back(RawAttribute{name, text_.substr(i + 1, close - i - 1), name_start});
    i = close + 1;
  }
  pos_ = i;
  if (auto scope_fault = open_scope(qname, start, empty)) {
    fault_ = std::move(scope_fault);
    return false;
  }
  event = XmlEvent{empty ? XmlEventKind::EmptyTag : XmlEventKind::StartTag, start, qname, {}};
  return true;
}

std::optional<XmlFault> XmlPullReader::open_scope(std::string_view qname, std::size_t start,
                                                  bool empty) {
  if (open_.size() >= kMaxDepth) {
    return XmlFault{XmlFaultKind::Syntax, start,
                    fmt::format("zagnieżdżenie elementów głębsze niż {} poziomów", kMaxDepth)};
  }
  // Taken before this tag's declarations are added, so that close_scope() removes exactly those:
  // with 2 in force and 1 declared here, the list grows to 3 and shrinks back to 2.
  const std::size_t bindings_before = bindings_.size();
  open_.push_back(OpenElement{qname, bindings_before});
  close_pending_ = empty;

  // Namespace declarations first: they are in scope for the tag itself.
  for (const auto& raw : raw_attributes_) {
    std::string_view prefix;
    if (raw.qname == "xmlns") {
      prefix = {};
    } else if (raw.qname.starts_with("xmlns:")) {
      prefix = raw.qname.substr(6);
    } else {
      continue;
    }
    // Normalised before the checks below, so a reserved namespace spelled with character
    // references is still recognised.
    std::string uri;
    if (auto error = normalize_attribute_value(raw.raw_value, uri)) {
      return XmlFault{XmlFaultKind::AttributeValue, raw.offset, std::move(*error)};
    }
    if (prefix == "xmlns") {
      return XmlFault{XmlFaultKind::Syntax, raw.offset, "nie wolno deklarować przedrostka xmlns"};
    }
    if (prefix == "xml") {
      if (uri != kXmlNamespace) {
        return XmlFault{XmlFaultKind::Syntax, raw.offset,
                        "przedrostek xml związany z inną przestrzenią nazw"};
      }
      continue;  // always bound; the declaration changes nothing
    }
    // The prefix may be empty here, so neither reserved namespace can become the default one
    // either.
    if (uri == kXmlNamespace || uri == kXmlnsNamespace) {
      return XmlFault{XmlFaultKind::Syntax, raw.offset,
                      fmt::format("zastrzeżona przestrzeń nazw {} związana z innym przedrostkiem", uri)};
    }
    // Counts the declarations of all open elements together, not those of one tag; closing an
    // element frees its share. The limit also bounds the search in resolve().
    if (bindings_.size() >= kMaxNamespaceDeclarations) {
      return XmlFault{XmlFaultKind::Syntax, raw.offset,
                      fmt::format("więcej niż {} deklaracji przestrzeni nazw naraz",
                                  kMaxNamespaceDeclarations)};
    }
    // An empty uri is stored as well: it has to hide an outer declaration of the same prefix.
    bindings_.push_back(Binding{prefix, std::move(uri)});
  }

  // A prefix must be declared in scope: a document that uses another one is
  // not namespace-well-formed, wherever the element lies.
  const auto [prefix, local] = split_qname(qname);
  (void)local;
  // Resolving has to wait until the last push_back: the result views a string inside bindings_,
  // and growth of the vector may move that string.
  element_namespace_ = resolve(prefix, true);
  // An unprefixed element without a default namespace is no fault; it simply has none.
  if (!prefix.empty() && !element_namespace_) {
    return XmlFault{XmlFaultKind::Syntax, start,
                    fmt::format("niezadeklarowany przedrostek przestrzeni nazw {} w elemencie {}", prefix, qname)};
  }
  for (const auto& raw : raw_attributes_) {
    if (raw.qname == "xmlns" || raw.qname.starts_with("xmlns:")) continue;
    const auto [attr_prefix, attr_local] = split_qname(raw.qname);
    std::optional<std::string_view> ns;
    if (!attr_prefix.empty()) {
      ns = resolve(attr_prefix, false);
      if (!ns) {
        return XmlFault{XmlFaultKind::AttributeList, raw.offset,
                        fmt::format("niezadeklarowany przedrostek przestrzeni nazw {} w atrybucie {}", attr_prefix,
                                    raw.qname)};
      }
    }
    attributes_.push_back(XmlTagAttribute{attr_local, ns, raw.raw_value});
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlPullReader::resolve(std::string_view prefix,
                                                       bool use_default) const {
  if (prefix.empty() && !use_default) return std::nullopt;
  if (prefix == "xml") return kXmlNamespace;
  // Searched from the newest binding back, so the innermost declaration of a prefix wins.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (same_name(it->prefix, prefix)) {
      // The search ends here instead of going on outwards: inside xmlns="" an outer xmlns="urn:a"
      // no longer applies.
      if (it->uri.empty()) return std::nullopt;
      return std::string_view{it->uri};
    }
  }
  return std::nullopt;
}

void XmlPullReader::close_scope() {
  if (open_.empty()) return;
  // Destroys the uri strings of the closed element, so namespace views taken from them end here.
  bindings_.resize(open_.back().bindings_before);
  open_.pop_back();
}

std::optional<char32_t> decode_character_reference(std::string_view name, std::string& error) {
  const auto fail = [&error](std::string description) {
    error = std::move(description);
    return std::optional<char32_t>{};
  };
  if (name.empty() || name.front() != '#') {
    return fail(fmt::format("„{}” nie jest odwołaniem do znaku", name));
  }
  std::string_view digits = name.substr(1);
  unsigned base = 10;
  // Only a lower-case x marks hexadecimal, as XML requires; "#X41" is read as decimal and fails at
  // the X.
  if (!digits.empty() && digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail(fmt::format("puste odwołanie do znaku &{};", name));
  std::uint32_t value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return fail(fmt::format("niepoprawna cyfra w odwołaniu do znaku &{};", name));
    }
    // "#x41" goes 4, then 4 * 16 + 1 = 65. The limit is tested after each digit, so value is at
    // most 0x10FFFF before a step and at most 0x10FFFFF after it: 32 bits cannot overflow, however
    // many digits follow.
    value = value * base + digit;
    if (value > 0x10FFFF) {
      return fail(fmt::format("odwołanie &{}; poza zakresem Unicode", name));
    }
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
    return fail(fmt::format("odwołanie &{}; nie wskazuje dozwolonego znaku", name));
  }
  return static_cast<char32_t>(value);
}

std::optional<char> predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

std::optional<std::string> normalize_attribute_value(std::string_view raw, std::string& out) {
  // Lets a caller reuse one buffer. On failure it holds the part converted so far, so it counts
  // only when nullopt is returned. A reference is longer than the character it stands for, so
  // raw.size() bytes are enough.
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    switch (c) {
      case '\t':
      case '\n':
        out.push_back(' ');
        break;
      case '\r':
        out.push_back(' ');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        break;
      case '<':
        return std::string("znak < w wartości atrybutu");
      case '&': {
        const auto end = raw.find(';', i + 1);
        if (end == std::string_view::npos) {
          return std::string("znak & bez zamykającego średnika");
        }
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name.starts_with('#')) {
          std::string error;
          const auto cp = decode_character_reference(name, error);
          if (!cp) return error;
          // The decoded character is not looked at again: "&#10;" stays a line feed where a
          // literal one becomes a space, and "&#60;" gives '<' without a fault.
          append_utf8(out, *cp);
        } else if (const auto ch = predefined_entity(name)) {
          out.push_back(*ch);
        } else {
          return fmt::format("nieobsługiwana encja &{};", name);
        }
        // Leaves i on the ';', which the loop's increment then passes. In "a&amp;b" i goes from 1
        // to 5 and on to the b at 6, giving "a&b".
        i = end;
        break;
      }
      default:
        out.push_back(c);
    }
  }
  return std::nullopt;
}

}  // namespace vestrano::invoice_xml
