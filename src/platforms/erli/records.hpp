/*
 * Defines the plain structs and enums that Erli's JSON is read into and written from. Apart from
 * the two untagged unions and the two types with a hand-written Codec at the end, each struct is
 * followed by a JSON_RECORD line listing its members, and each enum by a JSON_ENUM line pairing
 * enumerators with texts. A change to a type therefore needs the matching change in its macro
 * line. The structs check nothing themselves: units, limits and method codes are dealt with in
 * shipping.cpp.
 */
#pragma once
// Records of the Erli shop API: orders with their buyer, delivery, lines,
// returns and tracking; parcels and shipping methods; the error bodies.
// Member names are the JSON keys. Every record here is read strictly (unknown
// keys skipped, repeated keys refused); only the parcel request is written.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::erli {

using platforms::DateTime;
// The optional members of the parcel request use this type, which carries the OmitNone policy,
// while the records read from replies use std::optional. Keep to that split when adding a member,
// since the two are different types to the codec.
template <class T>
using Present = json::Opt<T, json::OmitNone>;

// Error bodies -------------------------------------------------------------

struct ErliErrorPayload {
  std::string name;
  std::string message;
  std::string failureType;
  std::optional<std::string> polishMessage;
  std::string spanId;
  std::string traceId;
};
JSON_RECORD(ErliErrorPayload, name, message, failureType, polishMessage, spanId, traceId)

struct ErliErrorResponseInner {
  double errorCode = 0;
  std::string errorMessage;
  friend bool operator==(const ErliErrorResponseInner&, const ErliErrorResponseInner&) = default;
};
JSON_RECORD(ErliErrorResponseInner, errorCode, errorMessage)

// Order lines, returns and tracking ----------------------------------------

enum class ErliOrderItemsInnerTaxRate { Tax0, Tax5, Tax8, Tax23, TaxNp, TaxZw, Tax7, Tax19 };
// The enumerators do not follow the size of the rate: Tax7 stands after TaxZw and has the number
// 6. Map a rate by name; neither its number nor a comparison with < says anything about the
// percentage.
JSON_ENUM(ErliOrderItemsInnerTaxRate, (Tax0, "TAX_0"), (Tax5, "TAX_5"), (Tax8, "TAX_8"), (Tax23, "TAX_23"),
          (TaxNp, "TAX_NP"), (TaxZw, "TAX_ZW"), (Tax7, "TAX_7"), (Tax19, "TAX_19"))

struct ErliOrderItemsInner {
  std::int32_t id = 0;
  std::string externalId;
  std::int32_t quantity = 0;
  std::optional<double> weight;
  // A whole number in 32 bits. Widen it before multiplying by quantity: 100000 times 30000 is
  // 3000000000, beyond the int32 limit of 2147483647, and signed overflow is undefined behaviour.
  std::int32_t unitPrice = 0;
  std::optional<std::int32_t> unitPriceBeforeRebate;
  std::string name;
  std::string slug;
  std::optional<std::string> ean;
  std::optional<std::string> sku;
  std::optional<ErliOrderItemsInnerTaxRate> taxRate;
};
JSON_RECORD(ErliOrderItemsInner, id, externalId, quantity, weight, unitPrice, unitPriceBeforeRebate, name, slug, ean,
            sku, taxRate)

enum class ErliOrderReturnsInnerReason {
  Resign, Mistake, ItemsQuality, ItemsDescription, DeliveryQuality, Other, DoesNotFit, ItemIsMissing,
  NotDeliveredOnTime, ItemDamaged, ItemAndPackageDamaged,
};
JSON_ENUM(ErliOrderReturnsInnerReason, (Resign, "resign"), (Mistake, "mistake"), (ItemsQuality, "itemsQuality"),
          (ItemsDescription, "itemsDescription"), (DeliveryQuality, "deliveryQuality"), (Other, "other"),
          (DoesNotFit, "doesNotFit"), (ItemIsMissing, "itemIsMissing"), (NotDeliveredOnTime, "notDeliveredOnTime"),
          (ItemDamaged, "itemDamaged"), (ItemAndPackageDamaged, "itemAndPackageDamaged"))

