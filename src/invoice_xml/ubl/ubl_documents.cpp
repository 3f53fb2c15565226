// Readers of the UBL aggregates: document references, signatures, periods and statuses.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

// Fills a caller-owned record from an XML element. The other aggregates below repeat this shape: a
// fixed table, one call to read_fields, and its result returned unchanged, so an error from there
// reaches the caller as it is. Only the record type and the rows differ between the overloads.
CodecResult<void> read_into(const XmlElement& element, UblDocumentReference& record) {
  // Member and quoted name are separate arguments, so a C++ member can be renamed while the quoted
  // name keeps the UBL spelling. XML names are case-sensitive, which is why UUID and XPath must
  // stay exactly as written. A change made here by hand is lost when the generator next writes the
  // file; it belongs in tools/ubl_records.txt.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblDocumentReference, ID, "ID", 0, false, {}),
      UBL_CHILD(UblDocumentReference, CopyIndicator, "CopyIndicator", 0, false, {}),
      UBL_CHILD(UblDocumentReference, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblDocumentReference, IssueDate, "IssueDate", 0, false, {}),
      UBL_CHILD(UblDocumentReference, IssueTime, "IssueTime", 0, false, {}),
      UBL_CHILD(UblDocumentReference, DocumentTypeCode, "DocumentTypeCode", 0, false, {}),
      UBL_CHILD(UblDocumentReference, DocumentType, "DocumentType", 0, false, {}),
      UBL_CHILD(UblDocumentReference, XPath, "XPath", 0, false, {}),
      UBL_CHILD(UblDocumentReference, LanguageID, "LanguageID", 0, false, {}),
      UBL_CHILD(UblDocumentReference, LocaleCode, "LocaleCode", 0, false, {}),
      UBL_CHILD(UblDocumentReference, VersionID, "VersionID", 0, false, {}),
      UBL_CHILD(UblDocumentReference, DocumentStatusCode, "DocumentStatusCode", 0, false, {}),
      UBL_CHILD(UblDocumentReference, DocumentDescription, "DocumentDescription", 0, false, {}),
      UBL_CHILD(UblDocumentReference, Attachment, "Attachment", 0, false, {}),
      UBL_CHILD(UblDocumentReference, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblDocumentReference, IssuerParty, "IssuerParty", 0, false, {}),
      UBL_CHILD(UblDocumentReference, ResultOfVerification, "ResultOfVerification", 0, false, {})};
  // A failed result does not tell how far record was filled, so a caller that keeps the object
  // after an error cannot count on its contents.
  return read_fields(element, &record, kFields);
}

