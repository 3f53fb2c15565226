// The fields of the PEF preview's "documents", "delivery", "deliveryTerms"
// and "signature" groups, and the display text of a document reference.
#include <utility>

#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_labels.hpp"
#include "invoice_xml/preview/preview_support.hpp"

namespace vestrano::invoice_xml::pef_preview {
namespace {

using namespace preview_support;
using Fields = std::vector<InvoicePreviewField>;

// Used to leave out line breaks and indentation when counting base64 characters. A fixed set is
// compared instead of calling std::isspace, whose answer depends on the locale.
bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The reference must have an attachment, since it is dereferenced without a test;
// build_pef_document_fields makes that check. The fields of one reference are added in a run that
// starts with documentId, which is what separates one document from the next in the flat list.
void add_attachment_fields(Fields& fields, const UblDocumentReference& reference) {
  const UblAttachment& attachment = *reference.Attachment;
  add_field(fields, "documentId", reference.ID.value);
  add_present_field(fields, "documentType", value_text(reference.DocumentType));
  for (const auto& description : reference.DocumentDescription) add_field(fields, "documentDescription", description.value);
  // Embedded content and an external link are tested independently, so a reference holding both
  // shows both.
  if (const auto& object = attachment.EmbeddedDocumentBinaryObject) {
    add_present_field(fields, "attachmentFile", object->filename);
    add_field(fields, "attachmentMime", object->mime_code);
    add_field(fields, "attachmentSize", embedded_object_size(object->value));
  }
  if (attachment.ExternalReference) add_present_field(fields, "attachmentUri", value_text(attachment.ExternalReference->URI));
}

}  // namespace

// The id comes first and is included unconditionally, while an absent type or date leaves no gap
// between separators. An id with only an issue date gives two parts.
std::string format_document_reference(const UblDocumentReference& reference) {
  std::vector<std::string> parts{reference.ID.value};
  push_present(parts, value_text(reference.DocumentType));
  push_present(parts, date_text(reference.IssueDate));
  for (const auto& description : reference.DocumentDescription) parts.push_back(description.value);
  return join(parts, kDotSeparator);
}

// Works out the decoded size without decoding: every four characters stand for three bytes, less
// one byte per closing "=". For "SGVsbG8=" that is 8 / 4 * 3 = 6, less 1, giving "5 B".
std::string embedded_object_size(std::string_view base64) {
  std::size_t characters = 0;
  for (const char c : base64) {
    if (!is_xml_blank(c)) ++characters;
  }
  std::size_t padding = 0;
  for (auto it = base64.rbegin(); it != base64.rend() && *it == '='; ++it) ++padding;
  const std::size_t whole = characters / 4 * 3;
  // The numbers are unsigned, so a plain subtraction could wrap to a huge value. Input of just
  // "==" has whole 0 and padding 2, and gives 0.
  const std::size_t size = whole > padding ? whole - padding : 0;
  return std::to_string(size) + " B";
}

// Covers only references with an attachment; the others appear just in the "references" group. The
// list pointers are dereferenced unchecked and must not be null.
Fields build_pef_document_fields(const DocumentReferenceLists& lists) {
  Fields fields;
  for (const auto* list : lists) {
    for (const auto& reference : *list) {
      if (reference.Attachment) add_attachment_fields(fields, reference);
    }
  }
  return fields;
}

Fields build_pef_delivery_fields(const UblList<UblDelivery>& deliveries) {
  Fields fields;
  for (const auto& delivery : deliveries) {
    add_present_field(fields, "deliveryDate", date_text(delivery.ActualDeliveryDate));
    const UblLocation* location = delivery.DeliveryLocation.get();
    // The address of the delivery location has priority, and the delivery's own address is used
    // when the location or its address is missing. The result may still be null, hence the test
    // below.
    const UblAddress* address =
        location && location->Address ? location->Address.get() : delivery.DeliveryAddress.get();
    if (address) add_field(fields, "deliveryAddress", join(format_ubl_address_lines(*address), ", "));
    if (location && location->ID) add_field(fields, "deliveryLocation", scheme_form(*location->ID));
    // Builds a whole party just to take its name, so that the name is chosen as it is for the
    // other parties of the preview.
    if (delivery.DeliveryParty)
      add_present_field(fields, "deliveryParty", build_preview_party(delivery.DeliveryParty.get()).name);
  }
  return fields;
}

// Entries must not be null. The fields of one entry stay together, with its id before its special
// terms and loss risks.
Fields build_pef_delivery_terms_fields(const std::vector<const UblDeliveryTerms*>& terms) {
  Fields fields;
  for (const auto* entry : terms) {
    add_present_field(fields, "deliveryTerms", value_text(entry->ID));
    for (const auto& special : entry->SpecialTerms) add_field(fields, "specialTerms", special.value);
    for (const auto& risk : entry->LossRisk) add_field(fields, "lossRisk", risk.value);
  }
  return fields;
}

// Each signature starts with its id, so a reader of the flat list can tell where the next one
// begins; method and signatory appear only when present.
Fields build_pef_signature_fields(const UblList<UblSignature>& signatures) {
  Fields fields;
  for (const auto& signature : signatures) {
    add_field(fields, "signatureId", signature.ID.value);
    add_present_field(fields, "signatureMethod", value_text(signature.SignatureMethod));
    if (signature.SignatoryParty)
      add_present_field(fields, "signatory", build_preview_party(signature.SignatoryParty.get()).name);
  }
  return fields;
}

}  // namespace vestrano::invoice_xml::pef_preview
