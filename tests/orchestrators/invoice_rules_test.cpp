// The pure rules of invoices: draft totals and VAT buckets with hand-computed
// figures, the month's numbering, minor units, and an order made into an FA(3)
// draft (every written document valid against the published FA(3) schema).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "fa3/fa3_test_support.hpp"
#include "invoice_xml/drafts/fa3_draft_builder.hpp"
#include "orchestrators/invoices/draft_totals.hpp"
#include "orchestrators/invoices/fa3_issue.hpp"
#include "orchestrators/invoices/numbering.hpp"
#include "orchestrators/invoices/order_draft.hpp"

namespace vestrano::invoices {
namespace {

namespace drafts = invoice_xml::drafts;
using namespace std::chrono_literals;

// Takes the parsed value without a check, so the text must be a valid decimal; failing input is
// tested by calling parse directly, as in ExponentFormIsBoundedToTheDecimalRange.
drafts::DraftDecimal dd(std::string_view text) { return drafts::DraftDecimal::parse(text).value(); }
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Builds a draft line holding just the fields the totals depend on. An empty rate or value leaves
// that field unset, which is how a case states a missing one; blanks inside the text are kept, so
// " 23" reaches the rule unchanged.
drafts::Fa3DraftLine line(std::string rate, std::string value, drafts::DraftBasis basis = drafts::DraftBasis::Net,
                          bool before = false) {
  drafts::Fa3DraftLine l;
  if (!rate.empty()) l.rate = rate;
  if (!value.empty()) l.value = dd(value);
  l.basis = basis;
  l.before = before;
  return l;
}

// Folds both outcomes into one string, so a single table can list totals and failures side by
// side: the totals as JSON, or "ERR " and the error.
std::string totals_text(std::string currency, std::vector<drafts::Fa3DraftLine> lines,
                        std::optional<std::string> rate = std::nullopt) {
  auto totals = compute_invoice_draft_totals(currency, lines, rate ? std::optional(dec(*rate)) : std::nullopt);
  // An error that carries a message text shows it, with its parameters as JSON; one without it
  // falls back to its plain text.
  if (!totals) return "ERR " + totals.error().message_text().value_or(totals.error().text());
  return json::write_text(*totals);
}

// Totals --------------------------------------------------------------------

TEST(InvoiceDraftTotals, HandComputedTable) {
  using B = drafts::DraftBasis;
  // The three OSS lines show that ossRate decides the bucket and that the rate text is then not
  // looked at: neither the missing rate here nor the unknown "abc" below is reported as an error.
  auto oss = line("", "100.00");
  oss.ossRate = dd("19");
  auto oss_named = line("abc", "10.00");
  oss_named.ossRate = dd("20");
  auto oss_same = line("", "10.00");
  // 20.0 and 20 are the same percentage written differently, so both lines must meet in one
  // bucket: 20.00 at 20 gives VAT 4.00, and with 19.00 from the line at 19 the OSS group has
  // 23.00.
  oss_same.ossRate = dd("20.0");
  struct Case {
    const char* name;
    std::string currency;
    std::vector<drafts::Fa3DraftLine> lines;
    // PLN for one unit of the currency; nullopt when no rate is given.
    std::optional<std::string> rate;
    // The whole output is compared as text, so the order of the groups, the number of decimals and
    // the nulls are part of what is checked.
    std::string expected;
  };
  // Worked figures: 123.00 gross at 23 holds 123 * 23/123 = 23.00 VAT, net 100.00. 10.00 gross at
  // 8 holds 10 * 8/108 = 0.7407 -> 0.74, and the net is the rest, 9.26. 0.50 at 5 is 0.025 ->
  // 0.03. A "before" line of 50.00 beside 80.00 leaves 30.00, VAT 6.90. In EUR, 23.00 * 4.2512 =
  // 97.7776 -> 97.78 PLN. The groups come out in a fixed order, not in that of the lines:
  // services100 stands before reverseCharge although "oo" is the first line.
  const Case cases[] = {
      {"no lines", "PLN", {}, std::nullopt, R"({"vat":[],"gross":"0"})"},
      {"net and gross at 23",
       "PLN",
       {line("23", "100.00"), line("23", "123.00", B::Gross)},
       std::nullopt,
       R"({"vat":[{"group":"basic","net":"200.00","vat":"46.00","vatPln":null}],"gross":"246.00"})"},
      {"23 and 22 rounded per bucket",
       "PLN",
       {line("23", "10.01"), line("22", "10.01")},
       std::nullopt,
       // 2.3023 -> 2.30, 2.2022 -> 2.20
       R"({"vat":[{"group":"basic","net":"20.02","vat":"4.50","vatPln":null}],"gross":"24.52"})"},
      {"gross at 8",
       "PLN",
       {line("8", "10.00", B::Gross)},
       std::nullopt,
       R"({"vat":[{"group":"reduced1","net":"9.26","vat":"0.74","vatPln":null}],"gross":"10.00"})"},
      {"half away from zero",
       "PLN",
       {line("5", "0.50")},
       std::nullopt,
       R"({"vat":[{"group":"reduced2","net":"0.50","vat":"0.03","vatPln":null}],"gross":"0.53"})"},
      {"before counts negated",
       "PLN",
       {line("23", "50.00", B::Net, true), line("23", "80.00")},
       std::nullopt,
       R"({"vat":[{"group":"basic","net":"30.00","vat":"6.90","vatPln":null}],"gross":"36.90"})"},
      {"exempt has no VAT",
       "PLN",
       {line("zw", "100.00")},
       std::nullopt,
       R"({"vat":[{"group":"exempt","net":"100.00","vat":null,"vatPln":null}],"gross":"100.00"})"},
      {"reverse charge",
       "PLN",
       {line("oo", "250.00"), line("np II", "1.00")},
       std::nullopt,
       R"({"vat":[{"group":"services100","net":"1.00","vat":null,"vatPln":null},)"
       R"({"group":"reverseCharge","net":"250.00","vat":null,"vatPln":null}],"gross":"251.00"})"},
      {"EUR with the NBP rate",
       "EUR",
       {line("23", "100.00"), line("zw", "5.00")},
       "4.2512",
       R"({"vat":[{"group":"basic","net":"100.00","vat":"23.00","vatPln":"97.78"},)"
       R"({"group":"exempt","net":"5.00","vat":null,"vatPln":null}],"gross":"128.00"})"},
      {"PLN ignores a rate",
       "PLN",
       {line("23", "100.00")},
       "4.2512",
       R"({"vat":[{"group":"basic","net":"100.00","vat":"23.00","vatPln":null}],"gross":"123.00"})"},
      {"oss never converted, equal percentages one bucket",
       "EUR",
       {oss, oss_named, oss_same, line("8", "1.00")},
       "4.00",
       R"({"vat":[{"group":"reduced1","net":"1.00","vat":"0.08","vatPln":"0.32"},)"
       R"({"group":"oss","net":"120.00","vat":"23.00","vatPln":null}],"gross":"144.08"})"},
      {"leading blank is unknown", "PLN", {line(" 23", "1.00")}, std::nullopt,
       R"(ERR err_invoice_line_rate_unknown:{"position":1,"rate":" 23"})"},
      {"rate before value", "PLN", {line("23", "1.00"), line("", "")}, std::nullopt,
       R"(ERR err_invoice_line_rate_missing:{"position":2})"},
      {"the first failing line wins", "PLN", {line("23%", "1"), line("23", "")}, std::nullopt,
       R"(ERR err_invoice_line_rate_unknown:{"position":1,"rate":"23%"})"},
      {"no value", "PLN", {line("23", "")}, std::nullopt, R"(ERR err_invoice_line_value_missing:{"position":1})"},
  };
  for (const auto& k : cases) {
    // Names the case in a failure message, since all the cases share one EXPECT.
    SCOPED_TRACE(k.name);
    EXPECT_EQ(totals_text(k.currency, k.lines, k.rate), k.expected);
  }
}

// The first value is 2^96 - 1, which still parses as a draft decimal. The totals over it must come
// back as an error, not as a wrapped or rounded sum.
TEST(InvoiceDraftTotals, AmountBeyondTheDecimalTypeIsRefused) {
  EXPECT_EQ(totals_text("PLN", {line("23", "79228162514264337593543950335"), line("23", "1")}),
            "ERR kwota poza zakresem");
}

// Numbering -------------------------------------------------------------------

TEST(InvoiceNumbering, NextNumberTable) {
  struct Case {
    const char* name;
    // The year and month select the sequence; the day of the month has no effect on the number.
    std::chrono::year_month_day day;
    std::vector<std::string> used;
    std::string expected;
  };
  // The next number is the highest used in the month plus one, so gaps are not filled: 7 and 12
  // give 13. Both layouts, number first and year first, feed the same sequence. A text that fits
  // neither layout exactly is skipped without an error, as is a number too long for 64 bits, so
  // one odd entry cannot stop the numbering.
  const Case cases[] = {
      {"empty month", 2025y / 3 / 14, {}, "FV/1/03/2025"},
      {"highest in any letter case", 2025y / 3 / 14, {"FV/7/03/2025", "fv/12/03/2025"}, "FV/13/03/2025"},
      {"leading zeros", 2025y / 3 / 1, {"FV/0012/03/2025"}, "FV/13/03/2025"},
      {"older layout", 2025y / 3 / 1, {"FV/2025/03/40", "fv/2025/03/41"}, "FV/42/03/2025"},
      {"ignored forms",
       2025y / 3 / 1,
       {"FV/12/3/2025", "FV/12/03/2025/K", "FV/1a/03/2025", "FV//03/2025", "FV/2025/03/", "FV/99/04/2025",
        "FV/99/03/2024", "FV/123456789012345678901/03/2025"},
       "FV/1/03/2025"},
      {"December", 2025y / 12 / 31, {"FV/4/12/2025"}, "FV/5/12/2025"},
      {"January starts again", 2026y / 1 / 1, {"FV/4/12/2025", "FV/2025/12/9"}, "FV/1/01/2026"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The prefix is in the year-first layout, yet the number returned is number first; the year
    // and month are taken over from the prefix.
    auto next = next_order_invoice_number(invoice_number_prefix(k.day), k.used);
    // ASSERT, because the next line reads the value; a failure here ends the whole test, with the
    // remaining cases not run.
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, k.expected);
  }
  EXPECT_EQ(invoice_number_prefix(2025y / 3 / 14), "FV/2025/03/");
  // 18446744073709551615 is 2^64 - 1. It can be read, so it counts as the highest, but adding one
  // would wrap to 0; that has to be an error and not a number that starts again.
  auto full = next_order_invoice_number("FV/2025/03/", {"FV/18446744073709551615/03/2025"});
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().text(), "numer faktury poza zakresem");
  // One leading plus sign and leading zeros are accepted; a minus sign, or a sign with no digits
  // after it, is not a number.
  EXPECT_FALSE(parse_unsigned_integer("-1"));
  EXPECT_FALSE(parse_unsigned_integer("+"));
  EXPECT_EQ(parse_unsigned_integer("+007"), 7u);
}

// Minor units and the row summary -------------------------------------------------

TEST(InvoiceAmounts, MinorUnitsRoundHalfToEven) {
  // Ties go to the even neighbour here, unlike the totals above, where 0.025 becomes 0.03. 10.005
  // PLN is 1000.5 -> 1000, 10.015 PLN is 1001.5 -> 1002, and 1.2345 KWD, with three digits, is
  // 1234.5 -> 1234. The lower-case "jpy" is not recognised as the yen and gets two digits, so -2.5
  // becomes -250.
  struct Case {
    const char* amount;
    const char* currency;
    std::int64_t minor;
  };
  for (auto k : {Case{"10.005", "PLN", 1000}, Case{"10.015", "PLN", 1002}, Case{"1500", "JPY", 1500},
                 Case{"1.2345", "KWD", 1234}, Case{"-2.5", "jpy", -250}}) {
    SCOPED_TRACE(k.amount);
    EXPECT_EQ(amount_to_minor_units(dec(k.amount), k.currency).value(), k.minor);
  }
  // The decimal type holds this amount, but a 64-bit count of minor units does not; the error
  // repeats the amount.
  auto huge = amount_to_minor_units(dec("99999999999999999999"), "PLN");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text(), "kwota 99999999999999999999 poza zakresem");
  // Codes are matched in capitals as they stand; a code that is not found, such as "jpy" or
  // "EURO", counts as having two digits.
  EXPECT_EQ(currency_minor_unit_digits("JPY"), 0);
  EXPECT_EQ(currency_minor_unit_digits("KWD"), 3);
  EXPECT_EQ(currency_minor_unit_digits("jpy"), 2);
  EXPECT_EQ(currency_minor_unit_digits("EURO"), 2);
}

