// Supplier deliveries and the deliveries list.
#include "db/repository/warehouse/warehouse_deliveries.hpp"

#include <set>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"
#include "db/repository/warehouse/warehouse_pages.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::warehouse {

namespace {

// Accepts exactly YYYY-MM-DD with a day that exists. The fixed, zero-padded width also matters to
// the list, which sorts on this text: at one width, text order is date order. The length test
// comes first, so the fixed positions read below are in range.
bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // number() subtracts '0' without checking, so every digit position has to be proven a digit
  // first.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return false;
  auto number = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  // The month was checked above, so month - 1 is a valid index. February gains a day in leap
  // years: 2024 and 2000 give 29, while 1900, divisible by 100 but not by 400, gives 28.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

// Gives the lines a correction or a revert has to take back. A draft, a reverted delivery, an
// unknown id and another owner's id all find no row and get the same rejection. Callers run it
// inside their write transaction, so the status it tested still holds when they update.
Result<std::vector<records::DeliveryRowLine>> load_received_delivery_lines(Connection& conn, std::int32_t owner,
                                                                           std::int64_t delivery_id) {
  auto text = query_optional_row(
      conn,
      "SELECT lines FROM v_warehouse_deliveries WHERE owner_id = ?1 AND id = ?2"
      " AND status IN ('received', 'corrected')",
      {owner, delivery_id}, [](const Row& row) { return row.column_text(0); });
  if (!text) return fail(text.error());
  if (!*text) return fail(rejected());
  return read_json_column<std::vector<records::DeliveryRowLine>>(**text, "pozycje przyjętej dostawy");
}

// Asked once per draft line, hence the cached statement.
Result<bool> owner_has_product(Connection& conn, std::int32_t owner, std::int64_t product_id) {
  return query_one_row(conn, "SELECT EXISTS (SELECT 1 FROM v_warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                       {owner, product_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
}

// Stores each line's index in the draft as its position, counted from 0. It only adds rows, so the
// lines of an existing delivery must be deleted before the call.
Status insert_lines(Connection& conn, std::int32_t owner, std::int64_t delivery_id,
                    const std::vector<records::DeliveryLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto r = conn.execute(
        "INSERT INTO warehouse_delivery_lines (delivery_id, owner_id, position, product_id, quantity)"
        " VALUES (?1, ?2, ?3, ?4, ?5)",
        {delivery_id, owner, static_cast<std::int64_t>(i), lines[i].productId, lines[i].quantity}, Caching::Cached);
    if (!r) return fail(r.error());
  }
  return {};
}

// The common write behind saving a draft and accepting a delivery. It opens no transaction: the
// caller holds one and commits, because a failure here can come after some rows were already
// changed. event_id is set only when `received` is true.
Result<DeliveryWrite> write_delivery(Connection& conn, std::int32_t owner, std::optional<std::int64_t> delivery_id,
                                     const records::DeliveryDraft& draft, bool received) {
  // Only a draft may be rewritten here. A delivery already received has moved stock, so it changes
  // through a correction or a revert instead. A missing row is refused the same way.
  if (delivery_id) {
    auto status = query_optional_row(conn, "SELECT status FROM v_warehouse_deliveries WHERE owner_id = ?1 AND id = ?2",
                                     {owner, *delivery_id}, [](const Row& row) { return row.column_text(0); });
    if (!status) return fail(status.error());
    if (!*status || **status != "draft") return fail(rejected());
  }
  // Every product is checked before the first write, for a draft as well. Plain assignment is
  // enough because check_delivery_draft has refused a product named twice.
  StockChangeMap changes;
  for (const auto& line : draft.lines) {
    auto has = owner_has_product(conn, owner, line.productId);
    if (!has) return fail(has.error());
    // Lets the seller learn that an import replaced the product, rather than get the general
    // rejection.
    if (!*has) return fail_gone(conn, owner, ImportedKind::Product, line.productId);
    changes[line.productId] = line.quantity;
  }
  const std::string_view status = received ? "received" : "draft";
  // The check only tests that the trimmed supplier is not empty; the trimming of what gets stored
  // happens here.
  const std::string supplier = platforms::trim_unicode(draft.supplier);
  DeliveryWrite out;
  if (delivery_id) {
    // Accepting a saved draft goes through this same statement: it still matches on 'draft' while
    // setting the status to 'received'.
    auto updated = conn.execute(
        "UPDATE warehouse_deliveries SET delivery_date = ?3, supplier = ?4, status = ?5"
        " WHERE owner_id = ?1 AND id = ?2 AND status = 'draft'",
        {owner, *delivery_id, draft.date, supplier, status});
    if (!updated) return fail(updated.error());
    // Lines are replaced as a whole, not compared, so dropped lines disappear and positions start
    // from 0 again.
    auto cleared = conn.execute("DELETE FROM warehouse_delivery_lines WHERE owner_id = ?1 AND delivery_id = ?2",
                                {owner, *delivery_id});
    if (!cleared) return fail(cleared.error());
    out.delivery_id = *delivery_id;
  } else {
    auto id = query_one_row(
        conn,
        "INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status) VALUES (?1, ?2, ?3, ?4)"
        " RETURNING id",
        {owner, draft.date, supplier, status}, [](const Row& row) { return row.column_i64(0); });
    if (!id) return fail(id.error());
    out.delivery_id = *id;
  }
  auto lines = insert_lines(conn, owner, out.delivery_id, draft.lines);
  if (!lines) return fail(lines.error());
  // A draft leaves stock alone. Receiving records one event for the whole delivery, with each
  // product's full quantity as its change.
  if (received) {
    auto event = record_stock_event(conn, owner, records::EventType::Delivery, changes, false);
    if (!event) return fail(event.error());
    out.event_id = *event;
  }
  return out;
}

}  // namespace

