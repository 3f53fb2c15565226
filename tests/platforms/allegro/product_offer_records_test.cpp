// Allegro offer records: the product-offer reply, the create and patch bodies
// and their parts, the listing, after-sales, tax and shipping-rate answers.
// Each case reads a text (or a JSON value) and shows what is written back, or
// the start of the reader's message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/product_offers.hpp"

namespace vestrano::platforms {
namespace {

// Read from text, written back as text; or "error: " and the message.
template <class T>
std::string as_text(std::string_view in) {
  // The result and the refusal share one string that `check` tells apart by its prefix. No JSON
  // text starts with "error: ", so the two cannot be confused. Written text follows the record's
  // own member order, so this helper suits cases where that order matters.
  auto read = json::read<T>(in);
  return read ? json::write_text(*read) : "error: " + read.error().message;
}
// Read from text, written as a JSON value (keys in byte order).
template <class T>
std::string as_value(std::string_view in) {
  // Going through a JSON value sorts the keys, so expected strings must be sorted too, whatever
  // order the input or the record uses. For example, a delivery read from an array starting with
  // "PT24H" is shown with `additionalInfo` first and `handlingTime` second.
  auto read = json::read<T>(in);
  return read ? json::to_value(*read).dump() : "error: " + read.error().message;
}
// Read from a JSON value (as stored offer details are), written as a value.
template <class T>
std::string value_to_value(std::string_view in) {
  // The input must be well-formed, since parsing throws otherwise and the case would not yield an
  // "error: " string. Parsing also keeps one value per key, so a repeated key is gone before the
  // record reader sees it. Cases about duplicates therefore use the helpers that read from text.
  auto read = json::read<T>(nlohmann::json::parse(in));
  return read ? json::to_value(*read).dump() : "error: " + read.error().message;
}
// Parsing first sorts the input keys, so the order in the result can come from the record alone. A
// patch given as parameters, name, b2b, category is parsed into b2b, category, name, parameters,
// and is still written as category, name, parameters, b2b.
template <class T>
std::string value_to_text(std::string_view in) {
  auto read = json::read<T>(nlohmann::json::parse(in));
  return read ? json::write_text(*read) : "error: " + read.error().message;
}

// One table row. `actual` is computed while the row is being built, so the reading and writing
// have finished before `check` looks at the first case. `name` is what identifies the row when it
// fails.
struct Case {
  const char* name;
  std::string actual;
  std::string expected;  // "error: <part of the message>" for a refusal
};

// Walks a table and picks the comparison from the expected string: a refusal is matched by a
// fragment of its message, anything else by the whole text. It has to return void because it uses
// a fatal assertion.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the search limited to position 0, `rfind` is a prefix test: it gives 0 when the string
    // starts with the prefix and `npos` otherwise.
    if (c.expected.rfind("error: ", 0) == 0) {
      // Confirms that the read was refused before its message is searched, so a successful result
      // containing the same words cannot pass. A failure here leaves `check` and skips the rest of
      // this table, but the calling test continues after the call.
      ASSERT_EQ(c.actual.rfind("error: ", 0), 0u) << c.actual;
      // Seven is the length of "error: ". From "error: invalid length 1" this searches for
      // "invalid length 1", which leaves room for a location before it or further detail after it.
      EXPECT_NE(c.actual.find(c.expected.substr(7)), std::string::npos) << c.actual;
    } else {
      // The whole string must match, so key order, dropped members and explicit nulls all count.
      EXPECT_EQ(c.actual, c.expected);
    }
  }
}

// Covers the price and stock parts on their own before later tests use them inside whole offers.
// Selling modes are shown as text to pin their member order, stock as a sorted value. Codes can be
// a plain string or an object with one member whose value is null, and both are written back as
// the plain string.
TEST(AllegroOfferRecordTables, SellingModePricesAndStock) {
  // A null `minimalPrice` is remembered and written, while a null `price` reads as absent and
  // disappears. A record can also be read from an array by position: format and price are enough,
  // format alone is "invalid length 1", and a fifth element is trailing. Amounts must be strings,
  // so 1.5 is a type error, and both amount and currency are needed. Stock is a signed 32-bit
  // count: -1 passes, and 2147483648, one past the maximum, is an invalid value rather than an
  // invalid type.
  check({
      {"format and price keep their order", as_text<AllegroSellingMode>(
           R"({"format":"BUY_NOW","price":{"amount":"149.99","currency":"PLN"}})"),
       R"({"format":"BUY_NOW","price":{"amount":"149.99","currency":"PLN"}})"},
      {"explicit null minimal price", as_text<AllegroSellingMode>(R"({"minimalPrice":null})"), R"({"minimalPrice":null})"},
      {"empty object", as_text<AllegroSellingMode>("{}"), "{}"},
      {"null price is empty", as_text<AllegroSellingMode>(R"({"price":null})"), "{}"},
      {"keys in another order come out in table order",
       as_text<AllegroSellingMode>(R"({"startingPrice":{"currency":"PLN","amount":"1.00"},"format":"AUCTION"})"),
       R"({"format":"AUCTION","startingPrice":{"amount":"1.00","currency":"PLN"}})"},
      {"code as a one-member object", as_text<AllegroSellingMode>(R"({"format":{"AUCTION":null}})"),
       R"({"format":"AUCTION"})"},
      {"code object holding a value", as_text<AllegroSellingMode>(R"({"format":{"AUCTION":1}})"), "error: invalid type"},
      {"lower-case code", as_text<AllegroSellingMode>(R"({"format":"buy_now"})"), "error: unknown variant `buy_now`"},
      {"amount without currency", as_text<AllegroSellingMode>(R"({"price":{"amount":"1"}})"),
       "error: missing field `currency`"},
      {"amount as a number", as_text<AllegroSellingMode>(R"({"price":{"amount":1.5,"currency":"PLN"}})"),
       "error: invalid type: floating point"},
      {"amount twice", as_text<AllegroSellingMode>(R"({"price":{"amount":"1","amount":"2","currency":"PLN"}})"),
       "error: duplicate field `amount`"},
      {"unknown key in an amount", as_text<AllegroSellingMode>(R"({"price":{"amount":"1","currency":"PLN","x":[1]}})"),
       R"({"price":{"amount":"1","currency":"PLN"}})"},
      {"array form ends before the nullable prices",
       as_text<AllegroSellingMode>(R"(["BUY_NOW",{"amount":"5","currency":"PLN"}])"),
       R"({"format":"BUY_NOW","price":{"amount":"5","currency":"PLN"}})"},
      {"array form may not end before the price", as_text<AllegroSellingMode>(R"(["BUY_NOW"])"),
       "error: invalid length 1"},
      {"array form with an extra element", as_text<AllegroSellingMode>(R"([null,null,null,null,null])"),
       "error: trailing characters"},
      {"negative stock", as_value<AllegroStock>(R"({"available":-1,"unit":"PAIR"})"),
       R"({"available":-1,"unit":"PAIR"})"},
      {"stock beyond 32 bits", as_value<AllegroStock>(R"({"available":2147483648})"), "error: invalid value"},
      {"fractional stock", as_value<AllegroStock>(R"({"available":1.5})"), "error: invalid type: floating point"},
      {"null unit", as_value<AllegroStock>(R"({"unit":null})"), "{}"},
      {"unknown unit", as_value<AllegroStock>(R"({"unit":"BOX"})"), "error: unknown variant `BOX`"},
  });
}

