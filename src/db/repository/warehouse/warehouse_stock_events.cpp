// Stock events, the offer push queue, push results, retries and progress.
#include "db/repository/warehouse/warehouse_stock_events.hpp"

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::warehouse {

namespace {

// The offers linked to the event's products, each push at the offer's
// capacity now. Driven from the event's product rows (the event's key),
// each link found by its product: the owner's links are never walked per
// changed product.
constexpr std::string_view kQueueOffers =
    "WITH reached AS ("
    " SELECT DISTINCT ep.product_id, l.offer_id FROM warehouse_event_products ep"
    " CROSS JOIN warehouse_product_offers l ON l.owner_id = ep.owner_id AND l.product_id = ep.product_id"
    " WHERE ep.owner_id = ?1 AND ep.event_id = ?2),"
    " capacity AS ("
    " SELECT c.offer_id, min(max(0, p.available) / c.pieces) AS quantity FROM"
    " (SELECT l.offer_id, l.product_id, count(*) AS pieces FROM warehouse_product_offers l"
    "   WHERE l.owner_id = ?1 AND l.offer_id IN (SELECT offer_id FROM reached)"
    "   GROUP BY l.offer_id, l.product_id) c"
    " JOIN warehouse_products p ON p.id = c.product_id AND p.owner_id = ?1"
    " GROUP BY c.offer_id HAVING ?3 OR min(p.sync_stock) = 1)"
    " INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, account, quantity)"
    " SELECT ?1, ?2, r.product_id, v.id, json_extract(v.channel, '$.platform'), v.account, c.quantity"
    " FROM reached r JOIN capacity c ON c.offer_id = r.offer_id"
    " JOIN v_offers v ON v.id = r.offer_id AND v.owner_id = ?1 AND v.job_id IS NULL"
    " ORDER BY r.product_id, v.id";

struct ProductStock {
  std::string name;
  std::string sku;
  std::int64_t quantity = 0;
};

// Looks the product up by owner and id together, so an id of another owner matches no row and the
// change stops before that product is touched. The name and SKU come along because the event's
// product row keeps its own copy of them.
Result<ProductStock> read_product_stock(Connection& conn, std::int32_t owner, std::int64_t product_id) {
  return query_one_row(
      conn, "SELECT name, sku, quantity FROM v_warehouse_products WHERE owner_id = ?1 AND id = ?2",
      {owner, product_id},
      [](const Row& row) -> Result<ProductStock> {
        auto name = row.column_text(0);
        if (!name) return fail(name.error());
        auto sku = row.column_text(1);
        if (!sku) return fail(sku.error());
        auto quantity = row.column_i64(2);
        if (!quantity) return fail(quantity.error());
        return ProductStock{std::move(*name), std::move(*sku), *quantity};
      },
      Caching::Cached);
}

}  // namespace

// Writes the event row first, since the product and offer rows need its id. No transaction is
// opened here and an error can come after earlier products were updated, so the caller has to roll
// back on failure. An empty map still leaves an event, with nothing queued.
Result<std::int64_t> record_stock_event(Connection& conn, std::int32_t owner, records::EventType type,
                                        const StockChangeMap& changes, bool manual) {
  auto event_id = query_one_row(
      conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, ?2, ?3) RETURNING id",
      {owner, json::enum_text(type), manual}, [](const Row& row) { return row.column_i64(0); });
  if (!event_id) return fail(event_id.error());
  for (const auto& [product_id, difference] : changes) {
    // A manual zero difference goes on to write a row with equal before and after values, such as
    // 5 and 5. The queue query starts from these rows, so without it no offer of the product would
    // be sent again.
    if (difference == 0 && !manual) continue;
    auto product = read_product_stock(conn, owner, product_id);
    if (!product) return fail(product.error());
    std::int64_t after = 0;
    if (__builtin_add_overflow(product->quantity, difference, &after)) return fail(rejected());
    auto inserted = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {owner, *event_id, product_id, product->name, product->sku, product->quantity, after}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
    // Stores the absolute value worked out above, which is right only while nobody else can write
    // between the read and this update; the caller's immediate transaction holds SQLite's write
    // lock for that.
    auto updated = conn.execute("UPDATE warehouse_products SET quantity = ?3 WHERE owner_id = ?1 AND id = ?2",
                                {owner, product_id, after}, Caching::Cached);
    if (!updated) return fail(updated.error());
  }
  // Queued once after the loop, not per product: a bundle's capacity depends on all its products,
  // and an earlier run would count stock that this event is still about to change.
  auto queued = queue_event_offers(conn, owner, *event_id, manual);
  if (!queued) return fail(labelled(queued.error(), "kolejka ofert po zmianie magazynu"));
  return *event_id;
}

