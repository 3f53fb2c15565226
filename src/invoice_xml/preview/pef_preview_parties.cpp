// The parties of a PEF preview: standard UBL parties with their supplier and
// customer wrappers, and the parties of the Polish extension.
#include <utility>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::pef_preview {
namespace {

using namespace preview_support;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_capital(char c) { return c >= 'A' && c <= 'Z'; }

// The present, non-empty texts joined by one blank.
std::string join_present(std::initializer_list<const UblOptional<UblText>*> parts) {
  // Each pointer leads to an optional that may be unset or hold empty text, and both cases are
  // skipped. A street "Polna" with no building number therefore gives "Polna", with no trailing
  // blank.
  std::vector<std::string> texts;
  for (const auto* part : parts) {
    if (*part) push_non_empty(texts, (*part)->value);
  }
  return join(texts, " ");
}

// Takes the result of join_present, which is empty when none of its parts had text. Dropping it
// here keeps blank rows out of the address.
void push_line(std::vector<std::string>& lines, std::string line) {
  if (!line.empty()) lines.push_back(std::move(line));
}

void add_text_field(std::vector<InvoicePreviewField>& fields, InfoFieldName name, const UblOptional<UblText>& value) {
  if (value) fields.push_back(make_invoice_info_field(name, value->value));
}

// The registration name, when the party's name does not already show it.
void add_registration_name(std::vector<InvoicePreviewField>& fields, const std::optional<std::string>& name,
                           const UblOptional<UblText>& registration) {
  // When the party has no name at all, the registration name is still listed. With the name "Alfa"
  // and the registration "Alfa sp. z o.o." the field is added; with two equal texts it is not.
  if (registration && (!name || *name != registration->value)) {
    fields.push_back(make_invoice_info_field("registrationName", registration->value));
  }
}

// A contact's e-mail, phone and name go to the party's lists.
void add_contact(InvoicePreviewParty& party, const UblContact& contact) {
  // E-mail and phone are lists on the party, so several contacts can add to them in turn. The
  // contact name has no list of its own and becomes one more entry in the extra fields.
  push_present(party.email, value_text(contact.ElectronicMail));
  push_present(party.phone, value_text(contact.Telephone));
  add_text_field(party.extra, "contactName", contact.Name);
}

}  // namespace

std::string scheme_form(const UblIdentifier& id) {
  if (!id.scheme_id) return id.value;
  return *id.scheme_id + ":" + id.value;
}

// The order of the tests matters, because a Polish number with its prefix would also pass the
// two-capitals test below. "PL1234567890" gives Nip with "1234567890", "PL123" gives VatUe with
// the prefix kept, and a bare "1234567890" gives Other. Only the shape is tested, not a check
// digit.
InvoicePreviewTaxId classify_preview_tax_id(std::string_view text) {
  // The length test must come first: it makes the step to begin() + 2 valid for short or empty
  // text.
  if (text.size() == 12 && text.starts_with("PL") &&
      std::all_of(text.begin() + 2, text.end(), [](char c) { return is_ascii_digit(c); })) {
    return InvoicePreviewTaxId{InvoicePreviewTaxIdKind::Nip, std::string(text.substr(2))};
  }
  // Just the two leading capitals count here; what follows them is not examined. "PL" alone is too
  // short and ends up as Other.
  if (text.size() >= 3 && is_ascii_capital(text[0]) && is_ascii_capital(text[1])) {
    return InvoicePreviewTaxId{InvoicePreviewTaxIdKind::VatUe, std::string(text)};
  }
  return InvoicePreviewTaxId{InvoicePreviewTaxIdKind::Other, std::string(text)};
}

std::vector<std::string> format_ubl_address_lines(const UblAddress& address) {
  std::vector<std::string> lines;
  // Street and building number share one row, so "Polna" and "5" become "Polna 5"; the parts in
  // the loop below get a row each.
  push_line(lines, join_present({&address.StreetName, &address.BuildingNumber}));
  for (const auto* part :
       {&address.AdditionalStreetName, &address.BuildingName, &address.Department, &address.Postbox}) {
    push_present(lines, value_text(*part));
  }
  for (const auto& line : address.AddressLine) lines.push_back(line.Line.value);
  push_line(lines, join_present({&address.PostalZone, &address.CityName}));
  push_present(lines, value_text(address.CountrySubentity));
  // A country row appears only for a code other than "PL", so "DE" adds a last row while a
  // domestic address or one without a code ends at the rows above.
  if (address.Country && address.Country->IdentificationCode && address.Country->IdentificationCode->value != "PL") {
    lines.push_back(address.Country->IdentificationCode->value);
  }
  return lines;
}

// Follows the row order of format_ubl_address_lines with fewer parts: the street stands alone, and
// postal code and city are joined as they are there.
std::vector<std::string> format_pl_ext_address_lines(const PlPostalAddress& address) {
  std::vector<std::string> lines;
  push_present(lines, value_text(address.street_name));
  push_present(lines, value_text(address.additional_street_name));
  push_line(lines, join_present({&address.postal_zone, &address.city_name}));
  if (address.country && address.country->identification_code && address.country->identification_code->value != "PL") {
    lines.push_back(address.country->identification_code->value);
  }
  return lines;
}

