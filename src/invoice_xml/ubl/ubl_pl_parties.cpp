// Readers of the UBL aggregates: Polish extension: parties, addresses and contacts.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Reads a party of the Polish extension and the records below it, along with two wrapper records
// that lead to parties. The tables nest through their members: a party reaches its postal address,
// and the address reaches its country. A nested record is another read_fields call, so it adds one
// level toward kMaxAggregateDepth. That per-thread level count is the one piece of state the calls
// share; the tables are constant.
CodecResult<void> read_into(const XmlElement& element, PlParty& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlParty, party_name, "PartyName", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlParty, postal_address, "PostalAddress", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlParty, party_tax_scheme, "PartyTaxScheme", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlParty, party_legal_entity, "PartyLegalEntity", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlParty, contact, "Contact", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

// On failure read_record moves the error out and drops the half-filled record, whereas a direct
// read_into call leaves the members read so far in the caller's record.
CodecResult<PlParty> read_pl_ext_party(const XmlElement& element) {
  return read_record<PlParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlPartyName& record) {
  // The digest lets read_fields reject a child by one number: "Name" has length 4 and the bytes
  // 'N', 'm' and 'e', which gives 0x656D4E04. Equal digests do not prove equal names, so the name
  // and namespace are still compared.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPartyName, name, "Name", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPartyName> read_pl_ext_party_name(const XmlElement& element) {
  return read_record<PlPartyName>(element);
}

// Members whose element is absent are not touched, so `record` should start out fresh: a reused
// one would keep, say, the additional street name of the address read before.
CodecResult<void> read_into(const XmlElement& element, PlPostalAddress& record) {
  // Country is a record and so sits in the aggregate namespace, unlike the basic children before
  // it. The namespaces must be spelled out here, because {} would select kUblBasicNamespace or
  // kUblAggregateNamespace instead.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPostalAddress, id, "ID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPostalAddress, street_name, "StreetName", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPostalAddress, additional_street_name, "AdditionalStreetName", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPostalAddress, city_name, "CityName", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPostalAddress, postal_zone, "PostalZone", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPostalAddress, country, "Country", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPostalAddress> read_pl_ext_postal_address(const XmlElement& element) {
  return read_record<PlPostalAddress>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlCountry& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlCountry, identification_code, "IdentificationCode", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlCountry, name, "Name", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlCountry> read_pl_ext_country(const XmlElement& element) {
  return read_record<PlCountry>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlPartyTaxScheme& record) {
  // The true flag makes a TaxScheme held by std::unique_ptr mandatory. If CompanyID is the last
  // child, the read stops with an error that names TaxScheme instead of leaving the pointer null.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPartyTaxScheme, company_id, "CompanyID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPartyTaxScheme, tax_scheme, "TaxScheme", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPartyTaxScheme> read_pl_ext_party_tax_scheme(const XmlElement& element) {
  return read_record<PlPartyTaxScheme>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlPartyLegalEntity& record) {
  // CompanyID follows RegistrationName here, though it opens the table of PlPartyTaxScheme. With
  // CompanyID first, RegistrationName would come too late to match its field and the read would
  // fail.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlPartyLegalEntity, registration_name, "RegistrationName", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPartyLegalEntity, company_id, "CompanyID", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlPartyLegalEntity, company_legal_form, "CompanyLegalForm", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlPartyLegalEntity> read_pl_ext_party_legal_entity(const XmlElement& element) {
  return read_record<PlPartyLegalEntity>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlContact& record) {
  // For a Contact with no children, fields whose member type may be absent are passed over, and
  // the first one that may not be absent fails the read.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlContact, name, "Name", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlContact, telephone, "Telephone", 0, false, kPlBasicNamespace),
      UBL_CHILD(PlContact, electronic_mail, "ElectronicMail", 0, false, kPlBasicNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlContact> read_pl_ext_contact(const XmlElement& element) {
  return read_record<PlContact>(element);
}

// read_fields looks at the children and does not compare the element's own name with anything, so
// this record can be filled from differently named elements that wrap a Party. Choosing the right
// element is up to the caller.
CodecResult<void> read_into(const XmlElement& element, PlRoleParty& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlRoleParty, party, "Party", 0, true, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlRoleParty> read_pl_ext_role_party(const XmlElement& element) {
  return read_record<PlRoleParty>(element);
}

CodecResult<void> read_into(const XmlElement& element, PlAdditionalAddressData& record) {
  // One pass means one order: if ReceiverParty comes first, the seller field has already been
  // passed when SellerSupplierParty turns up, and the read fails.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(PlAdditionalAddressData, seller_supplier_party, "SellerSupplierParty", 0, false, kPlAggregateNamespace),
      UBL_CHILD(PlAdditionalAddressData, receiver_party, "ReceiverParty", 0, false, kPlAggregateNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<PlAdditionalAddressData> read_pl_ext_additional_address_data(const XmlElement& element) {
  return read_record<PlAdditionalAddressData>(element);
}

}  // namespace vestrano::invoice_xml
