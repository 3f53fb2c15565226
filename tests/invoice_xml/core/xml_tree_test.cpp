/*
 * Exercises the reader that turns XML text into a tree of elements: which documents it refuses,
 * with which message and line, and what the tree of an accepted document holds. Refusals run
 * through one parameterised test over a table of cases. Accepted documents go through a helper
 * that parses and unwraps the tree, which is then inspected field by field or compared with
 * another tree by a recursive comparison. The last tests turn to nesting depth, memory ownership
 * and randomly damaged input, where a memory checker tells more than the compared values do.
 */
#include "invoice_xml/core/xml_tree.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include "invoice_xml/fixture_files.hpp"
#include "param_names.hpp"

namespace vestrano::invoice_xml {
namespace {

// Returns an empty element after a failed parse, so later checks in the caller still run; those
// that index into children use at() or a size check where an empty tree would otherwise be read
// out of bounds.
XmlElement parse_ok(std::string_view text) {
  auto root = read_xml_document(text);
  EXPECT_TRUE(root.has_value()) << (root ? "" : root.error().to_string());
  if (!root) return XmlElement{};
  return std::move(*root);
}

struct ErrorCase {
  std::string text;
  std::string message_prefix;  // the message starts with this
  // Empty when the error has no position, as with a document that holds no element at all.
  std::optional<std::uint32_t> line;
};

class XmlTreeErrors : public ::testing::TestWithParam<ErrorCase> {};

// The reader fills in only the message and the line. The message is matched by its start, because
// the tail of some messages carries detail that the table leaves open, while the line must match
// exactly.
TEST_P(XmlTreeErrors, GivesTheCodecErrorWithEmptyPath) {
  const auto& c = GetParam();
  auto result = read_xml_document(c.text);
  ASSERT_FALSE(result.has_value()) << c.text;
  EXPECT_TRUE(result.error().path.empty());
  EXPECT_TRUE(result.error().message.starts_with(c.message_prefix))
      << c.text << " -> " << result.error().message;
  EXPECT_EQ(result.error().line, c.line) << c.text << " -> " << result.error().to_string();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTreeErrors,
    ::testing::Values(
        ErrorCase{"", "dokument nie zawiera elementu głównego", std::nullopt},
        ErrorCase{"<?xml version=\"1.0\"?>\n<!-- c -->\n  ", "dokument nie zawiera elementu głównego",
                  std::nullopt},
        // A truncated document names the line where it ends.
        ErrorCase{"<a>", "dokument kończy się przed zamknięciem elementów", 1},
        ErrorCase{"<a>\n  <b>x</b>\n  <c>", "dokument kończy się przed zamknięciem elementów", 3},
        // Only UTF-8 is read; another encoding is named instead of judged as bad UTF-8.
        ErrorCase{"<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a>\xB9</a>",
                  "dokument w kodowaniu „windows-1250”: czytane są tylko dokumenty w kodowaniu UTF-8", 1},
        ErrorCase{"<?xml version='1.0' encoding = 'ISO-8859-2'?><a/>",
                  "dokument w kodowaniu „ISO-8859-2”: czytane są tylko dokumenty w kodowaniu UTF-8", 1},
        ErrorCase{std::string("\xFF\xFE<\0a\0/\0>\0", 10),
                  "dokument w kodowaniu „UTF-16”: czytane są tylko dokumenty w kodowaniu UTF-8", 1},
        ErrorCase{std::string("<\0?\0x\0m\0l\0", 10),
                  "dokument w kodowaniu „UTF-16”: czytane są tylko dokumenty w kodowaniu UTF-8", 1},
        ErrorCase{"<a>\n</b>", "niepoprawny XML: ", 2},
        ErrorCase{"</a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a/><b/>", "drugi element główny", 1},
        ErrorCase{"<a/>\n<b>\n</b>", "drugi element główny", 3},
        ErrorCase{"<a/>x", "tekst poza elementem głównym", 1},
        ErrorCase{"<a/>\n\n  x", "tekst poza elementem głównym", 3},
        ErrorCase{"x<a/>", "tekst poza elementem głównym", 1},
        ErrorCase{"<a/>&amp;", "tekst poza elementem głównym", 1},
        ErrorCase{"<!DOCTYPE a><a/>", "dokument z deklaracją DTD nie jest obsługiwany", 1},
        // The classic entity expansion attack never gets past the declaration.
        ErrorCase{"<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                  "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>\n<lolz>&lol2;</lolz>",
                  "dokument z deklaracją DTD nie jest obsługiwany", 2},
        ErrorCase{"<a>&nbsp;</a>", "nieobsługiwana encja &nbsp;", 1},
        ErrorCase{"<a>\n&#0;</a>", "niepoprawne odwołanie do znaku: ", 2},
        ErrorCase{"<a>&#xD800;</a>", "niepoprawne odwołanie do znaku: ", 1},
        ErrorCase{"<a>&#-1;</a>", "niepoprawne odwołanie do znaku: ", 1},
        ErrorCase{"<a>&#X41;</a>", "niepoprawne odwołanie do znaku: ", 1},
        ErrorCase{"<a>&#x110000;</a>", "niepoprawne odwołanie do znaku: ", 1},
        ErrorCase{"<a>&#;</a>", "niepoprawne odwołanie do znaku: ", 1},
        ErrorCase{"<a>x & y</a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a>x &amp y</a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a\n v=x/>", "niepoprawny atrybut: ", 1},
        ErrorCase{"<a v=\"1\" v=\"2\"/>", "niepoprawny atrybut: ", 1},
        ErrorCase{"<a v/>", "niepoprawny atrybut: ", 1},
        ErrorCase{"<a v=\"1\"w=\"2\"/>", "niepoprawny atrybut: ", 1},
        ErrorCase{"<r>\n<a v=\"&nbsp;\"/></r>", "niepoprawna wartość atrybutu: ", 2},
        ErrorCase{"<a v=\"&#0;\"/>", "niepoprawna wartość atrybutu: ", 1},
        ErrorCase{"<a v=\"x & y\"/>", "niepoprawna wartość atrybutu: ", 1},
        ErrorCase{"<a v=\"<\"/>", "niepoprawna wartość atrybutu: ", 1},
        ErrorCase{"<a xmlns:xmlns=\"urn:x\"/>", "niepoprawny XML: ", 1},
        ErrorCase{"<a xmlns:xml=\"urn:x\"/>", "niepoprawny XML: ", 1},
        ErrorCase{"<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", "niepoprawny XML: ", 1},
        ErrorCase{"<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", "niepoprawny XML: ", 1},
        ErrorCase{"<a><!-- never closed </a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a><![CDATA[x</a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a>\n\n<", "niepoprawny XML: ", 3},
        ErrorCase{"<a>\xC3\x28</a>", "niepoprawny XML: ", 1},
        ErrorCase{"<a><b></a></b>", "niepoprawny XML: ", 1},
        // The declaration comes first, with nothing before it, or not at all.
        ErrorCase{" <?xml version=\"1.0\"?><a/>", "niepoprawny XML: deklaracja XML nie na początku dokumentu", 1},
        ErrorCase{"\n<?xml version=\"1.0\"?>\n<a/>", "niepoprawny XML: deklaracja XML nie na początku dokumentu", 2},
        ErrorCase{"\xEF\xBB\xBF <?xml version=\"1.0\"?><a/>",
                  "niepoprawny XML: deklaracja XML nie na początku dokumentu", 1},
        ErrorCase{"<a/>\n<?xml version=\"1.0\"?>", "niepoprawny XML: deklaracja XML nie na początku dokumentu", 2},
        // Every prefix is declared in scope.
        ErrorCase{"<q:a/>", "niepoprawny XML: niezadeklarowany przedrostek przestrzeni nazw q w elemencie q:a", 1},
        ErrorCase{"<a xmlns:p=\"urn:p\">\n<p:b/><q:c/></a>",
                  "niepoprawny XML: niezadeklarowany przedrostek przestrzeni nazw q w elemencie q:c", 2},
        ErrorCase{"<a><b xmlns:p=\"urn:p\"/>\n<p:c/></a>",
                  "niepoprawny XML: niezadeklarowany przedrostek przestrzeni nazw p w elemencie p:c", 2},
        ErrorCase{"<a q:b=\"1\"/>", "niepoprawny atrybut: niezadeklarowany przedrostek przestrzeni nazw q w atrybucie q:b",
                  1}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return ::vestrano::testing::case_name(info.index, info.param.text); });

TEST(XmlTree, Utf8AndAsciiDeclarationsAreRead) {
  // The encoding name is matched without regard to case, and US-ASCII passes because ASCII text is
  // also valid UTF-8.
  for (const char* text : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>ż</a>", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>",
                           "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>", "<?xml version=\"1.0\"?><a/>"}) {
    EXPECT_TRUE(read_xml_document(text).has_value()) << text;
  }
}

TEST(XmlTree, ByteOrderMarkChangesNothing) {
  const std::string body = "<a>\n<b/></a>";
  const auto plain = parse_ok(body);
  // The three bytes are the UTF-8 byte order mark. They must neither end up as text before the
  // root, which would be refused, nor shift the line count.
  const auto marked = parse_ok("\xEF\xBB\xBF" + body);
  EXPECT_EQ(marked.name, "a");
  ASSERT_EQ(marked.children.size(), 1U);
  EXPECT_EQ(marked.children[0].line, plain.children[0].line);
  EXPECT_EQ(marked.children[0].line, 2U);
}

TEST(XmlTree, WhiteSpaceAndMixedContent) {
  EXPECT_EQ(parse_ok("<a>  </a>").text, "  ");
  // Text made only of white space is dropped once the element has children, but kept when it has
  // none, as in the check above.
  EXPECT_EQ(parse_ok("<a> <b/> </a>").text, "");
  const auto mixed = parse_ok("<a>x<b>y</b>z</a>");
  EXPECT_EQ(mixed.text, "xz");
  EXPECT_EQ(mixed.children.at(0).text, "y");
  // Once there is real text, the white space stays in full: " x " before the child and " " after
  // it join to " x  ".
  EXPECT_EQ(parse_ok("<a> x <b/> </a>").text, " x  ");
  // A white space reference or a comment outside the root is allowed.
  EXPECT_EQ(parse_ok("<a/>\n<!-- c -->&#32;\n").name, "a");
}

TEST(XmlTree, ReferencesAndCdata) {
  // Inside CDATA nothing is decoded, so &amp; stays five characters, while the references before
  // it become <, A and B.
  EXPECT_EQ(parse_ok("<a>&lt;&#65;&#x42;<![CDATA[&amp;]]></a>").text, "<AB&amp;");
  EXPECT_EQ(parse_ok("<a>&gt;&amp;&quot;&apos;&#x105;&#128512;</a>").text, ">&\"'ą😀");
}

TEST(XmlTree, AttributeValuesAreNormalised) {
  // A line feed typed in the value becomes a space, but one written as &#10; stays a line feed. CR
  // LF counts as one line end and gives one space, and spaces at either end are kept.
  const auto a = parse_ok("<a v=\"1&#10;2\" w=\"1\n2\" x='x' y=\" a\tb\r\nc  \" z=\"&lt;&amp;\"/>");
  ASSERT_EQ(a.attributes.size(), 5U);
  EXPECT_EQ(a.attributes[0].value, "1\n2");
  EXPECT_EQ(a.attributes[1].value, "1 2");
  EXPECT_EQ(a.attributes[2].value, "x");
  EXPECT_EQ(a.attributes[3].value, " a b c  ");
  EXPECT_EQ(a.attributes[4].value, "<&");
  EXPECT_EQ(a.find_attribute("x")->value, "x");
}

TEST(XmlTree, NamespacesResolve) {
  const auto a = parse_ok("<p:a xmlns:p=\"urn:x\" p:b=\"1\" c=\"2\"/>");
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.namespace_uri, "urn:x");
  ASSERT_EQ(a.attributes.size(), 2U);
  EXPECT_EQ(a.attributes[0].name, "b");
  EXPECT_EQ(a.attributes[0].namespace_uri, "urn:x");
  EXPECT_EQ(a.attributes[1].name, "c");
  // An attribute without a prefix has no namespace, even though its element has one.
  EXPECT_EQ(a.attributes[1].namespace_uri, std::nullopt);
  EXPECT_EQ(a.find_attribute("b"), nullptr);  // in a namespace

