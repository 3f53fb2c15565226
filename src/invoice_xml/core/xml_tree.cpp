#include "invoice_xml/core/xml_tree.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "invoice_xml/core/xml_reader.hpp"

namespace vestrano::invoice_xml {
namespace {

bool is_tree_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_space(std::string_view text) { return std::all_of(text.begin(), text.end(), is_tree_space); }

std::string_view local_part(std::string_view qname) {
  const auto colon = std::find(qname.begin(), qname.end(), ':');
  return colon == qname.end() ? qname : qname.substr(static_cast<std::size_t>(colon - qname.begin()) + 1);
}

// Appends a text run with XML end-of-line handling: CR LF and a lone CR become LF.
void append_text_run(std::string& out, std::string_view run) {
  std::size_t start = 0;
  for (;;) {
    // Runs are short (mostly the line breaks between tags): no library call.
    const auto cr = static_cast<std::size_t>(std::find(run.begin() + static_cast<std::ptrdiff_t>(start), run.end(), '\r') - run.begin());
    if (cr == run.size()) {
      out.append(run.substr(start));
      return;
    }
    out.append(run.substr(start, cr - start));
    out.push_back('\n');
    start = cr + 1;
    if (start < run.size() && run[start] == '\n') ++start;
  }
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text), reader_(text) {}

  CodecResult<XmlElement> build() {
    for (;;) {
      count_lines_to(reader_.position());
      if (!reader_.next(event_)) return std::unexpected(reader_fault(*reader_.fault()));
      const XmlEvent* event = &event_;
      switch (event->kind) {
        case XmlEventKind::StartTag:
          if (auto error = open_element(event->name)) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::EmptyTag:
          if (auto error = open_element(event->name)) return std::unexpected(std::move(*error));
          if (auto error = close_innermost()) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::EndTag:
          if (open_.empty()) {
            return std::unexpected(CodecError::make("znacznik zamykający bez otwierającego", line_));
          }
          if (auto error = close_innermost()) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::Text:
          if (!open_.empty()) {
            append_text_run(open_.back().element.text, event->content);
          } else if (!all_space(event->content)) {
            return std::unexpected(outside_root_error(event->content));
          }
          break;
        case XmlEventKind::CData:
          if (!open_.empty()) {
            open_.back().element.text.append(event->content);
          } else if (!all_space(event->content)) {
            return std::unexpected(outside_root_error(event->content));
          }
          break;
        case XmlEventKind::Reference: {
          std::string resolved;
          if (event->name.starts_with('#')) {
            std::string error;
            const auto cp = decode_character_reference(event->name, error);
            if (!cp) {
              return std::unexpected(
                  CodecError::make(fmt::format("niepoprawne odwołanie do znaku: {}", error), line_));
            }
            append_utf8(resolved, *cp);
          } else if (const auto ch = predefined_entity(event->name)) {
            resolved.push_back(*ch);
          } else {
            return std::unexpected(
                CodecError::make(fmt::format("nieobsługiwana encja &{};", event->name), line_));
          }
          if (!open_.empty()) {
            open_.back().element.text.append(resolved);
          } else if (!all_space(resolved)) {
            return std::unexpected(CodecError::make("tekst poza elementem głównym", line_));
          }
          break;
        }
        case XmlEventKind::Comment:
        case XmlEventKind::Declaration:
        case XmlEventKind::ProcessingInstruction:
          break;
        case XmlEventKind::Doctype:
          return std::unexpected(
              CodecError::make("dokument z deklaracją DTD nie jest obsługiwany", line_));
        case XmlEventKind::End:
          if (!open_.empty()) {
            return std::unexpected(CodecError::make("dokument kończy się przed zamknięciem elementów", line_));
          }
          if (!root_) return std::unexpected(CodecError::make("dokument nie zawiera elementu głównego"));
          return std::move(*root_);
      }
    }
  }

 private:
  // Moves the line counter forward to `position`, counting line feeds once.
  void count_lines_to(std::size_t position) {
    if (position <= counted_) return;
    const auto feeds = static_cast<std::uint64_t>(
        std::count(text_.data() + counted_, text_.data() + position, '\n'));
    const std::uint64_t total = std::uint64_t{line_} + feeds;
    line_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    counted_ = position;
  }

  CodecError reader_fault(const XmlFault& fault) {
    // An attribute fault belongs to its element's line: the line of the tag.
    if (fault.kind == XmlFaultKind::AttributeList) {
      return CodecError::make(fmt::format("niepoprawny atrybut: {}", fault.description), line_);
    }
    if (fault.kind == XmlFaultKind::AttributeValue) {
      return CodecError::make(fmt::format("niepoprawna wartość atrybutu: {}", fault.description), line_);
    }
    count_lines_to(fault.offset);
    return CodecError::make(fmt::format("niepoprawny XML: {}", fault.description), line_);
  }

  CodecError outside_root_error(std::string_view content) {
    // The line where the offending data begins: the run's line plus the line
    // feeds of its leading white space.
    const auto first = std::find_if_not(content.begin(), content.end(), is_tree_space);
    const auto feeds = std::count(content.begin(), first, '\n');
    return CodecError::make("tekst poza elementem głównym",
                            line_ + static_cast<std::uint32_t>(feeds));
  }

