// The parties of an FA(3) preview: seller, buyer, third parties, the
// authorised party and the parties as a corrected invoice gave them.
#include <utility>
#include <variant>

#include "invoice_xml/preview/fa3_preview_parts.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::fa3_preview {
namespace {

using namespace preview_support;

// Takes the value by copy and moves it on, so callers can pass a member, a temporary or {} for "no
// value".
InvoicePreviewTaxId tax_id(InvoicePreviewTaxIdKind kind, std::optional<std::string> value) {
  return InvoicePreviewTaxId{kind, std::move(value)};
}

// Visitor shared by both identification forms. std::visit needs an overload for each alternative
// of the visited variant, so an alternative added without one does not compile.
struct IdentificationTaxId {
  InvoicePreviewTaxId operator()(const fa3::NipId& id) const { return tax_id(InvoicePreviewTaxIdKind::Nip, id.NIP); }
  // The country code stands directly before the number, with no blank: "DE" and "123456789" give
  // "DE123456789".
  InvoicePreviewTaxId operator()(const fa3::EuVatId& id) const {
    return tax_id(InvoicePreviewTaxIdKind::VatUe, std::string(fa3::code_text(id.KodUE)) + id.NrVatUE);
  }
  // An internal identifier has no kind of its own in the preview and shares Other with foreign
  // numbers; only the value differs in form.
  InvoicePreviewTaxId operator()(const fa3::InternalId& id) const {
    return tax_id(InvoicePreviewTaxIdKind::Other, id.IDWew);
  }
  InvoicePreviewTaxId operator()(const fa3::OtherTaxId& id) const {
    return tax_id(InvoicePreviewTaxIdKind::Other, format_foreign_tax_id(id.KodKraju, id.NrID));
  }
  // The kind None carries no value, and code that joins the value with other texts relies on that
  // to leave it out.
  InvoicePreviewTaxId operator()(const fa3::NoTaxId&) const { return tax_id(InvoicePreviewTaxIdKind::None, {}); }
};

// For parties whose identification holds nothing but a NIP. "extra" is left untouched so that each
// caller can put its own fields before the GLN ones. A null correspondence address leaves that
// list as it was created.
InvoicePreviewParty nip_party(const fa3::SellerIdentity& identity, const fa3::Address& address,
                              const fa3::Address* correspondence) {
  InvoicePreviewParty party;
  party.name = identity.Nazwa;
  party.taxId = tax_id(InvoicePreviewTaxIdKind::Nip, identity.NIP);
  party.address = address_lines(address);
  if (correspondence) party.correspondenceAddress = address_lines(*correspondence);
  return party;
}

// Converts by numeric value, without a table. The check at compile time compares Employee alone,
// so a role added, removed or moved before it must be changed in both enums at the same place.
InvoicePreviewPartyRole third_party_role(fa3::ThirdPartyRoleCode code) {
  // The eleven coded roles stand first in the preview's role list, in the same order.
  static_assert(static_cast<int>(fa3::ThirdPartyRoleCode::Employee) ==
                static_cast<int>(InvoicePreviewPartyRole::Employee));
  return static_cast<InvoicePreviewPartyRole>(static_cast<int>(code));
}

InvoicePreviewPartyRole authorised_party_role(fa3::AuthorisedPartyRoleCode code) {
  // There is no default branch, so a compiler can warn about a code that is not listed. C3 leaves
  // the switch and takes the return below it, which also ends the function for any other value.
  switch (code) {
    case fa3::AuthorisedPartyRoleCode::C1:
      return InvoicePreviewPartyRole::EnforcementAuthority;
    case fa3::AuthorisedPartyRoleCode::C2:
      return InvoicePreviewPartyRole::Bailiff;
    case fa3::AuthorisedPartyRoleCode::C3:
      break;
  }
  return InvoicePreviewPartyRole::TaxRepresentative;
}

}  // namespace

InvoicePreviewTaxId identification_tax_id(const fa3::PartyIdentity& identity) {
  return std::visit(IdentificationTaxId{}, identity.id);
}

InvoicePreviewTaxId identification_tax_id(const fa3::ThirdPartyIdentity& identity) {
  return std::visit(IdentificationTaxId{}, identity.id);
}

// The blank sets this form apart from an EU VAT number: "US" and "12345" give "US 12345", and
// without a country the result is "12345".
std::string format_foreign_tax_id(const std::optional<fa3::CountryCode>& country, const std::string& number) {
  if (!country) return number;
  return std::string(fa3::code_text(*country)) + " " + number;
}

// Both addresses are optional and passed as pointers; a null one leaves its list empty. The GLN
// fields are already set on return, so a caller that wants something ahead of them has to prepend
// it.
InvoicePreviewParty fa3_party_core(const fa3::PartyIdentity& identity, const fa3::Address* address,
                                   const fa3::Address* correspondence) {
  InvoicePreviewParty party;
  party.name = identity.Nazwa;
  party.taxId = identification_tax_id(identity);
  if (address) party.address = address_lines(*address);
  if (correspondence) party.correspondenceAddress = address_lines(*correspondence);
  party.extra = gln_fields(address, correspondence);
  return party;
}