  // The declaration xmlns="" on b cancels the default for b alone, so c is back in urn:x. The
  // prefix q reaches down to e, and f shows that leaving q:d restores the outer scope.
  const auto d = parse_ok("<a xmlns=\"urn:x\"><b xmlns=\"\"/><c/><q:d xmlns:q=\"urn:q\"><q:e/></q:d><f/></a>");
  EXPECT_EQ(d.namespace_uri, "urn:x");
  EXPECT_EQ(d.children.at(0).namespace_uri, std::nullopt);
  EXPECT_EQ(d.children.at(1).namespace_uri, "urn:x");
  EXPECT_EQ(d.children.at(2).children.at(0).namespace_uri, "urn:q");
  EXPECT_EQ(d.children.at(3).namespace_uri, "urn:x");

  EXPECT_EQ(parse_ok("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>").name, "a");
  // The prefix xml is bound by the standard and needs no declaration.
  EXPECT_EQ(parse_ok("<a xml:lang=\"pl\"/>").attributes.at(0).namespace_uri,
            "http://www.w3.org/XML/1998/namespace");
  // The same element under another prefix bound to the same URI.
  EXPECT_EQ(parse_ok("<tns:Faktura xmlns:tns=\"urn:f\"/>").namespace_uri, "urn:f");
}

