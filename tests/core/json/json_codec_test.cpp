/*
 * Exercises the codec that reads JSON text or a parsed nlohmann value into C++ types and writes
 * them back. The sample records, enums and unions come first, each registered by a macro after its
 * definition. The tests then feed tables of inputs through from_text or from_value, which return
 * either the rewritten JSON or "error: " and the message, so one expected string covers reading,
 * writing and failure. Messages are compared to the letter, including the line and column that
 * text input usually adds; the last tests compare the reader with nlohmann's own parser.
 */
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"

namespace vestrano::json_test {
namespace json = vestrano::json;
using json::Def;
using json::Nullable;
using json::Opt;
using json::Tri;

// ---------------------------------------------------------------------------
// Records used by the tables

struct Item {
  std::string sku;
  std::int64_t quantity = 0;
  friend bool operator==(const Item&, const Item&) = default;
};
// The order of the names matters: it is the order in which members are written and the order of
// the array form, so ["B",3] reads as sku B and quantity 3.
JSON_RECORD(Item, sku, quantity)

struct Card {
  std::string id;
  // A missing key and null both read as no value, and no value is written as null.
  std::optional<std::string> imageUrl;
  // Reads like the optional above, but the policy leaves the key out when there is no value.
  Opt<std::int64_t, json::OmitNone> limit;
  // A missing key gives the default, here an empty list, while null is an error. An empty list is
  // left out on writing, so "eans":[] does not survive a round trip.
  Def<std::vector<std::string>, json::OmitEmpty> eans;
  Def<bool, json::OmitFalse> unverified;
  // Keeps three states apart: a missing key is left out again, null is written as null, and a
  // value is written as itself.
  Tri<std::string> details;
  // The key has to be present although its value may be null, the reverse of a plain optional,
  // which may be absent.
  Nullable<std::string> unit;
  // A missing key leaves the initial 7, but null gives 0, the default of the integer type and not
  // of this member. The Always policy writes the key in both cases.
  Def<std::int64_t, json::Always, json::NullAsDefault> rank = 7;
};
JSON_RECORD(Card, id, imageUrl, limit, eans, unverified, details, unit, rank)

// An array form that may end early; `id` is required and so never left out.
struct Tail {
  std::string id;
  std::optional<std::string> note;
  Opt<std::int64_t, json::OmitNone> rank;
  Def<bool, json::OmitFalse> flag;
};
// Here ["a"] is enough, since the members after id may be left off the end of the array. Under
// plain JSON_RECORD the optional note would have to be there. Writing still produces the object
// form.
JSON_RECORD_SHORT_ARRAY(Tail, id, note, rank, flag)

struct Keyed {
  std::string from;
  std::string to;
  std::string type_;
  std::optional<std::string> dashed;
};
// A pair gives the JSON key where it differs from the member. The member's own name is then no key
// at all: "type_" is skipped as unknown and "type" is reported missing.
JSON_RECORD(Keyed, from, to, (type_, "type"), (dashed, "x-dashed"))

struct Widths {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0;
};
JSON_RECORD(Widths, u8, u16, u32, i32, i64, u64, f64)

struct Order {
  std::int64_t id = 0;
  Money amount;
  std::vector<Item> items;
  // std::map sorts its keys on writing. A repeated key is no error here, unlike in a record, and
  // the last value wins.
  std::map<std::string, std::int64_t> counts;
  std::optional<ShipmentChannel> channel;
  SortFilterStatus sort = SortFilterStatus::None;
};
JSON_RECORD(Order, id, amount, items, counts, channel, sort)

struct Filter {
  std::string query;
  // Holds whatever JSON stands there, objects, lists or plain numbers. nlohmann::json sorts object
  // keys, so their original order is lost.
  nlohmann::json values;
};
// Refuses the array form that JSON_RECORD accepts, so ["q",{}] is an error even though it has the
// right two members.
JSON_RECORD_OBJECT_ONLY(Filter, query, values)

struct Ordered {
  // ordered_json keeps keys in the order they were read, so z, a, m comes back as z, a, m.
  nlohmann::ordered_json raw;
};
JSON_RECORD(Ordered, raw)

enum class Status { Active, OnHold, Unknown };
// The second argument names the catch-all: a text that matches no entry becomes Unknown instead of
// failing. The text itself is not kept, so "whatever" is written back as "unknown".
JSON_ENUM_OTHER(Status, Unknown, (Active, "active"), (OnHold, "on-hold"), (Unknown, "unknown"))

enum class Pay { Prepaid, Postpaid };
JSON_ENUM(Pay, (Prepaid, "PREPAID"), (Postpaid, "POSTPAID"))

enum class Single { Kilograms };
// One, two and three or more entries give differently worded messages: expected `A`, expected `A`
// or `B`, expected one of `A`, `B`, `C`. This enum covers the first form, Pay the second and Place
// the third.
JSON_ENUM(Single, (Kilograms, "KILOGRAMS"))

// A tagged union with the tag `kind`.
struct Door {
  std::string street;
  std::optional<std::string> flat;
};
JSON_RECORD(Door, street, flat)
struct Point {
  std::string pointId;
  Def<bool, json::OmitFalse> locker;
};
JSON_RECORD(Point, pointId, locker)
struct Nowhere {};
// A record without members still takes an object with unknown keys and drops them, so
// {"kind":"nowhere","x":1} is written as {"kind":"nowhere"}.
JSON_RECORD(Nowhere)
using Place = std::variant<Door, Point, Nowhere>;
// Tag texts are matched to the alternatives of the variant by position, so the two lists have to
// be reordered together. Position counts for input too: a parsed value may carry 0, 1 or 2 as its
// tag.
JSON_TAGGED_UNION(Place, "kind", "door", "point", "nowhere")

struct Parcel {
  std::string id;
  Place place;
};
JSON_RECORD(Parcel, id, place)

// A tagged union with another tag name.
struct Manual {
  std::string trackingNumber;
};
JSON_RECORD(Manual, trackingNumber)
struct Carrier {
  std::string service;
};
JSON_RECORD(Carrier, service)
using SendParams = std::variant<Manual, Carrier>;
JSON_TAGGED_UNION(SendParams, "mode", "manual", "carrier")

// A union whose last alternative is any generic control.
struct TextControl {
  std::optional<std::string> value;
};
JSON_RECORD(TextControl, value)
struct ToggleControl {
  bool value = false;
};
JSON_RECORD(ToggleControl, value)
using FormControl = std::variant<TextControl, ToggleControl>;
// This union has the same tag name as EditorControl below, which lets it serve there as the last
// alternative and read the tag for itself.
JSON_TAGGED_UNION(FormControl, "kind", "text", "boolean")

struct NumberUnit {
  std::optional<double> value;
  // Required, unlike its neighbours: a numberUnit without units does not read, which the fallback
  // table relies on for one of its failures.
  std::vector<std::string> units;
  Opt<double, json::OmitNone> min;
};
JSON_RECORD(NumberUnit, value, units, min)
struct TreeControl {
  std::optional<std::string> value;
  Def<std::vector<std::string>, json::OmitEmpty> nodes;
};
JSON_RECORD(TreeControl, value, nodes)
struct EditorControl : std::variant<NumberUnit, TreeControl, FormControl> {
  using variant::variant;
};
// Two tag texts stand against three alternatives. Tags other than these are left to the last one,
// FormControl, which looks at the same object again. Whatever goes wrong inside, the caller sees
// one message that no variant matched, not the inner cause.
JSON_TAGGED_UNION_FALLBACK(EditorControl, "kind", "numberUnit", "tree")

struct Field {
  std::string path;
  EditorControl control;
};
JSON_RECORD(Field, path, control)

// Own texts in failure messages, and an optional list left out when empty.
struct DoorPlace {
  std::string street;
  // Null and an empty list both lead to the key being left out, since the policy looks at
  // emptiness and not just at presence.
  Opt<std::vector<std::string>, json::OmitEmpty> notes;
};
// The given text replaces "struct DoorPlace" in messages about a wrong type or length.
JSON_RECORD_NAMED(DoorPlace, "struct variant Place::Door", street, notes)

// A recursive record.
struct Node {
  std::string label;
  // Node is still incomplete at this point. std::vector allows that for its element type; a Node
  // held directly could not be declared here.
  Def<std::vector<Node>, json::OmitEmpty> children;
};
JSON_RECORD(Node, label, children)

// Untagged unions.
struct ServiceValue : std::variant<bool, std::string> {
  using variant::variant;
};
// With no tag to go by, the JSON type decides: true is the bool and "true" stays a string. Numbers
// and null fit neither alternative.
JSON_UNTAGGED_UNION(ServiceValue)

struct Box {
  double size = 0;
};
JSON_RECORD(Box, size)
struct Sides {
  double length = 0;
  double width = 0;
};
JSON_RECORD(Sides, length, width)
struct Limit : std::variant<Box, Sides> {
  using variant::variant;
};
// The required keys tell the two apart: Box needs size, Sides needs length and width. {"width":2}
// satisfies neither and fails as a whole.
JSON_UNTAGGED_UNION(Limit)

struct Method {
  std::string id;
  std::optional<Limit> limit;
  // The enum's texts serve as the object's keys. An unknown key such as "COD" fails with the
  // enum's own message instead of being skipped.
  std::map<Pay, std::int64_t> counts;
};
JSON_RECORD(Method, id, limit, counts)

// Flattened members.
struct PickupSlot {
  std::string id;
  std::string date;
};
JSON_RECORD(PickupSlot, id, date)
struct DatesParams {
  ShipmentChannel channel;
  std::string serviceId;
};
JSON_RECORD(DatesParams, channel, serviceId)
struct OrderPickup {
  PickupSlot slot;
  // The members of DatesParams stand beside slot in the same object; no key named params exists.
  // On writing they appear at this member's place, after slot.
  json::Flatten<DatesParams> params;
};
// With a flattened member the record takes the object form alone: an array is refused as a
// sequence, even one that starts with a valid slot.
JSON_RECORD(OrderPickup, slot, params)

struct ByIds {
  std::vector<std::string> shipmentIds;
};
JSON_RECORD(ByIds, shipmentIds)
struct Summary {
  std::string declaration;
};
JSON_RECORD(Summary, declaration)
using Selection = std::variant<ByIds, Summary>;
JSON_TAGGED_UNION(Selection, "mode", "shipments", "summary")
struct InputValues {
  std::map<std::string, std::string> orderValues;
  // Flattens a whole tagged union, so its tag "mode" and the members of the chosen alternative lie
  // next to orderValues.
  json::Flatten<Selection> selection;
};
JSON_RECORD(InputValues, orderValues, selection)

struct WithRest {
  std::string id;
  // A flattened map collects the keys that no other member took. They are written after id in
  // sorted order, whatever order they came in.
  json::Flatten<std::map<std::string, nlohmann::json>> rest;
};
JSON_RECORD(WithRest, id, rest)

// A type with its own codec: a decimal carried as a JSON string.
struct Decimal {
  std::string digits;
};
}  // namespace vestrano::json_test

