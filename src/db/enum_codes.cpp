#include "db/enum_codes.hpp"

namespace vestrano::db {

namespace {

template <class E, std::size_t N>
std::optional<E> find_code(const std::array<std::string_view, N>& codes, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (codes[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

constexpr std::array<std::string_view, 4> kShipmentStatus{"unpaid", "to-ship", "shipped", "cancelled"};
constexpr std::array<std::string_view, 7> kOfferStatus{"active", "on-hold", "sold-out", "draft",
                                                       "rejected", "sync-error", "ended"};
constexpr std::array<std::string_view, 13> kRequiredCarrier{
    "inpost_paczkomat", "inpost_kurier", "dpd_classic", "dpd_pickup", "dhl_parcel",
    "dhl_pop", "orlen_paczka", "poczta_polska", "poczta_polska_punkt", "gls_kurier",
    "ups_standard", "fedex_kurier", "allegro_one"};
constexpr std::array<std::string_view, 6> kStandaloneStatus{"sent", "in-transit", "ready-for-pickup",
                                                            "delivered", "problem", "cancelled"};
constexpr std::array<std::string_view, 5> kParcelStage{"created", "sent", "in-transit",
                                                       "ready-for-pickup", "delivered"};
constexpr std::array<std::string_view, 2> kInvoicingMode{"online", "offline"};
constexpr std::array<std::string_view, 5> kInvoiceStatus{"draft", "pending", "processing",
                                                         "accepted", "rejected"};
constexpr std::array<std::string_view, 3> kInvoiceSubject{"sales", "purchases", "other"};

template <class E, std::size_t N>
Result<E> parse_labelled(const std::array<std::string_view, N>& codes, std::string_view label,
                         std::string_view text) {
  if (auto v = find_code<E>(codes, text)) return *v;
  return fail(AppError::message("nieznany " + std::string(label) + " w bazie danych: " +
                                std::string(text)));
}

template <class E, class Parse>
Result<E> column_code(const Row& row, int index, Parse parse) {
  if (row.storage_class(index) != "Text") {
    auto checked = row.column_text(index);  // index check first, then the type
    if (!checked) return fail(checked.error());
    return fail(row.wrong_type(index));
  }
  auto text = row.column_text(index);
  if (!text) return fail(text.error());
  auto value = parse(*text);
  if (!value)
    return fail(row_failure(RowFailure::Conversion, value.error().text()));
  return *value;
}

}  // namespace

std::string_view code(ShipmentStatus v) { return kShipmentStatus[static_cast<std::size_t>(v)]; }
std::string_view code(OfferStatus v) { return kOfferStatus[static_cast<std::size_t>(v)]; }
std::string_view code(RequiredShipmentCarrier v) { return kRequiredCarrier[static_cast<std::size_t>(v)]; }
std::string_view code(StandaloneShipmentStatus v) { return kStandaloneStatus[static_cast<std::size_t>(v)]; }
std::string_view code(ParcelStage v) { return kParcelStage[static_cast<std::size_t>(v)]; }
std::string_view code(InvoicingMode v) { return kInvoicingMode[static_cast<std::size_t>(v)]; }
std::string_view code(InvoiceStatus v) { return kInvoiceStatus[static_cast<std::size_t>(v)]; }
std::string_view code(InvoiceSubject v) { return kInvoiceSubject[static_cast<std::size_t>(v)]; }

Result<ShipmentStatus> parse_order_status_from_db(std::string_view text) {
  if (auto v = find_code<ShipmentStatus>(kShipmentStatus, text)) return *v;
  return fail(AppError::message("Nieznany status w bazie danych: " + std::string(text)));
}

Result<OfferStatus> parse_offer_status_from_db(std::string_view text) {
  if (auto v = find_code<OfferStatus>(kOfferStatus, text)) return *v;
  return fail(AppError::message("Nieznany status oferty w bazie danych: " + std::string(text)));
}

std::optional<RequiredShipmentCarrier> parse_required_shipment_carrier(std::string_view text) {
  return find_code<RequiredShipmentCarrier>(kRequiredCarrier, text);
}

std::optional<InvoiceSubject> parse_invoice_subject(std::string_view text) {
  return find_code<InvoiceSubject>(kInvoiceSubject, text);
}

Result<StandaloneShipmentStatus> parse_standalone_shipment_status(std::string_view text) {
  return parse_labelled<StandaloneShipmentStatus>(kStandaloneStatus, "status przesyłki", text);
}
Result<ParcelStage> parse_parcel_stage(std::string_view text) {
  return parse_labelled<ParcelStage>(kParcelStage, "etap paczki", text);
}
Result<InvoicingMode> parse_invoicing_mode(std::string_view text) {
  return parse_labelled<InvoicingMode>(kInvoicingMode, "tryb wystawienia", text);
}
Result<InvoiceStatus> parse_invoice_status(std::string_view text) {
  return parse_labelled<InvoiceStatus>(kInvoiceStatus, "status faktury", text);
}

Result<StandaloneShipmentStatus> column_standalone_shipment_status(const Row& row, int index) {
  return column_code<StandaloneShipmentStatus>(row, index, parse_standalone_shipment_status);
}
Result<ParcelStage> column_parcel_stage(const Row& row, int index) {
  return column_code<ParcelStage>(row, index, parse_parcel_stage);
}

void add_status_condition(ConditionList& list, std::optional<ShipmentStatus> status) {
  if (!status) return;
  list.conditions.emplace_back("o.status = ?");
  list.values.emplace_back(code(*status));
}

void add_courier_condition(ConditionList& list, std::optional<std::string> courier) {
  if (!courier) return;
  list.conditions.emplace_back("o.courier_code = ?");
  list.values.push_back(std::move(*courier));
}

}  // namespace vestrano::db