// The rules a draft must meet without asking the database, so the writers run it before they open
// a transaction. Whether the products exist is checked later, inside it.
Status check_delivery_draft(const records::DeliveryDraft& draft) {
  if (!is_calendar_date(draft.date)) return fail(rejected());
  if (platforms::trim_unicode(draft.supplier).empty()) return fail(rejected());
  if (draft.lines.empty()) return fail(rejected());
  std::set<std::int64_t> seen;
  for (const auto& line : draft.lines) {
    // insert().second is false for a product already seen: lines of product 7 with quantities 2
    // and 3 are refused at the second one. The stock change maps hold one entry per product and
    // rely on this.
    if (line.quantity < 1 || !seen.insert(line.productId).second) return fail(rejected());
  }
  return {};
}

// The request as text, kept with the idempotency key and compared exactly on a repeat:
// [null,{...}] for a new delivery, [12,{...}] for draft 12. The draft goes in as sent, so a
// supplier with an extra space makes a different payload. A change to this format would make
// repeats of already stored keys be rejected.
std::string delivery_accept_payload(std::optional<std::int64_t> delivery_id, const records::DeliveryDraft& draft) {
  std::string out = "[";
  out += delivery_id ? std::to_string(*delivery_id) : "null";
  out += ",";
  out += json::write_text(draft);
  out += "]";
  return out;
}

