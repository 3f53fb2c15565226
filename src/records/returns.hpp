#pragma once
// The records of customer returns: the stored and shown document of one
// return (ReturnDetails, kept whole in customer_returns.details_json), the
// receive and refund requests, the returns page filter and the payload of the
// returns operation events.
//
// Every key is written, in declared order, absent optional values as null.
// Reading takes keys in any order and ignores unknown ones; a list or flag
// declared with a default reads as empty or false when missing. The codes of
// ReturnKind, ReturnStatus, ReturnOperationKind and ReturnOperationState are
// exactly the values the CHECK constraints of their columns allow.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/form_option.hpp"
#include "core/json/form_text.hpp"
#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/order_records.hpp"

namespace vestrano::records {

enum class ReturnKind { Withdrawal, Complaint, Undelivered, Exchange };
JSON_ENUM(ReturnKind, (Withdrawal, "withdrawal"), (Complaint, "complaint"), (Undelivered, "undelivered"),
          (Exchange, "exchange"))

// In the order a return moves through; a status never goes back.
enum class ReturnStatus { Reported, Received, Assessing, Approved, Rejected, Completed };
JSON_ENUM(ReturnStatus, (Reported, "reported"), (Received, "received"), (Assessing, "assessing"),
          (Approved, "approved"), (Rejected, "rejected"), (Completed, "completed"))

enum class ReceiveCondition { Full, Damaged, Incomplete, Unclear };
JSON_ENUM(ReceiveCondition, (Full, "full"), (Damaged, "damaged"), (Incomplete, "incomplete"), (Unclear, "unclear"))

enum class RefundMode { Full, Partial, None };
JSON_ENUM(RefundMode, (Full, "full"), (Partial, "partial"), (None, "none"))

enum class RefundMethod { Api, Manual };
JSON_ENUM(RefundMethod, (Api, "api"), (Manual, "manual"))

enum class ReturnOperationKind { Refund, Reject };
JSON_ENUM(ReturnOperationKind, (Refund, "refund"), (Reject, "reject"))

enum class ReturnOperationState { Pending, Done, Failed };
JSON_ENUM(ReturnOperationState, (Pending, "pending"), (Done, "done"), (Failed, "failed"))

struct ReturnParcel {
  std::string waybill;
  std::string carrier;
  friend bool operator==(const ReturnParcel&, const ReturnParcel&) = default;
};
JSON_RECORD(ReturnParcel, waybill, carrier)

// What may be done with a return.
struct ReturnCapabilities {
  bool refundViaApi = false;
  bool rejectViaApi = false;
  std::vector<FormOption> rejectionReasons;
  json::Def<bool> rejectionReasonSent;  // the chosen reason reaches the platform
  json::Def<bool> manualRefund;
  json::Def<bool> zeroRefund;
  friend bool operator==(const ReturnCapabilities&, const ReturnCapabilities&) = default;
};
JSON_RECORD_SHORT_ARRAY(ReturnCapabilities, refundViaApi, rejectViaApi, rejectionReasons, rejectionReasonSent,
                        manualRefund, zeroRefund)

struct CustomerReason {
  std::optional<FormText> category;
  std::optional<std::string> comment;
  friend bool operator==(const CustomerReason&, const CustomerReason&) = default;
};
JSON_RECORD(CustomerReason, category, comment)

// The product that stands now for one a warehouse import replaced: the
// returned item's offer links it alone, so a receipt gives the item's goods
// back to it.
struct ReturnStandingProduct {
  std::int64_t productId = 0;
  std::string name;
  std::string sku;
  friend bool operator==(const ReturnStandingProduct&, const ReturnStandingProduct&) = default;
};
JSON_RECORD(ReturnStandingProduct, productId, name, sku)

// A warehouse product that makes up one returned piece; a product deleted
// since keeps its id with the name and SKU it had.
struct ReturnWarehouseProduct {
  std::int64_t productId = 0;
  std::string name;
  std::string sku;
  std::int64_t pieces = 0;  // pieces of this product per returned piece
  bool available = false;   // the product still exists
  // Where the product is gone: the one a receipt gives its goods back to
  // instead, when one stands for it.
  json::Opt<ReturnStandingProduct, json::OmitNone> replacedBy;
  friend bool operator==(const ReturnWarehouseProduct&, const ReturnWarehouseProduct&) = default;
};
JSON_RECORD(ReturnWarehouseProduct, productId, name, sku, pieces, available, replacedBy)

// One returned order line.
struct ReceiveOrderItem {
  std::string id;  // unique within the return
  std::string name;
  std::string sku;
  std::optional<std::string> imgUrl;
  Money price;  // unit price
  std::int64_t expected = 0;
  std::optional<std::int64_t> warehouseProductId;  // set when exactly one product is linked
  json::Def<std::vector<ReturnWarehouseProduct>> warehouseProducts;
  std::optional<CustomerReason> customerReason;
  friend bool operator==(const ReceiveOrderItem&, const ReceiveOrderItem&) = default;
};
JSON_RECORD(ReceiveOrderItem, id, name, sku, imgUrl, price, expected, warehouseProductId, warehouseProducts,
            customerReason)

struct AssessedProductUnit {
  std::int64_t productId = 0;
  ReceiveCondition condition = ReceiveCondition::Full;
  bool restock = false;
  std::optional<std::string> placeId;
  friend bool operator==(const AssessedProductUnit&, const AssessedProductUnit&) = default;
};
JSON_RECORD(AssessedProductUnit, productId, condition, restock, placeId)

// One received piece; `products` assesses a piece made of several warehouse
// products one by one.
struct AssessedUnit {
  ReceiveCondition condition = ReceiveCondition::Full;
  bool restock = false;
  std::optional<std::string> placeId;
  std::optional<std::vector<AssessedProductUnit>> products;
  friend bool operator==(const AssessedUnit&, const AssessedUnit&) = default;
};
JSON_RECORD(AssessedUnit, condition, restock, placeId, products)

struct ReceiptItem {
  std::string itemId;
  std::vector<AssessedUnit> units;
  friend bool operator==(const ReceiptItem&, const ReceiptItem&) = default;
};
JSON_RECORD(ReceiptItem, itemId, units)

struct ReturnReceipt {
  std::string receivedAt;
  // As recorded: a restock of goods whose product was gone gave nothing back
  // and is recorded as none.
  std::vector<ReceiptItem> items;
  // The items as the seller sent them, where they differ from `items`: what
  // a receipt sent again is held against.
  json::Opt<std::vector<ReceiptItem>, json::OmitNone> sent;
  friend bool operator==(const ReturnReceipt&, const ReturnReceipt&) = default;
};
JSON_RECORD(ReturnReceipt, receivedAt, items, sent)

struct ReceiveRejection {
  std::optional<std::string> code;
  std::string reason;
  friend bool operator==(const ReceiveRejection&, const ReceiveRejection&) = default;
};
JSON_RECORD(ReceiveRejection, code, reason)

// ---- Refunds -------------------------------------------------------------------

struct RefundLine {
  std::string itemId;
  Money amount;
  friend bool operator==(const RefundLine&, const RefundLine&) = default;
};
JSON_RECORD(RefundLine, itemId, amount)

// What a refund pays: one line per item in the return's order, the delivery
// refund, their total and the trimmed note. Stored in the return's refund
// record and in the refund operation's request.
struct RefundSettlement {
  RefundMode mode = RefundMode::Full;
  RefundMethod method = RefundMethod::Api;  // manual when the total is 0
  std::vector<RefundLine> lines;
  Money delivery;
  Money amount;
  std::string note;
  friend bool operator==(const RefundSettlement&, const RefundSettlement&) = default;
};
JSON_RECORD(RefundSettlement, mode, method, lines, delivery, amount, note)

// The arguments of a refund as the front end sends them; read only.
struct RefundReturnParams {
  std::string returnId;  // local id in decimal
  RefundMethod method = RefundMethod::Api;
  std::vector<RefundLine> lines;
  Money delivery;
  std::string note;
  friend bool operator==(const RefundReturnParams&, const RefundReturnParams&) = default;
};
JSON_RECORD(RefundReturnParams, returnId, method, lines, delivery, note)

struct ReturnRefundRecord {
  RefundSettlement settlement;
  ReturnOperationState state = ReturnOperationState::Pending;
  std::string createdAt;
  std::optional<std::string> error;
  friend bool operator==(const ReturnRefundRecord&, const ReturnRefundRecord&) = default;
};
JSON_RECORD(ReturnRefundRecord, settlement, state, createdAt, error)

// The latest operation of one kind, as return_operations holds it.
struct ReturnOperation {
  std::int64_t operationId = 0;
  ReturnOperationKind kind = ReturnOperationKind::Refund;
  ReturnOperationState state = ReturnOperationState::Pending;
  std::string createdAt;
  std::optional<std::string> error;
  friend bool operator==(const ReturnOperation&, const ReturnOperation&) = default;
};
JSON_RECORD(ReturnOperation, operationId, kind, state, createdAt, error)

// ---- The return's document ------------------------------------------------------

// A decision the platform made on the return itself, outside this program:
// InPost Merchant's ACCEPTED (accepted there, and the platform pays the
// customer back) or REJECTED, Allegro's REJECTED, or Allegro's FINISHED
// (the platform ended the return; nothing more is known of its money). Such a
// return takes no refund or rejection of the seller's through the platform
// any more, except a payment the platform declined, which is paid again; its
// goods may still be received.
enum class PlatformDecisionKind { Accepted, Rejected, Finished };
JSON_ENUM(PlatformDecisionKind, (Accepted, "accepted"), (Rejected, "rejected"), (Finished, "finished"))

struct PlatformDecision {
  PlatformDecisionKind kind = PlatformDecisionKind::Accepted;
  std::optional<std::string> reason;  // rejected: the platform's reason, when it gives one
  std::optional<Money> refundAmount;  // accepted: what the platform pays back, when it says
  // accepted: the platform's payment: pending, done (paid) or failed
  // (declined); none while only the returns list was read.
  std::optional<ReturnOperationState> refundState;
  friend bool operator==(const PlatformDecision&, const PlatformDecision&) = default;
};
JSON_RECORD(PlatformDecision, kind, reason, refundAmount, refundState)

// The platform accepted the return and declined paying its refund: a refund
// through the platform retries that payment. Paid or still paying: no new
// payment is made.
inline bool platform_payment_declined(const std::optional<PlatformDecision>& decision) {
  return decision && decision->kind == PlatformDecisionKind::Accepted &&
         decision->refundState == ReturnOperationState::Failed;
}

// The platform settled the return's money itself: it paid the refund it
// accepted, or it finished the return. Only then does the receipt close it.
inline bool platform_payment_settled(const std::optional<PlatformDecision>& decision) {
  if (!decision) return false;
  if (decision->kind == PlatformDecisionKind::Finished) return true;
  return decision->kind == PlatformDecisionKind::Accepted && decision->refundState == ReturnOperationState::Done;
}

// The platform accepted the return and its payment is not known to be final:
// still paying, or not read yet. The return waits for it (and may be closed
// by the seller without its confirmation).
inline bool platform_payment_unconfirmed(const std::optional<PlatformDecision>& decision) {
  return decision && decision->kind == PlatformDecisionKind::Accepted &&
         (!decision->refundState || decision->refundState == ReturnOperationState::Pending);
}

// Goods a stock update left alone because their warehouse product no longer
// exists (deleted, or the catalogue replaced by an import): nothing was given
// back to it (restock) or taken back from it (takeBack).
enum class StockSkipKind { Restock, TakeBack };
JSON_ENUM(StockSkipKind, (Restock, "restock"), (TakeBack, "takeBack"))

struct StockSkip {
  std::string itemId;  // the return's line that holds the product; empty when none does
  std::int64_t productId = 0;
  std::int64_t quantity = 0;
  StockSkipKind kind = StockSkipKind::Restock;
  friend bool operator==(const StockSkip&, const StockSkip&) = default;
};
JSON_RECORD(StockSkip, itemId, productId, quantity, kind)

struct ReturnDetails {
  std::string returnId;  // local id in decimal; empty when built from a platform's data
  std::vector<ReturnParcel> parcels;
  ReturnKind type = ReturnKind::Withdrawal;
  std::string customerName;
  ShipmentChannel channel;
  std::vector<ReceiveOrderItem> items;
  std::optional<Money> delivery;
  std::optional<std::string> refundDeadline;
  bool handledByPlatform = false;
  ReturnCapabilities capabilities;
  ReturnStatus status = ReturnStatus::Reported;
  std::optional<ReturnReceipt> receipt;
  std::optional<ReturnRefundRecord> refund;
  std::optional<ReceiveRejection> rejection;
  json::Def<std::vector<ReturnOperation>> operations;
  // Written after the other keys, so that a document stored before it reads
  // as one the platform has not decided.
  std::optional<PlatformDecision> platformDecision;
  // What the stock updates of the return left alone, summed; left out while empty.
  json::Def<std::vector<StockSkip>, json::OmitEmpty> stockSkipped;
  // Only in the answer to opening the return, never stored: why the
  // platform's read did not come through (the failure's text, or
  // "err_local_timeout" for a read still running at the limit), so that the
  // stored details are shown as such. Left out when the read came through.
  json::Opt<std::string, json::OmitNone> platformReadFailure;
  friend bool operator==(const ReturnDetails&, const ReturnDetails&) = default;
};
JSON_RECORD_SHORT_ARRAY(ReturnDetails, returnId, parcels, type, customerName, channel, items, delivery,
                        refundDeadline, handledByPlatform, capabilities, status, receipt, refund, rejection,
                        operations, platformDecision, stockSkipped, platformReadFailure)

// ---- Where a return stands for the seller ----------------------------------------

// What the seller's actions on a return depend on, as its details and its
// operations tell it. The receive command and the returns list read the same
// standing, so that the list offers nothing the command refuses.
struct ReturnStanding {
  ReturnStatus status = ReturnStatus::Reported;
  bool handled_by_platform = false;
  bool has_receipt = false;
  bool has_rejection = false;
  bool reject_pending = false;
};

inline ReturnStanding standing_of(const ReturnDetails& details, bool reject_pending) {
  return {details.status, details.handledByPlatform, details.receipt.has_value(), details.rejection.has_value(),
          reject_pending};
}

// Closed: received and completed, or rejected and recorded here. A closed
// return takes no change of its receipt or decision; its identical repeat is
// answered as it stands.
inline bool return_closed(const ReturnStanding& s) {
  return (s.status == ReturnStatus::Completed && s.has_receipt) ||
         (s.status == ReturnStatus::Rejected && s.has_rejection);
}

// Whether the receive command takes a receipt or a decision that changes the
// return (a platform's own decision may still narrow which one).
inline bool receipt_change_allowed(const ReturnStanding& s) {
  return !s.handled_by_platform && !s.reject_pending && !return_closed(s);
}

// What the returns list offers on a return: receiving it (its receipt, its
// settlement or its closing as the platform decided), the summary of one that
// is closed or waits for its rejection, or only the note that the platform's
// warehouse takes it.
enum class ReturnListAction { Receive, Summary, HandledByPlatform };
JSON_ENUM(ReturnListAction, (Receive, "receive"), (Summary, "summary"), (HandledByPlatform, "handledByPlatform"))

inline ReturnListAction list_action(const ReturnStanding& s) {
  if (s.handled_by_platform) return ReturnListAction::HandledByPlatform;
  return receipt_change_allowed(s) ? ReturnListAction::Receive : ReturnListAction::Summary;
}

// ---- Receiving -------------------------------------------------------------------

struct ReturnDecisionAccept {
  friend bool operator==(const ReturnDecisionAccept&, const ReturnDecisionAccept&) = default;
};
JSON_RECORD(ReturnDecisionAccept)

struct ReturnDecisionReject {
  std::optional<std::string> code;
  std::string reason;
  friend bool operator==(const ReturnDecisionReject&, const ReturnDecisionReject&) = default;
};
JSON_RECORD(ReturnDecisionReject, code, reason)

// {"kind":"accept"} or {"kind":"reject","code":…,"reason":…}.
using ReturnDecision = std::variant<ReturnDecisionAccept, ReturnDecisionReject>;
JSON_TAGGED_UNION(ReturnDecision, "kind", "accept", "reject")

// The receive request; also the stored request of a reject operation.
struct ReceiveReturnParams {
  std::string returnId;
  std::vector<ReceiptItem> items;
  ReturnDecision decision;
  // An acceptance that closes a return the platform accepted although its
  // payment is not confirmed (still paying, or not read); left out when false.
  json::Def<bool, json::OmitFalse> closeUnconfirmed;
  friend bool operator==(const ReceiveReturnParams&, const ReceiveReturnParams&) = default;
};
JSON_RECORD(ReceiveReturnParams, returnId, items, decision, closeUnconfirmed)

// ---- The returns page and events ----------------------------------------------------

// The filter of the returns page. `type` ("all" or a kind) and `refund` ("all"
// or a refund mode) are checked by the page query.
struct GetReturnsParams {
  std::string type;
  std::string refund;
  ReturnStatus status = ReturnStatus::Reported;
  std::vector<ShipmentChannel> channel;  // empty: every account
  SearchText search;
  std::uint64_t pageSize = 0;
  std::uint64_t pageIndex = 0;
  friend bool operator==(const GetReturnsParams&, const GetReturnsParams&) = default;
};
JSON_RECORD(GetReturnsParams, type, refund, status, channel, search, pageSize, pageIndex)


// One item of a returns page row: the same line as an orders list row's.
using ReturnItemImage = OrderItemImage;

// One row of the returns page.
struct ReturnsPageRow {
  std::string id;
  std::string reportedAt;
  std::vector<ReturnItemImage> itemImageList;
  std::int64_t itemCount = 0;
  std::string customerName;
  std::string customerCity;
  ShipmentChannel channel;
  std::vector<ReturnParcel> parcels;
  ReturnKind type = ReturnKind::Withdrawal;
  std::optional<std::string> refund;  // "full", "partial", "none" or none
  ReturnStatus status = ReturnStatus::Reported;
  Money amount;
  bool handledByPlatform = false;
  // The platform's own decision, as the return's details keep it.
  std::optional<PlatformDecision> platformDecision;
  // The row's action, by the return's standing.
  ReturnListAction action = ReturnListAction::Receive;
};
JSON_RECORD(ReturnsPageRow, id, reportedAt, itemImageList, itemCount, customerName, customerCity, channel, parcels,
            type, refund, status, amount, handledByPlatform, platformDecision, action)

// The answer of the waybill lookup: {"kind":"found","returnId":…},
// {"kind":"handledByPlatform","returnId":…} or {"kind":"notFound"}.
struct WaybillFound {
  std::string returnId;
  friend bool operator==(const WaybillFound&, const WaybillFound&) = default;
};
JSON_RECORD(WaybillFound, returnId)
struct WaybillHandledByPlatform {
  std::string returnId;
  friend bool operator==(const WaybillHandledByPlatform&, const WaybillHandledByPlatform&) = default;
};
JSON_RECORD(WaybillHandledByPlatform, returnId)
struct WaybillNotFound {
  friend bool operator==(const WaybillNotFound&, const WaybillNotFound&) = default;
};
JSON_RECORD(WaybillNotFound)
using WaybillLookupResult = std::variant<WaybillFound, WaybillHandledByPlatform, WaybillNotFound>;
JSON_TAGGED_UNION(WaybillLookupResult, "kind", "found", "handledByPlatform", "notFound")

// The data of "returns-operation-progress", "-end" and "-error".
struct ReturnOperationEvent {
  std::string returnId;
  std::int64_t operationId = 0;
  ReturnOperationKind kind = ReturnOperationKind::Refund;
  ReturnOperationState state = ReturnOperationState::Pending;
  std::string createdAt;
  std::optional<std::string> error;
  friend bool operator==(const ReturnOperationEvent&, const ReturnOperationEvent&) = default;
};
JSON_RECORD(ReturnOperationEvent, returnId, operationId, kind, state, createdAt, error)

}  // namespace vestrano::records
