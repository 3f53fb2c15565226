/*
 * Turns a draft into the FA(3) document model and then into XML, and turns lines of such a
 * document back into draft lines. build_fa3_invoice_from_draft goes through the draft in numbered
 * steps and hands most blocks to a helper that returns either the finished block or a Polish
 * message. The first failure ends the build, so the order of steps decides which message a draft
 * with several errors gets. Code texts become FA(3) codes on the way, and an unknown text is an
 * error, never a silently dropped value. Amounts are copied and not recalculated, so totals are
 * not compared with lines. The helpers share no state apart from the fa3::Fa object that some of
 * them fill in place.
 */
#include "invoice_xml/drafts/fa3_draft_builder.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/time.hpp"
#include "invoice_xml/fa3/fa3_codes.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"

namespace vestrano::invoice_xml::drafts {
namespace {

using Failure = std::unexpected<std::string>;
// Failure carries just the message, so an error from a Built of one type can be passed on as the
// error of a Built of another type. That is why callers rewrap error() instead of returning the
// failed result itself.
template <class T>
using Built = Expected<T, std::string>;

// ------------------------------------------------------------------ values

XsdDecimal amount(const DraftDecimal& d) { return XsdDecimal{d.to_string(), d.value}; }

// Absent stays absent and does not become zero. A present amount keeps its scale: 12.50 gives the
// text "12.50" next to the value.
std::optional<XsdDecimal> amount(const std::optional<DraftDecimal>& d) {
  if (!d) return std::nullopt;
  return amount(*d);
}

fa3::Date day(const DraftDate& d) { return fa3::Date{d.value}; }

std::optional<fa3::Date> day(const std::optional<DraftDate>& d) {
  if (!d) return std::nullopt;
  return day(*d);
}

// FA(3) expresses these yes/no marks as a choice of 1 or 2: yes is First, no is Second.
fa3::Choice12 choice(bool first) { return first ? fa3::Choice12::First : fa3::Choice12::Second; }

// Only the value is kept; a draft makes its text again from the value and its scale.
DraftDecimal draft_amount(const XsdDecimal& d) { return DraftDecimal{d.value}; }

std::optional<DraftDecimal> draft_amount(const std::optional<XsdDecimal>& d) {
  if (!d) return std::nullopt;
  return draft_amount(*d);
}

// ------------------------------------------------------------------ parties

Built<fa3::Address> convert_draft_address(const DraftAddress& a) {
  // The parsed code goes into the model, not the draft's text, so an unknown country stops the
  // address before a line is composed.
  const auto country = fa3::parse_country_code(a.country);
  if (!country) return Failure(fmt::format("Nieznany kod kraju „{}”", a.country));
  fa3::Address out;
  out.KodKraju = *country;
  // Street "Polna 1" with additional "lok. 2" gives "Polna 1, lok. 2"; without the addition the
  // street stands alone.
  out.AdresL1 = a.additional ? fmt::format("{}, {}", a.street, *a.additional) : a.street;
  // FA(3) lets the second line be absent, and invoices read back from KSeF
  // often have none: with neither a postal code nor a city there is nothing
  // to write, and an empty AdresL2 is not allowed.
  const bool no_postal_code = !a.postalCode || a.postalCode->empty();
  // Code "00-001" and city "Warszawa" give "00-001 Warszawa"; with postalCode absent, the city is
  // the whole line.
  if (!no_postal_code || !a.city.empty())
    out.AdresL2 = a.postalCode ? fmt::format("{} {}", *a.postalCode, a.city) : a.city;
  out.GLN = a.gln;
  return out;
}

// Two layers with different meanings: the outer result says whether conversion worked, the inner
// optional whether there was an address at all. A missing address is therefore a success holding
// an empty optional, and callers move the inner optional straight into the element.
Built<std::optional<fa3::Address>> convert_optional_address(const std::optional<DraftAddress>& a) {
  if (!a) return std::optional<fa3::Address>{};
  auto converted = convert_draft_address(*a);
  if (!converted) return Failure(std::move(converted.error()));
  return std::optional<fa3::Address>{std::move(*converted)};
}

std::vector<fa3::ContactDetails> convert_contacts(const std::vector<DraftContact>& contacts) {
  std::vector<fa3::ContactDetails> out;
  out.reserve(contacts.size());
  for (const auto& c : contacts) out.push_back({c.email, c.phone});
  return out;
}

// The identity of a buyer, a buyer before correction or a third party; `Id` is
// the identity choice of the target element.
template <class Id>
Built<Id> convert_draft_tax_id(const DraftTaxId& tax_id) {
  if (const auto* nip = std::get_if<DraftTaxIdNip>(&tax_id)) return Id{fa3::NipId{nip->value}};
  if (const auto* ue = std::get_if<DraftTaxIdVatUe>(&tax_id)) {
    // VAT-UE numbers use the EU country list, not the general one. A country outside it is refused
    // here and is not turned into an OtherTaxId.
    const auto code = fa3::parse_eu_country_code(ue->country);
    if (!code) return Failure(fmt::format("„{}” nie jest kodem kraju UE", ue->country));
    return Id{fa3::EuVatId{*code, ue->value}};
  }
  if (const auto* other = std::get_if<DraftTaxIdOther>(&tax_id)) {
    fa3::OtherTaxId id{std::nullopt, other->value};
    // A missing country is allowed and leaves KodKraju empty; a country that is given but unknown
    // is an error.
    if (other->country) {
      const auto code = fa3::parse_country_code(*other->country);
      if (!code) return Failure(fmt::format("Nieznany kod kraju „{}”", *other->country));
      id.KodKraju = *code;
    }
    return Id{std::move(id)};
  }
  // Whatever is none of the three alternatives above ends as an explicit "no tax id". A new
  // alternative of DraftTaxId needs its own branch before this line, or it would be written as a
  // party without an id.
  return Id{fa3::NoTaxId{}};
}

// The seller rules shared by Podmiot1 and Podmiot1K: an address, a NIP, a name.
Built<fa3::SellerIdentity> check_seller(const DraftParty& party, std::string_view label) {
  // Success guarantees that party.address holds a value. build_seller and fill_correction
  // dereference it after this call without testing again, so this condition must stay.
  if (!party.address) return Failure(fmt::format("{}: brak adresu", label));
  // Other kinds of tax id are refused for a seller, while buyers and third parties may have them
  // through convert_draft_tax_id.
  const auto* nip = std::get_if<DraftTaxIdNip>(&party.taxId);
  if (nip == nullptr) return Failure(fmt::format("{} musi mieć NIP", label));
  if (!party.name) return Failure(fmt::format("{}: brak nazwy", label));
  return fa3::SellerIdentity{nip->value, *party.name};
}

// The correspondence address, contacts and EORI number of every party element.
template <class Out>
Built<std::monostate> fill_party_details(const DraftParty& party, Out& out) {
  // Converted first because it is the only part that can fail; contacts and the EORI number are
  // plain copies. A template, because Podmiot1, Podmiot2 and Podmiot3 are separate types with the
  // same field names.
  auto correspondence = convert_optional_address(party.correspondenceAddress);
  if (!correspondence) return Failure(std::move(correspondence.error()));
  out.AdresKoresp = std::move(*correspondence);
  out.DaneKontaktowe = convert_contacts(party.contacts);
  out.NrEORI = party.eori;
  return std::monostate{};
}

// The identity, the optional address and the details of a buyer or a third
// party; the element's identity type gives the choice of tax id.
template <class Out>
Built<std::monostate> fill_identified_party(const DraftParty& party, Out& out) {
  using Identity = decltype(Out::DaneIdentyfikacyjne);
  // The id type is read from the target element, so the same code builds whichever variant that
  // element declares.
  auto id = convert_draft_tax_id<decltype(Identity::id)>(party.taxId);
  if (!id) return Failure(std::move(id.error()));
  // The name may be absent here, unlike in check_seller.
  out.DaneIdentyfikacyjne = {std::move(*id), party.name};
  auto address = convert_optional_address(party.address);
  if (!address) return Failure(std::move(address.error()));
  out.Adres = std::move(*address);
  out.NrKlienta = party.customerNumber;
  return fill_party_details(party, out);
}

Built<fa3::Podmiot1> build_seller(const DraftParty& party) {
  auto identity = check_seller(party, "Sprzedawca");
  if (!identity) return Failure(std::move(identity.error()));
  fa3::Podmiot1 out;
  out.DaneIdentyfikacyjne = std::move(*identity);
  // The dereference relies on check_seller having succeeded above.
  auto address = convert_draft_address(*party.address);
  if (!address) return Failure(std::move(address.error()));
  out.Adres = std::move(*address);
  if (auto details = fill_party_details(party, out); !details) return Failure(std::move(details.error()));
  // The cast keeps the number, so status values in the draft must be numbered like
  // TaxpayerStatusCode.
  if (party.status) out.StatusInfoPodatnika = static_cast<fa3::TaxpayerStatusCode>(*party.status);
  return out;
}

Built<fa3::Podmiot2> build_buyer(const DraftParty& party, const Fa3Draft& fa3) {
  fa3::Podmiot2 out;
  if (auto filled = fill_identified_party(party, out); !filled) return Failure(std::move(filled.error()));
  // These two marks come from the FA(3) part of the draft, not from the party, which is why the
  // function takes both. They are set for every buyer, with Second as the plain "no".
  out.JST = choice(fa3.buyerJst);
  out.GV = choice(fa3.buyerVatGroup);
  return out;
}

Built<fa3::Podmiot3> build_fa3_third_party(const DraftRoledParty& roled) {
  fa3::Podmiot3 out;
  // The role is settled before the party is converted, so an unsupported role is reported even
  // when the party's data also has errors.
  switch (roled.role) {
    case DraftPartyRole::Payee:
    case DraftPartyRole::TaxRepresentative:
      return Failure(std::string("Ta rola podmiotu nie istnieje w FA(3)"));
    case DraftPartyRole::Other:
      if (!roled.roleText) return Failure(std::string("Podmiot o roli „inna” wymaga opisu roli"));
      out.role = fa3::OtherRole{*roled.roleText};
      break;
    // A role reaching this branch is cast by its number. A new role without an FA(3) counterpart
    // needs its own case above, otherwise it would be cast to a number that has no meaning there.
    default:
      // The first eleven roles are Rola 1..11 in the same order.
      out.role = static_cast<fa3::ThirdPartyRoleCode>(roled.role);
      break;
  }
  if (auto filled = fill_identified_party(roled.party, out); !filled) return Failure(std::move(filled.error()));
  out.Udzial = amount(roled.share);
  return out;
}

// ------------------------------------------------------------------ lines

struct RateAndGtu {
  // Empty only when the line gave no text; an unknown text makes parse_rate_and_gtu fail instead.
  std::optional<fa3::VatRateCode> rate;
  std::optional<fa3::GtuCode> gtu;
};

// The rate and GTU texts of an invoice or order line as FA(3) codes, compared
// exactly as written; `label` names the line in the message.
Built<RateAndGtu> parse_rate_and_gtu(const Fa3DraftLine& line, const std::string& label) {
  RateAndGtu out;
  if (line.rate) {
    out.rate = fa3::parse_vat_rate_code(*line.rate);
    if (!out.rate) return Failure(fmt::format("{}: nieznana stawka VAT „{}”", label, *line.rate));
  }
  if (line.gtu) {
    out.gtu = fa3::parse_gtu_code(*line.gtu);
    if (!out.gtu) return Failure(fmt::format("{}: nieznane oznaczenie „{}”", label, *line.gtu));
  }
  return out;
}

// `position` counts from 1 and serves both as the row number in the document and as the number in
// messages.
Built<fa3::FaWiersz> build_fa3_invoice_line(const Fa3DraftLine& line, std::size_t position) {
  const std::string label = fmt::format("Pozycja {}", position);
  fa3::FaWiersz out;
  out.NrWierszaFa = static_cast<std::int64_t>(position);
  auto codes = parse_rate_and_gtu(line, label);
  if (!codes) return Failure(std::move(codes.error()));
  out.P_12 = codes->rate;
  out.GTU = codes->gtu;
  // Parsed here and not in parse_rate_and_gtu, because order lines have a procedure list of their
  // own.
  if (line.procedure) {
    const auto procedure = fa3::parse_procedure_code(*line.procedure);
    if (!procedure) return Failure(fmt::format("{}: nieznana procedura „{}”", label, *line.procedure));
    out.Procedura = *procedure;
  }
  out.UU_ID = line.codes.uuid;
  out.P_6A = day(line.supplyDate);
  out.P_7 = line.name;
  out.Indeks = line.codes.index;
  out.GTIN = line.codes.gtin;
  out.PKWiU = line.codes.pkwiu;
  out.CN = line.codes.cn;
  out.PKOB = line.codes.pkob;
  out.P_8A = line.unit;
  out.P_8B = amount(line.quantity);
  // The basis selects one pair of fields and leaves the other empty. A Gross line with unit price
  // 123.00 and value 246.00 sets P_9B and P_11A only; fa3_line_to_draft_line later recognises the
  // basis from exactly that pattern.
  if (line.basis == DraftBasis::Net) {
    out.P_9A = amount(line.unitPrice);
    out.P_11 = amount(line.value);
  } else {
    out.P_9B = amount(line.unitPrice);
    out.P_11A = amount(line.value);
  }
  out.P_10 = amount(line.discount);
  out.P_11Vat = amount(line.vat);
  out.P_12_XII = amount(line.ossRate);
  out.P_12_Zal_15 = line.annex15;
  out.KwotaAkcyzy = amount(line.excise);
  out.KursWaluty = amount(line.exchangeRate);
  out.StanPrzed = line.before;
  return out;
}

Built<fa3::ZamowienieWiersz> build_fa3_order_line(const Fa3DraftLine& line, std::size_t position) {
  const std::string label = fmt::format("Pozycja zamówienia {}", position);
  // The order line is filled only through net fields, P_9AZ and P_11NettoZ, so a gross price has
  // no place to go. The basis is checked first, before any code is parsed.
  if (line.basis == DraftBasis::Gross) return Failure(fmt::format("{}: zamówienie przyjmuje tylko ceny netto", label));
  fa3::ZamowienieWiersz out;
  out.NrWierszaZam = static_cast<std::int64_t>(position);
  auto codes = parse_rate_and_gtu(line, label);
  if (!codes) return Failure(std::move(codes.error()));
  out.P_12Z = codes->rate;
  out.GTUZ = codes->gtu;
  if (line.procedure) {
    // Orders use a separate procedure parser with its own result type, so a procedure accepted on
    // an invoice line can be refused here.
    const auto procedure = fa3::parse_order_procedure_code(*line.procedure);
    if (!procedure) return Failure(fmt::format("{}: procedura „{}” nie dotyczy zamówień", label, *line.procedure));
    out.ProceduraZ = *procedure;
  }
  out.UU_IDZ = line.codes.uuid;
  out.P_7Z = line.name;
  out.IndeksZ = line.codes.index;
  out.GTINZ = line.codes.gtin;
  out.PKWiUZ = line.codes.pkwiu;
  out.CNZ = line.codes.cn;
  out.PKOBZ = line.codes.pkob;
  out.P_8AZ = line.unit;
  out.P_8BZ = amount(line.quantity);
  out.P_9AZ = amount(line.unitPrice);
  out.P_11NettoZ = amount(line.value);
  out.P_11VatZ = amount(line.vat);
  out.P_12Z_XII = amount(line.ossRate);
  out.P_12Z_Zal_15 = line.annex15;
  out.KwotaAkcyzyZ = amount(line.excise);
  out.StanPrzedZ = line.before;
  return out;
}

// ------------------------------------------------------------------ VAT sums

using Slot = std::optional<XsdDecimal> fa3::Fa::*;
// Says what happens when a row brings no VAT amount: Required refuses it, Optional lets it pass.
// None goes with a null `vat` pointer, and there an amount that is present is the error.
enum class VatSlot : std::uint8_t { None, Optional, Required };
// One row of the table that maps a VAT group to fields of fa3::Fa. The members are pointers to
// members, so they name a field without an object and are applied as `fa.*slots.net`. The row
// number is the group's ordinal: Oss is 4 and gives P_13_5, ZeroWdt is 6 and gives P_13_6_2,
// ReverseCharge is 11 and gives P_13_10.
struct GroupSlots {
  Slot net;
  Slot vat;  // null when the group has no VAT sum
  VatSlot vat_rule;
  Slot pln;  // null when the group has no VAT in PLN
};

// Indexed by Fa3VatGroup.
constexpr std::array<GroupSlots, 13> kGroupSlots = {{
    {&fa3::Fa::P_13_1, &fa3::Fa::P_14_1, VatSlot::Required, &fa3::Fa::P_14_1W},
    {&fa3::Fa::P_13_2, &fa3::Fa::P_14_2, VatSlot::Required, &fa3::Fa::P_14_2W},
    {&fa3::Fa::P_13_3, &fa3::Fa::P_14_3, VatSlot::Required, &fa3::Fa::P_14_3W},
    {&fa3::Fa::P_13_4, &fa3::Fa::P_14_4, VatSlot::Required, &fa3::Fa::P_14_4W},
    {&fa3::Fa::P_13_5, &fa3::Fa::P_14_5, VatSlot::Optional, nullptr},
    {&fa3::Fa::P_13_6_1, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_6_2, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_6_3, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_7, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_8, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_9, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_10, nullptr, VatSlot::None, nullptr},
    {&fa3::Fa::P_13_11, nullptr, VatSlot::None, nullptr},
}};

// Expects the P_13 fields of `fa` to be empty on entry, because a filled one is taken as a
// repeated group. On failure the rows before the bad one are already written, so the caller must
// drop `fa`, as build_fa3_invoice_from_draft does.
Expected<void, std::string> fill_vat_sums(const std::vector<Fa3DraftVatRow>& rows, fa3::Fa& fa) {
  for (const auto& row : rows) {
    const std::string label = fmt::format("Grupa VAT {}", fa3_vat_group_display_name(row.group));
    const GroupSlots& slots = kGroupSlots[static_cast<std::size_t>(row.group)];
    // Every accepted row sets its net field, so that field doubles as the "already seen" mark. A
    // second "basic" row finds P_13_1 filled and is refused, even if its amounts are the same.
    if ((fa.*slots.net).has_value()) return Failure(fmt::format("{} występuje dwa razy", label));
    fa.*slots.net = amount(row.net);
    if (slots.vat != nullptr) {
      // An Oss row without VAT passes and leaves P_14_5 empty; a Basic row without VAT falls into
      // the Required branch and fails.
      if (row.vat) fa.*slots.vat = amount(*row.vat);
      else if (slots.vat_rule == VatSlot::Required) return Failure(fmt::format("{}: brak kwoty VAT", label));
    } else if (row.vat) {
      return Failure(fmt::format("{} nie ma kwoty VAT", label));
    }
    // For groups with a PLN field a missing vatPln is fine and leaves the field empty; for the
    // rest, a vatPln that is present is refused so that the amount is not lost unnoticed.
    if (slots.pln != nullptr) fa.*slots.pln = amount(row.vatPln);
    else if (row.vatPln) return Failure(fmt::format("{} nie ma VAT przeliczonego na PLN", label));
  }
  return {};
}

// ------------------------------------------------------------------ body blocks

fa3::Zwolnienie build_exemption(const std::optional<DraftExemption>& exemption) {
  // The absence of an exemption is a choice of its own in the model, not an empty field.
  if (!exemption) return fa3::NoExemption{};
  fa3::Exemption out;
  // The basis selects which of the three FA(3) fields will carry the text set below.
  switch (exemption->basis) {
    case DraftExemptionBasis::Act: out.basis = fa3::ExemptionBasis::P_19A; break;
    case DraftExemptionBasis::Directive: out.basis = fa3::ExemptionBasis::P_19B; break;
    case DraftExemptionBasis::Other: out.basis = fa3::ExemptionBasis::P_19C; break;
  }
  out.text = exemption->text;
  return out;
}

fa3::MarginProcedure build_margin(const std::optional<Fa3DraftMarginProcedure>& margin) {
  if (!margin) return fa3::MarginProcedure::None;
  switch (*margin) {
    case Fa3DraftMarginProcedure::TravelAgency: return fa3::MarginProcedure::TravelAgency;
    case Fa3DraftMarginProcedure::UsedGoods: return fa3::MarginProcedure::UsedGoods;
    case Fa3DraftMarginProcedure::Artworks: return fa3::MarginProcedure::Artworks;
    case Fa3DraftMarginProcedure::Collectibles: return fa3::MarginProcedure::Collectibles;
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, so
  // compilers can warn when a new procedure lacks a case.
  return fa3::MarginProcedure::None;
}

std::vector<fa3::SettlementItem> settlement_items(const std::vector<DraftSettlementItem>& items) {
  std::vector<fa3::SettlementItem> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back({amount(item.amount), item.reason});
  return out;
}

Built<fa3::Rozliczenie> build_settlement(const DraftSettlement& s) {
  // The model holds a single balance. Without this test a draft with both amounts would keep only
  // toSettle, since it is assigned last.
  if (s.toPay && s.toSettle) return Failure(std::string("Rozliczenie: kwota do zapłaty i nadpłata wykluczają się"));
  fa3::Rozliczenie out;
  out.Obciazenia = settlement_items(s.charges);
  // The totals are copied from the draft and not added up from the items above.
  out.SumaObciazen = amount(s.chargesTotal);
  out.Odliczenia = settlement_items(s.deductions);
  out.SumaOdliczen = amount(s.deductionsTotal);
  if (s.toPay) out.balance = fa3::Balance{fa3::BalanceKind::DoZaplaty, amount(*s.toPay)};
  if (s.toSettle) out.balance = fa3::Balance{fa3::BalanceKind::DoRozliczenia, amount(*s.toSettle)};
  return out;
}

fa3::BankAccount convert_draft_bank_account(const DraftBankAccount& a) {
  fa3::BankAccount out;
  out.NrRB = a.number;
  out.SWIFT = a.swift;
  out.NazwaBanku = a.bank;
  out.OpisRachunku = a.description;
  return out;
}

// A method takes precedence over the text, and with neither the form stays absent. The cast keeps
// the number, so DraftPaymentMethod must be numbered like PaymentFormCode.
std::optional<fa3::PaymentForm> payment_form(const std::optional<DraftPaymentMethod>& method,
                                             const std::optional<std::string>& text) {
  if (method) return fa3::PaymentForm{static_cast<fa3::PaymentFormCode>(*method)};
  if (text) return fa3::PaymentForm{fa3::OtherPaymentForm{*text}};
  return std::nullopt;
}

Built<fa3::Platnosc> build_payment(const DraftPayment& p) {
  if (p.method && p.methodText) return Failure(std::string("Płatność: forma i opis innej formy wykluczają się"));
  // The payment state is either Paid or PartlyPaid, so a draft that gives both a full payment date
  // and partial payments cannot be expressed. With neither, `state` keeps its default.
  if (p.paidDate && !p.partial.empty())
    return Failure(std::string("Płatność: zapłata całości i płatności częściowe wykluczają się"));
  fa3::Platnosc out;
  if (p.paidDate) {
    out.state = fa3::Paid{day(*p.paidDate)};
  } else if (!p.partial.empty()) {
    fa3::PartlyPaid partly;
    // The mark runs opposite to choice(): settled in full by the parts is Second, still partly
    // unpaid is First. Replacing this with choice(p.partialSettled) would swap the two meanings.
    partly.ZnacznikZaplatyCzesciowej = p.partialSettled ? fa3::Choice12::Second : fa3::Choice12::First;
    for (const auto& part : p.partial)
      partly.ZaplataCzesciowa.push_back({amount(part.amount), day(part.date), payment_form(part.method, part.methodText)});
    out.state = std::move(partly);
  }
  for (const auto& due : p.due) {
    fa3::TerminPlatnosci term;
    term.Termin = day(due.date);
    // The descriptive term is added only when the draft has a period; the due date is passed on
    // either way.
    if (due.period) term.TerminOpis = fa3::TerminOpis{due.period->quantity, due.period->unit, due.period->event};
    out.TerminPlatnosci.push_back(std::move(term));
  }
  out.form = payment_form(p.method, p.methodText);
  for (const auto& a : p.accounts) out.RachunekBankowy.push_back(convert_draft_bank_account(a));
  for (const auto& a : p.factorAccounts) out.RachunekBankowyFaktora.push_back(convert_draft_bank_account(a));
  if (p.discount) out.Skonto = fa3::Skonto{p.discount->terms, p.discount->amount};
  out.LinkDoPlatnosci = p.link;
  out.IPKSeF = p.ipKsef;
  return out;
}

Built<fa3::WarunkiTransakcji> build_transaction(const Fa3DraftTransaction& t) {
  // True when exactly one of the two is present; a rate without its currency, or the reverse, is
  // refused.
  if (t.contractRate.has_value() != t.contractCurrency.has_value())
    return Failure(std::string("Kurs umowny i waluta umowna występują razem"));
  fa3::WarunkiTransakcji out;
  if (t.contractCurrency) {
    const auto currency = fa3::parse_currency_code(*t.contractCurrency);
    if (!currency) return Failure(fmt::format("Nieznany kod waluty umownej „{}”", *t.contractCurrency));
    out.WalutaUmowna = *currency;
  }
  for (const auto& c : t.contracts) out.Umowy.push_back({day(c.date), c.number});
  for (const auto& o : t.orders) out.Zamowienia.push_back({day(o.date), o.number});
  out.NrPartiiTowaru = t.batches;
  out.WarunkiDostawy = t.deliveryTerms;
  out.KursUmowny = amount(t.contractRate);
  out.PodmiotPosredniczacy = t.intermediary;
  return out;
}

Built<fa3::Zamowienie> build_order(const Fa3DraftOrder& order) {
  fa3::Zamowienie out;
  for (std::size_t i = 0; i < order.lines.size(); ++i) {
    // Order lines are numbered from 1 on their own, independently of the invoice lines.
    auto line = build_fa3_order_line(order.lines[i], i + 1);
    if (!line) return Failure(std::move(line.error()));
    out.ZamowienieWiersz.push_back(std::move(*line));
  }
  out.WartoscZamowienia = amount(order.value);
  return out;
}

Expected<void, std::string> fill_correction(const Fa3DraftCorrection& c, fa3::Fa& fa) {
  // Tested before `fa` is touched. The caller has already made sure that the invoice is of a
  // correction kind.
  if (c.corrected.empty()) return Failure(std::string("Faktura korygująca musi wskazywać fakturę korygowaną"));
  fa.PrzyczynaKorekty = c.reason;
  if (c.effect) {
    // The draft uses the document's numbers 1..3 while the enumeration starts at 0, so effect 2 is
    // cast from 1. The range test has to come first, because 0 would otherwise be cast from -1.
    if (*c.effect < 1 || *c.effect > 3) return Failure(fmt::format("Nieznany typ skutku korekty {}", *c.effect));
    fa.TypKorekty = static_cast<fa3::CorrectionTypeCode>(*c.effect - 1);
  }
  for (const auto& ref : c.corrected)
    fa.DaneFaKorygowanej.push_back({day(ref.issueDate), ref.number, ref.ksefNumber});
  fa.OkresFaKorygowanej = c.period;
  fa.NrFaKorygowany = c.correctedNumber;
  if (c.sellerBefore) {
    auto identity = check_seller(*c.sellerBefore, "Sprzedawca przed korektą");
    if (!identity) return Failure(std::move(identity.error()));
    // check_seller has confirmed that the address exists.
    auto address = convert_draft_address(*c.sellerBefore->address);
    if (!address) return Failure(std::move(address.error()));
    fa3::Podmiot1K seller;
    // Of the earlier seller only the identity and address are carried over; contacts,
    // correspondence address and EORI are not part of this block.
    seller.DaneIdentyfikacyjne = std::move(*identity);
    seller.Adres = std::move(*address);
    fa.Podmiot1K = std::move(seller);
  }
  // Looser than the seller above: an earlier buyer may lack a name, an address or a tax id. The
  // order of the list is kept.
  for (const auto& buyer : c.buyersBefore) {
    auto id = convert_draft_tax_id<decltype(fa3::PartyIdentity::id)>(buyer.taxId);
    if (!id) return Failure(std::move(id.error()));
    auto address = convert_optional_address(buyer.address);
    if (!address) return Failure(std::move(address.error()));
    fa3::Podmiot2K before;
    before.DaneIdentyfikacyjne = {std::move(*id), buyer.name};
    before.Adres = std::move(*address);
    fa.Podmiot2K.push_back(std::move(before));
  }
  fa.P_15ZK = amount(c.totalBefore);
  fa.KursWalutyZK = amount(c.exchangeRateBefore);
  return {};
}

}  // namespace

// On failure the caller gets only the message; the half-filled model is local and is discarded.
// `generated_at` is used solely for the header's creation time, so the same draft and time give
// the same model.
Expected<fa3::Faktura, std::string> build_fa3_invoice_from_draft(const InvoiceDraft& draft,
                                                                 Fa3GenerationTime generated_at) {
  // 1. Only the FA(3) form, before anything else is looked at.
  const Fa3Draft* part = draft.fa3();
  if (part == nullptr) return Failure(std::string("Szkic nie jest fakturą FA(3)"));
  const Fa3Draft& d = *part;

  // 2. Kind and correction.
  if (is_correction_kind(d.kind)) {
    // Together with the branch below, this makes `correction` present exactly when the kind is a
    // correction. Step 11 relies on that and tests only the optional.
    if (!d.correction) return Failure(std::string("Faktura korygująca wymaga danych korekty"));
  } else if (d.correction) {
    return Failure(std::string("Dane korekty są dozwolone tylko w fakturze korygującej"));
  }

  // 3. Currency.
  const auto currency = fa3::parse_currency_code(draft.currency);
  if (!currency) return Failure(fmt::format("Nieznany kod waluty „{}”", draft.currency));

  // 4. Values copied as they are.
  fa3::Faktura f;
  // A reference into `f`, so the steps below fill the document directly and nothing has to be
  // copied back at the end.
  fa3::Fa& fa = f.Fa;
  fa.KodWaluty = *currency;
  fa.P_1 = day(draft.issueDate);
  fa.P_1M = draft.issuePlace;
  fa.P_2 = draft.number;
  fa.WZ = d.deliveryNotes;
  if (d.supply) {
    // A single day and a period both end in fa3::SupplyDate; without a supply in the draft,
    // fa.supply is left at its default.
    if (const auto* date = std::get_if<DraftSupplyDate>(&*d.supply)) fa.supply = fa3::SupplyDate{day(date->date)};
    else if (const auto* period = std::get_if<DraftSupplyPeriod>(&*d.supply))
      fa.supply = fa3::SupplyDate{fa3::OkresFa{day(period->from), day(period->to)}};
  }
  // The gross total is the draft's own figure and is not checked against the lines or the VAT
  // sums.
  fa.P_15 = amount(d.gross);
  fa.KursWalutyZ = amount(d.exchangeRate);
  fa.Adnotacje.P_16 = choice(d.annotations.cashMethod);
  fa.Adnotacje.P_17 = choice(d.annotations.selfBilling);
  fa.Adnotacje.P_18 = choice(d.annotations.reverseCharge);
  fa.Adnotacje.P_18A = choice(d.annotations.splitPayment);
  fa.Adnotacje.P_23 = choice(d.annotations.simplifiedTriangular);
  fa.Adnotacje.Zwolnienie = build_exemption(d.annotations.exemption);
  fa.Adnotacje.NoweSrodkiTransportu = fa3::NoNewTransport{};  // the draft has no field for it
  fa.Adnotacje.PMarzy = build_margin(d.annotations.margin);
  // The kinds are listed in the same order in the draft and in the document.
  fa.RodzajFaktury = static_cast<fa3::InvoiceKindCode>(d.kind);
  for (const auto& advance : d.advancesReceived)
    fa.ZaliczkaCzesciowa.push_back({day(advance.date), amount(advance.amount), amount(advance.exchangeRate)});
  for (const auto& info : draft.extraInfo) {
    std::optional<std::int64_t> line;
    // The number is copied as the draft gives it, without checking that such an invoice line
    // exists.
    if (info.lineNo) line = static_cast<std::int64_t>(*info.lineNo);
    fa.DodatkowyOpis.push_back({line, info.key, info.value});
  }
  for (const auto& invoice : d.advanceInvoices) {
    // An advance invoice is identified in one way only: by its KSeF number if there is one,
    // otherwise by its own number.
    if (invoice.ksefNumber) fa.FakturaZaliczkowa.emplace_back(fa3::KsefAdvanceInvoice{*invoice.ksefNumber});
    else fa.FakturaZaliczkowa.emplace_back(fa3::NonKsefAdvanceInvoice{invoice.number});
  }
  fa.FP = d.fp;
  fa.TP = d.tp;

  // 5. Invoice lines.
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    // The first bad line ends the build; an unknown rate in d.lines[2] is reported under "Pozycja
    // 3".
    auto line = build_fa3_invoice_line(d.lines[i], i + 1);
    if (!line) return Failure(std::move(line.error()));
    fa.FaWiersz.push_back(std::move(*line));
  }
  // 6. Settlement.
  if (d.settlement) {
    auto settlement = build_settlement(*d.settlement);
    if (!settlement) return Failure(std::move(settlement.error()));
    fa.Rozliczenie = std::move(*settlement);
  }
  // 7. Payment.
  if (draft.payment) {
    auto payment = build_payment(*draft.payment);
    if (!payment) return Failure(std::move(payment.error()));
    fa.Platnosc = std::move(*payment);
  }
  // 8. Transaction terms.
  if (d.transaction) {
    auto transaction = build_transaction(*d.transaction);
    if (!transaction) return Failure(std::move(transaction.error()));
    fa.WarunkiTransakcji = std::move(*transaction);
  }
  // 9. Order.
  if (d.order) {
    auto order = build_order(*d.order);
    if (!order) return Failure(std::move(order.error()));
    fa.Zamowienie = std::move(*order);
  }
  // 10. VAT sums.
  if (auto filled = fill_vat_sums(d.vat, fa); !filled) return Failure(std::move(filled.error()));
  // 11. Correction.
  if (d.correction) {
    // Comes after the VAT sums, so a repeated VAT group is reported before any error in the
    // correction data.
    if (auto filled = fill_correction(*d.correction, fa); !filled) return Failure(std::move(filled.error()));
  }
  // 12. Footer, only when there is something to put in it.
  if (!draft.notes.empty() || !draft.registries.empty()) {
    fa3::Stopka footer;
    for (const auto& note : draft.notes) footer.Informacje.emplace_back(note);
    for (const auto& r : draft.registries) footer.Rejestry.push_back({r.fullName, r.krs, r.regon, r.bdo});
    f.Stopka = std::move(footer);
  }
  // 13. Header.
  f.Naglowek.DataWytworzeniaFa = format_utc_seconds(generated_at);
  f.Naglowek.SystemInfo = "Vestrano";
  // 14. Seller.
  auto seller = build_seller(draft.seller);
  // Party errors surface this late on purpose of the step order: a draft with a bad line and a
  // seller without NIP reports the line.
  if (!seller) return Failure(std::move(seller.error()));
  f.Podmiot1 = std::move(*seller);
  // 15. Buyer.
  auto buyer = build_buyer(draft.buyer, d);
  if (!buyer) return Failure(std::move(buyer.error()));
  f.Podmiot2 = std::move(*buyer);
  // 16. Third parties.
  for (const auto& other : draft.otherParties) {
    auto third = build_fa3_third_party(other);
    if (!third) return Failure(std::move(third.error()));
    f.Podmiot3.push_back(std::move(*third));
  }
  return f;
}

// Runs in two stages that fail in different ways: the draft may not fit the model, or the writer
// may refuse the finished model. Both kinds of error become an AppError message, so callers see
// one error type.
Result<std::string> build_fa3_xml_from_draft(const InvoiceDraft& draft, Fa3GenerationTime generated_at) {
  auto model = build_fa3_invoice_from_draft(draft, generated_at);
  if (!model) return std::unexpected(AppError::message(std::move(model.error())));
  auto xml = fa3::write_fa3_document(*model);
  if (!xml) return std::unexpected(AppError::message(xml.error().to_string()));
  // The function returns another result type than the writer, so the string is moved out
  // explicitly to avoid copying the document.
  return std::move(*xml);
}

// The reverse of build_fa3_invoice_line. The row number is not kept, because building from a draft
// numbers the lines again by their position.
Fa3DraftLine fa3_line_to_draft_line(const fa3::FaWiersz& line) {
  Fa3DraftLine out;
  // Filled by position, so this order must match the fields of DraftLineCodes; the UUID comes
  // last, although the document's line builder sets it first.
  out.codes = {line.Indeks, line.GTIN, line.PKWiU, line.CN, line.PKOB, line.UU_ID};
  out.name = line.P_7;
  out.unit = line.P_8A;
  out.quantity = draft_amount(line.P_8B);
  // Gross only when both net fields are empty and at least one gross field is filled. A line with
  // just P_9B is Gross; a line with P_11 and P_11A is Net and takes its amounts from the net
  // fields; a line with no amounts is Net, the default of a draft line.
  const bool gross = !line.P_9A && !line.P_11 && (line.P_9B || line.P_11A);
  out.basis = gross ? DraftBasis::Gross : DraftBasis::Net;
  out.unitPrice = draft_amount(gross ? line.P_9B : line.P_9A);
  out.value = draft_amount(gross ? line.P_11A : line.P_11);
  out.discount = draft_amount(line.P_10);
  out.vat = draft_amount(line.P_11Vat);
  // The draft keeps codes as text, so the code is turned back into its written form; an absent
  // code leaves the optional empty.
  if (line.P_12) out.rate = std::string(fa3::code_text(*line.P_12));
  out.ossRate = draft_amount(line.P_12_XII);
  out.annex15 = line.P_12_Zal_15;
  out.excise = draft_amount(line.KwotaAkcyzy);
  if (line.GTU) out.gtu = std::string(fa3::code_text(*line.GTU));
  if (line.Procedura) out.procedure = std::string(fa3::code_text(*line.Procedura));
  out.exchangeRate = draft_amount(line.KursWaluty);
  if (line.P_6A) out.supplyDate = DraftDate{*line.P_6A};
  out.before = line.StanPrzed;
  return out;
}

// Appends to `out` and does not clear it, so lines already there stay in front.
void fa3_order_lines_to_draft_lines(const std::vector<fa3::ZamowienieWiersz>& lines,
                                    std::vector<Fa3DraftLine>& out) {
  for (const auto& line : lines) {
    Fa3DraftLine d;
    // The same positional order as for invoice lines, with the UUID last.
    d.codes = {line.IndeksZ, line.GTINZ, line.PKWiUZ, line.CNZ, line.PKOBZ, line.UU_IDZ};
    d.name = line.P_7Z;
    d.unit = line.P_8AZ;
    d.quantity = draft_amount(line.P_8BZ);
    d.unitPrice = draft_amount(line.P_9AZ);
    d.value = draft_amount(line.P_11NettoZ);
    // Order lines have only net amounts here, and build_fa3_order_line would refuse Gross. The
    // discount, exchange rate and supply date stay empty.
    d.basis = DraftBasis::Net;
    d.vat = draft_amount(line.P_11VatZ);
    if (line.P_12Z) d.rate = std::string(fa3::code_text(*line.P_12Z));
    d.ossRate = draft_amount(line.P_12Z_XII);
    d.annex15 = line.P_12Z_Zal_15;
    if (line.GTUZ) d.gtu = std::string(fa3::code_text(*line.GTUZ));
    if (line.ProceduraZ) d.procedure = std::string(fa3::code_text(*line.ProceduraZ));
    d.excise = draft_amount(line.KwotaAkcyzyZ);
    d.before = line.StanPrzedZ;
    out.push_back(std::move(d));
  }
}

}  // namespace vestrano::invoice_xml::drafts
