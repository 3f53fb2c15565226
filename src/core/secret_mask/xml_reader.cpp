#include <vector>

#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"

// XML and HTML: the texts, CDATA and value attributes of elements named or
// labelled like a secret, and attributes named like one.

namespace vestrano::masking {

// The value of an attribute in an HTML tag, or an empty view.
struct Attribute {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

std::vector<Attribute> tag_attributes(std::string_view tag) {
  std::vector<Attribute> out;
  std::size_t i = tag.find_first_of(" \t\r\n\f");
  while (i != std::string_view::npos && i < tag.size()) {
    i = next_non_space(tag, i);
    std::size_t name_end = i;
    while (name_end < tag.size() && !is_space(tag[name_end]) && tag[name_end] != '=' && tag[name_end] != '>' &&
           tag[name_end] != '/')
      ++name_end;
    if (name_end == i) {
      ++i;
      continue;
    }
    Attribute attribute{tag.substr(i, name_end - i), {}, false};
    std::size_t j = next_non_space(tag, name_end);
    if (j < tag.size() && tag[j] == '=') {
      j = next_non_space(tag, j + 1);
      // A tag quoted into a JSON string writes its quotes as \".
      const bool escaped = j + 1 < tag.size() && tag[j] == '\\' && (tag[j + 1] == '"' || tag[j + 1] == '\'');
      if (escaped) {
        const std::string_view close = tag.substr(j, 2);
        const std::size_t end = tag.find(close, j + 2);
        const std::size_t stop = end == std::string_view::npos ? tag.size() - 1 : end;
        attribute.value = tag.substr(j + 2, stop - j - 2);
        i = stop + 2;
      } else if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        const std::size_t end = tag.find(tag[j], j + 1);
        const std::size_t stop = end == std::string_view::npos ? tag.size() - 1 : end;
        attribute.value = tag.substr(j + 1, stop - j - 1);
        i = stop + 1;
      } else {
        std::size_t end = j;
        while (end < tag.size() && !is_space(tag[end]) && tag[end] != '>') ++end;
        attribute.value = tag.substr(j, end - j);
        i = end;
      }
      attribute.has_value = true;
    } else {
      i = j;
    }
    out.push_back(attribute);
  }
  return out;
}

// Escapes a masking reads through: JSON's backslash escapes (\u with

// Elements that never have a closing tag in HTML.
bool void_element(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"input", "meta", "br", "img", "link", "hr", "param", "source"};
  for (std::string_view v : kVoid)
    if (iequals(name, v)) return true;
  return false;
}