struct ErliOrderReturnsInnerItemsInner {
  // Signed and not checked here, so before using it as a subscript test for a negative value as
  // well as for one past the end.
  std::int32_t index = 0;
  std::int32_t quantity = 0;
};
JSON_RECORD(ErliOrderReturnsInnerItemsInner, index, quantity)

struct ErliOrderReturnsInnerBankAccount {
  std::string number;
  std::string name;
};
JSON_RECORD(ErliOrderReturnsInnerBankAccount, number, name)

struct ErliOrderReturnsInner {
  std::vector<ErliOrderReturnsInnerItemsInner> items;
  std::optional<ErliOrderReturnsInnerBankAccount> bankAccount;
  ErliOrderReturnsInnerReason reason = ErliOrderReturnsInnerReason::Other;
  std::optional<std::string> comment;
  DateTime created;
};
JSON_RECORD(ErliOrderReturnsInner, items, bankAccount, reason, comment, created)

enum class ErliOrderDeliveryTrackingStatus {
  // ErliParcelStatus below has all of these states and eight more, in another order. Convert
  // between the two by name, not by number: ReadyToPickup is 4 here but 7 there, where 4 is
  // OnTheWay.
  Preparing, ReadyToSend, WaitingForCourier, Sent, ReadyToPickup, PickupTimeExpired, Delivered, Returned, Canceled,
  DeliveryUnsuccessful, Redirected,
};
JSON_ENUM(ErliOrderDeliveryTrackingStatus, (Preparing, "preparing"), (ReadyToSend, "readyToSend"),
          (WaitingForCourier, "waitingForCourier"), (Sent, "sent"), (ReadyToPickup, "readyToPickup"),
          (PickupTimeExpired, "pickupTimeExpired"), (Delivered, "delivered"), (Returned, "returned"),
          (Canceled, "canceled"), (DeliveryUnsuccessful, "deliveryUnsuccessful"), (Redirected, "redirected"))

enum class ErliOrderDeliveryTrackingVendor {
  Inpost, PocztaPolska, Dhl, Dpd, Dts, Fedex, Pocztex24, Rhenus, Raben, Gls, Ups, Ruch, Orlen, Geis, PatronService,
  Pekaes, TntExpress, Schenker, AmbroExpress, Dsv, JasFbg, RohligSuus, Hellmann, OwnTransport, SelfPickup, Other,
};
// The text cannot always be worked out from the enumerator's name: JasFbg is "jasFBG", with three
// capitals.
JSON_ENUM(ErliOrderDeliveryTrackingVendor, (Inpost, "inpost"), (PocztaPolska, "pocztaPolska"), (Dhl, "dhl"),
          (Dpd, "dpd"), (Dts, "dts"), (Fedex, "fedex"), (Pocztex24, "pocztex24"), (Rhenus, "rhenus"),
          (Raben, "raben"), (Gls, "gls"), (Ups, "ups"), (Ruch, "ruch"), (Orlen, "orlen"), (Geis, "geis"),
          (PatronService, "patronService"), (Pekaes, "pekaes"), (TntExpress, "tntExpress"), (Schenker, "schenker"),
          (AmbroExpress, "ambroExpress"), (Dsv, "dsv"), (JasFbg, "jasFBG"), (RohligSuus, "rohligSuus"),
          (Hellmann, "hellmann"), (OwnTransport, "ownTransport"), (SelfPickup, "selfPickup"), (Other, "other"))

struct ErliOrderDeliveryTracking {
  ErliOrderDeliveryTrackingStatus status = ErliOrderDeliveryTrackingStatus::Preparing;
  std::optional<std::string> trackingUrl;
  std::optional<ErliOrderDeliveryTrackingVendor> vendor;
  std::optional<std::string> trackingNumber;
};
JSON_RECORD(ErliOrderDeliveryTracking, status, trackingUrl, vendor, trackingNumber)

// Order, buyer and delivery -------------------------------------------------

