#pragma once
// The synchronised orders: the accounts a run fetches, the save of a run's
// orders with their lines, details and history, and the accounts' cursors.
// Every statement is bound to the owner; the save is one immediate
// transaction with one savepoint per order, so one bad order is skipped and
// reported while the others are kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "records/order_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

using records::ShipmentStatus;

struct SyncedOrderItem {
  std::string offer_id;
  std::string offer_name;
  std::optional<std::string> img_url;
  std::optional<std::string> offer_url;
  std::optional<std::string> sku;
  std::int64_t quantity = 1;
  std::int64_t unit_price_minor = 0;
};

struct SyncedOrderHistoryEntry {
  std::string at;
  std::string label_key;  // "orderDetails.history.events.<event>"
  std::optional<std::string> detail;
};

// One marketplace order normalised by the synchronisation. Times are RFC 3339
// UTC texts with milliseconds and "Z"; amounts are minor units of `currency`.
struct SyncedOrder {
  std::string external_id;
  std::string ordered_at;
  ShipmentStatus status = ShipmentStatus::Unpaid;
  std::string courier_code;
  std::string courier_name;
  std::string customer_name;
  std::string customer_city;
  std::optional<std::string> customer_email;
  std::int64_t amount_minor = 0;
  std::string currency = "PLN";
  bool has_payment = false;
  bool has_invoice = false;
  std::vector<SyncedOrderItem> items;
  std::string delivery_method;
  std::optional<std::string> required_shipment_carrier;
  std::optional<std::string> customer_phone;
  std::int64_t delivery_cost_minor = 0;
  std::string delivery_name;
  std::optional<std::string> delivery_company;
  std::string delivery_street;
  std::string delivery_postal_code;
  std::string delivery_city;
  std::string delivery_country;
  std::optional<std::string> pickup_point_id;
  std::optional<std::string> pickup_point_label;
  std::string payment_status = "unpaid";  // "paid", "unpaid", "cod" or "refunded"
  std::string payment_method;
  std::optional<std::string> paid_at;
  std::int64_t paid_amount_minor = 0;
  std::optional<std::string> transaction_id;
  std::optional<std::string> invoice_company;
  std::optional<std::string> invoice_tax_id;
  std::optional<std::string> invoice_name;
  std::optional<std::string> invoice_street;
  std::optional<std::string> invoice_postal_code;
  std::optional<std::string> invoice_city;
  std::optional<std::string> invoice_country;
  std::optional<std::string> buyer_message;
  // Platform details without a column, merged into the stored JSON object;
  // each value is JSON text.
  std::map<std::string, std::string> extra;
  std::vector<SyncedOrderHistoryEntry> history;
};

struct OrdersSyncCursorUpdate {
  std::int64_t account_id = 0;
  std::optional<std::string> cursor;  // none writes NULL
};

struct SyncedOrderFailure {
  std::string external_id;
  std::string message;
  std::int64_t account_id = 0;
};

struct SyncedOrdersSaveResult {
  std::vector<SyncedOrderFailure> failed;
  std::uint64_t inserted = 0;
  std::uint64_t updated = 0;
};

// The account rows a run fetches (connected ones, in platform, account, id
// order), with the platform lower-cased.
struct OrdersSyncAccount {
  std::string platform;
  std::string account;
  std::optional<std::string> orders_sync_cursor;
  std::int64_t id = 0;
};
Result<std::vector<OrdersSyncAccount>> load_accounts_for_orders_sync(Connection& conn, std::int64_t owner);

// Saves the run's orders (each with the id of the account that fetched it)
// and then the cursors of the accounts none of whose orders failed. A failure
// of the transaction itself (begin, savepoint, release, cursor, commit) fails
// the whole save and leaves the database as it was.
Result<SyncedOrdersSaveResult> upsert_synced_orders(
    Connection& conn, std::int64_t owner, const std::vector<std::pair<std::int64_t, SyncedOrder>>& orders,
    const std::vector<OrdersSyncCursorUpdate>& cursors);

// Adds the entry unless the order already has one with the same time and key.
Status append_order_history(Connection& conn, std::int64_t order_id, std::int64_t owner,
                            const SyncedOrderHistoryEntry& entry);

// The platform ids of the account's stored orders in `status` ("unpaid", …).
Result<std::vector<std::string>> list_account_orders_in_status(Connection& conn, std::int64_t owner,
                                                               std::int64_t account_id, std::string_view status);
// Of the platform ids `among`, those of the account's stored orders whose
// details carry a non-null value under `key` in their extra object (each
// looked up by its id: the account's history is not read).
Result<std::vector<std::string>> list_account_orders_with_extra_flag(Connection& conn, std::int64_t owner,
                                                                     std::int64_t account_id, std::string_view key,
                                                                     const std::vector<std::string>& among);

// The latest orders_synced_at of the owner's accounts; none when never.
Result<std::optional<std::string>> read_last_orders_sync_time(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::orders