TEST(XmlTree, NamespaceDeclarationLimit) {
  // The tag is left open so that the same text can be closed at once, with 128 declarations, or
  // after one more. The 129th is refused.
  std::string text = "<a";
  for (int i = 0; i < 128; ++i) text += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  EXPECT_TRUE(read_xml_document(text + "/>").has_value());
  auto too_many = read_xml_document(text + " xmlns:z=\"urn:z\"/>");
  ASSERT_FALSE(too_many.has_value());
  EXPECT_TRUE(too_many.error().message.starts_with("niepoprawny XML: "));
}

TEST(XmlTree, LinesCountLineFeedsOnly) {
  const auto lf = parse_ok("<a>\n<b/>\n<c/></a>");
  const auto crlf = parse_ok("<a>\r\n<b/>\r\n<c>x\r\ny</c></a>");
  EXPECT_EQ(lf.children[1].line, 3U);
  // The CR of a CR LF pair adds no line, so both spellings give 3, and the pair becomes a single
  // line feed in the text.
  EXPECT_EQ(crlf.children[1].line, 3U);
  EXPECT_EQ(crlf.children[1].text, "x\ny");
  const auto cr = parse_ok("<a>\r<b>x\ry</b>\r<c/></a>");
  EXPECT_EQ(cr.children[0].line, 1U);
  EXPECT_EQ(cr.children[1].line, 1U);
  EXPECT_EQ(cr.children[0].text, "x\ny");
  const auto comment = parse_ok("<a>\n<!-- one\ntwo\nthree -->\n<b/></a>");
  EXPECT_EQ(comment.children[0].line, 2U + 3U);
}

