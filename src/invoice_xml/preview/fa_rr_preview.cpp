// The FA_RR preview. An FA_RR invoice is issued by its buyer for the
// supplier, so the issuer is always the buyer; the supplier (Podmiot1) is
// shown as the seller. Amounts carry the invoice currency, except those of
// the elements ending in "W", which are in PLN.
#include "invoice_xml/preview/fa_rr_preview.hpp"

#include <utility>
#include <variant>

#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml {
namespace {

using namespace preview_support;

// Currency for the totals whose elements end in "W". Everything else here is paired with the code
// read from the invoice, so the two must not be swapped.
inline constexpr std::string_view kPln = "PLN";
// ---------------------------------------------------------------- parties

// Podmiot1, Podmiot2, Podmiot1K and Podmiot2K: name, NIP, addresses and GLNs.
InvoicePreviewParty build_fa_rr_party(const FaRrDaneIdentyfikacyjne& identity, const FaRrAdres& address,
                                      const FaRrAdres* correspondence) {
  // The identifier is a NIP in all these forms, so no variant has to be visited. "extra" is
  // assigned as a whole and holds only GLN fields on return; callers add contacts and further
  // fields afterwards.
  InvoicePreviewParty party;
  party.name = identity.Nazwa;
  party.taxId = InvoicePreviewTaxId{InvoicePreviewTaxIdKind::Nip, identity.NIP};
  party.address = address_lines(address);
  if (correspondence) party.correspondenceAddress = address_lines(*correspondence);
  party.extra = gln_fields(&address, correspondence);
  return party;
}

// Mapped case by case, not by a numeric cast as for FA(3): the codes here jump from Role3 to
// Role5, so their positions cannot simply be carried over. Role11 leaves the switch and takes the
// final return.
InvoicePreviewPartyRole fa_rr_role(FaRrRoleCode code) {
  switch (code) {
    case FaRrRoleCode::Role1:
      return InvoicePreviewPartyRole::Factor;
    case FaRrRoleCode::Role2:
      return InvoicePreviewPartyRole::Recipient;
    case FaRrRoleCode::Role3:
      return InvoicePreviewPartyRole::OriginalEntity;
    case FaRrRoleCode::Role5:
      return InvoicePreviewPartyRole::InvoiceIssuer;
    case FaRrRoleCode::Role6:
      return InvoicePreviewPartyRole::Payer;
    case FaRrRoleCode::Role7:
      return InvoicePreviewPartyRole::JstIssuer;
    case FaRrRoleCode::Role8:
      return InvoicePreviewPartyRole::JstRecipient;
    case FaRrRoleCode::Role9:
      return InvoicePreviewPartyRole::VatGroupIssuer;
    case FaRrRoleCode::Role10:
      return InvoicePreviewPartyRole::VatGroupRecipient;
    case FaRrRoleCode::Role11:
      break;
  }
  return InvoicePreviewPartyRole::Employee;
}

// Visitor for the third party's identifier. Each alternative of that variant needs an overload, or
// std::visit does not compile; the last one yields a kind without a value.
struct FaRrTaxId {
  InvoicePreviewTaxId operator()(const FaRrNip& id) const { return {InvoicePreviewTaxIdKind::Nip, id.NIP}; }
  InvoicePreviewTaxId operator()(const FaRrIdWew& id) const { return {InvoicePreviewTaxIdKind::Other, id.IDWew}; }
  InvoicePreviewTaxId operator()(const FaRrBrakId&) const { return {InvoicePreviewTaxIdKind::None, std::nullopt}; }
};

// Unlike the other parties, a third party may lack either address and may have an identifier other
// than a NIP, so it does not go through build_fa_rr_party.
InvoicePreviewRoledParty build_fa_rr_other_party(const FaRrPodmiot3& third) {
  InvoicePreviewRoledParty out;
  auto& party = out.party;
  party.taxId = std::visit(FaRrTaxId{}, third.DaneIdentyfikacyjne.Identyfikator);
  party.name = third.DaneIdentyfikacyjne.Nazwa;
  party.address = address_lines(third.Adres);
  party.correspondenceAddress = address_lines(third.AdresKoresp);
  party.extra = gln_fields(present(third.Adres), present(third.AdresKoresp));
  add_contacts(party, third.DaneKontaktowe);
  // Either the role is a code and no text is set, or it is Other and the description goes into
  // "roleText". std::get throws if the variant holds anything else.
  if (const auto* code = std::get_if<FaRrRoleCode>(&third.Rola)) {
    out.role = fa_rr_role(*code);
  } else {
    out.role = InvoicePreviewPartyRole::Other;
    out.roleText = std::get<FaRrRolaInna>(third.Rola).OpisRoli;
  }
  return out;
}

// ---------------------------------------------------------------- lines

std::vector<InvoicePreviewLineCode> fa_rr_line_codes(const FakturaRRWiersz& line) {
  std::vector<InvoicePreviewLineCode> codes;
  // The order of this table is the order of the codes in the result. It holds pointers into the
  // line, so nothing is copied until a value is known to be present.
  const std::pair<InvoicePreviewLineCodeKind, const std::optional<std::string>*> sources[] = {
      {InvoicePreviewLineCodeKind::Gtin, &line.GTIN},
      {InvoicePreviewLineCodeKind::Pkwiu, &line.PKWiU},
      {InvoicePreviewLineCodeKind::Cn, &line.CN},
      {InvoicePreviewLineCodeKind::Uuid, &line.UU_ID},
  };
  for (const auto& [kind, value] : sources) {
    // The first star reaches the optional, the second its text. A line with a GTIN and a CN but
    // neither of the others gives two entries, Gtin and then Cn.
    if (*value) codes.push_back(InvoicePreviewLineCode{kind, **value});
  }
  return codes;
}

// The refund rate rebuilt from its code, so that a rate read as "7.00" shows as "7".
Decimal refund_rate(FaRrRefundRate rate) {
  // Rate7 takes the first branch and any other enumerator the second, so a further rate would need
  // a branch of its own. The star unwraps the result without a test, which is sound only while the
  // parts are constants that form a valid decimal.
  return rate == FaRrRefundRate::Rate7 ? Decimal::from_int(7) : *Decimal::from_parts(false, 65, 1);
}

// Splits each invoice line in two: the part every preview has, and the refund data only this kind
// has. Both lists get exactly one entry per line, so equal positions belong to the same line.
void build_fa_rr_lines(const std::vector<FakturaRRWiersz>& lines, std::string_view currency,
                       std::vector<InvoicePreviewLine>& preview_lines, std::vector<RrPreviewLineRefund>& refunds) {
  preview_lines.reserve(lines.size());
  refunds.reserve(lines.size());
  for (const auto& line : lines) {
    // Worked out once and copied into both halves, which lets a reader match them by number as
    // well as by position. It is a variable of its own because the preview line is moved away
    // before the refund is filled.
    const auto no = line_number_text(line.NrWierszaFa);
    InvoicePreviewLine preview_line;
    preview_line.no = no;
    preview_line.name = line.P_5;
    preview_line.unit = line.P_6A;
    preview_line.quantity = line.P_6B.value;
    preview_line.unitPrice = amount(line.P_7, currency);
    preview_line.value = amount(line.P_8, currency);
    // The value comes from P_8, the amount without the refund, so it is marked as net; the amount
    // including the refund goes into the other half as "valueWithRefund".
    preview_line.basis = InvoicePreviewBasis::Net;
    // Lines from before a correction stay in the same list as the current ones, and only this mark
    // separates them.
    preview_line.before = line.StanPrzed;
    preview_lines.push_back(std::move(preview_line));

    RrPreviewLineRefund refund;
    refund.no = no;
    refund.quality = line.P_6C;
    refund.rate = refund_rate(line.P_9);
    refund.refund = amount(line.P_10, currency);
    refund.valueWithRefund = amount(line.P_11, currency);
    refund.acquisitionDate = date_text(line.P_4AA);
    refund.exchangeRate = decimal(line.KursWaluty);
    refund.codes = fa_rr_line_codes(line);
    refunds.push_back(std::move(refund));
  }
}

// ---------------------------------------------------------------- payment, settlement, correction

InvoicePreviewPayment fa_rr_payment(const FaRrPlatnosc& payment) {
  InvoicePreviewPayment out;
  // Without a form of payment the method keeps its initial state; nothing is assumed for it.
  if (payment.FormaPlatnosci) {
    // std::get_if needs a pointer to the variant, so the optional is first dereferenced and its
    // address taken. Whatever is not the described form counts as a transfer.
    if (const auto* other = std::get_if<FaRrPlatnoscInna>(&*payment.FormaPlatnosci)) {
      out.method = InvoicePreviewPaymentMethod::Other;
      out.methodText = other->OpisPlatnosci;
    } else {
      out.method = InvoicePreviewPaymentMethod::Transfer;
    }
  }
  // Only the first group of accounts is turned into structured entries. The second group is shown
  // as plain text rows by fa_rr_info_groups.
  for (const auto& account : payment.RachunekBankowy1) {
    out.accounts.push_back(
        InvoicePreviewBankAccount{account.NrRB, account.SWIFT, account.NazwaBanku, account.OpisRachunku, std::nullopt});
  }
  out.link = payment.LinkDoPlatnosci;
  out.ipKsef = payment.IPKSeF;
  return out;
}

// The items and their totals are copied side by side; the totals are taken from the document and
// not added up from the items, so the two may differ when the document does.
InvoicePreviewSettlement fa_rr_settlement(const FaRrRozliczenie& settlement, std::string_view currency) {
  InvoicePreviewSettlement out;
  out.charges = settlement_items(settlement.Obciazenia, currency);
  out.chargesTotal = amount(settlement.SumaObciazen, currency);
  out.deductions = settlement_items(settlement.Odliczenia, currency);
  out.deductionsTotal = amount(settlement.SumaOdliczen, currency);
  // The balance is one of two alternatives, so at most one of "toPay" and "toSettle" is set, and
  // neither when there is no balance.
  if (settlement.Saldo) {
    if (const auto* to_pay = std::get_if<FaRrDoZaplaty>(&*settlement.Saldo)) {
      out.toPay = amount(to_pay->DoZaplaty, currency);
    } else {
      out.toSettle = amount(std::get<FaRrDoRozliczenia>(*settlement.Saldo).DoRozliczenia, currency);
    }
  }
  return out;
}

std::optional<RrPreviewCorrection> fa_rr_correction(const FakturaRR& invoice) {
  // One sign of a correction is enough: the kind, a reason or a corrected invoice. An invoice of
  // another kind that gives just a reason still gets this block, and only when all three are
  // missing is there none.
  if (invoice.RodzajFaktury != FaRrInvoiceKind::KOR_VAT_RR && !invoice.PrzyczynaKorekty &&
      invoice.DaneFaKorygowanej.empty()) {
    return std::nullopt;
  }
  RrPreviewCorrection out;
  out.reason = invoice.PrzyczynaKorekty;
  // The enumerators count from 0 and the preview from 1, so the enumerator with the value 0 is
  // shown as 1. The sum is made as int and then narrowed to the member's type.
  if (invoice.TypKorekty) out.effect = static_cast<std::uint8_t>(static_cast<int>(*invoice.TypKorekty) + 1);
  for (const auto& corrected : invoice.DaneFaKorygowanej) {
    out.corrected.push_back(corrected_invoice_entry(corrected));
  }
  // The earlier seller and buyer are set independently, so a correction that changes one party
  // leaves the other empty.
  if (invoice.Podmiot1K) {
    out.before.seller = build_fa_rr_party(invoice.Podmiot1K->DaneIdentyfikacyjne, invoice.Podmiot1K->Adres, nullptr);
  }
  if (invoice.Podmiot2K) {
    out.before.buyer = build_fa_rr_party(invoice.Podmiot2K->DaneIdentyfikacyjne, invoice.Podmiot2K->Adres, nullptr);
  }
  return out;
}

// ---------------------------------------------------------------- information groups

std::vector<InvoicePreviewGroup> fa_rr_info_groups(const FaRrInvoiceDocument& document) {
  // The groups are added in the order header, references, payment. Each list is built first and
  // handed over even when it is empty.
  std::vector<InvoicePreviewGroup> groups;
  std::vector<InvoicePreviewField> header;
  // Code and variant are fixed texts for this form, not read from the document; the creation time
  // is copied as it stands.
  header.push_back(make_invoice_info_field("formCode", "FA_RR (1)"));
  header.push_back(make_invoice_info_field("formVariant", "1"));
  header.push_back(make_invoice_info_field("createdAt", document.Naglowek.DataWytworzeniaFa));
  if (document.Naglowek.SystemInfo) {
    header.push_back(make_invoice_info_field("systemInfo", *document.Naglowek.SystemInfo));
  }
  add_invoice_info_group(groups, "header", std::move(header));

  std::vector<InvoicePreviewField> references;
  if (document.FakturaRR.NrFaKorygowany) {
    references.push_back(make_invoice_info_field("correctedNumber", *document.FakturaRR.NrFaKorygowany));
  }
  add_invoice_info_group(groups, "references", std::move(references));

  std::vector<InvoicePreviewField> payment;
  if (document.FakturaRR.Platnosc) {
    // These accounts are labelled as the buyer's and are kept out of the payment block, which
    // holds the other group. Each account becomes one row.
    for (const auto& account : document.FakturaRR.Platnosc->RachunekBankowy2) {
      // The account number is always there and starts the row; SWIFT, bank name and description
      // follow only if present. An account with a number and a bank name shows just those two,
      // joined by the separator.
      std::vector<std::string> parts{account.NrRB};
      push_present(parts, account.SWIFT);
      push_present(parts, account.NazwaBanku);
      push_present(parts, account.OpisRachunku);
      payment.push_back(make_invoice_info_field("buyerAccount", join(parts, kDotSeparator)));
    }
  }
  add_invoice_info_group(groups, "payment", std::move(payment));
  return groups;
}

}  // namespace

