/*
 * Builds indented XML text by appending to one string and checks simple values before they are
 * written. XmlWriter holds the shared state: the output, the document-wide namespace bindings and
 * a stack of open elements, which starting an element pushes and ending it pops. A start tag is
 * left without its closing bracket until the first text or child arrives, so an element without
 * content can still end as an empty tag. Values should go through prepare_fa3_simple_value before
 * write_element_text, because the write functions escape text but do not validate it. Errors start
 * as a bare message and collect element names through prefix_path on their way out.
 */
#include "invoice_xml/fa3/xml_writer.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace vestrano::invoice_xml::fa3 {
namespace {

CodecError make_error(std::string message) { return CodecError::make(std::move(message)); }

// Lies above 0x1FFFFF, the largest value a four-byte sequence can decode to, so it cannot collide
// with a decoded result.
constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;

// Decodes one UTF-8 sequence starting at text[i] and advances i; a broken
// sequence gives kInvalidUtf8.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  // The caller must pass i < text.size(). Each return path moves i forward by at least one byte,
  // which is what lets check_xml_chars loop without getting stuck.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  // The high bits of the lead byte give the number of continuation bytes, and the mask keeps the
  // payload bits that remain.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    // A lone continuation byte or a lead byte of 0xF8 and above ends up here; one byte is
    // consumed.
    ++i;
    return kInvalidUtf8;
  }
  // The last continuation byte sits at i + extra, so that index must lie inside the text. A
  // sequence cut off by the end consumes the rest.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    i = text.size();
    return kInvalidUtf8;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      // Stops on the offending byte rather than after it, since that byte may itself begin a valid
      // sequence.
      i += static_cast<std::size_t>(k);
      return kInvalidUtf8;
    }
    // Each continuation byte adds six bits. For C5 BC, cp starts as 0x05 and becomes (0x05 << 6) |
    // 0x3C = 0x17C, the letter ż.
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Counts the bytes that are not UTF-8 continuation bytes, so "żółć" gives 4 although it takes 8
// bytes. The result is a character count only for well-formed UTF-8, which
// prepare_fa3_simple_value establishes first.
std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The process-wide cache of compiled patterns; one lock guards lookup,
// compilation and matching.
bool pattern_matches(std::string_view pattern, std::string_view value) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<RE2>> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(std::string(pattern));
  if (it == cache.end()) {
    RE2::Options options;
    // A pattern that does not compile is cached like the others and shows up through ok() below,
    // where it matches no value.
    options.set_log_errors(false);
    // The non-capturing group keeps the anchors around the whole pattern; with a|b and no group, ^
    // would bind to a alone and $ to b alone.
    auto compiled = std::make_unique<RE2>(fmt::format("^(?:{})$", pattern), options);
    it = cache.emplace(std::string(pattern), std::move(compiled)).first;
  }
  if (!it->second->ok()) return false;
  return RE2::FullMatch(re2::StringPiece(value.data(), value.size()), *it->second);
}

// Compares the value with a bound by the kind of the facet set.
// The order of a value against a bound: -1, 0 or 1, or nullopt when XML
// Schema leaves it open (a date-time without a zone near a zoned bound),
// which satisfies no bound.
std::optional<int> compare_bound(std::string_view value, std::string_view bound, XsdValueKind kind) {
  const auto sign = [](std::strong_ordering order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); };
  if (kind == XsdValueKind::Decimal) return sign(compare_decimal_texts(value, bound));
  if (kind == XsdValueKind::DateTime) {
    const auto order = compare_xsd_datetimes(value, bound);
    if (!order) return std::nullopt;
    return sign(*order);
  }
  // Dates: the first 10 bytes of each (the whole text when shorter or when
  // byte 10 falls inside a multi-byte character), bytewise.
  auto head = [](std::string_view text) {
    if (text.size() <= 10) return text;
    if ((static_cast<unsigned char>(text[10]) & 0xC0) == 0x80) return text;
    return text.substr(0, 10);
  };
  const int c = head(value).compare(head(bound));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Meant to be called once per level while an error travels outwards, innermost element first, so
