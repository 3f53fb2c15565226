#include "db/repository/orders/orders_sync.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/orders_list_columns.hpp"
#include "db/sqlite.hpp"
#include "db/step_label.hpp"
#include "db/wal_checkpoint.hpp"

namespace vestrano::db::orders {

namespace {

// Runs one cached statement to its end; statements of the save run once per
// order, so they are compiled once per connection.
Result<std::int64_t> run_cached(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  auto stmt = conn.prepare(sql, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(std::span<const Param>(params.begin(), params.size())); !bound) {
    stmt->reset();
    return fail(std::move(bound.error()));
  }
  for (;;) {
    auto step = stmt->step();
    if (!step) {
      stmt->reset();
      return fail(std::move(step.error()));
    }
    if (*step == Statement::Step::Done) break;
  }
  stmt->reset();
  return static_cast<std::int64_t>(0);
}

// The extra map as one JSON object text; the values are JSON texts already.
std::string extra_text(const std::map<std::string, std::string>& extra) {
  if (extra.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : extra) {
    if (!first) out += ',';
    first = false;
    out += json::write_text(key);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

constexpr std::string_view kLookup =
    "SELECT id, status, has_shipping, customer_name, customer_city, customer_email, ordered_at FROM orders "
    "WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3";

// The next id of a new order. A new order's lines are written before the
// order itself (the foreign keys are checked at commit), so that the
// full-text entry of the order is built once, when the order row arrives,
// and not again for every line.
constexpr std::string_view kNextOrderId =
    "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'orders'), 0), "
    "coalesce((SELECT max(id) FROM orders), 0)) + 1";

constexpr std::string_view kInsertOrder =
    "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
    "customer_name, customer_city, customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice, id, "
    "items_quantity) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, ?14, ?15, ?16)";

// kInsertOrder for several orders: a row of 17 values per order (has_shipping bound).
constexpr std::string_view kInsertNewOrders =
    "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
    "customer_name, customer_city, customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice, id, "
    "items_quantity) VALUES ";

constexpr std::string_view kUpdateOrder =
    "UPDATE orders SET ordered_at = ?3, status = ?4, courier_code = ?5, courier_name = ?6, customer_name = ?7, "
    "customer_city = ?8, customer_email = ?9, amount_minor = ?10, currency = ?11, has_payment = ?12, "
    "has_shipping = ?13, has_invoice = ?14, items_quantity = ?15 WHERE id = ?1 AND owner_id = ?2";
// The same when the searched columns did not change, so that the full-text
// entry stays as it is (?7 to ?9 are bound and not used). A row that already
// holds every value is not written at all: an order fetched again unchanged
// then costs no rewrite of the row and of the dozen indexes that carry these
// columns.
constexpr std::string_view kUpdateOrderKeepSearch =
    "UPDATE orders SET ordered_at = ?3, status = ?4, courier_code = ?5, courier_name = ?6, "
    "amount_minor = ?10, currency = ?11, has_payment = ?12, has_shipping = ?13, has_invoice = ?14, "
    "items_quantity = ?15 "
    "WHERE id = ?1 AND owner_id = ?2 AND (ordered_at IS NOT ?3 OR status IS NOT ?4 OR courier_code IS NOT ?5 "
    "OR courier_name IS NOT ?6 OR amount_minor IS NOT ?10 OR currency IS NOT ?11 OR has_payment IS NOT ?12 "
    "OR has_shipping IS NOT ?13 OR has_invoice IS NOT ?14 OR items_quantity IS NOT ?15)";

// kUpdateOrder and kUpdateOrderKeepSearch for several orders: a row of 15
// values per order, in the order of their parameters there.
constexpr std::string_view kChangedOrdersValues =
    "WITH v(id, owner_id, ordered_at, status, courier_code, courier_name, customer_name, customer_city, "
    "customer_email, amount_minor, currency, has_payment, has_shipping, has_invoice, items_quantity) AS (VALUES ";
constexpr std::string_view kUpdateOrders =
    ") UPDATE orders SET ordered_at = v.ordered_at, status = v.status, courier_code = v.courier_code, "
    "courier_name = v.courier_name, customer_name = v.customer_name, customer_city = v.customer_city, "
    "customer_email = v.customer_email, amount_minor = v.amount_minor, currency = v.currency, "
    "has_payment = v.has_payment, has_shipping = v.has_shipping, has_invoice = v.has_invoice, "
    "items_quantity = v.items_quantity FROM v WHERE orders.id = v.id AND orders.owner_id = v.owner_id";
constexpr std::string_view kUpdateOrdersKeepSearch =
    ") UPDATE orders SET ordered_at = v.ordered_at, status = v.status, courier_code = v.courier_code, "
    "courier_name = v.courier_name, amount_minor = v.amount_minor, currency = v.currency, "
    "has_payment = v.has_payment, has_shipping = v.has_shipping, has_invoice = v.has_invoice, "
    "items_quantity = v.items_quantity FROM v WHERE orders.id = v.id AND orders.owner_id = v.owner_id "
    "AND (orders.ordered_at IS NOT v.ordered_at OR orders.status IS NOT v.status "
    "OR orders.courier_code IS NOT v.courier_code OR orders.courier_name IS NOT v.courier_name "
    "OR orders.amount_minor IS NOT v.amount_minor OR orders.currency IS NOT v.currency "
    "OR orders.has_payment IS NOT v.has_payment OR orders.has_shipping IS NOT v.has_shipping "
    "OR orders.has_invoice IS NOT v.has_invoice OR orders.items_quantity IS NOT v.items_quantity)";

// An order's time rarely changes: an update that keeps it leaves the time
// out of its SET list, so that the indexes and triggers that follow the time
// alone are not written (its value stays bound). The updates of one order and
// of several, each by whether it keeps the searched texts (odd) and the time
// (the last two).
std::string without_time(std::string_view update) {
  std::string out(update);
  for (std::string_view set : {"ordered_at = ?3, ", "ordered_at = v.ordered_at, "})
    if (const auto at = out.find(set); at != std::string::npos) return out.erase(at, set.size());
  return out;
}
struct OrderUpdates {
  std::array<std::string, 4> one, rows;
  OrderUpdates() {
    one = {std::string(kUpdateOrder), std::string(kUpdateOrderKeepSearch), without_time(kUpdateOrder),
           without_time(kUpdateOrderKeepSearch)};
    rows = {std::string(kUpdateOrders), std::string(kUpdateOrdersKeepSearch), without_time(kUpdateOrders),
            without_time(kUpdateOrdersKeepSearch)};
  }
  static std::size_t kind(bool keep_search, bool keep_time) { return (keep_search ? 1U : 0U) + (keep_time ? 2U : 0U); }
};
const OrderUpdates& order_updates() {
  static const OrderUpdates updates;
  return updates;
}

constexpr std::string_view kStoredItems =
    "SELECT id, offer_id, offer_name, img_url, offer_url, sku, quantity, unit_price_minor FROM order_items "
    "WHERE order_id = ?1 ORDER BY id";

// A stored line that differs from the reported one in its place is updated
// where it is; the searched texts (offer id and name, SKU) are set only when
// they changed, so that the order's full-text entry is rebuilt only then
// (?2, ?3 and ?6 are bound and not used).
constexpr std::string_view kUpdateItem =
    "UPDATE order_items SET offer_id = ?2, offer_name = ?3, img_url = ?4, offer_url = ?5, sku = ?6, quantity = ?7, "
    "unit_price_minor = ?8 WHERE id = ?1";
constexpr std::string_view kUpdateItemKeepSearch =
    "UPDATE order_items SET img_url = ?4, offer_url = ?5, quantity = ?7, unit_price_minor = ?8 WHERE id = ?1";

// The two for several lines: a row of 8 values per line, in the order of
// their parameters there.
constexpr std::string_view kChangedItemsValues =
    "WITH v(id, offer_id, offer_name, img_url, offer_url, sku, quantity, unit_price_minor) AS (VALUES ";
constexpr std::string_view kUpdateItems =
    ") UPDATE order_items SET offer_id = v.offer_id, offer_name = v.offer_name, img_url = v.img_url, "
    "offer_url = v.offer_url, sku = v.sku, quantity = v.quantity, unit_price_minor = v.unit_price_minor "
    "FROM v WHERE order_items.id = v.id";
constexpr std::string_view kUpdateItemsKeepSearch =
    ") UPDATE order_items SET img_url = v.img_url, offer_url = v.offer_url, quantity = v.quantity, "
    "unit_price_minor = v.unit_price_minor FROM v WHERE order_items.id = v.id";

// The stored lines past the reported ones.
constexpr std::string_view kDeleteItemsFrom = "DELETE FROM order_items WHERE order_id = ?1 AND id >= ?2";

constexpr std::string_view kInsertItem =
    "INSERT INTO order_items (order_id, offer_id, offer_name, img_url, offer_url, sku, quantity, unit_price_minor) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

constexpr std::string_view kUpsertDetails =
    "INSERT INTO order_details (order_id, owner_id, external_order_id, required_shipment_carrier, customer_phone, "
    "delivery_method, delivery_cost_minor, delivery_name, delivery_company, delivery_street, delivery_postal_code, "
    "delivery_city, delivery_country, pickup_point_id, pickup_point_label, payment_status, payment_method, paid_at, "
    "paid_amount_minor, transaction_id, invoice_company, invoice_tax_id, invoice_name, invoice_street, "
    "invoice_postal_code, invoice_city, invoice_country, buyer_message, extra) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
    "?23, ?24, ?25, ?26, ?27, ?28, ?29) "
    "ON CONFLICT (order_id) DO UPDATE SET external_order_id = excluded.external_order_id, "
    "required_shipment_carrier = excluded.required_shipment_carrier, customer_phone = excluded.customer_phone, "
    "delivery_method = excluded.delivery_method, delivery_cost_minor = excluded.delivery_cost_minor, "
    "delivery_name = excluded.delivery_name, delivery_company = excluded.delivery_company, "
    "delivery_street = excluded.delivery_street, delivery_postal_code = excluded.delivery_postal_code, "
    "delivery_city = excluded.delivery_city, delivery_country = excluded.delivery_country, "
    "pickup_point_id = excluded.pickup_point_id, pickup_point_label = excluded.pickup_point_label, "
    "payment_status = excluded.payment_status, payment_method = excluded.payment_method, "
    "paid_at = excluded.paid_at, paid_amount_minor = excluded.paid_amount_minor, "
    "transaction_id = excluded.transaction_id, invoice_company = excluded.invoice_company, "
    "invoice_tax_id = excluded.invoice_tax_id, invoice_name = excluded.invoice_name, "
    "invoice_street = excluded.invoice_street, invoice_postal_code = excluded.invoice_postal_code, "
    "invoice_city = excluded.invoice_city, invoice_country = excluded.invoice_country, "
    "buyer_message = excluded.buyer_message, extra = json_patch(order_details.extra, excluded.extra) "
    // Details that are already stored as they are now are not written again.
    "WHERE order_details.external_order_id IS NOT excluded.external_order_id "
    "OR order_details.required_shipment_carrier IS NOT excluded.required_shipment_carrier "
    "OR order_details.customer_phone IS NOT excluded.customer_phone "
    "OR order_details.delivery_method IS NOT excluded.delivery_method "
    "OR order_details.delivery_cost_minor IS NOT excluded.delivery_cost_minor "
    "OR order_details.delivery_name IS NOT excluded.delivery_name "
    "OR order_details.delivery_company IS NOT excluded.delivery_company "
    "OR order_details.delivery_street IS NOT excluded.delivery_street "
    "OR order_details.delivery_postal_code IS NOT excluded.delivery_postal_code "
    "OR order_details.delivery_city IS NOT excluded.delivery_city "
    "OR order_details.delivery_country IS NOT excluded.delivery_country "
    "OR order_details.pickup_point_id IS NOT excluded.pickup_point_id "
    "OR order_details.pickup_point_label IS NOT excluded.pickup_point_label "
    "OR order_details.payment_status IS NOT excluded.payment_status "
    "OR order_details.payment_method IS NOT excluded.payment_method "
    "OR order_details.paid_at IS NOT excluded.paid_at "
    "OR order_details.paid_amount_minor IS NOT excluded.paid_amount_minor "
    "OR order_details.transaction_id IS NOT excluded.transaction_id "
    "OR order_details.invoice_company IS NOT excluded.invoice_company "
    "OR order_details.invoice_tax_id IS NOT excluded.invoice_tax_id "
    "OR order_details.invoice_name IS NOT excluded.invoice_name "
    "OR order_details.invoice_street IS NOT excluded.invoice_street "
    "OR order_details.invoice_postal_code IS NOT excluded.invoice_postal_code "
    "OR order_details.invoice_city IS NOT excluded.invoice_city "
    "OR order_details.invoice_country IS NOT excluded.invoice_country "
    "OR order_details.buyer_message IS NOT excluded.buyer_message "
    "OR json_patch(order_details.extra, excluded.extra) IS NOT order_details.extra";

constexpr std::string_view kAppendHistory =
    "INSERT INTO order_history (order_id, owner_id, at, label_key, detail) "
    "SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT EXISTS ("
    "SELECT 1 FROM order_history WHERE order_id = ?1 AND at = ?3 AND label_key = ?4)";

constexpr std::string_view kCursor =
    "UPDATE accounts SET orders_sync_cursor = ?3, orders_synced_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
    "WHERE id = ?1 AND owner_id = ?2";

// The page cache of a batch (the pool's own is kPoolCacheSize).
constexpr std::string_view kBatchCacheSize = "PRAGMA cache_size = -262144";

constexpr std::string_view kDeferSearch = "INSERT INTO orders_fts_deferral (id) VALUES (1)";
constexpr std::string_view kMoveListMark = "UPDATE list_versions SET n = n + 1 WHERE list = 'orders'";
// The stale entries rebuilt, ?1 being the first id of the batch's new
// orders. The entries of orders that are gone, and any of a new order's id,
// are removed; the entries of the stored orders are replaced in one pass in
// id order, and the new orders' added after them. A replace reads the old
// entry's text once and writes its removal together with the new entry, so
// that words the old and the new text share cost one index record (a DELETE
// and then an INSERT read every old text twice and wrote each word twice).
constexpr std::string_view kRebuildStaleSearch[] = {
    "DELETE FROM orders_fts WHERE rowid IN (SELECT order_id FROM orders_fts_stale "
    "WHERE order_id >= ?1 OR order_id NOT IN (SELECT id FROM orders))",
    "INSERT OR REPLACE INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search "
    "WHERE id IN (SELECT order_id FROM orders_fts_stale WHERE order_id < ?1) ORDER BY id",
    "INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search "
    "WHERE id IN (SELECT order_id FROM orders_fts_stale WHERE order_id >= ?1) ORDER BY id",
};
// The blocks of the rebuilt entries get one new stamp (orders_search_blocks),
// so that a kept search reads again only those blocks.
constexpr std::string_view kEndSearchDeferral[] = {
    "INSERT OR REPLACE INTO orders_search_blocks (block, stamp) SELECT DISTINCT order_id >> 8, "
    "coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1 FROM orders_fts_stale",
    "DELETE FROM orders_fts_stale",
    "DELETE FROM orders_fts_deferral",
};

struct StoredOrder {
  std::int64_t id = 0;
  std::string status;
  bool has_shipping = false;
  std::string customer_name;
  std::string customer_city;
  std::optional<std::string> customer_email;
  std::string ordered_at;
};

// The lines as they will be stored (a quantity below 2 is stored as 1).
SyncedOrderItem stored_form(const SyncedOrderItem& item) {
  SyncedOrderItem out = item;
  if (out.quantity < 2) out.quantity = 1;
  return out;
}

struct StoredItem {
  std::int64_t id = 0;
  SyncedOrderItem item;
};

// A stored line that a batch written without savepoints changes in its
// place: the values of kUpdateItem, written a few lines per statement.
struct PendingLine {
  std::int64_t id = 0;
  SyncedOrderItem item;  // in its stored form
  bool keep_search = false;
};

Result<std::vector<StoredItem>> stored_items(Connection& conn, std::int64_t order_id) {
  return query_row_list(
      conn, kStoredItems, {order_id},
      [](const Row& row) -> Result<StoredItem> {
        StoredItem out;
        auto& i = out.item;
        if (auto ok = read_columns(row, out.id, i.offer_id, i.offer_name, i.img_url, i.offer_url, i.sku, i.quantity,
                                   i.unit_price_minor);
            !ok)
          return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
}

// A stored order from the columns of kLookup.
Result<StoredOrder> read_stored_order(const Row& row) {
  StoredOrder out;
  if (auto ok = read_columns(row, out.id, out.status, out.has_shipping, out.customer_name, out.customer_city,
                             out.customer_email, out.ordered_at);
      !ok)
    return fail(std::move(ok.error()));
  return out;
}

Status insert_items(Connection& conn, std::int64_t order_id, std::span<const SyncedOrderItem> items) {
  for (const auto& item : items) {
    const auto row = stored_form(item);
    auto inserted = run_cached(conn, kInsertItem,
                               {order_id, row.offer_id, row.offer_name, row.img_url, row.offer_url, row.sku,
                                row.quantity, row.unit_price_minor});
    if (!inserted) return fail(labelled(std::move(inserted.error()), "zapis pozycji zamówienia"));
  }
  return {};
}

// Makes the order's stored lines the reported ones, place by place: a line
// that differs is updated where it is, lines past the stored ones are added
// and stored ones past the reported ones removed, so that lines that stay
// the same cost nothing and the line ids keep the reported order. When the
// stored lines cannot be read, they are all replaced. `before_insert` runs
// before the first line is added (new lines take the next ids). With
// `later`, the lines changed in their places wait there to be written with
// those of other orders.
template <class BeforeInsert>
Status replace_items(Connection& conn, std::int64_t order_id, const std::vector<SyncedOrderItem>& items,
                     std::vector<PendingLine>* later, BeforeInsert before_insert) {
  auto stored = stored_items(conn, order_id);
  std::size_t kept = 0;
  if (stored) {
    for (; kept < std::min(stored->size(), items.size()); ++kept) {
      const auto want = stored_form(items[kept]);
      const auto& [id, have] = (*stored)[kept];
      const bool same_search = have.offer_id == want.offer_id && have.offer_name == want.offer_name &&
                               have.sku == want.sku;
      if (same_search && have.img_url == want.img_url && have.offer_url == want.offer_url &&
          have.quantity == want.quantity && have.unit_price_minor == want.unit_price_minor)
        continue;
      if (later) {
        later->push_back({id, want, same_search});
        continue;
      }
      auto updated = run_cached(conn, same_search ? kUpdateItemKeepSearch : kUpdateItem,
                                {id, want.offer_id, want.offer_name, want.img_url, want.offer_url, want.sku,
                                 want.quantity, want.unit_price_minor});
      if (!updated) return fail(labelled(std::move(updated.error()), "zmiana pozycji zamówienia"));
    }
  }
  const bool all_gone = !stored;
  if (all_gone || kept < stored->size()) {
    const std::int64_t from = all_gone ? INT64_MIN : (*stored)[kept].id;
    if (auto deleted = run_cached(conn, kDeleteItemsFrom, {order_id, from}); !deleted)
      return fail(labelled(std::move(deleted.error()), "usunięcie pozycji zamówienia"));
  }
  if (kept == items.size()) return {};
  if (auto ready = before_insert(); !ready) return ready;
  return insert_items(conn, order_id, std::span(items).subspan(kept));
}

// Writes `count` rows, up to kRows per statement: `statement(n)` is the text
// for n rows, `bind(i, values)` adds the values of row i. The full-size
// statement is cached; the last, shorter one is not.
template <class MakeSql, class Bind>
Status write_rows(Connection& conn, std::size_t count, std::size_t per_row, MakeSql statement, Bind bind,
                  std::string_view label) {
  constexpr std::size_t kRows = 32;
  const std::string full = statement(kRows);
  for (std::size_t from = 0; from < count; from += kRows) {
    const std::size_t rows = std::min(kRows, count - from);
    Params values;
    values.reserve(rows * per_row);
    for (std::size_t i = from; i < from + rows; ++i) bind(i, values);
    const std::string tail = rows == kRows ? std::string() : statement(rows);
    auto r = conn.execute(rows == kRows ? full : tail, values, rows == kRows ? Caching::Cached : Caching::Fresh);
    if (!r) return fail(labelled(std::move(r.error()), std::string(label)));
  }
  return {};
}

// A row of n placeholders, and `rows` of them separated by commas.
std::string placeholder_rows(std::size_t rows, int n) {
  std::string tuple = "(?";
  for (int i = 1; i < n; ++i) tuple += ", ?";
  tuple += ")";
  std::string out;
  for (std::size_t i = 0; i < rows; ++i) out += (i ? ", " : "") + tuple;
  return out;
}

// The history entries of a batch written without savepoints wait for the
// batch's end and go in a few at a time; with savepoints each order writes
// its own at once.
struct PendingHistory {
  std::int64_t order_id = 0;
  SyncedOrderHistoryEntry entry;
};
// The details of an order, as bound to kUpsertDetails.
struct PendingDetails {
  std::int64_t order_id = 0;
  const SyncedOrder* order = nullptr;
  std::optional<std::string> point_label;
  std::string extra;

  void bind_to(Params& values, std::int64_t owner) const {
    const auto& o = *order;
    for (Param value :
         {Param(order_id), Param(owner), Param(o.external_id), Param(o.required_shipment_carrier),
          Param(o.customer_phone), Param(o.delivery_method), Param(o.delivery_cost_minor), Param(o.delivery_name),
          Param(o.delivery_company), Param(o.delivery_street), Param(o.delivery_postal_code), Param(o.delivery_city),
          Param(o.delivery_country), Param(o.pickup_point_id), Param(point_label), Param(o.payment_status),
          Param(o.payment_method), Param(o.paid_at), Param(o.paid_amount_minor), Param(o.transaction_id),
          Param(o.invoice_company), Param(o.invoice_tax_id), Param(o.invoice_name), Param(o.invoice_street),
          Param(o.invoice_postal_code), Param(o.invoice_city), Param(o.invoice_country), Param(o.buyer_message),
          Param(extra)})
      values.push_back(value);
  }
};
// A new order of a batch written without savepoints; the new orders and
// their lines go in a few rows per statement (lines first, see kNextOrderId).
struct PendingOrder {
  std::int64_t id = 0;
  std::int64_t account = 0;
  const SyncedOrder* order = nullptr;
};
// A stored order's row as a batch written without savepoints changes it:
// the values of kUpdateOrder, written a few orders per statement.
struct PendingUpdate {
  std::int64_t id = 0;
  const SyncedOrder* order = nullptr;
  ShipmentStatus status = ShipmentStatus::Unpaid;
  bool has_shipping = false;
  std::int64_t items_quantity = 0;
  bool keep_search = false;
  bool keep_time = false;
};
struct Later {
  std::vector<PendingHistory> history;
  std::vector<PendingDetails> details;
  std::vector<PendingOrder> orders;
  std::set<std::pair<std::int64_t, std::string_view>> order_keys;  // account and external id of `orders`
  std::vector<PendingUpdate> updates;
  std::set<std::pair<std::int64_t, std::string_view>> update_keys;  // account and external id of `updates`
  std::vector<PendingLine> lines;  // of the orders in `updates`
};

std::int64_t items_quantity(const std::vector<SyncedOrderItem>& items) {
  std::int64_t quantity = 0;
  for (const auto& item : items) quantity += item.quantity < 2 ? 1 : item.quantity;
  return quantity;
}

// Writes the waiting new orders: their lines, then the order rows, as
// save_one_order writes one new order, in the same order and with the same ids.
Status write_new_orders(Connection& conn, std::int64_t owner, Later& later) {
  if (later.orders.empty()) return {};
  std::vector<std::pair<std::int64_t, const SyncedOrderItem*>> lines;
  for (const auto& p : later.orders)
    for (const auto& item : p.order->items) lines.emplace_back(p.id, &item);
  const std::string_view item_sql = kInsertItem.substr(0, kInsertItem.find("VALUES"));
  auto items = write_rows(
      conn, lines.size(), 8, [&](std::size_t rows) { return std::string(item_sql) + "VALUES " + placeholder_rows(rows, 8); },
      [&](std::size_t i, Params& values) {
        const auto& [order_id, item] = lines[i];
        for (Param value : {Param(order_id), Param(item->offer_id), Param(item->offer_name), Param(item->img_url),
                            Param(item->offer_url), Param(item->sku), Param(item->quantity < 2 ? 1 : item->quantity),
                            Param(item->unit_price_minor)})
          values.push_back(value);
      },
      "zapis pozycji zamówienia");
  if (!items) return items;
  auto orders = write_rows(
      conn, later.orders.size(), 17, [](std::size_t rows) { return std::string(kInsertNewOrders) + placeholder_rows(rows, 17); },
      [&](std::size_t i, Params& values) {
        const auto& p = later.orders[i];
        const auto& o = *p.order;
        for (Param value : {Param(owner), Param(p.account), Param(o.external_id), Param(o.ordered_at),
                            Param(code(o.status)), Param(o.courier_code), Param(o.courier_name),
                            Param(o.customer_name), Param(o.customer_city), Param(o.customer_email),
                            Param(o.amount_minor), Param(o.currency), Param(o.has_payment), Param(0),
                            Param(o.has_invoice), Param(p.id), Param(items_quantity(o.items))})
          values.push_back(value);
      },
      "dopisanie zamówień");
  if (!orders) return orders;
  later.orders.clear();
  later.order_keys.clear();
  return {};
}

// Writes waiting changes of stored rows a few per statement, each kind
// apart: `values` opens the rows of `per_row` values, `updates[kind(row)]`
// writes them, and `bind` adds the values of one.
template <class Pending, class Strings, class Kind, class Bind>
Status write_changed_rows(Connection& conn, const std::vector<Pending>& pending, std::size_t per_row,
                          std::string_view values, const Strings& updates, Kind kind, Bind bind,
                          std::string_view label) {
  for (std::size_t k = 0; k < std::size(updates); ++k) {
    std::vector<const Pending*> rows;
    for (const auto& p : pending)
      if (kind(p) == k) rows.push_back(&p);
    // In id order, so that the rows (and the entries of the indexes that
    // follow the id) are visited as they lie rather than at random.
    std::stable_sort(rows.begin(), rows.end(), [](const Pending* a, const Pending* b) { return a->id < b->id; });
    const std::string_view tail = updates[k];
    auto written = write_rows(
        conn, rows.size(), per_row,
        [&](std::size_t n) { return std::string(values) + placeholder_rows(n, static_cast<int>(per_row)) + std::string(tail); },
        [&](std::size_t i, Params& out) { bind(*rows[i], out); }, label);
    if (!written) return written;
  }
  return {};
}

// Writes the waiting changes of stored orders (see kUpdateOrderKeepSearch)
// and of their lines (see kUpdateItemKeepSearch).
Status write_updates(Connection& conn, std::int64_t owner, Later& later) {
  if (!later.lines.empty()) {
    auto lines = write_changed_rows(
        conn, later.lines, 8, kChangedItemsValues, std::array{kUpdateItems, kUpdateItemsKeepSearch},
        [](const PendingLine& line) { return line.keep_search ? 1U : 0U; },
        [](const PendingLine& line, Params& values) {
          const auto& item = line.item;
          for (Param value : {Param(line.id), Param(item.offer_id), Param(item.offer_name), Param(item.img_url),
                              Param(item.offer_url), Param(item.sku), Param(item.quantity),
                              Param(item.unit_price_minor)})
            values.push_back(value);
        },
        "zmiana pozycji zamówień");
    if (!lines) return lines;
    later.lines.clear();
  }
  if (later.updates.empty()) return {};
  auto orders = write_changed_rows(
      conn, later.updates, 15, kChangedOrdersValues, order_updates().rows,
      [](const PendingUpdate& u) { return OrderUpdates::kind(u.keep_search, u.keep_time); },
      [&](const PendingUpdate& u, Params& values) {
        const auto& o = *u.order;
        for (Param value : {Param(u.id), Param(owner), Param(o.ordered_at), Param(code(u.status)),
                            Param(o.courier_code), Param(o.courier_name), Param(o.customer_name),
                            Param(o.customer_city), Param(o.customer_email), Param(o.amount_minor),
                            Param(o.currency), Param(o.has_payment), Param(u.has_shipping), Param(o.has_invoice),
                            Param(u.items_quantity)})
          values.push_back(value);
      },
      "aktualizacja zamówień");
  if (!orders) return orders;
  later.updates.clear();
  later.update_keys.clear();
  return {};
}

Status add_history(Connection& conn, Later* later, std::int64_t order_id, std::int64_t owner,
                   const SyncedOrderHistoryEntry& entry) {
  if (!later) return append_order_history(conn, order_id, owner, entry);
  later->history.push_back({order_id, entry});
  return {};
}

// Steps 2 to 7 of one order inside its savepoint; true when it was new.
Result<bool> save_one_order(Connection& conn, std::int64_t owner, std::int64_t account, const SyncedOrder& order,
                            std::int64_t& next_id, Later* later) {
  // An order met earlier in the batch is stored before it is looked up.
  if (later && later->order_keys.contains({account, order.external_id}))
    if (auto written = write_new_orders(conn, owner, *later); !written) return fail(std::move(written.error()));
  if (later && later->update_keys.contains({account, order.external_id}))
    if (auto written = write_updates(conn, owner, *later); !written) return fail(std::move(written.error()));
  auto stored = query_optional_row(conn, kLookup, {owner, account, order.external_id}, read_stored_order,
                                   Caching::Cached);
  if (!stored) return fail(labelled(std::move(stored.error()), fmt::format("odczyt zamówienia {}", order.external_id)));

  std::int64_t order_id = 0;
  const bool is_new = !stored->has_value();
  if (is_new) {
    order_id = next_id++;
    if (later) {
      later->orders.push_back({order_id, account, &order});
      later->order_keys.emplace(account, order.external_id);
    } else {
      if (auto items = insert_items(conn, order_id, order.items); !items) return fail(std::move(items.error()));
      // The lines' quantity triggers found no order row yet: the order carries
      // the total of its lines from the start.
      auto inserted = run_cached(
          conn, kInsertOrder,
          {owner, account, order.external_id, order.ordered_at, code(order.status), order.courier_code,
           order.courier_name, order.customer_name, order.customer_city, order.customer_email, order.amount_minor,
           order.currency, order.has_payment, order.has_invoice, order_id, items_quantity(order.items)});
      if (!inserted)
        return fail(labelled(std::move(inserted.error()), fmt::format("dopisanie zamówienia {}", order.external_id)));
    }
    if (auto created = add_history(conn, later, order_id, owner,
                                            {order.ordered_at, "orderDetails.history.events.created", std::nullopt});
        !created)
      return fail(std::move(created.error()));
  } else {
    const auto& row = **stored;
    order_id = row.id;
    auto previous = parse_order_status_from_db(row.status);
    if (!previous) return fail(std::move(previous.error()));
    // The synchronisation never moves an order back to an earlier stage.
    const ShipmentStatus status = std::max(*previous, order.status);
    const bool search_unchanged = row.customer_name == order.customer_name &&
                                  row.customer_city == order.customer_city &&
                                  row.customer_email == order.customer_email;
    const bool time_unchanged = row.ordered_at == order.ordered_at;
    if (later) {
      later->updates.push_back(
          {order_id, &order, status, row.has_shipping, items_quantity(order.items), search_unchanged, time_unchanged});
      later->update_keys.emplace(account, order.external_id);
    } else {
      auto updated = run_cached(conn, order_updates().one[OrderUpdates::kind(search_unchanged, time_unchanged)],
                                {order_id, owner, order.ordered_at, code(status), order.courier_code,
                                 order.courier_name, order.customer_name, order.customer_city, order.customer_email,
                                 order.amount_minor, order.currency, order.has_payment, row.has_shipping,
                                 order.has_invoice, items_quantity(order.items)});
      if (!updated)
        return fail(labelled(std::move(updated.error()), fmt::format("aktualizacja zamówienia {}", order.external_id)));
    }
    // The lines in their places; the waiting new orders' lines keep their
    // place (their ids) before any line added here.
    auto lines = replace_items(conn, order_id, order.items, later ? &later->lines : nullptr, [&]() -> Status {
      if (later) return write_new_orders(conn, owner, *later);
      return {};
    });
    if (!lines) return fail(std::move(lines.error()));
  }

  // A point without a label is stored with its id as the label, so that the
  // two columns are set together.
  PendingDetails details{order_id, &order, order.pickup_point_label, extra_text(order.extra)};
  if (order.pickup_point_id && !details.point_label) details.point_label = order.pickup_point_id;
  if (later) {
    later->details.push_back(std::move(details));
  } else {
    Params values;
    details.bind_to(values, owner);
    if (auto written = conn.execute(kUpsertDetails, values, Caching::Cached); !written)
      return fail(labelled(std::move(written.error()), fmt::format("zapis szczegółów zamówienia {}", order.external_id)));
  }

  for (const auto& entry : order.history)
    if (auto added = add_history(conn, later, order_id, owner, entry); !added) return fail(std::move(added.error()));
  return is_new;
}

}  // namespace

Result<std::vector<OrdersSyncAccount>> load_accounts_for_orders_sync(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT id, lower(platform), account, orders_sync_cursor FROM accounts "
      "WHERE owner_id = ?1 AND disconnected_at IS NULL ORDER BY lower(platform), account, id",
      {owner}, [](const Row& row) -> Result<OrdersSyncAccount> {
        OrdersSyncAccount out;
        auto id = row.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        out.id = *id;
        auto platform = row.column_text(1);
        if (!platform) return fail(std::move(platform.error()));
        out.platform = std::move(*platform);
        auto account = row.column_text(2);
        if (!account) return fail(std::move(account.error()));
        out.account = std::move(*account);
        auto cursor = row.column_optional_text(3);
        if (!cursor) return fail(std::move(cursor.error()));
        out.orders_sync_cursor = std::move(*cursor);
        return out;
      });
  if (!rows) return fail(labelled(std::move(rows.error()), "odczyt kont do synchronizacji zamówień"));
  return rows;
}

Result<std::vector<std::string>> list_account_orders_in_status(Connection& conn, std::int64_t owner,
                                                               std::int64_t account_id, std::string_view status) {
  auto rows = query_row_list(conn,
                             "SELECT o.external_id FROM orders o "
                             "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
                             // The status index is walked; the id's test
                             // must not draw the planner to the index of
                             // ids, which reads every order of the account.
                             "WHERE o.owner_id = ?3 AND o.account_id = ?1 AND o.status = ?2 "
                             "AND a.id = ?1 AND a.owner_id = ?3 AND +o.external_id IS NOT NULL",
                             {account_id, std::string(status), owner},
                             [](const Row& row) { return row.column_text(0); });
  if (!rows) return fail(labelled(std::move(rows.error()), "odczyt zamówień konta w statusie"));
  return rows;
}

Result<std::vector<std::string>> list_account_orders_with_extra_flag(Connection& conn, std::int64_t owner,
                                                                     std::int64_t account_id, std::string_view key,
                                                                     const std::vector<std::string>& among) {
  // The key and the ids are bound, never spliced into the statement; the key
  // names one member of the extra object. Each id is found through the
  // account's unique index of platform ids.
  std::vector<std::string> out;
  if (among.empty()) return out;
  for (const auto& id : among) {
    auto flagged = query_optional_row(conn,
                                      "SELECT o.external_id FROM orders o "
                                      "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
                                      "JOIN order_details d ON d.order_id = o.id AND d.owner_id = o.owner_id "
                                      "WHERE o.owner_id = ?3 AND o.account_id = ?1 AND o.external_id = ?4 "
                                      "AND a.id = ?1 AND a.owner_id = ?3 "
                                      "AND json_extract(d.extra, '$.' || ?2) IS NOT NULL",
                                      {account_id, std::string(key), owner, id},
                                      [](const Row& row) { return row.column_text(0); }, Caching::Cached);
    if (!flagged) return fail(labelled(std::move(flagged.error()), "odczyt oznaczeń zamówień konta"));
    if (*flagged) out.push_back(std::move(**flagged));
  }
  return out;
}

Status append_order_history(Connection& conn, std::int64_t order_id, std::int64_t owner,
                            const SyncedOrderHistoryEntry& entry) {
  auto r = run_cached(conn, kAppendHistory, {order_id, owner, entry.at, entry.label_key, entry.detail});
  if (!r) return fail(labelled(std::move(r.error()), "zapis historii zamówienia"));
  return {};
}

namespace {

// The waiting entries in their order, as append_order_history would write
// them one by one: an entry is left out when its order already has one with
// the same time and key, stored or earlier in the list.
Status write_history(Connection& conn, std::int64_t owner, const std::vector<PendingHistory>& pending) {
  std::vector<const PendingHistory*> unique;
  unique.reserve(pending.size());
  {
    std::unordered_set<std::string> seen;
    for (const auto& p : pending)
      if (seen.insert(fmt::format("{}\x1f{}\x1f{}", p.order_id, p.entry.at, p.entry.label_key)).second)
        unique.push_back(&p);
  }
  auto statement = [](std::size_t rows) {
    return "INSERT INTO order_history (order_id, owner_id, at, label_key, detail) "
           "SELECT v.column1, v.column2, v.column3, v.column4, v.column5 FROM (VALUES " +
           placeholder_rows(rows, 5) +
           ") v WHERE NOT EXISTS (SELECT 1 FROM order_history h "
           "WHERE h.order_id = v.column1 AND h.at = v.column3 AND h.label_key = v.column4)";
  };
  auto bind = [&](std::size_t i, Params& values) {
    const auto& p = *unique[i];
    for (Param value : {Param(p.order_id), Param(owner), Param(p.entry.at), Param(p.entry.label_key),
                        Param(p.entry.detail)})
      values.push_back(value);
  };
  return write_rows(conn, unique.size(), 5, statement, bind, "zapis historii zamówienia");
}

// The details in their order, each as kUpsertDetails writes it (the same
// statement with a row of placeholders per order).
Status write_details(Connection& conn, std::int64_t owner, const std::vector<PendingDetails>& pending) {
  auto statement = [](std::size_t rows) {
    const std::string_view one = kUpsertDetails;
    return std::string(one.substr(0, one.find("VALUES ("))) + "VALUES " + placeholder_rows(rows, 29) +
           std::string(one.substr(one.find(" ON CONFLICT")));
  };
  // In order id order (the details' row id), as they lie; an order has one.
  std::vector<const PendingDetails*> rows;
  rows.reserve(pending.size());
  for (const auto& p : pending) rows.push_back(&p);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PendingDetails* a, const PendingDetails* b) { return a->order_id < b->order_id; });
  auto bind = [&](std::size_t i, Params& values) { rows[i]->bind_to(values, owner); };
  return write_rows(conn, rows.size(), 29, statement, bind, "zapis szczegółów zamówień");
}

// One pass over the batch in one immediate transaction. With savepoints, an
// order that fails is rolled back alone and listed; without them the first
// failing order ends the pass, which then commits nothing and reports
// `needs_savepoints`.
struct BatchPass {
  std::optional<SyncedOrdersSaveResult> saved;
  bool needs_savepoints = false;
};

Result<BatchPass> save_batch(Connection& conn, std::int64_t owner,
                             const std::vector<std::pair<std::int64_t, SyncedOrder>>& orders,
                             const std::vector<OrdersSyncCursorUpdate>& cursors, bool with_savepoints) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(std::move(tx.error()), "transakcja synchronizacji zamówień"));

