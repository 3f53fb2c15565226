// Readers of the UBL aggregates: document references, signatures, periods and statuses.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_reader_engine.hpp"

namespace vestrano::invoice_xml {
using namespace ubl_engine;

CodecResult<UblDocumentReference> read_ubl_document_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblDocumentReference, ID),
      UBL_FIELD(UblDocumentReference, CopyIndicator),
      UBL_FIELD(UblDocumentReference, UUID),
      UBL_FIELD(UblDocumentReference, IssueDate),
      UBL_FIELD(UblDocumentReference, IssueTime),
      UBL_FIELD(UblDocumentReference, DocumentTypeCode),
      UBL_FIELD(UblDocumentReference, DocumentType),
      UBL_FIELD(UblDocumentReference, XPath),
      UBL_FIELD(UblDocumentReference, LanguageID),
      UBL_FIELD(UblDocumentReference, LocaleCode),
      UBL_FIELD(UblDocumentReference, VersionID),
      UBL_FIELD(UblDocumentReference, DocumentStatusCode),
      UBL_FIELD(UblDocumentReference, DocumentDescription),
      UBL_FIELD(UblDocumentReference, Attachment),
      UBL_FIELD(UblDocumentReference, ValidityPeriod),
      UBL_FIELD(UblDocumentReference, IssuerParty),
      UBL_FIELD(UblDocumentReference, ResultOfVerification)};
  return read_record<UblDocumentReference>(element, kFields);
}

CodecResult<UblAttachment> read_ubl_attachment(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblAttachment, EmbeddedDocumentBinaryObject),
      UBL_FIELD(UblAttachment, ExternalReference)};
  return read_record<UblAttachment>(element, kFields);
}

CodecResult<UblExternalReference> read_ubl_external_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblExternalReference, URI),
      UBL_FIELD(UblExternalReference, DocumentHash),
      UBL_FIELD(UblExternalReference, HashAlgorithmMethod),
      UBL_FIELD(UblExternalReference, ExpiryDate),
      UBL_FIELD(UblExternalReference, ExpiryTime),
      UBL_FIELD(UblExternalReference, MimeCode),
      UBL_FIELD(UblExternalReference, FormatCode),
      UBL_FIELD(UblExternalReference, EncodingCode),
      UBL_FIELD(UblExternalReference, CharacterSetCode),
      UBL_FIELD(UblExternalReference, FileName),
      UBL_FIELD(UblExternalReference, Description)};
  return read_record<UblExternalReference>(element, kFields);
}

CodecResult<UblSignature> read_ubl_signature(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblSignature, ID),
      UBL_FIELD(UblSignature, Note),
      UBL_FIELD(UblSignature, ValidationDate),
      UBL_FIELD(UblSignature, ValidationTime),
      UBL_FIELD(UblSignature, ValidatorID),
      UBL_FIELD(UblSignature, CanonicalizationMethod),
      UBL_FIELD(UblSignature, SignatureMethod),
      UBL_FIELD(UblSignature, SignatoryParty),
      UBL_FIELD(UblSignature, DigitalSignatureAttachment),
      UBL_FIELD(UblSignature, OriginalDocumentReference)};
  return read_record<UblSignature>(element, kFields);
}

CodecResult<UblResultOfVerification> read_ubl_result_of_verification(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblResultOfVerification, ValidatorID),
      UBL_FIELD(UblResultOfVerification, ValidationResultCode),
      UBL_FIELD(UblResultOfVerification, ValidationDate),
      UBL_FIELD(UblResultOfVerification, ValidationTime),
      UBL_FIELD(UblResultOfVerification, ValidateProcess),
      UBL_FIELD(UblResultOfVerification, ValidateTool),
      UBL_FIELD(UblResultOfVerification, ValidateToolVersion),
      UBL_FIELD(UblResultOfVerification, SignatoryParty)};
  return read_record<UblResultOfVerification>(element, kFields);
}

CodecResult<UblProjectReference> read_ubl_project_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblProjectReference, ID),
      UBL_FIELD(UblProjectReference, UUID),
      UBL_FIELD(UblProjectReference, IssueDate),
      UBL_FIELD(UblProjectReference, WorkPhaseReference)};
  return read_record<UblProjectReference>(element, kFields);
}

CodecResult<UblWorkPhaseReference> read_ubl_work_phase_reference(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblWorkPhaseReference, ID),
      UBL_FIELD(UblWorkPhaseReference, WorkPhaseCode),
      UBL_FIELD(UblWorkPhaseReference, WorkPhase),
      UBL_FIELD(UblWorkPhaseReference, ProgressPercent),
      UBL_FIELD(UblWorkPhaseReference, StartDate),
      UBL_FIELD(UblWorkPhaseReference, EndDate),
      UBL_FIELD(UblWorkPhaseReference, WorkOrderDocumentReference)};
  return read_record<UblWorkPhaseReference>(element, kFields);
}

CodecResult<UblContract> read_ubl_contract(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblContract, ID),
      UBL_FIELD(UblContract, IssueDate),
      UBL_FIELD(UblContract, IssueTime),
      UBL_FIELD(UblContract, NominationDate),
      UBL_FIELD(UblContract, NominationTime),
      UBL_FIELD(UblContract, ContractTypeCode),
      UBL_FIELD(UblContract, ContractType),
      UBL_FIELD(UblContract, Note),
      UBL_FIELD(UblContract, VersionID),
      UBL_FIELD(UblContract, Description),
      UBL_FIELD(UblContract, ValidityPeriod),
      UBL_FIELD(UblContract, ContractDocumentReference),
      UBL_FIELD(UblContract, NominationPeriod),
      UBL_FIELD(UblContract, ContractualDelivery)};
  return read_record<UblContract>(element, kFields);
}

CodecResult<UblPeriod> read_ubl_period(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblPeriod, StartDate),
      UBL_FIELD(UblPeriod, StartTime),
      UBL_FIELD(UblPeriod, EndDate),
      UBL_FIELD(UblPeriod, EndTime),
      UBL_FIELD(UblPeriod, DurationMeasure),
      UBL_FIELD(UblPeriod, DescriptionCode),
      UBL_FIELD(UblPeriod, Description)};
  return read_record<UblPeriod>(element, kFields);
}

CodecResult<UblStatus> read_ubl_status(const XmlElement& element) {
  static constexpr FieldSpec kFields[] = {
      UBL_FIELD(UblStatus, ConditionCode),
      UBL_FIELD(UblStatus, ReferenceDate),
      UBL_FIELD(UblStatus, ReferenceTime),
      UBL_FIELD(UblStatus, Description),
      UBL_FIELD(UblStatus, StatusReasonCode),
      UBL_FIELD(UblStatus, StatusReason),
      UBL_FIELD(UblStatus, SequenceID),
      UBL_FIELD(UblStatus, Text),
      UBL_FIELD(UblStatus, IndicationIndicator),
      UBL_FIELD(UblStatus, Percent),
      UBL_FIELD(UblStatus, ReliabilityPercent),
      UBL_FIELD(UblStatus, Condition)};
  return read_record<UblStatus>(element, kFields);
}

}  // namespace vestrano::invoice_xml