// Gathers the smaller records, with attention to which members are required and which nulls are
// tolerated. Optional lists distinguish null from empty: null `sections` vanish, but [] is written
// back as [].
TEST(AllegroOfferRecordTables, ContentAndSmallRecords) {
  // Union items are written with `type` first even when the input has it last. Empty objects
  // inside lists are kept, as in the attachments case, where {} stays ahead of "a1" so the
  // positions do not shift. Similar records differ in what they require: a seller needs an `id`, a
  // contact does not. Trusted content needs `productPaths` and refuses a null `paths`. UUIDs are
  // read in upper case and written in lower case, and text such as "group-1" is refused. A
  // category is written as id, leaf, name, options, parent, whatever the input order.
  check({
      {"description items written with type first",
       as_text<AllegroStandardizedDescription>(
           R"({"sections":[{"items":[{"content":"<p>a</p>","type":"TEXT"},{"type":"IMAGE","url":"https://i/1.jpg"}]}]})"),
       R"({"sections":[{"items":[{"type":"TEXT","content":"<p>a</p>"},{"type":"IMAGE","url":"https://i/1.jpg"}]}]})"},
      {"null sections", as_text<AllegroStandardizedDescription>(R"({"sections":null})"), "{}"},
      {"empty sections kept", as_text<AllegroStandardizedDescription>(R"({"sections":[]})"), R"({"sections":[]})"},
      {"section and item without fields", as_text<AllegroStandardizedDescription>(R"({"sections":[{"items":[{"type":"TEXT"}]},{}]})"),
       R"({"sections":[{"items":[{"type":"TEXT"}]},{}]})"},
      {"lower-case item type", as_text<AllegroStandardizedDescription>(R"({"sections":[{"items":[{"type":"text"}]}]})"),
       "error: unknown variant `text`"},
      {"item without type", as_text<AllegroStandardizedDescription>(R"({"sections":[{"items":[{"content":"a"}]}]})"),
       "error: missing field `type`"},
      {"AI image without url", as_text<AllegroAiCoCreatedContent>(R"({"images":[{}]})"), "error: missing field `url`"},
      {"trusted content without productPaths", as_text<AllegroTrustedContent>(R"({"paths":[]})"),
       "error: missing field `productPaths`"},
      {"trusted content with null paths", as_text<AllegroTrustedContent>(R"({"paths":null,"productPaths":[]})"),
       "error: invalid type: null"},
      {"attachments safety without its list",
       as_text<AllegroProductSetElementSafetyInformationRequestSafetyInformation>(R"({"type":"ATTACHMENTS"})"),
       "error: missing field `attachments`"},
      {"attachment without id written as {}",
       as_text<AllegroProductSetElementSafetyInformationRequestSafetyInformation>(
           R"({"attachments":[{},{"id":"a1"}],"type":"ATTACHMENTS"})"),
       R"({"type":"ATTACHMENTS","attachments":[{},{"id":"a1"}]})"},
      {"request union refuses no safety information",
       as_text<AllegroProductSetElementSafetyInformationRequestSafetyInformation>(R"({"type":"NO_SAFETY_INFORMATION"})"),
       "error: unknown variant `NO_SAFETY_INFORMATION`"},
      {"location in table order", as_text<AllegroLocation>(R"({"postCode":"00-001","city":"Warszawa"})"),
       R"({"city":"Warszawa","postCode":"00-001"})"},
      {"payments with null invoice", as_text<AllegroPayments>(R"({"invoice":null})"), "{}"},
      {"additional services id in upper case",
       as_text<AllegroOfferAdditionalServices>(R"({"id":"6F1C9A3E-2B4D-4E5F-8A9B-0C1D2E3F4A5B"})"),
       R"({"id":"6f1c9a3e-2b4d-4e5f-8a9b-0c1d2e3f4a5b"})"},
      {"additional services id not a UUID", as_text<AllegroOfferAdditionalServices>(R"({"id":"group-1"})"),
       "error: UUID parsing failed"},
      {"category leaf as a string", as_text<AllegroCategoryDto>(R"({"id":"1","leaf":"true"})"),
       "error: invalid type: string"},
      {"category entry", as_text<AllegroCategoryDto>(
           R"({"parent":{"id":"2"},"name":"Telefony","leaf":false,"id":"165","options":{"advertisement":false}})"),
       R"({"id":"165","leaf":false,"name":"Telefony","options":{"advertisement":false},"parent":{"id":"2"}})"},
      {"seller without id", as_text<AllegroSeller>("{}"), "error: missing field `id`"},
      {"contact without id", as_text<AllegroContact>("{}"), "{}"},
      {"product of a set element", value_to_text<AllegroProductOffer>(
           R"({"idType":"GTIN","id":"5901234123457","category":{"id":"257"}})"),
       R"({"id":"5901234123457","idType":"GTIN","category":{"id":"257"}})"},
      {"unknown product id type", value_to_text<AllegroProductOffer>(R"({"idType":"gtin"})"),
       "error: unknown variant `gtin`"},
  });
}

// Here the treatment of null depends on the member and sometimes on the record around it, so a
// change to one field's type can alter what is stored without causing a read error. The expected
// strings record that choice member by member.
TEST(AllegroOfferRecordTables, PublicationValidationOperationsAndImages) {
  // In a publication, null `duration`, `endedBy` and `endingAt` are kept while a null `startingAt`
  // is dropped. An error entry keeps its null `details`, but a warning drops it. Validation must
  // have an `errors` list: [] is enough, null or absence is not. Refusal reasons keep their order,
  // B before A. An operation's `startedAt` is free text, so "soon" passes, whereas the image's
  // `expiresAt` must be a date and refuses "tomorrow". REMOVED is refused by the catalogue
  // publication, though a product inside an offer reply may have it.
  check({
      {"status only", as_value<AllegroSaleProductOfferPublicationResponse>(R"({"status":"ACTIVE"})"),
       R"({"status":"ACTIVE"})"},
      {"explicit nulls kept", as_value<AllegroSaleProductOfferPublicationResponse>(
           R"({"endedBy":null,"endingAt":null,"duration":null,"startingAt":null})"),
       R"({"duration":null,"endedBy":null,"endingAt":null})"},
      {"unknown status", as_value<AllegroSaleProductOfferPublicationResponse>(R"({"status":"LIVE"})"),
       "error: unknown variant `LIVE`"},
      {"ended by product detachment",
       as_value<AllegroSaleProductOfferPublicationResponse>(R"({"endedBy":"PRODUCT_DETACHMENT"})"),
       R"({"endedBy":"PRODUCT_DETACHMENT"})"},
      {"ended by in lower case", as_value<AllegroSaleProductOfferPublicationResponse>(R"({"endedBy":"user"})"),
       "error: unknown variant `user`"},
      {"marketplaces with an empty additional list",
       as_value<AllegroSaleProductOfferPublicationResponse>(R"({"marketplaces":{"base":{"id":"allegro-pl"},"additional":[]}})"),
       R"({"marketplaces":{"additional":[],"base":{"id":"allegro-pl"}}})"},
      {"marketplace value with null selling mode and publication",
       as_value<AllegroAdditionalMarketplacesResponseValue>(R"({"sellingMode":null,"publication":null})"),
       R"({"sellingMode":null})"},
      {"refused with two reasons in order", as_value<AllegroAdditionalMarketplacesResponseValue>(
           R"({"publication":{"state":"REFUSED","refusalReasons":[{"code":"B"},{"code":"A","parameters":{"p":["1"]}}]}})"),
       R"({"publication":{"refusalReasons":[{"code":"B"},{"code":"A","parameters":{"p":["1"]}}],"state":"REFUSED"}})"},
      {"catalogue result refuses REMOVED", as_value<AllegroBaseSaleProductResponseDtoPublication>(R"({"status":"REMOVED"})"),
       "error: unknown variant `REMOVED`"},
      {"empty validation errors", as_value<AllegroValidation>(R"({"errors":[]})"), R"({"errors":[]})"},
      {"validation without errors", as_value<AllegroValidation>(R"({"warnings":[]})"), "error: missing field `errors`"},
      {"validation with null errors", as_value<AllegroValidation>(R"({"errors":null})"), "error: invalid type: null"},
      {"error entry keeps a null details",
       as_value<AllegroValidation>(R"({"errors":[{"details":null,"metadata":{"a":"1","b":"2"}}],"warnings":[{"details":null}]})"),
       R"({"errors":[{"details":null,"metadata":{"a":"1","b":"2"}}],"warnings":[{}]})"},
      {"metadata with a number", as_value<AllegroValidation>(R"({"errors":[{"metadata":{"a":1}}]})"),
       "error: invalid type: integer"},
      {"operation in progress with free start text", as_text<AllegroSaleProductOfferStatusResponse>(
           R"({"offer":{"id":"77"},"operation":{"id":"op-1","status":"IN_PROGRESS","startedAt":"soon"}})"),
       R"({"offer":{"id":"77"},"operation":{"id":"op-1","status":"IN_PROGRESS","startedAt":"soon"}})"},
      {"operation status unknown", as_text<AllegroSaleProductOfferStatusResponse>(R"({"operation":{"status":"DONE"}})"),
       "error: unknown variant `DONE`"},
      {"status with nothing", as_text<AllegroSaleProductOfferStatusResponse>("{}"), "{}"},
      {"status from a null value", value_to_text<AllegroSaleProductOfferStatusResponse>("null"),
       "error: invalid type: null"},
      {"image upload answer", as_text<AllegroOfferImageUploadResponse>(
           R"({"location":"https://a.allegroimg.com/original/1.jpg","expiresAt":"2026-05-01T10:00:00Z"})"),
       R"({"expiresAt":"2026-05-01T10:00:00Z","location":"https://a.allegroimg.com/original/1.jpg"})"},
      {"image upload expiry not a date", as_text<AllegroOfferImageUploadResponse>(R"({"expiresAt":"tomorrow"})"),
       "error: invalid value"},
      {"rejected image proposal", as_text<AllegroProductImageProposal>(
           R"({"resolutionType":"REJECTED","reason":"blurred","proposal":"https://i/2.jpg"})"),
       R"({"proposal":"https://i/2.jpg","reason":"blurred","resolutionType":"REJECTED"})"},
  });
}

// Reads whole replies, where a fault in a nested part refuses the complete reply: tax settings
// without `rates` or a validation without `errors` leave nothing to use. Unknown members are
// skipped at this level, however deeply nested their content is.
TEST(AllegroOfferRecordTables, ProductOfferReply) {
  // An array of 31 nulls with its closing bracket left off, so a case can finish it with "]" for
  // 31 elements or with ",null]" for 32. That places the two cases on either side of the shortest
  // accepted length.
  const std::string nulls31 = [] {
    std::string s = "[null";
    // Starts at 1 because the first null is already in the string without a comma; the loop adds
    // the other 30.
    for (int i = 1; i < 31; ++i) s += ",null";
    return s;
  }();
  // With 32 nulls, the nine members that remember a null are written and the rest disappear, so
  // this row lists which members of the reply are tri-state. Repeating a record key such as `id`
  // is refused, but repeating a marketplace name replaces the earlier entry, since those names are
  // keys of a map. Dates are normalised without being moved: +00:00 becomes Z, while +01:00 and
  // the .123 fraction stay, and a plain date is refused. The compatibility list is passed through
  // untouched, even with mixed element types.
  check({
      {"empty object", as_value<AllegroSaleProductOfferResponseV1>("{}"), "{}"},
      {"unknown member skipped", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"id":"1","extra":{"a":[1,{"b":null}]},"name":"Kubek"})"),
       R"({"id":"1","name":"Kubek"})"},
      {"null stock kept, null payments dropped", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"stock":null,"payments":null})"),
       R"({"stock":null})"},
      {"id twice", as_value<AllegroSaleProductOfferResponseV1>(R"({"id":"1","id":"2"})"), "error: duplicate field `id`"},
      {"UTC with Z", as_value<AllegroSaleProductOfferResponseV1>(R"({"createdAt":"2026-03-01T10:00:00Z"})"),
       R"({"createdAt":"2026-03-01T10:00:00Z"})"},
      {"zero offset written as Z", as_value<AllegroSaleProductOfferResponseV1>(R"({"createdAt":"2026-03-01T10:00:00+00:00"})"),
       R"({"createdAt":"2026-03-01T10:00:00Z"})"},
      {"milliseconds and offset kept", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"updatedAt":"2026-03-01T10:00:00.123+01:00"})"),
       R"({"updatedAt":"2026-03-01T10:00:00.123+01:00"})"},
      {"plain date", as_value<AllegroSaleProductOfferResponseV1>(R"({"createdAt":"2026-03-01"})"), "error: invalid value"},
      {"compatibility list kept as it came", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"compatibilityList":[1,"a",{"b":2}]})"),
       R"({"compatibilityList":[1,"a",{"b":2}]})"},
      {"compatibility list null", as_value<AllegroSaleProductOfferResponseV1>(R"({"compatibilityList":null})"),
       R"({"compatibilityList":null})"},
      {"marketplace named twice keeps the later", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"additionalMarketplaces":{"allegro-cz":{"publication":{"state":"PENDING"}},"allegro-sk":{},"allegro-cz":{"publication":{"state":"APPROVED"}}}})"),
       R"({"additionalMarketplaces":{"allegro-cz":{"publication":{"state":"APPROVED"}},"allegro-sk":{}}})"},
      {"null among images", as_value<AllegroSaleProductOfferResponseV1>(R"({"images":["a",null]})"),
       "error: invalid type: null"},
      {"array form of 32 elements", as_value<AllegroSaleProductOfferResponseV1>(nulls31 + ",null]"),
       R"({"additionalServices":null,"afterSalesServices":null,"compatibilityList":null,"contact":null,)"
       R"("fundraisingCampaign":null,"messageToSellerSettings":null,"sizeTable":null,"stock":null,"taxSettings":null})"},
      {"array form of 31 elements", as_value<AllegroSaleProductOfferResponseV1>(nulls31 + "]"),
       "error: invalid length 31"},
      {"validation without errors fails the reply", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"validation":{"validatedAt":"2026-03-01T10:00:00Z"}})"),
       "error: missing field `errors`"},
      {"tax settings without rates fail the reply",
       as_value<AllegroSaleProductOfferResponseV1>(R"({"taxSettings":{"subject":"GOODS"}})"), "error: missing field `rates`"},
      {"product of a set element may be REMOVED", as_value<AllegroSaleProductOfferResponseV1>(
           R"({"productSet":[{"product":{"id":null,"publication":{"status":"REMOVED"},"parameters":[{"id":"1","valuesIds":null,"rangeValue":null}]},"composition":null,"safetyInformation":{"type":"NO_SAFETY_INFORMATION"},"responsiblePerson":null}]})"),
       R"({"productSet":[{"composition":null,"product":{"id":null,"parameters":[{"id":"1","rangeValue":null,"valuesIds":null}],)"
       R"("publication":{"status":"REMOVED"}},"responsiblePerson":null,"safetyInformation":{"type":"NO_SAFETY_INFORMATION"}}]})"},
  });
}