// Returns the id to save under next time: the given one, or the new row's id when none was given.
// No stock event is recorded.
Result<std::int64_t> save_warehouse_delivery_draft(Connection& conn, std::int32_t owner,
                                                   std::optional<std::int64_t> delivery_id,
                                                   const records::DeliveryDraft& draft) {
  auto checked = check_delivery_draft(draft);
  if (!checked) return fail(checked.error());
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto written = write_delivery(conn, owner, delivery_id, draft, false);
  if (!written) return fail(written.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zapis dostawy magazynu"));
  return written->delivery_id;
}

// Accepts a delivery at most once per owner and key. A repeat with the same key and payload gets
// the stored ids back and adds no stock, so a caller that lost the first answer can send the
// request again.
Result<AcceptedDelivery> accept_warehouse_delivery(Connection& conn, std::int32_t owner,
                                                   std::optional<std::int64_t> delivery_id,
                                                   const records::DeliveryDraft& draft, std::string_view key) {
  if (key.empty() || key.size() > 128) return fail(rejected());
  auto checked = check_delivery_draft(draft);
  if (!checked) return fail(checked.error());
  const std::string payload = delivery_accept_payload(delivery_id, draft);
  // The key is looked up and stored in the same write transaction as the delivery, so two requests
  // with one key cannot both find it absent and both add stock.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  struct Stored {
    std::string payload;
    std::int64_t delivery_id = 0;
    std::int64_t event_id = 0;
  };
  auto stored = query_optional_row(
      conn,
      "SELECT payload, delivery_id, event_id FROM warehouse_delivery_accept_keys"
      " WHERE owner_id = ?1 AND idempotency_key = ?2",
      {owner, key}, [](const Row& row) -> Result<Stored> {
        auto p = row.column_text(0);
        if (!p) return fail(p.error());
        auto d = row.column_i64(1);
        if (!d) return fail(d.error());
        auto e = row.column_i64(2);
        if (!e) return fail(e.error());
        return Stored{std::move(*p), *d, *e};
      });
  if (!stored) return fail(stored.error());
  // This must come before write_delivery: on a repeat the draft is already received, and the write
  // would reject it instead of returning the first result. A known key with another payload is
  // refused, since its stored ids belong to a different request.
  if (*stored) {
    if ((*stored)->payload != payload) return fail(rejected());
    // Nothing was written on this path; the commit just ends the transaction.
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return AcceptedDelivery{(*stored)->event_id, (*stored)->delivery_id};
  }
  auto written = write_delivery(conn, owner, delivery_id, draft, true);
  if (!written) return fail(written.error());
  // event_id is set here because write_delivery succeeded with `received` true. The key commits
  // together with the delivery and its event, so a failed attempt leaves no key behind.
  auto keyed = conn.execute(
      "INSERT INTO warehouse_delivery_accept_keys (owner_id, idempotency_key, payload, delivery_id, event_id)"
      " VALUES (?1, ?2, ?3, ?4, ?5)",
      {owner, key, payload, written->delivery_id, *written->event_id});
  if (!keyed) return fail(keyed.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zapis klucza idempotencji przyjęcia dostawy"));
  return AcceptedDelivery{*written->event_id, written->delivery_id};
}

// Replaces the content of a received delivery and moves stock only by the difference, returning
// the id of the correction event. The result stays open to further corrections and to a revert,
// each starting from the lines stored last.
Result<std::int64_t> correct_warehouse_delivery(Connection& conn, std::int32_t owner, std::int64_t delivery_id,
                                                const records::DeliveryDraft& draft) {
  auto checked = check_delivery_draft(draft);
  if (!checked) return fail(checked.error());
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Has to be read before the lines are deleted below, as the old quantities are the base of the
  // difference.
  auto current = load_received_delivery_lines(conn, owner, delivery_id);
  if (!current) return fail(current.error());
  StockChangeMap changes;
  // Take back the old quantities, then add the new ones. With product 7 going from 5 to 8 the
  // entry is -5 + 8 = 3; a product dropped from the draft stays at -5.
  for (const auto& line : *current) changes[line.productId] = -line.quantity;
  for (const auto& line : draft.lines) {
    // Only products in the new draft are checked; one that appears just in the old lines is not
    // asked about.
    auto has = owner_has_product(conn, owner, line.productId);
    if (!has) return fail(has.error());
    if (!*has) return fail_gone(conn, owner, ImportedKind::Product, line.productId);
    // A product new to the delivery starts from 0, so its whole quantity becomes the change. A sum
    // that does not fit is rejected instead of wrapping round.
    auto& entry = changes[line.productId];
    if (__builtin_add_overflow(entry, line.quantity, &entry)) return fail(rejected());
  }
  // No status condition is needed: load_received_delivery_lines tested it in this transaction.
  auto updated = conn.execute(
      "UPDATE warehouse_deliveries SET delivery_date = ?3, supplier = ?4, status = 'corrected'"
      " WHERE owner_id = ?1 AND id = ?2",
      {owner, delivery_id, draft.date, platforms::trim_unicode(draft.supplier)});
  if (!updated) return fail(updated.error());
  auto cleared = conn.execute("DELETE FROM warehouse_delivery_lines WHERE owner_id = ?1 AND delivery_id = ?2",
                              {owner, delivery_id});
  if (!cleared) return fail(cleared.error());
  auto lines = insert_lines(conn, owner, delivery_id, draft.lines);
  if (!lines) return fail(lines.error());
  auto event = record_stock_event(conn, owner, records::EventType::Correction, changes, false);
  if (!event) return fail(event.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "korekta dostawy magazynu"));
  return *event;
}

