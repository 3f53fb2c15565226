// Readers of the UBL aggregates: parties and party roles.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblParty> read_ubl_party(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblParty, MarkCareIndicator),
      UBL_FIELD(UblParty, MarkAttentionIndicator),
      UBL_FIELD(UblParty, WebsiteURI),
      UBL_FIELD(UblParty, LogoReferenceID),
      UBL_FIELD(UblParty, EndpointID),
      UBL_FIELD(UblParty, IndustryClassificationCode),
      UBL_FIELD(UblParty, PartyIdentification),
      UBL_FIELD(UblParty, PartyName),
      UBL_FIELD(UblParty, Language),
      UBL_FIELD(UblParty, PostalAddress),
      UBL_FIELD(UblParty, PhysicalLocation),
      UBL_FIELD(UblParty, PartyTaxScheme),
      UBL_FIELD(UblParty, PartyLegalEntity),
      UBL_FIELD(UblParty, Contact),
      UBL_FIELD(UblParty, Person),
      UBL_FIELD(UblParty, AgentParty),
      UBL_FIELD(UblParty, ServiceProviderParty),
      UBL_FIELD(UblParty, PowerOfAttorney),
      UBL_FIELD(UblParty, FinancialAccount)};
  return read_record<UblParty>(element, kFields);
}

CodecResult<UblPartyIdentification> read_ubl_party_identification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPartyIdentification, ID)};
  return read_record<UblPartyIdentification>(element, kFields);
}

CodecResult<UblPartyName> read_ubl_party_name(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPartyName, Name)};
  return read_record<UblPartyName>(element, kFields);
}

CodecResult<UblPartyTaxScheme> read_ubl_party_tax_scheme(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPartyTaxScheme, RegistrationName),
      UBL_FIELD(UblPartyTaxScheme, CompanyID),
      UBL_FIELD(UblPartyTaxScheme, TaxLevelCode),
      UBL_FIELD(UblPartyTaxScheme, ExemptionReasonCode),
      UBL_FIELD(UblPartyTaxScheme, ExemptionReason),
      UBL_FIELD(UblPartyTaxScheme, RegistrationAddress),
      UBL_REQUIRED(UblPartyTaxScheme, TaxScheme)};
  return read_record<UblPartyTaxScheme>(element, kFields);
}

CodecResult<UblTaxScheme> read_ubl_tax_scheme(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblTaxScheme, ID),
      UBL_FIELD(UblTaxScheme, Name),
      UBL_FIELD(UblTaxScheme, TaxTypeCode),
      UBL_FIELD(UblTaxScheme, CurrencyCode),
      UBL_FIELD(UblTaxScheme, JurisdictionRegionAddress)};
  return read_record<UblTaxScheme>(element, kFields);
}

CodecResult<UblPartyLegalEntity> read_ubl_party_legal_entity(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPartyLegalEntity, RegistrationName),
      UBL_FIELD(UblPartyLegalEntity, CompanyID),
      UBL_FIELD(UblPartyLegalEntity, RegistrationDate),
      UBL_FIELD(UblPartyLegalEntity, RegistrationExpirationDate),
      UBL_FIELD(UblPartyLegalEntity, CompanyLegalFormCode),
      UBL_FIELD(UblPartyLegalEntity, CompanyLegalForm),
      UBL_FIELD(UblPartyLegalEntity, SoleProprietorshipIndicator),
      UBL_FIELD(UblPartyLegalEntity, CompanyLiquidationStatusCode),
      UBL_FIELD(UblPartyLegalEntity, CorporateStockAmount),
      UBL_FIELD(UblPartyLegalEntity, FullyPaidSharesIndicator),
      UBL_FIELD(UblPartyLegalEntity, RegistrationAddress),
      UBL_FIELD(UblPartyLegalEntity, CorporateRegistrationScheme),
      UBL_FIELD(UblPartyLegalEntity, HeadOfficeParty),
      UBL_FIELD(UblPartyLegalEntity, ShareholderParty)};
  return read_record<UblPartyLegalEntity>(element, kFields);
}

CodecResult<UblCorporateRegistrationScheme> read_ubl_corporate_registration_scheme(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCorporateRegistrationScheme, ID),
      UBL_FIELD(UblCorporateRegistrationScheme, Name),
      UBL_FIELD(UblCorporateRegistrationScheme, CorporateRegistrationTypeCode),
      UBL_FIELD(UblCorporateRegistrationScheme, JurisdictionRegionAddress)};
  return read_record<UblCorporateRegistrationScheme>(element, kFields);
}

CodecResult<UblShareholderParty> read_ubl_shareholder_party(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblShareholderParty, PartecipationPercent),
      UBL_FIELD(UblShareholderParty, Party)};
  return read_record<UblShareholderParty>(element, kFields);
}

CodecResult<UblServiceProviderParty> read_ubl_service_provider_party(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblServiceProviderParty, ID),
      UBL_FIELD(UblServiceProviderParty, ServiceTypeCode),
      UBL_FIELD(UblServiceProviderParty, ServiceType),
      UBL_REQUIRED(UblServiceProviderParty, Party),
      UBL_FIELD(UblServiceProviderParty, SellerContact)};
  return read_record<UblServiceProviderParty>(element, kFields);
}

CodecResult<UblPowerOfAttorney> read_ubl_power_of_attorney(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPowerOfAttorney, ID),
      UBL_FIELD(UblPowerOfAttorney, IssueDate),
      UBL_FIELD(UblPowerOfAttorney, IssueTime),
      UBL_FIELD(UblPowerOfAttorney, Description),
      UBL_FIELD(UblPowerOfAttorney, NotaryParty),
      UBL_REQUIRED(UblPowerOfAttorney, AgentParty),
      UBL_FIELD(UblPowerOfAttorney, WitnessParty),
      UBL_FIELD(UblPowerOfAttorney, MandateDocumentReference)};
  return read_record<UblPowerOfAttorney>(element, kFields);
}

CodecResult<UblLanguage> read_ubl_language(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblLanguage, ID),
      UBL_FIELD(UblLanguage, Name),
      UBL_FIELD(UblLanguage, LocaleCode)};
  return read_record<UblLanguage>(element, kFields);
}

CodecResult<UblSupplierParty> read_ubl_supplier_party(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblSupplierParty, CustomerAssignedAccountID),
      UBL_FIELD(UblSupplierParty, AdditionalAccountID),
      UBL_FIELD(UblSupplierParty, DataSendingCapability),
      UBL_FIELD(UblSupplierParty, Party),
      UBL_FIELD(UblSupplierParty, DespatchContact),
      UBL_FIELD(UblSupplierParty, AccountingContact),
      UBL_FIELD(UblSupplierParty, SellerContact)};
  return read_record<UblSupplierParty>(element, kFields);
}

CodecResult<UblCustomerParty> read_ubl_customer_party(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCustomerParty, CustomerAssignedAccountID),
      UBL_FIELD(UblCustomerParty, SupplierAssignedAccountID),
      UBL_FIELD(UblCustomerParty, AdditionalAccountID),
      UBL_FIELD(UblCustomerParty, Party),
      UBL_FIELD(UblCustomerParty, DeliveryContact),
      UBL_FIELD(UblCustomerParty, AccountingContact),
      UBL_FIELD(UblCustomerParty, BuyerContact)};
  return read_record<UblCustomerParty>(element, kFields);
}

}  // namespace vestrano::invoice_xml