TEST(XmlTree, DeepTreesAreBuiltAndReleasedWithoutRecursion) {
  // The deepest nesting the reader accepts. Building or destroying a tree with one stack frame per
  // level could exhaust the stack at this depth.
  constexpr int kDepth = 65535;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  for (int i = 0; i < kDepth; ++i) text += "</e>";
  {
    auto root = read_xml_document(text);
    ASSERT_TRUE(root.has_value());
    // Moving takes over the whole tree, so the assignment on the next line has to release all its
    // levels at once.
    XmlElement moved = std::move(*root);
    moved = XmlElement{};  // the old tree is released by assignment
  }
  // One level more, and 100,000 levels, are refused by the reader.
  std::string deeper = "<e>" + text;
  auto too_deep = read_xml_document(deeper);
  ASSERT_FALSE(too_deep.has_value());
  // The extra element has no end tag, so the prefix matters: a reader that let this depth through
  // would complain of a truncated document instead.
  EXPECT_TRUE(too_deep.error().message.starts_with("niepoprawny XML: "));
  std::string hundred_thousand;
  for (int i = 0; i < 100000; ++i) hundred_thousand += "<e>";
  EXPECT_FALSE(read_xml_document(hundred_thousand).has_value());
}

// Attributes are not compared, so a test that depends on them must check them itself. The size
// assertion guards the indexing below it, but on failure it leaves only the current level of the
// recursion. Recursing is fine here because the compared trees are shallow, unlike those of the
// depth test.
void expect_same_tree(const XmlElement& a, const XmlElement& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.namespace_uri, b.namespace_uri);
  EXPECT_EQ(a.text, b.text) << a.name;
  EXPECT_EQ(a.line, b.line) << a.name;
  ASSERT_EQ(a.children.size(), b.children.size()) << a.name;
  for (std::size_t i = 0; i < a.children.size(); ++i) expect_same_tree(a.children[i], b.children[i]);
}

