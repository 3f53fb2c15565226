#pragma once
// One order of the owner: its details record, its manual status change, and
// the order side of the shipment tables (where it ships from, its stored
// parcels and tracking numbers, the shipments a marketplace reports, and
// marking it shipped). Writes run in their own immediate transaction; the
// business refusals are message errors whose text is the error code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "records/order_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> parse_order_id_text(std::string_view text);

Result<records::OrderDetails> load_order_details(Connection& conn, std::int64_t owner, std::int64_t order_id);

// Stores the status with its history entry; the same status writes nothing.
Status update_order_status_with_history(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                        records::ShipmentStatus status);

// The delivery service the buyer chose, by its exact code.
enum class RequiredShipmentCarrier {
  InpostPaczkomat, InpostKurier, DpdClassic, DpdPickup, DhlParcel, DhlPop, OrlenPaczka, PocztaPolska,
  PocztaPolskaPunkt, GlsKurier, UpsStandard, FedexKurier, AllegroOne,
};
std::optional<RequiredShipmentCarrier> parse_required_shipment_carrier(const std::optional<std::string>& code);

struct OrderShippingSource {
  std::string platform;  // as stored
  std::string account;
  std::optional<std::string> external_order_id;
  std::optional<std::string> customer_email;
  std::int64_t account_id = 0;
  std::optional<RequiredShipmentCarrier> required_shipment_carrier;
  std::int64_t integration_id = 0;  // the account's, as the seller's lists name it
};
Result<OrderShippingSource> read_order_shipping_source(Connection& conn, std::int64_t owner, std::int64_t order_id);

// A connected courier-integration account that may ship an order.
struct CourierIntegrationAccount {
  std::int64_t id = 0;
  std::string platform;  // as stored
  std::string account;
  std::int64_t integration_id = 0;
  friend bool operator==(const CourierIntegrationAccount&, const CourierIntegrationAccount&) = default;
};
// The integration names (lower case) that may ship for the buyer's delivery
// service, in preference order; all twelve when none is known.
std::vector<std::string_view> eligible_courier_integrations(const std::optional<RequiredShipmentCarrier>& carrier);
// The owner's connected accounts of the eligible integrations, by platform
// text, account and id; none for Allegro One, without a query.
Result<std::vector<CourierIntegrationAccount>> list_courier_integration_accounts(
    Connection& conn, std::int64_t owner, const std::optional<RequiredShipmentCarrier>& carrier);

// The owner's default parcel preset: kilograms and centimetres; 2 kg and
// 30 × 20 × 10 cm without one.
struct DefaultParcel {
  double weight = 2, length = 30, width = 20, height = 10;
};
Result<DefaultParcel> read_default_parcel_preset(Connection& conn, std::int64_t owner);

struct ShippedOrderParcel {
  std::int64_t parcel_id = 0;
  std::string tracking_number;
  std::optional<std::string> external_id;
  std::int64_t account_id = 0;
  std::string platform;
};
Result<std::vector<ShippedOrderParcel>> list_shipped_order_parcels(Connection& conn, std::int64_t owner,
                                                                   std::int64_t order_id);

struct OrderTrackingNumber {
  std::string tracking_number;
  std::string carrier;
};
Result<std::vector<OrderTrackingNumber>> list_order_tracking_numbers(Connection& conn, std::int64_t owner,
                                                                     std::int64_t order_id);

struct PlatformShipment {
  std::string tracking_number;
  std::string carrier;
  std::string service_name;
};
// Stores the shipments whose tracking number the order has not yet; returns
// how many were stored.
Result<std::uint64_t> record_order_shipment(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                            std::int64_t account_id, const std::vector<PlatformShipment>& shipments);

// Unpaid or to-ship with at least one shipment becomes shipped; shipped stays;
// cancelled is refused.
Status mark_order_shipped(Connection& conn, std::int64_t owner, std::int64_t order_id);

}  // namespace vestrano::db::orders