// The order of the statements is the order of the extra fields: prefix, EORI, status, then the GLN
// fields. nip_party adds no GLN fields itself, so they are appended here, last.
InvoicePreviewParty fa3_seller_to_preview(const fa3::Podmiot1& seller) {
  auto party = nip_party(seller.DaneIdentyfikacyjne, seller.Adres, present(seller.AdresKoresp));
  add_contacts(party, seller.DaneKontaktowe);
  if (seller.PrefiksPodatnika) {
    party.extra.push_back(
        make_invoice_info_field("taxpayerPrefix", std::string(fa3::code_text(*seller.PrefiksPodatnika))));
  }
  add_present_field(party.extra, "eori", seller.NrEORI);
  if (seller.StatusInfoPodatnika) {
    party.extra.push_back(
        make_invoice_info_field("taxpayerStatus", std::string(taxpayer_status_text(*seller.StatusInfoPodatnika))));
  }
  append_fields(party.extra, gln_fields(&seller.Adres, present(seller.AdresKoresp)));
  return party;
}

InvoicePreviewParty fa3_buyer_to_preview(const fa3::Podmiot2& buyer) {
  auto party = fa3_party_core(buyer.DaneIdentyfikacyjne, present(buyer.Adres), present(buyer.AdresKoresp));
  add_contacts(party, buyer.DaneKontaktowe);
  party.customerNumber = buyer.NrKlienta;
  // The shared conversion has already put the GLN fields into "extra". The buyer's own fields are
  // therefore gathered apart and set in front, giving EORI, buyer number, the two ticks, then GLN.
  std::vector<InvoicePreviewField> front;
  add_present_field(front, "eori", buyer.NrEORI);
  add_present_field(front, "buyerId", buyer.IDNabywcy);
  // Only the first choice shows a tick; the second leaves the row out, and the same holds for the
  // VAT group.
  if (buyer.JST == fa3::Choice12::First) front.push_back(make_invoice_info_field("jst", std::string(kTick)));
  if (buyer.GV == fa3::Choice12::First) front.push_back(make_invoice_info_field("vatGroup", std::string(kTick)));
  prepend_fields(party.extra, std::move(front));
  return party;
}

// Fills the party by hand because this identification is a type of its own, which fa3_party_core
// does not take. Both addresses are optional here, and the GLN fields come last, after the EORI
// and the buyer number.
InvoicePreviewRoledParty fa3_third_party_to_preview(const fa3::Podmiot3& third) {
  InvoicePreviewRoledParty out;
  auto& party = out.party;
  party.name = third.DaneIdentyfikacyjne.Nazwa;
  party.taxId = identification_tax_id(third.DaneIdentyfikacyjne);
  party.address = address_lines(third.Adres);
  party.correspondenceAddress = address_lines(third.AdresKoresp);
  add_contacts(party, third.DaneKontaktowe);
  party.customerNumber = third.NrKlienta;
  add_present_field(party.extra, "eori", third.NrEORI);
  add_present_field(party.extra, "buyerId", third.IDNabywcy);
  append_fields(party.extra, gln_fields(present(third.Adres), present(third.AdresKoresp)));
  // A coded role sets only the role. A described one sets Other together with its text, so
  // "roleText" is filled only along with Other.
  if (const auto* code = std::get_if<fa3::ThirdPartyRoleCode>(&third.role)) {
    out.role = third_party_role(*code);
  } else {
    out.role = InvoicePreviewPartyRole::Other;
    out.roleText = std::get<fa3::OtherRole>(third.role).OpisRoli;
  }
  out.share = decimal(third.Udzial);
  return out;
}

InvoicePreviewRoledParty fa3_authorised_party_to_preview(const fa3::PodmiotUpowazniony& authorised) {
  InvoicePreviewRoledParty out;
  out.role = authorised_party_role(authorised.RolaPU);
  auto& party = out.party;
  // The assignment replaces the whole party, so it has to come before the contacts and the extra
  // fields are added; after them it would wipe them out.
  party = nip_party(authorised.DaneIdentyfikacyjne, authorised.Adres, present(authorised.AdresKoresp));
  add_contacts(party, authorised.DaneKontaktowe);
  add_present_field(party.extra, "eori", authorised.NrEORI);
  append_fields(party.extra, gln_fields(&authorised.Adres, present(authorised.AdresKoresp)));
  return out;
}

// This form is converted without contacts and without a correspondence address, so the null
// pointer stands in for the latter in both calls.
InvoicePreviewParty fa3_seller_before_to_preview(const fa3::Podmiot1K& seller) {
  auto party = nip_party(seller.DaneIdentyfikacyjne, seller.Adres, nullptr);
  if (seller.PrefiksPodatnika) {
    party.extra.push_back(
        make_invoice_info_field("taxpayerPrefix", std::string(fa3::code_text(*seller.PrefiksPodatnika))));
  }
  // The address type is spelled out because a bare nullptr gives the compiler no type to deduce it
  // from.
  append_fields(party.extra, gln_fields<fa3::Address>(&seller.Adres, nullptr));
  return party;
}

InvoicePreviewParty fa3_buyer_before_to_preview(const fa3::Podmiot2K& buyer) {
  // Here "buyerId" follows the GLN field, unlike the current buyer's.
  auto party = fa3_party_core(buyer.DaneIdentyfikacyjne, present(buyer.Adres), nullptr);
  add_present_field(party.extra, "buyerId", buyer.IDNabywcy);
  return party;
}

}  // namespace vestrano::invoice_xml::fa3_preview
