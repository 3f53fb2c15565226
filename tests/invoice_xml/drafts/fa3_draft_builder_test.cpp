// The FA(3) document made from invoice drafts: every kind of invoice gives a
// document valid against the official schema whose sums are the figures
// worked out by hand; reading the document back keeps every value; every
// rule of the builder stops it with its own message.
#include "invoice_xml/drafts/fa3_draft_builder.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "invoice_xml/drafts/draft_samples.hpp"
#include "invoice_xml/drafts/fa3_draft_preview.hpp"
#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa3/fa3_test_support.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"

namespace vestrano::invoice_xml::drafts {
namespace {

using namespace testing;
using fa3::testing::schema_errors;

// A fixed time keeps the documents the same on every run. It is a UTC time point, and the round
// trip test expects it in the header as 2026-02-10T09:05:00Z.
const Fa3GenerationTime kGenerated = std::chrono::sys_days{std::chrono::year{2026} / 2 / 10} +
                                     std::chrono::hours{9} + std::chrono::minutes{5};

// A missing amount becomes "-", so comparing it with an expected figure fails with a readable
// message instead of dereferencing an empty optional. The text is compared, not the value, so the
// number of decimal places counts as well.
std::string text_of(const std::optional<XsdDecimal>& v) { return v ? v->text : "-"; }

// A missing amount counts as zero, which lets the adding-up loop run to its end; the text
// comparison before it has already reported the missing slot.
Decimal dec_of(const std::optional<XsdDecimal>& v) { return v ? v->value : Decimal{}; }

// ---------------------------------------------------------------- kinds of invoices

struct KindCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters that GoogleTest accepts there, such as letters and digits.
  const char* name;
  // Gets a fresh plain_draft and changes it in place. Whatever it leaves alone, such as the
  // number, the seller and the PLN currency, stays as in the plain invoice.
  std::function<void(InvoiceDraft&)> change;
  // Expected sums, worked out by hand: slot name -> text in the document.
  std::vector<std::pair<std::string, std::string>> sums;
  std::string total;  // P_15
};
// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// The sum slots of the document by name.
std::optional<XsdDecimal> slot(const fa3::Fa& fa, std::string_view name) {
  // Maps the names to pointers to members, so that the expected sums can be written as plain data.
  // The table is built once, on the first call. A case that expects a slot not listed here needs a
  // new entry first.
  static const std::vector<std::pair<std::string_view, std::optional<XsdDecimal> fa3::Fa::*>> kSlots = {
      {"P_13_1", &fa3::Fa::P_13_1},     {"P_14_1", &fa3::Fa::P_14_1},     {"P_14_1W", &fa3::Fa::P_14_1W},
      {"P_13_2", &fa3::Fa::P_13_2},     {"P_14_2", &fa3::Fa::P_14_2},     {"P_13_3", &fa3::Fa::P_13_3},
      {"P_14_3", &fa3::Fa::P_14_3},     {"P_13_5", &fa3::Fa::P_13_5},     {"P_14_5", &fa3::Fa::P_14_5},
      {"P_13_6_1", &fa3::Fa::P_13_6_1}, {"P_13_6_2", &fa3::Fa::P_13_6_2}, {"P_13_7", &fa3::Fa::P_13_7},
      {"P_13_10", &fa3::Fa::P_13_10},   {"P_13_11", &fa3::Fa::P_13_11},
  };
  for (const auto& [n, member] : kSlots)
    if (n == name) return fa.*member;
  // Without this failure a mistyped slot name would look just like an amount missing from the
  // document. The empty result lets the caller carry on.
  ADD_FAILURE() << "no slot " << name;
  return std::nullopt;
}

// Five rates in one invoice, two of them zero rates without a VAT amount. The nets add up to
// 100.00 + 20.00 + 50.00 + 10.00 + 40.00 = 220.00 and the VAT to 23.00 + 1.60 + 2.50 = 27.10,
// which gives 247.10.
void several_rates(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.lines = {line("Kubek", "4", "25.00", "100.00", "23", "23.00"),
               line("Książka", "1", "50.00", "50.00", "5", "2.50"),
               line("Pieczywo", "2", "10.00", "20.00", "8", "1.60"),
               line("Usługa w kraju", "1", "10.00", "10.00", "0 KR", ""),
               line("Dostawa do UE", "1", "40.00", "40.00", "0 WDT", "")};
  // The rows are not in the order of the lines: the 8 percent row comes before the 5 percent one.
  // Each sum must therefore reach its slot by its group, not by its position.
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "100.00", "23.00"), vat_row(Fa3VatGroup::Reduced1, "20.00", "1.60"),
             vat_row(Fa3VatGroup::Reduced2, "50.00", "2.50"), vat_row(Fa3VatGroup::ZeroKr, "10.00"),
             vat_row(Fa3VatGroup::ZeroWdt, "40.00")};
  fa3.gross = d("247.10");
}

void plain_vat(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  // 2 x 49.99 = 99.98 and 10.00; VAT of the group: 109.98 x 23% = 25.2954 -> 25.30.
  fa3.lines = {line("Kubek", "2", "49.99", "99.98", "23", "23.00"),
               line("Podstawka", "1", "10.00", "10.00", "23", "2.30")};
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "109.98", "25.30")};
  fa3.gross = d("135.28");
}

// No VAT amount appears in the line or in the row, so the gross equals the net: 8 x 125.00 =
// 1000.00. The reverse charge annotation is set along with the "oo" rate and the matching VAT
// group.
void reverse_charge(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  draft.buyer.taxId = DraftTaxIdVatUe{"DE", "123456789"};
  draft.buyer.address = address("Hauptstraße 1", "Berlin", "DE");
  fa3.lines = {line("Montaż", "8", "125.00", "1000.00", "oo", "")};
  fa3.vat = {vat_row(Fa3VatGroup::ReverseCharge, "1000.00")};
  fa3.gross = d("1000.00");
  fa3.annotations.reverseCharge = true;
}