enum class ErliOrderStatus { Pending, Purchased, Cancelled, Returned };
// Spelled with a double l here, while the seller, payment and tracking statuses have "canceled" or
// "CANCELED" with one. The texts have to stay as the pairs give them, so do not even them out.
JSON_ENUM(ErliOrderStatus, (Pending, "pending"), (Purchased, "purchased"), (Cancelled, "cancelled"),
          (Returned, "returned"))

enum class ErliOrderSellerStatus {
  // Held in ErliOrder beside ErliOrderStatus, as a separate value. Returned occurs in both enums,
  // so a test has to say which of the two it means.
  Created, Canceled, ReadyToProcess, InProgress, Sent, ReadyToPickup, Received, Returned, ReturningToSender, Unknown,
};
JSON_ENUM(ErliOrderSellerStatus, (Created, "created"), (Canceled, "canceled"), (ReadyToProcess, "readyToProcess"),
          (InProgress, "inProgress"), (Sent, "sent"), (ReadyToPickup, "readyToPickup"), (Received, "received"),
          (Returned, "returned"), (ReturningToSender, "returningToSender"), (Unknown, "unknown"))

enum class ErliOrderCurrency { Pln, Eur };
JSON_ENUM(ErliOrderCurrency, (Pln, "PLN"), (Eur, "EUR"))
enum class ErliOrderDeliveryCurrency { Pln, Eur };
JSON_ENUM(ErliOrderDeliveryCurrency, (Pln, "PLN"), (Eur, "EUR"))

enum class ErliOrderMarket { Pl, De };
JSON_ENUM(ErliOrderMarket, (Pl, "pl"), (De, "de"))

enum class ErliOrderPaymentStatus { New, Pending, WaitingForConfirmation, Completed, Canceled };
JSON_ENUM(ErliOrderPaymentStatus, (New, "NEW"), (Pending, "PENDING"),
          (WaitingForConfirmation, "WAITING_FOR_CONFIRMATION"), (Completed, "COMPLETED"), (Canceled, "CANCELED"))

enum class ErliOrderDeliveryPickupPlaceProvider { Pp, Inpost, Ruch, Dpd, Ups, Dhl };
JSON_ENUM(ErliOrderDeliveryPickupPlaceProvider, (Pp, "pp"), (Inpost, "inpost"), (Ruch, "ruch"), (Dpd, "dpd"),
          (Ups, "ups"), (Dhl, "dhl"))

enum class ErliOrderUserInvoiceAddressType { Company, Person };
JSON_ENUM(ErliOrderUserInvoiceAddressType, (Company, "company"), (Person, "person"))
enum class ErliOrderUserInvoiceAddressCountry { Pl };
// With a single enumerator an invoice address can hold no other country; a further one needs both
// an enumerator and a pair here. The delivery address below follows the same rule, while
// ErliReceiverCountry, used for sending, has De as well.
JSON_ENUM(ErliOrderUserInvoiceAddressCountry, (Pl, "pl"))
enum class ErliOrderUserDeliveryAddressCountry { Pl };
JSON_ENUM(ErliOrderUserDeliveryAddressCountry, (Pl, "pl"))

struct ErliOrderUserDeliveryAddress {
  std::string firstName;
  std::string lastName;
  std::optional<std::string> companyName;
  std::string address;
  std::string street;
  std::string buildingNumber;
  std::optional<std::string> flatNumber;
  std::string zip;
  std::string city;
  ErliOrderUserDeliveryAddressCountry country = ErliOrderUserDeliveryAddressCountry::Pl;
  std::string phone;
};
JSON_RECORD(ErliOrderUserDeliveryAddress, firstName, lastName, companyName, address, street, buildingNumber,
            flatNumber, zip, city, country, phone)

