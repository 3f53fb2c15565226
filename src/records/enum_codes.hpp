#pragma once
// Stored enumerations: closed lists kept as lower-case text codes, converted
// both ways by exact, case-sensitive match. Each list is one JSON_ENUM: the
// same texts serve the database and JSON records. Their column reads are in
// db/enum_columns.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"

namespace vestrano::db {

enum class ShipmentStatus : std::uint8_t { Unpaid, ToShip, Shipped, Cancelled };
JSON_ENUM(ShipmentStatus, (Unpaid, "unpaid"), (ToShip, "to-ship"), (Shipped, "shipped"), (Cancelled, "cancelled"))

enum class OfferStatus : std::uint8_t { Active, OnHold, SoldOut, Draft, Rejected, SyncError, Ended };
JSON_ENUM(OfferStatus, (Active, "active"), (OnHold, "on-hold"), (SoldOut, "sold-out"), (Draft, "draft"),
          (Rejected, "rejected"), (SyncError, "sync-error"), (Ended, "ended"))

enum class RequiredShipmentCarrier : std::uint8_t {
  InpostPaczkomat, InpostKurier, DpdClassic, DpdPickup, DhlParcel, DhlPop, OrlenPaczka,
  PocztaPolska, PocztaPolskaPunkt, GlsKurier, UpsStandard, FedexKurier, AllegroOne,
};
JSON_ENUM(RequiredShipmentCarrier, (InpostPaczkomat, "inpost_paczkomat"), (InpostKurier, "inpost_kurier"),
          (DpdClassic, "dpd_classic"), (DpdPickup, "dpd_pickup"), (DhlParcel, "dhl_parcel"), (DhlPop, "dhl_pop"),
          (OrlenPaczka, "orlen_paczka"), (PocztaPolska, "poczta_polska"), (PocztaPolskaPunkt, "poczta_polska_punkt"),
          (GlsKurier, "gls_kurier"), (UpsStandard, "ups_standard"), (FedexKurier, "fedex_kurier"),
          (AllegroOne, "allegro_one"))

enum class StandaloneShipmentStatus : std::uint8_t {
  Sent, InTransit, ReadyForPickup, Delivered, Problem, Cancelled,
};
JSON_ENUM(StandaloneShipmentStatus, (Sent, "sent"), (InTransit, "in-transit"), (ReadyForPickup, "ready-for-pickup"),
          (Delivered, "delivered"), (Problem, "problem"), (Cancelled, "cancelled"))

enum class ParcelStage : std::uint8_t { Created, Sent, InTransit, ReadyForPickup, Delivered };
JSON_ENUM(ParcelStage, (Created, "created"), (Sent, "sent"), (InTransit, "in-transit"),
          (ReadyForPickup, "ready-for-pickup"), (Delivered, "delivered"))

enum class InvoicingMode : std::uint8_t { Online, Offline };
JSON_ENUM(InvoicingMode, (Online, "online"), (Offline, "offline"))

enum class InvoiceStatus : std::uint8_t { Draft, Pending, Processing, Accepted, Rejected };
JSON_ENUM(InvoiceStatus, (Draft, "draft"), (Pending, "pending"), (Processing, "processing"), (Accepted, "accepted"),
          (Rejected, "rejected"))

enum class InvoiceSubject : std::uint8_t { Sales, Purchases, Other };
JSON_ENUM(InvoiceSubject, (Sales, "sales"), (Purchases, "purchases"), (Other, "other"))

// The stored code of a value (json::enum_text).
template <class E>
  requires json::detail::DescribedEnum<E>
std::string_view code(E value) {
  return json::enum_text(value);
}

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

}  // namespace vestrano::db