void exempt(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.lines = {line("Kurs", "3", "100.00", "300.00", "zw", "")};
  fa3.vat = {vat_row(Fa3VatGroup::Exempt, "300.00")};
  fa3.gross = d("300.00");
  // The exemption carries both the kind of legal basis and its text. Without an exemption in the
  // draft the builder writes the NoExemption form, as the footer test below shows.
  fa3.annotations.exemption = DraftExemption{DraftExemptionBasis::Act, "art. 43 ust. 1 pkt 29 ustawy o VAT"};
}

void margin(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  // A margin line has no rate and no VAT amount, and its price is gross. The whole 500.00 goes
  // into the margin row and comes out in P_13_11, so the total is that one figure.
  Fa3DraftLine l = line("Używany rower", "1", "500.00", "500.00", std::nullopt, "");
  l.basis = DraftBasis::Gross;
  fa3.lines = {l};
  fa3.vat = {vat_row(Fa3VatGroup::Margin, "500.00")};
  fa3.gross = d("500.00");
  fa3.annotations.margin = Fa3DraftMarginProcedure::UsedGoods;
}

void oss(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  draft.buyer.taxId = DraftTaxIdNone{};
  draft.buyer.address = address("Rue 1", "Paris", "FR");
  // The rate field stays empty because the foreign rate goes into ossRate, as a percentage: 100.00
  // at 20 is 20.00 of VAT. The sums land in P_13_5 and P_14_5.
  Fa3DraftLine l = line("Kubek", "1", "100.00", "100.00", std::nullopt, "20.00");
  l.ossRate = d("20");
  l.procedure = "WSTO_EE";
  fa3.lines = {l};
  fa3.vat = {vat_row(Fa3VatGroup::Oss, "100.00", "20.00")};
  fa3.gross = d("120.00");
}

void advance(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.kind = Fa3DraftKind::Zal;
  // The goods are listed in the order and not as invoice lines, so the line from plain_draft has
  // to go. The preview of this case is then expected to have no lines at all.
  fa3.lines.clear();
  // 5000.00 received on an order of 12300.00 gross: 5000 / 1.23 = 4065.04, VAT 934.96.
  Fa3DraftOrder order;
  order.value = d("12300.00");
  order.lines = {line("Meble", "1", "10000.00", "10000.00", "23", "2300.00")};
  fa3.order = order;
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "4065.04", "934.96")};
  fa3.gross = d("5000.00");
  // The amount received equals the gross of the invoice, 5000.00, and not the 12300.00 value of
  // the order.
  fa3.advancesReceived.push_back({day(2026, 2, 9), d("5000.00"), std::nullopt});
}

// The lines show the full delivery while the VAT row and the gross hold what is left after the
// advance: 5934.96 + 1365.04 = 7300.00. This is why the line values do not add up to the net sum
// in this case.
void settling(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.kind = Fa3DraftKind::Roz;
  // 12300.00 less the advance of 5000.00: 10000.00 - 4065.04 net, 2300.00 - 934.96 VAT.
  fa3.lines = {line("Meble", "1", "10000.00", "10000.00", "23", "2300.00")};
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "5934.96", "1365.04")};
  fa3.gross = d("7300.00");
  // One advance invoice has a KSeF number and the other does not. The document has a separate form
  // for each, and CorrectionAndAdvanceReferencesSurvive checks both.
  fa3.advanceInvoices = {{"FZ/1/2026", std::string("5252248481-20260209-0100A0B0C0D0-7A")},
                         {"FZ/2/2026", std::nullopt}};
}

void correction(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.kind = Fa3DraftKind::Kor;
  Fa3DraftLine before = line("Kubek", "2", "100.00", "200.00", "23", "46.00");
  // The line marked as before holds the old state and the next one the new state, so the
  // difference is 100.00 - 200.00 net and 23.00 - 46.00 VAT. The order matters to the test that
  // reads StanPrzed by index.
  before.before = true;
  fa3.lines = {before, line("Kubek", "1", "100.00", "100.00", "23", "23.00")};
  // One mug returned: -100.00 net, -23.00 VAT.
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "-100.00", "-23.00")};
  fa3.gross = d("-123.00");
  Fa3DraftCorrection c;
  c.reason = "Zwrot towaru";
  c.effect = 2;
  c.corrected = {{"FV/1/2026", day(2026, 1, 15), std::string("5252248481-20260115-0100A0B0C0D0-7A")},
                 {"FV/2/2026", day(2026, 1, 16), std::nullopt}};
  c.sellerBefore = seller();
  c.sellerBefore->name = "Sklep Testowy (dawniej)";
  c.buyersBefore = {buyer()};
  // The total before the correction is 200.00 + 46.00 = 246.00. The gross above is the change,
  // -123.00, and not the new total.
  c.totalBefore = d("246.00");
  fa3.correction = c;
}

void simplified(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  fa3.kind = Fa3DraftKind::Upr;
  // The buyer is stripped of tax id, name and address, so this case proves that a simplified
  // invoice still passes the schema without them. plain_draft fills in all three, hence the
  // resets.
  draft.buyer.taxId = DraftTaxIdNone{};
  draft.buyer.name.reset();
  draft.buyer.address.reset();
  // A receipt with the buyer's NIP up to 450.00 gross: 365.85 net at 23% is 84.15 VAT.
  fa3.lines = {line("Zakupy", "1", "365.85", "365.85", "23", "84.15")};
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "365.85", "84.15")};
  fa3.gross = d("450.00");
}

void settling_correction(InvoiceDraft& draft) {
  // Called first for its advance invoice references, which stay in the draft. It also sets the
  // kind, the lines, the VAT row and the gross, so those have to be assigned after this call.
  settling(draft);
  auto& fa3 = fa3_of(draft);
  fa3.kind = Fa3DraftKind::KorRoz;
  Fa3DraftCorrection c;
  c.effect = 1;
  c.corrected = {{"FR/1/2026", day(2026, 2, 10), std::nullopt}};
  c.buyersBefore = {buyer()};
  // Gives the earlier buyer an other tax id with a country code. full_draft has the same kind of
  // id without a country, so between them both shapes are written.
  c.buyersBefore[0].taxId = DraftTaxIdOther{std::string("DE"), "DE-1"};
  fa3.correction = c;
  // The settled amount falls by 123.00: 100.00 net and 23.00 VAT.
  fa3.lines = {line("Rabat", "1", "-100.00", "-100.00", "23", "-23.00")};
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "-100.00", "-23.00")};
  fa3.gross = d("-123.00");
}

