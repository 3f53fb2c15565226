#pragma once
// Records of what a sending account offers before a parcel is sent: the
// services of its couriers and, for one service, its form (routes, parcel
// input, extra services with their fields, note limits, pickup and point
// choice); and the methods that can ship an order with the one to preselect.
// Written for the front end; a service option is also read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/form_text.hpp"
#include "core/json/shared_records.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::records {

template <class T>
using Present = json::Opt<T, json::OmitNone>;

// One service of a courier; `id` is what the send arguments carry as
// `serviceId` (at most 2^53 - 1, so that it fits a JSON number).
struct SendParcelServiceOption {
  std::int64_t id = 0;
  std::string name;
  Present<DeliveryWindow> delivery;
  Present<FormText> description;
  std::optional<Money> price;
  friend bool operator==(const SendParcelServiceOption&, const SendParcelServiceOption&) = default;
};
JSON_RECORD(SendParcelServiceOption, id, name, delivery, description, price)

struct SendParcelServiceGroup {
  std::string courier;
  std::vector<SendParcelServiceOption> services;
  friend bool operator==(const SendParcelServiceGroup&, const SendParcelServiceGroup&) = default;
};
JSON_RECORD(SendParcelServiceGroup, courier, services)

enum class ShipmentParcelOption { NonStandard };
JSON_ENUM(ShipmentParcelOption, (NonStandard, "nonStandard"))

// The largest parcel of a template: centimetres and kilograms.
struct ParcelLimits {
  double length = 0;
  double width = 0;
  double height = 0;
  std::optional<double> weight;
  friend bool operator==(const ParcelLimits&, const ParcelLimits&) = default;
};
JSON_RECORD(ParcelLimits, length, width, height, weight)

struct ParcelTemplate {
  std::string id;
  std::string label;
  Present<ParcelLimits> limits;
  friend bool operator==(const ParcelTemplate&, const ParcelTemplate&) = default;
};
JSON_RECORD(ParcelTemplate, id, label, limits)

struct ParcelInputTemplates {
  std::vector<ParcelTemplate> templates;
  friend bool operator==(const ParcelInputTemplates&, const ParcelInputTemplates&) = default;
};
JSON_RECORD(ParcelInputTemplates, templates)
struct ParcelInputDimensions {
  friend bool operator==(const ParcelInputDimensions&, const ParcelInputDimensions&) = default;
};
JSON_RECORD_NAMED(ParcelInputDimensions, "struct variant ParcelInput::Dimensions")
using ParcelInput = std::variant<ParcelInputTemplates, ParcelInputDimensions>;
JSON_TAGGED_UNION(ParcelInput, "kind", "templates", "dimensions")

struct ServiceParcelSpec {
  ParcelInput input;
  std::vector<ShipmentParcelType> types;
  std::uint32_t maxCount = 1;
  std::vector<ShipmentParcelOption> options;
  friend bool operator==(const ServiceParcelSpec&, const ServiceParcelSpec&) = default;
};
JSON_RECORD(ServiceParcelSpec, input, types, maxCount, options)

// The number input of a form field; a missing maximum is left out.
struct FormControlNumber {
  std::optional<double> value;
  std::optional<double> min;
  Present<double> max;
  std::optional<double> step;
  friend bool operator==(const FormControlNumber&, const FormControlNumber&) = default;
};
JSON_RECORD(FormControlNumber, value, min, max, step)
using FormControl = std::variant<FormControlNumber>;
JSON_TAGGED_UNION(FormControl, "kind", "number")

struct ServiceField {
  std::string key;
  FormText label;
  json::Def<bool, json::OmitFalse> required;
  FormControl control;
  friend bool operator==(const ServiceField&, const ServiceField&) = default;
};
JSON_RECORD(ServiceField, key, label, required, control)

struct SendParcelExtraOption {
  SendParcelExtraKind id = SendParcelExtraKind::Cod;
  std::vector<ServiceField> fields;
  friend bool operator==(const SendParcelExtraOption&, const SendParcelExtraOption&) = default;
};
JSON_RECORD(SendParcelExtraOption, id, fields)

// The longest note of each kind a service takes; none: not taken.
struct CarrierNotesLimits {
  std::optional<std::uint32_t> contents;
  std::optional<std::uint32_t> labelText;
  std::optional<std::uint32_t> courierInstruction;
  friend bool operator==(const CarrierNotesLimits&, const CarrierNotesLimits&) = default;
};
JSON_RECORD(CarrierNotesLimits, contents, labelText, courierInstruction)

enum class PickupMode { DropOff, Optional, Required, Separate, Regular };
JSON_ENUM(PickupMode, (DropOff, "dropOff"), (Optional, "optional"), (Required, "required"), (Separate, "separate"),
          (Regular, "regular"))
