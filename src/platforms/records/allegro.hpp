/*
 * Models Allegro request bodies as plain structs whose member names serve as the JSON keys, each
 * followed by the macro line that lists the members for JSON. Small records nest into larger ones:
 * AllegroInitializeRefund gathers the refund pieces, and AllegroCheckoutFormFulfillment holds the
 * shipment summary and the provider. Members wrapped in Present can vanish from the output, while
 * plain members are written even at their defaults. The offer change test works apart from these
 * records, on raw nlohmann values.
 */
#pragma once
// Allegro request pieces written as JSON values: the payment refund, the
// fulfilment update, the product-offer references,
// delivery and product parameters; and the
// change test that keeps an offer update down to what was edited.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::platforms {

// An empty Present drops the key altogether, whereas an empty std::optional, as in
// AllegroParameterOptions, is written as null. Swapping one for the other changes the request.
template <class T>
using Present = json::Opt<T, json::OmitNone>;  // written only when present

// --- Payment refund ---------------------------------------------------------

enum class AllegroInitializeRefundReason {
  Refund, Complaint, ProductNotAvailable, PaidValueTooLow, Overpaid, CancelledByBuyer, NotCollected
};
// The quoted texts are what the JSON carries. Renaming an enumerator leaves requests as they are,
// while changing a text alters them; a new enumerator needs its own pair here.
JSON_ENUM(AllegroInitializeRefundReason, (Refund, "REFUND"), (Complaint, "COMPLAINT"),
          (ProductNotAvailable, "PRODUCT_NOT_AVAILABLE"), (PaidValueTooLow, "PAID_VALUE_TOO_LOW"),
          (Overpaid, "OVERPAID"), (CancelledByBuyer, "CANCELLED_BY_BUYER"), (NotCollected, "NOT_COLLECTED"))

enum class AllegroRefundLineItemType { Amount, Quantity };
JSON_ENUM(AllegroRefundLineItemType, (Amount, "AMOUNT"), (Quantity, "QUANTITY"))

// {"id": UUID}; "id" left out when absent.
struct UuidReference {
  Present<Uuid> id;
  friend bool operator==(const UuidReference&, const UuidReference&) = default;
};
JSON_RECORD(UuidReference, id)

// {"value": money}; "value" left out when absent.
struct AllegroRefundValue {
  Present<PlatformMoney> value;
  friend bool operator==(const AllegroRefundValue&, const AllegroRefundValue&) = default;
};
// The three aliases below are one and the same type, so a member added here appears under
// "delivery", "overpaid" and "additionalServices" alike.
JSON_RECORD(AllegroRefundValue, value)
using AllegroInitializeRefundDelivery = AllegroRefundValue;
using AllegroInitializeRefundOverpaid = AllegroRefundValue;
using AllegroInitializeRefundAdditionalServices = AllegroRefundValue;

// Nothing here ties `type` to `quantity` or `value`, so the code that fills the record must keep
// them in agreement. A default item says "AMOUNT" and writes neither of the two.
struct AllegroRefundLineItem {
  Uuid id;
  AllegroRefundLineItemType type = AllegroRefundLineItemType::Amount;
  Present<double> quantity;
  Present<PlatformMoney> value;
  friend bool operator==(const AllegroRefundLineItem&, const AllegroRefundLineItem&) = default;
};
JSON_RECORD(AllegroRefundLineItem, id, type, quantity, value)

struct AllegroRefundLineItemDeposit {
  Uuid lineItemId;
  // Both members are plain, so an entry carries the line item and its amount every time, unlike
  // AllegroRefundSurcharge, where either may be left out.
  PlatformMoney totalValue;
  friend bool operator==(const AllegroRefundLineItemDeposit&, const AllegroRefundLineItemDeposit&) = default;
};
JSON_RECORD(AllegroRefundLineItemDeposit, lineItemId, totalValue)

