/*
 * Turns offer descriptions between three forms: HTML, a list of typed blocks, and JSON whose
 * sections hold TEXT and IMAGE items. Reading cuts the HTML into tags and text runs and feeds them
 * in order to one reader, which gathers spans into the open block, items into the open list, and
 * hands over the finished blocks at the end. Writing goes the other way and leaves out paragraphs
 * and headings with nothing to see, and from the JSON the slots and sections that come out empty.
 * Malformed input raises no error of its own: what cannot be read as a tag, an entity or a section
 * is kept as text or skipped.
 */
#include "orchestrators/offers/offer_editor/description_html.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/unicode_text.hpp"
#include "core/utf8.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;

// --- UTF-8 and white space -------------------------------------------------------

// The code point at `pos` and its length in bytes; a byte that does not start
// a valid sequence stands for itself (length 1).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  auto byte = static_cast<unsigned char>(text[pos]);
  // The lead byte tells the length; a continuation byte or another impossible lead gives 0 and
  // falls under the next check, as does a sequence cut off by the end of the text.
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
  if (length <= 1 || pos + length > text.size()) return {byte, 1};
  // The shift leaves the payload bits of the lead byte: for C4 85 the length is 2, C4 & 1F gives
  // 4, and 4 << 6 with the 5 of the next byte gives U+0105.
  char32_t cp = byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return {byte, 1};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {cp, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Each run of white space, no-break spaces and line ends included, becomes one plain space. The
// ends are not trimmed: text_run needs the space at the edge of a run to keep words on both sides
// of an inline tag apart.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool in_run = false;
  for (std::size_t pos = 0; pos < text.size();) {
    auto [cp, length] = code_point_at(text, pos);
    if (is_white_space(cp)) {
      if (!in_run) out += ' ';
      in_run = true;
    } else {
      out.append(text.substr(pos, length));
      in_run = false;
    }
    pos += length;
  }
  return out;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    auto [cp, length] = code_point_at(text, 0);
    if (!is_white_space(cp)) break;
    text.remove_prefix(length);
  }
  return text;
}

// White space at the end; only whole code points are looked at.
std::string_view trim_end(std::string_view text) {
  // Walks forward from the start rather than back from the end, so that a last byte is judged as
  // part of its character: U+00E0 is C3 A0, and its A0 alone would pass for a no-break space.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto [cp, length] = code_point_at(text, pos);
    pos += length;
    if (!is_white_space(cp)) keep = pos;
  }
  return text.substr(0, keep);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// True for empty text too, and for text made of no-break spaces.
bool is_blank(std::string_view text) { return trim(text).empty(); }