  // A new order's lines go in before the order row (see kNextOrderId); the
  // foreign keys are checked when the transaction commits.
  if (auto deferred = run_cached(conn, "PRAGMA defer_foreign_keys = ON", {}); !deferred)
    return fail(labelled(std::move(deferred.error()), "transakcja synchronizacji zamówień"));

  // The full-text entries of the batch's orders are built once, before the
  // commit, and the list's kept counts and keys written once for all its
  // orders (see orders_fts_deferral in the schema and kListBatchSql).
  if (auto deferred = run_cached(conn, kDeferSearch, {}); !deferred)
    return fail(labelled(std::move(deferred.error()), "indeks wyszukiwania zamówień"));

  // The ids of the batch's new orders follow one another from the first
  // free one; a rolled-back order leaves a gap, as AUTOINCREMENT may.
  auto first_id = query_one_row(conn, kNextOrderId, {}, [](const Row& row) { return row.column_i64(0); },
                                Caching::Cached);
  if (!first_id) return fail(labelled(std::move(first_id.error()), "transakcja synchronizacji zamówień"));
  std::int64_t next_id = *first_id;

  SyncedOrdersSaveResult result;
  std::unordered_set<std::int64_t> failed_accounts;
  Later later;
  for (const auto& [account, order] : orders) {
    if (!with_savepoints) {
      auto saved = save_one_order(conn, owner, account, order, next_id, &later);
      if (!saved) return BatchPass{std::nullopt, true};  // the transaction rolls back
      if (*saved) ++result.inserted;
      else ++result.updated;
      continue;
    }
    if (auto opened = run_cached(conn, "SAVEPOINT synced_order", {}); !opened)
      return fail(labelled(std::move(opened.error()), "savepoint zamówienia"));
    auto saved = save_one_order(conn, owner, account, order, next_id, nullptr);
    if (!saved) {
      // Nothing of this order stays; the others do.
      auto undone = run_cached(conn, "ROLLBACK TO synced_order", {});
      auto closed = run_cached(conn, "RELEASE synced_order", {});
      if (!undone || !closed)
        return fail(labelled(undone ? std::move(closed.error()) : std::move(undone.error()), "savepoint zamówienia"));
      db_hooks().print_error_line(
          fmt::format("[db] orders/sync: zamówienie {} pominięte: {}", order.external_id, saved.error().full_text()));
      result.failed.push_back({order.external_id, saved.error().full_text(), account});
      failed_accounts.insert(account);
      continue;
    }
    if (auto released = run_cached(conn, "RELEASE synced_order", {}); !released)
      return fail(labelled(std::move(released.error()), "zatwierdzenie zamówienia"));
    if (*saved) ++result.inserted;
    else ++result.updated;
  }