enum class PointSource { Map, Search, Code };
JSON_ENUM(PointSource, (Map, "map"), (Search, "search"), (Code, "code"))

struct SendParcelServiceDetails {
  std::vector<ShipmentRoute> routes;
  ServiceParcelSpec parcels;
  std::vector<SendParcelExtraOption> extras;
  CarrierNotesLimits texts;
  PickupMode pickup = PickupMode::DropOff;
  std::optional<PointSource> points;  // none: the point's code is typed
  friend bool operator==(const SendParcelServiceDetails&, const SendParcelServiceDetails&) = default;
};
JSON_RECORD(SendParcelServiceDetails, routes, parcels, extras, texts, pickup, points)

// The send form of an Allegro order shipped under the carrier contract that
// Allegro proposes for it: its one service in place of the routes.
struct AllegroProposalSendOptions {
  std::vector<SendParcelServiceOption> services;
  ServiceParcelSpec parcels;
  std::vector<SendParcelExtraOption> extras;
  CarrierNotesLimits texts;
  PickupMode pickup = PickupMode::DropOff;
  std::optional<PointSource> points;
  friend bool operator==(const AllegroProposalSendOptions&, const AllegroProposalSendOptions&) = default;
};
JSON_RECORD(AllegroProposalSendOptions, services, parcels, extras, texts, pickup, points)

// The planned parcel of a courier pickup date question; every member is
// required, and null stands for none of them.
struct SendParcelPickupDatesParams {
  ShipmentChannel channel;
  std::int64_t serviceId = 0;
  ShipmentRoute route;
  SendParcelPlace origin;
  SendParcelPlace destination;
  std::int64_t parcelCount = 0;
  SendParcelCarrierNotes notes;
  ShipmentSender sender;
  friend bool operator==(const SendParcelPickupDatesParams&, const SendParcelPickupDatesParams&) = default;
};
JSON_RECORD(SendParcelPickupDatesParams, channel, serviceId, route, origin, destination, parcelCount, notes, sender)

// One way to ship an order: the marketplace's own programme (the order's
// account) or a courier-integration account; `id` is that account's id.
struct OrderShipmentMethod {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> logo;  // always null for now
  ShipmentChannel channel;
  friend bool operator==(const OrderShipmentMethod&, const OrderShipmentMethod&) = default;
};
JSON_RECORD(OrderShipmentMethod, id, name, logo, channel)

struct OrderShipmentOptions {
  std::vector<OrderShipmentMethod> methods;
  std::optional<std::int64_t> suggested;
  friend bool operator==(const OrderShipmentOptions&, const OrderShipmentOptions&) = default;
};
JSON_RECORD(OrderShipmentOptions, methods, suggested)

// The parcel an order suggests: kilograms and centimetres, each none when the
// order does not tell it.
struct ParcelEstimate {
  std::optional<double> weight;
  std::optional<double> length;
  std::optional<double> width;
  std::optional<double> height;
  friend bool operator==(const ParcelEstimate&, const ParcelEstimate&) = default;
};
JSON_RECORD(ParcelEstimate, weight, length, width, height)

// The owner's default parcel.
struct ParcelMeasures {
  double weight = 2;
  double length = 30;
  double width = 20;
  double height = 10;
  friend bool operator==(const ParcelMeasures&, const ParcelMeasures&) = default;
};
JSON_RECORD(ParcelMeasures, weight, length, width, height)

// The shipping form of one method for one order.
struct OrderShipmentOptionDetails {
  ShipmentRoute route;
  std::vector<SendParcelServiceOption> services;
  ServiceParcelSpec parcels;
  std::vector<SendParcelExtraOption> extras;
  CarrierNotesLimits texts;
  ParcelEstimate estimatedParcel;
  ParcelMeasures defaultParcel;
  friend bool operator==(const OrderShipmentOptionDetails&, const OrderShipmentOptionDetails&) = default;
};
JSON_RECORD(OrderShipmentOptionDetails, route, services, parcels, extras, texts, estimatedParcel, defaultParcel)

}  // namespace vestrano::records

// Written by the commands and read back by their tests: compiled once, in
// orchestrators/orders/order_details/shipping_option_records.cpp.
JSON_EXTERN(vestrano::records::SendParcelServiceOption);
JSON_EXTERN(std::vector<vestrano::records::SendParcelServiceGroup>);
JSON_EXTERN(vestrano::records::SendParcelServiceDetails);
JSON_EXTERN(vestrano::records::AllegroProposalSendOptions);
JSON_EXTERN(vestrano::records::OrderShipmentOptions);
JSON_EXTERN(vestrano::records::OrderShipmentOptionDetails);