// --- Writing ---------------------------------------------------------------------

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes are replaced after escape_text has run; the other order would escape the ampersand of
// each &quot; again. Apostrophes stay as they are, so the value has to stand between double
// quotes.
std::string escape_attribute(std::string_view text) {
  std::string out;
  for (char c : escape_text(text)) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

void render_spans(std::string& out, const std::vector<DescriptionSpan>& spans) {
  for (const auto& span : spans) {
    if (span.bold) out += "<b>";
    out += escape_text(span.text);
    if (span.bold) out += "</b>";
  }
}

bool has_visible_text(const std::vector<DescriptionSpan>& spans) {
  return std::ranges::any_of(spans, [](const DescriptionSpan& span) { return !is_blank(span.text); });
}

// The name is written as it is, without escaping, so callers must pass a plain tag name.
void render_element(std::string& out, std::string_view name, const std::vector<DescriptionSpan>& spans) {
  out += '<';
  out += name;
  out += '>';
  render_spans(out, spans);
  out += "</";
  out += name;
  out += '>';
}

// --- Reading -----------------------------------------------------------------------

enum class BlockKind { None, Paragraph, Heading, ListItem };

// The list being read. Its items move into a block when the list closes; while it is open, loose
// text becomes an item and not a paragraph.
struct OpenList {
  bool ordered = false;
  std::vector<std::vector<DescriptionSpan>> items;
};

// Builds blocks from tags and text runs given in document order. At most one block and one list
// are open at a time. Call finish once, last: it moves the blocks out.
class HtmlReader {
 public:
  void text_run(std::string_view raw) {
    // Entities are decoded before white space is collapsed, so that a reference such as &#160;
    // counts as white space as well.
    std::string run = collapse_white_space(decode_html_entities(raw));
    if (kind_ == BlockKind::None) {
      // White space between blocks, such as the line ends of indented HTML, must not open a
      // paragraph.
      if (is_blank(run)) return;
      kind_ = list_ ? BlockKind::ListItem : BlockKind::Paragraph;
    }
    std::string_view piece = run;
    // A space at the start of a block, or after a span that already ends with one, is dropped: "a
    // " followed by a bold " b" gives "a " and "b", one space in all.
    if (spans_.empty() || spans_.back().text.ends_with(' ')) piece = trim_start(piece);
    if (piece.empty()) return;
    bool bold = bold_ > 0;
    bool italic = italic_ > 0;
    bool underline = underline_ > 0;
    // A piece in the same style extends the last span, so tags the reader does not know leave no
    // seam: "a", an unknown tag, then "b" give one span "ab".
    if (!spans_.empty() && *spans_.back().bold == bold && *spans_.back().italic == italic &&
        *spans_.back().underline == underline) {
      spans_.back().text += piece;
      return;
    }
    DescriptionSpan span;
    span.text = std::string(piece);
    span.bold = bold;
    span.italic = italic;
    span.underline = underline;
    spans_.push_back(std::move(span));
  }

  void tag(std::string_view tag_text) {
    // Comments and the doctype carry no content.
    if (!tag_text.empty() && tag_text.front() == '!') return;
    std::string_view trimmed = trim(tag_text);
    // Noted before the slashes are stripped, since a leading one is what marks a closing tag.
    // Trailing ones go as well, so "br/" and "br /" both read as br.
    bool closing = trimmed.starts_with('/');
    while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::size_t name_end = 0;
    while (name_end < trimmed.size()) {
      auto [cp, length] = code_point_at(trimmed, name_end);
      if (is_white_space(cp)) break;
      name_end += length;
    }
    std::string name = platforms::lower_ascii(trimmed.substr(0, name_end));
    if (closing) close_tag(name);
    else open_tag(name, trimmed);
  }

  std::vector<OfferDescriptionBlock> finish() {
    // What the HTML left open at its end, a paragraph or an item of an unclosed list, is still
    // kept.
    finish_block();
    close_list();
    return std::move(blocks_);
  }

 private:
  static std::optional<std::uint8_t> heading_level(std::string_view name) {
    if (name.size() != 2 || name[0] != 'h' || name[1] < '1' || name[1] > '6') return std::nullopt;
    // Blocks know three heading levels, so h4 to h6 become level 3.
    return static_cast<std::uint8_t>(std::min(name[1] - '0', 3));
  }

  // Stops at 0: a stray closing tag would otherwise push the depth to -1, and the next opening tag
  // would then not turn the style on.
  static void decrement(int& depth) { depth = std::max(depth - 1, 0); }

  // A tag not named here changes nothing; the text inside it is still read.
  void open_tag(const std::string& name, std::string_view tag_text) {
    if (name == "b" || name == "strong") {
      ++bold_;
    } else if (name == "i" || name == "em") {
      ++italic_;
    } else if (name == "u") {
      ++underline_;
    } else if (name == "p" || name == "div") {
      // In a list, a p or div leaves the open item as it is, so the text of a p inside an li goes
      // to that item and not to a paragraph.
      if (!list_) {
        finish_block();
        kind_ = BlockKind::Paragraph;
      }
    } else if (auto level = heading_level(name)) {
      finish_block();
      kind_ = BlockKind::Heading;
      level_ = *level;
    } else if (name == "ul" || name == "ol") {
      // Lists do not nest: an inner list first closes the outer one with the items read so far,
      // then becomes a block of its own.
      close_list();
      list_ = OpenList{.ordered = name == "ol", .items = {}};
    } else if (name == "li") {
      // Also ends an item whose closing tag was left out.
      finish_block();
      kind_ = BlockKind::ListItem;
    } else if (name == "br") {
      // Opens a paragraph that holds nothing yet; should no text follow, finish_block drops it, so
      // repeated breaks add no empty blocks.
      if (kind_ == BlockKind::None) {
        kind_ = BlockKind::Paragraph;
      } else if (kind_ == BlockKind::Paragraph || kind_ == BlockKind::Heading) {
        // A break splits the block in two of the same kind, and a heading keeps its level. The
        // kind is saved first because finish_block resets it.
        auto kind = kind_;
        finish_block();
        kind_ = kind;
      }
    } else if (name == "img") {
      if (auto url = image_source(tag_text)) {
        // An image is a block of its own: it ends the text and the list before it, and the text
        // after it starts a new block. Without a src the tag is passed over and the text runs on.
        finish_block();
        close_list();
        blocks_.emplace_back(DescriptionImage{.url = std::move(*url)});
      }
    }
  }

  void close_tag(const std::string& name) {
    if (name == "b" || name == "strong") {
      decrement(bold_);
    } else if (name == "i" || name == "em") {
      decrement(italic_);
    } else if (name == "u") {
      // The name is not matched against the open block: each of these ends whichever block is
      // open, and does nothing when there is none.
      decrement(underline_);
    } else if (name == "p" || name == "div" || name == "li" || heading_level(name)) {
      finish_block();
    } else if (name == "ul" || name == "ol") {
      close_list();
    }
  }

  static std::optional<std::string> image_source(std::string_view tag_text) {
    // The lowered copy serves the search alone; the value is cut from the original at the same
    // offset, so the address keeps its case. This relies on lowering keeping the length.
    std::string lower = platforms::lower_ascii(tag_text);
    auto at = lower.find("src=");
    // With nothing after "src=" there is no value, and rest.front() below needs at least one byte.
    if (at == std::string::npos || at + 4 >= tag_text.size()) return std::nullopt;
    std::string_view rest = tag_text.substr(at + 4);
    std::string_view value;
    if (rest.front() == '"' || rest.front() == '\'') {
      auto close = rest.find(rest.front(), 1);
      // When the closing quote is missing, the rest of the tag is the value.
      value = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
    } else {
      std::size_t end = 0;
      while (end < rest.size()) {
        auto [cp, length] = code_point_at(rest, end);
        if (is_white_space(cp) || cp == '/') break;
        end += length;
      }
      value = rest.substr(0, end);
    }
    // Addresses carry entities too: "?a=1&amp;b=2" becomes "?a=1&b=2", and escape_attribute puts
    // the entity back on writing.
    return decode_html_entities(value);
  }

  void finish_block() {
    if (kind_ == BlockKind::None) return;
    auto spans = std::move(spans_);
    spans_.clear();
    auto kind = kind_;
    // Reset before the block is stored, so a second call finds nothing open; close_list and its
    // callers count on that.
    kind_ = BlockKind::None;
    // Trimming the last span is enough: text_run adds no piece starting with a space after a span
    // that ends with one. A last span that was just a space becomes empty here and is erased next.
    if (!spans.empty()) spans.back().text = std::string(trim_end(spans.back().text));
    std::erase_if(spans, [](const DescriptionSpan& span) { return span.text.empty(); });
    switch (kind) {
      case BlockKind::Paragraph:
        if (!spans.empty()) blocks_.emplace_back(DescriptionParagraph{.spans = std::move(spans)});
        break;
      case BlockKind::Heading:
        if (!spans.empty()) blocks_.emplace_back(DescriptionHeading{.level = level_, .spans = std::move(spans)});
        break;
      case BlockKind::ListItem:
        // Unlike paragraphs and headings, an item without text is kept. An li outside a list
        // becomes a paragraph, perhaps without spans, which the writing then skips.
        if (list_) list_->items.push_back(std::move(spans));
        else blocks_.emplace_back(DescriptionParagraph{.spans = std::move(spans)});
        break;
      case BlockKind::None:
        break;
    }
  }

  void close_list() {
    // Comes first, so that the open item still lands in this list. With no list open, the call
    // just ends the block.
    finish_block();
    if (!list_) return;
    auto list = std::move(*list_);
    list_.reset();
    if (!list.items.empty()) blocks_.emplace_back(DescriptionList{.ordered = list.ordered, .items = std::move(list.items)});
  }

  std::vector<OfferDescriptionBlock> blocks_;
  // None means that no block is open, and spans_ is then empty.
  BlockKind kind_ = BlockKind::None;
  std::uint8_t level_ = 1;
  std::vector<DescriptionSpan> spans_;
  // Depths, not flags: with nested tags the style lasts until the outermost closes. Ending a block
  // leaves them alone, so a bold tag around two paragraphs marks both.
  int bold_ = 0;
  int italic_ = 0;
  int underline_ = 0;
  std::optional<OpenList> list_;
};

// Takes what stands between the ampersand and the semicolon, with names matched case for case.
// "#65" and "#x41" both give the letter A; nothing is returned for what it does not know.
std::optional<char32_t> decode_reference(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (name == "nbsp") return U' ';
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // from_chars refuses a plus sign, so one is taken off here.
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint32_t code = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code, base);
  // The digits must fill the whole name: "#12a" is refused, and so is a number too large for 32
  // bits.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  // Surrogates and values past U+10FFFF are not characters and have no valid UTF-8 form.
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(code);
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    auto semicolon = text.find(';', amp + 1);
    std::optional<char32_t> decoded;
    // Eight characters hold the longest plain reference, "#x10FFFF"; a semicolon farther off
    // belongs to the text, not to this ampersand.
    if (semicolon != std::string_view::npos && semicolon - amp - 1 <= 8) {
      decoded = decode_reference(text.substr(amp + 1, semicolon - amp - 1));
    }
    if (decoded) {
      append_utf8(out, *decoded);
      pos = semicolon + 1;
    } else {
      // Just the ampersand is written and the scan resumes right after it, so a reference that
      // follows is still found: "&&lt;" gives "&<". Decoded text is not scanned again: "&amp;lt;"
      // gives "&lt;".
      out += '&';
      pos = amp + 1;
    }
  }
  return out;
}

