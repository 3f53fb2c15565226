// The offer editor records: the written form of a schema, the fallback of a
// control to the generic form controls, and what the readers refuse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/offer_editor.hpp"

namespace vestrano::offer_editor {
namespace {

// Members of a schema without the enclosing braces and without "sections", so that a test can
// append its own ending. Only required members are here; the optional ones are left to the reader.
constexpr std::string_view kSchemaHead =
    R"("accountId":3,"channel":{"platform":"erli","account":"sklep"},"title":"Kubek","sku":"K-1",)"
    R"("price":{"amountMinor":1999,"currency":"PLN"},"quantity":4,"assetsReady":true)";

// Parses the text into a JSON value first, so it exercises the reader of parsed values and not the
// one that takes text. Success and failure both come back as a string, which lets one column of a
// case table hold either. Text that is not JSON at all throws in parse and never becomes an
// "error: " result.
template <class T>
std::string round_trip(std::string_view text) {
  auto value = nlohmann::json::parse(text);
  auto read = json::read<T>(value);
  if (!read) return "error: " + read.error().message;
  return json::write_text(*read);
}

// Puts the control into a minimal valid field, reads the whole field and hands back only the
// written control. A failure of the control is therefore reported as the failure of reading the
// field.
std::string control_round_trip(std::string_view control) {
  std::string field = R"({"path":"p","label":{"kind":"raw","text":"L"},"state":{"status":"optional"},"control":)" +
                      std::string(control) + "}";
  auto value = nlohmann::json::parse(field);
  auto read = json::read<OfferEditorField>(value);
  if (!read) return "error: " + read.error().message;
  // The field is written in declared order: the control is its last member.
  std::string written = json::write_text(*read);
  // The searched text is 10 characters long, so the control begins at start + 10, and the length
  // also drops the closing brace of the field, which makes 11. With {"a":1,"control":{"kind":"x"}}
  // the size is 30 and start is 7, so 30 - 7 - 11 = 12 characters remain: {"kind":"x"}.
  auto start = written.find(R"("control":)");
  return written.substr(start + 10, written.size() - start - 11);
}

TEST(OfferEditorSchemaRecord, MissingOptionalKeysWriteBackAsNull) {
  std::string text = "{" + std::string(kSchemaHead) + R"(,"sections":[]})";
  // The input gives eight of the nineteen keys and the other eleven are written as null. Output
  // follows the declared order and not the input's: "vatRate" lands between "quantity" and
  // "assetsReady", which stand side by side in the input.
  EXPECT_EQ(round_trip<OfferEditorSchema>(text),
            R"({"offerId":null,"accountId":3,"channel":{"platform":"erli","account":"sklep"},"externalId":null,)"
            R"("jobId":null,"templateOfferId":null,"title":"Kubek","sku":"K-1","thumbnailUrl":null,"url":null,)"
            R"("status":null,"shownStatus":null,"price":{"amountMinor":1999,"currency":"PLN"},"quantity":4,"vatRate":null,)"
            R"("assetsReady":true,"hasImagesListed":null,"errorMessage":null,"sections":[]})");
}

TEST(OfferEditorSchemaRecord, ReadFailures) {
  struct Case {
    std::string name;
    std::string text;
    // An empty text means that only the beginning of the failure, "error: invalid type", is
    // compared.
    std::string expected;
  };
  // With several keys missing, the first one in declared order is reported: the second case also
  // lacks the title, yet the message names accountId. The number 12 is the length of "quantity":4
  // with its quotes, so the replacement swaps the whole member. The array stops after 18 elements,
  // one short, because "sections" comes last and has no default in this form.
  const std::vector<Case> cases = {
      {"no title", R"({"accountId":1,"channel":{"platform":"a","account":"b"},"sku":"","price":{"amountMinor":0,"currency":"PLN"},"quantity":0,"assetsReady":false,"sections":[]})",
       "error: missing field `title`"},
      {"no account and no sections", R"({"channel":{"platform":"a","account":"b"}})", "error: missing field `accountId`"},
      {"fractional quantity", "{" + std::string(kSchemaHead).replace(std::string(kSchemaHead).find("\"quantity\":4"), 12, "\"quantity\":1.5") + R"(,"sections":[]})",
       ""},
      {"short array", "[null,1,[\"a\",\"b\"],null,null,null,\"t\",\"s\",null,null,null,null,{\"amountMinor\":0,\"currency\":\"PLN\"},0,null,false,null,null]",
       "error: invalid length 18, expected struct OfferEditorSchema with 19 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = round_trip<OfferEditorSchema>(c.text);
    if (c.expected.empty()) {
      EXPECT_TRUE(written.starts_with("error: invalid type")) << written;
    } else {
      EXPECT_EQ(written, c.expected);
    }
  }
}

// The names of the cases tell the two groups apart: the editor's own kinds, such as tree or
// images, and the generic form controls, which the same reader also accepts.
TEST(OfferEditorControlRecord, ReadsItsOwnKindsThenTheGenericControls) {
  struct Case {
    std::string name;
    std::string control;
    std::string written;
  };
  // The message is the same whatever was wrong inside the control. A missing "units", a minValues
  // of -1 and an unknown kind cannot be told apart by it.
  const std::string no_match = "error: data did not match any variant of untagged enum OfferEditorControl";
  // Optional members differ in how they are written: a missing value or fileName comes back as
  // null, while an empty "pending", empty "children" and a false "disabled" are dropped. Dropped
  // when empty does not mean nullable: a null "pending" or null "eans" is refused. A kind may also
  // be given as its position, so 2 reads as the tree, and the integer 5 of a numberUnit is written
  // as 5.0.
  const std::vector<Case> cases = {
      {"generic text, kind after value", R"({"value":"a","kind":"text"})", R"({"kind":"text","value":"a"})"},
      {"number without value", R"({"kind":"number"})", R"({"kind":"number","value":null})"},
      {"file alone", R"({"kind":"file"})", R"({"kind":"file","fileName":null})"},
      {"catalogue product alone", R"({"kind":"catalogProduct"})", R"({"kind":"catalogProduct","value":null})"},
      {"tree by index", R"({"kind":2,"nodes":[{"value":"1","label":"A","disabled":false,"children":[]}]})",
       R"({"kind":"tree","value":null,"nodes":[{"value":"1","label":"A"}]})"},
      {"number with unit, integer value", R"({"kind":"numberUnit","value":5,"unit":"g","units":[]})",
       R"({"kind":"numberUnit","value":5.0,"unit":"g","units":[]})"},
      {"images with empty pending", R"({"kind":"images","images":[],"pending":[]})", R"({"kind":"images","images":[]})"},
      {"number with unit without units", R"({"kind":"numberUnit","value":5})", no_match},
      {"negative minValues", R"({"kind":"multiSelect","values":[],"options":[],"minValues":-1})", no_match},
      {"index beyond the kinds", R"({"kind":7})", no_match},
      {"capitalised generic kind", R"({"kind":"Text","value":""})", no_match},
      {"null pending", R"({"kind":"images","images":[],"pending":null})", no_match},
      {"card with null eans", R"({"kind":"catalogProduct","value":"x","product":{"id":"1","name":"n","eans":null}})",
       no_match},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control_round_trip(c.control), c.written);
  }
}

TEST(FormControlRecord, TextLimitsAndFlags) {
  struct Case {
    std::string name;
    std::string control;
    std::string written;
  };
  // These are generic controls, read here through the editor's control. The value 4294967295 is
  // the largest unsigned 32-bit number and must come back unchanged. An empty text stays an empty
  // string, whereas a select without a value is written with null, so the two states remain
  // distinct.
  const std::vector<Case> cases = {
      {"empty text", R"({"kind":"text","value":""})", R"({"kind":"text","value":""})"},
      {"largest max length", R"({"kind":"text","value":"","maxLength":4294967295})",
       R"({"kind":"text","value":"","maxLength":4294967295})"},
      {"select without value", R"({"kind":"select","options":[]})", R"({"kind":"select","value":null,"options":[]})"},
      {"option disabled only when true",
       R"({"kind":"segmented","value":"a","options":[{"value":"a","label":{"kind":"raw","text":"A"},"disabled":false},{"value":"b","label":{"kind":"raw","text":"B"},"disabled":true}]})",
       R"({"kind":"segmented","value":"a","options":[{"value":"a","label":{"kind":"raw","text":"A"}},{"value":"b","label":{"kind":"raw","text":"B"},"disabled":true}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control_round_trip(c.control), c.written);
  }
}

// A key's parameters: missing and null are no map and are written without
// "params"; an empty map stays a map and is written as {}.
TEST(FormTextRecord, ParamsAbsentNullEmptyAndFilled) {
  struct Case {
    std::string name;
    std::string text;
    std::string written;  // from the parsed value; "error: …" for a prefix of the failure
  };
  // In the array form the tag comes first and the members follow in order. The length in a failure
  // leaves out the tag: ["key"] has length 0 of 2, although ["key","k"] is read because params may
  // be missing. A tag may be a position, 0 for key and 1 for raw, so 2 is out of range. Parameters
  // are written sorted by name: b, a comes back as a, b.
  const std::vector<Case> cases = {
      {"missing", R"({"kind":"key","key":"k"})", R"({"kind":"key","key":"k"})"},
      {"null", R"({"kind":"key","key":"k","params":null})", R"({"kind":"key","key":"k"})"},
      {"empty", R"({"kind":"key","key":"k","params":{}})", R"({"kind":"key","key":"k","params":{}})"},
      {"filled", R"({"params":{"b":"2","a":"1"},"key":"k","kind":"key"})",
       R"({"kind":"key","key":"k","params":{"a":"1","b":"2"}})"},
      {"array, null params", R"(["key","k",null])", R"({"kind":"key","key":"k"})"},
      {"array, empty params", R"(["key","k",{}])", R"({"kind":"key","key":"k","params":{}})"},
      {"array without params", R"(["key","k"])", R"({"kind":"key","key":"k"})"},
      {"a number as a parameter", R"({"kind":"key","key":"k","params":{"a":1}})", "error: invalid type: integer `1`"},
      {"params as a list", R"({"kind":"key","key":"k","params":[]})", "error: invalid type"},
      {"array without key", R"(["key"])", "error: invalid length 0, expected struct variant FormText::Key with 2 elements"},
      {"array too long", R"(["key","k",{},1])", "error: invalid length"},
      {"raw array without text", R"(["raw"])", "error: invalid length 0, expected struct variant FormText::Raw with 1 element"},
      {"tag by position", R"({"kind":1,"text":"Opis"})", R"({"kind":"raw","text":"Opis"})"},
      {"array tag by position", R"([0,"k"])", R"({"kind":"key","key":"k"})"},
      {"position past the variants", R"({"kind":2,"text":"x"})", "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = round_trip<FormText>(c.text);
    // Failures are compared by their beginning only, since several cases list just the start of
    // the message.
    if (c.written.starts_with("error: ")) {
      EXPECT_TRUE(written.starts_with(c.written)) << written;
    } else {
      EXPECT_EQ(written, c.written);
    }
  }
  // Read from text: the same, and a name given twice inside params keeps the later value.
  auto empty = json::read<FormText>(std::string_view(R"({"kind":"key","key":"k","params":{}})"));
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(json::write_text(*empty), R"({"kind":"key","key":"k","params":{}})");
  auto null = json::read<FormText>(std::string_view(R"({"kind":"key","key":"k","params":null})"));
  ASSERT_TRUE(null) << null.error().message;
  // The written text cannot show this by itself, so the member is inspected: null leaves params
  // without a value, and not with an empty map.
  EXPECT_FALSE(std::get<FormTextKey>(*null).params.has_value());
  // From text the tag is a name only.
  EXPECT_FALSE(json::read<FormText>(std::string_view(R"({"kind":1,"text":"Opis"})")));
  // A parsed JSON object holds a name only once, so a repeated name can reach the reader only when
  // it reads straight from text.
  auto repeated = json::read<FormText>(std::string_view(R"({"kind":"key","key":"k","params":{"a":"1","a":"2"}})"));
  ASSERT_TRUE(repeated) << repeated.error().message;
  EXPECT_EQ(json::write_text(*repeated), R"({"kind":"key","key":"k","params":{"a":"2"}})");
}

TEST(DescriptionRecords, MarksAndCapsAreWrittenOnlyWhenSet) {
  // The false "bold" disappears and the true "italic" stays, so a mark that is not written counts
  // as not set.
  EXPECT_EQ(round_trip<DescriptionSection>(
                R"({"slots":[{"kind":"text","blocks":[{"kind":"heading","level":2,"spans":[]},)"
                R"({"kind":"paragraph","spans":[{"text":"a","bold":false,"italic":true}]}]},{"kind":"image","url":"u"}]})"),
            R"({"slots":[{"kind":"text","blocks":[{"kind":"heading","level":2,"spans":[]},)"
            R"({"kind":"paragraph","spans":[{"text":"a","italic":true}]}]},{"kind":"image","url":"u"}]})");
  // A paragraph is read without a level, as above, but a heading is not.
  EXPECT_TRUE(round_trip<DescriptionSection>(R"({"slots":[{"kind":"text","blocks":[{"kind":"heading","spans":[]}]}]})")
                  .starts_with("error: missing field `level`"));
  // The level is a whole number, so it is refused for its value and not for its type; 256 is the
  // first number that does not fit in eight unsigned bits.
  EXPECT_TRUE(round_trip<DescriptionSection>(
                  R"({"slots":[{"kind":"text","blocks":[{"kind":"heading","level":256,"spans":[]}]}]})")
                  .starts_with("error: invalid value"));
  // A null maxChars counts as not set and its key is left out, unlike the optional keys of the
  // schema, which are written as null.
  EXPECT_EQ(round_trip<DescriptionCaps>(R"({"blocks":["paragraph"],"marks":["bold"],"maxChars":null})"),
            R"({"blocks":["paragraph"],"marks":["bold"]})");
}

TEST(CatalogRecords, CardsQueriesAndProposals) {
  // Empty "eans" and empty "reasons" are both left out, so the written card does not tell an empty
  // list from a missing one.
  EXPECT_EQ(round_trip<CatalogProductCard>(R"({"id":"1","name":"Kubek","eans":[],"unverified":true,)"
                                           R"("proposal":{"id":"p","createdAt":"t","state":"partial","reasons":[]}})"),
            R"({"id":"1","name":"Kubek","unverified":true,"proposal":{"id":"p","createdAt":"t","state":"partial"}})");
  // Variant names are matched with their case: "accepted" is known and "Accepted" is not.
  EXPECT_TRUE(round_trip<CatalogProposalStatus>(R"({"id":"p","createdAt":"t","state":"Accepted"})")
                  .starts_with("error: unknown variant `Accepted`"));
  // A proposal's state may also come as its position: 0 pending, 1 accepted, 2 rejected, 3 partial.
  const std::vector<std::pair<std::string, std::string>> states = {
      {R"(0)", R"("pending")"},   {R"(1)", R"("accepted")"},        {R"(2)", R"("rejected")"},
      {R"(3)", R"("partial")"},   {R"("partial")", R"("partial")"}, {R"(4)", "error: invalid value: integer `4`"},
      {R"(-1)", "error: invalid type"}, {R"(1.0)", "error: invalid type"}, {R"(null)", "error: invalid type"},
  };
  // The state is pasted in as raw JSON, which is why the names in the table carry their own
  // quotes. The number 4 is a whole number past the last position and fails as a value, while -1,
  // 1.0 and null do not count as a position and fail by type.
  for (const auto& [state, written] : states) {
    SCOPED_TRACE(state);
    const auto read = round_trip<CatalogProposalStatus>(R"({"id":"p","createdAt":"t","state":)" + state + "}");
    if (written.starts_with("error: ")) {
      EXPECT_TRUE(read.starts_with(written)) << read;
    } else {
      EXPECT_EQ(read, R"({"id":"p","createdAt":"t","state":)" + written + "}");
    }
  }
  // The whole record may come as an array too, with the state as a position inside it; the reasons
  // may be left off the end.
  EXPECT_EQ(round_trip<CatalogProposalStatus>(R"(["p","t",2])"), R"({"id":"p","createdAt":"t","state":"rejected"})");
  // Inside a catalogue product control, as the front end sends the schema back.
  EXPECT_EQ(control_round_trip(R"({"kind":"catalogProduct","value":"1","product":{"id":"1","name":"Kubek",)"
                               R"("proposal":{"id":"p","createdAt":"t","state":3}}})"),
            R"({"kind":"catalogProduct","value":"1","product":{"id":"1","name":"Kubek",)"
            R"("proposal":{"id":"p","createdAt":"t","state":"partial"}}})");
  // The same out-of-range state that gave an exact message above now gives only the general one,
  // because the failure happens inside the untagged control.
  EXPECT_EQ(control_round_trip(R"({"kind":"catalogProduct","value":"1","product":{"id":"1","name":"Kubek",)"
                               R"("proposal":{"id":"p","createdAt":"t","state":4}}})"),
            "error: data did not match any variant of untagged enum OfferEditorControl");
  // Here a null categoryId and a missing page are both written as null; only the phrase is
  // required.
  EXPECT_EQ(round_trip<CatalogSearchQuery>(R"({"phrase":"kubek","categoryId":null})"),
            R"({"phrase":"kubek","categoryId":null,"page":null})");
  EXPECT_EQ(round_trip<CatalogSearchQuery>(R"({"categoryId":"1"})"), "error: missing field `phrase`");
}

TEST(OfferEditorRefreshRecord, ValuesMustBeAnObject) {
  // The values may be of different JSON kinds, here a string and a list, and the unknown key
  // "extra" is ignored.
  auto ok = json::read<OfferEditorRefresh>(nlohmann::json::parse(R"({"accountId":1,"path":"category.id","values":{"category.id":"5","x":[1]},"extra":1})"));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_FALSE(ok->offerId);
  EXPECT_EQ(ok->values.at("category.id"), "5");
  // An empty list is not taken for an empty object, even though neither holds anything.
  auto bad = json::read<OfferEditorRefresh>(nlohmann::json::parse(R"({"accountId":1,"path":"p","values":[]})"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("invalid type")) << bad.error().message;
}

}  // namespace
}  // namespace vestrano::offer_editor
