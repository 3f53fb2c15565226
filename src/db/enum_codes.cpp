/*
 * Turns stored text codes into enumerators by an exact lookup in json::enum_from_text, and gives a
 * miss back either as a Polish message quoting the text or as an empty optional. The column
 * readers add a storage class check before the same parsers and recast their message as a row
 * failure. The condition builders collect SQL conditions and their values in two lists that must
 * stay in step.
 */
#include "db/enum_codes.hpp"

#include "db/columns.hpp"

namespace vestrano::db {

namespace {

// The label lands in the middle of the message: "status faktury" with the text "abc" gives
// "nieznany status faktury w bazie danych: abc".
template <class E>
Result<E> parse_labelled(std::string_view label, std::string_view text) {
  if (auto v = json::enum_from_text<E>(text)) return *v;
  return fail(AppError::message("nieznany " + std::string(label) + " w bazie danych: " +
                                std::string(text)));
}

template <class E, class Parse>
Result<E> column_code(const Row& row, int index, Parse parse) {
  // A number or NULL is refused here by its storage class, so it cannot reach the parser and come
  // out as an unknown code.
  if (row.storage_class(index) != "Text") {
    auto checked = row.column_text(index);  // index check first, then the type
    if (!checked) return fail(checked.error());
    return fail(row.wrong_type(index));
  }
  auto text = row.column_text(index);
  if (!text) return fail(text.error());
  auto value = parse(*text);
  // The parser's wording survives, but as a conversion failure of the row instead of a plain
  // message.
  if (!value)
    return fail(row_failure(RowFailure::Conversion, value.error().text()));
  return *value;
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

// A miss carries no message here, so the caller decides whether an unknown code is an error or
// simply no value.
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

Result<StandaloneShipmentStatus> column_standalone_shipment_status(const Row& row, int index) {
  return column_code<StandaloneShipmentStatus>(row, index, parse_standalone_shipment_status);
}
Result<ParcelStage> column_parcel_stage(const Row& row, int index) {
  return column_code<ParcelStage>(row, index, parse_parcel_stage);
}
Status read_column(const Row& row, int index, StandaloneShipmentStatus& out) {
  return detail::assign_column(column_standalone_shipment_status(row, index), out);
}
Status read_column(const Row& row, int index, ParcelStage& out) {
  return detail::assign_column(column_parcel_stage(row, index), out);
}

// One placeholder goes with one value, so the nth "?" belongs to values[n]. Adding a status and
// then a courier gives "o.status = ?", "o.courier_code = ?" with their values in that order. The
// query must name the table o.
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