// Capacity is the smallest whole-number share over the offer's products. With product A linked
// twice and 7 available, and product B linked once and 2 available, the shares are 7 / 2 = 3 and 2
// / 1 = 2, so 2 is queued. An offer linked to two changed products gets two rows with the same
// quantity. Inserting no rows is a success too.
Status queue_event_offers(Connection& conn, std::int32_t owner, std::int64_t event_id, bool manual) {
  auto queued = conn.execute(kQueueOffers, {owner, event_id, manual}, Caching::Cached);
  if (!queued) return fail(queued.error());
  return {};
}

Result<std::int64_t> set_warehouse_product_stock(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                                 std::int64_t target) {
  auto product = read_product_stock(conn, owner, product_id);
  if (!product) return fail(product.error());
  std::int64_t difference = 0;
  // Events are recorded as differences: stock 12 and target 5 give -7, and record_stock_event
  // reads 12 again and arrives at 5. Both reads must fall in the same transaction, or a change
  // between them would move the result away from the target.
  if (__builtin_sub_overflow(target, product->quantity, &difference)) return fail(rejected());
  return record_stock_event(conn, owner, records::EventType::StockSync, {{product_id, difference}}, true);
}

// Only looks at the head of the queue: the row stays pending, so the same push comes back until
// record_warehouse_offer_push_result settles it. An offer whose stock sync was switched off after
// queueing is still returned, with push_allowed false, so the caller has to settle that one as
// well.
Result<std::optional<PendingOfferPush>> next_pending_offer_push(Connection& conn, std::int32_t owner,
                                                                std::optional<std::int64_t> event_id,
                                                                bool include_automatic) {
  return query_optional_row(
      conn,
      // The offer and its account are joined as tables: a left join of the
      // offers' view would be read whole (every offer of the catalogue) for
      // each push it takes.
      "SELECT j.event_id, j.offer_id, CASE WHEN va.id IS NOT NULL THEN vo.account_id END,"
      " coalesce(lower(va.platform), j.platform), CASE WHEN va.id IS NOT NULL THEN vo.external_id END, "
      VESTRANO_OFFER_CAPACITY("?1", "j.offer_id") ","
      " EXISTS (SELECT 1 FROM warehouse_product_offers a WHERE a.owner_id = ?1 AND a.offer_id = j.offer_id)"
      " AND (e.manual_stock = 1 OR NOT EXISTS ("
      "   SELECT 1 FROM warehouse_product_offers a"
      "   JOIN warehouse_products ap ON ap.id = a.product_id AND ap.owner_id = a.owner_id"
      "   WHERE a.owner_id = ?1 AND a.offer_id = j.offer_id AND ap.sync_stock = 0))"
      " FROM warehouse_event_offers j"
      " JOIN warehouse_events e ON e.id = j.event_id AND e.owner_id = j.owner_id"
      " LEFT JOIN offers vo ON vo.id = j.offer_id AND vo.owner_id = j.owner_id AND vo.job_id IS NULL"
      " LEFT JOIN accounts va ON va.id = vo.account_id AND va.owner_id = vo.owner_id"
      " WHERE j.owner_id = ?1 AND j.status = 'pending' AND (?2 IS NULL OR j.event_id = ?2)"
      " AND (?3 OR e.manual_stock = 1)"
      " ORDER BY j.event_id, j.id LIMIT 1",
      {owner, event_id, include_automatic},
      [](const Row& row) -> Result<PendingOfferPush> {
        PendingOfferPush push;
        auto event = row.column_i64(0);
        if (!event) return fail(event.error());
        push.event_id = *event;
        auto offer = row.column_i64(1);
        if (!offer) return fail(offer.error());
        push.offer_id = *offer;
        // Empty when the offer is no longer in the main list or its account row is gone. The
        // external id is then empty too, while the platform falls back to the one stored in the
        // queue row.
        auto account = row.column_optional_i64(2);
        if (!account) return fail(account.error());
        push.account_id = *account;
        auto platform = row.column_text(3);
        if (!platform) return fail(platform.error());
        push.platform = std::move(*platform);
        auto external = row.column_optional_text(4);
        if (!external) return fail(external.error());
        push.external_id = std::move(*external);
        auto quantity = row.column_optional_i64(5);
        if (!quantity) return fail(quantity.error());
        push.quantity = *quantity;
        // True only when the offer still has a product link and either the event is manual or none
        // of its products has stock sync off. An offer without links thus has no quantity and is
        // not allowed.
        auto allowed = row.column_bool(6);
        if (!allowed) return fail(allowed.error());
        push.push_allowed = *allowed;
        return push;
      },
      Caching::Cached);
}