// that the finished path reads from the root down.
CodecError prefix_path(CodecError error, std::string_view name) {
  error.prepend(std::string(name));
  return error;
}

CodecError prefix_path(CodecError error, std::string_view name, std::size_t index) {
  error.prepend(fmt::format("{}[{}]", name, index));
  return error;
}

// Copies unescaped stretches in one piece: run marks where the pending stretch begins. For "a<b"
// the entity is found at i = 1, "a" and "&lt;" are appended, run becomes 2, and the final append
// adds "b". Working bytewise is fine for UTF-8, as bytes of multi-byte characters never equal an
// ASCII character.
void write_escaped_text(XmlWriter& writer, std::string_view text, bool attribute_mode) {
  std::string& out = writer.output;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const char* entity = nullptr;
    switch (ch) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      // A parser turns a literal carriage return into a line feed, so it must be written as a
      // reference in both modes. Tabs and line feeds need this in attributes only, where parsers
      // would replace them with spaces.
      case '\r': entity = "&#xD;"; break;
      case '"': entity = attribute_mode ? "&quot;" : nullptr; break;
      case '\t': entity = attribute_mode ? "&#x9;" : nullptr; break;
      case '\n': entity = attribute_mode ? "&#xA;" : nullptr; break;
      default: break;
    }
    if (entity != nullptr) {
      out.append(text.substr(run, i - run));
      out.append(entity);
      run = i + 1;
    }
  }
  out.append(text.substr(run));
}

// Searches the open elements from the innermost outwards, then the document bindings, then the
// declarations waiting on the element being started. If none fits, it declares a new prefix by
// adding to pending_attributes, so it has to run before those attributes are written. An empty
// result means the default namespace.
std::string ensure_ns_prefix(XmlWriter& writer, std::string_view namespace_uri,
                             std::vector<XmlAttributeOut>& pending_attributes) {
  for (auto it = writer.open.rbegin(); it != writer.open.rend(); ++it) {
    for (const auto& binding : it->local_bindings) {
      if (binding.uri == namespace_uri) return binding.prefix;
    }
  }
  for (const auto& binding : writer.document_bindings) {
    if (binding.uri == namespace_uri) return binding.prefix;
  }
  constexpr std::string_view kXmlns = "xmlns:";
  for (const auto& attribute : pending_attributes) {
    if (attribute.name.starts_with(kXmlns) && attribute.value == namespace_uri) {
      return attribute.name.substr(kXmlns.size());
    }
  }
  // The counter belongs to the writer and is never reset here, so generated names do not repeat
  // within one document: ns1, ns2 and so on.
  ++writer.prefix_counter;
  std::string prefix = fmt::format("ns{}", writer.prefix_counter);
  pending_attributes.push_back({fmt::format("xmlns:{}", prefix), std::string(namespace_uri)});
  return prefix;
}

// Finishes the parent's start tag if that is still open, then writes this element's name and
// attributes but not its closing bracket. Each start goes on a new line, the outermost one
// included.
void write_element_start(XmlWriter& writer, std::string_view namespace_uri, std::string_view local_name,
                         std::vector<XmlAttributeOut> attributes) {
  if (!writer.open.empty()) {
    auto& parent = writer.open.back();
    if (parent.state == ContentState::Empty) writer.output.push_back('>');
    parent.state = ContentState::Children;
  }
  OpenElement element;
  if (namespace_uri.empty()) {
    element.qualified_name = std::string(local_name);
  } else {
    // May append an xmlns declaration to attributes, which the loop below then writes along with
    // the caller's own.
    const std::string prefix = ensure_ns_prefix(writer, namespace_uri, attributes);
    element.qualified_name = prefix.empty() ? std::string(local_name) : fmt::format("{}:{}", prefix, local_name);
  }
  std::string& out = writer.output;
  out.push_back('\n');
  // The element is not on the stack yet, so the stack size is its depth: an element with two open
  // ancestors is indented by four spaces.
  out.append(writer.open.size() * 2, ' ');
  out.push_back('<');
  out.append(element.qualified_name);
  constexpr std::string_view kXmlns = "xmlns:";
  for (const auto& attribute : attributes) {
    out.push_back(' ');
    out.append(attribute.name);
    out.append("=\"");
    write_escaped_text(writer, attribute.value, true);
    out.push_back('"');
    if (attribute.name.size() > kXmlns.size() && attribute.name.starts_with(kXmlns)) {
      bool known = false;
      for (const auto& binding : writer.document_bindings) {
        if (binding.uri == attribute.value) known = true;
      }
      // Remembered on the element, so the binding disappears when write_element_end pops it. A URI
      // that is already bound for the document is not recorded again.
      if (!known) element.local_bindings.push_back({attribute.value, attribute.name.substr(kXmlns.size())});
    }
  }
  writer.open.push_back(std::move(element));
}

