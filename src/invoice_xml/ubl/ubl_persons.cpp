// Readers of the UBL aggregates: persons, contacts and addresses.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Fills records for people, their contact details and their addresses from UBL XML. A read_into
// overload holds the table of children for one record type and passes it to read_fields, and a
// matching named reader returns the finished record through read_record. The records form a tree:
// a person lists a contact and a residence address, a contact lists further communication
// channels, and an address lists address lines and a country. The tables are constant, so calls do
// not influence one another.
CodecResult<void> read_into(const XmlElement& element, UblPerson& record) {
  // The last argument is {} in each row, so no namespace is named in this file, unlike the Polish
  // extension tables, which pass a namespace constant there. FinancialAccount, Contact and
  // ResidenceAddress are elements with children of their own, while rows such as FirstName stand
  // for plain text values.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPerson, ID, "ID", 0, false, {}),
      UBL_CHILD(UblPerson, FirstName, "FirstName", 0, false, {}),
      UBL_CHILD(UblPerson, FamilyName, "FamilyName", 0, false, {}),
      UBL_CHILD(UblPerson, Title, "Title", 0, false, {}),
      UBL_CHILD(UblPerson, MiddleName, "MiddleName", 0, false, {}),
      UBL_CHILD(UblPerson, OtherName, "OtherName", 0, false, {}),
      UBL_CHILD(UblPerson, NameSuffix, "NameSuffix", 0, false, {}),
      UBL_CHILD(UblPerson, JobTitle, "JobTitle", 0, false, {}),
      UBL_CHILD(UblPerson, NationalityID, "NationalityID", 0, false, {}),
      UBL_CHILD(UblPerson, GenderCode, "GenderCode", 0, false, {}),
      UBL_CHILD(UblPerson, BirthDate, "BirthDate", 0, false, {}),
      UBL_CHILD(UblPerson, BirthplaceName, "BirthplaceName", 0, false, {}),
      UBL_CHILD(UblPerson, OrganizationDepartment, "OrganizationDepartment", 0, false, {}),
      UBL_CHILD(UblPerson, Contact, "Contact", 0, false, {}),
      UBL_CHILD(UblPerson, FinancialAccount, "FinancialAccount", 0, false, {}),
      UBL_CHILD(UblPerson, IdentityDocumentReference, "IdentityDocumentReference", 0, false, {}),
      UBL_CHILD(UblPerson, ResidenceAddress, "ResidenceAddress", 0, false, {})};
  // Passing &record together with kFields ties the two: the rows name members of UblPerson, so the
  // table must describe the same type as the object behind the pointer.
  return read_fields(element, &record, kFields);
}

CodecResult<UblPerson> read_ubl_person(const XmlElement& element) {
  return read_record<UblPerson>(element);
}

