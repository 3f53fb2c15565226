/*
 * Turns a parsed FA(3) document into an invoice draft. fa3_document_to_draft fills the fields
 * common to all drafts and then attaches the FA(3) part built by fa3_part_of. Both lean on small
 * converters that read the document by const reference, return new values and share no state. An
 * optional amount or date missing from the document stays missing in the draft, so it can be told
 * from a zero. correction_kind_for stands apart and picks the kind of correction that suits an
 * invoice type.
 */
#include "orchestrators/invoices/correction_source.hpp"

#include <utility>

#include "invoice_xml/drafts/fa3_draft_builder.hpp"

namespace vestrano::invoices {
namespace {

namespace fa3 = invoice_xml::fa3;
namespace drafts = invoice_xml::drafts;

// The value is handed over as it stands, with no arithmetic or rounding.
drafts::DraftDecimal dec(const invoice_xml::XsdDecimal& d) { return {d.value}; }
// Overloaded with the plain form, so that calls read the same for required and optional fields; an
// absent amount stays absent.
std::optional<drafts::DraftDecimal> dec(const std::optional<invoice_xml::XsdDecimal>& d) {
  if (!d) return std::nullopt;
  return dec(*d);
}
drafts::DraftDate day(const fa3::Date& d) { return {static_cast<std::chrono::year_month_day>(d)}; }
std::optional<drafts::DraftDate> day(const std::optional<fa3::Date>& d) {
  if (!d) return std::nullopt;
  return day(*d);
}
// For two-way fields where First means yes. Not every such field is read this way: see the partial
// payment mark in payment_of.
bool yes(fa3::Choice12 c) { return c == fa3::Choice12::First; }

// Gives the code's text as the schema writes it, for draft fields that hold a string instead of an
// enumeration.
template <class Code>
std::optional<std::string> text_of(const std::optional<Code>& code) {
  if (!code) return std::nullopt;
  return std::string(fa3::code_text(*code));
}

// The enumerations below list their members in the order of the FA(3) code
// lists, so a member converts by its position.
template <class To, class From>
To same_position(From value) {
  // Nothing checks the range or the names: a member added or moved in just one of the two
  // enumerations still compiles, but gives a wrong value.
  return static_cast<To>(static_cast<std::uint8_t>(value));
}

// The document has two free lines, while the draft has street, postal code and city. The first
// line goes whole into the street; the second is split where it can be.
drafts::DraftAddress address_of(const fa3::Address& a) {
  drafts::DraftAddress out;
  out.street = a.AdresL1;
  out.country = std::string(fa3::code_text(a.KodKraju));
  out.gln = a.GLN;
  // Without a second line, city and postal code keep their defaults.
  if (!a.AdresL2) return out;
  // "00-950 Warszawa": a first word with a digit is the postal code.
  std::string_view line = *a.AdresL2;
  auto trim_blanks = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
      t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
      t.remove_suffix(1);
    return t;
  };
  line = trim_blanks(line);
  // The whole line is the city until the split below succeeds, so no text is lost when it does
  // not.
  out.city = std::string(line);
  const auto blank = line.find(' ');
  // A single word is a city, even if it has digits: "00-950" alone does not become a postal code.
  if (blank == std::string_view::npos) return out;
  const auto head = line.substr(0, blank);
  const auto rest = trim_blanks(line.substr(blank + 1));
  // In "Nowy Targ" the first word has no digit, so the whole line stays the city. In "00-950
  // Warszawa" it has, giving postal code "00-950" and city "Warszawa".
  const bool has_digit = head.find_first_of("0123456789") != std::string_view::npos;
  if (has_digit && !rest.empty()) {
    out.postalCode = std::string(head);
    out.city = std::string(rest);
  }
  return out;
}
std::optional<drafts::DraftAddress> address_of(const std::optional<fa3::Address>& a) {
  if (!a) return std::nullopt;
  return address_of(*a);
}

std::vector<drafts::DraftContact> contacts_of(const std::vector<fa3::ContactDetails>& list) {
  std::vector<drafts::DraftContact> out;
  for (const auto& c : list) out.push_back({c.Email, c.Telefon});
  return out;
}

// One overload for each kind of identifier; tax_id_from picks among them by the type held.
drafts::DraftTaxId tax_id_of(const fa3::NipId& id) { return drafts::DraftTaxIdNip{id.NIP}; }
// An internal identifier has no kind of its own in the draft: it becomes an Other one without a
// country.
drafts::DraftTaxId tax_id_of(const fa3::InternalId& id) { return drafts::DraftTaxIdOther{std::nullopt, id.IDWew}; }
drafts::DraftTaxId tax_id_of(const fa3::EuVatId& id) {
  return drafts::DraftTaxIdVatUe{std::string(fa3::code_text(id.KodUE)), id.NrVatUE};
}
// Here the country is optional, and when absent it is passed on as absent, unlike the EU prefix
// above.
drafts::DraftTaxId tax_id_of(const fa3::OtherTaxId& id) { return drafts::DraftTaxIdOther{text_of(id.KodKraju), id.NrID}; }
drafts::DraftTaxId tax_id_of(const fa3::NoTaxId&) { return drafts::DraftTaxIdNone{}; }

// Works for the buyer, third parties and the earlier buyers of a correction. An alternative added
// to the variant without a tax_id_of overload, or one convertible to it, will not compile.
template <class Variant>
drafts::DraftTaxId tax_id_from(const Variant& id) {
  return std::visit([](const auto& alternative) { return tax_id_of(alternative); }, id);
}

drafts::DraftParty seller_of(const fa3::Podmiot1& p) {
  drafts::DraftParty out;
  // The seller's identifier is a plain NIP field, not a variant, so tax_id_from is not needed.
  out.taxId = drafts::DraftTaxIdNip{p.DaneIdentyfikacyjne.NIP};
  out.name = p.DaneIdentyfikacyjne.Nazwa;
  out.address = address_of(p.Adres);
  out.correspondenceAddress = address_of(p.AdresKoresp);
  out.contacts = contacts_of(p.DaneKontaktowe);
  out.eori = p.NrEORI;
  // Set only when the document states a status; otherwise the draft's default remains.
  if (p.StatusInfoPodatnika) out.status = same_position<drafts::DraftTaxpayerStatus>(*p.StatusInfoPodatnika);
  return out;
}

// The buyer's JST and GV marks are not read here; they belong to the FA(3) part and are set in
// fa3_part_of.
drafts::DraftParty buyer_of(const fa3::Podmiot2& p) {
  drafts::DraftParty out;
  out.taxId = tax_id_from(p.DaneIdentyfikacyjne.id);
  out.name = p.DaneIdentyfikacyjne.Nazwa;
  out.address = address_of(p.Adres);
  out.correspondenceAddress = address_of(p.AdresKoresp);
  out.contacts = contacts_of(p.DaneKontaktowe);
  out.customerNumber = p.NrKlienta;
  out.eori = p.NrEORI;
  return out;
}

drafts::DraftRoledParty other_party_of(const fa3::Podmiot3& p) {
  drafts::DraftRoledParty out;
  out.party.taxId = tax_id_from(p.DaneIdentyfikacyjne.id);
  out.party.name = p.DaneIdentyfikacyjne.Nazwa;
  out.party.address = address_of(p.Adres);
  out.party.correspondenceAddress = address_of(p.AdresKoresp);
  out.party.contacts = contacts_of(p.DaneKontaktowe);
  out.party.customerNumber = p.NrKlienta;
  out.party.eori = p.NrEORI;
  // The role is either a listed code or a free description. The description is kept in roleText
  // under the role Other, so the two must be read together.
  if (const auto* role = std::get_if<fa3::ThirdPartyRoleCode>(&p.role)) {
    out.role = same_position<drafts::DraftPartyRole>(*role);
  } else {
    out.role = drafts::DraftPartyRole::Other;
    out.roleText = std::get<fa3::OtherRole>(p.role).OpisRoli;
  }
  out.share = dec(p.Udzial);
  return out;
}

std::vector<drafts::Fa3DraftVatRow> vat_rows_of(const fa3::Fa& fa) {
  using G = drafts::Fa3VatGroup;
  using D = std::optional<invoice_xml::XsdDecimal>;
  // Stands in for the amounts a group does not have. The table below holds references, so this
  // must be a named object that lives as long as the table.
  const D none;
  // Pairs each group with its net, VAT and VAT-in-PLN fields by reference, copying no amounts. The
  // order of the entries is the order of the draft's rows.
  const struct {
    G group;
    const D& net;
    const D& vat;
    const D& vat_pln;
  } groups[] = {
      {G::Basic, fa.P_13_1, fa.P_14_1, fa.P_14_1W},
      {G::Reduced1, fa.P_13_2, fa.P_14_2, fa.P_14_2W},
      {G::Reduced2, fa.P_13_3, fa.P_14_3, fa.P_14_3W},
      {G::Taxi, fa.P_13_4, fa.P_14_4, fa.P_14_4W},
      {G::Oss, fa.P_13_5, fa.P_14_5, none},
      {G::ZeroKr, fa.P_13_6_1, none, none},
      {G::ZeroWdt, fa.P_13_6_2, none, none},
      {G::ZeroEx, fa.P_13_6_3, none, none},
      {G::Exempt, fa.P_13_7, none, none},
      {G::OutsideTerritory, fa.P_13_8, none, none},
      {G::Services100, fa.P_13_9, none, none},
      {G::ReverseCharge, fa.P_13_10, none, none},
      {G::Margin, fa.P_13_11, none, none},
  };
  std::vector<drafts::Fa3DraftVatRow> out;
  // The net amount decides whether a group gets a row. P_13_1 of 100.00 with P_14_1 of 23.00 gives
  // one Basic row, and a net of 0 still gives one, because presence is tested and not the value.
  for (const auto& g : groups)
    if (g.net) out.push_back({g.group, dec(*g.net), dec(g.vat), dec(g.vat_pln)});
  return out;
}

drafts::Fa3DraftAnnotations annotations_of(const fa3::Adnotacje& a) {
  drafts::Fa3DraftAnnotations out;
  out.cashMethod = yes(a.P_16);
  out.selfBilling = yes(a.P_17);
  out.reverseCharge = yes(a.P_18);
  out.splitPayment = yes(a.P_18A);
  out.simplifiedTriangular = yes(a.P_23);
  // If the variant holds another alternative, the draft's exemption stays empty.
  if (const auto* e = std::get_if<fa3::Exemption>(&a.Zwolnienie)) {
    // Indexed by the position of `basis`, so the order must match that enumeration and each member
    // needs an entry; the index is not checked.
    static constexpr drafts::DraftExemptionBasis kBases[] = {
        drafts::DraftExemptionBasis::Act, drafts::DraftExemptionBasis::Directive, drafts::DraftExemptionBasis::Other};
    out.exemption = drafts::DraftExemption{kBases[static_cast<std::size_t>(e->basis)], e->text};
  }
  // There is no default, so that a compiler can warn when a procedure is added. None leaves the
  // margin unset.
  switch (a.PMarzy) {
    case fa3::MarginProcedure::None: break;
    case fa3::MarginProcedure::TravelAgency: out.margin = drafts::Fa3DraftMarginProcedure::TravelAgency; break;
    case fa3::MarginProcedure::UsedGoods: out.margin = drafts::Fa3DraftMarginProcedure::UsedGoods; break;
    case fa3::MarginProcedure::Artworks: out.margin = drafts::Fa3DraftMarginProcedure::Artworks; break;
    case fa3::MarginProcedure::Collectibles: out.margin = drafts::Fa3DraftMarginProcedure::Collectibles; break;
  }
  return out;
}

// Called only when the document's kind is a correction. It gathers what is corrected and how the
// parties and the total stood before.
drafts::Fa3DraftCorrection correction_of(const fa3::Fa& fa) {
  drafts::Fa3DraftCorrection out;
  out.reason = fa.PrzyczynaKorekty;
  // The member's position counts from 0 and the draft's effect from 1, so the first member becomes
  // 1.
  if (fa.TypKorekty) out.effect = static_cast<std::uint8_t>(static_cast<std::uint8_t>(*fa.TypKorekty) + 1);
  out.period = fa.OkresFaKorygowanej;
  for (const auto& c : fa.DaneFaKorygowanej)
    out.corrected.push_back({c.NrFaKorygowanej, day(c.DataWystFaKorygowanej), c.NrKSeFFaKorygowanej});
  out.correctedNumber = fa.NrFaKorygowany;
  // Present only when the seller's data are being corrected. It has identifier, name and address;
  // the party's other fields keep their defaults.
  if (fa.Podmiot1K) {
    drafts::DraftParty seller;
    seller.taxId = drafts::DraftTaxIdNip{fa.Podmiot1K->DaneIdentyfikacyjne.NIP};
    seller.name = fa.Podmiot1K->DaneIdentyfikacyjne.Nazwa;
    seller.address = address_of(fa.Podmiot1K->Adres);
    out.sellerBefore = std::move(seller);
  }
  // There may be several earlier buyers, so they form a list, empty when no buyer data are
  // corrected.
  for (const auto& b : fa.Podmiot2K) {
    drafts::DraftParty buyer;
    buyer.taxId = tax_id_from(b.DaneIdentyfikacyjne.id);
    buyer.name = b.DaneIdentyfikacyjne.Nazwa;
    buyer.address = address_of(b.Adres);
    out.buyersBefore.push_back(std::move(buyer));
  }
  out.totalBefore = dec(fa.P_15ZK);
  out.exchangeRateBefore = dec(fa.KursWalutyZK);
  return out;
}

// Has two outputs: a listed form is returned and leaves `text` alone, while a described form is
// written to `text` and the result is empty. Both are empty when the document names no form.
std::optional<drafts::DraftPaymentMethod> method_of(const std::optional<fa3::PaymentForm>& form,
                                                    std::optional<std::string>& text) {
  if (!form) return std::nullopt;
  if (const auto* other = std::get_if<fa3::OtherPaymentForm>(&*form)) {
    text = other->OpisPlatnosci;
    return std::nullopt;
  }
  return same_position<drafts::DraftPaymentMethod>(std::get<fa3::PaymentFormCode>(*form));
}

drafts::DraftBankAccount account_of(const fa3::BankAccount& a) { return {a.NrRB, a.SWIFT, a.NazwaBanku, a.OpisRachunku}; }

drafts::DraftPayment payment_of(const fa3::Platnosc& p) {
  drafts::DraftPayment out;
  out.method = method_of(p.form, out.methodText);
  // The state is either paid in full, with one date, or paid in part, with a list. At most one of
  // the two sides of the draft is filled.
  if (p.state) {
    if (const auto* paid = std::get_if<fa3::Paid>(&*p.state)) {
      out.paidDate = day(paid->DataZaplaty);
    } else {
      const auto& partly = std::get<fa3::PartlyPaid>(*p.state);
      // Here Second, not First, sets the flag, so yes() would turn the meaning round.
      out.partialSettled = partly.ZnacznikZaplatyCzesciowej == fa3::Choice12::Second;
      for (const auto& z : partly.ZaplataCzesciowa) {
        drafts::DraftPartialPayment part{dec(z.KwotaZaplatyCzesciowej), day(z.DataZaplatyCzesciowej), std::nullopt,
                                         std::nullopt};
        // Set after the part is built, because method_of writes into the part's own methodText.
        part.method = method_of(z.form, part.methodText);
        out.partial.push_back(std::move(part));
      }
    }
  }
  for (const auto& t : p.TerminPlatnosci) {
    // The due date and its described period are independent: a term may have either, both or
    // neither.
    drafts::DraftDue due{day(t.Termin), std::nullopt};
    if (t.TerminOpis) due.period = drafts::DraftDuePeriod{t.TerminOpis->Ilosc, t.TerminOpis->Jednostka,
                                                          t.TerminOpis->ZdarzeniePoczatkowe};
    out.due.push_back(std::move(due));
  }
  for (const auto& a : p.RachunekBankowy) out.accounts.push_back(account_of(a));
  for (const auto& a : p.RachunekBankowyFaktora) out.factorAccounts.push_back(account_of(a));
  if (p.Skonto) out.discount = drafts::DraftDiscount{p.Skonto->WarunkiSkonta, p.Skonto->WysokoscSkonta};
  out.link = p.LinkDoPlatnosci;
  out.ipKsef = p.IPKSeF;
  return out;
}

drafts::DraftSettlement settlement_of(const fa3::Rozliczenie& r) {
  drafts::DraftSettlement out;
  for (const auto& i : r.Obciazenia) out.charges.push_back({dec(i.Kwota), i.Powod});
  for (const auto& i : r.Odliczenia) out.deductions.push_back({dec(i.Kwota), i.Powod});
  out.chargesTotal = dec(r.SumaObciazen);
  out.deductionsTotal = dec(r.SumaOdliczen);
  // The balance has one amount and a kind, while the draft has two fields. One of them is set
  // according to the kind, and both stay empty without a balance.
  if (r.balance) {
    if (r.balance->kind == fa3::BalanceKind::DoZaplaty)
      out.toPay = dec(r.balance->amount);
    else
      out.toSettle = dec(r.balance->amount);
  }
  return out;
}

// Date and number of a contract or order are passed on side by side, and an absent date stays
// absent.
drafts::Fa3DraftTransaction transaction_of(const fa3::WarunkiTransakcji& w) {
  drafts::Fa3DraftTransaction out;
  for (const auto& c : w.Umowy) out.contracts.push_back({day(c.date), c.number});
  for (const auto& o : w.Zamowienia) out.orders.push_back({day(o.date), o.number});
  out.batches = w.NrPartiiTowaru;
  out.deliveryTerms = w.WarunkiDostawy;
  out.contractRate = dec(w.KursUmowny);
  out.contractCurrency = text_of(w.WalutaUmowna);
  out.intermediary = w.PodmiotPosredniczacy;
  return out;
}

drafts::Fa3Draft fa3_part_of(const fa3::Faktura& doc) {
  const auto& fa = doc.Fa;
  drafts::Fa3Draft out;
  // Set first, because the test for a correction further down reads it from `out`.
  out.kind = same_position<drafts::Fa3DraftKind>(fa.RodzajFaktury);
  // The supply is a single date or a period with both ends; when the document has neither, the
  // draft's supply stays empty.
  if (fa.supply) {
    if (const auto* date = std::get_if<fa3::Date>(&*fa.supply))
      out.supply = drafts::DraftSupply{drafts::DraftSupplyDate{day(*date)}};
    else {
      const auto& period = std::get<fa3::OkresFa>(*fa.supply);
      out.supply = drafts::DraftSupply{drafts::DraftSupplyPeriod{day(period.P_6_Od), day(period.P_6_Do)}};
    }
  }
  out.deliveryNotes = fa.WZ;
  // Lines go through the draft builder's own conversion, as do the order lines below, so the
  // mapping of a line is not kept here.
  for (const auto& w : fa.FaWiersz) out.lines.push_back(drafts::fa3_line_to_draft_line(w));
  out.vat = vat_rows_of(fa);
  out.gross = dec(fa.P_15);
  out.exchangeRate = dec(fa.KursWalutyZ);
  out.annotations = annotations_of(fa.Adnotacje);
  // These two marks sit on the buyer in the document but in the FA(3) part of the draft.
  out.buyerJst = yes(doc.Podmiot2.JST);
  out.buyerVatGroup = yes(doc.Podmiot2.GV);
  // For other kinds the correction stays empty, even if the document carries some of those fields.
  if (drafts::is_correction_kind(out.kind)) out.correction = correction_of(fa);
  for (const auto& z : fa.ZaliczkaCzesciowa) out.advancesReceived.push_back({day(z.P_6Z), dec(z.P_15Z), dec(z.KursWalutyZW)});
  for (const auto& f : fa.FakturaZaliczkowa) {
    // The two kinds of advance invoice fill different fields: one is known by its KSeF number, the
    // other by its own number with the KSeF number left absent.
    if (const auto* ksef = std::get_if<fa3::KsefAdvanceInvoice>(&f))
      out.advanceInvoices.push_back({"", ksef->NrKSeFFaZaliczkowej});
    else
      out.advanceInvoices.push_back({std::get<fa3::NonKsefAdvanceInvoice>(f).NrFaZaliczkowej, std::nullopt});
  }
  if (fa.Zamowienie) {
    // The order's value is set at once; the builder then fills order.lines in place, before the
    // order is moved into the draft.
    drafts::Fa3DraftOrder order{dec(fa.Zamowienie->WartoscZamowienia), {}};
    drafts::fa3_order_lines_to_draft_lines(fa.Zamowienie->ZamowienieWiersz, order.lines);
    out.order = std::move(order);
  }
  if (fa.Rozliczenie) out.settlement = settlement_of(*fa.Rozliczenie);
  if (fa.WarunkiTransakcji) out.transaction = transaction_of(*fa.WarunkiTransakcji);
  out.fp = fa.FP;
  out.tp = fa.TP;
  return out;
}

}  // namespace

