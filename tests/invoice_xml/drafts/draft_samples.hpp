/*
 * Builds invoice drafts in memory for tests, in layers: text becomes decimals and dates, these go
 * into addresses, parties, lines and VAT rows, and plain_draft joins them into one small invoice.
 * full_draft starts from plain_draft and fills in the rest, reaching the FA(3) part through
 * fa3_of. The builders return fresh values, so a test can change its draft without touching
 * another's. Amounts are passed in as finished figures and nothing here adds them up, so a test
 * that changes a line must also change the VAT row and the gross.
 */
#pragma once
// Invoice drafts for tests: a plain invoice, small parts to change it, and one draft with every field.
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "invoice_xml/drafts/invoice_draft.hpp"

namespace vestrano::invoice_xml::drafts::testing {

// Bad text marks the running test as failed and shows the text, but the test goes on, because
// ASSERT cannot be used in a function that returns a value. The default decimal is there so that
// an empty parse result is not dereferenced.
inline DraftDecimal d(std::string_view text) {
  auto parsed = DraftDecimal::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : DraftDecimal{};
}

inline DraftDate day(int y, unsigned m, unsigned dd) {
  return DraftDate{std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{dd}}};
}

// Sets three fields only; a caller that wants a postal code, an additional part or a GLN assigns
// it afterwards, as seller() does with the postal code.
inline DraftAddress address(std::string street, std::string city, std::string country = "PL") {
  DraftAddress a;
  a.street = std::move(street);
  a.city = std::move(city);
  a.country = std::move(country);
  return a;
}

inline DraftParty seller() {
  DraftParty p;
  p.name = "Sklep Testowy sp. z o.o.";
  p.taxId = DraftTaxIdNip{"5252248481"};
  p.address = address("ul. Prosta 1", "Warszawa");
  p.address->postalCode = "00-001";
  return p;
}

inline DraftParty buyer() {
  DraftParty p;
  p.name = "Klient S.A.";
  p.taxId = DraftTaxIdNip{"7740001454"};
  p.address = address("ul. Długa 5", "Kraków");
  p.address->postalCode = "30-001";
  return p;
}

// A net line: quantity x unit price = value at a rate, with its VAT.
inline Fa3DraftLine line(std::string name, std::string_view quantity, std::string_view unit_price,
                         std::string_view value, std::optional<std::string> rate, std::string_view vat) {
  Fa3DraftLine l;
  l.name = std::move(name);
  l.unit = "szt.";
  l.quantity = d(quantity);
  l.unitPrice = d(unit_price);
  l.value = d(value);
  l.rate = std::move(rate);
  // Empty text leaves the VAT unset, which is not the same as "0.00". Zero-rated, exempt and
  // reverse charge lines rely on this.
  if (!vat.empty()) l.vat = d(vat);
  return l;
}

// The net amount is required, since empty text would fail in d(). Either VAT amount left empty
// stays unset in the row, so a test can tell a missing amount from a zero one.
inline Fa3DraftVatRow vat_row(Fa3VatGroup group, std::string_view net, std::string_view vat = {},
                              std::string_view vat_pln = {}) {
  Fa3DraftVatRow r;
  r.group = group;
  r.net = d(net);
  if (!vat.empty()) r.vat = d(vat);
  if (!vat_pln.empty()) r.vatPln = d(vat_pln);
  return r;
}

// A plain VAT invoice: one line of 100.00 at 23 percent.
inline InvoiceDraft plain_draft() {
  InvoiceDraft draft;
  draft.number = "FV/1/2026";
  draft.issueDate = day(2026, 2, 10);
  draft.currency = "PLN";
  draft.seller = seller();
  draft.buyer = buyer();
  Fa3Draft fa3;
  fa3.kind = Fa3DraftKind::Vat;
  fa3.lines.push_back(line("Kubek", "1", "100.00", "100.00", "23", "23.00"));
  fa3.vat.push_back(vat_row(Fa3VatGroup::Basic, "100.00", "23.00"));
  fa3.gross = d("123.00");
  // The FA(3) part is moved into the draft here, so it has to be complete by this line; later
  // changes go through fa3_of.
  draft.format = InvoiceDraftFormat{InvoiceDraftFa3{std::move(fa3)}};
  return draft;
}

// The draft must already hold the FA(3) form: std::get throws for another form, and an unset
// format must not be dereferenced. The reference points into the draft and lasts until its format
// is replaced.
inline Fa3Draft& fa3_of(InvoiceDraft& draft) { return std::get<InvoiceDraftFa3>(*draft.format).fa3; }

