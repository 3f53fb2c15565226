#pragma once
// Stored enumerations: closed lists kept as lower-case text codes, converted
// both ways by exact, case-sensitive match.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

enum class ShipmentStatus : std::uint8_t { Unpaid, ToShip, Shipped, Cancelled };
enum class OfferStatus : std::uint8_t { Active, OnHold, SoldOut, Draft, Rejected, SyncError, Ended };
enum class RequiredShipmentCarrier : std::uint8_t {
  InpostPaczkomat, InpostKurier, DpdClassic, DpdPickup, DhlParcel, DhlPop, OrlenPaczka,
  PocztaPolska, PocztaPolskaPunkt, GlsKurier, UpsStandard, FedexKurier, AllegroOne,
};
enum class StandaloneShipmentStatus : std::uint8_t {
  Sent, InTransit, ReadyForPickup, Delivered, Problem, Cancelled,
};
enum class ParcelStage : std::uint8_t { Created, Sent, InTransit, ReadyForPickup, Delivered };
enum class InvoicingMode : std::uint8_t { Online, Offline };
enum class InvoiceStatus : std::uint8_t { Draft, Pending, Processing, Accepted, Rejected };
enum class InvoiceSubject : std::uint8_t { Sales, Purchases, Other };

std::string_view code(ShipmentStatus v);
std::string_view code(OfferStatus v);
std::string_view code(RequiredShipmentCarrier v);
std::string_view code(StandaloneShipmentStatus v);
std::string_view code(ParcelStage v);
std::string_view code(InvoicingMode v);
std::string_view code(InvoiceStatus v);
std::string_view code(InvoiceSubject v);

// "Nieznany status w bazie danych: " and the code.
Result<ShipmentStatus> parse_order_status_from_db(std::string_view text);
// "Nieznany status oferty w bazie danych: " and the code.
Result<OfferStatus> parse_offer_status_from_db(std::string_view text);
// An unknown code is absent.
std::optional<RequiredShipmentCarrier> parse_required_shipment_carrier(std::string_view text);
std::optional<InvoiceSubject> parse_invoice_subject(std::string_view text);
// "nieznany <label> w bazie danych: " and the code; as a conversion error of
// the row when read from a column.
Result<StandaloneShipmentStatus> parse_standalone_shipment_status(std::string_view text);
Result<ParcelStage> parse_parcel_stage(std::string_view text);
Result<InvoicingMode> parse_invoicing_mode(std::string_view text);
Result<InvoiceStatus> parse_invoice_status(std::string_view text);

// Column reads: a non-Text value gives the row's invalid-type failure,
// invalid UTF-8 the conversion failure, an unknown code the message above.
Result<StandaloneShipmentStatus> column_standalone_shipment_status(const Row& row, int index);
Result<ParcelStage> column_parcel_stage(const Row& row, int index);

// The orders page's condition builders: a condition text and its bound value.
struct ConditionList {
  std::vector<std::string> conditions;
  std::vector<std::string> values;  // bound as text, in order
};
void add_status_condition(ConditionList& list, std::optional<ShipmentStatus> status);
void add_courier_condition(ConditionList& list, std::optional<std::string> courier);

}  // namespace vestrano::db