// A reply as Allegro sends it, stored as the offer's details and read back as
// the patch body: response-only keys dropped, nulls of request-nullable members kept.
TEST(AllegroOfferRecordTables, StoredReplyReadsBackAsPatchBody) {
  // Mixes the kinds of member the round trip must tell apart: keys the patch body does not have
  // (`id`, `validation`, `createdAt`), nulls the patch keeps (`sizeTable`, `taxSettings`), and
  // nulls it drops (`contact`, the two in `delivery`, and `valuesIds`).
  const std::string reply = R"({
    "id":"7712345","name":"Kubek 300 ml","category":{"id":"257"},
    "sellingMode":{"format":"BUY_NOW","price":{"amount":"39.90","currency":"PLN"}},
    "stock":{"available":12,"unit":"UNIT"},
    "delivery":{"handlingTime":"PT24H","shippingRates":{"id":"r-1"},"additionalInfo":null,"shipmentDate":null},
    "afterSalesServices":{"returnPolicy":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"}},
    "parameters":[{"id":"11323","valuesIds":null,"values":["czerwony"]}],
    "sizeTable":null,"taxSettings":null,"contact":null,
    "validation":{"errors":[],"validatedAt":"2026-03-01T10:00:00Z"},
    "createdAt":"2026-03-01T10:00:00Z","language":"pl-PL"})";
  auto read = json::read<AllegroSaleProductOfferResponseV1>(reply);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // The intermediate form is a JSON value, not text. Writing the reply here must preserve nulls
  // such as `sizeTable`, because the next read cannot recover the difference between null and
  // absent once it is lost.
  const nlohmann::json stored = json::to_value(*read);
  // This read does the filtering: the stored value is handed over as it is, and the request type
  // ignores keys it does not know. If it refused unknown keys, a stored reply could not serve as a
  // patch without being stripped first.
  auto patch = json::read<AllegroSaleProductOfferPatchRequestV1>(stored);
  ASSERT_TRUE(patch.has_value()) << patch.error().message;
  // Compared as text, so the request's own member order counts: category, name and parameters come
  // first, and stock and language last. The alphabetical order of the stored value has no
  // influence.
  EXPECT_EQ(json::write_text(*patch),
            R"({"category":{"id":"257"},"name":"Kubek 300 ml","parameters":[{"id":"11323","values":["czerwony"]}],)"
            R"("delivery":{"handlingTime":"PT24H","shippingRates":{"id":"r-1"}},)"
            R"("afterSalesServices":{"returnPolicy":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"}},"sizeTable":null,)"
            R"("sellingMode":{"format":"BUY_NOW","price":{"amount":"39.90","currency":"PLN"}},"taxSettings":null,)"
            R"("stock":{"available":12,"unit":"UNIT"},"language":"pl-PL"})");
}