// Order to draft -------------------------------------------------------------------

// An order with two items and a paid delivery, in PLN, of a seller in Warsaw.
struct OrderInputs {
  // Fills in an order that build() accepts as it stands, so a test changes just the fields it is
  // about.
  OrderInputs() {
    seller.id = 1;
    seller.nip = "5252248481";
    seller.name = "Sklep Ania";
    seller.street = "Polna 1";
    seller.postalCode = "00-001";
    seller.city = "Warszawa";
    // The buyer has no tax id here, which makes the baseline a sale to a buyer of kind "none".
    buyer.address = {"Jan Kowalski", "Leśna 2", "30-001", "Kraków", "PL"};
    order.currency = "PLN";
    order.ordered_at = "2025-06-09T08:00:00Z";
    // The blanks are deliberate input: the draft must carry "ALG-1".
    order.external_order_id = "  ALG-1  ";
    order.delivery_method = "Paczkomat";
    // 12.90 in minor units. A cost above zero becomes a line of its own after the items, and that
    // line needs the rate in vat.delivery.
    order.delivery_cost_minor = 1290;
    order.payment_status = db::invoices::OrderPaymentStatus::Paid;
    order.payment_method = "ONLINE";
    order.paid_at = "2025-06-09T08:05:00Z";
    // Offer id, name, SKU, quantity and gross unit price in minor units: 3 pieces at 19.99 make
    // 59.97.
    order.items = {{"of-1", "Kubek", std::string("SKU-1"), 3, 1999}, {"of-2", "Talerz", std::nullopt, 1, 4999}};
    // The choices are joined to the items by offer id, not by position. The blanks around 8 check
    // that the rate is trimmed before it is looked up.
    vat.lines = {{"of-1", "23", std::nullopt}, {"of-2", " 8 ", std::nullopt}};
    vat.delivery = drafts::OrderInvoiceRate{"23", std::nullopt};
  }
  // Reads the fields at the moment of the call, so a test may change them and build again. The
  // number and the issue day, 11 June 2025, are fixed; the expected dates below depend on that
  // day.
  Result<drafts::InvoiceDraft> build(std::optional<NbpMidRate> rate = std::nullopt) {
    return build_order_invoice_draft("FV/1/06/2025", seller, buyer, order, vat, rate, 2025y / 6 / 11);
  }
  // Empty for a draft that was built, so a table can use "" as the expected value for success.
  static std::string failure_of(const Result<drafts::InvoiceDraft>& d) {
    return d ? "" : d.error().message_text().value_or(d.error().text());
  }
  // The draft written as FA(3) and checked by the published schema.
  static void expect_schema_valid(const drafts::InvoiceDraft& draft) {
    // The time of writing is a fixed 2026-02-01 00:00 UTC, which keeps the document the same on
    // every run.
    auto xml = drafts::build_fa3_xml_from_draft(draft, std::chrono::sys_seconds{1769904000s});
    // Inside this helper ASSERT returns to the caller and does not end the test; it keeps the next
    // line from reading a document that is not there.
    ASSERT_TRUE(xml) << xml.error().full_text();
    EXPECT_EQ(invoice_xml::fa3::testing::schema_errors(*xml), "");
  }

