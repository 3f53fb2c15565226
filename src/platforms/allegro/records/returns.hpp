/*
 * Defines the records for customer returns, for the request that rejects a return's refund, and
 * for the list of refunded payments, each followed by the line that ties its members to JSON keys.
 * A return is read as one tree: AllegroCustomerReturnResponse holds the returns, and each return
 * holds its buyer, items, parcels, bank details and rejection. Because the whole tree is written
 * back as text and fingerprinted, the keys and their order in the nested records matter as much as
 * those in AllegroCustomerReturn itself. Refund records are separate from that tree and share
 * their parts with the refund request.
 */
#pragma once
// Allegro customer returns and payment refunds. The refund request pieces
// (AllegroInitializeRefund and its parts) are in platforms/records/allegro.hpp;
// the refund reply reuses them.
#include <cstdint>
#include <string>
#include <vector>

#include "platforms/allegro/records/common.hpp"

namespace vestrano::platforms {

// Used in both directions: as the code of a rejection already recorded on a return, and as the
// code sent when a refund is rejected. A new value needs an enumerator here and a text in the
// JSON_ENUM below. This enumeration has no catch-all, so a text outside the list has no enumerator
// to stand for it.
enum class AllegroCustomerReturnRefundRejectionRequestRejectionCode {
  RefundRejected, NewItemSent, ItemFixed, MissingPartSent, ItemMismatch, BusinessPurchase, NoReturnRight
};
JSON_ENUM(AllegroCustomerReturnRefundRejectionRequestRejectionCode, (RefundRejected, "REFUND_REJECTED"),
          (NewItemSent, "NEW_ITEM_SENT"), (ItemFixed, "ITEM_FIXED"), (MissingPartSent, "MISSING_PART_SENT"),
          (ItemMismatch, "ITEM_MISMATCH"), (BusinessPurchase, "BUSINESS_PURCHASE"), (NoReturnRight, "NO_RETURN_RIGHT"))

// The one Allegro enumeration with a catch-all: a status outside the list reads
// as Unknown (no text names it), and "CANCELLED" reads as Canceled.
enum class AllegroRefundDetailsStatus {
  Waiting, Success, Canceled, Partial, InProgress, Validated, ValidateFailed, New, Unknown
};
// Canceled is paired with two spellings, so after reading, the record no longer tells which one
// was received: "CANCELED" and "CANCELLED" compare equal. The text of an unlisted status is lost
// in the same way once it has become Unknown. Code that needs the exact text has to take it before
// this conversion.
JSON_ENUM_OTHER(AllegroRefundDetailsStatus, Unknown, (Waiting, "WAITING"), (Success, "SUCCESS"),
                (Canceled, "CANCELED"), (Partial, "PARTIAL"), (InProgress, "IN_PROGRESS"), (Validated, "VALIDATED"),
                (ValidateFailed, "VALIDATE_FAILED"), (New, "NEW"), (Canceled, "CANCELLED"), (Unknown, ""))
using AllegroRefundStatus = AllegroRefundDetailsStatus;

// --- Customer returns -------------------------------------------------------

struct AllegroCustomerReturnBuyer {
  // Present marks a key that may be absent, here and throughout these records. Test a member for a
  // value before using it, even one that looks essential, such as a login.
  Present<std::string> email;
  Present<std::string> login;
  friend bool operator==(const AllegroCustomerReturnBuyer&, const AllegroCustomerReturnBuyer&) = default;
};
// The names listed are both the members and the JSON keys, so renaming a member changes the JSON.
// A member added to the struct but left out of this list would still be compared by the defaulted
// operator==, yet would be neither read nor written.
JSON_RECORD(AllegroCustomerReturnBuyer, email, login)

// The reason type is kept as text: no list of codes is checked.
struct AllegroCustomerReturnItemReason {
  Present<std::string> type;
  Present<std::string> userComment;
  friend bool operator==(const AllegroCustomerReturnItemReason&, const AllegroCustomerReturnItemReason&) = default;
};
JSON_RECORD(AllegroCustomerReturnItemReason, type, userComment)

struct AllegroCustomerReturnItem {
  Present<std::string> offerId;
  Present<std::uint64_t> quantity;  // a negative count is refused when read
  Present<std::string> name;
  Present<AllegroPrice> price;
  Present<std::string> url;
  Present<AllegroCustomerReturnItemReason> reason;
  Present<std::vector<std::string>> serialNumbers;
  friend bool operator==(const AllegroCustomerReturnItem&, const AllegroCustomerReturnItem&) = default;
};
// Items are part of the fingerprinted text of a return. Reordering these names, or adding one,
// changes that text for returns whose items carry the keys, even when nothing about the return
// itself has changed.
JSON_RECORD(AllegroCustomerReturnItem, offerId, quantity, name, price, url, reason, serialNumbers)

struct AllegroCustomerReturnRefundBankAccountAddress {
  Present<std::string> street;
  Present<std::string> city;
  Present<std::string> postCode;
  Present<std::string> countryCode;
  friend bool operator==(const AllegroCustomerReturnRefundBankAccountAddress&,
                         const AllegroCustomerReturnRefundBankAccountAddress&) = default;
};
JSON_RECORD(AllegroCustomerReturnRefundBankAccountAddress, street, city, postCode, countryCode)

struct AllegroCustomerReturnRefundBankAccount {
  Present<std::string> owner;
  Present<std::string> accountNumber;
  Present<std::string> iban;
  Present<std::string> swift;
  Present<AllegroCustomerReturnRefundBankAccountAddress> address;
  friend bool operator==(const AllegroCustomerReturnRefundBankAccount&,
                         const AllegroCustomerReturnRefundBankAccount&) = default;
};
JSON_RECORD(AllegroCustomerReturnRefundBankAccount, owner, accountNumber, iban, swift, address)

struct AllegroCustomerReturnRefund {
  // The one member is an object of its own, so the account sits one level down in the JSON, as
  // {"bankAccount":{"iban":...}}. Both levels are optional and have to be tested in turn.
  Present<AllegroCustomerReturnRefundBankAccount> bankAccount;
  friend bool operator==(const AllegroCustomerReturnRefund&, const AllegroCustomerReturnRefund&) = default;
};
JSON_RECORD(AllegroCustomerReturnRefund, bankAccount)

struct AllegroCustomerReturnParcelSender {
  Present<std::string> phoneNumber;
  friend bool operator==(const AllegroCustomerReturnParcelSender&, const AllegroCustomerReturnParcelSender&) = default;
};
JSON_RECORD(AllegroCustomerReturnParcelSender, phoneNumber)

// `transportingWaybill` and `transportingCarrierId` keep missing and null apart,
// so that they are written back as read (the return's fingerprint depends on it).
struct AllegroCustomerReturnReturnParcel {
  Present<OffsetDateTime> createdAt;
  Present<std::string> waybill;
  // For example, a parcel received with "transportingWaybill":null is written with that null,
  // while a parcel received without the key is written without it. With Present in place of
  // json::Tri that distinction would be gone, and the text would no longer match what was read.
  json::Tri<std::string> transportingWaybill;
  Present<std::string> carrierId;
  json::Tri<std::string> transportingCarrierId;
  Present<AllegroCustomerReturnParcelSender> sender;
  friend bool operator==(const AllegroCustomerReturnReturnParcel&, const AllegroCustomerReturnReturnParcel&) = default;
};
JSON_RECORD(AllegroCustomerReturnReturnParcel, createdAt, waybill, transportingWaybill, carrierId,
            transportingCarrierId, sender)

struct AllegroCustomerReturnRejection {
  // The same enumeration as in the rejection request, so a code that was sent can be compared
  // directly with the code later read from the return.
  Present<AllegroCustomerReturnRefundRejectionRequestRejectionCode> code;
  Present<std::string> reason;
  Present<OffsetDateTime> createdAt;
  friend bool operator==(const AllegroCustomerReturnRejection&, const AllegroCustomerReturnRejection&) = default;
};
JSON_RECORD(AllegroCustomerReturnRejection, code, reason, createdAt)

// Written as compact text in declared order: the returns synchronisation
// fingerprints that text.
struct AllegroCustomerReturn {
  // Every member is optional, so a return lacking some keys can still be represented. Callers that
  // need the id or the order id must check for it first.
  Present<std::string> id;
  Present<bool> isFulfillment;
  Present<OffsetDateTime> createdAt;
  Present<std::string> referenceNumber;
  Present<std::string> orderId;
  Present<AllegroCustomerReturnBuyer> buyer;
  Present<std::vector<AllegroCustomerReturnItem>> items;
  Present<AllegroCustomerReturnRefund> refund;
  Present<std::vector<AllegroCustomerReturnReturnParcel>> parcels;
  Present<AllegroCustomerReturnRejection> rejection;
  Present<std::string> marketplaceId;
  Present<std::string> status;  // not restricted to a list
  friend bool operator==(const AllegroCustomerReturn&, const AllegroCustomerReturn&) = default;
};
// This order is the order of the keys in the written text. Swapping two names, say `id` and
// `orderId`, would give unchanged returns a different text and so a different fingerprint, and the
// synchronisation would see them as changed.
JSON_RECORD(AllegroCustomerReturn, id, isFulfillment, createdAt, referenceNumber, orderId, buyer, items, refund,
            parcels, rejection, marketplaceId, status)

struct AllegroCustomerReturnResponse {
  // Neither member is optional, unlike those of the refund list below: a default-built response
  // holds a count of 0 and an empty list. The count is stored as given and is not tied to the
  // length of customerReturns.
  std::uint64_t count = 0;
  std::vector<AllegroCustomerReturn> customerReturns;
  friend bool operator==(const AllegroCustomerReturnResponse&, const AllegroCustomerReturnResponse&) = default;
};
JSON_RECORD(AllegroCustomerReturnResponse, count, customerReturns)

struct AllegroCustomerReturnRefundRejectionRequestRejection {
  // The default is a real code, so a request whose code was not set cannot be told from one that
  // means REFUND_REJECTED. Set it explicitly for any other cause.
  AllegroCustomerReturnRefundRejectionRequestRejectionCode code =
      AllegroCustomerReturnRefundRejectionRequestRejectionCode::RefundRejected;
  Present<std::string> reason;
  friend bool operator==(const AllegroCustomerReturnRefundRejectionRequestRejection&,
                         const AllegroCustomerReturnRefundRejectionRequestRejection&) = default;
};
JSON_RECORD(AllegroCustomerReturnRefundRejectionRequestRejection, code, reason)

struct AllegroCustomerReturnRefundRejectionRequest {
  // The rejection is wrapped in an object of its own. A code of ItemFixed with the reason
  // "repaired" is written as {"rejection":{"code":"ITEM_FIXED","reason":"repaired"}}.
  AllegroCustomerReturnRefundRejectionRequestRejection rejection;
  friend bool operator==(const AllegroCustomerReturnRefundRejectionRequest&,
                         const AllegroCustomerReturnRefundRejectionRequest&) = default;
};
JSON_RECORD(AllegroCustomerReturnRefundRejectionRequest, rejection)

// --- Refunds ----------------------------------------------------------------

using AllegroRefundPayment = UuidReference;
using AllegroRefundOrder = UuidReference;
using AllegroPaymentsSurcharge = AllegroRefundSurcharge;

struct AllegroRefundDetails {
  Uuid id;
  // AllegroRefundPayment and AllegroRefundOrder are aliases of the same UuidReference, so the
  // compiler will not notice a payment reference assigned to the order or the reverse. The payment
  // is a plain member; the order may be absent.
  AllegroRefundPayment payment;
  Present<AllegroRefundOrder> order;
  AllegroInitializeRefundReason reason = AllegroInitializeRefundReason::Refund;
  // Unknown is both the starting value and the reading of an unlisted status, so on its own it
  // does not tell whether a status was received at all.
  AllegroRefundDetailsStatus status = AllegroRefundDetailsStatus::Unknown;
  OffsetDateTime createdAt;
  AllegroOperationValue totalValue;
  // The element types from here to additionalServices are those of the refund request. Changing
  // one of them for the sake of the reply also changes what the request sends.
  Present<std::vector<AllegroRefundLineItem>> lineItems;
  Present<std::vector<AllegroRefundLineItemDeposit>> deposits;
  Present<AllegroInitializeRefundDelivery> delivery;
  Present<AllegroInitializeRefundOverpaid> overpaid;
  Present<std::vector<AllegroPaymentsSurcharge>> surcharges;
  Present<AllegroInitializeRefundAdditionalServices> additionalServices;
  Present<std::string> sellerComment;
  friend bool operator==(const AllegroRefundDetails&, const AllegroRefundDetails&) = default;
};
JSON_RECORD(AllegroRefundDetails, id, payment, order, reason, status, createdAt, totalValue, lineItems, deposits,
            delivery, overpaid, surcharges, additionalServices, sellerComment)

struct AllegroGetRefundedPayments200Response {
  // An absent list and an empty one are different states here, so test for the list before looping
  // over it. The two counts are optional as well, and signed, unlike the count of
  // AllegroCustomerReturnResponse.
  Present<std::vector<AllegroRefundDetails>> refunds;
  Present<std::int32_t> count;
  Present<std::int32_t> totalCount;
  friend bool operator==(const AllegroGetRefundedPayments200Response&,
                         const AllegroGetRefundedPayments200Response&) = default;
};
JSON_RECORD(AllegroGetRefundedPayments200Response, refunds, count, totalCount)

}  // namespace vestrano::platforms

// Read and written by the client and its tests: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturn);
// These lines stand outside the namespace, so the types carry their full names. They come after
// the JSON_RECORD lines because the codec they refer to is set up there.
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturnResponse);
JSON_EXTERN(vestrano::platforms::AllegroRefundDetails);
JSON_EXTERN(vestrano::platforms::AllegroGetRefundedPayments200Response);

// Read or written by the tests and the client: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturnItem);
// AllegroCustomerReturnRefundRejectionRequestRejection, the object inside this one, has no line of
// its own; it is handled as part of the request that contains it.
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturnRefundRejectionRequest);
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturnRejection);
JSON_EXTERN(vestrano::platforms::AllegroCustomerReturnReturnParcel);