InvoicePreview fa_rr_to_preview(const FaRrInvoiceDocument& document) {
  const FakturaRR& invoice = document.FakturaRR;
  // Kept as a string of its own, since it is both stored in the preview and passed on as a view to
  // the conversions below; it has to live until the last of them returns.
  const std::string currency(fa3::code_text(invoice.KodWaluty));

  InvoicePreview preview;
  preview.number = invoice.P_4C;
  preview.issueDate = date_text(invoice.P_4B);
  preview.issuePlace = invoice.P_1M;
  preview.currency = currency;
  preview.issuer = InvoicePreviewIssuer::Buyer;

  const auto& supplier = document.Podmiot1;
  // The party is assigned as a whole, so the contacts and the customer number must be set after
  // this line. The buyer below is built in the same order.
  preview.seller = build_fa_rr_party(supplier.DaneIdentyfikacyjne, supplier.Adres, present(supplier.AdresKoresp));
  add_contacts(preview.seller, supplier.DaneKontaktowe);
  preview.seller.customerNumber = supplier.NrKontrahenta;

  const auto& buyer = document.Podmiot2;
  preview.buyer = build_fa_rr_party(buyer.DaneIdentyfikacyjne, buyer.Adres, present(buyer.AdresKoresp));
  add_contacts(preview.buyer, buyer.DaneKontaktowe);
  if (buyer.StatusInfoPodatnika) {
    // The conversion has already placed the GLN fields in "extra", so the status is put in front
    // of them and not appended.
    prepend_fields(
        preview.buyer.extra,
        {make_invoice_info_field("taxpayerStatus", std::string(taxpayer_status_text(*buyer.StatusInfoPodatnika)))});
  }
  for (const auto& third : document.Podmiot3) preview.otherParties.push_back(build_fa_rr_other_party(third));

  // Collects the part specific to this kind of invoice while the common part is being filled, and
  // is moved into the preview at the end.
  RrPreview details;
  // Fills the line lists of both parts in one pass, which keeps them the same length and in the
  // same order.
  build_fa_rr_lines(invoice.FakturaRRWiersz, currency, preview.lines, details.lineRefund);

  // The same element also feeds the detailed totals further down: here for readers of the common
  // part, there next to its PLN counterpart.
  preview.totals.gross = amount(invoice.P_12_1, currency);
  // Only an amount to pay counts as payable. With an amount to settle, "payable" stays unset and
  // the figure is found in the settlement details. Both optionals must be tested before the
  // balance is reached.
  if (invoice.Rozliczenie && invoice.Rozliczenie->Saldo) {
    if (const auto* to_pay = std::get_if<FaRrDoZaplaty>(&*invoice.Rozliczenie->Saldo)) {
      preview.totals.payable = amount(to_pay->DoZaplaty, currency);
    }
  }
  if (invoice.Platnosc) preview.payment = fa_rr_payment(*invoice.Platnosc);
  if (document.Stopka) {
    // The footer may hold several pieces of information; those without a text are skipped, so no
    // empty notes appear.
    for (const auto& information : document.Stopka->Informacje) push_present(preview.notes, information.StopkaFaktury);
    for (const auto& registry : document.Stopka->Rejestry) {
      preview.registries.push_back(registry_entry(registry));
    }
  }
  for (const auto& extra : invoice.DodatkowyOpis) preview.extraInfo.push_back(extra_info_entry(extra));
  preview.info = fa_rr_info_groups(document);

  // Every kind other than the correction is shown as a plain VatRr invoice.
  details.kind = invoice.RodzajFaktury == FaRrInvoiceKind::KOR_VAT_RR ? RrPreviewKind::KorVatRr : RrPreviewKind::VatRr;
  details.acquisitionDate = date_text(invoice.P_4A);
  details.totals.acquired = amount(invoice.P_11_1, currency);
  // Each total is paired with its PLN form from the matching "W" element; the document supplies
  // both, and nothing is converted here.
  details.totals.acquiredPln = amount(invoice.P_11_1W, kPln);
  details.totals.refund = amount(invoice.P_11_2, currency);
  details.totals.refundPln = amount(invoice.P_11_2W, kPln);
  details.totals.total = amount(invoice.P_12_1, currency);
  details.totals.totalPln = amount(invoice.P_12_1W, kPln);
  details.totals.inWords = invoice.P_12_2;
  for (const auto& payment_document : invoice.DokumentZaplaty) {
    details.paymentDocuments.push_back(
        RrPreviewPaymentDocument{payment_document.NrDokumentu, date_text(payment_document.DataDokumentu)});
  }
  // Called for every invoice: the function itself decides whether there is a correction to show
  // and otherwise returns nothing.
  details.correction = fa_rr_correction(invoice);
  if (invoice.Rozliczenie) details.settlement = fa_rr_settlement(*invoice.Rozliczenie, currency);
  // The details are moved, so this has to stay after the last statement that writes to them.
  preview.content = InvoicePreviewRrContent{std::move(details)};
  return preview;
}

}  // namespace vestrano::invoice_xml