void foreign_currency(InvoiceDraft& draft) {
  auto& fa3 = fa3_of(draft);
  draft.currency = "EUR";
  Fa3DraftLine l = line("Kubek", "10", "10.00", "100.00", "23", "23.00");
  // The rate is stored on the line, but the PLN amount is not worked out from it here: the 97.75
  // in the VAT row is given by hand and has to show up in P_14_1W.
  l.exchangeRate = d("4.2500");
  fa3.lines = {l};
  // VAT in PLN: 23.00 EUR x 4.2500 = 97.75.
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "100.00", "23.00", "97.75")};
  fa3.gross = d("123.00");
}

class DraftKinds : public ::testing::TestWithParam<KindCase> {};

// Takes each kind through the whole path: change the draft, build the XML, check it against the
// schema, read it back, compare the sums, then run the preview on the same draft. The expected
// figures come from the case and not from the builder, so a mistake in the builder cannot hide
// itself.
TEST_P(DraftKinds, BuildsASchemaValidDocumentWithTheHandWorkedSums) {
  InvoiceDraft draft = plain_draft();
  GetParam().change(draft);
  auto xml = build_fa3_xml_from_draft(draft, kGenerated);
  // Has to be an ASSERT, because the next lines dereference the result.
  ASSERT_TRUE(xml.has_value()) << xml.error().full_text();
  EXPECT_EQ(schema_errors(*xml), "") << *xml;

  auto read = fa3::read_fa3_document(*xml);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  const fa3::Fa& fa = read->Fa;
  for (const auto& [name, expected] : GetParam().sums) EXPECT_EQ(text_of(slot(fa, name)), expected) << name;
  EXPECT_EQ(fa.P_15.text, GetParam().total);

  // The document adds up: every net sum plus every VAT sum is the total.
  Decimal sum;
  // Slots whose name ends in W repeat a VAT sum in PLN and must stay out of the total. In the
  // foreign currency case 100.00 + 23.00 = 123.00 matches P_15, while adding 97.75 would give
  // 220.75.
  for (const auto& [name, expected] : GetParam().sums)
    if (!name.ends_with("W")) sum = *sum.checked_add(dec_of(slot(fa, name)));
  EXPECT_EQ(sum, fa.P_15.value) << "P_15 " << fa.P_15.text;

  // The preview reads the same document back under the kind's invoice type.
  auto preview = preview_fa3_draft(draft, kGenerated);
  // The preview builds its own document from the draft, so comparing its line count with the one
  // read above ties the two paths together. For the advance invoice both counts are zero.
  ASSERT_TRUE(preview.has_value()) << preview.error().full_text();
  EXPECT_EQ(preview->number, draft.number);
  EXPECT_EQ(preview->lines.size(), fa.FaWiersz.size());
}