TEST(AllegroOfferRecordTables, CreateAndPatchBodies) {
  // Filled in by hand with nothing but a name, to show what the create body adds by itself:
  // `stock` is written as {} even when nobody set it. An empty patch, by contrast, is written as
  // {} with no members.
  AllegroSaleProductOfferRequestV1 create;
  create.name = "Kubek";
  // Patch cases start from a JSON value, the form in which stored details arrive. Null survives
  // for members such as `sizeTable` and for the nested `duration`, but is dropped for `name`,
  // `payments` and the nested `status`. `category` is not checked for shape, so the bare string
  // "257" comes back unchanged. `compatibilityList` must be an object with `items`, which may be
  // empty. A braced upper-case UUID is accepted and written in lower case without braces. Dropping
  // a null wholesale list leaves `discounts` as {}, not absent.
  check({
      {"empty patch as text", value_to_text<AllegroSaleProductOfferPatchRequestV1>("{}"), "{}"},
      {"empty patch as value", value_to_value<AllegroSaleProductOfferPatchRequestV1>("{}"), "{}"},
      {"nullable members keep null, others drop it", value_to_value<AllegroSaleProductOfferPatchRequestV1>(
           R"({"sizeTable":null,"taxSettings":null,"messageToSellerSettings":null,"name":null,"payments":null,"publication":{"duration":null,"status":null}})"),
       R"({"messageToSellerSettings":null,"publication":{"duration":null},"sizeTable":null,"taxSettings":null})"},
      {"unknown key dropped", value_to_value<AllegroSaleProductOfferPatchRequestV1>(R"({"newThing":{"a":1},"name":"n"})"),
       R"({"name":"n"})"},
      {"after-sales id not a UUID", value_to_value<AllegroSaleProductOfferPatchRequestV1>(
           R"({"afterSalesServices":{"warranty":{"id":"w-1"}}})"),
       "error: UUID parsing failed"},
      {"after-sales id braced, written hyphenated", value_to_value<AllegroSaleProductOfferPatchRequestV1>(
           R"({"afterSalesServices":{"warranty":{"id":"{0B8C6C1E-9D6F-4A55-9C55-2B7A0C1F5E11}","name":"24 m"}}})"),
       R"({"afterSalesServices":{"warranty":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11","name":"24 m"}}})"},
      {"stock beyond 32 bits", value_to_value<AllegroSaleProductOfferPatchRequestV1>(R"({"stock":{"available":3000000000}})"),
       "error: invalid value"},
      {"value lists additionalMarketplaces first and category after b2b",
       value_to_value<AllegroSaleProductOfferPatchRequestV1>(
           R"({"category":{"id":"1"},"b2b":{},"afterSalesServices":{},"additionalMarketplaces":{"allegro-cz":{"sellingMode":{"price":{"amount":"99","currency":"CZK"}}}}})"),
       R"({"additionalMarketplaces":{"allegro-cz":{"sellingMode":{"price":{"amount":"99","currency":"CZK"}}}},)"
       R"("afterSalesServices":{},"b2b":{},"category":{"id":"1"}})"},
      {"text starts with category, name, parameters", value_to_text<AllegroSaleProductOfferPatchRequestV1>(
           R"({"parameters":[],"name":"n","b2b":{},"category":{"id":"1"}})"),
       R"({"category":{"id":"1"},"name":"n","parameters":[],"b2b":{}})"},
      {"category as a bare string", value_to_value<AllegroSaleProductOfferPatchRequestV1>(R"({"category":"257"})"),
       R"({"category":"257"})"},
      {"create body always carries stock", json::to_value(create).dump(), R"({"name":"Kubek","stock":{}})"},
      {"compatibility list without items", value_to_value<AllegroSaleProductOfferPatchRequestV1>(R"({"compatibilityList":{}})"),
       "error: missing field `items`"},
      {"compatibility list with empty items", value_to_text<AllegroSaleProductOfferPatchRequestV1>(
           R"({"compatibilityList":{"items":[]}})"),
       R"({"compatibilityList":{"items":[]}})"},
      {"compatibility items by id and text", value_to_text<AllegroCompatibilityListManualRequest>(
           R"({"items":[{"id":"x1","type":"ID"},{"text":"Golf IV","type":"TEXT"}]})"),
       R"({"items":[{"type":"ID","id":"x1"},{"type":"TEXT","text":"Golf IV"}]})"},
      {"discounts with an empty price list", value_to_text<AllegroSaleProductOfferPatchRequestV1>(
           R"({"discounts":{"wholesalePriceList":null}})"),
       R"({"discounts":{}})"},
  });
}

