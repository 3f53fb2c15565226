#pragma once
// Records of the InPost ShipX API (snake_case keys): organizations, services,
// shipments with their parcels, addresses, money, attributes and
// transactions, pick-up points, dispatch orders, tracking, and the request
// bodies of a new shipment, of labels and of a dispatch order. Reply records
// are read strictly (unknown keys skipped, repeated keys refused, null as
// absent for optional members, the array form accepted) and written back as
// JSON values with their present members only.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/records/inpost.hpp"

namespace vestrano::inpost_shipx {

template <class T>
using Present = json::Opt<T, json::OmitNone>;
template <class T>
using DefaultList = json::Def<std::vector<T>>;

// A single-precision number of a reply; written widened to double.
struct ShipxDecimal {
  float value = 0;
  friend bool operator==(const ShipxDecimal&, const ShipxDecimal&) = default;
};
// A single-precision number of a request; written in its shortest form
// (10 as 10.0, 0.1 as 0.1), null when not finite.
struct ShipxRequestDecimal {
  float value = 0;
  friend bool operator==(const ShipxRequestDecimal&, const ShipxRequestDecimal&) = default;
};

// One error entry of ShipX.
struct InpostShipxV1ErrorResponse {
  Present<std::int32_t> status;
  Present<std::string> error;
  Present<std::string> message;
  Present<nlohmann::json> details;
  friend bool operator==(const InpostShipxV1ErrorResponse&, const InpostShipxV1ErrorResponse&) = default;
};
JSON_RECORD(InpostShipxV1ErrorResponse, status, error, message, details)

// Parcels, addresses, money, attributes and transactions ---------------------

struct InpostShipxV1ParcelResponseDimensions {
  Present<ShipxDecimal> length;
  Present<ShipxDecimal> width;
  Present<ShipxDecimal> height;
  Present<std::string> unit;
  friend bool operator==(const InpostShipxV1ParcelResponseDimensions&,
                         const InpostShipxV1ParcelResponseDimensions&) = default;
};
JSON_RECORD(InpostShipxV1ParcelResponseDimensions, length, width, height, unit)

struct InpostShipxV1ParcelResponseWeight {
  Present<ShipxDecimal> amount;
  Present<std::string> unit;
  friend bool operator==(const InpostShipxV1ParcelResponseWeight&, const InpostShipxV1ParcelResponseWeight&) = default;
};
JSON_RECORD(InpostShipxV1ParcelResponseWeight, amount, unit)

struct InpostShipxV1ParcelResponse {
  Present<std::int32_t> id;
  Present<std::string> identify_number;
  Present<std::string> tracking_number;
  Present<bool> is_non_standard;
  Present<std::string> template_;
  Present<InpostShipxV1ParcelResponseDimensions> dimensions;
  Present<InpostShipxV1ParcelResponseWeight> weight;
  friend bool operator==(const InpostShipxV1ParcelResponse&, const InpostShipxV1ParcelResponse&) = default;
};
JSON_RECORD(InpostShipxV1ParcelResponse, id, identify_number, tracking_number, is_non_standard,
            (template_, "template"), dimensions, weight)

struct InpostShipxV1AddressResponse {
  Present<std::int32_t> id;
  Present<std::string> line1;
  Present<std::string> line2;
  Present<std::string> street;
  Present<std::string> building_number;
  Present<std::string> city;
  Present<std::string> post_code;
  Present<std::string> country_code;
  friend bool operator==(const InpostShipxV1AddressResponse&, const InpostShipxV1AddressResponse&) = default;
};
JSON_RECORD(InpostShipxV1AddressResponse, id, line1, line2, street, building_number, city, post_code, country_code)

struct InpostShipxV1MoneyDataResponse {
  Present<ShipxDecimal> amount;
  Present<std::string> currency;
  friend bool operator==(const InpostShipxV1MoneyDataResponse&, const InpostShipxV1MoneyDataResponse&) = default;
};
JSON_RECORD(InpostShipxV1MoneyDataResponse, amount, currency)

using platforms::InpostShipxV1CustomAttributesResponse;

struct InpostShipxV1ShipmentTransactionResponse {
  Present<std::int32_t> id;
  Present<std::string> status;
  Present<std::int32_t> offer_id;
  Present<InpostShipxV1ErrorResponse> details;
  Present<std::string> created_at;
  Present<std::string> updated_at;
  friend bool operator==(const InpostShipxV1ShipmentTransactionResponse&,
                         const InpostShipxV1ShipmentTransactionResponse&) = default;
};
JSON_RECORD(InpostShipxV1ShipmentTransactionResponse, id, status, offer_id, details, created_at, updated_at)

// Shipments --------------------------------------------------------------------

struct InpostShipxV1PeerResponse {
  Present<std::int32_t> id;
  Present<std::string> name;
  Present<std::string> company_name;
  Present<std::string> first_name;
  Present<std::string> last_name;
  Present<std::string> email;
  Present<std::string> phone;
  Present<InpostShipxV1AddressResponse> address;
  friend bool operator==(const InpostShipxV1PeerResponse&, const InpostShipxV1PeerResponse&) = default;
};
JSON_RECORD(InpostShipxV1PeerResponse, id, name, company_name, first_name, last_name, email, phone, address)

struct InpostShipxV1OfferResponseService {
  Present<std::int32_t> id;
  Present<std::string> name;
  Present<std::string> description;
  friend bool operator==(const InpostShipxV1OfferResponseService&, const InpostShipxV1OfferResponseService&) = default;
};
JSON_RECORD(InpostShipxV1OfferResponseService, id, name, description)

struct InpostShipxV1OfferResponse {
  Present<std::int32_t> id;
  Present<std::string> status;
  Present<std::string> expires_at;
  Present<ShipxDecimal> rate;
  Present<std::string> currency;
  Present<std::vector<std::string>> additional_services;
  Present<InpostShipxV1OfferResponseService> service;
  Present<InpostShipxV1OfferResponseService> carrier;
  Present<std::vector<InpostShipxV1ErrorResponse>> unavailability_reasons;
  friend bool operator==(const InpostShipxV1OfferResponse&, const InpostShipxV1OfferResponse&) = default;
};
JSON_RECORD(InpostShipxV1OfferResponse, id, status, expires_at, rate, currency, additional_services, service, carrier,
            unavailability_reasons)

struct InpostShipxV1GetShipmentResponse {
  Present<std::string> href;
  Present<std::int32_t> id;
  Present<std::string> status;
  Present<std::string> tracking_number;
  Present<std::string> return_tracking_number;
  Present<std::string> service;
  Present<std::string> reference;
  Present<bool> is_return;
  Present<std::int32_t> application_id;
  Present<std::int32_t> created_by_id;
  Present<std::string> external_customer_id;
  Present<std::string> sending_method;
  Present<bool> end_of_week_collection;
  Present<std::string> comments;
  Present<std::string> mpk;
  Present<std::string> commercial_product_identifier;
  Present<std::vector<std::string>> additional_services;
  Present<InpostShipxV1CustomAttributesResponse> custom_attributes;
  Present<InpostShipxV1MoneyDataResponse> cod;
  Present<InpostShipxV1MoneyDataResponse> insurance;
  Present<InpostShipxV1PeerResponse> sender;
  Present<InpostShipxV1PeerResponse> receiver;
  Present<InpostShipxV1OfferResponse> selected_offer;
  Present<std::vector<InpostShipxV1OfferResponse>> offers;
  Present<std::vector<InpostShipxV1ShipmentTransactionResponse>> transactions;
  Present<std::vector<InpostShipxV1ParcelResponse>> parcels;
  Present<std::string> created_at;
  Present<std::string> updated_at;
  friend bool operator==(const InpostShipxV1GetShipmentResponse&, const InpostShipxV1GetShipmentResponse&) = default;
};
#define VESTRANO_SHIPX_SHIPMENT_MEMBERS                                                                           \
  href, id, status, tracking_number, return_tracking_number, service, reference, is_return, application_id,       \
      created_by_id, external_customer_id, sending_method, end_of_week_collection, comments, mpk,                  \
      commercial_product_identifier, additional_services, custom_attributes, cod, insurance, sender, receiver,     \
      selected_offer, offers, transactions, parcels, created_at, updated_at
JSON_RECORD(InpostShipxV1GetShipmentResponse, VESTRANO_SHIPX_SHIPMENT_MEMBERS)

// The reply to a new shipment: the members of a fetched shipment.
struct InpostShipxV1CreateShipmentResponse : InpostShipxV1GetShipmentResponse {};
JSON_RECORD(InpostShipxV1CreateShipmentResponse, VESTRANO_SHIPX_SHIPMENT_MEMBERS)
#undef VESTRANO_SHIPX_SHIPMENT_MEMBERS

struct InpostShipxV1ListShipmentsResponse {
  Present<std::string> href;
  Present<std::int32_t> count;
  Present<std::int32_t> page;
  Present<std::int32_t> per_page;
  Present<std::vector<InpostShipxV1GetShipmentResponse>> items;
};
JSON_RECORD(InpostShipxV1ListShipmentsResponse, href, count, page, per_page, items)

// Organizations and services ---------------------------------------------------

struct InpostShipxV1Organization {
  std::int64_t id = 0;
  std::optional<std::int64_t> owner_id;
  std::optional<std::string> name;
  std::optional<std::string> tax_id;
  std::optional<std::string> bank_account_number;
  DefaultList<std::string> carriers;
  DefaultList<std::string> services;
  std::optional<InpostShipxV1AddressResponse> address;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
JSON_RECORD(InpostShipxV1Organization, id, owner_id, name, tax_id, bank_account_number, carriers, services, address,
            created_at, updated_at)

struct InpostShipxV1ListOrganizationsResponse {
  std::optional<std::string> href;
  std::optional<std::int64_t> count;
  std::optional<std::int64_t> page;
  std::optional<std::int64_t> per_page;
  DefaultList<InpostShipxV1Organization> items;
};
JSON_RECORD(InpostShipxV1ListOrganizationsResponse, href, count, page, per_page, items)

struct InpostShipxV1AdditionalService {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
};
JSON_RECORD(InpostShipxV1AdditionalService, id, name, description)

struct InpostShipxV1Service {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  DefaultList<InpostShipxV1AdditionalService> additional_services;
};
JSON_RECORD(InpostShipxV1Service, id, name, description, additional_services)

struct InpostShipxV1ListServicesPaged {
  std::vector<InpostShipxV1Service> items;
};
VJ_DETAIL_RECORD(InpostShipxV1ListServicesPaged, "struct variant InpostShipxV1ListServicesResponse::Paged", false,
                 items)

// A bare array of services (Plain) or a page object with `items` (Paged).
struct InpostShipxV1ListServicesResponse : std::variant<std::vector<InpostShipxV1Service>, InpostShipxV1ListServicesPaged> {
  using variant::variant;
  const std::vector<InpostShipxV1Service>& services() const;
};
JSON_UNTAGGED_UNION(InpostShipxV1ListServicesResponse)

// Pick-up points -----------------------------------------------------------------

struct InpostShipxV1PointLocation {
  double latitude = 0;
  double longitude = 0;
};
JSON_RECORD(InpostShipxV1PointLocation, latitude, longitude)

// Two display lines; `line1` is also read from `line_1`, `line2` from `line_2`.
struct InpostShipxV1PointAddress {
  std::optional<std::string> line1;
  std::optional<std::string> line2;
};

struct InpostShipxV1PointAddressDetails {
  std::optional<std::string> city;
  std::optional<std::string> province;
  std::optional<std::string> post_code;
  std::optional<std::string> street;
  std::optional<std::string> building_number;
  std::optional<std::string> flat_number;
};
JSON_RECORD(InpostShipxV1PointAddressDetails, city, province, post_code, street, building_number, flat_number)

struct InpostShipxV1Point {
  std::string name;
  DefaultList<std::string> type;
  std::optional<std::string> status;
  std::optional<InpostShipxV1PointLocation> location;
  std::optional<std::string> location_description;
  std::optional<std::string> opening_hours;
  std::optional<InpostShipxV1PointAddress> address;
  std::optional<InpostShipxV1PointAddressDetails> address_details;
  std::optional<std::int64_t> distance;
  DefaultList<std::string> functions;
};
JSON_RECORD(InpostShipxV1Point, name, type, status, location, location_description, opening_hours, address,
            address_details, distance, functions)

struct InpostShipxV1ListPointsResponse {
  std::optional<std::string> href;
  std::optional<std::int64_t> count;
  std::optional<std::int64_t> page;
  std::optional<std::int64_t> per_page;
  DefaultList<InpostShipxV1Point> items;
};
JSON_RECORD(InpostShipxV1ListPointsResponse, href, count, page, per_page, items)

// Dispatch orders --------------------------------------------------------------------

struct InpostShipxV1AddressRequest {
  Present<std::int32_t> id;
  Present<std::string> line1;
  Present<std::string> line2;
  Present<std::string> street;
  Present<std::string> building_number;
  Present<std::string> city;
  Present<std::string> post_code;
  Present<std::string> country_code;
};
JSON_RECORD(InpostShipxV1AddressRequest, id, line1, line2, street, building_number, city, post_code, country_code)

struct InpostShipxV1DispatchOrderRequest {
  std::vector<std::int64_t> shipments;
  Present<std::string> name;
  Present<std::string> phone;
  Present<std::string> email;
  InpostShipxV1AddressRequest address;
};
JSON_RECORD(InpostShipxV1DispatchOrderRequest, shipments, name, phone, email, address)

struct InpostShipxV1DispatchOrderShipment {
  std::int64_t id = 0;
};
JSON_RECORD(InpostShipxV1DispatchOrderShipment, id)

struct InpostShipxV1DispatchOrderResponse {
  std::int64_t id = 0;
  std::optional<std::string> status;
  std::optional<std::string> external_id;
  std::optional<std::string> created_at;
  DefaultList<InpostShipxV1DispatchOrderShipment> shipments;
  std::optional<nlohmann::json> errors;
};
JSON_RECORD(InpostShipxV1DispatchOrderResponse, id, status, external_id, created_at, shipments, errors)

// New shipments and labels (written only) -------------------------------------------

enum class InpostShipxV1ServiceCode {
  InpostLockerStandard, InpostLockerEconomy, InpostCourierPalette, InpostCourierStandard, InpostCourierExpress1000,
  InpostCourierExpress1200, InpostCourierExpress1700, InpostLockerAllegro, InpostCourierAllegro, InpostLetterAllegro,
  InpostLockerPassThru, InpostCourierC2c, InpostLockerAllegroSmart, InpostLockerStandardSmart, InpostCourierAlcohol,
};
JSON_ENUM(InpostShipxV1ServiceCode, (InpostLockerStandard, "inpost_locker_standard"),
          (InpostLockerEconomy, "inpost_locker_economy"), (InpostCourierPalette, "inpost_courier_palette"),
          (InpostCourierStandard, "inpost_courier_standard"), (InpostCourierExpress1000, "inpost_courier_express_1000"),
          (InpostCourierExpress1200, "inpost_courier_express_1200"),
          (InpostCourierExpress1700, "inpost_courier_express_1700"), (InpostLockerAllegro, "inpost_locker_allegro"),
          (InpostCourierAllegro, "inpost_courier_allegro"), (InpostLetterAllegro, "inpost_letter_allegro"),
          (InpostLockerPassThru, "inpost_locker_pass_thru"), (InpostCourierC2c, "inpost_courier_c2c"),
          (InpostLockerAllegroSmart, "inpost_locker_allegro_smart"),
          (InpostLockerStandardSmart, "inpost_locker_standard_smart"), (InpostCourierAlcohol, "inpost_courier_alcohol"))

enum class InpostShipxV1AdditionalServiceCode {
  Insurance, Cod, Labelless, EndOfWeekCollection, Sms, Email, Rod, Saturday, Dor1720, Forhour9, Forhour10, Forhour11,
  Forhour12, Forhour13, Forhour14, Forhour15, Forhour16, Forhour17,
};
JSON_ENUM(InpostShipxV1AdditionalServiceCode, (Insurance, "insurance"), (Cod, "cod"), (Labelless, "labelless"),
          (EndOfWeekCollection, "end_of_week_collection"), (Sms, "sms"), (Email, "email"), (Rod, "rod"),
          (Saturday, "saturday"), (Dor1720, "dor1720"), (Forhour9, "forhour_9"), (Forhour10, "forhour_10"),
          (Forhour11, "forhour_11"), (Forhour12, "forhour_12"), (Forhour13, "forhour_13"), (Forhour14, "forhour_14"),
          (Forhour15, "forhour_15"), (Forhour16, "forhour_16"), (Forhour17, "forhour_17"))

enum class InpostShipxV1LabelFormat { Pdf, Zpl, Epl };
JSON_ENUM(InpostShipxV1LabelFormat, (Pdf, "pdf"), (Zpl, "zpl"), (Epl, "epl"))

struct InpostShipxV1ParcelRequestDimensions {
  Present<ShipxRequestDecimal> length;
  Present<ShipxRequestDecimal> width;
  Present<ShipxRequestDecimal> height;
  Present<std::string> unit;
};
JSON_RECORD(InpostShipxV1ParcelRequestDimensions, length, width, height, unit)

struct InpostShipxV1ParcelRequestWeight {
  Present<ShipxRequestDecimal> amount;
  Present<std::string> unit;
};
JSON_RECORD(InpostShipxV1ParcelRequestWeight, amount, unit)

struct InpostShipxV1MoneyDataRequest {
  Present<ShipxRequestDecimal> amount;
  Present<std::string> currency;
};
JSON_RECORD(InpostShipxV1MoneyDataRequest, amount, currency)

struct InpostShipxV1ParcelRequest {
  Present<std::int32_t> id;
  Present<std::string> identify_number;
  Present<bool> is_non_standard;
  Present<std::string> template_;
  Present<InpostShipxV1ParcelRequestDimensions> dimensions;
  Present<InpostShipxV1ParcelRequestWeight> weight;
};
JSON_RECORD(InpostShipxV1ParcelRequest, id, identify_number, is_non_standard, (template_, "template"), dimensions,
            weight)

struct InpostShipxV1PeerRequest {
  Present<std::int32_t> id;
  Present<std::string> name;
  Present<std::string> company_name;
  Present<std::string> first_name;
  Present<std::string> last_name;
  Present<std::string> email;
  Present<std::string> phone;
  Present<InpostShipxV1AddressRequest> address;
};
JSON_RECORD(InpostShipxV1PeerRequest, id, name, company_name, first_name, last_name, email, phone, address)

struct InpostShipxV1CustomAttributesRequest {
  Present<std::string> target_point;
  Present<std::string> sending_method;
  Present<std::string> dropoff_point;
  Present<std::string> allegro_transaction_id;
  Present<std::string> allegro_user_id;
};
JSON_RECORD(InpostShipxV1CustomAttributesRequest, target_point, sending_method, dropoff_point, allegro_transaction_id,
            allegro_user_id)

struct InpostShipxV1ParentOrderRequest {
  Present<std::string> id;
  Present<std::string> origin;
  Present<std::string> value;
};
JSON_RECORD(InpostShipxV1ParentOrderRequest, id, origin, value)

struct InpostShipxV1CreateShipmentRequest {
  Present<std::string> id;
  Present<std::string> identify_number;
  Present<InpostShipxV1ServiceCode> service;
  Present<std::string> tracking_number;
  Present<std::string> reference;
  Present<std::string> external_customer_id;
  Present<std::string> mpk;
  Present<std::string> comments;
  Present<bool> is_return;
  Present<bool> end_of_week_collection;
  Present<bool> only_choice_of_offer;
  Present<InpostShipxV1LabelFormat> label_format;
  Present<std::string> commercial_product_identifier;
  Present<std::string> delivery_area;
  Present<std::vector<InpostShipxV1AdditionalServiceCode>> additional_services;
  Present<InpostShipxV1MoneyDataRequest> cod;
  Present<InpostShipxV1MoneyDataRequest> insurance;
  Present<InpostShipxV1CustomAttributesRequest> custom_attributes;
  std::vector<InpostShipxV1ParcelRequest> parcels;
  InpostShipxV1PeerRequest receiver;
  Present<InpostShipxV1PeerRequest> sender;
  Present<std::vector<InpostShipxV1ParentOrderRequest>> parent_order;
};
JSON_RECORD(InpostShipxV1CreateShipmentRequest, id, identify_number, service, tracking_number, reference,
            external_customer_id, mpk, comments, is_return, end_of_week_collection, only_choice_of_offer, label_format,
            commercial_product_identifier, delivery_area, additional_services, cod, insurance, custom_attributes,
            parcels, receiver, sender, parent_order)

struct InpostShipxV1LabelsRequest {
  std::string type = "normal";
  std::string format = "Pdf";
  std::vector<std::int64_t> shipment_ids;
};
JSON_RECORD(InpostShipxV1LabelsRequest, type, format, shipment_ids)

// Tracking -------------------------------------------------------------------------

struct InpostShipxV1TrackingDetail {
  std::optional<std::string> status;
  std::optional<std::string> origin_status;
  std::optional<std::string> agency;
  std::optional<std::string> datetime;
};
JSON_RECORD(InpostShipxV1TrackingDetail, status, origin_status, agency, datetime)

struct InpostShipxV1TrackingResponse {
  std::string tracking_number;
  std::optional<std::string> type;
  std::optional<std::string> service;
  std::optional<std::string> status;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  DefaultList<InpostShipxV1TrackingDetail> tracking_details;
  DefaultList<std::string> expected_flow;
};
JSON_RECORD(InpostShipxV1TrackingResponse, tracking_number, type, service, status, created_at, updated_at,
            tracking_details, expected_flow)

}  // namespace vestrano::inpost_shipx

namespace vestrano::json {
template <>
struct Codec<inpost_shipx::ShipxDecimal> {
  static bool read(Reader& r, inpost_shipx::ShipxDecimal& out);
  static void write(Writer& w, const inpost_shipx::ShipxDecimal& v) { w.number(static_cast<double>(v.value)); }
};
template <>
struct Codec<inpost_shipx::ShipxRequestDecimal> {
  static void write(Writer& w, const inpost_shipx::ShipxRequestDecimal& v);
};
template <>
struct Codec<inpost_shipx::InpostShipxV1PointAddress> {
  static bool read(Reader& r, inpost_shipx::InpostShipxV1PointAddress& out);
  static void write(Writer& w, const inpost_shipx::InpostShipxV1PointAddress& v);
};
}  // namespace vestrano::json

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::inpost_shipx::InpostShipxV1GetShipmentResponse);