// Even an empty text closes the start tag and sets the Text state, so the element ends with a
// separate end tag instead of "/>".
void write_element_text(XmlWriter& writer, std::string_view text) {
  if (!writer.open.empty()) {
    auto& element = writer.open.back();
    if (element.state == ContentState::Empty) writer.output.push_back('>');
    element.state = ContentState::Text;
  }
  write_escaped_text(writer, text, false);
}

// Does nothing when no element is open. The element is popped before its end tag is written, which
// makes the stack size equal the depth used for its start tag; both tags therefore line up. Only
// the Children state puts the end tag on a new line, because whitespace added after text would
// become part of the value.
void write_element_end(XmlWriter& writer) {
  if (writer.open.empty()) return;
  OpenElement element = std::move(writer.open.back());
  writer.open.pop_back();
  std::string& out = writer.output;
  switch (element.state) {
    case ContentState::Empty:
      out.append("/>");
      break;
    case ContentState::Text:
      out.append("</");
      out.append(element.qualified_name);
      out.push_back('>');
      break;
    case ContentState::Children:
      out.push_back('\n');
      out.append(writer.open.size() * 2, ' ');
      out.append("</");
      out.append(element.qualified_name);
      out.push_back('>');
      break;
  }
}

WriteResult check_xml_chars(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80) {  // the common case: printable ASCII
      ++i;
      continue;
    }
    const char32_t cp = next_code_point(text, i);
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    // Has to come before the test of allowed, which is false for kInvalidUtf8 too and would report
    // broken encoding as a forbidden character.
    if (cp == kInvalidUtf8) return std::unexpected(make_error("niepoprawna sekwencja UTF-8"));
    if (!allowed) {
      return std::unexpected(
          make_error(fmt::format("niedozwolony w XML znak U+{:04X}", static_cast<std::uint32_t>(cp))));
    }
  }
  return {};
}