// Sets reply and request versions of similar parts next to each other. They share key names but
// not their rules for null, so a record for one direction cannot stand in for the other.
TEST(AllegroOfferRecordTables, DeliveryDiscountsAndCatalogueParts) {
  // A null `rangeValue` is kept in a reply and dropped from a request. Reply delivery keeps a null
  // `shippingRates` but not a null `handlingTime`. Its array form may stop after the handling
  // time, giving just that member, but [] is "invalid length 0"; reply discounts have no such
  // minimum and accept []. Fractions of a second are written with three digits, so .5 becomes
  // .500, and the +02:00 offset is kept. The request's `shippingRates` holds its object as it
  // came, including the unknown `extra`. A range needs both ends, and neither may be null.
  check({
      {"reply delivery keeps a null rate, drops a null handling time", as_value<AllegroDeliveryProductOfferResponse>(
           R"({"shippingRates":null,"handlingTime":null})"),
       R"({"shippingRates":null})"},
      {"reply delivery without the rate key", as_value<AllegroDeliveryProductOfferResponse>(R"({"handlingTime":"PT48H"})"),
       R"({"handlingTime":"PT48H"})"},
      {"request delivery drops a null additional info", value_to_value<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>(
           R"({"additionalInfo":null,"shippingRates":{"id":"r","name":"Standard","extra":[1]}})"),
       R"({"shippingRates":{"extra":[1],"id":"r","name":"Standard"}})"},
      {"shipment date keeps +02:00", value_to_text<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>(
           R"({"shipmentDate":"2026-07-01T08:00:00+02:00"})"),
       R"({"shipmentDate":"2026-07-01T08:00:00+02:00"})"},
      {"shipment date with 500 ms", value_to_text<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>(
           R"({"shipmentDate":"2026-07-01T08:00:00.5Z"})"),
       R"({"shipmentDate":"2026-07-01T08:00:00.500Z"})"},
      {"shipment date not a date", value_to_text<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>(
           R"({"shipmentDate":"jutro"})"),
       "error: invalid value"},
      {"reply delivery as an array of four", as_value<AllegroDeliveryProductOfferResponse>(
           R"(["PT24H",{"id":"r"},"info","2026-07-01T08:00:00Z"])"),
       R"({"additionalInfo":"info","handlingTime":"PT24H","shipmentDate":"2026-07-01T08:00:00Z","shippingRates":{"id":"r"}})"},
      {"reply delivery array with the handling time only", as_value<AllegroDeliveryProductOfferResponse>(R"(["PT24H"])"),
       R"({"handlingTime":"PT24H"})"},
      {"reply delivery empty array", as_value<AllegroDeliveryProductOfferResponse>("[]"), "error: invalid length 0"},
      {"reply discounts as an empty array", as_value<AllegroDiscountsProductOfferResponse>("[]"), "{}"},
      {"catalogue category without path and similar", as_text<AllegroProductCategoryWithPath>(R"({"id":"5"})"),
       R"({"id":"5"})"},
      {"catalogue AI content without paths", as_text<AllegroProductAiCoCreatedContent>(R"({"images":[]})"),
       "error: missing field `paths`"},
      {"request parameter with id and value ids", value_to_text<AllegroParameterProductOfferRequest>(
           R"({"valuesIds":["11323_1"],"id":"11323"})"),
       R"({"id":"11323","valuesIds":["11323_1"]})"},
      {"request parameter with a null range", value_to_text<AllegroParameterProductOfferRequest>(
           R"({"id":"1","rangeValue":null})"),
       R"({"id":"1"})"},
      {"reply parameter keeps a null range", as_value<AllegroParameterProductOfferResponse>(R"({"id":"1","rangeValue":null})"),
       R"({"id":"1","rangeValue":null})"},
      {"range without to", as_text<AllegroParameterProductOfferResponse>(R"({"rangeValue":{"from":"1"}})"),
       "error: missing field `to`"},
      {"range with null from", as_text<AllegroParameterProductOfferResponse>(R"({"rangeValue":{"from":null,"to":"2"}})"),
       "error: invalid type: null"},
  });
}