// A draft that sets every field the FA(3) builder reads.
inline InvoiceDraft full_draft() {
  InvoiceDraft draft = plain_draft();
  draft.issuePlace = "Warszawa";
  draft.seller.correspondenceAddress = address("skr. poczt. 12", "Warszawa");
  draft.seller.address->additional = "lok. 2";
  draft.seller.address->gln = "5901234123457";
  draft.seller.contacts.push_back({std::string("biuro@sklep.example"), std::string("+48 22 100 20 30")});
  // An empty contact is added on purpose: the round trip test expects two contacts in the
  // document, so an empty one has to be kept.
  draft.seller.contacts.push_back({});
  draft.seller.eori = "PL525224848100000";
  draft.seller.status = DraftTaxpayerStatus::Restructuring;
  draft.seller.endpoint = DraftEndpoint{"0192", "5252248481"};
  draft.buyer.customerNumber = "K-77";
  draft.buyer.contacts.push_back({std::string("zakupy@klient.example"), std::nullopt});

  DraftRoledParty recipient;
  recipient.role = DraftPartyRole::Recipient;
  recipient.share = d("50.00");
  recipient.party.name = "Odbiorca";
  recipient.party.taxId = DraftTaxIdOther{std::nullopt, "X-123"};
  recipient.party.address = address("Hauptstraße 1", "Berlin", "DE");
  draft.otherParties.push_back(recipient);
  DraftRoledParty other;
  other.role = DraftPartyRole::Other;
  other.roleText = "Pełnomocnik";
  other.party.taxId = DraftTaxIdVatUe{"EL", "123456789"};
  draft.otherParties.push_back(other);

  DraftPayment payment;
  payment.method = DraftPaymentMethod::Transfer;
  // Has both a method and a text, to show that the method wins. The next payment has a text alone,
  // which then has to survive.
  payment.partial.push_back({d("50.00"), day(2026, 2, 11), DraftPaymentMethod::Card, std::string("ignored")});
  payment.partial.push_back({d("23.00"), day(2026, 2, 12), std::nullopt, std::string("bon")});
  payment.partialSettled = false;
  payment.due.push_back({day(2026, 2, 24), DraftDuePeriod{14, "dni", "wystawienie faktury"}});
  payment.due.push_back({});
  payment.accounts.push_back({"PL61109010140000071219812874", std::string("WBKPPLPP"), std::string("Bank"),
                              std::string("główny")});
  payment.factorAccounts.push_back({"PL27114020040000300201355387", std::nullopt, std::nullopt, std::nullopt});
  payment.discount = DraftDiscount{"zapłata w 3 dni", "2%"};
  payment.ipKsef = "123ABCDEFGHIJ";
  draft.payment = payment;

  draft.notes = {"Dziękujemy za zakupy", "BDO 000012345"};
  draft.extraInfo.push_back({1u, "kolor", "biały"});
  draft.extraInfo.push_back({std::nullopt, "kanał", "sklep"});
  draft.registries.push_back({std::string("Sklep Testowy sp. z o.o."), std::string("0000123456"),
                              std::string("123456785"), std::nullopt});

  Fa3Draft& fa3 = fa3_of(draft);
  fa3.supply = DraftSupply{DraftSupplyPeriod{day(2026, 2, 1), day(2026, 2, 9)}};
  fa3.deliveryNotes = {"WZ/1/2026"};
  // Make every change through this reference before the push_back further down, which may move the
  // lines in memory and leave the reference dangling.
  Fa3DraftLine& first = fa3.lines.front();
  first.discount = d("0.00");
  first.gtu = "GTU_06";
  first.procedure = "TT_D";
  first.excise = d("1.50");
  first.supplyDate = day(2026, 2, 9);
  first.annex15 = true;
  first.codes = {std::string("IDX-1"), std::string("5901234123457"), std::string("22.29.29.0"),
                 std::string("3924 10 00"), std::nullopt, std::string("c0a8f1e2-0000-4000-8000-000000000001")};
  Fa3DraftLine gross_line = line("Usługa", "2", "12.30", "24.60", "23", "4.60");
  gross_line.basis = DraftBasis::Gross;
  fa3.lines.push_back(gross_line);
  // The net is 100.00 from the first line plus 20.00 from the gross line (24.60 less 4.60 VAT).
  // The VAT is 23.00 + 4.60 = 27.60, and the gross 120.00 + 27.60 = 147.60.
  fa3.vat = {vat_row(Fa3VatGroup::Basic, "120.00", "27.60")};
  fa3.gross = d("147.60");
  fa3.annotations.cashMethod = true;
  fa3.annotations.splitPayment = true;
  fa3.buyerJst = true;
  fa3.advanceInvoices.push_back({"FZ/1/2026", std::nullopt});

  DraftSettlement settlement;
  settlement.charges.push_back({d("10.00"), "transport"});
  settlement.chargesTotal = d("10.00");
  settlement.deductions.push_back({d("5.00"), "rabat"});
  settlement.deductionsTotal = d("5.00");
  // Gross plus charges less deductions: 147.60 + 10.00 - 5.00 = 152.60.
  settlement.toPay = d("152.60");
  fa3.settlement = settlement;

  Fa3DraftTransaction transaction;
  transaction.contracts.push_back({day(2026, 1, 5), std::string("U/5/2026")});
  transaction.orders.push_back({std::nullopt, std::string("Z/9")});
  transaction.batches = {"P-1", "P-2"};
  transaction.deliveryTerms = "EXW";
  transaction.contractRate = d("4.2500");
  transaction.contractCurrency = "EUR";
  transaction.intermediary = true;
  fa3.transaction = transaction;

  Fa3DraftOrder order;
  order.value = d("123.00");
  order.lines.push_back(line("Kubek", "1", "100.00", "100.00", "23", "23.00"));
  order.lines.back().procedure = "WSTO_EE";
  fa3.order = order;
  fa3.tp = true;
  return draft;
}

}  // namespace vestrano::invoice_xml::drafts::testing