// The counters are read as unsigned, so a negative value fails the read rather than wrapping.
// Called inside the transactions below, it sees their changes before they are committed.
Result<records::WarehouseEventProgress> load_warehouse_event_progress(Connection& conn, std::int32_t owner,
                                                                      std::int64_t event_id) {
  return query_one_row(
      conn, "SELECT status, total, done FROM v_warehouse_events WHERE owner_id = ?1 AND id = ?2", {owner, event_id},
      [event_id](const Row& row) -> Result<records::WarehouseEventProgress> {
        auto status_text = row.column_text(0);
        if (!status_text) return fail(status_text.error());
        auto status = read_code<records::EventStatus>(*status_text, "status zdarzenia magazynu");
        if (!status) return fail(status.error());
        auto total = row.column_u64(1);
        if (!total) return fail(total.error());
        auto done = row.column_u64(2);
        if (!done) return fail(done.error());
        return records::WarehouseEventProgress{event_id, *status, *total, *done};
      },
      Caching::Cached);
}

// Opens its own transaction, so the connection must not have one open: SQLite refuses a nested
// BEGIN. An early return after that rolls back through the guard's destructor and leaves the rows
// pending.
Result<records::WarehouseEventProgress> record_warehouse_offer_push_result(
    Connection& conn, std::int32_t owner, const PendingOfferPush& push, const std::optional<std::string>& error) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  const bool success = !error.has_value();
  // Matches by event and offer, not by queue row, so one result settles all pending rows of the
  // offer in this event, such as the two rows of a bundle with two changed products. A missing
  // quantity keeps the stored one.
  auto changed = conn.execute(
      "UPDATE warehouse_event_offers SET status = ?4, error = ?5, quantity = coalesce(?6, quantity)"
      " WHERE owner_id = ?1 AND event_id = ?2 AND offer_id = ?3 AND status = 'pending'",
      {owner, push.event_id, push.offer_id, success ? "success" : "error", error, push.quantity}, Caching::Cached);
  if (!changed) return fail(changed.error());
  // Zero changed rows means the push was settled earlier; the offer is then left as it is and the
  // current progress is still returned.
  if (success && *changed > 0) {
    if (!push.quantity) return fail(AppError::fixed("brak ilości wysłanej oferty"));
    auto offer = conn.execute(
        "UPDATE offers SET quantity = ?3, error_message = NULL WHERE owner_id = ?1 AND id = ?2 AND job_id IS NULL",
        {owner, push.offer_id, *push.quantity}, Caching::Cached);
    if (!offer) return fail(offer.error());
  }
  auto progress = load_warehouse_event_progress(conn, owner, push.event_id);
  if (!progress) return fail(progress.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return *progress;
}

Result<std::optional<records::WarehouseEventProgress>> retry_warehouse_event(Connection& conn, std::int32_t owner,
                                                                             std::int64_t event_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Tells an unknown event, or one of another owner, apart from an event with no failed pushes:
  // the first is rejected, the second gives an empty answer.
  auto exists = query_one_row(conn, "SELECT EXISTS (SELECT 1 FROM v_warehouse_events WHERE owner_id = ?1 AND id = ?2)",
                              {owner, event_id}, [](const Row& row) { return row.column_bool(0); });
  if (!exists) return fail(exists.error());
  if (!*exists) return fail(rejected());
  // Successes and rows still pending keep their state. With 3 pushes done and 2 in error, 2 go
  // back to the queue, each with its attempt one higher, while the event's own attempt below rises
  // by one for the whole retry.
  auto reset = conn.execute(
      "UPDATE warehouse_event_offers SET status = 'pending', error = NULL, attempt = attempt + 1"
      " WHERE owner_id = ?1 AND event_id = ?2 AND status = 'error'",
      {owner, event_id});
  if (!reset) return fail(reset.error());
  if (*reset == 0) {
    // Nothing went back to the queue: the event stays as it is, attempt included.
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return std::optional<records::WarehouseEventProgress>();
  }
  auto attempt = conn.execute("UPDATE warehouse_events SET attempt = attempt + 1 WHERE owner_id = ?1 AND id = ?2",
                              {owner, event_id});
  if (!attempt) return fail(attempt.error());
  auto progress = load_warehouse_event_progress(conn, owner, event_id);
  if (!progress) return fail(progress.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return std::optional<records::WarehouseEventProgress>(*progress);
}

}  // namespace vestrano::db::warehouse