struct ErliOrderUserInvoiceAddress {
  // The name and company members below are optional whatever the type says. The record does not
  // check that a Company has a companyName or nip, so code that needs them must test each one.
  ErliOrderUserInvoiceAddressType type = ErliOrderUserInvoiceAddressType::Person;
  std::string address;
  std::string street;
  std::string buildingNumber;
  std::optional<std::string> flatNumber;
  std::string zip;
  std::string city;
  ErliOrderUserInvoiceAddressCountry country = ErliOrderUserInvoiceAddressCountry::Pl;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> companyName;
  std::optional<std::string> nip;
};
JSON_RECORD(ErliOrderUserInvoiceAddress, type, address, street, buildingNumber, flatNumber, zip, city, country,
            firstName, lastName, companyName, nip)

struct ErliOrderUser {
  std::optional<std::string> email;
  // Not optional within the user, but the user itself is optional in ErliOrder, so test
  // ErliOrder::user before reaching for the address.
  ErliOrderUserDeliveryAddress deliveryAddress;
  std::optional<ErliOrderUserInvoiceAddress> invoiceAddress;
};
JSON_RECORD(ErliOrderUser, email, deliveryAddress, invoiceAddress)

struct ErliOrderRebate {
  std::int32_t id = 0;
  std::string name;
  std::optional<std::string> code;
};
JSON_RECORD(ErliOrderRebate, id, name, code)

struct ErliOrderPayment {
  std::int32_t id = 0;
  std::optional<ErliOrderPaymentStatus> status;
};
JSON_RECORD(ErliOrderPayment, id, status)

struct ErliOrderDeliveryPickupPlace {
  std::optional<std::int32_t> id;
  std::optional<std::string> externalId;
  std::optional<std::string> heading;
  std::optional<std::string> type;
  std::optional<ErliOrderDeliveryPickupPlaceProvider> provider;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> country;
  // Has three states. Writing if (open24h) asks only whether a value is present, and is true for a
  // stored false.
  std::optional<bool> open24h;
  std::optional<std::string> zip;
};
JSON_RECORD(ErliOrderDeliveryPickupPlace, id, externalId, heading, type, provider, name, description, address, city,
            country, open24h, zip)

struct ErliOrderDelivery {
  std::string name;
  // Kept as text and not as ErliShippingTypeId, so an order whose method is missing from the code
  // table can still be held. is_known_erli_shipping_type_id tells whether the text is in that
  // table.
  std::string typeId;
  std::int32_t price = 0;
  std::optional<std::int32_t> cancelled;
  bool cod = false;
  std::optional<std::string> sourceMarket;
  std::optional<std::string> targetMarket;
  std::optional<ErliOrderDeliveryCurrency> currency;
  std::optional<ErliOrderDeliveryPickupPlace> pickupPlace;
};
JSON_RECORD(ErliOrderDelivery, name, typeId, price, cancelled, cod, sourceMarket, targetMarket, currency, pickupPlace)

struct ErliOrder {
  std::string id;
  std::optional<std::string> externalOrderId;
  ErliOrderStatus status = ErliOrderStatus::Pending;
  std::optional<ErliOrderUser> user;
  std::vector<ErliOrderItemsInner> items;
  std::optional<ErliOrderRebate> rebate;
  ErliOrderDelivery delivery;
  std::optional<std::string> comment;
  std::int32_t totalPrice = 0;
  ErliOrderCurrency currency = ErliOrderCurrency::Pln;
  ErliOrderMarket market = ErliOrderMarket::Pl;
  std::optional<ErliOrderDeliveryTracking> deliveryTracking;
  std::optional<ErliOrderPayment> payment;
  // Absent and empty are two states: the optional may be set and still hold an empty list, so
  // check both before taking the first return.
  std::optional<std::vector<ErliOrderReturnsInner>> returns;
  std::optional<std::int32_t> calculatedParcelsCount;
  ErliOrderSellerStatus sellerStatus = ErliOrderSellerStatus::Created;
  DateTime created;
  DateTime updated;
  std::optional<DateTime> purchasedAt;
  std::optional<std::string> cursor;
};
JSON_RECORD(ErliOrder, id, externalOrderId, status, user, items, rebate, delivery, comment, totalPrice, currency,
            market, deliveryTracking, payment, returns, calculatedParcelsCount, sellerStatus, created, updated,
            purchasedAt, cursor)