// The elements of an XML or HTML text, read once from left to right: inside
// an element named like a secret (or labelled as one: name="token",
// key="password", an input of type password) every text and CDATA is masked,
// and so are its value attributes; an attribute named like a secret is
// masked in any element. A text is masked once an end tag shows it was an
// element's (a "<token>" in prose opens none).
void mask_xml(std::string_view text, Edits& edits) {
  static constexpr ByteSet kTagEnds("<>");
  constexpr auto npos = std::string_view::npos;
  std::size_t i = text.find('<');
  if (i == npos) return;
  // An open element: whether it is a secret, and for a name/value pair of
  // child elements (<Name>password</Name><Value>…</Value>) what it is.
  struct Element {
    bool secret = false;
    std::string_view local;
    std::size_t content_at = 0;
    bool labelled_secret = false;  // a Name child names a secret
    Edits values;                  // the texts of its Value children
    bool has_children = false;
  };
  std::vector<Element> open;
  std::size_t secrets_open = 0;
  Edits pending;
  const auto text_node = [&](std::size_t begin, std::size_t end) {
    if (secrets_open == 0) return;
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    add_range(pending, begin, end);
  };
  std::size_t text_start = 0;
  while (i != npos) {
    if (text.substr(i, 9) == "<![CDATA[") {
      text_node(text_start, i);
      const std::size_t end = text.find("]]>", i + 9);
      if (secrets_open > 0) add_range(pending, i + 9, end == npos ? text.size() : end);
      text_start = end == npos ? text.size() : end + 3;
      i = text.find('<', text_start);
      continue;
    }
    if (text.substr(i, 4) == "<!--") {
      text_node(text_start, i);
      const std::size_t end = text.find("-->", i + 4);
      text_start = end == npos ? text.size() : end + 3;
      i = text.find('<', text_start);
      continue;
    }
    const std::size_t j = kTagEnds.find_in(text, i + 1);
    if (j == npos) break;
    if (text[j] == '<') {
      i = j;
      continue;
    }
    const std::string_view tag = text.substr(i, j + 1 - i);
    const bool closing = tag[1] == '/';
    const std::size_t name_at = closing ? 2 : 1;
    std::size_t name_end = name_at;
    while (name_end + 1 < tag.size() && !is_space(tag[name_end]) && tag[name_end] != '/') ++name_end;
    const std::string_view name = tag.substr(name_at, name_end - name_at);
    if (name.empty() || !(is_ascii_alpha(name[0]) || name[0] == '_' || static_cast<unsigned char>(name[0]) >= 0x80)) {
      i = text.find('<', j + 1);  // no tag: the text goes on
      continue;
    }
    text_node(text_start, i);
    text_start = j + 1;
    if (closing) {
      if (secrets_open > 0) {
        edits.insert(edits.end(), pending.begin(), pending.end());
        pending.clear();
      }
      if (!open.empty()) {
        Element element = std::move(open.back());
        open.pop_back();
        if (element.secret) --secrets_open;
        if (element.labelled_secret) edits.insert(edits.end(), element.values.begin(), element.values.end());
        if (!open.empty()) {
          std::size_t begin = element.content_at;
          std::size_t end = i;
          while (begin < end && is_space(text[begin])) ++begin;
          while (end > begin && is_space(text[end - 1])) --end;
          const std::string_view content = text.substr(begin, end - begin);
          if (label_attribute(element.local) && !element.has_children && secret_name(content))
            open.back().labelled_secret = true;
          else if (value_attribute(element.local))
            add_range(open.back().values, begin, end);
        }
      }
    } else {
      const std::size_t colon = name.rfind(':');
      const std::string_view local = colon == npos ? name : name.substr(colon + 1);
      const auto attributes = tag_attributes(tag);
      bool secret = secret_name(local);
      for (const Attribute& a : attributes)
        if ((label_attribute(a.name) && secret_name(a.value)) || (iequals(a.name, "type") && iequals(a.value, "password")))
          secret = true;
      for (const Attribute& a : attributes)
        if (a.has_value && !a.value.empty() && ((secret && value_attribute(a.name)) || secret_name(a.name)))
          add_span(edits, text, a.value);
      const bool self_closing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
      if (!self_closing && !void_element(local)) {
        if (!open.empty()) open.back().has_children = true;
        open.push_back({secret, local, j + 1, false, {}, false});
        if (secret) ++secrets_open;
      }
    }
    i = text.find('<', j + 1);
  }
  // A text the cut ends inside an element named like a secret: what the
  // element holds so far, where the text reads as a document (it begins with
  // a tag, or the element stands inside another), or where a value follows
  // the tag (a letter or digit right after it, or no word of prose after its
  // spaces: "Błąd: <password>Z9V09abc", cut), and not where prose names a
  // tag ("Wpisz <token> w polu poniżej").
  if (secrets_open > 0) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t value_at = next_non_space(text, text_start);
    std::size_t value_end = value_at;
    while (value_end < text.size() && !is_space(text[value_end]) && text[value_end] != '<') ++value_end;
    const bool adjacent = text_start < text.size() && (is_ascii_alpha(text[text_start]) || is_ascii_digit(text[text_start]));
    const bool value_follows =
        adjacent || (value_end > value_at && !prose_word(text.substr(value_at, value_end - value_at)));
    if (open.size() >= 2 || (first != npos && text[first] == '<') || value_follows) {
      text_node(text_start, i == npos ? text.size() : i);
      edits.insert(edits.end(), pending.begin(), pending.end());
    }
  }
  // A text cut inside a labelled element: its values so far, and the text of
  // a Value child the cut left open.
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (!open[k].labelled_secret) continue;
    edits.insert(edits.end(), open[k].values.begin(), open[k].values.end());
    if (k + 1 < open.size() && value_attribute(open[k + 1].local)) {
      std::size_t begin = open[k + 1].content_at;
      while (begin < text.size() && is_space(text[begin])) ++begin;
      add_range(edits, begin, text.size());
    }
  }
}


void add_xml_rules(RuleSet& r) { r.scans.push_back(mask_xml); }

}  // namespace vestrano::masking