  records::InvoiceSeller seller;
  drafts::OrderInvoiceBuyer buyer;
  db::invoices::OrderForInvoice order;
  drafts::OrderInvoiceVat vat;
};

// OrderInputs stays a plain struct apart from the fixture, so a table can create fresh inputs for
// a case, which it could not do with a class derived from testing::Test.
class OrderDraft : public ::testing::Test, public OrderInputs {};

TEST_F(OrderDraft, PlnOrderLinesDeliveryTotalsAndReference) {
  auto draft = build();
  ASSERT_TRUE(draft) << failure_of(draft);
  const auto& fa3 = *draft->fa3();
  ASSERT_EQ(fa3.lines.size(), 3u);
  EXPECT_EQ(fa3.lines[0].unitPrice->to_string(), "19.99");
  // The value is the gross unit price times the quantity, 3 * 19.99.
  EXPECT_EQ(fa3.lines[0].value->to_string(), "59.97");
  EXPECT_EQ(fa3.lines[0].codes.index, "SKU-1");
  EXPECT_EQ(fa3.lines[1].rate, "8");
  EXPECT_EQ(fa3.lines[2].name, "Dostawa: Paczkomat");
  EXPECT_EQ(fa3.lines[2].value->to_string(), "12.90");
  // 59.97 + 12.90 gross at 23: VAT 72.87 * 23/123 = 13.626... -> 13.63;
  // 49.99 gross at 8: VAT 3.7029... -> 3.70.
  EXPECT_EQ(json::write_text(fa3.vat),
            R"([{"group":"basic","net":"59.24","vat":"13.63","vatPln":null},)"
            R"({"group":"reduced1","net":"46.29","vat":"3.70","vatPln":null}])");
  // Equal to what the buyer paid, 59.97 + 49.99 + 12.90. VAT is taken out of the gross amounts and
  // the net is the remainder, so rounding cannot move the total.
  EXPECT_EQ(fa3.gross.to_string(), "122.86");
  ASSERT_TRUE(fa3.transaction);
  EXPECT_EQ(fa3.transaction->orders[0].number, "ALG-1");
  ASSERT_TRUE(fa3.supply);  // ordered on the 9th, issued on the 11th
  EXPECT_TRUE(draft->notes.empty());
  // The date part of paid_at, which is kept because it is not later than the issue day.
  EXPECT_EQ(draft->payment->paidDate->to_string(), "2025-06-09");
  EXPECT_EQ(draft->issuePlace, "Warszawa");
  expect_schema_valid(*draft);
}