// Fills the party from the standard UBL record and is the base for both wrapper builders below.
// The order of the pushes into the extra list is the order in which the fields are kept, so moving
// a block reorders them.
InvoicePreviewParty build_preview_party(const UblParty* source) {
  InvoicePreviewParty party;
  if (!source) return party;
  // Points into the source record and is null without a legal entity, so each use below tests it
  // first. It serves both as the fallback for the name and as the source of the registration name.
  const UblPartyLegalEntity* first_entity = source->PartyLegalEntity.empty() ? nullptr : &source->PartyLegalEntity[0];
  // The first party name wins whenever the list has an entry. After the fallback the name equals
  // the registration name, and add_registration_name then leaves out the duplicate field.
  if (!source->PartyName.empty()) {
    party.name = source->PartyName[0].Name.value;
  } else if (first_entity) {
    party.name = value_text(first_entity->RegistrationName);
  }

  // The first scheme with the ID "VAT" is preferred; without one the first entry is taken,
  // whatever its ID. For the schemes "TAX" and "VAT" the second is chosen. If the chosen scheme
  // has no company identifier, the tax identifier stays unset.
  const UblPartyTaxScheme* chosen = nullptr;
  for (const auto& scheme : source->PartyTaxScheme) {
    if (scheme.TaxScheme && scheme.TaxScheme->ID && scheme.TaxScheme->ID->value == "VAT") {
      chosen = &scheme;
      break;
    }
  }
  if (!chosen && !source->PartyTaxScheme.empty()) chosen = &source->PartyTaxScheme[0];
  if (chosen && chosen->CompanyID) party.taxId = classify_preview_tax_id(chosen->CompanyID->value);

  if (source->EndpointID)
    party.extra.push_back(make_invoice_info_field("endpointId", scheme_form(*source->EndpointID)));
  for (const auto& identification : source->PartyIdentification) {
    party.extra.push_back(make_invoice_info_field("partyId", scheme_form(identification.ID)));
  }
  if (first_entity) add_registration_name(party.extra, party.name, first_entity->RegistrationName);
  // Company identifier and legal form are listed for every legal entity, whereas the registration
  // name above comes from the first one alone.
  for (const auto& entity : source->PartyLegalEntity) {
    if (entity.CompanyID) party.extra.push_back(make_invoice_info_field("companyId", scheme_form(*entity.CompanyID)));
    add_text_field(party.extra, "legalForm", entity.CompanyLegalForm);
  }
  if (source->Contact) add_text_field(party.extra, "contactName", source->Contact->Name);

  if (source->PostalAddress) party.address = format_ubl_address_lines(*source->PostalAddress);
  if (source->Contact) {
    push_present(party.email, value_text(source->Contact->ElectronicMail));
    push_present(party.phone, value_text(source->Contact->Telephone));
  }
  return party;
}

// Starts from the plain party, so the party's own contact comes before the three wrapper contacts.
// A wrapper without a party still yields its account number and contacts.
InvoicePreviewParty build_supplier_party_preview(const UblSupplierParty& supplier) {
  auto party = build_preview_party(supplier.Party.get());
  // The number comes from the other side of the trade: here it is the account the customer
  // assigned to the supplier.
  party.customerNumber = value_text(supplier.CustomerAssignedAccountID);
  // An absent contact is a null pointer in this list and is skipped in the loop.
  for (const auto* contact :
       {supplier.AccountingContact.get(), supplier.SellerContact.get(), supplier.DespatchContact.get()}) {
    if (contact) add_contact(party, *contact);
  }
  return party;
}

// Mirrors build_supplier_party_preview, with the number assigned by the supplier and the contacts
// in the order accounting, buyer, delivery.
InvoicePreviewParty build_customer_party_preview(const UblCustomerParty& customer) {
  auto party = build_preview_party(customer.Party.get());
  party.customerNumber = value_text(customer.SupplierAssignedAccountID);
  for (const auto* contact :
       {customer.AccountingContact.get(), customer.BuyerContact.get(), customer.DeliveryContact.get()}) {
    if (contact) add_contact(party, *contact);
  }
  return party;
}

// The extension's counterpart of build_preview_party. It has at most one legal entity, so the name
// fallback and the company fields all read the same record.
InvoicePreviewParty build_pl_ext_party_preview(const PlParty& source) {
  InvoicePreviewParty party;
  const PlPartyLegalEntity* entity = source.party_legal_entity.get();
  if (!source.party_name.empty()) {
    party.name = source.party_name[0].name.value;
  } else if (entity) {
    party.name = value_text(entity->registration_name);
  }
  // Takes the first scheme that carries a company identifier, without looking at the scheme's own
  // ID. If the first entry has none and the second has "PL1234567890", the second is used.
  for (const auto& scheme : source.party_tax_scheme) {
    if (scheme.company_id) {
      party.taxId = classify_preview_tax_id(scheme.company_id->value);
      break;
    }
  }
  if (entity) {
    add_registration_name(party.extra, party.name, entity->registration_name);
    if (entity->company_id)
      party.extra.push_back(make_invoice_info_field("companyId", scheme_form(*entity->company_id)));
    add_text_field(party.extra, "legalForm", entity->company_legal_form);
  }
  if (source.contact) {
    add_text_field(party.extra, "contactName", source.contact->name);
    push_present(party.email, value_text(source.contact->electronic_mail));
    push_present(party.phone, value_text(source.contact->telephone));
  }
  if (source.postal_address) party.address = format_pl_ext_address_lines(*source.postal_address);
  return party;
}

}  // namespace vestrano::invoice_xml::pef_preview
