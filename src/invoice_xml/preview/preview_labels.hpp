#pragma once
// The labels of the preview's information fields and groups: catalogue keys
// of the front end ("invoiceDetails.info.fields.{name}",
// "invoiceDetails.info.groups.{name}"), and the one table of the names the
// builders may use. A name is checked against the table when the program is
// compiled, so every key a preview can carry is in invoice_preview_label_keys()
// and, through the catalogue test, in both languages of the front end.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_xml/preview/preview_model.hpp"

namespace vestrano::invoice_xml {

inline constexpr std::string_view kInfoFieldKeyPrefix = "invoiceDetails.info.fields.";
inline constexpr std::string_view kInfoGroupKeyPrefix = "invoiceDetails.info.groups.";
// The label of a PEF discrepancy response, shown with the correction's reason.
inline constexpr std::string_view kCorrectionReasonKey = "invoiceDetails.paper.correction.reason";

inline constexpr std::string_view kInfoFieldNames[] = {
    // document head
    "formCode", "formVariant", "createdAt", "systemInfo", "ublVersion", "customization", "profile",
    "profileExecution", "uuid", "copy", "issueTime", "typeCode",
    // flags and references
    "fp", "tp", "exciseRefund", "deliveryNotes", "correctedNumber", "buyerReference", "orderRef", "despatchRef",
    "receiptRef", "statementRef", "originatorRef", "contractRef", "additionalRef", "projectRef",
    // accounting and currencies
    "accountingCostCode", "accountingCost", "lineCount", "paymentId", "mandateId", "pricingCurrency",
    "paymentCurrency", "paymentAlternativeCurrency", "pricingRate", "paymentRate", "paymentAlternativeRate",
    "exchangeRateBefore", "advanceRate",
    // parties
    "taxpayerPrefix", "eori", "taxpayerStatus", "gln", "buyerId", "jst", "vatGroup", "endpointId", "partyId",
    "registrationName", "companyId", "legalForm", "contactName",
    // attached documents, delivery, signature
    "documentId", "documentType", "documentDescription", "attachmentFile", "attachmentMime", "attachmentSize",
    "attachmentUri", "deliveryDate", "deliveryAddress", "deliveryLocation", "deliveryParty", "deliveryTerms",
    "specialTerms", "lossRisk", "signatureId", "signatureMethod", "signatory",
    // transaction terms and transport
    "contracts", "orders", "batches", "contractRate", "contractCurrency", "intermediary", "transportType",
    "carrier", "carrierAddress", "transportOrder", "cargo", "packaging", "transportStart", "transportEnd",
    "shipFrom", "shipVia", "shipTo",
    // the order
    "orderValue", "orderLine", "orderLineBefore",
    // new means of transport
    "nstArt425", "nstLine", "nstDate", "nstBrand", "nstModel", "nstColor", "nstRegistration", "nstYear",
    "nstMileage", "nstVin", "nstBody", "nstChassis", "nstFrame", "nstType", "nstHours", "nstHull", "nstSerial",
    // payment
    "buyerAccount",
};

inline constexpr std::string_view kInfoGroupNames[] = {
    "header", "flags", "references", "documents", "delivery", "deliveryTerms", "signature", "accounting",
    "currencies", "transaction", "transport", "order", "newTransport", "payment",
};

// The name of an information field, accepted only from the table above.
struct InfoFieldName {
  consteval InfoFieldName(const char* name) : text(name) {  // NOLINT(google-explicit-constructor)
    if (std::find(std::begin(kInfoFieldNames), std::end(kInfoFieldNames), text) == std::end(kInfoFieldNames)) {
      throw "not a preview field name";  // a compile-time error
    }
  }
  std::string_view text;
};

struct InfoGroupName {
  consteval InfoGroupName(const char* name) : text(name) {  // NOLINT(google-explicit-constructor)
    if (std::find(std::begin(kInfoGroupNames), std::end(kInfoGroupNames), text) == std::end(kInfoGroupNames)) {
      throw "not a preview group name";  // a compile-time error
    }
  }
  std::string_view text;
};

// A label with a catalogue key and no parameters.
FormText preview_label(std::string key);

// The field labelled "invoiceDetails.info.fields.{name}" with the value.
InvoicePreviewField make_invoice_info_field(InfoFieldName name, std::string value);
// The same label with one named parameter ("advanceRate" with "date",
// "orderLine" and "orderLineBefore" with "no").
InvoicePreviewField make_invoice_info_field_with_param(InfoFieldName name, std::string param_name,
                                                       std::string param_value, std::string value);
// The field labelled with the correction reason key (a PEF discrepancy response).
InvoicePreviewField make_correction_reason_field(std::string value);
// No group for an empty list; otherwise the group titled
// "invoiceDetails.info.groups.{name}" with the fields unchanged.
std::optional<InvoicePreviewGroup> make_invoice_info_group(InfoGroupName name,
                                                           std::vector<InvoicePreviewField> fields);
// Appends the group when there is one.
void add_invoice_info_group(std::vector<InvoicePreviewGroup>& groups, InfoGroupName name,
                            std::vector<InvoicePreviewField> fields);

// Every catalogue key that a preview label can carry, sorted.
std::vector<std::string> invoice_preview_label_keys();

}  // namespace vestrano::invoice_xml