struct AllegroRefundSurcharge {
  Present<Uuid> id;
  Present<PlatformMoney> value;
  friend bool operator==(const AllegroRefundSurcharge&, const AllegroRefundSurcharge&) = default;
};
JSON_RECORD(AllegroRefundSurcharge, id, value)

struct AllegroInitializeRefund {
  // `payment` and `order` are not Present themselves: with no id set they are still written, as
  // {}.
  UuidReference payment;
  UuidReference order;
  // An unset command id goes out as "" and not as a missing key.
  std::string commandId;
  // An untouched record states "REFUND", so any other reason has to be set explicitly.
  AllegroInitializeRefundReason reason = AllegroInitializeRefundReason::Refund;
  // An absent list leaves the key out, while a list that is present but empty is written as [].
  // The same holds for `deposits` and `surcharges`.
  Present<std::vector<AllegroRefundLineItem>> lineItems;
  Present<std::vector<AllegroRefundLineItemDeposit>> deposits;
  // Two levels can be empty here: an absent record drops "delivery", and a present one without a
  // value gives "delivery": {}.
  Present<AllegroInitializeRefundDelivery> delivery;
  Present<AllegroInitializeRefundOverpaid> overpaid;
  Present<std::vector<AllegroRefundSurcharge>> surcharges;
  Present<AllegroInitializeRefundAdditionalServices> additionalServices;
  Present<std::string> sellerComment;
  friend bool operator==(const AllegroInitializeRefund&, const AllegroInitializeRefund&) = default;
};
// A member added to the struct must be listed here as well to reach the JSON, while the defaulted
// comparison picks it up by itself.
JSON_RECORD(AllegroInitializeRefund, payment, order, commandId, reason, lineItems, deposits, delivery, overpaid,
            surcharges, additionalServices, sellerComment)

// --- Fulfilment update ------------------------------------------------------

enum class AllegroFulfillmentStatus {
  New, Processing, ReadyForShipment, ReadyForPickup, Sent, PickedUp, Cancelled, Suspended, Returned
};
JSON_ENUM(AllegroFulfillmentStatus, (New, "NEW"), (Processing, "PROCESSING"),
          (ReadyForShipment, "READY_FOR_SHIPMENT"), (ReadyForPickup, "READY_FOR_PICKUP"), (Sent, "SENT"),
          (PickedUp, "PICKED_UP"), (Cancelled, "CANCELLED"), (Suspended, "SUSPENDED"), (Returned, "RETURNED"))

enum class AllegroLineItemsSent { None, Some, All };
JSON_ENUM(AllegroLineItemsSent, (None, "NONE"), (Some, "SOME"), (All, "ALL"))

enum class AllegroFulfillmentProviderId { Seller, Allegro };
JSON_ENUM(AllegroFulfillmentProviderId, (Seller, "SELLER"), (Allegro, "ALLEGRO"))

struct AllegroCheckoutFormFulfillmentShipmentSummary {
  // Absent and AllegroLineItemsSent::None are different: the first leaves the key out, the second
  // writes "NONE".
  Present<AllegroLineItemsSent> lineItemsSent;
  friend bool operator==(const AllegroCheckoutFormFulfillmentShipmentSummary&,
                         const AllegroCheckoutFormFulfillmentShipmentSummary&) = default;
};
JSON_RECORD(AllegroCheckoutFormFulfillmentShipmentSummary, lineItemsSent)

struct AllegroCheckoutFormFulfillmentProvider {
  Present<AllegroFulfillmentProviderId> id;
  friend bool operator==(const AllegroCheckoutFormFulfillmentProvider&,
                         const AllegroCheckoutFormFulfillmentProvider&) = default;
};
JSON_RECORD(AllegroCheckoutFormFulfillmentProvider, id)

struct AllegroCheckoutFormFulfillment {
  // Since each member may be absent, an update can carry the status alone, as {"status": "SENT"},
  // and say nothing about the shipment or the provider.
  Present<AllegroFulfillmentStatus> status;
  Present<AllegroCheckoutFormFulfillmentShipmentSummary> shipmentSummary;
  Present<AllegroCheckoutFormFulfillmentProvider> provider;
  friend bool operator==(const AllegroCheckoutFormFulfillment&, const AllegroCheckoutFormFulfillment&) = default;
};
JSON_RECORD(AllegroCheckoutFormFulfillment, status, shipmentSummary, provider)