// A specialization has to stand in a namespace that encloses Codec, so json_test is closed before
// it and reopened after. It also has to come before InvoiceLine is registered, because the code
// for that record uses it.
template <>
struct vestrano::json::Codec<vestrano::json_test::Decimal> {
  // Returns false once a failure has been reported to the reader, and true after filling the
  // output. The second argument of read_string is the phrase that follows "expected" when the
  // value is no string.
  static bool read(Reader& r, vestrano::json_test::Decimal& out) {
    std::string_view s;
    if (!r.read_string(s, "a decimal text")) return false;
    // Refuses an empty text and characters other than digits, minus and point: "1,5" fails because
    // of its comma. fail_here adds the reader's position to the message.
    if (s.empty() || s.find_first_not_of("-0123456789.") != std::string_view::npos)
      return r.fail_here("invalid decimal: " + std::string(s));
    // The output is touched after both checks have passed. assign copies the characters, so the
    // record does not depend on the view.
    out.digits.assign(s);
    return true;
  }
  // Written as a JSON string, the digits come back exactly: "12.50" keeps its last zero, which a
  // number would lose.
  static void write(Writer& w, const vestrano::json_test::Decimal& v) { w.string(v.digits); }
};

namespace vestrano::json_test {
struct InvoiceLine {
  Decimal net;
  // The codec is found for list elements as well as for a direct member.
  std::vector<Decimal> rates;
};
JSON_RECORD(InvoiceLine, net, rates)

// ---------------------------------------------------------------------------
// Helpers

struct Case {
  // A C string ends at its first NUL, so inputs that contain one are tested apart from these
  // tables.
  const char* input;
  const char* expected;  // written form after reading, or "error: <message>"
};

// Reads the text straight into T and writes it back. The result is compared as one string, so a
// row checks the reader and the writer together.
template <class T>
std::string from_text(std::string_view text) {
  auto r = json::read<T>(text);
  if (!r) return "error: " + r.error().message;
  return json::write_text(*r);
}

// Goes through nlohmann's parser first, so the codec sees a finished tree, which has no positions
// to report. That parser throws on bad syntax, so inputs have to be valid JSON.
template <class T>
std::string from_value(std::string_view text) {
  auto r = json::read<T>(nlohmann::json::parse(text));
  if (!r) return "error: " + r.error().message;
  return json::write_text(*r);
}

// EXPECT_EQ does not stop the loop: the remaining rows still run after a mismatch, and the input
// is printed to tell them apart.
template <class T>
void check_text(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(from_text<T>(c.input), c.expected) << "input: " << c.input;
}

template <class T>
void check_value(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(from_value<T>(c.input), c.expected) << "input: " << c.input;
}

// ---------------------------------------------------------------------------
// Shared records

TEST(JsonSharedRecords, Money) {
  // The rows stand on the limits of int64: 9223372036854775807 reads, one more is refused.
  // Floating forms are refused even when whole, and 5e0 is reported as 5.0. Columns count from 1
  // and point at the last character read: in the row with 12.0 the number fills columns 16 to 19.
  check_text<Money>({
      {R"({"currency":"PLN","amountMinor":-500})", R"({"amountMinor":-500,"currency":"PLN"})"},
      {R"({"amountMinor":9223372036854775807,"currency":"EUR"})", R"({"amountMinor":9223372036854775807,"currency":"EUR"})"},
      {R"({"amountMinor":-9223372036854775808,"currency":"EUR"})", R"({"amountMinor":-9223372036854775808,"currency":"EUR"})"},
      {R"({"amountMinor":9223372036854775808,"currency":"EUR"})",
       "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 34"},
      {R"({"amountMinor":12.0,"currency":"PLN"})", "error: invalid type: floating point `12.0`, expected i64 at line 1 column 19"},
      {R"({"amountMinor":5e0,"currency":"PLN"})", "error: invalid type: floating point `5.0`, expected i64 at line 1 column 18"},
      {R"({"amountMinor":"5","currency":"PLN"})", R"(error: invalid type: string "5", expected i64 at line 1 column 18)"},
      {R"({"amountMinor":5,"currency":5})", "error: invalid type: integer `5`, expected a string at line 1 column 29"},
      {R"({})", "error: missing field `amountMinor` at line 1 column 2"},
      {R"({"currency":"PLN"})", "error: missing field `amountMinor` at line 1 column 18"},
      {R"({"amountMinor":1})", "error: missing field `currency` at line 1 column 17"},
      {R"([5,"PLN"])", R"({"amountMinor":5,"currency":"PLN"})"},
      {R"(null)", "error: invalid type: null, expected struct Money at line 1 column 4"},
  });
}

TEST(JsonSharedRecords, ShipmentChannel) {
  check_text<ShipmentChannel>({
      {R"({"platform":"allegro","account":"shop","extra":[1,{"a":null}]})", R"({"platform":"allegro","account":"shop"})"},
      {R"(["allegro","shop"])", R"({"platform":"allegro","account":"shop"})"},
      {R"({"platform":"","account":""})", R"({"platform":"","account":""})"},
      {R"("allegro:shop")", R"(error: invalid type: string "allegro:shop", expected struct ShipmentChannel at line 1 column 14)"},
      {R"(["allegro"])", "error: invalid length 1, expected struct ShipmentChannel with 2 elements at line 1 column 11"},
      {R"(["allegro","shop","x"])", "error: trailing characters at line 1 column 19"},
      {R"(["allegro",5])", "error: invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"platform":"allegro"})", "error: missing field `account` at line 1 column 22"},
      // The integration travels in the object form alone; the array form stays two members long.
      {R"({"platform":"allegro","account":"shop","integrationId":9})", R"({"platform":"allegro","account":"shop","integrationId":9})"},
      {R"({"integrationId":null,"platform":"allegro","account":"shop"})", R"({"platform":"allegro","account":"shop"})"},
      {R"({"platform":"allegro","account":"shop","integrationId":"9"})", R"(error: invalid type: string "9", expected i64 at line 1 column 58)"},
      {R"(["allegro","shop",9])", "error: trailing characters at line 1 column 19"},
  });
  // The value reader knows the length of the array beforehand and reports length 3. The text
  // reader meets the surplus element first and reports trailing characters at column 19, where
  // that element begins.
  check_value<ShipmentChannel>({
      {R"({"platform":"allegro","account":"shop","integrationId":9})", R"({"platform":"allegro","account":"shop","integrationId":9})"},
      {R"(["allegro","shop",9])", "error: invalid length 3, expected fewer elements in array"},
      {R"(["allegro","shop"])", R"({"platform":"allegro","account":"shop"})"},
      {R"(["allegro","shop","x"])", "error: invalid length 3, expected fewer elements in array"},
      {R"(["allegro"])", "error: invalid length 1, expected struct ShipmentChannel with 2 elements"},
      {R"("allegro")", R"(error: invalid type: string "allegro", expected struct ShipmentChannel)"},
  });
}

TEST(JsonSharedRecords, SortFilterStatusAndRanges) {
  // Besides a plain string, an enum value may be an object with a single key whose value is null.
  // It is written back as the string.
  check_text<SortFilterStatus>({
      {R"("None")", R"("None")"},
      {R"("Up")", R"("Up")"},
      {R"({"Down": null})", R"("Down")"},
      {R"("down")", "error: unknown variant `down`, expected one of `None`, `Down`, `Up` at line 1 column 6"},
      {R"({"Down": 1})", "error: invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"Down":null,"Up":null})", "error: expected value at line 1 column 12"},
      {R"(5)", "error: expected value at line 1 column 1"},
  });
  // The two readers turn down the same inputs in different words here, so the rows cannot be
  // shared with the text table.
  check_value<SortFilterStatus>({
      {R"({"Down": null})", R"("Down")"},
      {R"({"Down":null,"Up":null})", "error: invalid value: map, expected map with a single key"},
      {R"(5)", "error: invalid type: integer `5`, expected string or map"},
  });
  // The first row has from later than to and still reads: the codec does not compare the two
  // dates.
  check_text<DashboardOrderHoursParams>({
      {R"({"from":"2026-05-02","to":"2026-05-01"})", R"({"from":"2026-05-02","to":"2026-05-01"})"},
      {R"({"to":"2026-05-01"})", "error: missing field `from` at line 1 column 19"},
  });
  EXPECT_EQ(from_text<DeliveryWindow>(R"(["09:00","17:00"])"), R"({"from":"09:00","to":"17:00"})");
}

// ---------------------------------------------------------------------------
// Presence rules

TEST(JsonPresence, MissingNullAndValues) {
  check_text<Card>({
      // Only the required keys: optional written as null, omitted ones left out.
      {R"({"id":"a","unit":null})", R"({"id":"a","imageUrl":null,"unit":null,"rank":7})"},
      {R"({"id":"a","imageUrl":null,"limit":null,"details":null,"unit":"kg","rank":null})",
       R"({"id":"a","imageUrl":null,"details":null,"unit":"kg","rank":0})"},
      {R"({"id":"a","imageUrl":"u","limit":3,"eans":["1"],"unverified":true,"details":"d","unit":"kg","rank":2})",
       R"({"id":"a","imageUrl":"u","limit":3,"eans":["1"],"unverified":true,"details":"d","unit":"kg","rank":2})"},
      {R"({"id":"a","unit":null,"eans":[],"unverified":false})", R"({"id":"a","imageUrl":null,"unit":null,"rank":7})"},
      // Defaults refuse null.
      {R"({"id":"a","unit":null,"eans":null})", "error: invalid type: null, expected a sequence at line 1 column 33"},
      {R"({"id":"a","unit":null,"unverified":null})", "error: invalid type: null, expected a boolean at line 1 column 39"},
      // Required but nullable must be present.
      {R"({"id":"a"})", "error: missing field `unit` at line 1 column 10"},
      // Required keys never take null.
      {R"({"id":null,"unit":null})", "error: invalid type: null, expected a string at line 1 column 10"},
  });
}

TEST(JsonPresence, ArrayFormAndDefaults) {
  // The length in the second row is not the number of elements given, which is 3. Elements 3 and
  // 4, eans and unverified, are filled from their defaults, and details at index 5 cannot be, so
  // the message says 5. In the third row imageUrl at index 1 stops it at once, although the object
  // form may leave that key out.
  check_text<Card>({
      // Trailing members with defaults may be left off; others must be there.
      {R"(["a",null,null,["e"],true,"d","kg"])", R"({"id":"a","imageUrl":null,"eans":["e"],"unverified":true,"details":"d","unit":"kg","rank":7})"},
      {R"(["a",null,null])", "error: invalid length 5, expected struct Card with 8 elements at line 1 column 15"},
      {R"(["a"])", "error: invalid length 1, expected struct Card with 8 elements at line 1 column 5"},
  });
  // The array is refused as soon as it is seen, so the text reader reports column 0, the position
  // before the opening bracket.
  EXPECT_EQ(from_text<Filter>(R"(["q",{}])"), "error: invalid type: sequence, expected struct Filter at line 1 column 0");
  EXPECT_EQ(from_value<Filter>(R"(["q",{}])"), "error: invalid type: sequence, expected struct Filter");
}

TEST(JsonPresence, ShortArrayForm) {
  const std::vector<Case> cases = {
      {R"(["a"])", R"({"id":"a","note":null})"},
      {R"(["a","n"])", R"({"id":"a","note":"n"})"},
      {R"(["a",null,3,true])", R"({"id":"a","note":null,"rank":3,"flag":true})"},
      {R"({"id":"a","rank":3})", R"({"id":"a","note":null,"rank":3})"},
      {R"(["a",null,"3"])", "error: invalid type: string \"3\", expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string text = from_text<Tail>(c.input);
    const std::string expected = c.expected;
    // Compares just the start, because the failing row gives its message without a position while
    // the text reader appends one.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Positions aside, the value reader agrees.
    EXPECT_EQ(from_value<Tail>(c.input), text.substr(0, text.find(" at line ")));
  }
  // A required member still has to be there, and the array cannot grow.
  EXPECT_EQ(from_text<Tail>("[]"), "error: invalid length 0, expected struct Tail with 4 elements at line 1 column 2");
  // The fifth element begins at column 19. The value reader, which has counted the whole array,
  // reports length 5 for the same input.
  EXPECT_EQ(from_text<Tail>(R"(["a",null,1,false,5])"), "error: trailing characters at line 1 column 19");
  EXPECT_EQ(from_value<Tail>(R"(["a",null,1,false,5])"),
            "error: invalid length 5, expected fewer elements in array");
}

TEST(JsonPresence, NamedRecordAndOptionalListPolicy) {
  check_text<DoorPlace>({
      {R"({"street":"s","notes":[]})", R"({"street":"s"})"},
      {R"({"street":"s","notes":null})", R"({"street":"s"})"},
      {R"({"street":"s","notes":["n"]})", R"({"street":"s","notes":["n"]})"},
      {R"(1)", "error: invalid type: integer `1`, expected struct variant Place::Door at line 1 column 1"},
      {R"([])", "error: invalid length 0, expected struct variant Place::Door with 2 elements at line 1 column 2"},
  });
  // Plain tagged unions also take the array form: the tag first, then the members.
  EXPECT_EQ(from_text<Place>(R"(["door","s",null])"), R"({"kind":"door","street":"s","flat":null})");
  // In an array the tag is element 0, so an empty one lacks the tag rather than a member. In the
  // next check the tag is present and the length 0 counts the members after it.
  EXPECT_EQ(from_text<Place>(R"([])"), "error: missing field `kind` at line 1 column 2");
  EXPECT_EQ(from_text<Place>(R"(["door"])"), "error: invalid length 0, expected struct Door with 2 elements");
  EXPECT_EQ(from_text<Place>(R"(["door",5,null])"), "error: invalid type: integer `5`, expected a string");
  EXPECT_EQ(from_text<Place>(R"(["door","s",null,])"), "error: trailing comma at line 1 column 18");
}

TEST(JsonPresence, TriStateRoundTrip) {
  auto missing = json::read<Card>(R"({"id":"a","unit":null})");
  auto null = json::read<Card>(R"({"id":"a","unit":null,"details":null})");
  auto value = json::read<Card>(R"({"id":"a","unit":null,"details":"x"})");
  // Fatal on purpose: the lines below dereference all three results.
  ASSERT_TRUE(missing && null && value);
  EXPECT_TRUE(missing->details.is_missing());
  EXPECT_TRUE(null->details.is_null());
  ASSERT_TRUE(value->details.has_value());
  EXPECT_EQ(value->details.value(), "x");
  // The null state has to survive writing and reading; if it were left out on writing, it would
  // come back as missing.
  auto back = json::read<Card>(json::write_text(*null));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->details.is_null());
}

TEST(JsonPresence, KeysAndDuplicates) {
  check_text<Keyed>({
      {R"({"type":"t","to":"b","from":"a","x-dashed":"d"})", R"({"from":"a","to":"b","type":"t","x-dashed":"d"})"},
      {R"({"from":"a","to":"b"})", "error: missing field `type` at line 1 column 21"},
      {R"({"from":"a","to":"b","type_":"t"})", "error: missing field `type` at line 1 column 33"},
      {R"({"from":"a","from":"b"})", "error: duplicate field `from` at line 1 column 18"},
      {"{\"from\":\"a\",\n  \"from\" :\"b\"}", "error: duplicate field `from` at line 2 column 9"},
      {R"({"fr\u006fm":"a","to":"b","type":"t"})", R"({"from":"a","to":"b","type":"t","x-dashed":null})"},
      // Unknown keys are skipped, repeated or not, but their values must be JSON.
      {R"({"z":1,"z":2,"from":"a","to":"b","type":"t"})", R"({"from":"a","to":"b","type":"t","x-dashed":null})"},
      {R"({"z":[1,],"from":"a","to":"b","type":"t"})", "error: trailing comma at line 1 column 9"},
  });
}

// ---------------------------------------------------------------------------
// Numbers

TEST(JsonNumbers, Widths) {
  // The %s slots take raw JSON, so a row can put a boolean or a quoted string where a number
  // belongs. The fixed zeros for u16 and i64 keep the columns easy to count.
  const char* base = R"({"u8":%s,"u16":0,"u32":%s,"i32":%s,"i64":0,"u64":%s,"f64":%s})";
  auto make = [&](const char* u8, const char* u32, const char* i32, const char* u64, const char* f64) {
    char buf[256];
    std::snprintf(buf, sizeof buf, base, u8, u32, i32, u64, f64);
    return from_text<Widths>(buf);
  };
  // These are the largest u8, u32 and u64 and the smallest i32. The whole number 5 is accepted for
  // a double and written as 5.0.
  EXPECT_EQ(make("255", "4294967295", "-2147483648", "18446744073709551615", "5"),
            R"({"u8":255,"u16":0,"u32":4294967295,"i32":-2147483648,"i64":0,"u64":18446744073709551615,"f64":5.0})");
  EXPECT_EQ(make("256", "0", "0", "0", "0"), "error: invalid value: integer `256`, expected u8 at line 1 column 9");
  EXPECT_EQ(make("0", "-1", "0", "0", "0"), "error: invalid value: integer `-1`, expected u32 at line 1 column 24");
  EXPECT_EQ(make("0", "4294967296", "0", "0", "0"),
            "error: invalid value: integer `4294967296`, expected u32 at line 1 column 32");
  EXPECT_EQ(make("0", "0", "2147483648", "0", "0"),
            "error: invalid value: integer `2147483648`, expected i32 at line 1 column 40");
  // One past the largest u64 no longer fits an integer and is taken as a double, so the message
  // speaks of a wrong type and not of a value out of range, as it does for u8 and u32.
  EXPECT_EQ(make("0", "0", "0", "18446744073709551616", "0"),
            "error: invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 66");
  // Integers have no negative zero, so -0 is read as the double -0.0 and refused for an integer
  // member.
  EXPECT_EQ(make("-0", "0", "0", "0", "0"), "error: invalid type: floating point `-0.0`, expected u8 at line 1 column 8");
  EXPECT_EQ(make("true", "0", "0", "0", "0"), "error: invalid type: boolean `true`, expected u8 at line 1 column 10");
  EXPECT_EQ(make("0", "0", "0", "0", "\"1.5\""),
            R"(error: invalid type: string "1.5", expected f64 at line 1 column 59)");
  // The largest double is about 1.8e308. A number beyond it is an error in the text and does not
  // turn into infinity.
  EXPECT_EQ(make("0", "0", "0", "0", "1e400"), "error: number out of range at line 1 column 59");
  EXPECT_EQ(make("0", "0", "0", "0", "-1.5e-3"),
            R"({"u8":0,"u16":0,"u32":0,"i32":0,"i64":0,"u64":0,"f64":-0.0015})");
}

TEST(JsonNumbers, FromValue) {
  // The parsed tree remembers whether a number was an integer or a double, so 1.0 is refused for
  // u8 while 7 is accepted for f64.
  check_value<Widths>({
      {R"({"u8":1,"u16":2,"u32":3,"i32":-4,"i64":-5,"u64":6,"f64":7})",
       R"({"u8":1,"u16":2,"u32":3,"i32":-4,"i64":-5,"u64":6,"f64":7.0})"},
      {R"({"u8":1.0,"u16":2,"u32":3,"i32":-4,"i64":-5,"u64":6,"f64":7})", "error: invalid type: floating point `1.0`, expected u8"},
      {R"({"u8":1,"u16":2,"u32":-3,"i32":-4,"i64":-5,"u64":6,"f64":7})", "error: invalid value: integer `-3`, expected u32"},
  });
}

TEST(JsonNumbers, WrittenFloats) {
  struct Case2 {
    double v;
    const char* text;
  };
  // JSON has no form for infinity or NaN, so both become null. Whole doubles keep a fraction, as
  // in 30.0, and so read back as doubles.
  for (auto [v, text] : std::vector<Case2>{{30.0, "30.0"},
                                           {0.1, "0.1"},
                                           {-2.5, "-2.5"},
                                           {1e100, "1e+100"},
                                           {0.0, "0.0"},
                                           {std::numeric_limits<double>::infinity(), "null"},
                                           {std::nan(""), "null"}}) {
    EXPECT_EQ(json::write_text(v), text);
    EXPECT_EQ(json::to_value(v).dump(), text);
  }
}

// ---------------------------------------------------------------------------
// Strings, nesting and values

TEST(JsonStrings, EscapesAndUnicode) {
  std::string s = "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \"g\xc4\x99\xc5\x9bl\xc4\x85\" / \\ \n\t\r\b\f\x01\x1f";
  std::string text = json::write_text(s);
  EXPECT_EQ(text, "\"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \\\"g\xc4\x99\xc5\x9bl\xc4\x85\\\" / \\\\ \\n\\t\\r\\b\\f\\u0001\\u001f\"");
  EXPECT_EQ(text, json::to_value(s).dump());
  EXPECT_EQ(json::read<std::string>(text).value(), s);
  // The two escapes are a surrogate pair and form one character: 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600, four bytes in UTF-8.
  EXPECT_EQ(json::read<std::string>(R"("\ud83d\ude00\u0105")").value(), "\xf0\x9f\x98\x80\xc4\x85");
  // The literal is split because \xffb would be read as one longer hex escape. The writer replaces
  // the broken byte, whereas the reader refuses it in the last check of this test.
  EXPECT_EQ(json::write_text(std::string("a\xff" "b")), "\"a\xef\xbf\xbd" "b\"");
  EXPECT_EQ(from_text<std::string>("\"a\x01\""), "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3");
  EXPECT_EQ(from_text<std::string>(R"("\x")"), "error: invalid escape at line 1 column 3");
  EXPECT_EQ(from_text<std::string>("\"abc"), "error: EOF while parsing a string at line 1 column 4");
  EXPECT_EQ(from_text<std::string>("\"a\xff\""), "error: invalid unicode code point at line 1 column 4");
}

// Plain text is scanned eight bytes at a time: every kind of byte that needs
// a look, at every place in and across those words, is written as when the
// text is read byte by byte (nlohmann's writer), a broken sequence as U+FFFD.
TEST(JsonStrings, EveryByteThatNeedsALookIsFoundWhereverItSits) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::vector<std::string> specials = {"\"", "\\", std::string(1, '\0'), "\x01", "\n", "\x1f", "\x7f", " ", "/",
                                             "\xc4\x85", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  // The lengths lie around multiples of eight: empty, just under, at and just over one word, two
  // words, and longer texts with a remainder. The inner loop includes at == length, which puts the
  // special byte at the very end.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 36u})
    for (std::size_t at = 0; at <= length; ++at)
      for (const auto& special : specials) {
        std::string text = plain.substr(0, at) + special + plain.substr(at, length - at);
        SCOPED_TRACE(::testing::Message() << "length " << length << " at " << at << " byte " << int(special[0]));
        EXPECT_EQ(json::write_text(text), nlohmann::json(text).dump());
        // A broken sequence: a lone lead byte, and a lead byte cut off by the end.
        std::string broken = plain.substr(0, at) + "\xff" + plain.substr(at, length - at);
        // The expected text is put together by hand here, so this check does not lean on
        // nlohmann's way of replacing broken bytes.
        EXPECT_EQ(json::write_text(broken),
                  "\"" + plain.substr(0, at) + "\xef\xbf\xbd" + plain.substr(at, length - at) + "\"");
        // The text stops right after a two-byte lead. The scan must not look for the second byte
        // past the end, and writes one U+FFFD.
        EXPECT_EQ(json::write_text(plain.substr(0, at) + "\xc4"), "\"" + plain.substr(0, at) + "\xef\xbf\xbd\"");
      }
}

TEST(JsonStrings, FoundStringsAreQuoted) {
  // The found string is shown with its escapes restored. Column 8 counts the characters of the
  // source, quotes and backslashes included, not the four characters they decode to.
  EXPECT_EQ(from_text<std::int64_t>(R"("a\"b\n")"), R"(error: invalid type: string "a\"b\n", expected i64 at line 1 column 8)");
}

TEST(JsonSyntax, Errors) {
  // Syntax errors come before complaints about the record: {"id":1,} reports the trailing comma
  // although amount and other keys are missing too. Columns start again after a line break, as the
  // last row shows.
  check_text<Order>({
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {"{", "error: EOF while parsing an object at line 1 column 1"},
      {R"({"id" 1})", "error: expected `:` at line 1 column 7"},
      {R"({"id":1 "x":2})", "error: expected `,` or `}` at line 1 column 9"},
      {R"({"id":1,})", "error: trailing comma at line 1 column 9"},
      {R"({"id":tru})", "error: expected ident at line 1 column 10"},
      {R"({"id":01})", "error: invalid number at line 1 column 8"},
      {R"({1:2})", "error: key must be a string at line 1 column 2"},
      {"{\"id\":1,\n\"amount\":{\"amountMinor\":1,\"currency\":\"PLN\"},\"items\":[],\"counts\":{},\"sort\":\"Up\"} x",
       "error: trailing characters at line 2 column 81"},
  });
}

// nlohmann's reader stops at a NUL byte as at the end of the input; a NUL is
// never JSON text, so whatever follows the value, it is trailing garbage.
TEST(JsonSyntax, ANulByteAfterTheValueIsTrailingGarbage) {
  using namespace std::string_literals;
  // The s suffix builds the std::string from the literal's full length. A plain literal would end
  // at the NUL, and the test would see just the valid 1.
  EXPECT_EQ(from_text<std::int64_t>("1\0"s), "error: trailing characters at line 1 column 2");
  EXPECT_EQ(from_text<nlohmann::json>("{}\0garbage"s), "error: trailing characters at line 1 column 3");
  // Hides the outer Case inside this test: the input has to be a std::string here, since a char
  // pointer would lose what follows a NUL.
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {"1", true},           {" [1, {\"a\": null}]\n", true}, {"1\0"s, false},
      {"1\0garbage"s, false}, {"{}\0{}"s, false},            {"\0"s, false},
      {"\"a\0\""s, false},   {"1 x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    // parse_value_text signals failure with a discarded value, so the flag is compared with the
    // opposite of is_discarded.
    EXPECT_EQ(!json::parse_value_text(c.text).is_discarded(), c.read);
  }
}

TEST(JsonNesting, NestedRecordsListsAndMaps) {
  // Mixes the accepted forms in one text: items and channel in array form, an enum as an object,
  // and a map with b given twice, of which the value 3 stays.
  const char* full =
      R"({"id":1,"amount":{"amountMinor":250,"currency":"PLN"},"items":[{"sku":"A","quantity":2},["B",3]],)"
      R"("counts":{"b":2,"a":1,"b":3},"channel":["erli","x"],"sort":{"Up":null}})";
  EXPECT_EQ(from_text<Order>(full),
            R"({"id":1,"amount":{"amountMinor":250,"currency":"PLN"},"items":[{"sku":"A","quantity":2},{"sku":"B","quantity":3}],)"
            R"("counts":{"a":1,"b":3},"channel":{"platform":"erli","account":"x"},"sort":"Up"})");
  // A list or object of the wrong kind is reported one column before its bracket: in the third row
  // the brace stands at column 36 and the message says 35.
  check_text<Order>({
      // The first failing element fails the list, with its own message and position.
      {R"({"id":1,"amount":[1,"PLN"],"items":[{"sku":"A","quantity":1},{"sku":"B"}],"counts":{},"sort":"Up"})",
       "error: missing field `quantity` at line 1 column 72"},
      {R"({"id":1,"amount":{"amountMinor":1},"items":[],"counts":{},"sort":"Up"})",
       "error: missing field `currency` at line 1 column 34"},
      {R"({"id":1,"amount":[1,"PLN"],"items":{},"counts":{},"sort":"Up"})",
       "error: invalid type: map, expected a sequence at line 1 column 35"},
      {R"({"id":1,"amount":[1,"PLN"],"items":[],"counts":{"a":"1"},"sort":"Up"})",
       R"(error: invalid type: string "1", expected i64 at line 1 column 55)"},
      {R"({"id":1,"amount":[1,"PLN"],"items":[],"counts":{},"sort":"up"})",
       "error: unknown variant `up`, expected one of `None`, `Down`, `Up` at line 1 column 61"},
      // A missing key is reported after the other keys were read.
      {R"({"id":1,"items":[],"counts":{},"sort":"Up"})", "error: missing field `amount` at line 1 column 43"},
  });
  EXPECT_EQ(from_value<Order>(R"({"id":1,"items":[],"counts":{},"sort":"Up"})"), "error: missing field `amount`");
  // Going through a parsed value sorts the keys by name, whereas write_text keeps the order of
  // registration. That is why the expected text differs from the one above.
  EXPECT_EQ(json::to_value(json::read<Order>(full).value()).dump(),
            R"({"amount":{"amountMinor":250,"currency":"PLN"},"channel":{"account":"x","platform":"erli"},)"
            R"("counts":{"a":1,"b":3},"id":1,"items":[{"quantity":2,"sku":"A"},{"quantity":3,"sku":"B"}],"sort":"Up"})");
}

TEST(JsonValues, PassThrough) {
  // Inside a raw value a repeated key is no error: b is first a list and then true, and the later
  // one wins. The keys come out sorted.
  EXPECT_EQ(from_text<Filter>(R"({"query":"q","values":{"b":[1,2.5,null],"a":{"x":"y"},"b":true}})"),
            R"({"query":"q","values":{"a":{"x":"y"},"b":true}})");
  EXPECT_EQ(from_text<Filter>(R"({"query":"q","values":-7})"), R"({"query":"q","values":-7})");
  EXPECT_EQ(from_value<Filter>(R"({"query":"q","values":{"b":1,"a":2}})"), R"({"query":"q","values":{"a":2,"b":1}})");
  // Raw values are checked for syntax like the rest; the brace at column 26 stands where the list
  // needs another element.
  EXPECT_EQ(from_text<Filter>(R"({"query":"q","values":[1,}})"), "error: expected value at line 1 column 26");
  EXPECT_EQ(from_text<Ordered>(R"({"raw":{"z":1,"a":[true],"m":1.5}})"), R"({"raw":{"z":1,"a":[true],"m":1.5}})");
}

// ---------------------------------------------------------------------------
// Enumerations

TEST(JsonEnums, MessagesAndCatchAll) {
  // The object form is judged by the same names: an unknown key fails right after the key, at
  // column 6, before its null is read.
  check_text<Pay>({
      {R"("POSTPAID")", R"("POSTPAID")"},
      {R"("COD")", "error: unknown variant `COD`, expected `PREPAID` or `POSTPAID` at line 1 column 5"},
      {R"({"COD":null})", "error: unknown variant `COD`, expected `PREPAID` or `POSTPAID` at line 1 column 6"},
  });
  EXPECT_EQ(from_text<Single>(R"("GRAMS")"), "error: unknown variant `GRAMS`, expected `KILOGRAMS` at line 1 column 7");
  check_text<Status>({
      {R"("on-hold")", R"("on-hold")"},
      {R"("whatever")", R"("unknown")"},
      {R"({"other":null})", R"("unknown")"},
  });
  EXPECT_EQ(json::enum_text(Status::OnHold), "on-hold");
  // Looks up a text outside of JSON reading. Case counts, and an unknown text gives nullopt
  // instead of an error message.
  EXPECT_EQ(json::enum_from_text<Pay>("PREPAID"), Pay::Prepaid);
  EXPECT_EQ(json::enum_from_text<Pay>("prepaid"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Tagged unions

TEST(JsonTagged, TagAnywhereAndWrittenFirst) {
  // The tag may come after the members it governs, and is written first whatever its place in the
  // input. Names match by case, so Door is not door.
  check_text<Place>({
      {R"({"kind":"door","street":"Długa 1"})", R"({"kind":"door","street":"Długa 1","flat":null})"},
      {R"({"street":"Długa 1","flat":"2","kind":"door"})", R"({"kind":"door","street":"Długa 1","flat":"2"})"},
      {R"({"pointId":"KRA01","kind":"point","locker":true})", R"({"kind":"point","pointId":"KRA01","locker":true})"},
      {R"({"kind":"nowhere","x":1})", R"({"kind":"nowhere"})"},
      {R"({"street":"x"})", "error: missing field `kind` at line 1 column 14"},
      {R"({"kind":"Door","street":"x"})", "error: unknown variant `Door`, expected one of `door`, `point`, `nowhere` at line 1 column 14"},
      {R"({"kind":"door","kind":"door","street":"x"})", "error: duplicate field `kind` at line 1 column 21"},
      {R"({"kind":2})", "error: invalid type: integer `2`, expected variant identifier at line 1 column 9"},
      {R"("door")", R"(error: invalid type: string "door", expected internally tagged enum Place at line 1 column 6)"},
      // Failures inside the alternative carry no position of their own.
      {R"({"kind":"door"})", "error: missing field `street`"},
      {R"({"kind":"point","pointId":5})", "error: invalid type: integer `5`, expected a string"},
  });
  // The enclosing record supplies the position that the alternative lacks. Where a comma follows,
  // it is the end of the inner object, column 24; where the inner object comes last, it is the
  // outer closing brace, column 34.
  check_text<Parcel>({
      {R"({"place":{"kind":"door"},"id":"p"})", "error: missing field `street` at line 1 column 24"},
      {R"({"id":"p","place":{"kind":"door"}})", "error: missing field `street` at line 1 column 34"},
  });
  check_text<SendParams>({
      {R"({"trackingNumber":"T1","mode":"manual"})", R"({"mode":"manual","trackingNumber":"T1"})"},
      {R"({"mode":"carrier"})", "error: missing field `service`"},
      {R"({"mode":"drone"})", "error: unknown variant `drone`, expected `manual` or `carrier` at line 1 column 15"},
  });
  EXPECT_EQ(from_value<Place>(R"({"street":"x","kind":"door"})"), R"({"kind":"door","street":"x","flat":null})");
  EXPECT_EQ(from_value<Place>(R"({"street":"x"})"), "error: missing field `kind`");
  // From a parsed value the tag may be the variant's position, as from text it may not.
  EXPECT_EQ(from_value<Place>(R"({"kind":0,"street":"x"})"), R"({"kind":"door","street":"x","flat":null})");
  EXPECT_EQ(from_value<Place>(R"({"kind":2})"), R"({"kind":"nowhere"})");
  EXPECT_EQ(from_value<Place>(R"([1,"KRA01",false])"), R"({"kind":"point","pointId":"KRA01"})");
  // 3 is the first index past the three alternatives and is refused as a value, while -1 is
  // refused as a type because an index cannot be negative.
  EXPECT_EQ(from_value<Place>(R"({"kind":3})"), "error: invalid value: integer `3`, expected variant index 0 <= i < 3");
  EXPECT_EQ(from_value<Place>(R"({"kind":-1})"), "error: invalid type: integer `-1`, expected variant identifier");
  // The parsed value sorts its keys, so locker comes before pointId here although the text writer
  // puts them the other way round.
  EXPECT_EQ(json::to_value(Place{Point{"P1", true}}).dump(), R"({"kind":"point","locker":true,"pointId":"P1"})");
}

TEST(JsonTagged, FallbackAlternative) {
  // One table serves both readers, because failures of this union carry no position when it stands
  // alone. The number 1 as a tag picks tree from text too, which the plain tagged union accepts
  // just from a parsed value.
  const std::vector<Case> cases = {
      {R"({"kind":"numberUnit","value":5,"units":["kg"]})", R"({"kind":"numberUnit","value":5.0,"units":["kg"]})"},
      {R"({"units":[],"kind":"numberUnit","min":1})", R"({"kind":"numberUnit","value":null,"units":[],"min":1.0})"},
      {R"({"kind":1})", R"({"kind":"tree","value":null})"},
      {R"({"kind":"text","value":"abc"})", R"({"kind":"text","value":"abc"})"},
      {R"({"value":true,"kind":"boolean"})", R"({"kind":"boolean","value":true})"},
      {R"(["tree","v",["a"]])", R"({"kind":"tree","value":"v","nodes":["a"]})"},
      {R"({"kind":"numberUnit","value":5})", "error: data did not match any variant of untagged enum EditorControl"},
      {R"({"kind":7})", "error: data did not match any variant of untagged enum EditorControl"},
      {R"({"kind":"Text"})", "error: data did not match any variant of untagged enum EditorControl"},
      {R"({"kind":"tree","nodes":null})", "error: data did not match any variant of untagged enum EditorControl"},
  };
  check_text<EditorControl>(cases);
  check_value<EditorControl>(cases);
  EXPECT_EQ(from_text<Field>(R"({"control":{"kind":"numberUnit"},"path":"p"})"),
            "error: data did not match any variant of untagged enum EditorControl at line 1 column 32");
  // No comma follows the control, and still the failed union is reported and not the missing
  // comma. The position, column 24, includes the space after the object.
  EXPECT_EQ(from_text<Field>(R"({"control":{"kind":"x"} "path":"p"})"), "error: data did not match any variant of untagged enum EditorControl at line 1 column 24");
}

TEST(JsonUntagged, FirstAlternativeThatReads) {
  // These messages have no position either, so both readers share the rows. The string "true"
  // stays a string: reading the bool does not convert text.
  const std::vector<Case> values = {
      {"true", "true"},
      {R"("true")", R"("true")"},
      {R"("")", R"("")"},
      {"1", "error: data did not match any variant of untagged enum ServiceValue"},
      {"null", "error: data did not match any variant of untagged enum ServiceValue"},
  };
  check_text<ServiceValue>(values);
  check_value<ServiceValue>(values);
  // Null belongs to the optional around Limit and is taken before the union is tried. The
  // width-first row is written with length first, in the order of registration.
  check_text<Method>({
      {R"({"id":"m","limit":{"size":2},"counts":{"PREPAID":3}})", R"({"id":"m","limit":{"size":2.0},"counts":{"PREPAID":3}})"},
      {R"({"id":"m","limit":{"width":2,"length":1},"counts":{}})", R"({"id":"m","limit":{"length":1.0,"width":2.0},"counts":{}})"},
      {R"({"id":"m","limit":null,"counts":{}})", R"({"id":"m","limit":null,"counts":{}})"},
      {R"({"id":"m","limit":{"width":2},"counts":{}})", "error: data did not match any variant of untagged enum Limit at line 1 column 29"},
      {R"({"id":"m","counts":{"COD":1}})", "error: unknown variant `COD`, expected `PREPAID` or `POSTPAID` at line 1 column 25"},
  });
  // A failure without a position of its own takes the list's: after the comma that follows.
  EXPECT_EQ(from_text<std::vector<Limit>>(R"([{"width":2}, {"size":1}])"),
            "error: data did not match any variant of untagged enum Limit at line 1 column 14");
  // The last element has no comma after it, so the position is that of the closing bracket, column
  // 25, past the space.
  EXPECT_EQ(from_text<std::vector<Limit>>(R"([{"size":1},{"width":2} ])"),
            "error: data did not match any variant of untagged enum Limit at line 1 column 25");
}

TEST(JsonFlatten, OtherKeysReadAsAnotherRecord) {
  // slot is taken by the outer record, channel and serviceId by the flattened one, and x by
  // neither, so it is dropped without an error.
  const std::vector<Case> cases = {
      {R"({"serviceId":"s","slot":{"id":"1","date":"d"},"channel":["allegro","a"],"x":1})",
       R"({"slot":{"id":"1","date":"d"},"channel":{"platform":"allegro","account":"a"},"serviceId":"s"})"},
  };
  check_text<OrderPickup>(cases);
  check_value<OrderPickup>(cases);
  // Flattened members are read after the whole object has been gathered, so their failures point
  // at the closing brace: the bad channel ends at column 37, but the message says 54.
  check_text<OrderPickup>({
      {R"({"serviceId":"s","channel":["allegro","a"]})", "error: missing field `slot` at line 1 column 43"},
      {R"({"slot":["1","d"],"channel":["allegro","a"]})", "error: missing field `serviceId` at line 1 column 44"},
      {R"([{"id":"1","date":"d"}])", "error: invalid type: sequence, expected struct OrderPickup at line 1 column 0"},
      {R"({"slot":["1","d"],"channel":"allegro","serviceId":"s"} )", R"(error: invalid type: string "allegro", expected struct ShipmentChannel at line 1 column 54)"},
  });
  EXPECT_EQ(from_text<std::vector<OrderPickup>>(R"([{"slot":["1","d"]}])"), "error: missing field `channel` at line 1 column 19");
  EXPECT_EQ(from_value<OrderPickup>(R"({"slot":["1","d"],"channel":["allegro","a"]})"), "error: missing field `serviceId`");
  // The tag may stand before or after the outer record's own key. A missing or unknown tag is
  // reported at the closing brace, like other failures of flattened members.
  check_text<InputValues>({
      {R"({"mode":"summary","orderValues":{"a":"1"},"declaration":"x"})", R"({"orderValues":{"a":"1"},"mode":"summary","declaration":"x"})"},
      {R"({"shipmentIds":["7"],"orderValues":{},"mode":"shipments"})", R"({"orderValues":{},"mode":"shipments","shipmentIds":["7"]})"},
      {R"({"orderValues":{},"declaration":"x"})", "error: missing field `mode` at line 1 column 36"},
      {R"({"mode":"all","orderValues":{}})", "error: unknown variant `all`, expected `shipments` or `summary` at line 1 column 31"},
      {R"({"mode":"summary"})", "error: missing field `orderValues` at line 1 column 18"},
  });
  check_text<WithRest>({
      {R"({"b":1,"id":"x","a":[true]})", R"({"id":"x","a":[true],"b":1})"},
  });
}

TEST(JsonCustomCodec, PlugsIntoRecords) {
  // The first failure uses the phrase passed to read_string. The second is the codec's own message
  // with a position added, column 12, where the string ends.
  check_text<InvoiceLine>({
      {R"({"net":"12.50","rates":["23","8"]})", R"({"net":"12.50","rates":["23","8"]})"},
      {R"({"net":12.5,"rates":[]})", "error: invalid type: floating point `12.5`, expected a decimal text at line 1 column 11"},
      {R"({"net":"1,5","rates":[]})", "error: invalid decimal: 1,5 at line 1 column 12"},
  });
}

// ---------------------------------------------------------------------------
// Errors as application errors

TEST(JsonErrors, ConvertToAppError) {
  // A read error converts to the application's error type: the text is kept unchanged, with its
  // position, and the error can be found by the kind Json.
  auto r = json::read<Money>("{}");
  ASSERT_FALSE(r);
  AppError e = r.error();
  EXPECT_EQ(e.text(), "missing field `amountMinor` at line 1 column 2");
  ASSERT_NE(e.find(ErrorKind::Json), nullptr);
}

TEST(JsonErrors, DeepNestingIsRefused) {
  // Matched brackets make this valid JSON, so depth is the one reason to refuse it. The limit
  // strikes at the 128th opening bracket.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  auto r = json::read<nlohmann::json>(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 128");
  // A recursive record read from a parsed value meets the same limit.
  nlohmann::json value = nlohmann::json::array({"leaf"});
  // Each turn wraps the value in two arrays, the node and its list of children, so 200 turns go
  // about 400 levels deep, well past the limit.
  for (int i = 0; i < 200; ++i) value = nlohmann::json::array({"n", nlohmann::json::array({value})});
  EXPECT_EQ(from_value<Node>(value.dump()), "error: recursion limit exceeded");
  // Shows that the array form of a recursive record works at modest depth. The empty list of
  // children is left out on writing.
  EXPECT_EQ(from_text<Node>(R"(["a",[["b",[]]]])"), R"({"label":"a","children":[{"label":"b"}]})");
}

}  // namespace vestrano::json_test

namespace vestrano::json_test {
TEST(JsonPresence, WrappersBehaveLikeTheirValues) {
  Card c;
  c.unverified = true;
  // The arrow reaches the list inside the wrapper, while assignments and reads of the simple
  // members go through the wrapper itself.
  c.eans->push_back("590");
  c.rank = 3;
  EXPECT_TRUE(c.unverified);
  EXPECT_EQ(c.eans->size(), 1u);
  std::int64_t rank = c.rank;
  EXPECT_EQ(rank, 3);
  c.details = Tri<std::string>::null();
  c.unit = "kg";
  // limit was not set and is left out. imageUrl was not set either but is written as null, and the
  // required id is written even though it is empty.
  EXPECT_EQ(json::write_text(c),
            R"({"id":"","imageUrl":null,"eans":["590"],"unverified":true,"details":null,"unit":"kg","rank":3})");
}
}  // namespace vestrano::json_test

namespace vestrano::json_test {
// Mutated and cut texts: the reader accepts exactly what a strict JSON parser accepts
// (read as a plain value), and typed reading never misbehaves on them.
TEST(JsonSyntax, AgreesWithStrictParserOnMutatedTexts) {
  // A valid Order that also uses the array form, an escaped quote and an unknown key x, so an edit
  // can hit many kinds of syntax.
  const std::string base =
      R"({"id":12,"amount":{"amountMinor":-250,"currency":"PLN"},"items":[{"sku":"A\u0105\"","quantity":2},)"
      R"(["B",3]],"counts":{"a":1},"channel":null,"sort":"Up","x":[true,false,null,1.5e3,-0.25,{}]})";
  // Mostly characters that carry meaning in JSON, so that edits often change the structure. It
  // also has a control byte and the two halves of a UTF-8 letter, which are drawn one at a time
  // and so can break the encoding.
  const std::string alphabet = "{}[],:\"\\ 0123456789eE.-+ntfrlsau\x01\xc4\x85";
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  // Takes every prefix, from the empty text to the whole base, so the input ends once at each
  // possible place.
  for (std::size_t cut = 0; cut <= base.size(); ++cut) texts.push_back(base.substr(0, cut));
  for (int i = 0; i < 4000; ++i) {
    std::string t = base;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
      // The text cannot become empty here: at most three edits are made, each removing at most one
      // character from a far longer base.
      std::size_t pos = rng() % t.size();
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: t[pos] = c; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(pos), c); break;
        default: t.erase(pos, 1); break;
      }
    }
    texts.push_back(std::move(t));
  }
  int accepted = 0;
  for (const auto& t : texts) {
    auto plain = json::read<nlohmann::json>(t);
    EXPECT_EQ(plain.has_value(), nlohmann::json::accept(t)) << t;
    if (plain) {
      ++accepted;
      // Agreeing that a text is valid is not enough; the values read have to be equal too.
      EXPECT_EQ(*plain, nlohmann::json::parse(t)) << t;
    }
    // Many texts are valid JSON but no Order, so success is not demanded. A refusal just has to
    // carry a message.
    auto typed = json::read<Order>(t);
    if (!typed) {
      EXPECT_FALSE(typed.error().message.empty());
    }
  }
  // Guards against an empty test: if nearly all texts were refused, the comparison of values above
  // would hardly have run.
  EXPECT_GT(accepted, 100);
}
}  // namespace vestrano::json_test