// Search filters -------------------------------------------------------------

// {"field", "operator", "value"}; the value a text or a list of texts.
struct ErliFilterValue : std::variant<std::string, std::vector<std::string>> {
  using variant::variant;
};
// A type of its own instead of a bare std::variant, so that this codec belongs to it alone. With
// no tag in the JSON, the shape of the value, a string or an array, tells which alternative is
// meant.
JSON_UNTAGGED_UNION(ErliFilterValue)

struct ErliSearchFilter {
  std::string field;
  // The word operator is reserved in C++, hence the trailing underscore. The pair in JSON_RECORD
  // supplies the real key; listed bare, the member would stand for a key named "operator_".
  std::string operator_;
  ErliFilterValue value;
};
JSON_RECORD(ErliSearchFilter, field, (operator_, "operator"), value)

struct ErliFilterRequest {
  // Gives the body its outer level. A search for order 123 sends {"filter": {"field": "orderId",
  // "operator": "=", "value": "123"}}.
  ErliSearchFilter filter;
};
JSON_RECORD(ErliFilterRequest, filter)

// Parcels and shipping methods ----------------------------------------------

enum class ErliParcelStatus {
  Preparing, ReadyToSend, WaitingForCourier, Sent, OnTheWay, ReadyToDeliver, Delivered, ReadyToPickup,
  PickupTimeExpired, Returned, Canceled, Claimed, TrackingUnavailable, Unknown, Error, DeliveryUnsuccessful,
  Redirected, Technical, TrackingExpired,
};
// The enumerators are not in order of progress: ReadyToPickup (7) comes after Delivered (6), so do
// not compare them with < to see how far a parcel has got.
JSON_ENUM(ErliParcelStatus, (Preparing, "preparing"), (ReadyToSend, "readyToSend"),
          (WaitingForCourier, "waitingForCourier"), (Sent, "sent"), (OnTheWay, "onTheWay"),
          (ReadyToDeliver, "readyToDeliver"), (Delivered, "delivered"), (ReadyToPickup, "readyToPickup"),
          (PickupTimeExpired, "pickupTimeExpired"), (Returned, "returned"), (Canceled, "canceled"),
          (Claimed, "claimed"), (TrackingUnavailable, "trackingUnavailable"), (Unknown, "unknown"), (Error, "error"),
          (DeliveryUnsuccessful, "deliveryUnsuccessful"), (Redirected, "redirected"), (Technical, "technical"),
          (TrackingExpired, "trackingExpired"))

struct ErliParcelShippingResponse {
  std::string typeId;
  std::optional<std::vector<std::string>> waybills;
};
JSON_RECORD(ErliParcelShippingResponse, typeId, waybills)

struct ErliParcelResponse {
  std::optional<std::int32_t> id;
  std::optional<std::string> orderId;
  ErliParcelStatus status = ErliParcelStatus::Unknown;
  // The request functions in shipping.cpp hand this on unread, so an ErliResult that holds a value
  // can still carry parcel errors. The caller has to look here itself.
  std::optional<std::vector<ErliErrorResponseInner>> errors;
  std::optional<std::string> trackingNumber;
  ErliParcelShippingResponse shipping;
};
JSON_RECORD(ErliParcelResponse, id, orderId, status, errors, trackingNumber, shipping)

// A method's size and weight limit: sides in millimetres (or centimetres when
// all three are below 250) and grams.
struct ErliParcelBox {
  // Which side is called width does not matter to erli_parcel_limit_fits, which sorts the three.
  // It does matter to the defaulted operator==, which also finds 64 (centimetres) and 640
  // (millimetres) unequal until effective_erli_parcel_limit has scaled the first.
  double width = 0;
  double height = 0;
  double length = 0;
  double weight = 0;
  friend bool operator==(const ErliParcelBox&, const ErliParcelBox&) = default;
};
JSON_RECORD(ErliParcelBox, width, height, length, weight)

