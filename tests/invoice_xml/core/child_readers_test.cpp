/*
 * Exercises the readers that walk an element's children in document order, and the errors they
 * give back. Tests here typically parse a small XML string, put a ChildCursor over its root and
 * call readers in sequence. The cursor position is shared by those calls, so their order decides
 * which child the next one sees. Failures travel as values in CodecResult, holding a message, a
 * line and a path that grows outwards through the enclosing readers. The last test runs whole
 * documents through the root check before a reader sees them.
 */
#include "invoice_xml/core/child_readers.hpp"

#include <gtest/gtest.h>

#include "invoice_xml/core/document_root.hpp"

namespace vestrano::invoice_xml {
namespace {

constexpr std::string_view kNs = "urn:t";

// A failed parse records a non-fatal failure and yields an empty element, so the caller never
// dereferences an empty result. ASSERT macros would not compile here, because they need a function
// returning void.
XmlElement parse(std::string_view text) {
  auto root = read_xml_document(text);
  EXPECT_TRUE(root.has_value()) << (root ? "" : root.error().to_string());
  return root ? std::move(*root) : XmlElement{};
}

TEST(CodecError, TextForm) {
  EXPECT_EQ(CodecError::make("m").to_string(), "m");
  EXPECT_EQ(CodecError::make("m", 7).to_string(), "linia 7: m");
  CodecError with_path = CodecError::make("brak elementu NrWierszaFa", 57);
  // Names are added innermost first, as when an error passes outwards, so the last one prepended
  // ends up leftmost. With a path the line moves into parentheses after it; without one, the line
  // leads the text.
  with_path.prepend("FaWiersz[3]").prepend("Fa").prepend("Faktura");
  EXPECT_EQ(with_path.to_string(), "Faktura/Fa/FaWiersz[3] (linia 57): brak elementu NrWierszaFa");
  CodecError no_line = CodecError::make("m");
  no_line.prepend("a").prepend("r");
  EXPECT_EQ(no_line.to_string(), "r/a: m");
  // Only a missing line is filled in: 3 is stored, then 9 is ignored. This lets outer readers
  // offer their line without hiding a more exact one.
  no_line.default_line(3).default_line(9);
  EXPECT_EQ(no_line.line, 3U);
}

TEST(ChildCursor, MatchesByLocalNameAndNamespaceOnly) {
  // The four children are A in urn:t, A in urn:o through a prefix, A in no namespace because
  // xmlns='' cancels the default, and lower-case a in urn:t.
  const auto root = parse(
      "<r xmlns='urn:t' xmlns:o='urn:o'><A/><o:A/><A xmlns=''/><a/></r>");
  ChildCursor cursor(root);
  EXPECT_TRUE(child_matches(cursor, kNs, "A"));
  EXPECT_FALSE(child_matches(cursor, "urn:o", "A"));
  cursor.take();
  EXPECT_FALSE(child_matches(cursor, kNs, "A"));
  cursor.take();
  EXPECT_FALSE(child_matches(cursor, kNs, "A"));
  EXPECT_TRUE(child_matches(cursor, "", "A"));
  cursor.take();
  EXPECT_FALSE(child_matches(cursor, kNs, "A"));  // case differs
  cursor.take();
  EXPECT_FALSE(child_matches(cursor, kNs, "A"));  // at the end
}

TEST(ChildCursor, ExpectedAndUnexpectedElementErrors) {
  const auto root = parse("<r xmlns='urn:t'>\n<B/>\n</r>");
  ChildCursor cursor(root);
  const auto one = error_expected_element(cursor, {"A"});
  EXPECT_EQ(one.message, "oczekiwano elementu A, a jest B");
  EXPECT_EQ(one.line, 2U);
  const auto several = error_expected_element(cursor, {"NrKSeF", "NrKSeFN"});
  EXPECT_EQ(several.message, "oczekiwano jednego z elementów NrKSeF, NrKSeFN, a jest B");
  const auto leftover = finish(cursor);
  ASSERT_FALSE(leftover.has_value());
  EXPECT_EQ(leftover.error().message, "nieoczekiwany element B");
  EXPECT_EQ(leftover.error().line, 2U);
  cursor.take();
  EXPECT_TRUE(finish(cursor).has_value());
  // With no child left to name, the wording changes from "expected" to "missing" and the line
  // falls back to that of the parent, 1.
  const auto missing = error_expected_element(cursor, {"NrKSeF", "NrKSeFN"});
  EXPECT_EQ(missing.message, "brak jednego z elementów NrKSeF, NrKSeFN");
  EXPECT_EQ(missing.line, 1U);
  EXPECT_TRUE(missing.path.empty());
}

TEST(ChildReaders, RequiredChildNamesItselfOnTheWayOut) {
  const auto root = parse("<r xmlns='urn:t'>\n<A>\n<B>x</B></A></r>");
  ChildCursor cursor(root);
  auto missing = read_required_text_child(cursor, kNs, "X", kPlainTextFacets);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "oczekiwano elementu X, a jest A");
  // A mismatch leaves the cursor on A, so the next call can still read it.
  EXPECT_EQ(cursor.index(), 0U);