// Sums are given as they stand in the document, so "100.00" would not match "100". Kinds without
// VAT list a net slot alone. A new kind needs a function that changes the draft, its sums, and
// entries in slot() for names that are not there yet.
INSTANTIATE_TEST_SUITE_P(
    Fa3, DraftKinds,
    ::testing::Values(
        KindCase{"PlainVat", plain_vat, {{"P_13_1", "109.98"}, {"P_14_1", "25.30"}}, "135.28"},
        KindCase{"SeveralRates",
                 several_rates,
                 {{"P_13_1", "100.00"},
                  {"P_14_1", "23.00"},
                  {"P_13_2", "20.00"},
                  {"P_14_2", "1.60"},
                  {"P_13_3", "50.00"},
                  {"P_14_3", "2.50"},
                  {"P_13_6_1", "10.00"},
                  {"P_13_6_2", "40.00"}},
                 "247.10"},
        KindCase{"ReverseCharge", reverse_charge, {{"P_13_10", "1000.00"}}, "1000.00"},
        KindCase{"Exempt", exempt, {{"P_13_7", "300.00"}}, "300.00"},
        KindCase{"Margin", margin, {{"P_13_11", "500.00"}}, "500.00"},
        KindCase{"Oss", oss, {{"P_13_5", "100.00"}, {"P_14_5", "20.00"}}, "120.00"},
        KindCase{"Advance", advance, {{"P_13_1", "4065.04"}, {"P_14_1", "934.96"}}, "5000.00"},
        KindCase{"Settling", settling, {{"P_13_1", "5934.96"}, {"P_14_1", "1365.04"}}, "7300.00"},
        KindCase{"Correction", correction, {{"P_13_1", "-100.00"}, {"P_14_1", "-23.00"}}, "-123.00"},
        KindCase{"SettlingCorrection", settling_correction, {{"P_13_1", "-100.00"}, {"P_14_1", "-23.00"}},
                 "-123.00"},
        KindCase{"Simplified", simplified, {{"P_13_1", "365.85"}, {"P_14_1", "84.15"}}, "450.00"},
        KindCase{"ForeignCurrency",
                 foreign_currency,
                 {{"P_13_1", "100.00"}, {"P_14_1", "23.00"}, {"P_14_1W", "97.75"}},
                 "123.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hand-worked figures agree with the lines: per rate, the line values add
// up to the net sum, and the net sum at the rate, rounded half away from zero
// to the grosz, is the VAT sum.
TEST(DraftKindsFigures, NetSumsAreTheLinesAndVatIsTheRoundedRate) {
  struct Group {
    const char* rate;
    const char* net;
    const char* vat;
    // The rate as a fraction, ready for multiplying: "0.23" for 23 percent. The rate field above
    // is the label used on the lines.
    const char* percent;
  };
  InvoiceDraft draft = plain_draft();
  several_rates(draft);
  const auto& fa3 = fa3_of(draft);
  for (const Group& g : {Group{"23", "100.00", "23.00", "0.23"}, Group{"8", "20.00", "1.60", "0.08"},
                         Group{"5", "50.00", "2.50", "0.05"}}) {
    // Starts at zero and collects the lines of one rate. For "23" in several_rates that is the
    // single Kubek line, 100.00, and 100.00 x 0.23 gives 23.00.
    Decimal net;
    for (const auto& l : fa3.lines)
      if (l.rate == std::string(g.rate)) net = *net.checked_add(l.value->value);
    EXPECT_EQ(net, d(g.net).value) << g.rate;
    const Decimal vat = net.checked_mul(d(g.percent).value)->round_dp(2, Rounding::HalfAwayFromZero);
    EXPECT_EQ(vat, d(g.vat).value) << g.rate;
  }
  plain_vat(draft);
  // The product is 25.2954, which rounds up to 25.30.
  const Decimal plain = d("109.98").value.checked_mul(d("0.23").value)->round_dp(2, Rounding::HalfAwayFromZero);
  EXPECT_EQ(plain.to_string(), "25.30");
  // The figures of the simplified invoice: 365.85 x 0.23 = 84.1455, rounded to 84.15.
  const Decimal receipt = d("365.85").value.checked_mul(d("0.23").value)->round_dp(2, Rounding::HalfAwayFromZero);
  EXPECT_EQ(receipt.to_string(), "84.15");
  // Works back from the gross: 5000.00 / 1.23 = 4065.0406..., rounded to 4065.04. The VAT of the
  // advance is the rest, 5000.00 - 4065.04 = 934.96, so net and VAT add up to the gross exactly.
  const Decimal advance_net =
      d("5000.00").value.checked_div(d("1.23").value)->round_dp(2, Rounding::HalfAwayFromZero);
  EXPECT_EQ(advance_net.to_string(), "4065.04");
}

// ---------------------------------------------------------------- round trip

TEST(DraftRoundTrip, EveryFieldSurvivesBuildWriteAndRead) {
  const InvoiceDraft draft = full_draft();
  // Builds the model and writes it in two steps, where the other tests mostly ask for the XML at
  // once, so a failure shows whether the builder or the writer caused it.
  auto built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(built.has_value()) << built.error();
  auto xml = fa3::write_fa3_document(*built);
  ASSERT_TRUE(xml.has_value()) << xml.error().to_string();
  EXPECT_EQ(schema_errors(*xml), "") << *xml;

  auto read = fa3::read_fa3_document(*xml);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  // Writing the read model again catches what single field checks would miss: a value that the
  // reader drops or changes makes the two texts differ.
  auto again = fa3::write_fa3_document(*read);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *xml);  // the read model writes the same document

  // The lines come back as the draft's lines.
  const Fa3Draft& fa3 = *draft.fa3();
  // An ASSERT, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(read->Fa.FaWiersz.size(), fa3.lines.size());
  // Compares whole lines, so each field set in full_draft has to come back, from the codes and the
  // excise to the gross basis of the second line. A field added to Fa3DraftLine is covered once
  // full_draft sets it and the line comparison includes it.
  for (std::size_t i = 0; i < fa3.lines.size(); ++i)
    EXPECT_EQ(fa3_line_to_draft_line(read->Fa.FaWiersz[i]), fa3.lines[i]) << "line " << i + 1;
  std::vector<Fa3DraftLine> order_lines;
  fa3_order_lines_to_draft_lines(read->Fa.Zamowienie->ZamowienieWiersz, order_lines);
  EXPECT_EQ(order_lines, fa3.order->lines);

  // Values that the line check does not cover.
  EXPECT_EQ(read->Naglowek.DataWytworzeniaFa, "2026-02-10T09:05:00Z");
  EXPECT_EQ(read->Naglowek.SystemInfo, "Vestrano");
  // The street and the additional part share the first address line, joined by a comma, and the
  // postal code and city share the second.
  EXPECT_EQ(read->Podmiot1.Adres.AdresL1, "ul. Prosta 1, lok. 2");
  EXPECT_EQ(read->Podmiot1.Adres.AdresL2, "00-001 Warszawa");
  // The local variable fa3 does not get in the way here: before "::" the compiler looks for
  // namespaces, types and templates only, so fa3:: still means the namespace.
  EXPECT_EQ(read->Podmiot1.StatusInfoPodatnika, fa3::TaxpayerStatusCode::Restructuring);
  EXPECT_EQ(read->Podmiot1.DaneKontaktowe.size(), 2u);
  // buyerJst is true in full_draft and gives First. GV has no matching value set there and gives
  // Second, so First stands for yes and Second for no.
  EXPECT_EQ(read->Podmiot2.JST, fa3::Choice12::First);
  EXPECT_EQ(read->Podmiot2.GV, fa3::Choice12::Second);
  EXPECT_EQ(read->Podmiot2.NrKlienta, "K-77");
  ASSERT_EQ(read->Podmiot3.size(), 2u);
  EXPECT_EQ(std::get<fa3::ThirdPartyRoleCode>(read->Podmiot3[0].role), fa3::ThirdPartyRoleCode::Recipient);
  EXPECT_EQ(text_of(read->Podmiot3[0].Udzial), "50.00");
  EXPECT_FALSE(std::get<fa3::OtherTaxId>(read->Podmiot3[0].DaneIdentyfikacyjne.id).KodKraju.has_value());
  // std::get throws if the role was stored as a code, so this line also checks that a role given
  // as text takes the form with a description.
  EXPECT_EQ(std::get<fa3::OtherRole>(read->Podmiot3[1].role).OpisRoli, "Pełnomocnik");
  const auto& payment = *read->Fa.Platnosc;
  // Partial payments choose the PartlyPaid form, and partialSettled = false gives First in its
  // marker.
  const auto& partly = std::get<fa3::PartlyPaid>(*payment.state);
  EXPECT_EQ(partly.ZnacznikZaplatyCzesciowej, fa3::Choice12::First);
  ASSERT_EQ(partly.ZaplataCzesciowa.size(), 2u);
  // A partial payment with a method keeps the method and drops the text.
  EXPECT_EQ(std::get<fa3::PaymentFormCode>(*partly.ZaplataCzesciowa[0].form), fa3::PaymentFormCode::Card);
  // Without a method, the text is kept as the description of another payment form.
  EXPECT_EQ(std::get<fa3::OtherPaymentForm>(*partly.ZaplataCzesciowa[1].form).OpisPlatnosci, "bon");
  EXPECT_EQ(payment.TerminPlatnosci[0].TerminOpis->Ilosc, 14);
  EXPECT_EQ(std::get<fa3::PaymentFormCode>(*payment.form), fa3::PaymentFormCode::Transfer);
  EXPECT_EQ(payment.IPKSeF, "123ABCDEFGHIJ");
  // toPay was set in the draft, so the balance has to be of the amount-due kind. One balance holds
  // one kind, which is why the builder refuses a settlement with both toPay and toSettle.
  EXPECT_EQ(read->Fa.Rozliczenie->balance->kind, fa3::BalanceKind::DoZaplaty);
  EXPECT_EQ(read->Fa.WarunkiTransakcji->WalutaUmowna, fa3::CurrencyCode::EUR);
  EXPECT_EQ(std::get<fa3::NonKsefAdvanceInvoice>(read->Fa.FakturaZaliczkowa[0]).NrFaZaliczkowej, "FZ/1/2026");
  EXPECT_EQ(read->Fa.DodatkowyOpis[0].NrWiersza, 1);
  EXPECT_FALSE(read->Fa.DodatkowyOpis[1].NrWiersza.has_value());
}

TEST(DraftRoundTrip, CorrectionAndAdvanceReferencesSurvive) {
  InvoiceDraft draft = plain_draft();
  correction(draft);
  auto xml = build_fa3_xml_from_draft(draft, kGenerated);
  ASSERT_TRUE(xml.has_value()) << xml.error().full_text();
  auto read = fa3::read_fa3_document(*xml);
  ASSERT_TRUE(read.has_value());
  const fa3::Fa& fa = read->Fa;
  EXPECT_EQ(fa.RodzajFaktury, fa3::InvoiceKindCode::KOR);
  EXPECT_EQ(fa.PrzyczynaKorekty, "Zwrot towaru");
  // The effect 2 from the draft becomes the code C2.
  EXPECT_EQ(fa.TypKorekty, fa3::CorrectionTypeCode::C2);
  ASSERT_EQ(fa.DaneFaKorygowanej.size(), 2u);
  EXPECT_EQ(fa.DaneFaKorygowanej[0].NrKSeFFaKorygowanej, "5252248481-20260115-0100A0B0C0D0-7A");
  EXPECT_FALSE(fa.DaneFaKorygowanej[1].NrKSeFFaKorygowanej.has_value());
  // The seller's old name goes into the block with the earlier data. The total before the
  // correction is checked below in P_15ZK, apart from the gross in P_15.
  EXPECT_EQ(fa.Podmiot1K->DaneIdentyfikacyjne.Nazwa, "Sklep Testowy (dawniej)");
  ASSERT_EQ(fa.Podmiot2K.size(), 1u);
  EXPECT_EQ(text_of(fa.P_15ZK), "246.00");
  EXPECT_TRUE(fa.FaWiersz[0].StanPrzed);
  EXPECT_FALSE(fa.FaWiersz[1].StanPrzed);

  // Starts again from a plain draft, because correction() has left its kind, lines and correction
  // data behind. The references above point into the read document, so they are not affected.
  draft = plain_draft();
  settling(draft);
  auto settled = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(settled.has_value());
  // This part checks the built model directly, with no XML in between. A reference with a KSeF
  // number takes the KSeF form and keeps that number alone; the one without takes the other form
  // and keeps the invoice number.
  EXPECT_EQ(std::get<fa3::KsefAdvanceInvoice>(settled->Fa.FakturaZaliczkowa[0]).NrKSeFFaZaliczkowej,
            "5252248481-20260209-0100A0B0C0D0-7A");
  EXPECT_EQ(std::get<fa3::NonKsefAdvanceInvoice>(settled->Fa.FakturaZaliczkowa[1]).NrFaZaliczkowej, "FZ/2/2026");
}

TEST(DraftBuilder, AFooterOnlyWithNotesOrRegistriesAndAddressLinesAlone) {
  InvoiceDraft draft = plain_draft();
  // Replaces the seller's address with one that has no postal code, so the second address line
  // must be the bare city, with no space in front.
  draft.seller.address = address("Długa 1", "Warszawa");
  auto built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(built.has_value());
  // plain_draft has no notes and no registries, so no footer may appear.
  EXPECT_FALSE(built->Stopka.has_value());
  EXPECT_EQ(built->Podmiot1.Adres.AdresL1, "Długa 1");
  EXPECT_EQ(built->Podmiot1.Adres.AdresL2, "Warszawa");
  // Annotations left unset in the draft still appear in the document, each in its form for "does
  // not apply".
  EXPECT_TRUE(std::holds_alternative<fa3::NoExemption>(built->Fa.Adnotacje.Zwolnienie));
  EXPECT_EQ(built->Fa.Adnotacje.PMarzy, fa3::MarginProcedure::None);
  EXPECT_TRUE(std::holds_alternative<fa3::NoNewTransport>(built->Fa.Adnotacje.NoweSrodkiTransportu));

  // One registry is enough to create the footer, and the list of notes in it stays empty.
  draft.registries.push_back({std::nullopt, std::string("0000123456"), std::nullopt, std::nullopt});
  built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(built.has_value());
  ASSERT_TRUE(built->Stopka.has_value());
  EXPECT_TRUE(built->Stopka->Informacje.empty());
}

TEST(DraftBuilder, AmountsAreCopiedWithTheirScaleAndTheWriterRefusesTooManyDigits) {
  InvoiceDraft draft = plain_draft();
  // Three decimal places get through the builder, which copies the text and does not round. The
  // limit is applied when the XML is written, and the error names the field by its path, Fa/P_15.
  fa3_of(draft).gross = d("123.000");
  auto built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->Fa.P_15.text, "123.000");
  auto xml = build_fa3_xml_from_draft(draft, kGenerated);
  ASSERT_FALSE(xml.has_value());
  EXPECT_NE(xml.error().text().find("Fa/P_15"), std::string::npos) << xml.error().text();

  // Exponent notation is accepted on input but must not reach the document: 1.23e2 comes out as
  // the plain text 123.
  fa3_of(draft).gross = d("1.23e2");
  built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->Fa.P_15.text, "123");
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* name;
  std::function<void(InvoiceDraft&)> change;
  // The whole message, compared for equality. Changing a text in the builder, even its quotation
  // marks, means changing it here too.
  std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DraftRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The draft is buildable before the change, so the refusal comes from what the case altered. Both
// entry points are checked: the model builder returns the message itself, and the XML function has
// to pass it on unchanged.
TEST_P(DraftRefusal, StopsWithItsMessage) {
  InvoiceDraft draft = plain_draft();
  GetParam().change(draft);
  auto built = build_fa3_invoice_from_draft(draft, kGenerated);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), GetParam().message);
  auto xml = build_fa3_xml_from_draft(draft, kGenerated);
  ASSERT_FALSE(xml.has_value());
  EXPECT_EQ(xml.error().text(), GetParam().message);
}