// The same FA(3) document with a default namespace and LF, and with a prefix
// and CR LF, gives the same tree.
TEST(XmlTree, PrefixesAndLineEndsDoNotChangeTheTree) {
  const auto plain = parse_ok(testing::read_fixture("fa3_small.xml"));
  const auto prefixed = parse_ok(testing::read_fixture("fa3_prefixed_crlf.xml"));
  // Line numbers are part of the comparison, so this also shows that CR LF does not change them.
  expect_same_tree(plain, prefixed);
  EXPECT_EQ(plain.namespace_uri, "http://crd.gov.pl/wzor/2025/06/25/13775/");
  EXPECT_EQ(plain.children.at(1).children.at(0).children.at(1).text, "Sklep & Hurtownia Sp. z o.o.");
}

// A tree owns its memory: it outlives the text it was read from, and a copy
// of one of its elements outlives the tree (run under the sanitizers).
TEST(XmlTree, TreesAndCopiesOutliveWhatTheyCameFrom) {
  XmlElement copy;
  {
    auto text = std::make_unique<std::string>(testing::read_fixture("fa3_prefixed_crlf.xml"));
    auto tree = read_xml_document(*text);
    ASSERT_TRUE(tree.has_value());
    // Frees the source while the tree is still in use. A tree that kept views into the text would
    // read released memory in the comparison that follows.
    text.reset();
    const auto again = parse_ok(testing::read_fixture("fa3_prefixed_crlf.xml"));
    expect_same_tree(*tree, again);
    copy = copy_xml_element(tree->children.at(1));
    expect_same_tree(copy, tree->children.at(1));
  }
  // The tree the copy came from is gone by now, so a fresh parse serves as the reference.
  const auto original = parse_ok(testing::read_fixture("fa3_prefixed_crlf.xml"));
  expect_same_tree(copy, original.children.at(1));
  // Covers what the tree comparison leaves out: the attributes of a copy, with their namespaces
  // and a tab that was written as a reference.
  const auto attributed = parse_ok("<a xmlns:q=\"urn:q\" q:b=\"1&#x9;2\" c=\"x\"><q:d>t</q:d></a>");
  const XmlElement copied = copy_xml_element(attributed);
  ASSERT_EQ(copied.attributes.size(), 2U);
  EXPECT_EQ(copied.attributes[0].name, "b");
  EXPECT_EQ(copied.attributes[0].value, "1\t2");
  EXPECT_EQ(copied.attributes[0].namespace_uri, "urn:q");
  EXPECT_EQ(copied.attributes[1].namespace_uri, std::nullopt);
  expect_same_tree(copied, attributed);
}

// Mutated documents never crash the builder: every outcome is a tree or a
// CodecError (run under the sanitizers).
TEST(XmlTree, MutatedDocumentsGiveErrorsNotCrashes) {
  const std::string seed =
      "<?xml version=\"1.0\"?>\n<p:Faktura xmlns:p=\"urn:x\" xmlns=\"urn:d\" a=\"1&amp;2\">\n"
      "  <Naglowek k=\"v\"><![CDATA[x]]>&lt;&#65;</Naglowek>\n  <!-- c --><Pusty/>\n</p:Faktura>\n";
  // A fixed seed makes std::mt19937 give the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 random(12345);
  // Mostly characters with a meaning in markup, so that the edits tend to hit tags, references and
  // declarations instead of plain text.
  const std::string alphabet = "<>/&;=\"' \n:#xa!-[]?";
  for (int round = 0; round < 4000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    // Erasing could in principle empty the text, and the position is drawn modulo its size, so the
    // loop has to stop before a division by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        default: text[at] = alphabet[random() % alphabet.size()]; break;
      }
    }
    auto result = read_xml_document(text);
    if (!result) {
      // Whether a damaged document still parses is left open; a refusal only has to say something.
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

}  // namespace
}  // namespace vestrano::invoice_xml
