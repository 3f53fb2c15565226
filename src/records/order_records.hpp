#pragma once
// The records of the orders area: the list query and its page, the order
// details, and the synchronisation status. Member names are the JSON keys;
// members are written in declared order.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/enum_codes.hpp"
#include "records/event_records.hpp"

namespace vestrano::records {

// The stage of an order; the order of the values is the order of the stages,
// and their texts are the codes stored in orders.status.
using db::ShipmentStatus;

// The status tab of the list: "all" or one status.
enum class OrderStatusFilter { All, Unpaid, ToShip, Shipped, Cancelled };
JSON_ENUM(OrderStatusFilter, (All, "all"), (Unpaid, "unpaid"), (ToShip, "to-ship"), (Shipped, "shipped"),
          (Cancelled, "cancelled"))

// Column sorts of the list (the first one set wins, in member order) and the
// switch for orders with an invoice.
struct OrdersTableFilters {
  SortFilterStatus price = SortFilterStatus::None;
  SortFilterStatus status = SortFilterStatus::None;
  SortFilterStatus courier = SortFilterStatus::None;
  bool invoiceOnly = false;
};
JSON_RECORD(OrdersTableFilters, price, status, courier, invoiceOnly)

// The `params` argument of the list command; also read as an array of the
// seven values in this order.
struct GetOrdersParams {
  OrderStatusFilter status = OrderStatusFilter::All;
  std::string courier;                  // "all", empty, or a carrier code
  std::vector<ShipmentChannel> channel;  // empty: every account
  SearchText search;
  std::uint32_t pageSize = 20;
  std::uint32_t pageIndex = 0;
  OrdersTableFilters tableFilters;
};
JSON_RECORD(GetOrdersParams, status, courier, channel, search, pageSize, pageIndex, tableFilters)

enum class OrderMarkingKind { Payment, Shipping, Document };
JSON_ENUM(OrderMarkingKind, (Payment, "payment"), (Shipping, "shipping"), (Document, "document"))

struct OrderMarking {
  OrderMarkingKind kind = OrderMarkingKind::Payment;
  bool active = false;
};
JSON_RECORD(OrderMarking, kind, active)

// One item line of a list row; empty texts where nothing is known.
struct OrderItemImage {
  std::string imgUrl;
  std::string offerName;
  std::uint64_t count = 0;
  std::string offerId;
  std::string offerUrl;
};
JSON_RECORD(OrderItemImage, imgUrl, offerName, count, offerId, offerUrl)

struct OrderListRow {
  std::vector<OrderItemImage> itemImageList;
  std::string id;  // the local id in decimal
  std::string orderedAt;
  std::optional<std::string> thumbnailUrl;
  std::optional<std::uint64_t> itemCount;
  std::string customerName;
  std::string customerCity;
  ShipmentChannel channel;
  std::string courier;
  ShipmentStatus status = ShipmentStatus::Unpaid;
  std::vector<OrderMarking> markings;
  Money amount;
};
JSON_RECORD(OrderListRow, itemImageList, id, orderedAt, thumbnailUrl, itemCount, customerName, customerCity, channel,
            courier, status, markings, amount)

struct OrderCounts {
  std::map<std::string, std::uint64_t> byStatus;   // the statuses present, and "all"
  std::map<std::string, std::uint64_t> byCourier;  // the courier codes present
};
JSON_RECORD(OrderCounts, byStatus, byCourier)

struct OrdersPage {
  std::vector<OrderListRow> rows;
  std::uint64_t total = 0;
  OrderCounts counts;
};
JSON_RECORD(OrdersPage, rows, total, counts)

// ---- Order details ----------------------------------------------------------

enum class OrderPaymentStatus { Paid, Unpaid, Cod, Refunded };
JSON_ENUM(OrderPaymentStatus, (Paid, "paid"), (Unpaid, "unpaid"), (Cod, "cod"), (Refunded, "refunded"))

// The stage of one parcel: the stored list, shared with the shipments tab.
using db::ParcelStage;

struct OrderDetailsLine {
  std::string offerId;
  std::string offerName;
  std::optional<std::string> imgUrl;
  std::optional<std::string> offerUrl;
  std::optional<std::string> sku;
  std::int64_t quantity = 0;
  Money unitPrice;
};
JSON_RECORD(OrderDetailsLine, offerId, offerName, imgUrl, offerUrl, sku, quantity, unitPrice)

struct OrderAddress {
  std::string name;
  std::optional<std::string> company;
  std::string street;
  std::string postalCode;
  std::string city;
  std::string country;
};
JSON_RECORD(OrderAddress, name, company, street, postalCode, city, country)

struct OrderPickupPoint {
  std::string id;
  std::string label;
};
JSON_RECORD(OrderPickupPoint, id, label)

struct OrderCustomer {
  std::string name;
  std::optional<std::string> email;
  bool emailLocked = false;  // InPost Merchant ties the parcel to the order's e-mail
  std::optional<std::string> phone;
  OrderAddress delivery;
  std::optional<OrderPickupPoint> pickupPoint;
  std::string deliveryMethod;
};
JSON_RECORD(OrderCustomer, name, email, emailLocked, phone, delivery, pickupPoint, deliveryMethod)

struct OrderPayment {
  OrderPaymentStatus status = OrderPaymentStatus::Unpaid;
  std::string method;
  std::optional<std::string> paidAt;
  Money paidAmount;
  std::optional<std::string> transactionId;
};
JSON_RECORD(OrderPayment, status, method, paidAt, paidAmount, transactionId)

struct OrderInvoice {
  std::optional<std::string> company;
  std::optional<std::string> taxId;
  OrderAddress address;
};
JSON_RECORD(OrderInvoice, company, taxId, address)

struct OrderHistoryEvent {
  std::string at;
  std::string labelKey;
  std::optional<std::string> detail;
};
JSON_RECORD(OrderHistoryEvent, at, labelKey, detail)

struct OrderParcel {
  std::string id;  // the parcel's local id in decimal
  std::string carrier;
  std::string trackingNumber;
  std::optional<std::string> trackingUrl;
  ParcelStage stage = ParcelStage::Created;
  bool hasLabel = false;        // the label file is stored
  bool labelFetchable = false;  // no file, but the carrier gives the label again on opening
};
JSON_RECORD(OrderParcel, id, carrier, trackingNumber, trackingUrl, stage, hasLabel, labelFetchable)

struct OrderDetails {
  std::string id;
  ShipmentChannel channel;
  std::string orderedAt;
  ShipmentStatus status = ShipmentStatus::Unpaid;
  std::vector<OrderDetailsLine> lines;
  Money deliveryCost;
  OrderCustomer customer;
  OrderPayment payment;
  std::optional<OrderInvoice> invoice;
  std::optional<std::string> buyerMessage;
  std::vector<OrderHistoryEvent> history;
  std::vector<OrderParcel> parcels;
};
JSON_RECORD(OrderDetails, id, channel, orderedAt, status, lines, deliveryCost, customer, payment, invoice,
            buyerMessage, history, parcels)

// ---- Synchronisation status ---------------------------------------------------

struct OrdersSyncStatus {
  bool running = false;
  std::optional<SyncProgress> progress;
  std::optional<std::string> lastSyncAt;
};
JSON_RECORD(OrdersSyncStatus, running, progress, lastSyncAt)

}  // namespace vestrano::records