// A short name for fa3_of that keeps the lambdas below readable.
Fa3Draft& part(InvoiceDraft& draft) { return fa3_of(draft); }

// The party has a role and an explicit "no tax id" but no name, address or role text, so the role
// is the one thing left for the builder to object to.
DraftRoledParty third(DraftPartyRole role) {
  DraftRoledParty p;
  p.role = role;
  p.party.taxId = DraftTaxIdNone{};
  return p;
}

Fa3DraftCorrection correction_of(std::vector<DraftInvoiceReference> corrected) {
  Fa3DraftCorrection c;
  c.corrected = std::move(corrected);
  return c;
}

// A filler reference with a default date. The cases that use it must be refused for other reasons,
// so neither the date nor the number reaches a document.
const DraftInvoiceReference kCorrected{"FV/1/2026", DraftDate{}, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Fa3, DraftRefusal,
    ::testing::Values(
        RefusalCase{"PefDraftWithABadCurrency",
                    [](InvoiceDraft& dr) {
                      // Breaks two rules at once on purpose. The expected message is about the
                      // form, so the form must be checked before the currency.
                      dr.currency = "pln";
                      dr.format = InvoiceDraftFormat{InvoiceDraftPef{}};
                    },
                    "Szkic nie jest fakturą FA(3)"},
        RefusalCase{"RrDraft", [](InvoiceDraft& dr) { dr.format = InvoiceDraftFormat{InvoiceDraftRr{}}; },
                    "Szkic nie jest fakturą FA(3)"},
        RefusalCase{"CorrectionWithoutData", [](InvoiceDraft& dr) { part(dr).kind = Fa3DraftKind::Kor; },
                    "Faktura korygująca wymaga danych korekty"},
        RefusalCase{"AdvanceWithCorrectionData",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Zal;
                      part(dr).correction = correction_of({kCorrected});
                    },
                    "Dane korekty są dozwolone tylko w fakturze korygującej"},
        RefusalCase{"LowerCaseCurrency", [](InvoiceDraft& dr) { dr.currency = "pln"; }, "Nieznany kod waluty „pln”"},
        RefusalCase{"UnknownRateOnTheThirdLine",
                    [](InvoiceDraft& dr) {
                      // A copy and not a reference, so adding lines cannot invalidate it. It is
                      // pushed once while valid and again with the bad rate, which makes the third
                      // line the first wrong one. The message counts lines from 1.
                      auto l = part(dr).lines.front();
                      part(dr).lines.push_back(l);
                      l.rate = "23%";
                      part(dr).lines.push_back(l);
                    },
                    "Pozycja 3: nieznana stawka VAT „23%”"},
        RefusalCase{"UnknownGtu", [](InvoiceDraft& dr) { part(dr).lines[0].gtu = "GTU_14"; },
                    "Pozycja 1: nieznane oznaczenie „GTU_14”"},
        RefusalCase{"UnknownProcedure", [](InvoiceDraft& dr) { part(dr).lines[0].procedure = "tt_d"; },
                    "Pozycja 1: nieznana procedura „tt_d”"},
        RefusalCase{"SettlementToPayAndToSettle",
                    [](InvoiceDraft& dr) {
                      DraftSettlement s;
                      // Each amount is fine alone; the refusal comes from having both, even though
                      // they are equal.
                      s.toPay = d("1.00");
                      s.toSettle = d("1.00");
                      part(dr).settlement = s;
                    },
                    "Rozliczenie: kwota do zapłaty i nadpłata wykluczają się"},
        RefusalCase{"PaymentMethodAndText",
                    [](InvoiceDraft& dr) {
                      DraftPayment p;
                      p.method = DraftPaymentMethod::Cash;
                      p.methodText = "barter";
                      dr.payment = p;
                    },
                    "Płatność: forma i opis innej formy wykluczają się"},
        RefusalCase{"PaidAndPartlyPaid",
                    [](InvoiceDraft& dr) {
                      DraftPayment p;
                      // A date of full payment and a list of partial payments cannot be written
                      // together, since the payment state in the document is one or the other.
                      p.paidDate = day(2026, 2, 10);
                      p.partial.push_back({d("1.00"), day(2026, 2, 10), std::nullopt, std::nullopt});
                      dr.payment = p;
                    },
                    "Płatność: zapłata całości i płatności częściowe wykluczają się"},
        RefusalCase{"ContractRateWithoutCurrency",
                    [](InvoiceDraft& dr) {
                      Fa3DraftTransaction t;
                      t.contractRate = d("4.25");
                      part(dr).transaction = t;
                    },
                    "Kurs umowny i waluta umowna występują razem"},
        RefusalCase{"UnknownContractCurrency",
                    [](InvoiceDraft& dr) {
                      Fa3DraftTransaction t;
                      t.contractRate = d("4.25");
                      t.contractCurrency = "EURO";
                      part(dr).transaction = t;
                    },
                    "Nieznany kod waluty umownej „EURO”"},
        RefusalCase{"TransactionBeforeCorrection",
                    [](InvoiceDraft& dr) {
                      Fa3DraftTransaction t;
                      // The reverse of the earlier case: a currency without a rate. The correction
                      // below lacks its corrected invoices as well, so the expected message also
                      // fixes the order, with the transaction checked before the correction.
                      t.contractCurrency = "EUR";
                      part(dr).transaction = t;
                      part(dr).kind = Fa3DraftKind::Kor;
                      part(dr).correction = correction_of({});
                    },
                    "Kurs umowny i waluta umowna występują razem"},
        RefusalCase{"GrossOrderLineBeforeItsRate",
                    [](InvoiceDraft& dr) {
                      Fa3DraftOrder o;
                      o.value = d("1.00");
                      o.lines.push_back(part(dr).lines[0]);
                      // The line has both a gross basis and an unknown rate, and the message about
                      // net prices has to win. The line starts as a copy of a valid one, so
                      // nothing else is wrong with it.
                      o.lines[0].basis = DraftBasis::Gross;
                      o.lines[0].rate = "bad";
                      part(dr).order = o;
                    },
                    "Pozycja zamówienia 1: zamówienie przyjmuje tylko ceny netto"},
        RefusalCase{"OrderLineProcedureI42",
                    [](InvoiceDraft& dr) {
                      Fa3DraftOrder o;
                      o.value = d("1.00");
                      o.lines.push_back(part(dr).lines[0]);
                      // The refusal is about orders in particular: full_draft has an order line
                      // with the procedure WSTO_EE, and that one is accepted.
                      o.lines[0].procedure = "I_42";
                      part(dr).order = o;
                    },
                    "Pozycja zamówienia 1: procedura „I_42” nie dotyczy zamówień"},
        RefusalCase{"VatGroupTwice",
                    [](InvoiceDraft& dr) { part(dr).vat.push_back(vat_row(Fa3VatGroup::Basic, "1.00", "0.23")); },
                    "Grupa VAT Basic występuje dwa razy"},
        RefusalCase{"BasicWithoutVat", [](InvoiceDraft& dr) { part(dr).vat[0].vat.reset(); },
                    "Grupa VAT Basic: brak kwoty VAT"},
        RefusalCase{"ExemptWithVat",
                    [](InvoiceDraft& dr) { part(dr).vat.push_back(vat_row(Fa3VatGroup::Exempt, "1.00", "0.00")); },
                    "Grupa VAT Exempt nie ma kwoty VAT"},
        RefusalCase{"OssWithVatInPln",
                    [](InvoiceDraft& dr) {
                      part(dr).vat.push_back(vat_row(Fa3VatGroup::Oss, "1.00", "0.20", "0.85"));
                    },
                    "Grupa VAT Oss nie ma VAT przeliczonego na PLN"},
        RefusalCase{"ReverseChargeWithVatInPln",
                    [](InvoiceDraft& dr) {
                      auto row = vat_row(Fa3VatGroup::ReverseCharge, "1.00");
                      // Zero is refused as well, because the rule looks at whether the amount is
                      // present and not at its value. The exempt case above does the same with a
                      // VAT of 0.00.
                      row.vatPln = d("0.00");
                      part(dr).vat.push_back(row);
                    },
                    "Grupa VAT ReverseCharge nie ma VAT przeliczonego na PLN"},
        RefusalCase{"CorrectionWithoutCorrectedInvoices",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Kor;
                      auto c = correction_of({});
                      // The effect is wrong too, but the missing corrected invoices have to be
                      // reported first.
                      c.effect = 4;
                      part(dr).correction = c;
                    },
                    "Faktura korygująca musi wskazywać fakturę korygowaną"},
        RefusalCase{"CorrectionEffect4",
                    [](InvoiceDraft& dr) {
                      // The two effect cases use the KorZal and KorRoz kinds, so together with the
                      // Kor cases all three correcting kinds are shown to go through the
                      // correction checks.
                      part(dr).kind = Fa3DraftKind::KorZal;
                      auto c = correction_of({kCorrected});
                      c.effect = 4;
                      part(dr).correction = c;
                    },
                    "Nieznany typ skutku korekty 4"},
        RefusalCase{"CorrectionEffect0",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::KorRoz;
                      auto c = correction_of({kCorrected});
                      // Zero is a set value and is refused. Leaving the effect unset is a
                      // different state, as in the cases below that stop on the seller's data.
                      c.effect = 0;
                      part(dr).correction = c;
                    },
                    "Nieznany typ skutku korekty 0"},
        RefusalCase{"SellerBeforeWithoutAddress",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Kor;
                      auto c = correction_of({kCorrected});
                      c.sellerBefore = seller();
                      // Address and name are both removed, and the address has to be reported
                      // first. The case that removes the name alone gets the message about the
                      // name.
                      c.sellerBefore->address.reset();
                      c.sellerBefore->name.reset();
                      part(dr).correction = c;
                    },
                    "Sprzedawca przed korektą: brak adresu"},
        RefusalCase{"SellerBeforeWithoutNip",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Kor;
                      auto c = correction_of({kCorrected});
                      c.sellerBefore = seller();
                      c.sellerBefore->taxId = DraftTaxIdNone{};
                      part(dr).correction = c;
                    },
                    "Sprzedawca przed korektą musi mieć NIP"},
        RefusalCase{"SellerBeforeWithoutName",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Kor;
                      auto c = correction_of({kCorrected});
                      c.sellerBefore = seller();
                      c.sellerBefore->name.reset();
                      part(dr).correction = c;
                    },
                    "Sprzedawca przed korektą: brak nazwy"},
        RefusalCase{"BuyerBeforeWithAGreekVatPrefix",
                    [](InvoiceDraft& dr) {
                      part(dr).kind = Fa3DraftKind::Kor;
                      auto c = correction_of({kCorrected});
                      c.buyersBefore.push_back(buyer());
                      // Greece uses EL as its VAT prefix, and full_draft has a party with EL that
                      // is accepted. This entry is the earlier buyer; a later case checks the same
                      // rule on the current one.
                      c.buyersBefore[0].taxId = DraftTaxIdVatUe{"GR", "1"};
                      part(dr).correction = c;
                    },
                    "„GR” nie jest kodem kraju UE"},
        RefusalCase{"SellerWithoutAddressAndName",
                    [](InvoiceDraft& dr) {
                      // Same order as for the seller before a correction: address first, then
                      // name.
                      dr.seller.address.reset();
                      dr.seller.name.reset();
                    },
                    "Sprzedawca: brak adresu"},
        RefusalCase{"SellerWithAnEuVatNumber",
                    [](InvoiceDraft& dr) { dr.seller.taxId = DraftTaxIdVatUe{"PL", "5252248481"}; },
                    "Sprzedawca musi mieć NIP"},
        RefusalCase{"SellerWithoutName", [](InvoiceDraft& dr) { dr.seller.name.reset(); }, "Sprzedawca: brak nazwy"},
        RefusalCase{"SellerCountryInLowerCase", [](InvoiceDraft& dr) { dr.seller.address->country = "pl"; },
                    "Nieznany kod kraju „pl”"},
        RefusalCase{"BuyerWithAGreekVatPrefix",
                    [](InvoiceDraft& dr) { dr.buyer.taxId = DraftTaxIdVatUe{"GR", "123456789"}; },
                    "„GR” nie jest kodem kraju UE"},
        RefusalCase{"BuyerOtherIdWithAnUnknownCountry",
                    [](InvoiceDraft& dr) { dr.buyer.taxId = DraftTaxIdOther{std::string("Polska"), "1"}; },
                    "Nieznany kod kraju „Polska”"},
        RefusalCase{"BuyerCorrespondenceCountry",
                    [](InvoiceDraft& dr) { dr.buyer.correspondenceAddress = address("a", "b", "XX"); },
                    "Nieznany kod kraju „XX”"},
        RefusalCase{"ThirdPartyOtherWithoutText",
                    [](InvoiceDraft& dr) { dr.otherParties.push_back(third(DraftPartyRole::Other)); },
                    "Podmiot o roli „inna” wymaga opisu roli"},
        RefusalCase{"ThirdPartyPayee", [](InvoiceDraft& dr) { dr.otherParties.push_back(third(DraftPartyRole::Payee)); },
                    "Ta rola podmiotu nie istnieje w FA(3)"},
        RefusalCase{"ThirdPartyTaxRepresentative",
                    [](InvoiceDraft& dr) { dr.otherParties.push_back(third(DraftPartyRole::TaxRepresentative)); },
                    "Ta rola podmiotu nie istnieje w FA(3)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- preview

TEST(DraftPreview, ShowsTheDocumentThatWouldBeSent) {
  InvoiceDraft draft = plain_draft();
  several_rates(draft);
  auto preview = preview_fa3_draft(draft, kGenerated);
  ASSERT_TRUE(preview.has_value()) << preview.error().full_text();
  EXPECT_EQ(preview->number, "FV/1/2026");
  EXPECT_EQ(preview->currency, "PLN");
  ASSERT_EQ(preview->lines.size(), 5u);
  // The second line in the draft's order, so the preview must neither sort the lines nor group
  // them by rate.
  EXPECT_EQ(preview->lines[1].name, "Książka");
  ASSERT_TRUE(preview->totals.gross.has_value());
  EXPECT_EQ(preview->totals.gross->value.to_string(), "247.10");
  // The general fields are shared by the preview, and the part specific to the form sits in a
  // variant, which must hold the FA(3) content here.
  EXPECT_TRUE(std::holds_alternative<InvoicePreviewFa3Content>(*preview->content));
}

TEST(DraftPreview, OtherFormsAreNotAvailableAndBuilderFailuresPassThrough) {
  InvoiceDraft draft = plain_draft();
  draft.currency = "pln";  // never looked at for another form
  draft.format = InvoiceDraftFormat{InvoiceDraftRr{}};
  auto preview = preview_fa3_draft(draft, kGenerated);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error().text(), "err_not_available");

  draft = plain_draft();
  // The same bad currency with the FA(3) form is now looked at, and the builder's message must
  // come through the preview word for word.
  draft.currency = "pln";
  preview = preview_fa3_draft(draft, kGenerated);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error().text(), "Nieznany kod waluty „pln”");

  // The assignment in the brackets resets the draft and yields it, so the wrong gross is set on a
  // fresh one. The builder copies 1.001, and the three decimal places are refused later, so this
  // checks that a writer failure passes through as well.
  fa3_of(draft = plain_draft()).gross = d("1.001");
  preview = preview_fa3_draft(draft, kGenerated);
  ASSERT_FALSE(preview.has_value());
  EXPECT_NE(preview.error().text().find("P_15"), std::string::npos) << preview.error().text();
}

