#pragma once
// The parties of an invoice draft: a party with its tax identifier, address,
// contacts and status; a further party with its role. The readers check only
// the JSON form; the FA(3) builder decides which parties an invoice accepts.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

struct DraftAddress {
  std::string street;
  std::optional<std::string> additional;
  std::optional<std::string> postalCode;
  std::string city;
  std::string country;  // any text; the FA(3) builder checks the code
  std::optional<std::string> gln;
  friend bool operator==(const DraftAddress&, const DraftAddress&) = default;
};
JSON_RECORD(DraftAddress, street, additional, postalCode, city, country, gln)

struct DraftContact {
  std::optional<std::string> email;
  std::optional<std::string> phone;
  friend bool operator==(const DraftContact&, const DraftContact&) = default;
};
JSON_RECORD(DraftContact, email, phone)

// An electronic address: an identifier within an identification scheme.
struct DraftEndpoint {
  std::string scheme;
  std::string id;
  friend bool operator==(const DraftEndpoint&, const DraftEndpoint&) = default;
};
JSON_RECORD(DraftEndpoint, scheme, id)

struct DraftTaxIdNip {
  std::string value;
  friend bool operator==(const DraftTaxIdNip&, const DraftTaxIdNip&) = default;
};
JSON_RECORD_NAMED(DraftTaxIdNip, "struct variant DraftTaxId::Nip", value)

struct DraftTaxIdVatUe {
  std::string country;
  std::string value;
  friend bool operator==(const DraftTaxIdVatUe&, const DraftTaxIdVatUe&) = default;
};
JSON_RECORD_NAMED(DraftTaxIdVatUe, "struct variant DraftTaxId::VatUe", country, value)

struct DraftTaxIdOther {
  std::optional<std::string> country;
  std::string value;
  friend bool operator==(const DraftTaxIdOther&, const DraftTaxIdOther&) = default;
};
JSON_RECORD_NAMED(DraftTaxIdOther, "struct variant DraftTaxId::Other", country, value)

struct DraftTaxIdNone {
  friend bool operator==(const DraftTaxIdNone&, const DraftTaxIdNone&) = default;
};
JSON_RECORD(DraftTaxIdNone)

// Tagged by `kind`: "nip", "vatUe", "other", "none".
struct DraftTaxId : std::variant<DraftTaxIdNip, DraftTaxIdVatUe, DraftTaxIdOther, DraftTaxIdNone> {
  using variant::variant;
  DraftTaxId() : variant(DraftTaxIdNone{}) {}
};
JSON_TAGGED_UNION(DraftTaxId, "kind", "nip", "vatUe", "other", "none")

enum class DraftTaxpayerStatus : std::uint8_t { Liquidation, Restructuring, Bankruptcy, Inheritance };
JSON_ENUM(DraftTaxpayerStatus, (Liquidation, "liquidation"), (Restructuring, "restructuring"),
          (Bankruptcy, "bankruptcy"), (Inheritance, "inheritance"))

struct DraftParty {
  std::optional<std::string> name;
  DraftTaxId taxId;
  std::optional<DraftAddress> address;
  std::optional<DraftAddress> correspondenceAddress;
  std::vector<DraftContact> contacts;
  std::optional<std::string> customerNumber;
  std::optional<std::string> eori;
  std::optional<DraftTaxpayerStatus> status;
  std::optional<DraftEndpoint> endpoint;
  friend bool operator==(const DraftParty&, const DraftParty&) = default;
};
JSON_RECORD(DraftParty, name, taxId, address, correspondenceAddress, contacts, customerNumber, eori, status,
            endpoint)

// The role of a further party; the first eleven map to the FA(3) roles 1..11,
// "payee" and "taxRepresentative" have none, "other" is described by roleText.
enum class DraftPartyRole : std::uint8_t {
  Factor, Recipient, OriginalEntity, AdditionalBuyer, InvoiceIssuer, Payer, JstIssuer, JstRecipient,
  VatGroupIssuer, VatGroupRecipient, Employee, Payee, TaxRepresentative, Other,
};
JSON_ENUM(DraftPartyRole, (Factor, "factor"), (Recipient, "recipient"), (OriginalEntity, "originalEntity"),
          (AdditionalBuyer, "additionalBuyer"), (InvoiceIssuer, "invoiceIssuer"), (Payer, "payer"),
          (JstIssuer, "jstIssuer"), (JstRecipient, "jstRecipient"), (VatGroupIssuer, "vatGroupIssuer"),
          (VatGroupRecipient, "vatGroupRecipient"), (Employee, "employee"), (Payee, "payee"),
          (TaxRepresentative, "taxRepresentative"), (Other, "other"))

struct DraftRoledParty {
  DraftPartyRole role = DraftPartyRole::Factor;
  std::optional<std::string> roleText;
  std::optional<DraftDecimal> share;  // percent
  DraftParty party;
  friend bool operator==(const DraftRoledParty&, const DraftRoledParty&) = default;
};
JSON_RECORD(DraftRoledParty, role, roleText, share, party)

}  // namespace vestrano::invoice_xml::drafts
