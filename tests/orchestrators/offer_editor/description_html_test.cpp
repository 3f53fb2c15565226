// Offer descriptions between HTML, the sections JSON and the editor's blocks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/description_html.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;

// The blocks as compact JSON, to compare whole structures in one line.
std::string blocks_json(std::string_view html) {
  // The opening bracket makes the length 1, so a length above 1 means a block has been written and
  // a comma is due.
  std::string out = "[";
  for (const auto& block : parse_description_html(html)) {
    if (out.size() > 1) out += ',';
    out += json::write_text(block);
  }
  return out + "]";
}

// The reader accepts broken or unusual markup without reporting an error, so each row fixes what
// it makes of one such input. Runs of white space, including a non-breaking space, shrink to a
// single space, and blank paragraphs disappear.
TEST(DescriptionHtmlReading, BlocksOfForgivingHtml) {
  struct Case {
    std::string name;
    std::string html;
    std::string blocks;
  };
  // A line break ends the current block and starts another of the same kind, so a broken h2 gives
  // two headings of level 2. An empty list item is kept, but a list without items is dropped. A
  // list is added once it closes, which is why a heading inside it comes first. An unquoted source
  // ends at the slash, so images/x.jpg gives "images". An image without a source does not split
  // the paragraph around it.
  const std::vector<Case> cases = {
      {"empty", "", "[]"},
      {"white space and unknown tags", " <span> \n </span> ", "[]"},
      {"plain text", "  a \t\n b  ", R"([{"kind":"paragraph","spans":[{"text":"a b"}]}])"},
      {"blank second paragraph", "<p>a</p><p> </p>", R"([{"kind":"paragraph","spans":[{"text":"a"}]}])"},
      {"marks", "<p><b>a</b> <i>b</i></p>",
       R"([{"kind":"paragraph","spans":[{"text":"a","bold":true},{"text":" "},{"text":"b","italic":true}]}])"},
      {"list with an empty item", "<ul><li>a</li><li></li></ul>",
       R"([{"kind":"list","ordered":false,"items":[[{"text":"a"}],[]]}])"},
      {"list without items", "<ol></ol>", "[]"},
      {"item outside a list", "<li>a</li>", R"([{"kind":"paragraph","spans":[{"text":"a"}]}])"},
      {"line break", "a<br>b",
       R"([{"kind":"paragraph","spans":[{"text":"a"}]},{"kind":"paragraph","spans":[{"text":"b"}]}])"},
      {"line break in a heading", "<h2>a<br/>b</h2>",
       R"([{"kind":"heading","level":2,"spans":[{"text":"a"}]},{"kind":"heading","level":2,"spans":[{"text":"b"}]}])"},
      {"h5 is level 3", "<H5>a</H5>", R"([{"kind":"heading","level":3,"spans":[{"text":"a"}]}])"},
      {"nested list closes the outer", "<ul><li>a<ul><li>b</li></ul></li></ul>",
       R"([{"kind":"list","ordered":false,"items":[[{"text":"a"}]]},{"kind":"list","ordered":false,"items":[[{"text":"b"}]]}])"},
      {"heading inside a list comes first", "<ul><li>a</li><h1>t</h1></ul>",
       R"([{"kind":"heading","level":1,"spans":[{"text":"t"}]},{"kind":"list","ordered":false,"items":[[{"text":"a"}]]}])"},
      {"image in single quotes", "<img alt=x src='http://h/a.jpg' width=3>", R"([{"kind":"image","url":"http://h/a.jpg"}])"},
      {"unquoted source stops at a slash", "<img src=images/x.jpg>", R"([{"kind":"image","url":"images"}])"},
      {"image without source keeps the paragraph", "<p>a<img alt=x>b</p>",
       R"([{"kind":"paragraph","spans":[{"text":"ab"}]}])"},
      {"lone angle brackets", "a<b>c", R"([{"kind":"paragraph","spans":[{"text":"a"},{"text":"c","bold":true}]}])"},
      {"less-than without greater-than", "a < b", R"([{"kind":"paragraph","spans":[{"text":"a < b"}]}])"},
      {"document type", "<!DOCTYPE html>x", R"([{"kind":"paragraph","spans":[{"text":"x"}]}])"},
      {"non-breaking space merges", "a&nbsp; b", R"([{"kind":"paragraph","spans":[{"text":"a b"}]}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blocks_json(c.html), c.blocks);
  }
}

// A reference that cannot be decoded stays in the text exactly as written, so no characters are
// lost.
TEST(DescriptionHtmlReading, CharacterReferences) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // Decoding runs once: the ampersand produced from &amp; does not start a new reference, so the
  // first row ends as &lt; and not as an angle bracket. Hexadecimal 41 and decimal 65 are both the
  // letter A, with or without a plus sign. D800 is a surrogate and 110000 lies above the last code
  // point, 10FFFF, so neither is decoded. 263A becomes three bytes of UTF-8.
  const std::vector<Case> cases = {
      {"&amp;lt;", "&lt;"},      {"&#x41;&#65;&#+65;&#X+41;", "AAAA"}, {"&unknown;", "&unknown;"},
      {"&#xD800;", "&#xD800;"},  {"&#x110000;", "&#x110000;"},       {"a & b", "a & b"},
      {"&verylongname;", "&verylongname;"}, {"&quot;&apos;&gt;", "\"'>"}, {"&#x263A;", "\xE2\x98\xBA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode_html_entities(c.text), c.decoded);
  }
}

TEST(DescriptionHtmlWriting, EscapesAndReadsBack) {
  // The blocks include values that do not survive writing: level 7 is limited to 3, and the
  // paragraph of spaces is left out. The empty list item does survive.
  std::vector<OfferDescriptionBlock> blocks = {
      DescriptionHeading{.level = 7, .spans = {DescriptionSpan{.text = "T"}}},
      DescriptionParagraph{.spans = {DescriptionSpan{.text = "a<b>&\"c\"", .bold = true}}},
      DescriptionParagraph{.spans = {DescriptionSpan{.text = "  "}}},
      DescriptionList{.ordered = true, .items = {{DescriptionSpan{.text = "x"}}, {}}},
      DescriptionImage{.url = "http://h/a\"b.jpg"},
  };
  auto html = render_description_html(blocks);
  // A double quote is escaped inside the src attribute, where it would end the value, but stays as
  // it is in text.
  EXPECT_EQ(html, "<h3>T</h3><p><b>a&lt;b&gt;&amp;\"c\"</b></p><ol><li>x</li><li></li></ol>"
                  "<img src=\"http://h/a&quot;b.jpg\">");
  auto read = parse_description_html(html);
  // Five blocks were written and the blank paragraph is gone, so from there on the indexes shift
  // by one: read[2] corresponds to blocks[3]. The heading is compared by level alone, because it
  // comes back as 3 and no longer equals the original.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(std::get<DescriptionHeading>(read[0]).level, 3);
  EXPECT_EQ(read[1], blocks[1]);
  EXPECT_EQ(read[2], blocks[3]);
  EXPECT_EQ(read[3], blocks[4]);
}

TEST(DescriptionSectionsJson, RoundTripDropsWhatCannotBeWritten) {
  // Italic has no counterpart in the written HTML, so "a" comes out plain while "b" keeps its bold
  // tag. The second section has an image without an address and a text without blocks. Neither
  // gives an item, and the section left empty is dropped.
  std::vector<DescriptionSection> sections = {
      {.slots = {DescriptionImageSlot{.url = "http://h/1.jpg"},
                 DescriptionTextSlot{.blocks = {DescriptionParagraph{
                     .spans = {DescriptionSpan{.text = "a", .italic = true}, DescriptionSpan{.text = "b", .bold = true}}}}}}},
      {.slots = {DescriptionImageSlot{.url = ""}, DescriptionTextSlot{.blocks = {}}}},
  };
  auto written = build_description_sections_json(sections);
  // The JSON library keeps object keys in alphabetical order, so content comes before type
  // whatever the order of insertion.
  EXPECT_EQ(written.dump(),
            R"({"sections":[{"items":[{"type":"IMAGE","url":"http://h/1.jpg"},{"content":"<p>a<b>b</b></p>","type":"TEXT"}]}]})");
  // The reader takes a pointer, so that a missing value can be passed as null.
  auto read = parse_description_blocks_json(&written);
  ASSERT_EQ(read.size(), 1u);
  // The two spans stay apart because their marks differ; the italic lost in writing does not
  // return.
  EXPECT_EQ(json::write_text(read[0]),
            R"({"slots":[{"kind":"image","url":"http://h/1.jpg"},{"kind":"text","blocks":[{"kind":"paragraph","spans":[{"text":"a"},{"text":"b","bold":true}]}]}]})");
}

TEST(DescriptionSectionsJson, ValuesOfOtherShapes) {
  struct Case {
    std::string name;
    std::string value;
    std::size_t sections;
  };
  // The type is matched with its case, so "text" is not recognised and its section, left without
  // slots, is not counted. A plain string is read as HTML and gives one section, unless it is
  // blank. Other shapes give an empty list, not an error.
  const std::vector<Case> cases = {
      {"lower-case type", R"({"sections":[{"items":[{"type":"text","content":"<p>a</p>"}]}]})", 0},
      {"text item without content", R"({"sections":[{"items":[{"type":"TEXT"}]}]})", 1},
      {"sections not an array", R"({"sections":{}})", 0},
      {"number", "5", 0},
      {"html string", R"("<p>a</p>")", 1},
      {"blank string", R"("  ")", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = nlohmann::json::parse(c.value);
    EXPECT_EQ(parse_description_blocks_json(&value).size(), c.sections);
  }
  EXPECT_TRUE(parse_description_blocks_json(nullptr).empty());
  // A text item without content counts as a section when read but is dropped when written, so
  // reading and writing back can reduce the number of sections.
  auto no_content = nlohmann::json::parse(R"({"sections":[{"items":[{"type":"TEXT"}]}]})");
  EXPECT_EQ(build_description_sections_json(parse_description_blocks_json(&no_content)).dump(), R"({"sections":[]})");
}

}  // namespace
}  // namespace vestrano::offers