// Two items of the order come through one offer (bought at two prices):
// each is a line of its own, with its own name, pieces and price, in the
// order's order; the offer's one VAT choice is the rate of both, as the
// VAT dialog shows one row per offer.
TEST_F(OrderDraft, TwoItemsOfOneOfferAreTwoLinesEachAsOrdered) {
  order.items = {{"of-1", "Kubek", std::string("SKU-1"), 3, 1999},
                 {"of-2", "Talerz", std::nullopt, 1, 4999},
                 {"of-1", "Kubek (promocja)", std::string("SKU-1"), 1, 1500}};
  vat.lines = {{"of-1", "8", std::nullopt}, {"of-2", "23", std::nullopt}};
  auto draft = build();
  ASSERT_TRUE(draft) << failure_of(draft);
  const auto& lines = draft->fa3()->lines;
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> shown;
  for (const auto& l : lines)
    shown.emplace_back(l.name.value_or(""), l.quantity->to_string(), l.unitPrice->to_string(), l.rate.value_or(""));
  EXPECT_EQ(shown, (std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                       {"Kubek", "3", "19.99", "8"},
                       {"Talerz", "1", "49.99", "23"},
                       {"Kubek (promocja)", "1", "15.00", "8"},
                       {"Dostawa: Paczkomat", "1", "12.90", "23"}}));
  expect_schema_valid(*draft);
}