  // A reader two levels down: the inner line wins, each level adds its name.
  auto failed = read_required_child(cursor, kNs, "A", [](const XmlElement& a) -> CodecResult<std::string> {
    ChildCursor inner(a);
    auto b = read_required_integer_child(inner, kNs, "B");
    // The error is rewrapped because the integer result and this lambda's string result are
    // different types.
    if (!b) return std::unexpected(std::move(b.error()));
    return std::string("never");
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().to_string(), "A/B (linia 3): „x” nie jest liczbą całkowitą");
  // Once matched, a child is consumed even if its reader fails, unlike the mismatch above.
  EXPECT_EQ(cursor.index(), 1U);
}

TEST(ChildReaders, ErrorWithoutLineGetsTheChildsLine) {
  const auto root = parse("<r xmlns='urn:t'>\n\n<A/></r>");
  ChildCursor cursor(root);
  auto failed = read_required_child(cursor, kNs, "A", [](const XmlElement&) -> CodecResult<int> {
    return std::unexpected(CodecError::make("zły"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().to_string(), "A (linia 3): zły");
}

TEST(ChildReaders, OptionalChildren) {
  const auto root = parse("<r xmlns='urn:t'><B>b</B><A>a</A><M>01</M></r>");
  ChildCursor cursor(root);
  // Out of order: A is absent, B is read, then A is left over.
  auto a = read_optional_text_child(cursor, kNs, "A", kPlainTextFacets);
  ASSERT_TRUE(a.has_value());
  // The outer result tells whether reading succeeded, the inner optional whether the child was
  // there. Absence counts as success.
  EXPECT_FALSE(a->has_value());
  auto b = read_optional_text_child(cursor, kNs, "B", kPlainTextFacets);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(**b, "b");
  auto marker = read_optional_marker_child(cursor, kNs, "M");
  ASSERT_TRUE(marker.has_value());
  // The cursor still stands on A and does not skip ahead, so M is absent at this position and its
  // text 01 is not examined.
  EXPECT_FALSE(*marker);
  const auto leftover = finish(cursor);
  ASSERT_FALSE(leftover.has_value());
  EXPECT_EQ(leftover.error().message, "nieoczekiwany element A");

  const auto markers = parse("<r xmlns='urn:t'><M> +1.0 </M><N>2</N><I> yes </I></r>");
  ChildCursor m(markers);
  // The text is accepted by numeric value, not spelling: spaces, plus sign and trailing zero still
  // give 1. A different number such as 2 is an error, not false.
  EXPECT_EQ(read_optional_marker_child(m, kNs, "M"), CodecResult<bool>(true));
  auto wrong = read_optional_marker_child(m, kNs, "N");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().to_string(), "N (linia 1): wartość „2” zamiast „1”");
  auto indicator = read_optional_indicator_child(m, kNs, "I");
  ASSERT_FALSE(indicator.has_value());
  EXPECT_EQ(indicator.error().message, "„yes” nie jest wartością logiczną");
  EXPECT_EQ(indicator.error().path, std::vector<std::string>{"I"});
}

TEST(ChildReaders, BoxedOptionalChild) {
  const auto root = parse("<r xmlns='urn:t'><A>7</A></r>");
  ChildCursor cursor(root);
  auto absent = read_optional_child_boxed(cursor, kNs, "B", integer_value);
  ASSERT_TRUE(absent.has_value());
  // For a boxed child, absence is a successful result holding a null pointer, so both layers need
  // checking before use.
  EXPECT_EQ(*absent, nullptr);
  auto present = read_optional_child_boxed(cursor, kNs, "A", integer_value);
  ASSERT_TRUE(present.has_value());
  ASSERT_NE(*present, nullptr);
  EXPECT_EQ(**present, 7);
  EXPECT_TRUE(finish(cursor).has_value());
}

TEST(ChildReaders, ListsStopAtTheFirstOtherChild) {
  const auto root = parse(
      "<r xmlns='urn:t'><N>1</N><N>2</N><P/><N>3</N></r>");
  ChildCursor cursor(root);
  // The fourth argument is the minimum count. Reading takes 1 and 2, then stops at P (index 2), so
  // the 3 behind it is not collected.
  auto notes = read_child_list(cursor, kNs, "N", 0, integer_value);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(cursor.index(), 2U);
  auto none = read_child_list(cursor, kNs, "N", 0, integer_value);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto at_least_one = read_child_list(cursor, kNs, "N", 1, integer_value);
  ASSERT_FALSE(at_least_one.has_value());
  EXPECT_EQ(at_least_one.error().message, "oczekiwano elementu N, a jest P");
  EXPECT_EQ(cursor.index(), 2U);
}

TEST(ChildReaders, ListItemErrorsCarryTheirPosition) {
  const auto root = parse("<r xmlns='urn:t'>\n<N>1</N>\n<N>2</N>\n<N>3</N>\n<N>x</N>\n</r>");
  ChildCursor cursor(root);
  auto items = read_child_list(cursor, kNs, "N", 0, integer_value);
  ASSERT_FALSE(items.has_value());
  EXPECT_EQ(items.error().to_string(), "N[4] (linia 5): „x” nie jest liczbą całkowitą");

  const auto empty = parse("<r xmlns='urn:t'/>");
  ChildCursor end(empty);
  auto missing = read_child_list(end, kNs, "N", 1, integer_value);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "brak elementu N");
}

TEST(ChildReaders, TenThousandItems) {
  std::string text = "<r xmlns='urn:t'>";
  for (int i = 0; i < 10000; ++i) text += "<N>" + std::to_string(i) + "</N>";
  const auto root = parse(text + "</r>");
  ChildCursor cursor(root);
  auto items = read_child_list(cursor, kNs, "N", 0, integer_value);
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->size(), 10000U);
  EXPECT_TRUE(finish(cursor).has_value());
}

TEST(DocumentRoot, ChecksNameAndNamespace) {
  const auto reader = [](const XmlElement& root) -> CodecResult<std::size_t> {
    ChildCursor cursor(root);
    auto first = read_required_text_child(cursor, kFaRrNamespace, "Naglowek", kPlainTextFacets);
    if (!first) return std::unexpected(std::move(first.error()));
    return root.children.size();
  };
  auto none = read_invoice_document("\n<Faktura/>", kFaRrNamespace, "Faktura", reader);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().to_string(),
            "linia 2: element główny Faktura (bez przestrzeni nazw) zamiast Faktura "
            "(http://crd.gov.pl/wzor/2026/03/06/14189/)");
  // Namespaces must match exactly; here just the trailing slash is lacking.
  auto slash = read_invoice_document("<Faktura xmlns='http://crd.gov.pl/wzor/2026/03/06/14189'/>",
                                     kFaRrNamespace, "Faktura", reader);
  ASSERT_FALSE(slash.has_value());
  EXPECT_TRUE(slash.error().message.starts_with("element główny Faktura (http://crd.gov.pl/wzor/2026/03/06/14189)"));
  auto prefixed = read_invoice_document(
      "<tns:Faktura xmlns:tns='http://crd.gov.pl/wzor/2026/03/06/14189/'><tns:Naglowek/></tns:Faktura>",
      kFaRrNamespace, "Faktura", reader);
  ASSERT_TRUE(prefixed.has_value());
  auto inner = read_invoice_document(
      "<Faktura xmlns='http://crd.gov.pl/wzor/2026/03/06/14189/'>\n<X/></Faktura>", kFaRrNamespace,
      "Faktura", reader);
  ASSERT_FALSE(inner.has_value());
  // The root's name is prepended to the reader's error, while the line remains that of X. Naglowek
  // appears in the message, not the path, because no such element was entered.
  EXPECT_EQ(inner.error().to_string(), "Faktura (linia 2): oczekiwano elementu Naglowek, a jest X");
  auto empty = read_invoice_document("", kFaRrNamespace, "Faktura", reader);
  ASSERT_FALSE(empty.has_value());
  // Empty input offers neither line nor path, so the message stands alone.
  EXPECT_EQ(empty.error().to_string(), "dokument nie zawiera elementu głównego");
}

}  // namespace
}  // namespace vestrano::invoice_xml