// The document must be parsed already; nothing is validated here. It is only read, so the same
// document can be converted again.
drafts::InvoiceDraft fa3_document_to_draft(const fa3::Faktura& doc) {
  const auto& fa = doc.Fa;
  drafts::InvoiceDraft out;
  out.number = fa.P_2;
  out.issueDate = day(fa.P_1);
  out.issuePlace = fa.P_1M;
  out.currency = std::string(fa3::code_text(fa.KodWaluty));
  out.seller = seller_of(doc.Podmiot1);
  out.buyer = buyer_of(doc.Podmiot2);
  for (const auto& p : doc.Podmiot3) out.otherParties.push_back(other_party_of(p));
  if (fa.Platnosc) out.payment = payment_of(*fa.Platnosc);
  if (doc.Stopka) {
    // An entry of the footer may be empty, and such entries are skipped, so the notes can be fewer
    // than the entries.
    for (const auto& info : doc.Stopka->Informacje)
      if (info) out.notes.push_back(*info);
    for (const auto& r : doc.Stopka->Rejestry) out.registries.push_back({r.PelnaNazwa, r.KRS, r.REGON, r.BDO});
  }
  for (const auto& d : fa.DodatkowyOpis) {
    std::optional<std::uint32_t> line;
    // The draft's line number has 32 bits and the document's is wider. 4294967295 still fits;
    // 4294967296 or a negative number leaves `line` empty, while the key and value are kept.
    if (d.NrWiersza && *d.NrWiersza >= 0 && *d.NrWiersza < (std::int64_t{1} << 32))
      line = static_cast<std::uint32_t>(*d.NrWiersza);
    out.extraInfo.push_back({line, d.Klucz, d.Wartosc});
  }
  *out.format = drafts::InvoiceDraftFa3{fa3_part_of(doc)};
  return out;
}

// A correction takes the kind of what it corrects, and correcting a correction keeps its kind: Zal
// and KorZal both give KorZal.
std::optional<drafts::Fa3DraftKind> correction_kind_for(InvoiceType type) {
  switch (type) {
    case InvoiceType::Vat:
    case InvoiceType::Kor:
    case InvoiceType::Upr: return drafts::Fa3DraftKind::Kor;
    case InvoiceType::Zal:
    case InvoiceType::KorZal: return drafts::Fa3DraftKind::KorZal;
    case InvoiceType::Roz:
    case InvoiceType::KorRoz: return drafts::Fa3DraftKind::KorRoz;
    // Types not listed get no kind, and a type added later lands here without a warning, so the
    // caller must handle an empty result.
    default: return std::nullopt;
  }
}

}  // namespace vestrano::invoices