TEST(AllegroOfferRecordTables, ProductSetElements) {
  // Built in code instead of being read, so the writer is tested without the reader. The members
  // are set in a different order from the one expected in the text, which shows that assignment
  // order has no effect.
  AllegroSaleProductOfferPatchRequestV1AllOfProductSet element;
  // An explicit null has to be assigned; leaving the member alone would omit `composition` from
  // the output.
  element.composition = json::Tri<AllegroProductSetElementCompositionRequestComposition>::null();
  element.marketedBeforeGPSRObligation = false;
  // The negative quantity shows that the writer passes the number on without a range check.
  element.quantity = AllegroProductSetElementQuantityQuantity{-3};
  AllegroProductOffer product;
  product.id = "p-1";
  element.product = product;
  AllegroProductDeposit deposit;
  // `parse` returns something that must be dereferenced, so the text has to be a valid UUID. It is
  // given in upper case to show that the written form is lower case.
  deposit.id = *Uuid::parse("0B8C6C1E-9D6F-4A55-9C55-2B7A0C1F5E11");
  // The second deposit has nothing set and must still appear as {}, so the list keeps two entries.
  element.deposits = std::vector<AllegroProductDeposit>{deposit, AllegroProductDeposit{}};
  AllegroSaleProductOfferPatchRequestV1AllOfProductSet null_gpsr;
  // Together with the false flag above and the untouched elements in the table, this covers the
  // three states: false, null and no key at all.
  null_gpsr.marketedBeforeGPSRObligation = json::Tri<bool>::null();

  // The same element is written twice. As text it follows the record, with product first and
  // composition last; as a value it is sorted, with composition first. An empty component list is
  // kept as [], since it is not the same as having no components.
  check({
      {"empty element", json::write_text(AllegroSaleProductOfferPatchRequestV1AllOfProductSet{}), "{}"},
      {"empty element as value", json::to_value(AllegroSaleProductOfferRequestV1AllOfProductSet{}).dump(), "{}"},
      {"element as text in table order", json::write_text(element),
       R"({"product":{"id":"p-1"},"quantity":{"value":-3},"marketedBeforeGPSRObligation":false,)"
       R"("deposits":[{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"},{}],"composition":null})"},
      {"element as value in byte order", json::to_value(element).dump(),
       R"({"composition":null,"deposits":[{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"},{}],)"
       R"("marketedBeforeGPSRObligation":false,"product":{"id":"p-1"},"quantity":{"value":-3}})"},
      {"null GPSR flag", json::write_text(null_gpsr), R"({"marketedBeforeGPSRObligation":null})"},
      {"composition with an empty component list", value_to_text<AllegroProductSetElementCompositionRequestComposition>(
           R"({"components":[]})"),
       R"({"components":[]})"},
      {"producer by name, type first", value_to_text<AllegroSaleProductOfferPatchRequestV1AllOfProductSet>(
           R"({"responsibleProducer":{"name":"Fabryka","type":"NAME"},"responsiblePerson":{"id":"rp"}})"),
       R"({"responsiblePerson":{"id":"rp"},"responsibleProducer":{"type":"NAME","name":"Fabryka"}})"},
  });

  using Reply = AllegroProductSetElementCompositionResponseComposition;
  // Sets up a reply composition with a mode and two components that fill different members, one a
  // name and the other an ingredient list. The conversion then has to carry both over without
  // inventing the member that each one lacks.
  Reply auto_two;
  auto_two.mode = AllegroProductSetCompositionMode::Auto;
  AllegroComponent a;
  a.name = std::string("A");
  AllegroComponent b;
  b.ingredients = std::vector<AllegroIngredient>{{"woda"}};
  auto_two.components = std::vector<AllegroComponent>{a, b};
  // Turns the composition read from a reply into the form a request takes. The result is tri-state
  // like its input.
  const auto converted = allegro_request_composition(auto_two);
  ASSERT_TRUE(converted.has_value());
  // The mode is gone and the two components follow in their original order, each with just the
  // member it had.
  EXPECT_EQ(json::write_text(converted.value()), R"({"components":[{"name":"A"},{"ingredients":[{"name":"woda"}]}]})");
  // Null must stay null and, on the next line, missing must stay missing. If the conversion merged
  // them, an explicit null would turn into an omitted key, or an omitted key into a null.
  EXPECT_TRUE(allegro_request_composition(json::Tri<Reply>::null()).is_null());
  EXPECT_TRUE(allegro_request_composition(json::Tri<Reply>{}).is_missing());
  // A reply composition with no mode and no components is written as {}, so neither member is
  // filled with a default.
  Reply without_mode;
  EXPECT_EQ(json::to_value(without_mode).dump(), "{}");
}