// Takes the whole delivery back out of stock and returns the event's id. The lines stay stored and
// only the status changes. As 'reverted' is not a status the loader accepts, a second revert or a
// later correction is rejected.
Result<std::int64_t> revert_warehouse_delivery(Connection& conn, std::int32_t owner, std::int64_t delivery_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto current = load_received_delivery_lines(conn, owner, delivery_id);
  if (!current) return fail(current.error());
  StockChangeMap changes;
  // After a correction these are the corrected lines, so a delivery corrected from 5 to 8 pieces
  // is reverted by -8.
  for (const auto& line : *current) changes[line.productId] = -line.quantity;
  auto updated = conn.execute("UPDATE warehouse_deliveries SET status = 'reverted' WHERE owner_id = ?1 AND id = ?2",
                              {owner, delivery_id});
  if (!updated) return fail(updated.error());
  auto event = record_stock_event(conn, owner, records::EventType::Revert, changes, false);
  if (!event) return fail(event.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "cofnięcie dostawy magazynu"));
  return *event;
}

// Builds a page in two steps: first the total and the page's ids, then the full rows for those ids
// alone. All of it reads under one snapshot, so the total and the rows agree.
Result<records::DeliveriesPage> query_warehouse_deliveries_page(Connection& conn, std::int32_t owner,
                                                                const records::GetWarehouseDeliveriesParams& params) {
  // The owner, and the filters as the list declares them.
  kept::Filters filters;
  // The placeholders are unnumbered, so each value must be added in the order its condition
  // appears in the text.
  filters.conditions.push_back("d.owner_id = ?");
  filters.values.emplace_back(owner);
  kept::add_filters(deliveries::kList, params, owner, "d", filters);
  std::string condition = filters.where();
  Params& bound = filters.values;
  auto phrase = build_fts_phrase(params.search);
  if (phrase) {
    // A delivery matches by its own indexed text or by a product in one of its lines. The phrase
    // is therefore bound twice, once for each MATCH.
    condition +=
        " AND (d.id IN (SELECT rowid FROM warehouse_deliveries_fts WHERE warehouse_deliveries_fts MATCH ?)"
        " OR EXISTS (SELECT 1 FROM json_each(d.lines) line WHERE json_extract(line.value, '$.productId') IN"
        " (SELECT rowid FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?)))";
    bound.emplace_back(*phrase);
    bound.emplace_back(*phrase);
  }
  const bool newest = params.sort == records::DeliverySort::Newest;
  // The id breaks ties between deliveries of one date; without it, rows could repeat or go missing
  // between pages.
  const std::string order =
      newest ? " ORDER BY d.delivery_date DESC, d.id DESC" : " ORDER BY d.delivery_date ASC, d.id ASC";
  // Size 50 at index 2 gives offset 100; size 500 is cut to 200, so index 2 starts at 400.
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(snapshot.error());
  auto kept = KeptList::open(conn, *snapshot, "deliveries");
  if (!kept) return fail(kept.error());
  records::DeliveriesPage page;
  // Without a search the list's index counts (the count kept with the list)
  // and gives the page's ids from the nearest known row; a search (which
  // reads the lines' products) counts and sorts what it found.
  const std::string source = phrase ? "v_warehouse_deliveries d" : "warehouse_deliveries d";
  const std::string count = "SELECT count(*) FROM " + source + " WHERE " + condition;
  // Both ways of counting end in one Result and fail under the same label.
  auto total = [&]() -> Result<std::uint64_t> {
    if (phrase) return count_rows(conn, count, bound, "licznik dostaw magazynu", Caching::Cached);
    auto n = (*kept)->counted(conn, count, bound);
    if (!n) return fail(labelled(n.error(), "licznik dostaw magazynu"));
    return static_cast<std::uint64_t>(*n);
  }();
  if (!total) return fail(total.error());
  page.total = *total;
  // The search binds LIMIT and OFFSET after the filter values, and with_page clamps them just as
  // `window` does. The other branch repeats the sort columns and direction of `order`, so both
  // give the same sequence.
  Result<std::vector<std::int64_t>> page_ids =
      phrase ? query_row_list(conn, "SELECT d.id FROM " + source + " WHERE " + condition + order + " LIMIT ? OFFSET ?",
                              with_page(bound, params.pageIndex, params.pageSize),
                              [](const Row& row) { return row.column_i64(0); }, Caching::Cached)
             : sorted_page_ids(conn, kept->get(),
                               SortedList{"warehouse_deliveries d INDEXED BY warehouse_deliveries_list_idx", condition,
                                          bound, "d.delivery_date", "d.id", newest},
                               page.total, window.offset, window.limit);
  if (!page_ids) return fail(page_ids.error());
  // One text parameter for the whole list keeps the SQL the same whatever the number of ids, so
  // the cached statement can be reused.
  const std::string page_ids_json = json_ids(*page_ids);
  // IN does not keep the order of the id list, so the sort is applied again. A page past the end
  // binds an empty array and yields no rows.
  const std::string sql =
      "SELECT d.id, d.delivery_date, d.supplier, d.status, d.lines FROM v_warehouse_deliveries d"
      " WHERE d.owner_id = ?1 AND d.id IN (SELECT value FROM json_each(?2))" + order;
  // A row that cannot be read, such as one with an unknown status or malformed lines, fails the
  // whole page rather than being left out.
  auto rows = labelled_rows(conn, sql, Params{owner, page_ids_json}, "strona dostaw magazynu", [](const Row& row) -> Result<records::DeliveryRow> {
    records::DeliveryRow r;
    auto id = row.column_i64(0);
    if (!id) return fail(id.error());
    r.id = *id;
    auto date = row.column_text(1);
    if (!date) return fail(date.error());
    r.date = std::move(*date);
    auto supplier = row.column_text(2);
    if (!supplier) return fail(supplier.error());
    r.supplier = std::move(*supplier);
    auto status_text = row.column_text(3);
    if (!status_text) return fail(status_text.error());
    auto status = read_code<records::DeliveryStatus>(*status_text, "status dostawy magazynu");
    if (!status) return fail(status.error());
    r.status = *status;
    auto lines_text = row.column_text(4);
    if (!lines_text) return fail(lines_text.error());
    auto lines = read_json_column<std::vector<records::DeliveryRowLine>>(*lines_text, "pozycje dostawy magazynu");
    if (!lines) return fail(lines.error());
    r.lines = std::move(*lines);
    return r;
  }, Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  return page;
}

}  // namespace vestrano::db::warehouse
