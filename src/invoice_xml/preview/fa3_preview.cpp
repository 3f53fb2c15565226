// The FA(3) preview: the common members, the lines and their tax details,
// the VAT summary, annotations, payment, settlement, correction, advances,
// the footer and the attachment. Every money value carries the currency text
// of Fa/KodWaluty, except the VAT in PLN of the summary.
#include "invoice_xml/preview/fa3_preview.hpp"

#include <utility>
#include <variant>

#include "invoice_xml/preview/fa3_preview_parts.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml {
namespace {

using namespace preview_support;
using namespace fa3_preview;

// ---------------------------------------------------------------- lines

InvoicePreviewBasis line_basis(const fa3::FaWiersz& line) {
  // Net is the default: a line counts as gross just when it has a gross price or value and neither
  // net one. With only P_9B filled the result is Gross; with P_11 and P_11A both filled, or with
  // none of the four, it is Net.
  const bool net = line.P_9A || line.P_11;
  const bool gross = line.P_9B || line.P_11A;
  return !net && gross ? InvoicePreviewBasis::Gross : InvoicePreviewBasis::Net;
}

// The codes come out in the order of the table below, whatever the line holds, and a line without
// codes gives an empty vector. The table stores pointers into the line, so strings are copied only
// for codes that are present. Presence is what counts: a code that is present but empty still gets
// an entry.
std::vector<InvoicePreviewLineCode> line_codes(const fa3::FaWiersz& line) {
  std::vector<InvoicePreviewLineCode> codes;
  const std::pair<InvoicePreviewLineCodeKind, const std::optional<std::string>*> sources[] = {
      {InvoicePreviewLineCodeKind::Index, &line.Indeks}, {InvoicePreviewLineCodeKind::Gtin, &line.GTIN},
      {InvoicePreviewLineCodeKind::Pkwiu, &line.PKWiU},  {InvoicePreviewLineCodeKind::Cn, &line.CN},
      {InvoicePreviewLineCodeKind::Pkob, &line.PKOB},    {InvoicePreviewLineCodeKind::Uuid, &line.UU_ID},
  };
  for (const auto& [kind, value] : sources) {
    if (*value) codes.push_back(InvoicePreviewLineCode{kind, **value});
  }
  return codes;
}

// Keeps an absent code absent instead of turning it into an empty text, so a caller can tell the
// two apart. Works for each code list that has a fa3::code_text overload.
template <class Code>
std::optional<std::string> code_text_of(const std::optional<Code>& code) {
  if (!code) return std::nullopt;
  return std::string(fa3::code_text(*code));
}

// Splits one invoice line in two: the part common to previews and the tax part specific to FA(3).
// Both halves carry the same line number, and fa3_to_preview appends them to two separate vectors
// at the same position.
std::pair<InvoicePreviewLine, Fa3PreviewLineTax> fa3_line_to_preview(const fa3::FaWiersz& line,
                                                                     std::string_view currency) {
  const auto no = line_number_text(line.NrWierszaFa);
  InvoicePreviewLine out;
  out.no = no;
  // A missing name becomes an empty string, while the other optional texts of the line stay
  // optional.
  out.name = line.P_7.value_or("");
  out.unit = line.P_8A;
  out.quantity = decimal(line.P_8B);
  out.basis = line_basis(line);
  const bool gross = out.basis == InvoicePreviewBasis::Gross;
  // Price and value both follow the one basis chosen above and never mix. A line with P_9B and
  // P_11 but no P_9A is Net, so its unit price is read from the absent P_9A and not from P_9B.
  out.unitPrice = amount(gross ? line.P_9B : line.P_9A, currency);
  out.value = amount(gross ? line.P_11A : line.P_11, currency);
  out.before = line.StanPrzed;

  Fa3PreviewLineTax tax;
  tax.no = no;
  tax.rate = code_text_of(line.P_12);
  tax.ossRate = decimal(line.P_12_XII);
  tax.annex15 = line.P_12_Zal_15;
  tax.vat = amount(line.P_11Vat, currency);
  tax.discount = amount(line.P_10, currency);
  tax.gtu = code_text_of(line.GTU);
  tax.procedure = code_text_of(line.Procedura);
  tax.excise = amount(line.KwotaAkcyzy, currency);
  tax.exchangeRate = decimal(line.KursWaluty);
  tax.supplyDate = date_text(line.P_6A);
  tax.codes = line_codes(line);
  return {std::move(out), std::move(tax)};
}

// ---------------------------------------------------------------- VAT summary and annotations

std::vector<Fa3PreviewVatRow> fa3_vat_rows(const fa3::Fa& fa, std::string_view currency) {
  // The members distinguish two kinds of absence. A null pointer means the group has no such
  // column at all; a pointer to an empty optional means the column exists but this invoice left it
  // out. That is why vat and vat_pln are tested before they are dereferenced, while net must be
  // non-null in each entry.
  struct Source {
    Fa3PreviewVatGroup group;
    const std::optional<XsdDecimal>* net;
    const std::optional<XsdDecimal>* vat;
    const std::optional<XsdDecimal>* vat_pln;
  };
  // The order of this table is the order of the rows in the preview. A new group needs its net
  // field here, and nullptr for each tax field it lacks.
  const Source sources[] = {
      {Fa3PreviewVatGroup::Basic, &fa.P_13_1, &fa.P_14_1, &fa.P_14_1W},
      {Fa3PreviewVatGroup::Reduced1, &fa.P_13_2, &fa.P_14_2, &fa.P_14_2W},
      {Fa3PreviewVatGroup::Reduced2, &fa.P_13_3, &fa.P_14_3, &fa.P_14_3W},
      {Fa3PreviewVatGroup::Taxi, &fa.P_13_4, &fa.P_14_4, &fa.P_14_4W},
      {Fa3PreviewVatGroup::Oss, &fa.P_13_5, &fa.P_14_5, nullptr},
      {Fa3PreviewVatGroup::ZeroKr, &fa.P_13_6_1, nullptr, nullptr},
      {Fa3PreviewVatGroup::ZeroWdt, &fa.P_13_6_2, nullptr, nullptr},
      {Fa3PreviewVatGroup::ZeroEx, &fa.P_13_6_3, nullptr, nullptr},
      {Fa3PreviewVatGroup::Exempt, &fa.P_13_7, nullptr, nullptr},
      {Fa3PreviewVatGroup::OutsideTerritory, &fa.P_13_8, nullptr, nullptr},
      {Fa3PreviewVatGroup::Services100, &fa.P_13_9, nullptr, nullptr},
      {Fa3PreviewVatGroup::ReverseCharge, &fa.P_13_10, nullptr, nullptr},
      {Fa3PreviewVatGroup::Margin, &fa.P_13_11, nullptr, nullptr},
  };
  std::vector<Fa3PreviewVatRow> rows;
  for (const auto& source : sources) {
    // The net sum decides whether a group gets a row. The test is for presence, not value, so a
    // net sum of 0.00 still yields a row, while a group with no net element is skipped whatever
    // its tax fields hold.
    if (!*source.net) continue;
    Fa3PreviewVatRow row;
    row.group = source.group;
    row.net = amount(**source.net, currency);
    if (source.vat) row.vat = amount(*source.vat, currency);
    // The fixed "PLN" is deliberate: on an invoice in EUR the row shows net and vat in EUR, and
    // this one amount in PLN.
    if (source.vat_pln) row.vatPln = amount(*source.vat_pln, "PLN");
    rows.push_back(std::move(row));
  }
  return rows;
}

// Only First counts as set. fa3_to_preview uses the same test on P_17 to decide who issued the
// invoice.
bool is_set(fa3::Choice12 flag) { return flag == fa3::Choice12::First; }

Fa3PreviewAnnotations fa3_annotations(const fa3::Adnotacje& notes) {
  Fa3PreviewAnnotations out;
  out.cashMethod = is_set(notes.P_16);
  out.selfBilling = is_set(notes.P_17);
  out.reverseCharge = is_set(notes.P_18);
  out.splitPayment = is_set(notes.P_18A);
  out.simplifiedTriangular = is_set(notes.P_23);
  out.newTransport = std::holds_alternative<fa3::NewTransportSupplied>(notes.NoweSrodkiTransportu);
  if (const auto* exemption = std::get_if<fa3::Exemption>(&notes.Zwolnienie)) {
    // Indexed by the numeric value of exemption->basis, so the entries must stand in the order of
    // that enum. A basis added to the enum needs an entry here too, or the index would run past
    // the end of the array.
    static constexpr InvoicePreviewExemptionBasis kBases[] = {InvoicePreviewExemptionBasis::Act,
                                                              InvoicePreviewExemptionBasis::Directive,
                                                              InvoicePreviewExemptionBasis::Other};
    out.exemption = InvoicePreviewExemption{kBases[static_cast<int>(exemption->basis)], exemption->text};
  }
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a procedure is added. The target is a list, but this switch adds at most one entry;
  // None leaves it empty.
  switch (notes.PMarzy) {
    case fa3::MarginProcedure::None:
      break;
    case fa3::MarginProcedure::TravelAgency:
      out.margin.push_back(Fa3PreviewMarginProcedure::TravelAgency);
      break;
    case fa3::MarginProcedure::UsedGoods:
      out.margin.push_back(Fa3PreviewMarginProcedure::UsedGoods);
      break;
    case fa3::MarginProcedure::Artworks:
      out.margin.push_back(Fa3PreviewMarginProcedure::Artworks);
      break;
    case fa3::MarginProcedure::Collectibles:
      out.margin.push_back(Fa3PreviewMarginProcedure::Collectibles);
      break;
  }
  return out;
}

// ---------------------------------------------------------------- payment and settlement

std::uint8_t code_number(auto code) { return static_cast<std::uint8_t>(static_cast<int>(code) + 1); }

// Writes through references because the payment as a whole and each partial payment hold the same
// pair of fields. An absent form leaves both untouched; a listed code sets only the method; a free
// description sets the method to Other and fills the text as well.
void set_payment_form(const std::optional<fa3::PaymentForm>& form, std::optional<InvoicePreviewPaymentMethod>& method,
                      std::optional<std::string>& text) {
  if (!form) return;
  if (const auto* code = std::get_if<fa3::PaymentFormCode>(&*form)) {
    // Codes 1 to 7 are the first seven preview methods, in the same order.
    static_assert(static_cast<int>(fa3::PaymentFormCode::Mobile) ==
                  static_cast<int>(InvoicePreviewPaymentMethod::Mobile));
    // The assertion above pins a single pair, Mobile. Swapping two other enumerators in one of the
    // enums would still compile and would give the wrong method here, so both enums must be
    // changed together.
    method = static_cast<InvoicePreviewPaymentMethod>(static_cast<int>(*code));
  } else {
    method = InvoicePreviewPaymentMethod::Other;
    text = std::get<fa3::OtherPaymentForm>(*form).OpisPlatnosci;
  }
}

InvoicePreviewBankAccount bank_account(const fa3::BankAccount& account) {
  InvoicePreviewBankAccount out;
  out.number = account.NrRB;
  out.swift = account.SWIFT;
  out.bank = account.NazwaBanku;
  out.description = account.OpisRachunku;
  // code_number adds one to the enumerator's value: an enumerator with value 0 is shown as 1, one
  // with value 1 as 2.
  if (account.RachunekWlasnyBanku) out.ownBank = code_number(*account.RachunekWlasnyBanku);
  return out;
}

InvoicePreviewPayment fa3_payment(const fa3::Platnosc& payment, std::string_view currency) {
  InvoicePreviewPayment out;
  set_payment_form(payment.form, out.method, out.methodText);
  // The state is a variant, so an invoice is either paid or partly paid, never both. Without a
  // state neither out.paid nor the partial payments are filled. std::get in the else branch relies
  // on PartlyPaid being the only other alternative.
  if (payment.state) {
    if (const auto* paid = std::get_if<fa3::Paid>(&*payment.state)) {
      out.paid = InvoicePreviewPaid{date_text(paid->DataZaplaty)};
    } else {
      const auto& partly = std::get<fa3::PartlyPaid>(*payment.state);
      for (const auto& part : partly.ZaplataCzesciowa) {
        InvoicePreviewPartialPayment entry;
        entry.amount = amount(part.KwotaZaplatyCzesciowej, currency);
        entry.date = date_text(part.DataZaplatyCzesciowej);
        set_payment_form(part.form, entry.method, entry.methodText);
        out.partial.push_back(std::move(entry));
      }
      // Second on this flag marks the partial payments as having settled the whole amount; First
      // leaves a remainder open.
      out.partialSettled = partly.ZnacznikZaplatyCzesciowej == fa3::Choice12::Second;
    }
  }
  for (const auto& term : payment.TerminPlatnosci) {
    InvoicePreviewDue due;
    due.date = date_text(term.Termin);
    // A due date may come with a term description or without one; the period is filled only from
    // the description, independently of the date.
    if (term.TerminOpis) {
      due.period = InvoicePreviewDuePeriod{term.TerminOpis->Ilosc, term.TerminOpis->Jednostka,
                                           term.TerminOpis->ZdarzeniePoczatkowe};
    }
    out.dueDates.push_back(std::move(due));
  }
  for (const auto& account : payment.RachunekBankowy) out.accounts.push_back(bank_account(account));
  for (const auto& account : payment.RachunekBankowyFaktora) out.factorAccounts.push_back(bank_account(account));
  if (payment.Skonto)
    out.discount = InvoicePreviewDiscount{payment.Skonto->WarunkiSkonta, payment.Skonto->WysokoscSkonta};
  out.link = payment.LinkDoPlatnosci;
  out.ipKsef = payment.IPKSeF;
  return out;
}

InvoicePreviewSettlement fa3_settlement(const fa3::Rozliczenie& settlement, std::string_view currency) {
  InvoicePreviewSettlement out;
  out.charges = settlement_items(settlement.Obciazenia, currency);
  out.chargesTotal = amount(settlement.SumaObciazen, currency);
  out.deductions = settlement_items(settlement.Odliczenia, currency);
  out.deductionsTotal = amount(settlement.SumaOdliczen, currency);
  if (settlement.balance) {
    // The balance has one amount and a kind, so exactly one of the two targets is filled and the
    // other stays unset. The DoZaplaty amount is also read in fa3_to_preview for the payable
    // total.
    auto& target = settlement.balance->kind == fa3::BalanceKind::DoZaplaty ? out.toPay : out.toSettle;
    target = amount(settlement.balance->amount, currency);
  }
  return out;
}

// ---------------------------------------------------------------- correction and advances

std::optional<Fa3PreviewCorrection> fa3_correction(const fa3::Fa& fa, std::string_view currency) {
  const bool correcting_kind = fa.RodzajFaktury == fa3::InvoiceKindCode::KOR ||
                               fa.RodzajFaktury == fa3::InvoiceKindCode::KOR_ZAL ||
                               fa.RodzajFaktury == fa3::InvoiceKindCode::KOR_ROZ;
  // Any one of three signs is enough: a correcting kind, a corrected invoice in the list, or a
  // reason. A KOR invoice with no further data therefore still gets a correction section, while
  // TypKorekty or Podmiot1K alone on another kind does not open one.
  if (!correcting_kind && fa.DaneFaKorygowanej.empty() && !fa.PrzyczynaKorekty) return std::nullopt;
  Fa3PreviewCorrection out;
  out.reason = fa.PrzyczynaKorekty;
  if (fa.TypKorekty) out.effect = code_number(*fa.TypKorekty);
  out.period = fa.OkresFaKorygowanej;
  for (const auto& corrected : fa.DaneFaKorygowanej) {
    out.corrected.push_back(corrected_invoice_entry(corrected));
  }
  if (fa.Podmiot1K) out.before.seller = fa3_seller_before_to_preview(*fa.Podmiot1K);
  for (const auto& buyer : fa.Podmiot2K) out.before.buyers.push_back(fa3_buyer_before_to_preview(buyer));
  out.total = amount(fa.P_15ZK, currency);
  return out;
}

std::optional<Fa3PreviewAdvances> fa3_advances(const fa3::Fa& fa, std::string_view currency) {
  if (fa.ZaliczkaCzesciowa.empty() && fa.FakturaZaliczkowa.empty()) return std::nullopt;
  Fa3PreviewAdvances out;
  for (const auto& advance : fa.ZaliczkaCzesciowa) {
    out.received.push_back(Fa3PreviewAdvancePayment{date_text(advance.P_6Z), amount(advance.P_15Z, currency)});
  }
  for (const auto& invoice : fa.FakturaZaliczkowa) {
    if (const auto* ksef = std::get_if<fa3::KsefAdvanceInvoice>(&invoice)) {
      // The two fields of the entry are the invoice's own number and its KSeF number. An advance
      // invoice from KSeF has only the second; one issued outside it has its own number, with the
      // kOutsideKsef text in place of the KSeF number.
      out.invoices.push_back(Fa3PreviewAdvanceInvoice{std::nullopt, ksef->NrKSeFFaZaliczkowej});
    } else {
      out.invoices.push_back(Fa3PreviewAdvanceInvoice{std::get<fa3::NonKsefAdvanceInvoice>(invoice).NrFaZaliczkowej,
                                                      std::string(kOutsideKsef)});
    }
  }
  return out;
}

// ---------------------------------------------------------------- footer and attachment

std::vector<Fa3PreviewMetaEntry> meta_entries(const std::vector<fa3::KeyValueText>& entries) {
  std::vector<Fa3PreviewMetaEntry> out;
  for (const auto& entry : entries) out.push_back(Fa3PreviewMetaEntry{entry.key, entry.value});
  return out;
}

// Only Txt is checked at compile time; the other column types rely on both enums keeping the same
// order.
Fa3PreviewColumnKind column_kind(fa3::ColumnTypeCode type) {
  // The column types and the preview's kinds share their order.
  static_assert(static_cast<int>(fa3::ColumnTypeCode::Txt) == static_cast<int>(Fa3PreviewColumnKind::Txt));
  return static_cast<Fa3PreviewColumnKind>(static_cast<int>(type));
}

// An invoice without an attachment gives an empty vector, not an empty optional. Blocks, tables
// and columns keep their document order.
std::vector<Fa3PreviewAttachmentBlock> fa3_attachment(const std::optional<fa3::Zalacznik>& attachment) {
  std::vector<Fa3PreviewAttachmentBlock> out;
  if (!attachment) return out;
  for (const auto& block : attachment->BlokDanych) {
    Fa3PreviewAttachmentBlock entry;
    entry.header = block.ZNaglowek;
    entry.meta = meta_entries(block.MetaDane);
    if (block.Tekst) entry.paragraphs = *block.Tekst;
    for (const auto& table : block.Tabela) {
      Fa3PreviewTable preview_table;
      preview_table.meta = meta_entries(table.TMetaDane);
      preview_table.description = table.Opis;
      for (const auto& column : table.TNaglowek) {
        preview_table.columns.push_back(Fa3PreviewTableColumn{column.NKom, column_kind(column.Typ)});
      }
      // Rows and totals are taken over as they stand; their cell counts are not compared with the
      // number of columns here.
      preview_table.rows = table.Wiersz;
      preview_table.totals = table.Suma;
      entry.tables.push_back(std::move(preview_table));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// As with the column types, the assertion covers one enumerator, KorRoz, and the cast depends on
// the order of all the others.
Fa3PreviewKind preview_kind(fa3::InvoiceKindCode kind) {
  // RodzajFaktury lists the kinds in the preview's order.
  static_assert(static_cast<int>(fa3::InvoiceKindCode::KOR_ROZ) == static_cast<int>(Fa3PreviewKind::KorRoz));
  return static_cast<Fa3PreviewKind>(static_cast<int>(kind));
}

}  // namespace

// Fills two objects side by side: preview takes what is common to invoice previews, details takes
// what only FA(3) has. They are joined at the very end, when details moves into preview.content.
InvoicePreview fa3_to_preview(const fa3::Faktura& document) {
  const fa3::Fa& fa = document.Fa;
  // Kept as a local string because the helpers take it as a string_view, so it has to live until
  // the last of them has run.
  const std::string currency(fa3::code_text(fa.KodWaluty));

  InvoicePreview preview;
  preview.number = fa.P_2;
  preview.issueDate = date_text(fa.P_1);
  preview.issuePlace = fa.P_1M;
  preview.currency = currency;
  // The same P_17 flag also appears as selfBilling in the annotations: under self-billing the
  // buyer issues the invoice.
  preview.issuer = is_set(fa.Adnotacje.P_17) ? InvoicePreviewIssuer::Buyer : InvoicePreviewIssuer::Seller;
  preview.seller = fa3_seller_to_preview(document.Podmiot1);
  preview.buyer = fa3_buyer_to_preview(document.Podmiot2);
  for (const auto& third : document.Podmiot3) preview.otherParties.push_back(fa3_third_party_to_preview(third));
  if (document.PodmiotUpowazniony) {
    preview.otherParties.push_back(fa3_authorised_party_to_preview(*document.PodmiotUpowazniony));
  }

  Fa3Preview details;
  details.kind = preview_kind(fa.RodzajFaktury);
  // preview.lines and details.lineTax are parallel: entry i of both describes the same FaWiersz.
  // Whoever filters or sorts one must do the same to the other.
  preview.lines.reserve(fa.FaWiersz.size());
  details.lineTax.reserve(fa.FaWiersz.size());
  for (const auto& line : fa.FaWiersz) {
    auto [preview_line, tax] = fa3_line_to_preview(line, currency);
    preview.lines.push_back(std::move(preview_line));
    details.lineTax.push_back(std::move(tax));
  }

  preview.totals.gross = amount(fa.P_15, currency);
  // Only a balance to be paid gives a payable total. With P_15 at 1230.00 and a DoZaplaty balance
  // of 1000.00, gross is 1230.00 and payable 1000.00; with the other kind of balance payable stays
  // unset.
  if (fa.Rozliczenie && fa.Rozliczenie->balance && fa.Rozliczenie->balance->kind == fa3::BalanceKind::DoZaplaty) {
    preview.totals.payable = amount(fa.Rozliczenie->balance->amount, currency);
  }
  if (fa.Platnosc) preview.payment = fa3_payment(*fa.Platnosc, currency);

  if (document.Stopka) {
    for (const auto& information : document.Stopka->Informacje) push_present(preview.notes, information);
    for (const auto& registry : document.Stopka->Rejestry) {
      preview.registries.push_back(registry_entry(registry));
    }
  }
  for (const auto& extra : fa.DodatkowyOpis) preview.extraInfo.push_back(extra_info_entry(extra));
  preview.info = build_fa3_info_groups(document);

  // The optional is tested first because dereferencing an empty one is undefined behaviour. get_if
  // then gives null for the other alternative, so at most one of date and period is filled, and
  // neither when supply is absent.
  if (const auto* supply_date = fa.supply ? std::get_if<fa3::Date>(&*fa.supply) : nullptr) {
    details.supply.date = date_text(*supply_date);
  } else if (const auto* period = fa.supply ? std::get_if<fa3::OkresFa>(&*fa.supply) : nullptr) {
    details.supply.period = Fa3PreviewPeriod{date_text(period->P_6_Od), date_text(period->P_6_Do)};
  }
  details.vat.rows = fa3_vat_rows(fa, currency);
  // This is the rate given for the invoice as a whole; rates given per line (KursWaluty) are in
  // details.lineTax.
  details.vat.exchangeRate = decimal(fa.KursWalutyZ);
  details.annotations = fa3_annotations(fa.Adnotacje);
  details.correction = fa3_correction(fa, currency);
  details.advances = fa3_advances(fa, currency);
  if (fa.Rozliczenie) details.settlement = fa3_settlement(*fa.Rozliczenie, currency);
  details.attachment = fa3_attachment(document.Zalacznik);
  // details is moved from here, so anything added to it must be set above this line.
  preview.content = InvoicePreviewFa3Content{std::move(details)};
  return preview;
}

}  // namespace vestrano::invoice_xml
