// The JSON form of invoice drafts and of the order invoice inputs: written
// drafts read back to equal records and identical text, from stored text and
// from a parsed command argument alike; the readers refuse what the form does
// not allow, naming the key, the code or the record.
#include "invoice_xml/drafts/invoice_draft.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "invoice_xml/drafts/draft_samples.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"

namespace vestrano::invoice_xml::drafts {
namespace {

using namespace testing;
using Json = nlohmann::json;

// Puts an RR form on top of the plain draft, mixing filled, empty and absent members so that the
// round trip meets all three. The document fields around the form are those of the plain draft.
InvoiceDraft rr_draft() {
  InvoiceDraft draft = plain_draft();
  RrDraft rr;
  rr.kind = RrDraftKind::KorVatRr;
  rr.acquisitionDate = day(2026, 1, 30);
  RrDraftLine l;
  l.name = "Jabłka";
  l.unit = "kg";
  // The trailing zeros are deliberate input for the text comparison, which fails if the scale is
  // lost on the way.
  l.quantity = d("100.000");
  // Empty text must come back as empty text and not turn into an absent value.
  l.quality = "";
  l.unitPrice = d("2.00");
  l.value = d("200.00");
  l.rate = d("7");
  l.refund = d("14.00");
  l.valueWithRefund = d("214.00");
  l.codes.pkwiu = "01.24.10.0";
  l.before = true;
  rr.lines.push_back(l);
  rr.acquired = d("200.00");
  rr.refund = d("14.00");
  rr.total = d("214.00");
  rr.totalPln = d("214.00");
  rr.totalInWords = "dwieście czternaście złotych";
  RrDraftCorrection c;
  // The largest effect the readers accept; a refusal case further down shows that 256 is too much.
  c.effect = 255;
  c.corrected.push_back({"RR/1", day(2026, 1, 2), std::nullopt});
  c.buyerBefore = buyer();
  rr.correction = c;
  rr.paymentDocuments.push_back({"KP/1", std::nullopt});
  // A settlement with nothing in it is still present, which differs from having none and must read
  // back as present.
  rr.settlement = DraftSettlement{};
  rr.buyerAccounts.push_back({"PL61109010140000071219812874", std::nullopt, std::nullopt, std::nullopt});
  // Replaces the fa3 content that the plain draft brings along. It takes a copy of rr, so this has
  // to come after the last change to it.
  draft.format = InvoiceDraftFormat{InvoiceDraftRr{rr}};
  return draft;
}

// The counterpart for the PEF form, with the figures chosen to agree: 3 units at 10.00 make 30.00,
// 23 percent of that is 6.90, and the total is 36.90.
InvoiceDraft pef_draft() {
  InvoiceDraft draft = plain_draft();
  PefDraft pef;
  pef.kind = PefDraftKind::CreditNote;
  pef.typeCode = "";
  // A period with a start and no end, so one half of the pair is written as null.
  pef.period = DraftPeriod{day(2026, 1, 1), std::nullopt};
  pef.corrected.push_back({"PEF/1", day(2026, 1, 2), std::string("KSEF-1")});
  PefDraftLine l;
  l.name = "Papier";
  // Two entries, so that losing or swapping items of a plain string list would be noticed.
  l.description = {"A4", "80 g"};
  l.quantity = d("3.000");
  l.unitCode = "H87";
  l.net = d("30.00");
  l.unitPrice = d("10.00");
  l.taxCategory = "S";
  l.taxPercent = d("23");
  l.classifications.push_back({"44121600", "STI"});
  l.properties.push_back({"kolor", "biały"});
  // The members are given by position, so adding or moving one in the record changes what these
  // values mean. Several are left absent to cover the optional members of the list entry.
  l.allowanceCharges.push_back({true, std::string("opakowanie"), std::nullopt, d("1.00"), std::nullopt,
                                std::nullopt, std::string("S"), d("23")});
  pef.lines.push_back(l);
  pef.taxSubtotals.push_back({"S", d("23"), d("30.00"), d("6.90"), std::nullopt, std::nullopt});
  pef.taxTotal = d("6.90");
  pef.totals = {d("30.00"), d("30.00"), d("36.90"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                d("36.90")};
  draft.format = InvoiceDraftFormat{InvoiceDraftPef{pef}};
  return draft;
}

// ---------------------------------------------------------------- round trips

class DraftForms : public ::testing::TestWithParam<std::pair<const char*, std::function<InvoiceDraft()>>> {};

// The parameter holds a function that builds the draft, not a draft, so the record is created
// inside the running test. A new form of draft is covered by adding one more pair to the list
// below.
TEST_P(DraftForms, WrittenDraftReadsBackToTheSameRecordAndText) {
  const InvoiceDraft draft = GetParam().second();
  const std::string text = write_invoice_draft(draft);

  auto from_text = read_invoice_draft(text);
  ASSERT_TRUE(from_text.has_value()) << from_text.error().message << "\n" << text;
  EXPECT_EQ(*from_text, draft);
  // Writing the record a second time catches what an equality check on records may let pass, such
  // as a changed number of decimal places.
  EXPECT_EQ(write_invoice_draft(*from_text), text);

  // A command argument arrives parsed, its keys sorted: the same record.
  auto from_value = read_invoice_draft_value(Json::parse(text));
  ASSERT_TRUE(from_value.has_value()) << from_value.error().message;
  EXPECT_EQ(*from_value, draft);
}

// The first member of each pair becomes part of the test name, so it must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Drafts, DraftForms,
                         ::testing::Values(std::make_pair("Fa3Full", full_draft), std::make_pair("Fa3Plain", plain_draft),
                                           std::make_pair("FaRr", rr_draft), std::make_pair("Pef", pef_draft)),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(DraftForm, EveryKeyIsWrittenInOrderWithNullsAndEmptyLists) {
  InvoiceDraft draft = plain_draft();
  draft.seller = DraftParty{};
  // A tax id of the kind "other" without a country, to see that a member missing inside a variant
  // is written as null and not left out.
  draft.seller.taxId = DraftTaxIdOther{std::nullopt, "X"};
  const Json written = Json::parse(write_invoice_draft(draft), nullptr, true, false);
  const std::string text = write_invoice_draft(draft);
  // Document fields in table order, then the form's tag and its content.
  std::vector<std::string> keys;
  // The plain Json type sorts its keys, so the order in which they were written can only be seen
  // through ordered_json.
  const auto ordered = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  // The tag comes right before the content, and the key of the content, fa3 here, depends on the
  // form. A reader that goes through the text once therefore knows the form before it meets the
  // content.
  EXPECT_EQ(keys, (std::vector<std::string>{"number", "issueDate", "issuePlace", "currency", "seller", "buyer",
                                            "otherParties", "payment", "notes", "extraInfo", "registries", "format",
                                            "fa3"}));
  EXPECT_TRUE(written["issuePlace"].is_null());
  EXPECT_TRUE(written["payment"].is_null());
  EXPECT_EQ(written["notes"], Json::array());
  // This dump has its keys in alphabetical order because it comes from the sorted type. It fixes
  // which keys a party has; the searches in the raw text below check the order in which they are
  // written.
  EXPECT_EQ(written["seller"].dump(),
            R"({"address":null,"contacts":[],"correspondenceAddress":null,"customerNumber":null,"endpoint":null,)"
            R"("eori":null,"name":null,"status":null,"taxId":{"country":null,"kind":"other","value":"X"}})");
  EXPECT_NE(text.find(R"("taxId":{"kind":"other","country":null,"value":"X"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("supply":null,"deliveryNotes":[],"lines":[)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("issueDate":"2026-02-10")"), std::string::npos);
}

TEST(DraftForm, DecimalsKeepTheirScaleAndReadExponents) {
  const std::string text = write_invoice_draft(plain_draft());
  // Swaps the first occurrence of a fragment in the written draft. The fragment must occur there:
  // otherwise find returns npos and replace throws std::out_of_range.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  auto read = read_invoice_draft(with(R"("gross":"123.00")", R"("gross":"1.23e2")"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // The exponent is worked into the value, and 1.23e2 comes out as 123 with no decimal places
  // left.
  EXPECT_EQ(read->fa3()->gross.to_string(), "123");
  read = read_invoice_draft(with(R"("gross":"123.00")", R"("gross":"123.000")"));
  ASSERT_TRUE(read.has_value());
  // The three decimal places of the input are written again; 123.000 is not cut down to the usual
  // two.
  EXPECT_NE(write_invoice_draft(*read).find(R"("gross":"123.000")"), std::string::npos);
  read = read_invoice_draft(with(R"("issueDate":"2026-02-10")", R"("issueDate":"2024-02-29")"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
}

// ---------------------------------------------------------------- refusals

struct ReadCase {
  const char* name;
  // Receives valid JSON and changes it in place, so the edit is the only reason for a refusal.
  std::function<void(Json&)> change;  // applied to the plain draft's JSON
  std::string message;                // a part of the error text
};
// GoogleTest finds this function by argument-dependent lookup and prints the name of the case
// instead of the raw bytes of the structure.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class DraftRead : public ::testing::TestWithParam<ReadCase> {};

// The same fault goes through both readers, the one for parsed values and the one for text, and
// both must mention the expected fragment. Only a fragment is searched for, so the rest of the
// wording may change freely.
TEST_P(DraftRead, RefusesWithTheReadersMessage) {
  Json value = Json::parse(write_invoice_draft(plain_draft()));
  GetParam().change(value);
  auto from_value = read_invoice_draft_value(value);
  ASSERT_FALSE(from_value.has_value()) << value.dump();
  EXPECT_NE(from_value.error().message.find(GetParam().message), std::string::npos) << from_value.error().message;
  // Dumping a Json value writes the keys in sorted order, so the text reader also has to cope with
  // an order that differs from the one the writer uses.
  auto from_text = read_invoice_draft(value.dump());
  ASSERT_FALSE(from_text.has_value());
  EXPECT_NE(from_text.error().message.find(GetParam().message), std::string::npos) << from_text.error().message;
}

// The format is given as a code or as an ordinal. Ordinal 1 selects rr, so a draft holding only
// fa3 content then lacks the key rr, and 3 lies outside the range 0 to 2. Codes are case sensitive
// throughout. A record may also come as an array, whose length is checked: a line of 17 elements
// fails because 18 are expected. Decimals have to be strings, so a bare 123 is an error of type,
// while an empty string is an error of value.
INSTANTIATE_TEST_SUITE_P(
    Drafts, DraftRead,
    ::testing::Values(
        ReadCase{"TopLevelArray", [](Json& v) { v = Json::array({"FV/1"}); }, "expected struct InvoiceDraft"},
        ReadCase{"MissingNotes", [](Json& v) { v.erase("notes"); }, "missing field `notes`"},
        ReadCase{"NullNotes", [](Json& v) { v["notes"] = nullptr; }, "invalid type: null"},
        ReadCase{"NullNumber", [](Json& v) { v["number"] = nullptr; }, "invalid type: null"},
        ReadCase{"MissingFormat", [](Json& v) { v.erase("format"); }, "missing field `format`"},
        ReadCase{"LowerCaseFormat", [](Json& v) { v["format"] = "fa3"; }, "unknown variant `fa3`"},
        ReadCase{"FormatOrdinalOutOfRange", [](Json& v) { v["format"] = 3; }, "variant index 0 <= i < 3"},
        ReadCase{"NullFormat", [](Json& v) { v["format"] = nullptr; }, "invalid type: null"},
        ReadCase{"Fa3WithOnlyRr",
                 [](Json& v) {
                   // Moves the content under another key while the tag stays as it was. The tag
                   // decides which key is required, so the reader asks for fa3 and does not settle
                   // for the rr it finds.
                   v["rr"] = v["fa3"];
                   v.erase("fa3");
                 },
                 "missing field `fa3`"},
        ReadCase{"FormatOrdinalSelectsRr", [](Json& v) { v["format"] = 1; }, "missing field `rr`"},
        ReadCase{"ThirtiethOfFebruary", [](Json& v) { v["issueDate"] = "2026-02-30"; }, "2026-02-30"},
        ReadCase{"NotLeapYear", [](Json& v) { v["issueDate"] = "2025-02-29"; }, "2025-02-29"},
        ReadCase{"DottedDate", [](Json& v) { v["fa3"]["lines"][0]["supplyDate"] = "01.03.2025"; }, "01.03.2025"},
        ReadCase{"GrossAsNumber", [](Json& v) { v["fa3"]["gross"] = 123; }, "invalid type: integer `123`"},
        ReadCase{"GrossEmpty", [](Json& v) { v["fa3"]["gross"] = ""; }, "invalid value"},
        ReadCase{"LowerCaseKind", [](Json& v) { v["fa3"]["kind"] = "vat"; }, "unknown variant `vat`"},
        ReadCase{"MisspeltAnnotations",
                 [](Json& v) {
                   // A misspelt key counts as an unknown one and is ignored. What the reader
                   // reports is the absence of the correct key.
                   v["fa3"]["annotation"] = v["fa3"]["annotations"];
                   v["fa3"].erase("annotations");
                 },
                 "missing field `annotations`"},
        ReadCase{"MissingAdvancesReceived", [](Json& v) { v["fa3"].erase("advancesReceived"); },
                 "missing field `advancesReceived`"},
        ReadCase{"EffectAbove255",
                 [](Json& v) {
                   // Both lists are supplied so that the effect is the only thing wrong. The value
                   // is the first that no longer fits in 8 bits.
                   v["fa3"]["correction"] = {{"corrected", Json::array()}, {"buyersBefore", Json::array()},
                                             {"effect", 256}};
                 },
                 "256"},
        ReadCase{"EffectNegative",
                 [](Json& v) {
                   // A negative effect is refused and not wrapped round to 255.
                   v["fa3"]["correction"] = {{"corrected", Json::array()}, {"buyersBefore", Json::array()},
                                             {"effect", -1}};
                 },
                 "-1"},
        ReadCase{"LineWithoutAnnex15", [](Json& v) { v["fa3"]["lines"][0].erase("annex15"); },
                 "missing field `annex15`"},
        ReadCase{"LineBeforeNull", [](Json& v) { v["fa3"]["lines"][0]["before"] = nullptr; }, "invalid type: null"},
        ReadCase{"LineArrayOf17",
                 [](Json& v) {
                   // Every field but the last (`before`), in order.
                   v["fa3"]["lines"][0] = Json::array({nullptr, nullptr, nullptr, nullptr, nullptr, "net", nullptr,
                                                       nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, Json::object()});
                 },
                 "struct Fa3DraftLine with 18 elements"},
        ReadCase{"VatGroupDisplayName", [](Json& v) { v["fa3"]["vat"][0]["group"] = "Basic"; },
                 "unknown variant `Basic`"},
        ReadCase{"TaxIdKindUpperCase", [](Json& v) { v["seller"]["taxId"]["kind"] = "NIP"; },
                 "unknown variant `NIP`"},
        ReadCase{"TaxIdBareString", [](Json& v) { v["seller"]["taxId"] = "5252248481"; },
                 "internally tagged enum DraftTaxId"},
        ReadCase{"NipWithoutValue", [](Json& v) { v["seller"]["taxId"] = {{"kind", "nip"}}; },
                 "missing field `value`"},
        ReadCase{"VatUeWithoutCountry", [](Json& v) { v["seller"]["taxId"] = {{"kind", "vatUe"}, {"value", "1"}}; },
                 "missing field `country`"},
        ReadCase{"PartyWithoutContacts", [](Json& v) { v["buyer"].erase("contacts"); }, "missing field `contacts`"},
        ReadCase{"PartyArrayOf8",
                 [](Json& v) {
                   v["buyer"] = Json::array({nullptr, {{"kind", "none"}}, nullptr, nullptr, Json::array(), nullptr,
                                             nullptr, nullptr});
                 },
                 "struct DraftParty with 9 elements"},
        ReadCase{"StatusCapitalised", [](Json& v) { v["seller"]["status"] = "Liquidation"; },
                 "unknown variant `Liquidation`"},
        ReadCase{"AddressWithoutCity", [](Json& v) { v["seller"]["address"].erase("city"); }, "missing field `city`"},
        ReadCase{"AddressWithoutStreetAndCity",
                 [](Json& v) {
                   // The keys are removed in the reverse of their order in the record. The error
                   // names street, so with several keys missing it is the first in the record's
                   // order that is reported.
                   v["seller"]["address"].erase("city");
                   v["seller"]["address"].erase("street");
                 },
                 "missing field `street`"},
        ReadCase{"EmailAsNumber", [](Json& v) { v["seller"]["contacts"] = Json::array({{{"email", 5}}}); },
                 "invalid type: integer `5`"},
        ReadCase{"EndpointWithoutId", [](Json& v) { v["seller"]["endpoint"] = {{"scheme", "0192"}}; },
                 "missing field `id`"},
        ReadCase{"RoleCapitalised",
                 [](Json& v) {
                   // The party consists of a tax id and a list of contacts only, which is enough:
                   // the other members of a party may be left out. The capital letter in the role
                   // is thus the only fault.
                   v["otherParties"] = Json::array(
                       {{{"role", "Factor"}, {"party", {{"taxId", {{"kind", "none"}}}, {"contacts", Json::array()}}}}});
                 },
                 "unknown variant `Factor`"},
        ReadCase{"ShareAsNumber",
                 [](Json& v) {
                   // The role is correct here, so the reader gets as far as the share, which must
                   // be a string like the other decimals.
                   v["otherParties"] = Json::array({{{"role", "factor"},
                                                     {"share", 12.5},
                                                     {"party", {{"taxId", {{"kind", "none"}}}, {"contacts", Json::array()}}}}});
                 },
                 "invalid type: floating point `12.5`"},
        ReadCase{"PaymentWithoutPartialSettled",
                 [](Json& v) {
                   // The four lists are present even though they are empty, because a list that is
                   // left out would itself be reported as missing.
                   v["payment"] = {{"partial", Json::array()}, {"due", Json::array()}, {"accounts", Json::array()},
                                   {"factorAccounts", Json::array()}};
                 },
                 "missing field `partialSettled`"},
        ReadCase{"PaymentWithoutPartialAndDue",
                 [](Json& v) {
                   // Two keys are absent, partial and due, and the error names the first of them.
                   v["payment"] = {{"partialSettled", false}, {"accounts", Json::array()},
                                   {"factorAccounts", Json::array()}};
                 },
                 "missing field `partial`"},
        ReadCase{"PaymentMethodCapitalised",
                 [](Json& v) {
                   v["payment"] = {{"method", "Cash"},         {"partial", Json::array()},
                                   {"partialSettled", false}, {"due", Json::array()},
                                   {"accounts", Json::array()}, {"factorAccounts", Json::array()}};
                 },
                 "unknown variant `Cash`"},
        ReadCase{"DueQuantityFraction",
                 [](Json& v) {
                   // A period counts in whole units, so 14.5 is refused and not rounded.
                   v["payment"] = {{"partial", Json::array()},
                                   {"partialSettled", false},
                                   {"due", Json::array({{{"period", {{"quantity", 14.5}, {"unit", "dni"}, {"event", "x"}}}}})},
                                   {"accounts", Json::array()},
                                   {"factorAccounts", Json::array()}};
                 },
                 "invalid type: floating point `14.5`"},
        ReadCase{"SettlementWithoutDeductions",
                 [](Json& v) { v["fa3"]["settlement"] = {{"charges", Json::array()}}; },
                 "missing field `deductions`"},
        ReadCase{"SupplyPeriodWithoutTo",
                 [](Json& v) { v["fa3"]["supply"] = {{"kind", "period"}, {"from", "2026-01-01"}}; },
                 "missing field `to`"},
        ReadCase{"SupplyKindCapitalised",
                 [](Json& v) { v["fa3"]["supply"] = {{"kind", "Period"}, {"from", "2026-01-01"}, {"to", "2026-01-02"}}; },
                 "unknown variant `Period`"},
        ReadCase{"ExtraInfoLineNoNegative",
                 [](Json& v) { v["extraInfo"] = Json::array({{{"lineNo", -1}, {"key", "k"}, {"value", "v"}}}); },
                 "-1"},
        ReadCase{"ExtraInfoLineNoTooLarge",
                 [](Json& v) {
                   // One more than 4294967295, the largest unsigned 32-bit number.
                   v["extraInfo"] = Json::array({{{"lineNo", 4294967296}, {"key", "k"}, {"value", "v"}}});
                 },
                 "4294967296"},
        ReadCase{"CorrectedWithNullDate",
                 [](Json& v) {
                   // The date is mandatory for a corrected invoice, so null is an error of type
                   // here, whereas members that may be absent accept null.
                   v["fa3"]["correction"] = {{"corrected", Json::array({{{"number", "1"}, {"issueDate", nullptr}}})},
                                             {"buyersBefore", Json::array()}};
                 },
                 "invalid type: null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DraftRead, ADuplicateKeyInStoredTextIsRefusedButAParsedArgumentKeepsTheLast) {
  const std::string text = write_invoice_draft(plain_draft());
  // Cuts out the seller with its key, from "seller": up to the comma before "buyer":. This relies
  // on the writer placing the buyer directly after the seller.
  const std::string seller = text.substr(text.find(R"("seller":)"), text.find(R"(,"buyer":)") - text.find(R"("seller":)"));
  std::string doubled = text;
  // Puts the second copy right behind the first, which gives well-formed JSON with the same key
  // twice.
  doubled.insert(doubled.find(R"(,"buyer":)"), "," + seller);
  auto read = read_invoice_draft(doubled);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message.find("duplicate field `seller`"), std::string::npos) << read.error().message;

  Json value = Json::parse(text);
  // A parsed object can hold a key only once, since the JSON library has kept the last of any
  // duplicates by then. Setting the name stands for such a last value, and the reader has nothing
  // left to object to.
  value["seller"]["name"] = "Ostatni";
  auto argument = read_invoice_draft_value(value);
  ASSERT_TRUE(argument.has_value());
  EXPECT_EQ(argument->seller.name, "Ostatni");
}

TEST(DraftRead, UnknownKeysAreIgnoredAndOtherFormsContentToo) {
  Json value = Json::parse(write_invoice_draft(plain_draft()));
  value["id"] = Json::array({1, 2});
  // A string could never be read as RR content, so the draft being accepted shows that the key of
  // a form not selected is skipped without a look at its type.
  value["rr"] = "whatever";
  value["fa3"]["lines"][0]["colour"] = {{"a", 1}};
  // The country does not belong to the kind nip. It has to be dropped, or the comparison with the
  // plain draft below would fail.
  value["seller"]["taxId"] = {{"value", "5252248481"}, {"kind", "nip"}, {"country", "PL"}};
  auto read = read_invoice_draft_value(value);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, plain_draft());

  // Kind "none" with a leftover value reads as none and is written with its kind alone.
  value["buyer"]["taxId"] = {{"kind", "none"}, {"value", "x"}};
  read = read_invoice_draft_value(value);
  ASSERT_TRUE(read.has_value());
  // The leftover x must not come back in the written text, so the record cannot have kept it.
  EXPECT_NE(write_invoice_draft(*read).find(R"("taxId":{"kind":"none"})"), std::string::npos);

  // Array forms read like objects.
  value["buyer"]["taxId"] = Json::array({"vatUe", "DE", "123"});
  // Elements are matched by position, and null holds the place of an absent one: street, an empty
  // second member, postal code, city, country, an empty last member.
  value["seller"]["address"] = Json::array({"ul. Prosta 1", nullptr, "00-001", "Warszawa", "PL", nullptr});
  read = read_invoice_draft_value(value);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // In the array form the kind comes first and the members of that kind follow in order, here the
  // country and then the value.
  EXPECT_EQ(read->buyer.taxId, (DraftTaxId{DraftTaxIdVatUe{"DE", "123"}}));
  EXPECT_EQ(read->seller.address->postalCode, "00-001");
}

TEST(DraftRead, TaxIdNoneInArrayFormIsTheCodeAlone) {
  Json value = Json::parse(write_invoice_draft(plain_draft()));
  value["buyer"]["taxId"] = Json::array({"none"});
  auto read = read_invoice_draft_value(value);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->buyer.taxId, DraftTaxId{DraftTaxIdNone{}});
  // A surplus element is refused in an array, although the object form above lets a leftover value
  // pass: an unknown key can be skipped by its name, an extra position cannot.
  value["buyer"]["taxId"] = Json::array({"none", "1"});
  read = read_invoice_draft_value(value);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message.find("invalid length"), std::string::npos) << read.error().message;
  EXPECT_FALSE(read_invoice_draft(value.dump()).has_value());
}

TEST(DraftRead, RrKindFromItsOrdinalIsWrittenAsItsCode) {
  Json value = Json::parse(write_invoice_draft(rr_draft()));
  // Ordinals count from 0, so 1 is the second kind. The writer gives back the code whatever form
  // the input had.
  value["rr"]["kind"] = 1;
  auto read = read_invoice_draft_value(value);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_NE(write_invoice_draft(*read).find(R"("kind":"KOR_VAT_RR")"), std::string::npos);
  // With two kinds, 2 is the first ordinal out of range. A negative number is not treated as an
  // ordinal at all and gives an error of type instead.
  for (const auto& [kind, message] : {std::pair<Json, std::string>{2, "variant index 0 <= i < 2"},
                                      {"vat_rr", "unknown variant `vat_rr`"},
                                      {-1, "invalid type: integer `-1`"}}) {
    value["rr"]["kind"] = kind;
    read = read_invoice_draft_value(value);
    ASSERT_FALSE(read.has_value()) << kind;
    EXPECT_NE(read.error().message.find(message), std::string::npos) << read.error().message;
  }
}

// ---------------------------------------------------------------- order invoice inputs

TEST(OrderInvoiceInputs, ReadFromObjectsAndArrays) {
  auto buyer = vestrano::json::read<OrderInvoiceBuyer>(Json::parse(
      R"({"company":null,"address":{"name":"Jan","street":"Długa 1","postalCode":"00-001","city":"Warszawa","country":"PL","company":"x"}})"));
  ASSERT_TRUE(buyer.has_value()) << buyer.error().message;
  // The company is null and the tax id is left out; both ways lead to an absent value. The
  // additional key company inside the address is ignored.
  EXPECT_FALSE(buyer->company.has_value());
  EXPECT_FALSE(buyer->taxId.has_value());
  auto as_array = vestrano::json::read<OrderInvoiceBuyer>(
      Json::parse(R"(["ACME",null,["Jan","Długa 1","00-001","Warszawa","PL"]])"));
  ASSERT_TRUE(as_array.has_value()) << as_array.error().message;
  EXPECT_EQ(as_array->company, "ACME");

  auto vat = vestrano::json::read<OrderInvoiceVat>(Json::parse(R"({"lines":[{"offerId":"1","rate":"oss","ossPercent":"20"}]})"));
  ASSERT_TRUE(vat.has_value()) << vat.error().message;
  // The member holds a value even when the input does not mention it, namely false, so callers
  // need not deal with an absent one.
  EXPECT_FALSE(*vat->splitPayment);
  EXPECT_EQ(vat->lines[0].ossPercent, d("20"));
  // In array form the members at the end that have a default may be left off: three elements are
  // enough here, four set splitPayment too, and a case below refuses five.
  auto vat3 = vestrano::json::read<OrderInvoiceVat>(Json::parse(R"([[],null,{"basis":"act","text":"art. 43"}])"));
  ASSERT_TRUE(vat3.has_value()) << vat3.error().message;
  EXPECT_FALSE(*vat3->splitPayment);
  auto vat4 = vestrano::json::read<OrderInvoiceVat>(Json::parse(R"([[],null,null,true])"));
  ASSERT_TRUE(vat4.has_value()) << vat4.error().message;
  EXPECT_TRUE(*vat4->splitPayment);

  auto seller = vestrano::json::read<InvoiceSellerInput>(
      Json::parse(R"({"id":null,"nip":"PL 525-224-84-81","name":"A","street":"B","postalCode":"C","city":"D"})"));
  ASSERT_TRUE(seller.has_value()) << seller.error().message;
  EXPECT_FALSE(seller->id.has_value());
  EXPECT_FALSE(*seller->cashMethod);
  // Six elements cover the members from the id to the city. The cash method comes last and may be
  // missing.
  auto seller6 = vestrano::json::read<InvoiceSellerInput>(Json::parse(R"([7,"n","a","s","p","c"])"));
  ASSERT_TRUE(seller6.has_value()) << seller6.error().message;
  EXPECT_EQ(seller6->id, 7);

  // An enumerated value may also be written as an object with one key, the code, whose value is
  // null.
  auto mode = vestrano::json::read<OrderInvoiceMode>(Json::parse(R"({"offline":null})"));
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(*mode, OrderInvoiceMode::Offline);
}

struct InputCase {
  const char* name;
  std::function<bool(std::string&)> read;  // fills the error text; true when refused
  std::string message;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// Builds the check for one input type. The text must be well-formed JSON, because Json::parse
// throws on anything else and the test would then end with an exception instead of a reader's
// message.
template <class T>
std::function<bool(std::string&)> refused(const char* text) {
  // Only the pointer is captured, so the text has to live as long as the returned function. The
  // string literals used below do.
  return [text](std::string& error) {
    auto read = vestrano::json::read<T>(Json::parse(text));
    // An accepted input makes the check false and leaves the error empty, and the test then stops
    // at its first assertion.
    if (read) return false;
    error = read.error().message;
    return true;
  };
}

class OrderInvoiceInputRefusal : public ::testing::TestWithParam<InputCase> {};

TEST_P(OrderInvoiceInputRefusal, NamesTheFault) {
  std::string error;
  ASSERT_TRUE(GetParam().read(error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Covers limits that the accepted examples above do not reach. The seller id 9223372036854775808
// is one more than a signed 64-bit number can hold, and an array of five exceeds the four members
// of the VAT input. A fraction in the id fails by its type, as does an OSS percentage given as the
// number 20 instead of the string "20".
INSTANTIATE_TEST_SUITE_P(
    Inputs, OrderInvoiceInputRefusal,
    ::testing::Values(
        InputCase{"BuyerWithoutAddress", refused<OrderInvoiceBuyer>(R"({"company":"A"})"), "missing field `address`"},
        InputCase{"OssPercentAsNumber", refused<OrderInvoiceVat>(R"({"lines":[{"offerId":"1","rate":"oss","ossPercent":20}]})"),
                  "invalid type: integer `20`"},
        InputCase{"VatArrayOfFive", refused<OrderInvoiceVat>(R"([[],null,null,false,1])"), "invalid length 5"},
        InputCase{"ModeUpperCase", refused<OrderInvoiceMode>(R"("ONLINE")"), "unknown variant `ONLINE`"},
        InputCase{"SellerIdFraction", refused<InvoiceSellerInput>(R"({"id":1.5,"nip":"1","name":"a","street":"s","postalCode":"p","city":"c"})"),
                  "invalid type: floating point `1.5`"},
        InputCase{"SellerIdAboveI64",
                  refused<InvoiceSellerInput>(
                      R"({"id":9223372036854775808,"nip":"1","name":"a","street":"s","postalCode":"p","city":"c"})"),
                  "invalid value"},
        InputCase{"ExemptionBasisUnknown", refused<OrderInvoiceVat>(R"({"lines":[],"exemption":{"basis":"law","text":"x"}})"),
                  "unknown variant `law`"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrderInvoiceInputs, CorrectionSourceAndStoredMode) {
  InvoiceCorrectionSource source;
  source.accountId = 3;
  source.invoiceId = "inv-1";
  source.kind = Fa3DraftKind::KorZal;
  source.corrected = {"FZ/1", day(2026, 1, 2), std::nullopt};
  source.original = plain_draft();
  const std::string text = vestrano::json::write_text(source);
  EXPECT_TRUE(text.starts_with(
      R"({"accountId":3,"invoiceId":"inv-1","kind":"KOR_ZAL","corrected":{"number":"FZ/1","issueDate":"2026-01-02","ksefNumber":null},"original":{"number":"FV/1/2026",)"))
      << text;
  // The original is written exactly as it would be on its own and is the last member, so only the
  // closing brace follows it.
  EXPECT_TRUE(text.ends_with(write_invoice_draft(source.original) + "}"));

  EXPECT_EQ(parse_stored_invoicing_mode("offline"), InvoicingMode::Offline);
  // Stored codes are matched exactly: "offline" is read, but the capital letter in "Online" makes
  // it unknown, and the error quotes the value as it was found.
  auto bad = parse_stored_invoicing_mode("Online");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "nieznany tryb wystawienia w bazie danych: Online");
}

}  // namespace
}  // namespace vestrano::invoice_xml::drafts