TEST_F(OrderDraft, LowerCasePlnNeedsNoRateAndIsWrittenUpperCase) {
  // Blanks and lower case must be dealt with before the currency is compared with PLN; otherwise
  // this order would be refused for want of an exchange rate.
  order.currency = " pln ";
  auto draft = build();
  ASSERT_TRUE(draft) << failure_of(draft);
  EXPECT_EQ(draft->currency, "PLN");
  EXPECT_FALSE(draft->fa3()->lines[0].exchangeRate);
  expect_schema_valid(*draft);
}

TEST_F(OrderDraft, ForeignCurrencyCarriesTheRateOnEveryLineAndInTheNote) {
  order.currency = "EUR";
  // With no rate at hand a foreign order is refused as a whole; no draft without PLN amounts comes
  // out.
  EXPECT_EQ(failure_of(build()), "err_invoice_exchange_rate");
  auto draft = build(NbpMidRate{"112/A/NBP/2025", dec("4.2500"), 2025y / 6 / 11});
  ASSERT_TRUE(draft) << failure_of(draft);
  // The lines keep the rate as published, with its trailing zeros, while the note below shows it
  // shortened to 4.25.
  for (const auto& l : draft->fa3()->lines) EXPECT_EQ(l.exchangeRate->to_string(), "4.2500");
  ASSERT_EQ(draft->notes.size(), 1u);
  EXPECT_EQ(draft->notes[0], "Kurs średni NBP z dnia 2025-06-11 (tabela 112/A/NBP/2025): 1 EUR = 4.25 PLN");
  // VAT in PLN of the groups: 13.63 * 4.25 = 57.9275 -> 57.93; 3.70 * 4.25 = 15.725 -> 15.73.
  EXPECT_EQ(draft->fa3()->vat[0].vatPln->to_string(), "57.93");
  EXPECT_EQ(draft->fa3()->vat[1].vatPln->to_string(), "15.73");
  expect_schema_valid(*draft);
}