  // Without savepoints, the new orders, the orders' details and history
  // entries go in a few at a time; a failure writes the batch again order by
  // order.
  if (auto written = write_updates(conn, owner, later); !written) return BatchPass{std::nullopt, true};
  if (auto written = write_new_orders(conn, owner, later); !written) return BatchPass{std::nullopt, true};
  if (auto written = write_details(conn, owner, later.details); !written) return BatchPass{std::nullopt, true};
  if (auto written = write_history(conn, owner, later.history); !written) return BatchPass{std::nullopt, true};
  // The list's counters, counts per day and keys of the batch's orders, from
  // what their triggers noted while the batch held orders_fts_deferral.
  if (auto written = conn.execute_batch(kListBatchSql); !written) {
    if (!with_savepoints) return BatchPass{std::nullopt, true};
    return fail(labelled(std::move(written.error()), "liczniki zamówień"));
  }
  for (const auto& update : cursors) {
    // An account with a failed order keeps its cursor, so that the next run
    // fetches the same orders again.
    if (failed_accounts.contains(update.account_id)) continue;
    if (auto moved = run_cached(conn, kCursor, {update.account_id, owner, update.cursor}); !moved)
      return fail(labelled(std::move(moved.error()), fmt::format("kursor zamówień konta {}", update.account_id)));
  }