  // The shared name of a namespace: a document uses a handful, each kept once.
  XmlNamespaceUri intern_namespace(std::string_view uri) {
    if (last_namespace_ && *last_namespace_ == uri) return last_namespace_;
    for (const auto& known : namespaces_) {
      if (*known == uri) {
        last_namespace_ = known;
        return known;
      }
    }
    last_namespace_ = namespaces_.emplace_back(std::make_shared<const std::string>(uri));
    return last_namespace_;
  }

  // Opens an element of the current start or empty tag.
  std::optional<CodecError> open_element(std::string_view qname) {
    OpenElement& open = open_.emplace_back();
    open.first_child = staged_.size();
    XmlElement& element = open.element;
    element.name.assign(local_part(qname));
    element.line = line_;
    if (const auto ns = reader_.element_namespace()) element.namespace_uri = intern_namespace(*ns);
    const auto attributes = reader_.attributes();
    if (attributes.empty()) return std::nullopt;
    element.attributes.resize(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      XmlAttribute& out = element.attributes[i];
      if (auto error = normalize_attribute_value(attributes[i].raw_value, out.value)) {
        return CodecError::make(fmt::format("niepoprawna wartość atrybutu: {}", *error), line_);
      }
      out.name.assign(attributes[i].local_name);
      if (attributes[i].namespace_uri) out.namespace_uri = intern_namespace(*attributes[i].namespace_uri);
    }
    return std::nullopt;
  }

  // Closes the innermost element: its children, staged while it was open,
  // move into a list allocated once at its final size.
  std::optional<CodecError> close_innermost() {
    OpenElement& open = open_.back();
    XmlElement element = std::move(open.element);
    const auto first = staged_.begin() + static_cast<std::ptrdiff_t>(open.first_child);
    element.children.reserve(static_cast<std::size_t>(staged_.end() - first));
    std::move(first, staged_.end(), std::back_inserter(element.children));
    staged_.erase(first, staged_.end());
    open_.pop_back();
    if (!element.children.empty() && all_space(element.text)) element.text.clear();
    if (!open_.empty()) {
      staged_.push_back(std::move(element));
      return std::nullopt;
    }
    if (!root_) {
      root_ = std::move(element);
      return std::nullopt;
    }
    return CodecError::make("drugi element główny", line_);
  }

  struct OpenElement {
    XmlElement element;
    std::size_t first_child = 0;  // where its children begin in staged_
  };

  std::string_view text_;
  XmlPullReader reader_;
  XmlEvent event_;
  std::vector<OpenElement> open_;
  // The finished children of the open elements, innermost last.
  std::vector<XmlElement> staged_;
  std::vector<XmlNamespaceUri> namespaces_;
  XmlNamespaceUri last_namespace_;
  std::optional<XmlElement> root_;
  std::uint32_t line_ = 1;
  std::size_t counted_ = 0;
};

}  // namespace

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this != &other) {
    XmlElement released = std::move(*this);  // the old subtree goes through the iterative release
    name = std::move(other.name);
    attributes = std::move(other.attributes);
    children = std::move(other.children);
    text = std::move(other.text);
    namespace_uri = std::move(other.namespace_uri);
    line = other.line;
  }
  return *this;
}

XmlElement::~XmlElement() {
  if (children.empty()) return;
  // Release the subtree list by list: each child's own children are taken out
  // before the child dies, so no destructor recurses.
  std::vector<std::vector<XmlElement>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::vector<XmlElement> list = std::move(pending.back());
    pending.pop_back();
    for (auto& child : list) {
      if (!child.children.empty()) pending.push_back(std::move(child.children));
    }
  }
}

const XmlAttribute* XmlElement::find_attribute(std::string_view local_name) const {
  for (const auto& attribute : attributes) {
    if (attribute.name == local_name && !attribute.namespace_uri) return &attribute;
  }
  return nullptr;
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The encoding a document says it is in: UTF-16 from its first bytes, or the
// encoding pseudo-attribute of its XML declaration; nullopt when it names none.
std::optional<std::string> declared_encoding(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return std::string("UTF-16");
  }
  if (!text.starts_with("<?xml")) return std::nullopt;
  const auto close = text.find("?>");
  const std::string_view declaration = text.substr(0, close);
  const auto key = declaration.find("encoding");
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t i = key + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                    declaration[i] == '\n' || declaration[i] == '=')) {
    ++i;
  }
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  const char quote = declaration[i];
  const auto end = declaration.find(quote, i + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(i + 1, end - i - 1));
}

}  // namespace

CodecResult<XmlElement> read_xml_document(std::string_view text) {
  // A UTF-8 byte order mark is dropped; lines count from the byte after it.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Only UTF-8 is read (ASCII is a part of it): a document in another
  // encoding is refused by name, before its bytes are judged as UTF-8.
  if (const auto encoding = declared_encoding(text);
      encoding && !equals_ignoring_ascii_case(*encoding, "UTF-8") && !equals_ignoring_ascii_case(*encoding, "US-ASCII")) {
    return std::unexpected(CodecError::make(
        fmt::format("dokument w kodowaniu „{}”: czytane są tylko dokumenty w kodowaniu UTF-8", *encoding), 1));
  }
  return TreeBuilder(text).build();
}

}  // namespace vestrano::invoice_xml