// --- Product offer ----------------------------------------------------------

// {"id", "name"}, each left out when absent; {} with neither.
struct AllegroProductOfferFundraisingCampaignRequest {
  Present<std::string> id;
  Present<std::string> name;
  friend bool operator==(const AllegroProductOfferFundraisingCampaignRequest&,
                         const AllegroProductOfferFundraisingCampaignRequest&) = default;
};
JSON_RECORD(AllegroProductOfferFundraisingCampaignRequest, id, name)

// The implied warranty, return policy and warranty of "afterSalesServices".
struct AllegroAfterSalesServiceReference {
  // The id is a Uuid here but free text in AllegroProductOfferFundraisingCampaignRequest, so the
  // two records are not interchangeable despite their equal keys.
  Present<Uuid> id;
  Present<std::string> name;
  friend bool operator==(const AllegroAfterSalesServiceReference&, const AllegroAfterSalesServiceReference&) = default;
};
JSON_RECORD(AllegroAfterSalesServiceReference, id, name)
using AllegroAfterSalesServicesProductOfferRequestImpliedWarranty = AllegroAfterSalesServiceReference;
using AllegroAfterSalesServicesProductOfferRequestReturnPolicy = AllegroAfterSalesServiceReference;
using AllegroAfterSalesServicesProductOfferRequestWarranty = AllegroAfterSalesServiceReference;

struct AllegroProductOfferDelivery {
  Present<std::string> handlingTime;
  // ordered_json keeps the keys in the order they were given; a plain nlohmann::json would sort
  // them by name.
  Present<nlohmann::ordered_json> shippingRates;  // copied unchanged
  Present<std::string> additionalInfo;
  Present<DateTime> shipmentDate;
};
JSON_RECORD(AllegroProductOfferDelivery, handlingTime, shippingRates, additionalInfo, shipmentDate)

struct AllegroParameterRangeValue {
  // Both ends of the range are text, so "1.50" is written as given and not shortened to 1.5.
  std::string from;
  std::string to;
  friend bool operator==(const AllegroParameterRangeValue&, const AllegroParameterRangeValue&) = default;
};
JSON_RECORD(AllegroParameterRangeValue, from, to)

struct AllegroParameterOptions {
  // Not a Present on purpose of the output: the key is written even when no value is set, then as
  // null.
  std::optional<bool> identifiesProduct;  // true, false or null
  friend bool operator==(const AllegroParameterOptions&, const AllegroParameterOptions&) = default;
};
JSON_RECORD(AllegroParameterOptions, identifiesProduct)

// One element of the "parameters" of a product proposal.
struct AllegroProductParameter {
  // The only plain member, so a parameter with nothing else set is written with its id alone. The
  // record does not stop several kinds of value from being set together.
  std::string id;
  Present<AllegroParameterRangeValue> rangeValue;
  Present<std::vector<std::string>> values;
  Present<std::vector<std::string>> valuesIds;
  Present<std::vector<std::string>> valuesLabels;
  Present<std::string> unit;
  // Absent options drop the key; options that are present but unset give {"identifiesProduct":
  // null}.
  Present<AllegroParameterOptions> options;
  friend bool operator==(const AllegroProductParameter&, const AllegroProductParameter&) = default;
};
JSON_RECORD(AllegroProductParameter, id, rangeValue, values, valuesIds, valuesLabels, unit, options)

// --- Offer update -----------------------------------------------------------

// True when the member `key`: `value` of the edited offer must go into the
// update of the stored offer. "publication" counts as changed only through its
// "status"; any other member when the stored offer lacks it or holds another value.
bool offer_patch_member_changed(const nlohmann::json& stored, std::string_view key, const nlohmann::json& value);

}  // namespace vestrano::platforms