// Telephone, Telefax and ElectronicMail have fixed rows of their own. Other channels arrive under
// OtherCommunication, whose children are described by the UblCommunication table, so a new kind of
// channel needs no new row here.
CodecResult<void> read_into(const XmlElement& element, UblContact& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblContact, ID, "ID", 0, false, {}),
      UBL_CHILD(UblContact, Name, "Name", 0, false, {}),
      UBL_CHILD(UblContact, Telephone, "Telephone", 0, false, {}),
      UBL_CHILD(UblContact, Telefax, "Telefax", 0, false, {}),
      UBL_CHILD(UblContact, ElectronicMail, "ElectronicMail", 0, false, {}),
      UBL_CHILD(UblContact, Note, "Note", 0, false, {}),
      UBL_CHILD(UblContact, OtherCommunication, "OtherCommunication", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblContact> read_ubl_contact(const XmlElement& element) {
  return read_record<UblContact>(element);
}

// The channel can be given as a code in ChannelCode or as text in Channel, and Value holds the
// number or address itself. The function does not choose between the two forms; both have a
// member, and the choice is left to the code that uses the record.
CodecResult<void> read_into(const XmlElement& element, UblCommunication& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCommunication, ChannelCode, "ChannelCode", 0, false, {}),
      UBL_CHILD(UblCommunication, Channel, "Channel", 0, false, {}),
      UBL_CHILD(UblCommunication, Value, "Value", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCommunication> read_ubl_communication(const XmlElement& element) {
  return read_record<UblCommunication>(element);
}

// The largest table in this file, with 27 rows. The same address can arrive in split form, as
// StreetName, BuildingNumber and PostalZone, or as free text under AddressLine. Both forms are
// listed and neither is derived from the other, so a user of the record has to look at both.
CodecResult<void> read_into(const XmlElement& element, UblAddress& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblAddress, ID, "ID", 0, false, {}),
      UBL_CHILD(UblAddress, AddressTypeCode, "AddressTypeCode", 0, false, {}),
      UBL_CHILD(UblAddress, AddressFormatCode, "AddressFormatCode", 0, false, {}),
      UBL_CHILD(UblAddress, Postbox, "Postbox", 0, false, {}),
      UBL_CHILD(UblAddress, Floor, "Floor", 0, false, {}),
      UBL_CHILD(UblAddress, Room, "Room", 0, false, {}),
      UBL_CHILD(UblAddress, StreetName, "StreetName", 0, false, {}),
      UBL_CHILD(UblAddress, AdditionalStreetName, "AdditionalStreetName", 0, false, {}),
      UBL_CHILD(UblAddress, BlockName, "BlockName", 0, false, {}),
      UBL_CHILD(UblAddress, BuildingName, "BuildingName", 0, false, {}),
      UBL_CHILD(UblAddress, BuildingNumber, "BuildingNumber", 0, false, {}),
      UBL_CHILD(UblAddress, InhouseMail, "InhouseMail", 0, false, {}),
      UBL_CHILD(UblAddress, Department, "Department", 0, false, {}),
      UBL_CHILD(UblAddress, MarkAttention, "MarkAttention", 0, false, {}),
      UBL_CHILD(UblAddress, MarkCare, "MarkCare", 0, false, {}),
      UBL_CHILD(UblAddress, PlotIdentification, "PlotIdentification", 0, false, {}),
      UBL_CHILD(UblAddress, CitySubdivisionName, "CitySubdivisionName", 0, false, {}),
      UBL_CHILD(UblAddress, CityName, "CityName", 0, false, {}),
      UBL_CHILD(UblAddress, PostalZone, "PostalZone", 0, false, {}),
      UBL_CHILD(UblAddress, CountrySubentity, "CountrySubentity", 0, false, {}),
      UBL_CHILD(UblAddress, CountrySubentityCode, "CountrySubentityCode", 0, false, {}),
      UBL_CHILD(UblAddress, Region, "Region", 0, false, {}),
      UBL_CHILD(UblAddress, District, "District", 0, false, {}),
      UBL_CHILD(UblAddress, TimezoneOffset, "TimezoneOffset", 0, false, {}),
      UBL_CHILD(UblAddress, AddressLine, "AddressLine", 0, false, {}),
      UBL_CHILD(UblAddress, Country, "Country", 0, false, {}),
      UBL_CHILD(UblAddress, LocationCoordinate, "LocationCoordinate", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblAddress> read_ubl_address(const XmlElement& element) {
  return read_record<UblAddress>(element);
}

// An AddressLine element wraps its text in a Line child. This record stands for that extra level,
// so the text is found at AddressLine, then Line, and not directly in AddressLine.
CodecResult<void> read_into(const XmlElement& element, UblAddressLine& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblAddressLine, Line, "Line", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblAddressLine> read_ubl_address_line(const XmlElement& element) {
  return read_record<UblAddressLine>(element);
}

// The code and the readable name are independent rows. No check here compares them, so a record
// can carry a code with a name that does not belong to it.
CodecResult<void> read_into(const XmlElement& element, UblCountry& record) {
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblCountry, IdentificationCode, "IdentificationCode", 0, false, {}),
      UBL_CHILD(UblCountry, Name, "Name", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblCountry> read_ubl_country(const XmlElement& element) {
  return read_record<UblCountry>(element);
}

}  // namespace vestrano::invoice_xml