TEST_F(OrderDraft, BuyerRulesTable) {
  struct Case {
    const char* name;
    std::optional<std::string> tax_id;
    std::string country;
    std::string expected;  // the tax id as JSON, or the failure
  };
  // Blanks and hyphens are dropped and letters raised to capitals before the kind is chosen. Two
  // leading letters with something after them are a prefix, and for a vatUe id its country comes
  // from there, not from the address: "ab-1" with the address in FR gives AB and 1. A Polish id
  // must come down to ten digits or the buyer is refused, whereas a foreign id without a prefix
  // passes as "other". The country is checked even when there is no tax id.
  const Case cases[] = {
      {"no tax id", std::nullopt, "PL", R"({"kind":"none"})"},
      {"Polish NIP with prefix and hyphens", "PL 123-456-78-90", "PL", R"({"kind":"nip","value":"1234567890"})"},
      {"lower-case prefix read as capitals", "pl1234567890", "PL", R"({"kind":"nip","value":"1234567890"})"},
      {"lower-case country and prefix", " pl 123-456-78-90", " pl ", R"({"kind":"nip","value":"1234567890"})"},
      {"mixed-case country", "1234567890", "Pl", R"({"kind":"nip","value":"1234567890"})"},
      {"lower-case country with letters left in the NIP", "pl12345678ab", "pl", "err_invoice_buyer_incomplete"},
      {"Polish nine digits refused", "123456789", "PL", "err_invoice_buyer_incomplete"},
      {"EU VAT number", "DE 123456789", "DE", R"({"kind":"vatUe","country":"DE","value":"123456789"})"},
      {"other identifier", "12345", "DE", R"({"kind":"other","country":"DE","value":"12345"})"},
      {"prefix alone is other", "DE", "DE", R"({"kind":"other","country":"DE","value":"DE"})"},
      {"lower-case EU VAT number", "de123456789", "de", R"({"kind":"vatUe","country":"DE","value":"123456789"})"},
      {"lower-case letters before the number are its prefix", "ab-1", "fr", R"({"kind":"vatUe","country":"AB","value":"1"})"},
      {"lower-case country of another kind", "12345", "cz", R"({"kind":"other","country":"CZ","value":"12345"})"},
      {"a country that is not two letters", std::nullopt, "p1", "err_invoice_buyer_incomplete"},
      {"country of three letters", std::nullopt, "POL", "err_invoice_buyer_incomplete"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Both fields are set in every case, so nothing carries over from the case before.
    buyer.taxId = k.tax_id;
    buyer.address.country = k.country;
    auto draft = build();
    EXPECT_EQ(draft ? json::write_text(draft->buyer.taxId) : failure_of(draft), k.expected);
  }
}

// A buyer typed in lower case goes out with the capitals the schema and the
// country table know.
TEST_F(OrderDraft, LowerCaseBuyerCountryIsWrittenUpperCase) {
  buyer.taxId = "pl1234567890";
  buyer.address.country = "pl";
  auto draft = build();
  ASSERT_TRUE(draft) << failure_of(draft);
  ASSERT_TRUE(draft->buyer.address);
  EXPECT_EQ(draft->buyer.address->country, "PL");
  expect_schema_valid(*draft);
}

TEST_F(OrderDraft, VatChoicesTable) {
  struct Case {
    const char* name;
    // Changes the fresh inputs it is given, in place.
    std::function<void(OrderInputs&)> change;
    std::string expected;  // "" for a draft that builds
  };
  // An order accepts fewer rates than the totals do: "22" is refused here although the totals
  // count it in the basic group. An OSS percentage may have at most two decimals and may not
  // exceed 100. The word OSS is read in either letter case.
  const Case cases[] = {
      {"an item without a rate", [](OrderInputs& t) { t.vat.lines.pop_back(); }, "err_invoice_vat_missing"},
      {"an unknown rate", [](OrderInputs& t) { t.vat.lines[0].rate = "22"; }, "err_invoice_vat_missing"},
      {"the last entry of an offer counts",
       [](OrderInputs& t) { t.vat.lines.push_back({"of-1", "5", std::nullopt}); }, ""},
      {"delivery without a rate", [](OrderInputs& t) { t.vat.delivery.reset(); }, "err_invoice_vat_missing"},
      {"free delivery needs no rate",
       [](OrderInputs& t) {
         t.vat.delivery.reset();
         // A cost of zero adds no delivery line, so there is nothing left that would need the
         // missing rate.
         t.order.delivery_cost_minor = 0;
       },
       ""},
      {"exempt delivery needs an exemption",
       [](OrderInputs& t) { t.vat.delivery = drafts::OrderInvoiceRate{"zw", std::nullopt}; },
       "err_invoice_exemption_missing"},
      {"exempt with its basis",
       [](OrderInputs& t) {
         t.vat.delivery = drafts::OrderInvoiceRate{"zw", std::nullopt};
         // One "zw" line, even if it is the delivery, makes the exemption basis required for the
         // invoice.
         t.vat.exemption = drafts::OrderInvoiceExemption{drafts::DraftExemptionBasis::Act, " art. 43 ust. 1 "};
       },
       ""},
      {"OSS with a percentage",
       [](OrderInputs& t) { t.vat.lines[0] = {"of-1", "OSS", dd("19")}; }, ""},
      {"OSS with three decimals", [](OrderInputs& t) { t.vat.lines[0] = {"of-1", "oss", dd("19.125")}; },
       "err_invoice_vat_missing"},
      {"OSS above 100", [](OrderInputs& t) { t.vat.lines[0] = {"of-1", "oss", dd("100.5")}; },
       "err_invoice_vat_missing"},
      {"reverse charge", [](OrderInputs& t) { t.vat.lines[0].rate = "oo"; }, ""},
      {"no lines at all",
       [](OrderInputs& t) {
         t.order.items.clear();
         // The delivery has to go as well, since a paid delivery is a line by itself.
         t.order.delivery_cost_minor = 0;
       },
       "zamówienie bez pozycji do faktury"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Fresh inputs for each case instead of the fixture's own, so that a removed line or a cleared
    // rate does not leak into the next case.
    OrderInputs copy;
    k.change(copy);
    auto draft = copy.build();
    EXPECT_EQ(failure_of(draft), k.expected);
    if (draft) expect_schema_valid(*draft);
  }
}

TEST_F(OrderDraft, ExemptionAndReverseChargeAnnotationsFollowTheLines) {
  // The two annotations have separate sources: reverse charge comes from the first item, the
  // exemption from the delivery. Neither needs the whole invoice to be of its kind.
  vat.lines[0].rate = "oo";
  vat.delivery = drafts::OrderInvoiceRate{"zw", std::nullopt};
  vat.exemption = drafts::OrderInvoiceExemption{drafts::DraftExemptionBasis::Directive, "art. 132"};
  auto draft = build();
  ASSERT_TRUE(draft) << failure_of(draft);
  EXPECT_TRUE(draft->fa3()->annotations.reverseCharge);
  ASSERT_TRUE(draft->fa3()->annotations.exemption);
  EXPECT_EQ(draft->fa3()->annotations.exemption->text, "art. 132");
}

TEST_F(OrderDraft, JpyPricesAreWholeYenAndLongTextsAreCut) {
  order.currency = "JPY";
  // The yen has no minor unit, so 500 stands for 500 yen; in PLN the same figure would be 5.00.
  order.items[0].unit_price_minor = 500;
  order.items[0].offer_name = std::string(600, 'x');
  // One character over the longest index that is kept. A long name is cut to 512, but a long SKU
  // is left out entirely, as a cut code would point to another product.
  order.items[0].sku = std::string(51, 's');
  auto draft = build(NbpMidRate{"1/A/NBP/2025", dec("0.0268"), 2025y / 6 / 10});
  ASSERT_TRUE(draft) << failure_of(draft);
  EXPECT_EQ(draft->fa3()->lines[0].unitPrice->to_string(), "500");
  EXPECT_EQ(draft->fa3()->lines[0].name->size(), 512u);
  EXPECT_FALSE(draft->fa3()->lines[0].codes.index);
}

// The steps build on one another: the fields changed earlier stay changed, so their order matters.
TEST_F(OrderDraft, PaidDateNeverAfterTheIssueAndUnpaidHasNone) {
  order.paid_at = "2025-06-20T10:00:00Z";
  // Paid on the 20th but issued on the 11th: the date is brought back to the issue day.
  EXPECT_EQ(build()->payment->paidDate->to_string(), "2025-06-11");
  order.paid_at.reset();
  // Paid with no known time also falls back to the issue day.
  EXPECT_EQ(build()->payment->paidDate->to_string(), "2025-06-11");
  order.payment_status = db::invoices::OrderPaymentStatus::Unpaid;
  EXPECT_FALSE(build()->payment->paidDate);
  // Ordered on the issue day, so there is no separate supply date to state; without an external
  // order id there is no order to refer to either.
  order.ordered_at = "2025-06-11T09:00:00Z";
  order.external_order_id.reset();
  auto same_day = build();
  EXPECT_FALSE(same_day->fa3()->supply);
  EXPECT_FALSE(same_day->fa3()->transaction);
}

TEST_F(OrderDraft, RowSummaryOfAForeignInvoiceKeepsVatInPln) {
  order.currency = "EUR";
  auto draft = build(NbpMidRate{"112/A/NBP/2025", dec("4.25"), 2025y / 6 / 11});
  ASSERT_TRUE(draft);
  // The NIP passed in is the one whose books the row is for; here it is the seller's, which makes
  // the invoice a sale.
  auto fields = summarize_fa3_draft(*draft, "5252248481", "<x/>", std::chrono::sys_seconds{1751362215s});
  ASSERT_TRUE(fields) << fields.error().full_text();
  EXPECT_EQ(fields->subject, db::InvoiceSubject::Sales);
  // 59.24 + 46.29 = 105.53, in EUR like the gross.
  EXPECT_EQ(fields->net_minor, 10553);
  EXPECT_EQ(fields->gross_minor, 12286);
  // 57.93 + 15.73 PLN. Net and gross are in EUR, so VAT cannot be derived as gross less net, which
  // would give 17.33.
  EXPECT_EQ(fields->vat_minor, 5793 + 1573);
  EXPECT_EQ(fields->currency, "EUR");
  // Comes from the time passed in, not from the issue day of the draft.
  EXPECT_EQ(fields->created_at, "2025-07-01T09:30:15Z");
  // This NIP is not the seller's, and the buyer has no tax id it could match, so the subject is
  // Other.
  auto purchase = summarize_fa3_draft(*draft, "1234563218", "<x/>", std::chrono::sys_seconds{});
  EXPECT_EQ(purchase->subject, db::InvoiceSubject::Other);
}

TEST(OrderLineRate, RateTexts) {
  EXPECT_TRUE(std::holds_alternative<OrderLineRateFixed>(order_line_rate(" 23 ", std::nullopt)));
  EXPECT_TRUE(std::holds_alternative<OrderLineRateUnknown>(order_line_rate("23%", std::nullopt)));
  // OSS has no percentage of its own: without one, or with zero, the rate is unknown.
  EXPECT_TRUE(std::holds_alternative<OrderLineRateUnknown>(order_line_rate("oss", std::nullopt)));
  EXPECT_TRUE(std::holds_alternative<OrderLineRateUnknown>(order_line_rate("oss", dd("0"))));
  EXPECT_TRUE(std::holds_alternative<OrderLineRateOss>(order_line_rate("Oss", dd("19.50"))));
  // The no-break space, common in pasted numbers, is removed like an ordinary blank.
  EXPECT_EQ(strip_spaces_and_hyphens(" PL\u00a0123-45 "), "PL12345");
  // Letter case is ignored but blanks are not, so a caller has to trim the code first.
  EXPECT_TRUE(is_pln_code("pln"));
  EXPECT_FALSE(is_pln_code("PLN "));
  EXPECT_FALSE(is_pln_code("PL"));
}

TEST(DraftDecimals, ExponentFormIsBoundedToTheDecimalRange) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  // The limits are those of the decimal type: 1e28 fits below 2^96 while 1e29 does not, and 28 is
  // the highest number of decimals. 1e-29 is refused and not rounded to zero, and a huge exponent
  // is an ordinary parse failure.
  for (auto k : {Case{"1.5e2", "150"}, Case{"2E-2", "0.02"}, Case{"1e999999999", std::nullopt},
                 Case{"1e-999999999", std::nullopt}, Case{"1e28", "10000000000000000000000000000"},
                 Case{"1e29", std::nullopt}, Case{"1e-28", "0.0000000000000000000000000001"},
                 Case{"1e-29", std::nullopt}}) {
    SCOPED_TRACE(k.text);
    auto v = drafts::DraftDecimal::parse(k.text);
    // A failed parse is turned into nullopt, so refused and accepted texts go through the same
    // comparison.
    EXPECT_EQ(v ? std::optional(v->to_string()) : std::nullopt, k.value);
  }
}

}  // namespace
}  // namespace vestrano::invoices