// Returns an empty string when no block has anything to write, which
// build_description_sections_json uses to leave the item out.
std::string render_description_html(const std::vector<OfferDescriptionBlock>& blocks) {
  std::string out;
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<DescriptionParagraph>(&block)) {
      if (has_visible_text(paragraph->spans)) render_element(out, "p", paragraph->spans);
    } else if (const auto* heading = std::get_if<DescriptionHeading>(&block)) {
      if (!has_visible_text(heading->spans)) continue;
      // Keeps the tag within h1 to h3 whatever level the block carries: 0 gives h1, 5 gives h3.
      int level = heading->level == 0 ? 1 : std::min<int>(heading->level, 3);
      render_element(out, "h" + std::to_string(level), heading->spans);
    } else if (const auto* list = std::get_if<DescriptionList>(&block)) {
      std::string_view name = list->ordered ? "ol" : "ul";
      out += '<';
      out += name;
      out += '>';
      // Items are written without the check for visible text, so an empty one keeps its place in
      // the list.
      for (const auto& item : list->items) render_element(out, "li", item);
      out += "</";
      out += name;
      out += '>';
    } else if (const auto* image = std::get_if<DescriptionImage>(&block)) {
      out += "<img src=\"" + escape_attribute(image->url) + "\">";
    }
  }
  return out;
}