  for (auto statement : kRebuildStaleSearch)
    if (auto rebuilt = run_cached(conn, statement, {*first_id}); !rebuilt)
      return fail(labelled(std::move(rebuilt.error()), "indeks wyszukiwania zamówień"));
  // The list's mark moves once for the whole batch (its triggers leave it
  // to the batch).
  if (auto moved = run_cached(conn, kMoveListMark, {}); !moved)
    return fail(labelled(std::move(moved.error()), "liczniki zamówień"));
  for (auto statement : kEndSearchDeferral)
    if (auto ended = run_cached(conn, statement, {}); !ended)
      return fail(labelled(std::move(ended.error()), "indeks wyszukiwania zamówień"));

  if (auto committed = tx->commit(); !committed)
    return fail(labelled(std::move(committed.error()), "zatwierdzenie synchronizacji zamówień"));
  return BatchPass{std::move(result), false};
}

}  // namespace

Result<SyncedOrdersSaveResult> upsert_synced_orders(
    Connection& conn, std::int64_t owner, const std::vector<std::pair<std::int64_t, SyncedOrder>>& orders,
    const std::vector<OrdersSyncCursorUpdate>& cursors) {
  // A savepoint per order copies every page the order touches into a journal
  // of its own, which costs about half of the save. Orders almost never fail,
  // so the batch is first written without them; only when an order fails is
  // that pass thrown away and the batch written again, order by order, so
  // that the failing ones are skipped and the others kept.
  //
  // Statement savepoints (each write of the batch opens one) keep their
  // copies of the pages in memory rather than in a temporary file. A
  // refused pragma only costs speed.
  //
  // A batch of orders spread over the date range changes entries all over
  // the list's indexes: with the connection's usual page cache (16 MiB) most
  // of those pages are read back and spilled to the log several times
  // before the commit. During the batch the cache may grow to 256 MiB; it
  // shrinks back (and frees the pages above its size) when the batch ends.
  // 5,000 changed orders spread over 200,000 change some 50,000 pages
  // (200 MiB): with 128 MiB a third of them was spilled before the commit
  // and read back, which cost a fifth of the batch's time.
  //
  // The batch's commit does not wait for the log to reach the disk (the
  // log's own order keeps the file whole): a power cut right after it can
  // only take the whole batch back, its accounts' cursors with it, so the
  // next run fetches the same orders again. Any later commit that waits
  // (every other writer does) carries the batch to the disk before itself,
  // so nothing that builds on the batch outlives it. Waiting for the disk
  // cost about a third of a batch's time.
  auto durability = query_one_row(conn, "PRAGMA synchronous", {}, [](const Row& row) { return row.column_i64(0); });
  (void)run_cached(conn, "PRAGMA temp_store = MEMORY", {});
  (void)run_cached(conn, kBatchCacheSize, {});
  if (durability && *durability > 1) (void)run_cached(conn, "PRAGMA synchronous = NORMAL", {});
  struct ConnectionBack {
    Connection& conn;
    std::optional<std::int64_t> durability;
    ~ConnectionBack() {
      (void)run_cached(conn, "PRAGMA temp_store = DEFAULT", {});
      (void)run_cached(conn, kPoolCacheSize, {});
      if (durability && *durability > 1)
        (void)run_cached(conn, fmt::format("PRAGMA synchronous = {}", *durability), {});
    }
  } connection_back{conn, durability ? std::optional<std::int64_t>(*durability) : std::nullopt};
  // A batch writes thousands of pages to the log; copying them back into the
  // database file is left to the pool's checkpointer, after the commit.
  DeferredCheckpoint checkpoint_later(conn);
  auto fast = save_batch(conn, owner, orders, cursors, false);
  if (!fast) return fail(std::move(fast.error()));
  if (!fast->needs_savepoints) return std::move(*fast->saved);

  auto careful = save_batch(conn, owner, orders, cursors, true);
  if (!careful) return fail(std::move(careful.error()));
  return std::move(*careful->saved);
}

Result<std::optional<std::string>> read_last_orders_sync_time(Connection& conn, std::int64_t owner) {
  auto value = query_one_row(conn, "SELECT max(orders_synced_at) FROM accounts WHERE owner_id = ?1", {owner},
                             [](const Row& row) { return row.column_optional_text(0); });
  if (!value) return fail(labelled(std::move(value.error()), "odczyt czasu ostatniej synchronizacji zamówień"));
  return value;
}

}  // namespace vestrano::db::orders