// A limit by the longest side and the sum of the sides (centimetres) and grams.
struct ErliParcelSides {
  // With longestSide 120 and dimensionsSum 220, a parcel of 1200 x 500 x 500 mm just fits, as 1200
  // and 2200 both meet their limits exactly; 1200 x 600 x 500 fails on its sum of 2300.
  double longestSide = 0;
  double dimensionsSum = 0;
  double weight = 0;
  friend bool operator==(const ErliParcelSides&, const ErliParcelSides&) = default;
};
JSON_RECORD(ErliParcelSides, longestSide, dimensionsSum, weight)

struct ErliParcelLimit : std::variant<ErliParcelBox, ErliParcelSides> {
  using variant::variant;
};
// The keys tell the alternatives apart: width, height and length for a box, longestSide and
// dimensionsSum for the other. weight is in both, so it cannot decide.
JSON_UNTAGGED_UNION(ErliParcelLimit)

struct ErliListedShippingMethod {
  // Plain text, so a method that the dictionary lists but the code table lacks does not fail the
  // list. It has to pass match_erli_shipping_type_id before it can go into a parcel request.
  std::string id;
  std::string name;
  std::string groupId;
  std::string operator_;
  bool cod = false;
  std::optional<ErliParcelLimit> maxDimensions;
  // A box only, never the side-and-sum form. It is ignored unless delivery to a point is
  // preferred, even when maxDimensions is absent; the method then counts as having no limit and
  // erli_parcel_limit_fits accepts any parcel.
  std::optional<ErliParcelBox> maxPointDimensions;
};
JSON_RECORD(ErliListedShippingMethod, id, name, groupId, (operator_, "operator"), cod, maxDimensions,
            maxPointDimensions)

// The parcel request (written only).
enum class ErliReceiverCountry { Pl, De };
JSON_ENUM(ErliReceiverCountry, (Pl, "pl"), (De, "de"))
enum class ErliPickupType { Courier, Point };
JSON_ENUM(ErliPickupType, (Courier, "courier"), (Point, "point"))

struct ErliParcelReceiver {
  std::string street;
  std::string buildingNumber;
  Present<std::string> flatNumber;
  std::string city;
  Present<ErliReceiverCountry> country;
  std::string zip;
  std::string firstName;
  std::string lastName;
  Present<std::string> companyName;
  ErliPickupType pickupType = ErliPickupType::Courier;
  std::string phoneNumber;
  // Nothing here checks that a pickupType of Point comes with a code, so the code that fills the
  // record has to set the two together.
  Present<std::string> pointCode;
  std::string email;
};
JSON_RECORD(ErliParcelReceiver, street, buildingNumber, flatNumber, city, country, zip, firstName, lastName,
            companyName, pickupType, phoneNumber, pointCode, email)

// Matched as a whole against the known method codes (see erli_methods.hpp).
struct ErliShippingTypeId {
  // Position in the table of method codes, and meaningful only with that table: reordering it
  // changes what a kept number refers to. To store an id, keep the text from
  // write_erli_shipping_type_id.
  std::size_t index = 0;
  friend bool operator==(const ErliShippingTypeId&, const ErliShippingTypeId&) = default;
};

struct ErliParcelShippingRequest {
  // Left unset, this is index 0 and is written as the table's first method instead of being
  // refused, so assign it for each request.
  ErliShippingTypeId typeId;
  Present<ErliParcelReceiver> receiver;
  Present<std::int32_t> postingPointId;
  Present<std::string> additionalInformation;
  Present<bool> nonStandard;
};
JSON_RECORD(ErliParcelShippingRequest, typeId, receiver, postingPointId, additionalInformation, nonStandard)

struct ErliParcelDimensions {
  double width = 0;  // millimetres
  double height = 0;
  double length = 0;
  std::int32_t weight = 0;  // grams
};
JSON_RECORD(ErliParcelDimensions, width, height, length, weight)

struct ErliParcelRequest {
  std::string orderId;
  ErliParcelDimensions dimensions;
  ErliParcelShippingRequest shipping;
};
JSON_RECORD(ErliParcelRequest, orderId, dimensions, shipping)