// The type is given to read_record explicitly because the argument is a plain XmlElement, from
// which the compiler cannot tell which aggregate is wanted.
CodecResult<UblDocumentReference> read_ubl_document_reference(const XmlElement& element) {
  return read_record<UblDocumentReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblAttachment& record) {
  // UBL can carry an attached document inline, as a base64 binary object, or point to it through
  // an external reference. The two rows are independent of each other and no either-or rule is
  // written here, so code that uses the record has to cope with neither or both being present.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblAttachment, EmbeddedDocumentBinaryObject, "EmbeddedDocumentBinaryObject", 0, false, {}),
      UBL_CHILD(UblAttachment, ExternalReference, "ExternalReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblAttachment> read_ubl_attachment(const XmlElement& element) {
  return read_record<UblAttachment>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblExternalReference& record) {
  // DocumentHash and HashAlgorithmMethod are separate rows, as are ExpiryDate and ExpiryTime, so
  // one of a pair can be present without the other. Nothing in this function opens URI or compares
  // its content with DocumentHash.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblExternalReference, URI, "URI", 0, false, {}),
      UBL_CHILD(UblExternalReference, DocumentHash, "DocumentHash", 0, false, {}),
      UBL_CHILD(UblExternalReference, HashAlgorithmMethod, "HashAlgorithmMethod", 0, false, {}),
      UBL_CHILD(UblExternalReference, ExpiryDate, "ExpiryDate", 0, false, {}),
      UBL_CHILD(UblExternalReference, ExpiryTime, "ExpiryTime", 0, false, {}),
      UBL_CHILD(UblExternalReference, MimeCode, "MimeCode", 0, false, {}),
      UBL_CHILD(UblExternalReference, FormatCode, "FormatCode", 0, false, {}),
      UBL_CHILD(UblExternalReference, EncodingCode, "EncodingCode", 0, false, {}),
      UBL_CHILD(UblExternalReference, CharacterSetCode, "CharacterSetCode", 0, false, {}),
      UBL_CHILD(UblExternalReference, FileName, "FileName", 0, false, {}),
      UBL_CHILD(UblExternalReference, Description, "Description", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblExternalReference> read_ubl_external_reference(const XmlElement& element) {
  return read_record<UblExternalReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblSignature& record) {
  // In UBL, DigitalSignatureAttachment has the structure of an Attachment and
  // OriginalDocumentReference that of a DocumentReference, so one signature can bring in both of
  // those aggregates. Success here means that the fields were read, not that a signature was
  // verified.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblSignature, ID, "ID", 0, false, {}),
      UBL_CHILD(UblSignature, Note, "Note", 0, false, {}),
      UBL_CHILD(UblSignature, ValidationDate, "ValidationDate", 0, false, {}),
      UBL_CHILD(UblSignature, ValidationTime, "ValidationTime", 0, false, {}),
      UBL_CHILD(UblSignature, ValidatorID, "ValidatorID", 0, false, {}),
      UBL_CHILD(UblSignature, CanonicalizationMethod, "CanonicalizationMethod", 0, false, {}),
      UBL_CHILD(UblSignature, SignatureMethod, "SignatureMethod", 0, false, {}),
      UBL_CHILD(UblSignature, SignatoryParty, "SignatoryParty", 0, false, {}),
      UBL_CHILD(UblSignature, DigitalSignatureAttachment, "DigitalSignatureAttachment", 0, false, {}),
      UBL_CHILD(UblSignature, OriginalDocumentReference, "OriginalDocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblSignature> read_ubl_signature(const XmlElement& element) {
  return read_record<UblSignature>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblResultOfVerification& record) {
  // ValidationResultCode is an outcome stated in the document, not one worked out here.
  // ValidatorID, ValidationDate, ValidationTime and SignatoryParty also occur in UblSignature, yet
  // the rows cannot be shared, because each names the record type whose member it fills.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblResultOfVerification, ValidatorID, "ValidatorID", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidationResultCode, "ValidationResultCode", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidationDate, "ValidationDate", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidationTime, "ValidationTime", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidateProcess, "ValidateProcess", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidateTool, "ValidateTool", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, ValidateToolVersion, "ValidateToolVersion", 0, false, {}),
      UBL_CHILD(UblResultOfVerification, SignatoryParty, "SignatoryParty", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblResultOfVerification> read_ubl_result_of_verification(const XmlElement& element) {
  return read_record<UblResultOfVerification>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblProjectReference& record) {
  // WorkPhaseReference starts a chain: a project reference leads to its work phases, and these
  // lead on to work order documents. IssueDate has no time beside it, unlike in
  // UblDocumentReference and UblContract.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblProjectReference, ID, "ID", 0, false, {}),
      UBL_CHILD(UblProjectReference, UUID, "UUID", 0, false, {}),
      UBL_CHILD(UblProjectReference, IssueDate, "IssueDate", 0, false, {}),
      UBL_CHILD(UblProjectReference, WorkPhaseReference, "WorkPhaseReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblProjectReference> read_ubl_project_reference(const XmlElement& element) {
  return read_record<UblProjectReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblWorkPhaseReference& record) {
  // StartDate and EndDate stand directly in this record instead of in a nested period, so code
  // written for UblPeriod does not cover them. WorkPhaseCode and WorkPhase are separate rows, the
  // coded and the textual form, and neither is derived from the other here.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblWorkPhaseReference, ID, "ID", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, WorkPhaseCode, "WorkPhaseCode", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, WorkPhase, "WorkPhase", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, ProgressPercent, "ProgressPercent", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, StartDate, "StartDate", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, EndDate, "EndDate", 0, false, {}),
      UBL_CHILD(UblWorkPhaseReference, WorkOrderDocumentReference, "WorkOrderDocumentReference", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblWorkPhaseReference> read_ubl_work_phase_reference(const XmlElement& element) {
  return read_record<UblWorkPhaseReference>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblContract& record) {
  // NominationDate and NominationTime give a moment, while NominationPeriod is a nested aggregate
  // with a span of its own, so the two must not be merged. In UBL, ContractualDelivery has the
  // structure of a Delivery, so a contract can bring in that whole aggregate, with its parties,
  // addresses and shipment.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblContract, ID, "ID", 0, false, {}),
      UBL_CHILD(UblContract, IssueDate, "IssueDate", 0, false, {}),
      UBL_CHILD(UblContract, IssueTime, "IssueTime", 0, false, {}),
      UBL_CHILD(UblContract, NominationDate, "NominationDate", 0, false, {}),
      UBL_CHILD(UblContract, NominationTime, "NominationTime", 0, false, {}),
      UBL_CHILD(UblContract, ContractTypeCode, "ContractTypeCode", 0, false, {}),
      UBL_CHILD(UblContract, ContractType, "ContractType", 0, false, {}),
      UBL_CHILD(UblContract, Note, "Note", 0, false, {}),
      UBL_CHILD(UblContract, VersionID, "VersionID", 0, false, {}),
      UBL_CHILD(UblContract, Description, "Description", 0, false, {}),
      UBL_CHILD(UblContract, ValidityPeriod, "ValidityPeriod", 0, false, {}),
      UBL_CHILD(UblContract, ContractDocumentReference, "ContractDocumentReference", 0, false, {}),
      UBL_CHILD(UblContract, NominationPeriod, "NominationPeriod", 0, false, {}),
      UBL_CHILD(UblContract, ContractualDelivery, "ContractualDelivery", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblContract> read_ubl_contract(const XmlElement& element) {
  return read_record<UblContract>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblPeriod& record) {
  // A period can be stated by its ends, by DurationMeasure, or just by a description, and the rows
  // do not depend on each other. Nothing here compares StartDate with EndDate or works out a
  // missing end from the duration, so code that needs a closed range has to check for both ends.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblPeriod, StartDate, "StartDate", 0, false, {}),
      UBL_CHILD(UblPeriod, StartTime, "StartTime", 0, false, {}),
      UBL_CHILD(UblPeriod, EndDate, "EndDate", 0, false, {}),
      UBL_CHILD(UblPeriod, EndTime, "EndTime", 0, false, {}),
      UBL_CHILD(UblPeriod, DurationMeasure, "DurationMeasure", 0, false, {}),
      UBL_CHILD(UblPeriod, DescriptionCode, "DescriptionCode", 0, false, {}),
      UBL_CHILD(UblPeriod, Description, "Description", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblPeriod> read_ubl_period(const XmlElement& element) {
  return read_record<UblPeriod>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblStatus& record) {
  // ConditionCode and Condition are different things: the first is a plain coded value, the second
  // a nested aggregate in UBL, which is why it comes last, after the plain values.
  // StatusReasonCode and StatusReason are likewise read separately, so a reason may arrive as
  // code, text or both.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblStatus, ConditionCode, "ConditionCode", 0, false, {}),
      UBL_CHILD(UblStatus, ReferenceDate, "ReferenceDate", 0, false, {}),
      UBL_CHILD(UblStatus, ReferenceTime, "ReferenceTime", 0, false, {}),
      UBL_CHILD(UblStatus, Description, "Description", 0, false, {}),
      UBL_CHILD(UblStatus, StatusReasonCode, "StatusReasonCode", 0, false, {}),
      UBL_CHILD(UblStatus, StatusReason, "StatusReason", 0, false, {}),
      UBL_CHILD(UblStatus, SequenceID, "SequenceID", 0, false, {}),
      UBL_CHILD(UblStatus, Text, "Text", 0, false, {}),
      UBL_CHILD(UblStatus, IndicationIndicator, "IndicationIndicator", 0, false, {}),
      UBL_CHILD(UblStatus, Percent, "Percent", 0, false, {}),
      UBL_CHILD(UblStatus, ReliabilityPercent, "ReliabilityPercent", 0, false, {}),
      UBL_CHILD(UblStatus, Condition, "Condition", 0, false, {})};
  return read_fields(element, &record, kFields);
}

CodecResult<UblStatus> read_ubl_status(const XmlElement& element) {
  return read_record<UblStatus>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblExtension& record) {
  // UBL takes ID and Name of an extension from its common basic components, but declares the
  // remaining children in the extension namespace. That is why the first two rows pass {} and the
  // rest kUblExtensionNamespace. ExtensionContent, which UBL leaves open to elements of foreign
  // schemas, is also the only row in this file with true as its fifth argument, so it must not be
  // copied from a neighbouring row.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblExtension, ID, "ID", 0, false, {}),
      UBL_CHILD(UblExtension, Name, "Name", 0, false, {}),
      UBL_CHILD(UblExtension, ExtensionAgencyID, "ExtensionAgencyID", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionAgencyName, "ExtensionAgencyName", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionVersionID, "ExtensionVersionID", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionAgencyURI, "ExtensionAgencyURI", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionURI, "ExtensionURI", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionReasonCode, "ExtensionReasonCode", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionReason, "ExtensionReason", 0, false, kUblExtensionNamespace),
      UBL_CHILD(UblExtension, ExtensionContent, "ExtensionContent", 0, true, kUblExtensionNamespace)};
  return read_fields(element, &record, kFields);
}

CodecResult<UblExtension> read_ubl_extension(const XmlElement& element) {
  return read_record<UblExtension>(element);
}

CodecResult<void> read_into(const XmlElement& element, UblExtensions& record) {
  // This single row differs from the others in this file by passing 1 where they pass 0, so a row
  // pasted from another table would change how it is treated. The member keeps the UBL spelling
  // UBLExtension, while the C++ record type is UblExtension.
  static constexpr FieldSpec kFields[] = {
      UBL_CHILD(UblExtensions, UBLExtension, "UBLExtension", 1, false, kUblExtensionNamespace)};
  return read_fields(element, &record, kFields);
}

// Takes the element that contains the extensions, whereas read_ubl_extension takes a single
// UBLExtension. Both accept a plain XmlElement, so swapping them compiles and the wrong table is
// then applied to the element.
CodecResult<UblExtensions> read_ubl_extensions(const XmlElement& element) {
  return read_record<UblExtensions>(element);
}

}  // namespace vestrano::invoice_xml