// The listing has its own, looser records. Nulls that the full offer would remember are dropped
// here: a null `minimalPrice` leaves `sellingMode` as {}, where the selling mode of a full offer
// writes the null back. A listing row therefore cannot show whether a value was null or absent.
TEST(AllegroOfferRecordTables, OfferListing) {
  using Page = AllegroOffersSearchResultDto;
  // One bad row refuses the whole page, as the single-offer pages with an unknown status or a
  // numeric `id` show. Null `offers` disappear while `totalCount` remains, but [] is kept. An
  // entry in the marketplace map may be a short array: its first position is the publication, and
  // the rest stay unset. Start times are plain text, so "wczoraj" is kept. In the rich row,
  // `priceAutomation` moves ahead of `startingPrice` because the record sets the order. Filter
  // bounds are floating point, so 1 is written as 1.0, while `count` stays the integer 3.
  check({
      {"empty offer", as_text<AllegroOfferListingDto>("{}"), "{}"},
      {"empty page", as_text<Page>(R"({"offers":[]})"), R"({"offers":[]})"},
      {"null offers with a total", as_text<Page>(R"({"offers":null,"totalCount":5})"), R"({"totalCount":5})"},
      {"stock beyond 32 bits", as_text<Page>(R"({"offers":[{"stock":{"available":2147483648}}]})"), "error: invalid value"},
      {"fractional stock", as_text<Page>(R"({"offers":[{"stock":{"available":1.5}}]})"), "error: invalid type"},
      {"negative stock", as_text<Page>(R"({"offers":[{"stock":{"available":-1}}]})"),
       R"({"offers":[{"stock":{"available":-1}}]})"},
      {"unknown publication status", as_text<Page>(R"({"offers":[{"publication":{"status":"LIVE"}}]})"),
       "error: unknown variant `LIVE`"},
      {"null publication status", as_text<Page>(R"({"offers":[{"publication":{"status":null}}]})"),
       R"({"offers":[{"publication":{}}]})"},
      {"unknown marketplace state", as_text<Page>(
           R"({"offers":[{"additionalMarketplaces":{"allegro-cz":{"publication":{"state":"NEW"}}}}]})"),
       "error: unknown variant `NEW`"},
      {"unknown selling format", as_text<Page>(R"({"offers":[{"sellingMode":{"format":"RENT"}}]})"),
       "error: unknown variant `RENT`"},
      {"numeric id", as_text<Page>(R"({"offers":[{"id":123}]})"), "error: invalid type: integer"},
      {"fulfilment flag as text", as_text<Page>(R"({"offers":[{"isFulfillment":"true"}]})"), "error: invalid type: string"},
      {"additional services id not a UUID", as_text<Page>(R"({"offers":[{"additionalServices":{"id":"g1"}}]})"),
       "error: UUID parsing failed"},
      {"name twice", as_text<Page>(R"({"offers":[{"name":"a","name":"b"}]})"), "error: duplicate field `name`"},
      {"unknown member skipped", as_text<Page>(R"({"offers":[{"id":"1","contact":{"id":"c"}}]})"),
       R"({"offers":[{"id":"1"}]})"},
      {"marketplace named twice keeps the later", as_text<AllegroOfferListingDto>(
           R"({"additionalMarketplaces":{"allegro-cz":{"stock":{"sold":1}},"allegro-cz":{"stock":{"sold":2}}}})"),
       R"({"additionalMarketplaces":{"allegro-cz":{"stock":{"sold":2}}}})"},
      {"marketplace entry as a short array", as_text<AllegroOfferListingDto>(
           R"({"additionalMarketplaces":{"allegro-sk":[{"state":"APPROVED"}]}})"),
       R"({"additionalMarketplaces":{"allegro-sk":{"publication":{"state":"APPROVED"}}}})"},
      {"base marketplace without id", as_text<AllegroOfferListingDto>(R"({"publication":{"marketplaces":{"base":{}}}})"),
       "error: missing field `id`"},
      {"null base marketplace", as_text<AllegroOfferListingDto>(R"({"publication":{"marketplaces":{"base":null}}})"),
       R"({"publication":{"marketplaces":{}}})"},
      {"start text kept unchanged", as_text<AllegroOfferListingDto>(R"({"publication":{"startedAt":"wczoraj"}})"),
       R"({"publication":{"startedAt":"wczoraj"}})"},
      {"null minimal price is empty", as_text<AllegroOfferListingDto>(R"({"sellingMode":{"minimalPrice":null}})"),
       R"({"sellingMode":{}})"},
      {"shipping rates with a null id", as_text<AllegroOfferListingDto>(R"({"delivery":{"shippingRates":{"id":null}}})"),
       R"({"delivery":{"shippingRates":{}}})"},
      {"a rich row", as_text<AllegroOfferListingDto>(R"({
         "id":"7712345","name":"Kubek","category":{"id":"257"},"primaryImage":{"url":"https://i/1.jpg"},
         "sellingMode":{"format":"AUCTION","startingPrice":{"amount":"1.00","currency":"PLN"},"priceAutomation":{"rule":{"id":"r"}}},
         "saleInfo":{"currentPrice":{"amount":"12.50","currency":"PLN"},"biddersCount":3},
         "stock":{"available":1,"sold":0},"stats":{"watchersCount":4,"visitsCount":40},
         "publication":{"status":"ACTIVE","marketplaces":{"base":{"id":"allegro-pl"},"additional":[{"id":"allegro-cz"}]}},
         "afterSalesServices":{"warranty":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"}},
         "external":{"id":"SKU-1"},"b2b":{"buyableOnlyByBusiness":false},"isFulfillment":false})"),
       R"({"id":"7712345","name":"Kubek","category":{"id":"257"},"primaryImage":{"url":"https://i/1.jpg"},)"
       R"("sellingMode":{"format":"AUCTION","priceAutomation":{"rule":{"id":"r"}},"startingPrice":{"amount":"1.00","currency":"PLN"}},)"
       R"("saleInfo":{"currentPrice":{"amount":"12.50","currency":"PLN"},"biddersCount":3},)"
       R"("stock":{"available":1,"sold":0},"stats":{"watchersCount":4,"visitsCount":40},)"
       R"("publication":{"status":"ACTIVE","marketplaces":{"base":{"id":"allegro-pl"},"additional":[{"id":"allegro-cz"}]}},)"
       R"("afterSalesServices":{"warranty":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"}},)"
       R"("external":{"id":"SKU-1"},"b2b":{"buyableOnlyByBusiness":false},"isFulfillment":false})"},
      {"filter type and bounds", as_text<AllegroListingResponseFilters>(
           R"({"type":"NUMERIC","id":"price","minValue":1,"maxValue":2.5,"values":[{"name":"a","count":3,"selected":true}]})"),
       R"({"id":"price","type":"NUMERIC","values":[{"name":"a","count":3,"selected":true}],"minValue":1.0,"maxValue":2.5})"},
      {"filter type in lower case", as_text<AllegroListingResponseFilters>(R"({"type":"multi"})"),
       "error: unknown variant `multi`"},
  });
}