// Products ------------------------------------------------------------------

// The seller's own id of a product: a non-empty JSON string kept as it is
// (surrounding spaces included), or a JSON number as its decimal text.
struct ErliExternalId {
  // Equality compares the text, so the number 12 and the string "12" are the same id once read.
  // The codec writes a string in both cases, so a numeric id does not go back out as a number.
  std::string text;
  friend bool operator==(const ErliExternalId&, const ErliExternalId&) = default;
};

struct ErliListedImage {
  std::string url;
};
JSON_RECORD(ErliListedImage, url)

enum class ErliProductResponseCurrency { Pln, Eur };
JSON_ENUM(ErliProductResponseCurrency, (Pln, "PLN"), (Eur, "EUR"))

enum class ErliProductResponseStatus { Active, Inactive };
JSON_ENUM(ErliProductResponseStatus, (Active, "active"), (Inactive, "inactive"))

enum class ErliProductResponseTaxRate { Tax0, Tax5, Tax8, Tax23, TaxNp, TaxZw, Tax7, Tax19 };
JSON_ENUM(ErliProductResponseTaxRate, (Tax0, "TAX_0"), (Tax5, "TAX_5"), (Tax8, "TAX_8"), (Tax23, "TAX_23"),
          (TaxNp, "TAX_NP"), (TaxZw, "TAX_ZW"), (Tax7, "TAX_7"), (Tax19, "TAX_19"))

// A product as the products search lists it; read from an element of the
// search reply that was already parsed, so a repeated key keeps its last value.
struct ErliListedProduct {
  ErliExternalId externalId;
  std::string name;
  std::optional<std::string> sku;
  json::Def<std::vector<ErliListedImage>> images;  // in the marketplace's order
  std::int64_t price = 0;                           // minor units of `currency`
  ErliProductResponseCurrency currency = ErliProductResponseCurrency::Pln;
  std::int64_t stock = 0;
  std::optional<ErliProductResponseStatus> status;
  std::optional<bool> archived;
  std::optional<ErliProductResponseTaxRate> taxRate;
  std::int64_t marketplaceId = 0;  // the marketplace's own numeric id
  std::optional<std::string> slug;
  json::Def<std::vector<std::string>> buyableProblems;
  // Not a member of the reply: the element itself as compact JSON text, kept
  // as the offer's stored content.
  std::string source;
};
// source is not listed, because a listed member stands for a key of the reply. The codec therefore
// leaves it empty, and the code that reads a product has to fill it in from the element
// afterwards.
JSON_RECORD(ErliListedProduct, externalId, name, sku, images, price, currency, stock, status, archived, taxRate,
            marketplaceId, slug, buyableProblems)

// One delivery price list of the seller (GET delivery/priceLists).
struct ErliPriceListListItem {
  std::int32_t id = 0;
  std::string name;
  friend bool operator==(const ErliPriceListListItem&, const ErliPriceListListItem&) = default;
};
JSON_RECORD(ErliPriceListListItem, id, name)

std::optional<ErliShippingTypeId> match_erli_shipping_type_id(std::string_view text);
std::string_view write_erli_shipping_type_id(ErliShippingTypeId id);
bool is_known_erli_shipping_type_id(std::string_view text);

}  // namespace vestrano::erli

namespace vestrano::json {
// A full specialisation must be declared before anything makes the compiler instantiate it, so
// both codecs are declared in this header and not beside their read functions.
template <>
struct Codec<erli::ErliExternalId> {
  static bool read(Reader& r, erli::ErliExternalId& out);
  static void write(Writer& w, const erli::ErliExternalId& v) { w.string(v.text); }
};
template <>
struct Codec<erli::ErliShippingTypeId> {
  static bool read(Reader& r, erli::ErliShippingTypeId& out);
  static void write(Writer& w, const erli::ErliShippingTypeId& v) { w.string(erli::write_erli_shipping_type_id(v)); }
};
}  // namespace vestrano::json

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::erli::ErliOrder);