// Checks run in a fixed order and the first breach decides the message: length, patterns, digit
// counts, date form, bounds. The value must already be normalized for whitespace.
std::optional<std::string> validate_facets(std::string_view value, const XsdFacets& facets) {
  const std::size_t n = count_chars(value);
  if (facets.min_length && n < *facets.min_length) {
    if (*facets.min_length == 1) return std::string("wartość nie może być pusta");
    return fmt::format("wartość ma {} znaków, a musi mieć co najmniej {}", n, *facets.min_length);
  }
  if (facets.max_length && n > *facets.max_length) {
    return fmt::format("wartość ma {} znaków, a może mieć najwyżej {}", n, *facets.max_length);
  }
  // One matching pattern is enough within a group, but each group needs a match.
  for (const auto& group : facets.pattern_groups) {
    bool passed = false;
    for (const auto& pattern : group) {
      if (pattern_matches(pattern, value)) {
        passed = true;
        break;
      }
    }
    if (!passed) {
      std::string joined;
      for (const auto& pattern : group) {
        if (!joined.empty()) joined.append(" | ");
        joined.append(pattern);
      }
      return fmt::format("wartość „{}” nie pasuje do wzorca {}", value, joined);
    }
  }
  if (facets.total_digits || facets.fraction_digits) {
    const std::string canonical = canonicalize_decimal_text(value);
    std::string_view digits = canonical;
    while (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    const auto point = digits.find('.');
    const std::string_view integer = digits.substr(0, point);
    // A lone zero before the point is not counted. Canonical "-12.5" gives 2 + 1 = 3 digits,
    // "0.05" gives 0 + 2 = 2, and "0" gives 0, which is raised to 1 below.
    const std::size_t integer_digits = integer == "0" ? 0 : integer.size();
    const std::size_t fraction_digits = point == std::string_view::npos ? 0 : digits.size() - point - 1;
    std::size_t total = integer_digits + fraction_digits;
    if (total == 0) total = 1;
    if (facets.total_digits && total > *facets.total_digits) {
      return fmt::format("liczba „{}” ma {} cyfr, a może mieć najwyżej {}", value, total, *facets.total_digits);
    }
    if (facets.fraction_digits && fraction_digits > *facets.fraction_digits) {
      return fmt::format("liczba „{}” ma {} miejsc po przecinku, a może mieć najwyżej {}", value, fraction_digits,
                         *facets.fraction_digits);
    }
  }
  // Dates and date-times: the lexical form and a real calendar day and time first.
  if (facets.value_kind == XsdValueKind::Date) {
    if (auto date = parse_xsd_date(value); !date) return std::move(date.error());
  } else if (facets.value_kind == XsdValueKind::DateTime) {
    if (auto datetime = parse_xsd_datetime(value); !datetime) return std::move(datetime.error());
  }
  if (facets.value_kind != XsdValueKind::String) {
    const auto below = [&](std::string_view bound, bool inclusive) {
      const auto order = compare_bound(value, bound, facets.value_kind);
      // True means the bound is broken. A value equal to the bound passes an inclusive limit and
      // fails an exclusive one; an undecided order fails both.
      return !order || (inclusive ? *order < 0 : *order <= 0);
    };
    const auto above = [&](std::string_view bound, bool inclusive) {
      const auto order = compare_bound(value, bound, facets.value_kind);
      return !order || (inclusive ? *order > 0 : *order >= 0);
    };
    if (facets.min_inclusive && below(*facets.min_inclusive, true)) {
      return fmt::format("wartość „{}” jest mniejsza niż {}", value, *facets.min_inclusive);
    }
    if (facets.max_inclusive && above(*facets.max_inclusive, true)) {
      return fmt::format("wartość „{}” jest większa niż {}", value, *facets.max_inclusive);
    }
    if (facets.min_exclusive && below(*facets.min_exclusive, false)) {
      return fmt::format("wartość „{}” musi być większa niż {}", value, *facets.min_exclusive);
    }
    if (facets.max_exclusive && above(*facets.max_exclusive, false)) {
      return fmt::format("wartość „{}” musi być mniejsza niż {}", value, *facets.max_exclusive);
    }
  }
  return std::nullopt;
}

// The order matters: facets apply to the normalized text, and the character check guarantees valid
// UTF-8 before characters are counted and patterns run. Callers must write the returned text, not
// their input.
Expected<std::string, CodecError> prepare_fa3_simple_value(std::string_view text, const XsdFacets& facets) {
  std::string normalized(normalize_xsd_whitespace(facets.whitespace, text));
  if (auto checked = check_xml_chars(normalized); !checked) return std::unexpected(std::move(checked.error()));
  if (auto message = validate_facets(normalized, facets)) return std::unexpected(make_error(std::move(*message)));
  return normalized;
}

// The error path already holds the repeated element's name, so callers add only its ancestors.
// Without a max the upper side is unlimited.
WriteResult check_occurs(std::string_view name, std::size_t count, std::size_t min, std::optional<std::size_t> max) {
  if (count < min) {
    return std::unexpected(
        prefix_path(make_error(fmt::format("wymagane co najmniej {} wystąpień, jest {}", min, count)), name));
  }
  if (max && count > *max) {
    return std::unexpected(
        prefix_path(make_error(fmt::format("dozwolone najwyżej {} wystąpień, jest {}", *max, count)), name));
  }
  return {};
}

}  // namespace vestrano::invoice_xml::fa3