// ---------------------------------------------------------------- lines back to drafts

TEST(Fa3LinesBack, GrossOnlyWithoutNetAmounts) {
  // Only the gross price and value are filled in, so the line is read as gross and both amounts
  // are taken from the gross fields.
  fa3::FaWiersz gross;
  gross.P_9B = fa3::testing::dec("12.30");
  gross.P_11A = fa3::testing::dec("24.60");
  Fa3DraftLine l = fa3_line_to_draft_line(gross);
  EXPECT_EQ(l.basis, DraftBasis::Gross);
  EXPECT_EQ(l.unitPrice, d("12.30"));
  EXPECT_EQ(l.value, d("24.60"));
  EXPECT_FALSE(l.rate.has_value());

  // A net price next to a gross value: the net price decides the basis. The value then stays
  // empty, because a gross amount of 24.60 under a net basis would be read as net.
  fa3::FaWiersz mixed;
  mixed.P_9A = fa3::testing::dec("10.00");
  mixed.P_11A = fa3::testing::dec("24.60");
  mixed.P_12 = fa3::VatRateCode::NpII;
  l = fa3_line_to_draft_line(mixed);
  EXPECT_EQ(l.basis, DraftBasis::Net);
  EXPECT_EQ(l.unitPrice, d("10.00"));
  EXPECT_FALSE(l.value.has_value());
  // The code comes back as the text that a draft uses for the rate, with its space.
  EXPECT_EQ(l.rate, std::string("np II"));

  fa3::ZamowienieWiersz order;
  order.P_11NettoZ = fa3::testing::dec("5.00");
  // Starts with one element to prove that the function appends and does not clear: 1 existing + 2
  // converted = 3. The converted lines are therefore at indexes 1 and 2.
  std::vector<Fa3DraftLine> out(1);
  fa3_order_lines_to_draft_lines({order, order}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].basis, DraftBasis::Net);
  EXPECT_EQ(out[2].value, d("5.00"));
}

}  // namespace
}  // namespace vestrano::invoice_xml::drafts
