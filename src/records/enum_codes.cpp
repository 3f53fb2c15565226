#include "records/enum_codes.hpp"

namespace vestrano::db {

namespace {

template <class E>
Result<E> parse_labelled(std::string_view label, std::string_view text) {
  if (auto v = json::enum_from_text<E>(text)) return *v;
  return fail(AppError::message("nieznany " + std::string(label) + " w bazie danych: " +
                                std::string(text)));
}

}  // namespace

Result<ShipmentStatus> parse_order_status_from_db(std::string_view text) {
  if (auto v = json::enum_from_text<ShipmentStatus>(text)) return *v;
  return fail(AppError::message("Nieznany status w bazie danych: " + std::string(text)));
}

Result<OfferStatus> parse_offer_status_from_db(std::string_view text) {
  if (auto v = json::enum_from_text<OfferStatus>(text)) return *v;
  return fail(AppError::message("Nieznany status oferty w bazie danych: " + std::string(text)));
}

std::optional<RequiredShipmentCarrier> parse_required_shipment_carrier(std::string_view text) {
  return json::enum_from_text<RequiredShipmentCarrier>(text);
}

std::optional<InvoiceSubject> parse_invoice_subject(std::string_view text) {
  return json::enum_from_text<InvoiceSubject>(text);
}

Result<StandaloneShipmentStatus> parse_standalone_shipment_status(std::string_view text) {
  return parse_labelled<StandaloneShipmentStatus>("status przesyłki", text);
}
Result<ParcelStage> parse_parcel_stage(std::string_view text) {
  return parse_labelled<ParcelStage>("etap paczki", text);
}
Result<InvoicingMode> parse_invoicing_mode(std::string_view text) {
  return parse_labelled<InvoicingMode>("tryb wystawienia", text);
}
Result<InvoiceStatus> parse_invoice_status(std::string_view text) {
  return parse_labelled<InvoiceStatus>("status faktury", text);
}

}  // namespace vestrano::db