std::vector<OfferDescriptionBlock> parse_description_html(std::string_view html) {
  HtmlReader reader;
  std::size_t pos = 0;
  while (pos < html.size()) {
    auto open = html.find('<', pos);
    if (open == std::string_view::npos) {
      reader.text_run(html.substr(pos));
      break;
    }
    auto close = html.find('>', open + 1);
    if (close == std::string_view::npos) {
      // A "<" with no ">" after it opens no tag: everything from pos on is text, so "a < b" comes
      // through whole.
      reader.text_run(html.substr(pos));
      break;
    }
    if (open > pos) reader.text_run(html.substr(pos, open - pos));
    reader.tag(html.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  return reader.finish();
}

// Empty slots are left out, and a section left without items goes too: blank text beside an image
// gives a section with the image alone. The "sections" key is there even when its array is empty.
nlohmann::json build_description_sections_json(const std::vector<DescriptionSection>& sections) {
  auto out = nlohmann::json::array();
  for (const auto& section : sections) {
    auto items = nlohmann::json::array();
    for (const auto& slot : section.slots) {
      if (const auto* text = std::get_if<DescriptionTextSlot>(&slot)) {
        auto html = render_description_html(text->blocks);
        if (!html.empty()) items.push_back({{"content", std::move(html)}, {"type", "TEXT"}});
      } else if (const auto* image = std::get_if<DescriptionImageSlot>(&slot)) {
        if (!image->url.empty()) items.push_back({{"type", "IMAGE"}, {"url", image->url}});
      }
    }
    if (!items.empty()) out.push_back({{"items", std::move(items)}});
  }
  return {{"sections", std::move(out)}};
}

std::vector<DescriptionSection> parse_description_blocks_json(const nlohmann::json* value) {
  std::vector<DescriptionSection> sections;
  if (value == nullptr) return sections;
  if (value->is_string()) {
    // A description that is plain HTML, not sections, becomes one section with a single text slot,
    // or no section when nothing in it makes a block.
    auto blocks = parse_description_html(value->get_ref<const std::string&>());
    if (!blocks.empty()) sections.push_back({.slots = {DescriptionTextSlot{.blocks = std::move(blocks)}}});
    return sections;
  }
  if (!value->is_object()) return sections;
  auto found = value->find("sections");
  if (found == value->end() || !found->is_array()) return sections;
  for (const auto& element : *found) {
    DescriptionSection section;
    auto items = element.is_object() ? element.find("items") : element.end();
    if (element.is_object() && items != element.end() && items->is_array()) {
      for (const auto& item : *items) {
        if (!item.is_object()) continue;
        auto type = item.find("type");
        if (type == item.end() || !type->is_string()) continue;
        if (*type == "TEXT") {
          auto content = item.find("content");
          std::string_view html;
          if (content != item.end() && content->is_string()) html = content->get_ref<const std::string&>();
          // A TEXT item without usable content still gives a slot, an empty one, as does an IMAGE
          // item without a url below, so the section keeps its arrangement. Items of another type
          // give none.
          section.slots.emplace_back(DescriptionTextSlot{.blocks = parse_description_html(html)});
        } else if (*type == "IMAGE") {
          auto url = item.find("url");
          std::string text;
          if (url != item.end() && url->is_string()) text = url->get<std::string>();
          section.slots.emplace_back(DescriptionImageSlot{.url = std::move(text)});
        }
      }
    }
    if (!section.slots.empty()) sections.push_back(std::move(section));
  }
  return sections;
}

// Slot order counts: image then text and text then image are two layouts.
std::vector<DescriptionLayout> default_description_layouts() {
  using K = DescriptionSlotKind;
  return {{K::Text}, {K::Image}, {K::Image, K::Text}, {K::Text, K::Image}, {K::Image, K::Image}};
}

}  // namespace vestrano::offers