// These answers list what a seller has set up, and an offer refers to such entries by id. The two
// sides have different id rules: a warranty in the list may be called "w-1", but a reference from
// an offer must be a UUID. A reference without hyphens is accepted and written with them.
TEST(AllegroOfferRecordTables, AfterSalesTaxAndShippingRateAnswers) {
  // A return policy needs its `name`, and its address needs a `city`; one incomplete policy
  // refuses the whole answer. Null `withdrawalPeriod` and contact `email` are kept. `count` may be
  // absent, and is written before the list even when it arrives after it. Offer tax settings must
  // have `rates`: [] passes, null does not, and a null `subject` is dropped. In shipping rates,
  // empty `features` stay as {} while null ones vanish, and the unknown `x` on a marketplace is
  // skipped. Flags must be real booleans, so the string "true" is refused.
  check({
      {"a return policy", as_text<AllegroReturnPoliciesListReturnPolicyV1>(R"({"count":1,"returnPolicies":[{
         "id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11","isFulfillment":false,"seller":{"id":"s1"},"name":"Zwroty 14 dni",
         "availability":{"range":"RESTRICTED","restrictionCause":{"name":"SEALED_MEDIA"}},"withdrawalPeriod":null,
         "returnCost":{"coveredBy":"BUYER"},
         "address":{"name":"Sklep","street":"Prosta 1","postCode":"00-001","city":"Warszawa","countryCode":"PL"},
         "contact":{"email":null},
         "options":{"cashOnDeliveryNotAllowed":true,"freeAccessoriesReturnRequired":false,"refundLoweredByReceivedDiscount":false,
                    "businessReturnAllowed":true,"collectBySellerOnly":false}}]})"),
       R"({"count":1,"returnPolicies":[{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11","isFulfillment":false,"seller":{"id":"s1"},)"
       R"("name":"Zwroty 14 dni","availability":{"range":"RESTRICTED","restrictionCause":{"name":"SEALED_MEDIA"}},)"
       R"("withdrawalPeriod":null,"returnCost":{"coveredBy":"BUYER"},)"
       R"("address":{"name":"Sklep","street":"Prosta 1","postCode":"00-001","city":"Warszawa","countryCode":"PL"},)"
       R"("contact":{"email":null},"options":{"cashOnDeliveryNotAllowed":true,"freeAccessoriesReturnRequired":false,)"
       R"("refundLoweredByReceivedDiscount":false,"businessReturnAllowed":true,"collectBySellerOnly":false}}]})"},
      {"return policy without name", as_text<AllegroReturnPoliciesListReturnPolicyV1>(
           R"({"returnPolicies":[{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11","isFulfillment":true,"seller":{"id":"s"},"availability":{"range":"FULL"}}]})"),
       "error: missing field `name`"},
      {"unknown availability range", as_text<AllegroReturnPolicyAvailability>(R"({"range":"SOME"})"),
       "error: unknown variant `SOME`"},
      {"address without city", as_text<AllegroReturnPolicyAddress>(
           R"({"name":"a","street":"b","postCode":"c","countryCode":"PL"})"),
       "error: missing field `city`"},
      {"warranties", as_text<AllegroWarrantiesListWarrantyBasic>(R"({"warranties":[{"id":"w-1","name":"24 m"}],"count":1})"),
       R"({"count":1,"warranties":[{"id":"w-1","name":"24 m"}]})"},
      {"implied warranties", as_text<AllegroImpliedWarrantiesListImpliedWarrantyBasic>(R"({"impliedWarranties":[{"id":"iw"}]})"),
       R"({"impliedWarranties":[{"id":"iw"}]})"},
      {"offer references by UUID", as_value<AllegroAfterSalesServices>(R"({"returnPolicy":{},"warranty":{"id":"0B8C6C1E9D6F4A559C552B7A0C1F5E11"}})"),
       R"({"returnPolicy":{},"warranty":{"id":"0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"}})"},
      {"category tax settings", as_text<AllegroCategoryTaxSettings>(
           R"({"subjects":[{"label":"Towary","value":"GOODS"}],"rates":[{"countryCode":"PL","values":[{"label":"23%","value":"23.00"},{"label":"zw","value":"EXEMPT","exemptionRequired":true}]}],"exemptions":[]})"),
       R"({"subjects":[{"label":"Towary","value":"GOODS"}],"rates":[{"countryCode":"PL","values":[{"label":"23%","value":"23.00"},)"
       R"({"label":"zw","value":"EXEMPT","exemptionRequired":true}]}],"exemptions":[]})"},
      {"offer tax settings with empty rates", as_value<AllegroOfferTaxSettings>(R"({"rates":[],"subject":null})"),
       R"({"rates":[]})"},
      {"offer tax settings with null rates", as_value<AllegroOfferTaxSettings>(R"({"rates":null})"),
       "error: invalid type: null"},
      {"empty shipping-rate answer", as_text<AllegroGetListOfShippingRatestUsingGet200Response>("{}"), "{}"},
      {"null shipping rates", as_text<AllegroGetListOfShippingRatestUsingGet200Response>(R"({"shippingRates":null})"), "{}"},
      {"rates with features and marketplaces", as_text<AllegroGetListOfShippingRatestUsingGet200Response>(
           R"({"shippingRates":[{"id":"r1","name":"Standard","features":{},"marketplaces":[{"id":"allegro-pl","x":1}]},{"id":"r2","features":null}]})"),
       R"({"shippingRates":[{"id":"r1","name":"Standard","features":{},"marketplaces":[{"id":"allegro-pl"}]},{"id":"r2"}]})"},
      {"fulfilment flag as text", as_text<AllegroGetListOfShippingRatestUsingGet200Response>(
           R"({"shippingRates":[{"features":{"isFulfillment":"true"}}]})"),
       "error: invalid type: string"},
      {"numeric rate id", as_text<AllegroGetListOfShippingRatestUsingGet200Response>(R"({"shippingRates":[{"id":1}]})"),
       "error: invalid type: integer"},
  });
}

}  // namespace
}  // namespace vestrano::platforms
