#pragma once
// The inputs of an order's invoice (the buyer, the VAT choices, the issue
// mode), a seller to save, the starting point of a correction, and the codes
// of an invoice row's issue mode. The inputs are only read, from a command's
// parsed arguments; the correction source is only written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/expected.hpp"
#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_values.hpp"
#include "invoice_xml/drafts/fa3_draft.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"

namespace vestrano::invoice_xml::drafts {

struct OrderInvoiceBuyerAddress {
  std::string name;
  std::string street;
  std::string postalCode;
  std::string city;
  std::string country;
  friend bool operator==(const OrderInvoiceBuyerAddress&, const OrderInvoiceBuyerAddress&) = default;
};
JSON_RECORD(OrderInvoiceBuyerAddress, name, street, postalCode, city, country)

struct OrderInvoiceBuyer {
  std::optional<std::string> company;
  std::optional<std::string> taxId;  // as typed by the user
  OrderInvoiceBuyerAddress address;
  friend bool operator==(const OrderInvoiceBuyer&, const OrderInvoiceBuyer&) = default;
};
JSON_RECORD(OrderInvoiceBuyer, company, taxId, address)

struct OrderInvoiceLineVat {
  std::string offerId;
  std::string rate;
  std::optional<DraftDecimal> ossPercent;  // for the rate "oss"
  friend bool operator==(const OrderInvoiceLineVat&, const OrderInvoiceLineVat&) = default;
};
JSON_RECORD(OrderInvoiceLineVat, offerId, rate, ossPercent)

struct OrderInvoiceRate {
  std::string rate;
  std::optional<DraftDecimal> ossPercent;
  friend bool operator==(const OrderInvoiceRate&, const OrderInvoiceRate&) = default;
};
JSON_RECORD(OrderInvoiceRate, rate, ossPercent)

struct OrderInvoiceExemption {
  DraftExemptionBasis basis = DraftExemptionBasis::Act;
  std::string text;
  friend bool operator==(const OrderInvoiceExemption&, const OrderInvoiceExemption&) = default;
};
JSON_RECORD(OrderInvoiceExemption, basis, text)

struct OrderInvoiceVat {
  std::vector<OrderInvoiceLineVat> lines;
  std::optional<OrderInvoiceRate> delivery;
  std::optional<OrderInvoiceExemption> exemption;
  json::Def<bool> splitPayment{false};
  friend bool operator==(const OrderInvoiceVat&, const OrderInvoiceVat&) = default;
};
JSON_RECORD(OrderInvoiceVat, lines, delivery, exemption, splitPayment)

enum class OrderInvoiceMode : std::uint8_t { Online, Offline };
JSON_ENUM(OrderInvoiceMode, (Online, "online"), (Offline, "offline"))

struct InvoiceSellerInput {
  std::optional<std::int64_t> id;  // none: a new seller
  std::string nip;
  std::string name;
  std::string street;
  std::string postalCode;
  std::string city;
  json::Def<bool> cashMethod{false};
  friend bool operator==(const InvoiceSellerInput&, const InvoiceSellerInput&) = default;
};
JSON_RECORD(InvoiceSellerInput, id, nip, name, street, postalCode, city, cashMethod)

// The result of get_invoice_correction_source.
struct InvoiceCorrectionSource {
  std::int64_t accountId = 0;
  std::string invoiceId;
  Fa3DraftKind kind = Fa3DraftKind::Kor;
  DraftInvoiceReference corrected;
  InvoiceDraft original;
  friend bool operator==(const InvoiceCorrectionSource&, const InvoiceCorrectionSource&) = default;
};
JSON_RECORD(InvoiceCorrectionSource, accountId, invoiceId, kind, corrected, original)

// Column invoicing_mode of an invoice row.
enum class InvoicingMode : std::uint8_t { Online, Offline };
JSON_ENUM(InvoicingMode, (Online, "online"), (Offline, "offline"))

// A stored code; any other text fails with
// "nieznany tryb wystawienia w bazie danych: <text>".
Expected<InvoicingMode, std::string> parse_stored_invoicing_mode(std::string_view text);

}  // namespace vestrano::invoice_xml::drafts

JSON_EXTERN(vestrano::invoice_xml::drafts::OrderInvoiceBuyer);
JSON_EXTERN(vestrano::invoice_xml::drafts::OrderInvoiceVat);
JSON_EXTERN(vestrano::invoice_xml::drafts::OrderInvoiceMode);
JSON_EXTERN(vestrano::invoice_xml::drafts::InvoiceSellerInput);
JSON_EXTERN(vestrano::invoice_xml::drafts::InvoiceCorrectionSource);
