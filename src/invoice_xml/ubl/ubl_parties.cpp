// Readers of the UBL aggregates: parties and party roles.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads who takes part in an invoice: parties, their identifiers, tax and legal registrations, and
// the supplier and customer roles that wrap a party. Each record type has a table of child
// elements that the shared engine applies, reached through read_into for an existing record or a
// read_ubl function for a new one. The types refer to one another in circles, since a party has
// service providers, legal entities and powers of attorney that name further parties. The nesting
// of the records therefore follows the document and has no limit set here.
CodecResult<void> read_into(const XmlElement& element, UblParty& record) {
  // Names and identifiers are not plain values of the party: PartyName and PartyIdentification are
  // elements of their own, with the text one level further down. A party's tax and company
  // registrations are likewise separate children, so the party row list stays the same when their
  // tables change.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblParty, MarkCareIndicator, "MarkCareIndicator", 0, false, {}),
      UBL_CHILD(UblParty, MarkAttentionIndicator, "MarkAttentionIndicator", 0, false, {}),
      UBL_CHILD(UblParty, WebsiteURI, "WebsiteURI", 0, false, {}),
      UBL_CHILD(UblParty, LogoReferenceID, "LogoReferenceID", 0, false, {}),
      UBL_CHILD(UblParty, EndpointID, "EndpointID", 0, false, {}),
      UBL_CHILD(UblParty, IndustryClassificationCode, "IndustryClassificationCode", 0, false, {}),
      UBL_CHILD(UblParty, PartyIdentification, "PartyIdentification", 0, false, {}),
      UBL_CHILD(UblParty, PartyName, "PartyName", 0, false, {}),
      UBL_CHILD(UblParty, Language, "Language", 0, false, {}),
      UBL_CHILD(UblParty, PostalAddress, "PostalAddress", 0, false, {}),
      UBL_CHILD(UblParty, PhysicalLocation, "PhysicalLocation", 0, false, {}),
      UBL_CHILD(UblParty, PartyTaxScheme, "PartyTaxScheme", 0, false, {}),
      UBL_CHILD(UblParty, PartyLegalEntity, "PartyLegalEntity", 0, false, {}),
      UBL_CHILD(UblParty, Contact, "Contact", 0, false, {}),
      UBL_CHILD(UblParty, Person, "Person", 0, false, {}),
      UBL_CHILD(UblParty, AgentParty, "AgentParty", 0, false, {}),
      UBL_CHILD(UblParty, ServiceProviderParty, "ServiceProviderParty", 0, false, {}),
      UBL_CHILD(UblParty, PowerOfAttorney, "PowerOfAttorney", 0, false, {}),
      UBL_CHILD(UblParty, FinancialAccount, "FinancialAccount", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblParty> read_ubl_party(const XmlElement& element) {
  return read_record<UblParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPartyIdentification& record) {
  // A wrapper with a single child. The identifier of a party is found at PartyIdentification/ID,
  // not directly under the party, and the record keeps that extra level.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPartyIdentification, ID, "ID", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPartyIdentification> read_ubl_party_identification(const XmlElement& element) {
  return read_record<UblPartyIdentification>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPartyName& record) {
  // The same one-child form as the identification: the text is at PartyName/Name. RegistrationName
  // in the tax and legal entity tables is a different element and is not used to fill this one.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPartyName, Name, "Name", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPartyName> read_ubl_party_name(const XmlElement& element) {
  return read_record<UblPartyName>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPartyTaxScheme& record) {
  // RegistrationName, CompanyID and RegistrationAddress also occur in the legal entity table. The
  // two sets are read independently, so a company number given only under the legal entity leaves
  // this CompanyID unfilled. TaxScheme is the only row here that passes true as the fifth
  // argument.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPartyTaxScheme, RegistrationName, "RegistrationName", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, CompanyID, "CompanyID", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, TaxLevelCode, "TaxLevelCode", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, ExemptionReasonCode, "ExemptionReasonCode", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, ExemptionReason, "ExemptionReason", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, RegistrationAddress, "RegistrationAddress", 0, false, {}),
      UBL_CHILD(UblPartyTaxScheme, TaxScheme, "TaxScheme", 0, true, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPartyTaxScheme> read_ubl_party_tax_scheme(const XmlElement& element) {
  return read_record<UblPartyTaxScheme>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblTaxScheme& record) {
  // Describes the tax itself, while the enclosing party tax scheme holds the party's registration
  // for it. An ID here is therefore the identifier of the scheme and must not be taken for the
  // party's tax number, which is CompanyID one level up.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblTaxScheme, ID, "ID", 0, false, {}),
      UBL_CHILD(UblTaxScheme, Name, "Name", 0, false, {}),
      UBL_CHILD(UblTaxScheme, TaxTypeCode, "TaxTypeCode", 0, false, {}),
      UBL_CHILD(UblTaxScheme, CurrencyCode, "CurrencyCode", 0, false, {}),
      UBL_CHILD(UblTaxScheme, JurisdictionRegionAddress, "JurisdictionRegionAddress", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblTaxScheme> read_ubl_tax_scheme(const XmlElement& element) {
  return read_record<UblTaxScheme>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPartyLegalEntity& record) {
  // The form of the company comes both as a code and as text, in CompanyLegalFormCode and
  // CompanyLegalForm, and neither is derived from the other. The registration and expiration dates
  // are not compared. HeadOfficeParty and ShareholderParty lead back to parties, the first
  // directly and the second through a record that adds a share.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPartyLegalEntity, RegistrationName, "RegistrationName", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CompanyID, "CompanyID", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, RegistrationDate, "RegistrationDate", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, RegistrationExpirationDate, "RegistrationExpirationDate", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CompanyLegalFormCode, "CompanyLegalFormCode", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CompanyLegalForm, "CompanyLegalForm", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, SoleProprietorshipIndicator, "SoleProprietorshipIndicator", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CompanyLiquidationStatusCode, "CompanyLiquidationStatusCode", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CorporateStockAmount, "CorporateStockAmount", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, FullyPaidSharesIndicator, "FullyPaidSharesIndicator", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, RegistrationAddress, "RegistrationAddress", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, CorporateRegistrationScheme, "CorporateRegistrationScheme", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, HeadOfficeParty, "HeadOfficeParty", 0, false, {}),
      UBL_CHILD(UblPartyLegalEntity, ShareholderParty, "ShareholderParty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPartyLegalEntity> read_ubl_party_legal_entity(const XmlElement& element) {
  return read_record<UblPartyLegalEntity>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblCorporateRegistrationScheme& record) {
  // Shares the ID, Name and JurisdictionRegionAddress names with the tax scheme table, but the
  // rows address members of another record. Copying rows between the two tables means changing the
  // first argument as well.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCorporateRegistrationScheme, ID, "ID", 0, false, {}),
      UBL_CHILD(UblCorporateRegistrationScheme, Name, "Name", 0, false, {}),
      UBL_CHILD(UblCorporateRegistrationScheme, CorporateRegistrationTypeCode, "CorporateRegistrationTypeCode", 0, false, {}),
      UBL_CHILD(UblCorporateRegistrationScheme, JurisdictionRegionAddress, "JurisdictionRegionAddress", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCorporateRegistrationScheme> read_ubl_corporate_registration_scheme(const XmlElement& element) {
  return read_record<UblCorporateRegistrationScheme>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblShareholderParty& record) {
  // PartecipationPercent is spelled this way in the UBL schema itself. Correcting the string would
  // stop it from naming the element that documents contain. The percentages of several
  // shareholders are not added up or checked against 100 here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblShareholderParty, PartecipationPercent, "PartecipationPercent", 0, false, {}),
      UBL_CHILD(UblShareholderParty, Party, "Party", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblShareholderParty> read_ubl_shareholder_party(const XmlElement& element) {
  return read_record<UblShareholderParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblServiceProviderParty& record) {
  // The provider's details sit in the nested Party, the one row here that passes true as the fifth
  // argument. The other rows describe the service and the contact, so the ID at this level is not
  // the ID of the party inside.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblServiceProviderParty, ID, "ID", 0, false, {}),
      UBL_CHILD(UblServiceProviderParty, ServiceTypeCode, "ServiceTypeCode", 0, false, {}),
      UBL_CHILD(UblServiceProviderParty, ServiceType, "ServiceType", 0, false, {}),
      UBL_CHILD(UblServiceProviderParty, Party, "Party", 0, true, {}),
      UBL_CHILD(UblServiceProviderParty, SellerContact, "SellerContact", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblServiceProviderParty> read_ubl_service_provider_party(const XmlElement& element) {
  return read_record<UblServiceProviderParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPowerOfAttorney& record) {
  // Three parties can appear, as notary, agent and witness, and only the agent's row passes true
  // as the fifth argument. The row of the same name in the party table passes false, so the
  // setting belongs to the row and not to the element name.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPowerOfAttorney, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, IssueDate, "IssueDate", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, IssueTime, "IssueTime", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, Description, "Description", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, NotaryParty, "NotaryParty", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, AgentParty, "AgentParty", 0, true, {}),
      UBL_CHILD(UblPowerOfAttorney, WitnessParty, "WitnessParty", 0, false, {}),
      UBL_CHILD(UblPowerOfAttorney, MandateDocumentReference, "MandateDocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPowerOfAttorney> read_ubl_power_of_attorney(const XmlElement& element) {
  return read_record<UblPowerOfAttorney>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblLanguage& record) {
  // Name and LocaleCode are read beside the ID as they stand, with no check that the three
  // describe the same language.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblLanguage, ID, "ID", 0, false, {}),
      UBL_CHILD(UblLanguage, Name, "Name", 0, false, {}),
      UBL_CHILD(UblLanguage, LocaleCode, "LocaleCode", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblLanguage> read_ubl_language(const XmlElement& element) {
  return read_record<UblLanguage>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblSupplierParty& record) {
  // A role around a party: the accounts and contacts that belong to the trading relation stay
  // here, and the company's own data is in Party. Unlike the service provider, this role passes
  // false for its Party row. CustomerAssignedAccountID is the supplier's number in the customer's
  // books.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblSupplierParty, CustomerAssignedAccountID, "CustomerAssignedAccountID", 0, false, {}),
      UBL_CHILD(UblSupplierParty, AdditionalAccountID, "AdditionalAccountID", 0, false, {}),
      UBL_CHILD(UblSupplierParty, DataSendingCapability, "DataSendingCapability", 0, false, {}),
      UBL_CHILD(UblSupplierParty, Party, "Party", 0, false, {}),
      UBL_CHILD(UblSupplierParty, DespatchContact, "DespatchContact", 0, false, {}),
      UBL_CHILD(UblSupplierParty, AccountingContact, "AccountingContact", 0, false, {}),
      UBL_CHILD(UblSupplierParty, SellerContact, "SellerContact", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblSupplierParty> read_ubl_supplier_party(const XmlElement& element) {
  return read_record<UblSupplierParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblCustomerParty& record) {
  // Four rows have the same names as in the supplier table: CustomerAssignedAccountID,
  // AdditionalAccountID, Party and AccountingContact. The rest follow the role, with
  // SupplierAssignedAccountID, DeliveryContact and BuyerContact in place of the data sending,
  // despatch and seller rows. The two records are separate types, so code for one does not accept
  // the other.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCustomerParty, CustomerAssignedAccountID, "CustomerAssignedAccountID", 0, false, {}),
      UBL_CHILD(UblCustomerParty, SupplierAssignedAccountID, "SupplierAssignedAccountID", 0, false, {}),
      UBL_CHILD(UblCustomerParty, AdditionalAccountID, "AdditionalAccountID", 0, false, {}),
      UBL_CHILD(UblCustomerParty, Party, "Party", 0, false, {}),
      UBL_CHILD(UblCustomerParty, DeliveryContact, "DeliveryContact", 0, false, {}),
      UBL_CHILD(UblCustomerParty, AccountingContact, "AccountingContact", 0, false, {}),
      UBL_CHILD(UblCustomerParty, BuyerContact, "BuyerContact", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCustomerParty> read_ubl_customer_party(const XmlElement& element) {
  // The template argument must match the type in the return value; naming the supplier record here
  // would not give the result this function declares.
  return read_record<UblCustomerParty>(element);
}

}  // namespace vestrano::invoice_xml
