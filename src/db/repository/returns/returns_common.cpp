// The returns repository's shared reads, the details store and the merge of a
// refresh from the platform.
#include "db/repository/returns/returns_common.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/integer.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/helpers/command_queries.hpp"
#include "db/jobs.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::returns {

using records::ReturnDetails;
using records::ReturnOperationKind;
using records::ReturnOperationState;
using records::ReturnStatus;

namespace {

// Reads an enum from the text a table column holds. Text the enum doesn't know becomes an error
// that quotes it, so one unknown kind or state stops the caller's whole load or refresh instead of
// dropping the row.
template <class E>
Result<E> code_of(const std::string& text) {
  auto value = json::enum_from_text<E>(text);
  if (!value) return fail(AppError::message("nieznany kod: " + text));
  return *value;
}

// A product's id, name and SKU, the first three columns of a row.
Result<records::ReturnStandingProduct> read_named_product(const Row& row) {
  records::ReturnStandingProduct product;
  // Columns are read by position, so the queries of load_item_products and load_standing_product
  // must both go on selecting id, name and SKU first, in this order.
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  product.productId = *id;
  auto name = row.column_text(1);
  if (!name) return fail(name.error());
  product.name = std::move(*name);
  auto sku = row.column_text(2);
  if (!sku) return fail(sku.error());
  product.sku = std::move(*sku);
  return product;
}

// Lists the warehouse products behind one return item, ordered by product id. The left join keeps
// a component whose product row is gone: it comes back with the name and SKU saved in
// return_item_products and with available set to false.
Result<std::vector<records::ReturnWarehouseProduct>> load_item_products(Connection& conn, std::int64_t owner,
                                                                       std::int64_t return_id,
                                                                       const std::string& item_id) {
  return query_row_list(
      conn,
      // A component whose product is gone is shown by the name it kept.
      "SELECT rip.product_id, coalesce(wp.name, rip.name), coalesce(wp.sku, rip.sku), rip.pieces, wp.id IS NOT NULL"
      " FROM return_item_products rip"
      " LEFT JOIN warehouse_products wp ON wp.id = rip.product_id AND wp.owner_id = rip.owner_id"
      " WHERE rip.owner_id = ?1 AND rip.return_id = ?2 AND rip.item_id = ?3 ORDER BY rip.product_id",
      {owner, return_id, item_id},
      [](const Row& row) -> Result<records::ReturnWarehouseProduct> {
        // The named reader takes columns 0 to 2; the pieces and the flag that tells whether the
        // join found a product follow in columns 3 and 4.
        auto named = read_named_product(row);
        if (!named) return fail(named.error());
        records::ReturnWarehouseProduct product;
        product.productId = named->productId;
        product.name = std::move(named->name);
        product.sku = std::move(named->sku);
        auto pieces = row.column_i64(3);
        if (!pieces) return fail(pieces.error());
        product.pieces = *pieces;
        auto available = row.column_bool(4);
        if (!available) return fail(available.error());
        product.available = *available;
        return product;
      },
      Caching::Cached);
}

// Names the product that takes the place of a gone one, by the id standing_product found. A null
// SKU is turned into empty text in the query, because read_named_product reads that column as
// plain text, not as an optional.
Result<records::ReturnStandingProduct> load_standing_product(Connection& conn, std::int64_t owner,
                                                             std::int64_t product_id) {
  return query_one_row(
      conn, "SELECT id, name, coalesce(sku, '') FROM warehouse_products WHERE owner_id = ?1 AND id = ?2",
      {owner, product_id}, read_named_product, Caching::Cached);
}

// Makes the return's rows in return_parcels match the given list by deleting the old rows and
// inserting the new; an empty list leaves none. The steps are separate statements, so a
// transaction around them is what keeps the old rows when an insert fails.
Status replace_parcels(Connection& conn, std::int64_t owner, std::int64_t return_id,
                       const std::vector<records::ReturnParcel>& parcels) {
  auto deleted = conn.execute("DELETE FROM return_parcels WHERE owner_id = ?1 AND return_id = ?2",
                              {owner, return_id}, Caching::Cached);
  if (!deleted) return fail(deleted.error());
  for (const auto& parcel : parcels) {
    // The waybill is trimmed for the table alone; the details document keeps the text as it was
    // given.
    auto inserted = conn.execute(
        "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (?1, ?2, ?3, ?4)",
        {owner, return_id, platforms::trim_unicode(parcel.waybill), parcel.carrier}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
  }
  return {};
}

// The shared write behind save_return_details_json and save_refreshed_return_details. It stores
// the details as JSON, raises the version by one and then brings the parcel rows in line. The
// raised version is what lets save_refreshed_return_details notice that a return was written after
// its refresh began.
Status write_return_document(Connection& conn, std::int64_t owner, std::int64_t return_id, const ReturnDetails& details) {
  auto text = json::write_text(details);
  auto changed = conn.execute(
      "UPDATE customer_returns SET details_json = ?3, version = version + 1 WHERE owner_id = ?1 AND id = ?2",
      {owner, return_id, text}, Caching::Cached);
  if (!changed) return fail(changed.error());
  // An update that matches no row means the owner has no such return, and the parcels are left
  // untouched.
  if (*changed != 1) return fail(rejected());
  return replace_parcels(conn, owner, return_id, details.parcels);
}

// Compares the two values that item_total multiplies. Ids are not compared here, so callers must
// pair the items by id first.
bool same_item_identity(const records::ReceiveOrderItem& a, const records::ReceiveOrderItem& b) {
  return a.expected == b.expected && a.price == b.price;
}

// The amount a line may refund at most: price times expected pieces.
std::optional<std::int64_t> item_total(const records::ReceiveOrderItem& item) {
  std::int64_t total = 0;
  // A price of 2500 with 3 expected pieces gives 7500. A product that doesn't fit in 64 bits gives
  // no total, which adopt_platform_refund treats as a refusal, not as an unlimited amount.
  if (__builtin_mul_overflow(item.price.amountMinor, item.expected, &total)) return std::nullopt;
  return total;
}

}  // namespace

// One error code serves for malformed ids, returns that aren't found and amounts that don't add
// up, so a caller can't tell these cases apart by the code.
AppError rejected() { return err::code_error(err::request_rejected); }

Result<std::pair<std::int64_t, std::int64_t>> read_integer_pair(const Row& row) {
  auto first = row.column_i64(0);
  if (!first) return fail(first.error());
  auto second = row.column_i64(1);
  if (!second) return fail(second.error());
  return std::pair{*first, *second};
}

std::optional<std::int64_t> load_returns_owner_id(Connection& conn) { return load_current_owner_id(conn); }

// Turns the id text of a request into a number of at least 1, ignoring white space around it. "0"
// and "-4" are refused just like text that isn't a number.
Result<std::int64_t> parse_request_id(std::string_view text) {
  auto value = parse_integer<std::int64_t>(platforms::trim_unicode(text));
  if (!value || *value < 1) return fail(rejected());
  return *value;
}

// Reads the columns that identify a return, without its details document. The order id and the
// external id may be null and stay empty then; a return the owner doesn't have is an error, not an
// empty result.
Result<ReturnIdentity> load_return_identity(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  auto identity = query_optional_row(
      conn, "SELECT id, account_id, order_id, external_id, platform, version FROM v_returns WHERE owner_id = ?1 AND id = ?2",
      {owner, return_id},
      [](const Row& row) -> Result<ReturnIdentity> {
        ReturnIdentity identity;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        identity.id = *id;
        auto account = row.column_i64(1);
        if (!account) return fail(account.error());
        identity.account_id = *account;
        auto order = row.column_optional_i64(2);
        if (!order) return fail(order.error());
        identity.order_id = *order;
        auto external = row.column_optional_text(3);
        if (!external) return fail(external.error());
        identity.external_id = std::move(*external);
        auto platform = row.column_text(4);
        if (!platform) return fail(platform.error());
        identity.platform = std::move(*platform);
        auto version = row.column_i64(5);
        if (!version) return fail(version.error());
        identity.version = *version;
        return identity;
      },
      Caching::Cached);
  if (!identity) return fail(identity.error());
  // The outer result holds a database error, the inner optional a missing row; both must be
  // checked before the double dereference below.
  if (!*identity) return fail(rejected());
  return std::move(**identity);
}

// Tells whether the return itself cancelled its order. The cancelled status alone isn't enough:
// the order must also have the cancelledByReturn entry in its history, or a stock ledger row that
// is applied or reversed. A cancelled order with neither gives false.
Result<bool> is_return_order_cancelled_by_return(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  return query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM customer_returns r JOIN orders o ON o.id = r.order_id AND o.owner_id = r.owner_id"
      " WHERE r.owner_id = ?1 AND r.id = ?2 AND o.status = 'cancelled'"
      " AND (EXISTS (SELECT 1 FROM order_history h WHERE h.owner_id = o.owner_id AND h.order_id = o.id"
      "              AND h.label_key = 'orderDetails.history.events.cancelledByReturn')"
      "   OR EXISTS (SELECT 1 FROM warehouse_order_stock_ledger l WHERE l.owner_id = o.owner_id"
      "              AND l.order_id = o.id AND l.state IN ('applied', 'reversed'))))",
      {owner, return_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
}

// Finds the product that now stands for a gone one by going from the item's source offers to the
// products linked to those offers. It answers only when the import's replaced list names the old
// product, the item has exactly one component product and the offers lead to exactly one product;
// otherwise the result is empty. With several components, the offer couldn't tell which of them
// its product stands for.
Result<std::optional<std::int64_t>> standing_product(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                    const std::string& item_id, std::int64_t product_id) {
  // HAVING does two jobs. An aggregate without GROUP BY yields a row even when nothing matched,
  // and the condition drops that row, whose min would be null. It also drops ambiguous links: two
  // offers that both lead to product 12 give 12, while offers leading to 12 and 15 give nothing.
  return query_optional_row(
      conn,
      "SELECT min(po.product_id) FROM return_item_sources s"
      " JOIN customer_returns r ON r.id = s.return_id AND r.owner_id = s.owner_id"
      " JOIN offers f ON f.owner_id = s.owner_id AND f.account_id = r.account_id AND f.job_id IS NULL"
      "   AND f.external_id = s.offer_external_id"
      " JOIN warehouse_product_offers po ON po.owner_id = f.owner_id AND po.offer_id = f.id"
      " WHERE s.owner_id = ?1 AND s.return_id = ?2 AND s.item_id = ?3"
      " AND EXISTS (SELECT 1 FROM warehouse_import_replaced x WHERE x.owner_id = ?1 AND x.kind = 'product'"
      "   AND x.row_id = ?4)"
      " AND (SELECT count(DISTINCT c.product_id) FROM return_item_products c WHERE c.owner_id = ?1"
      "   AND c.return_id = ?2 AND c.item_id = ?3) = 1"
      " HAVING count(DISTINCT po.product_id) = 1",
      {owner, return_id, item_id, product_id}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
}

// Builds the details as they stand now. The saved JSON is the base, and the parts that other
// tables own are laid over it: the id and channel, the latest operations and the warehouse
// products of the items. What the JSON says about those parts is therefore never returned from
// here.
Result<ReturnDetails> load_return_details_json(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  struct Stored {
    std::string details;
    ShipmentChannel channel;
  };
  auto stored = query_optional_row(
      conn, "SELECT details_json, platform, account FROM v_returns WHERE owner_id = ?1 AND id = ?2",
      {owner, return_id},
      [](const Row& row) -> Result<Stored> {
        Stored s;
        auto details = row.column_text(0);
        if (!details) return fail(details.error());
        s.details = std::move(*details);
        auto platform = row.column_text(1);
        if (!platform) return fail(platform.error());
        s.channel.platform = std::move(*platform);
        auto account = row.column_text(2);
        if (!account) return fail(account.error());
        s.channel.account = std::move(*account);
        return s;
      },
      Caching::Cached);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail(rejected());
  auto details = json::read<ReturnDetails>((*stored)->details);
  if (!details) return fail(labelled(details.error().to_app_error(), "odczyt szczegółów zwrotu"));
  // The id becomes decimal text, and save_refreshed_return_details compares it as text with the
  // refreshed id, so a refresh must carry it in the same form.
  details->returnId = std::to_string(return_id);
  details->channel = std::move((*stored)->channel);

  auto operations = list_latest_return_operations(conn, owner, return_id);
  if (!operations) return fail(operations.error());
  // The saved list is dropped first, since the operation rows can change state without the
  // document's own list being updated, as apply_platform_operation_outcomes does.
  details->operations->clear();
  for (auto& row : *operations) {
    auto kind = code_of<ReturnOperationKind>(row.kind);
    if (!kind) return fail(kind.error());
    auto state = code_of<ReturnOperationState>(row.state);
    if (!state) return fail(state.error());
    details->operations->push_back({row.operation_id, *kind, *state, std::move(row.created_at), std::move(row.error)});
  }

  auto cancelled = is_return_order_cancelled_by_return(conn, owner, return_id);
  if (!cancelled) return fail(cancelled.error());
  for (auto& item : details->items) {
    // Cleared for each item and set again below only when the item has exactly one component; for
    // a set of several products no single id would be right.
    item.warehouseProductId.reset();
    // A return that cancelled its order shows no warehouse products, in keeping with
    // apply_stock_update, which empties the receipt's plan when it is told of such a cancellation.
    if (*cancelled) {
      item.warehouseProducts->clear();
      continue;
    }
    auto products = load_item_products(conn, owner, return_id, item.id);
    if (!products) return fail(products.error());
    // What the receipt gives a gone product's goods back to, the screen
    // offers by its name.
    for (auto& product : *products) {
      if (product.available) continue;
      auto standing = standing_product(conn, owner, return_id, item.id, product.productId);
      if (!standing) return fail(standing.error());
      if (!*standing) continue;
      auto named = load_standing_product(conn, owner, **standing);
      if (!named) return fail(named.error());
      product.replacedBy = std::move(*named);
    }
    // Has to come before the next line, which moves the list away.
    if (products->size() == 1) item.warehouseProductId = products->front().productId;
    *item.warehouseProducts = std::move(*products);
  }
  return std::move(*details);
}

// Lists the platform's ids of operations whose outcome is still open. Only the newest operation of
// each kind counts: with refund 7 failed and refund 9 pending, just 9 is listed, and once 9 is
// done, neither is. Failed ones are included because apply_platform_operation_outcomes can still
// turn the newest failed operation into a done one.
Result<std::vector<std::string>> list_unsettled_operation_external_ids(Connection& conn, std::int64_t owner,
                                                                      std::int64_t return_id) {
  return query_row_list(
      conn,
      "SELECT op.external_id FROM return_operations op"
      " WHERE op.owner_id = ?1 AND op.return_id = ?2 AND op.state IN ('pending', 'failed')"
      " AND op.external_id IS NOT NULL"
      " AND op.id = (SELECT max(o2.id) FROM return_operations o2"
      "              WHERE o2.owner_id = op.owner_id AND o2.return_id = op.return_id AND o2.kind = op.kind)"
      " ORDER BY op.id",
      {owner, return_id}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
}

// Compares no version and opens no transaction. The document and the parcel rows are written by
// separate statements, so the caller needs a transaction for them to succeed or fail together.
Status save_return_details_json(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                const ReturnDetails& details) {
  return write_return_document(conn, owner, return_id, details);
}

// Takes over a refund the platform reports when this side has not asked for one, after checking
// its settlement against the stored items. It changes only the details in memory; the caller
// writes them. A settlement that fails a check is an error and ends the refresh, while a stored
// rejection, a refund already done or a refresh without a refund simply leaves the details as they
// are.
Status adopt_platform_refund(Connection& conn, std::int64_t owner, std::int64_t return_id, ReturnDetails& stored,
                             const ReturnDetails& refreshed) {
  if (stored.rejection || (stored.refund && stored.refund->state == ReturnOperationState::Done) ||
      !refreshed.refund)
    return {};
  auto own = query_one_row(
      conn,
      "SELECT EXISTS(SELECT 1 FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = 'refund')",
      {owner, return_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
  if (!own) return fail(own.error());
  // Once a refund operation exists for the return, its progress comes through
  // apply_platform_operation_outcomes, and taking the platform's settlement here would replace the
  // one that was asked for.
  if (*own) return {};

  // The first item sets the currency that the delivery, the lines and the total must share, so a
  // return without items can't be checked.
  if (stored.items.empty()) return fail(rejected());
  const auto& currency = stored.items.front().price.currency;
  const auto& settlement = refreshed.refund->settlement;
  // Without a stored delivery price the limit is 0, so only a settlement that refunds no delivery
  // passes.
  std::int64_t delivery_limit = stored.delivery ? stored.delivery->amountMinor : 0;
  if (settlement.delivery.amountMinor < 0 || settlement.delivery.currency != currency ||
      settlement.delivery.amountMinor > delivery_limit)
    return fail(rejected());
  // The sum starts with the delivery and gains each line: a delivery of 1500 with lines of 4000
  // and 2500 makes 8000, and the settlement's own amount must be exactly that.
  std::int64_t sum = settlement.delivery.amountMinor;
  std::set<std::string> seen;
  for (const auto& line : settlement.lines) {
    auto item = std::find_if(stored.items.begin(), stored.items.end(),
                             [&](const auto& i) { return i.id == line.itemId; });
    // An item may be named once. Without this, two lines of 3000 for an item worth 5000 would each
    // stay within the limit and together exceed it.
    if (item == stored.items.end() || !seen.insert(line.itemId).second) return fail(rejected());
    auto limit = item_total(*item);
    if (!limit || line.amount.currency != currency || line.amount.amountMinor < 0 ||
        line.amount.amountMinor > *limit)
      return fail(rejected());
    if (__builtin_add_overflow(sum, line.amount.amountMinor, &sum)) return fail(rejected());
  }
  if (sum != settlement.amount.amountMinor || settlement.amount.currency != currency) return fail(rejected());
  stored.refund = refreshed.refund;
  // A refund that is pending or failed leaves the return approved; only a done one completes it.
  stored.status = stored.refund->state == ReturnOperationState::Done ? ReturnStatus::Completed : ReturnStatus::Approved;
  return {};
}

// Brings the status in line with what the platform decided about the money. It works on the
// details in memory and must run after the refresh has copied the capabilities, because it may
// switch refundViaApi back on, which that copy would overwrite.
void follow_platform_payment(ReturnDetails& details) {
  if (!details.platformDecision || details.rejection || details.status == ReturnStatus::Rejected) return;
  // A refund that is pending or done governs the status itself. A failed one doesn't, so the
  // platform's decision may still count.
  if (details.refund && details.refund->state != ReturnOperationState::Failed) return;
  if (records::platform_payment_declined(details.platformDecision)) {
    details.capabilities.refundViaApi = true;
    // A declined payment reopens a completed return, but only one with a receipt; other statuses
    // stay as they are.
    if (details.status == ReturnStatus::Completed && details.receipt) details.status = ReturnStatus::Approved;
    return;
  }
  // Only a payment read as paid closes it here: a return the platform
  // finished (nothing known of its money) is closed by the seller's receipt.
  const auto& decided = details.platformDecision;
  // All of these must hold: accepted, paid, goods received, and a status among the three listed. A
  // paid return without a receipt therefore stays open until a later refresh finds the receipt.
  if (decided->kind == records::PlatformDecisionKind::Accepted && decided->refundState == ReturnOperationState::Done &&
      details.receipt &&
      (details.status == ReturnStatus::Received || details.status == ReturnStatus::Assessing ||
       details.status == ReturnStatus::Approved))
    details.status = ReturnStatus::Completed;
}

// Carries the platform's answers into the operation rows and mirrors them in the given details.
// The rows are written here, the details only by the caller, so both need the same transaction. An
// error part way leaves earlier outcomes applied in that transaction, which must then be rolled
// back.
Status apply_platform_operation_outcomes(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                         const std::vector<PlatformOperationOutcome>& outcomes,
                                         ReturnDetails& stored) {
  std::set<std::string> seen;
  for (const auto& outcome : outcomes) {
    // Checked before the lookup, so a repeated id is refused even when it belongs to no stored
    // operation.
    if (!seen.insert(outcome.external_id).second) return fail(rejected());
    struct Operation {
      std::int64_t id = 0;
      std::string kind;
      std::string state;
      std::string request;
    };
    auto found = query_optional_row(
        conn,
        "SELECT id, kind, state, request_json FROM return_operations"
        " WHERE owner_id = ?1 AND return_id = ?2 AND external_id = ?3",
        {owner, return_id, outcome.external_id},
        [](const Row& row) -> Result<Operation> {
          Operation op;
          auto id = row.column_i64(0);
          if (!id) return fail(id.error());
          op.id = *id;
          // Columns 1 to 3 go through pointers into the three text fields, so the numbers here
          // must follow the order of the SELECT.
          for (auto [index, field] : {std::pair{1, &op.kind}, std::pair{2, &op.state}, std::pair{3, &op.request}}) {
            auto text = row.column_text(index);
            if (!text) return fail(text.error());
            *field = std::move(*text);
          }
          return op;
        },
        Caching::Cached);
    if (!found) return fail(found.error());
    // An outcome whose id matches no operation of this return is passed over.
    if (!*found) continue;
    const auto& op = **found;
    auto kind = code_of<ReturnOperationKind>(op.kind);
    if (!kind) return fail(kind.error());
    auto state = code_of<ReturnOperationState>(op.state);
    if (!state) return fail(state.error());

    ReturnOperationState target = outcome.state;
    // Done is final: a later pending or failed answer can't undo it.
    if (*state == ReturnOperationState::Done) continue;
    if (*state == ReturnOperationState::Failed) {
      // A failed operation can change only to done, and only while it is the newest of its kind.
      // If refund 7 failed and refund 9 was made after it, a late success for 7 is ignored, since
      // the stored refund is no longer its own.
      if (outcome.state != ReturnOperationState::Done) continue;
      auto latest = query_one_row(
          conn,
          "SELECT id FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = ?3"
          " ORDER BY id DESC LIMIT 1",
          {owner, return_id, op.kind}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
      if (!latest) return fail(latest.error());
      if (*latest != op.id) continue;
    }
    // The row changes only if it still has the state read above and the new state or error
    // differs. IS NOT also compares nulls, so an unchanged null error counts as equal. With no row
    // changed, the details are left alone too, and the change counter that
    // save_refreshed_return_details reads doesn't move.
    auto changed = conn.execute(
        "UPDATE return_operations SET state = ?4, error = ?5 WHERE id = ?1 AND owner_id = ?2 AND return_id = ?3"
        " AND state = ?6 AND (state IS NOT ?4 OR error IS NOT ?5)",
        {op.id, owner, return_id, json::enum_text(target), outcome.code, op.state}, Caching::Cached);
    if (!changed) return fail(changed.error());
    if (*changed == 0) continue;

    if (*kind == ReturnOperationKind::Refund) {
      if (target == ReturnOperationState::Done) {
        auto request = json::read<nlohmann::json>(op.request);
        if (!request) return fail(labelled(request.error().to_app_error(), "odczyt żądania refundu"));
        if (!request->is_object() || !request->contains("settlement"))
          return fail(AppError::fixed("brak zapisanego rozliczenia"));
        auto settlement = json::read<records::RefundSettlement>((*request)["settlement"]);
        if (!settlement) return fail(labelled(settlement.error().to_app_error(), "odczyt żądania refundu"));
        // The settlement saved with the request must equal the one in the details, and that refund
        // must not be done yet. Otherwise the success would mark as paid an amount that this
        // operation didn't ask for.
        if (!stored.refund || stored.refund->state == ReturnOperationState::Done ||
            !(stored.refund->settlement == *settlement))
          return fail(rejected());
        stored.refund->state = ReturnOperationState::Done;
        // A paid refund keeps the code that asks the seller to check it
        // (another total than the one asked for); most have none.
        stored.refund->error = outcome.code;
        stored.status = ReturnStatus::Completed;
      } else {
        // Reached only from a pending operation, since a failed one gets past the checks above
        // only with a done outcome. The stored refund must then be pending as well. A pending
        // outcome with a new code changes just the error.
        if (!stored.refund || stored.refund->state != ReturnOperationState::Pending) return fail(rejected());
        stored.refund->error = outcome.code;
        if (target == ReturnOperationState::Failed) {
          stored.refund->state = ReturnOperationState::Failed;
          // Back to approved with a failed refund, the state in which follow_platform_payment may
          // again act on the platform's decision.
          stored.status = ReturnStatus::Approved;
        }
      }
    } else if (target == ReturnOperationState::Done) {
      auto request = json::read<records::ReceiveReturnParams>(op.request);
      if (!request) return fail(labelled(request.error().to_app_error(), "odczyt żądania odrzucenia"));
      // The code and reason come from the request saved with the operation, not from the
      // platform's answer. A rejection that failed changes its operation row and nothing in the
      // details.
      if (const auto* reject = std::get_if<records::ReturnDecisionReject>(&request->decision)) {
        stored.rejection = records::ReceiveRejection{reject->code, reject->reason};
        stored.status = ReturnStatus::Rejected;
      }
    }
  }
  return {};
}

// Merges a refresh into the stored return and gives back the details that then hold. The version
// is the one the caller saw before fetching; if it has moved on, the refresh is dropped and the
// stored details are returned as a success. Leaving before the commit, on an error or with nothing
// new, writes nothing. The steps depend on their order, as told at each.
Result<ReturnDetails> save_refreshed_return_details(Connection& conn, std::int64_t owner, std::string_view return_id_text,
                                                    std::int64_t expected_version, const ReturnDetails& refreshed,
                                                    const std::vector<PlatformOperationOutcome>& outcomes) {
  auto return_id = parse_request_id(return_id_text);
  if (!return_id) return fail(return_id.error());
  // Opened before the version is read, so that no other writer can come between the comparison and
  // the write.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto version = query_optional_row(conn, "SELECT version FROM customer_returns WHERE owner_id = ?1 AND id = ?2",
                                    {owner, *return_id}, [](const Row& row) { return row.column_i64(0); },
                                    Caching::Cached);
  if (!version) return fail(version.error());
  if (!*version) return fail(rejected());
  auto stored = load_return_details_json(conn, owner, *return_id);
  if (!stored) return fail(stored.error());
  if (**version != expected_version) return std::move(*stored);  // a newer write won; the transaction rolls back
  // A refresh that brings nothing new writes nothing, so that a return opens
  // also on a full disk; so does an outcome that leaves its operation as it
  // stands (the UPDATE below it changes no row).
  const ReturnDetails before = *stored;
  // Comparing the details isn't enough to notice a change: an outcome can update an operation row
  // while the operation list in these details keeps its old state. The connection's count of
  // changed rows shows that.
  const auto changes_before = sqlite3_total_changes64(conn.handle());

  bool same_identity = refreshed.returnId == stored->returnId && refreshed.type == stored->type &&
                       refreshed.handledByPlatform == stored->handledByPlatform &&
                       refreshed.items.size() == stored->items.size();
  // Every stored item must have a refreshed one with the same id, expected pieces and price.
  // Together with the equal sizes checked above, this also catches an item that was added or
  // replaced, as long as the ids are unique.
  for (const auto& item : stored->items) {
    if (!same_identity) break;
    same_identity = std::any_of(refreshed.items.begin(), refreshed.items.end(), [&](const auto& r) {
      return r.id == item.id && same_item_identity(r, item);
    });
  }
  if (!same_identity) return fail(AppError::fixed("tożsamość zwrotu zmieniła się podczas odświeżania"));
  for (auto& item : stored->items) {
    auto match = std::find_if(refreshed.items.begin(), refreshed.items.end(),
                              [&](const auto& r) { return r.id == item.id; });
    if (match == refreshed.items.end()) return fail(AppError::fixed("brak pozycji zwrotu"));
    if (!same_item_identity(*match, item))
      return fail(AppError::fixed("pozycja zwrotu zmieniła się podczas odświeżania"));
    // Only the picture and the customer's reason come from the refresh; the item's other fields
    // keep their stored values.
    item.imgUrl = match->imgUrl;
    item.customerReason = match->customerReason;
  }
  stored->parcels = refreshed.parcels;
  // Comes before the status step, which leaves returns with a refund alone, so the status set by
  // an adopted refund isn't changed there.
  auto adopted = adopt_platform_refund(conn, owner, *return_id, *stored, refreshed);
  if (!adopted) return fail(adopted.error());
  // The status moves only forward, in the order the ReturnStatus values are declared, so
  // reordering them changes what this allows. The two closing statuses are not taken from the
  // refresh here: they follow from a refund, a rejection or the platform's payment in the steps
  // around this one.
  if (stored->status != ReturnStatus::Rejected && stored->status != ReturnStatus::Completed && !stored->refund &&
      !stored->rejection && refreshed.status > stored->status && refreshed.status != ReturnStatus::Rejected &&
      refreshed.status != ReturnStatus::Completed)
    stored->status = refreshed.status;
  stored->refundDeadline = refreshed.refundDeadline;
  stored->capabilities = refreshed.capabilities;
  stored->platformDecision = refreshed.platformDecision;
  auto applied = apply_platform_operation_outcomes(conn, owner, *return_id, outcomes, *stored);
  if (!applied) return fail(applied.error());
  // Needs the decision copied above and the outcomes already applied: a rejection that has just
  // failed no longer counts as the seller's own. It must also precede follow_platform_payment,
  // which does nothing once the decision is cleared.
  auto apart = keep_own_rejection_apart(conn, owner, *return_id, stored->platformDecision);
  if (!apart) return fail(apart.error());
  follow_platform_payment(*stored);
  if (*stored == before && sqlite3_total_changes64(conn.handle()) == changes_before) return before;
  auto written = write_return_document(conn, owner, *return_id, *stored);
  if (!written) return fail(written.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  // Read anew after the commit, because the details in memory still list the operations as they
  // stood before the outcomes.
  return load_return_details_json(conn, owner, *return_id);
}

// Lists the owner's connected accounts in a fixed order, with the platform name in lower case. An
// account without a saved cursor keeps it empty.
Result<std::vector<ReturnsSyncAccount>> list_returns_sync_accounts(Connection& conn, std::int64_t owner) {
  auto accounts = query_row_list(
      conn,
      "SELECT id, lower(platform), account, returns_sync_cursor FROM accounts"
      " WHERE owner_id = ?1 AND disconnected_at IS NULL ORDER BY lower(platform), account, id",
      {owner},
      [](const Row& row) -> Result<ReturnsSyncAccount> {
        ReturnsSyncAccount account;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        account.id = *id;
        auto platform = row.column_text(1);
        if (!platform) return fail(platform.error());
        account.platform = std::move(*platform);
        auto name = row.column_text(2);
        if (!name) return fail(name.error());
        account.account = std::move(*name);
        auto cursor = row.column_optional_text(3);
        if (!cursor) return fail(cursor.error());
        account.returns_cursor = std::move(*cursor);
        return account;
      });
  if (!accounts) return fail(labelled(accounts.error(), "odczyt kont do synchronizacji zwrotów"));
  return std::move(*accounts);
}

// Clears a platform rejection when the return has a reject operation of its own that is pending or
// done, so that the same refusal isn't also held as the platform's decision. A failed operation
// doesn't count, and decisions other than a rejection pass unchanged. The decision is edited in
// place.
Status keep_own_rejection_apart(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                std::optional<records::PlatformDecision>& decision) {
  if (!decision || decision->kind != records::PlatformDecisionKind::Rejected) return {};
  auto own = query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = 'reject'"
      " AND state IN ('pending', 'done'))",
      {owner, return_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
  if (!own) return fail(own.error());
  if (*own) decision.reset();
  return {};
}

// Gathers what is already known of an account's returns before a sync: ids to ignore, fingerprints
// of open returns, skipped ids to ask for again, and how far the orders sync has come.
Result<KnownAccountReturns> load_known_account_returns(Connection& conn, std::int64_t owner, std::int64_t account_id) {
  KnownAccountReturns known;
  struct StoredReturn {
    std::string external_id;
    bool closed = false;
    std::optional<std::string> fingerprint;
  };
  // The coalesce calls matter: a missing JSON field gives null, which could make the whole
  // condition null instead of true or false. A completed return that was accepted, with
  // refundState pending and no refund of its own, counts as not closed; once either state is done,
  // it is closed.
  auto stored = query_row_list(
      conn,
      // A closed return whose platform payment is not known to be paid is
      // read again: a later decline opens it to be paid again.
      "SELECT external_id, status IN ('completed', 'rejected') AND NOT ("
      "  coalesce(json_extract(details_json, '$.platformDecision.kind'), '') = 'accepted'"
      "  AND coalesce(json_extract(details_json, '$.platformDecision.refundState'), '') <> 'done'"
      "  AND coalesce(json_extract(details_json, '$.refund.state'), '') <> 'done'),"
      " sync_fingerprint FROM customer_returns"
      " WHERE owner_id = ?1 AND account_id = ?2 AND external_id IS NOT NULL",
      {owner, account_id},
      [](const Row& row) -> Result<StoredReturn> {
        StoredReturn r;
        auto id = row.column_text(0);
        if (!id) return fail(id.error());
        r.external_id = std::move(*id);
        auto closed = row.column_bool(1);
        if (!closed) return fail(closed.error());
        r.closed = *closed;
        auto fingerprint = row.column_optional_text(2);
        if (!fingerprint) return fail(fingerprint.error());
        r.fingerprint = std::move(*fingerprint);
        return r;
      });
  if (!stored) return fail(stored.error());
  for (auto& r : *stored) {
    // An open return without a fingerprint goes into neither collection.
    if (r.closed)
      known.ignore.insert(std::move(r.external_id));
    else if (r.fingerprint)
      known.fingerprints.emplace(std::move(r.external_id), std::move(*r.fingerprint));
  }
  // A skip is asked for again while it hasn't ended, or once the order it names is stored for the
  // same account. One that has ended and whose order is still absent joins the ignored ids.
  auto skips = query_row_list(
      conn,
      "SELECT s.external_id, s.ended_at IS NULL OR EXISTS (SELECT 1 FROM orders o"
      "   WHERE o.owner_id = s.owner_id AND o.account_id = s.account_id AND o.external_id = s.external_order_id)"
      " FROM return_sync_skips s WHERE s.owner_id = ?1 AND s.account_id = ?2 ORDER BY s.external_id",
      {owner, account_id},
      [](const Row& row) -> Result<std::pair<std::string, bool>> {
        auto id = row.column_text(0);
        if (!id) return fail(id.error());
        auto retry = row.column_bool(1);
        if (!retry) return fail(retry.error());
        return std::pair{std::move(*id), *retry};
      });
  if (!skips) return fail(skips.error());
  for (auto& [id, asked] : *skips) {
    if (asked)
      known.skipped.push_back(std::move(id));
    else
      known.ignore.insert(std::move(id));
  }
  using OrdersSync = std::pair<std::optional<std::string>, std::optional<std::string>>;
  auto orders_sync = query_optional_row(
      conn, "SELECT orders_sync_cursor, orders_synced_at FROM accounts WHERE owner_id = ?1 AND id = ?2",
      {owner, account_id}, [](const Row& row) -> Result<OrdersSync> {
        auto cursor = row.column_optional_text(0);
        if (!cursor) return fail(cursor.error());
        auto synced = row.column_optional_text(1);
        if (!synced) return fail(synced.error());
        return OrdersSync{std::move(*cursor), std::move(*synced)};
      });
  if (!orders_sync) return fail(orders_sync.error());
  // Without an account row, both fields keep their initial values.
  if (*orders_sync) std::tie(known.orders_cursor, known.orders_synced_at) = std::move(**orders_sync);
  return known;
}

// Maps fetched returns, given as account and external id, to the ids of their stored rows. Pairs
// that aren't stored are left out, so the result can be shorter than the input and doesn't follow
// its order.
Result<std::vector<std::int64_t>> list_stored_return_ids(
    Connection& conn, std::int64_t owner, const std::vector<std::pair<std::int64_t, std::string>>& fetched) {
  std::vector<std::int64_t> ids;
  for (const auto& [account_id, external_id] : fetched) {
    auto id = query_optional_row(
        conn, "SELECT id FROM customer_returns WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3",
        {owner, account_id, external_id}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!id) return fail(id.error());
    if (*id) ids.push_back(**id);
  }
  // unique removes only neighbours that are equal, so the sort has to come first: 8, 3, 8 becomes
  // 3, 8, 8 and then 3, 8.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace vestrano::db::returns
