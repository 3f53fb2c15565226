// Readers of the UBL aggregates: persons, contacts and addresses.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblPerson> read_ubl_person(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPerson, ID),
      UBL_FIELD(UblPerson, FirstName),
      UBL_FIELD(UblPerson, FamilyName),
      UBL_FIELD(UblPerson, Title),
      UBL_FIELD(UblPerson, MiddleName),
      UBL_FIELD(UblPerson, OtherName),
      UBL_FIELD(UblPerson, NameSuffix),
      UBL_FIELD(UblPerson, JobTitle),
      UBL_FIELD(UblPerson, NationalityID),
      UBL_FIELD(UblPerson, GenderCode),
      UBL_FIELD(UblPerson, BirthDate),
      UBL_FIELD(UblPerson, BirthplaceName),
      UBL_FIELD(UblPerson, OrganizationDepartment),
      UBL_FIELD(UblPerson, Contact),
      UBL_FIELD(UblPerson, FinancialAccount),
      UBL_FIELD(UblPerson, IdentityDocumentReference),
      UBL_FIELD(UblPerson, ResidenceAddress)};
  return read_record<UblPerson>(element, kFields);
}

CodecResult<UblContact> read_ubl_contact(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblContact, ID),
      UBL_FIELD(UblContact, Name),
      UBL_FIELD(UblContact, Telephone),
      UBL_FIELD(UblContact, Telefax),
      UBL_FIELD(UblContact, ElectronicMail),
      UBL_FIELD(UblContact, Note),
      UBL_FIELD(UblContact, OtherCommunication)};
  return read_record<UblContact>(element, kFields);
}

CodecResult<UblCommunication> read_ubl_communication(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCommunication, ChannelCode),
      UBL_FIELD(UblCommunication, Channel),
      UBL_FIELD(UblCommunication, Value)};
  return read_record<UblCommunication>(element, kFields);
}

CodecResult<UblAddress> read_ubl_address(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblAddress, ID),
      UBL_FIELD(UblAddress, AddressTypeCode),
      UBL_FIELD(UblAddress, AddressFormatCode),
      UBL_FIELD(UblAddress, Postbox),
      UBL_FIELD(UblAddress, Floor),
      UBL_FIELD(UblAddress, Room),
      UBL_FIELD(UblAddress, StreetName),
      UBL_FIELD(UblAddress, AdditionalStreetName),
      UBL_FIELD(UblAddress, BlockName),
      UBL_FIELD(UblAddress, BuildingName),
      UBL_FIELD(UblAddress, BuildingNumber),
      UBL_FIELD(UblAddress, InhouseMail),
      UBL_FIELD(UblAddress, Department),
      UBL_FIELD(UblAddress, MarkAttention),
      UBL_FIELD(UblAddress, MarkCare),
      UBL_FIELD(UblAddress, PlotIdentification),
      UBL_FIELD(UblAddress, CitySubdivisionName),
      UBL_FIELD(UblAddress, CityName),
      UBL_FIELD(UblAddress, PostalZone),
      UBL_FIELD(UblAddress, CountrySubentity),
      UBL_FIELD(UblAddress, CountrySubentityCode),
      UBL_FIELD(UblAddress, Region),
      UBL_FIELD(UblAddress, District),
      UBL_FIELD(UblAddress, TimezoneOffset),
      UBL_FIELD(UblAddress, AddressLine),
      UBL_FIELD(UblAddress, Country),
      UBL_FIELD(UblAddress, LocationCoordinate)};
  return read_record<UblAddress>(element, kFields);
}

CodecResult<UblAddressLine> read_ubl_address_line(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblAddressLine, Line)};
  return read_record<UblAddressLine>(element, kFields);
}

CodecResult<UblCountry> read_ubl_country(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblCountry, IdentificationCode),
      UBL_FIELD(UblCountry, Name)};
  return read_record<UblCountry>(element, kFields);
}

}  // namespace vestrano::invoice_xml
