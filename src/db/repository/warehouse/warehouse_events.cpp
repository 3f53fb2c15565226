// The stock event log queries.
#include "db/repository/warehouse/warehouse_events.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/found_ids.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"
#include "db/repository/warehouse/warehouse_pages.hpp"

namespace vestrano::db::warehouse {

// Puts the stored text into JSON quotes and reads it back as an event type, so the accepted texts
// are the ones the JSON records use, with no second table of names kept here. The error carries no
// label: the callers add the one that names the column.
Result<records::EventType> read_event_type(std::string_view text) {
  auto quoted = json::write_text(std::string(text));
  auto type = json::read<records::EventType>(quoted);
  if (!type) return fail(type.error().to_app_error());
  return *type;
}

namespace {

// Reads columns 0 to 3 as id, time, type and status, so a query that uses it must select those
// four first and in that order. Columns from 4 on are left to the caller, as the page query does
// with total and done.
Result<records::WarehouseEventRow> read_event_head(const Row& row) {
  records::WarehouseEventRow r;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  r.id = *id;
  auto at = row.column_text(1);
  if (!at) return fail(at.error());
  r.at = std::move(*at);
  auto type_text = row.column_text(2);
  if (!type_text) return fail(type_text.error());
  auto type = read_event_type(*type_text);
  if (!type) return fail(labelled(type.error(), "rodzaj zdarzenia magazynu"));
  r.type = *type;
  auto status_text = row.column_text(3);
  if (!status_text) return fail(status_text.error());
  auto status = read_code<records::EventStatus>(*status_text, "status zdarzenia magazynu");
  if (!status) return fail(status.error());
  r.status = *status;
  return r;
}

// The events whose changed products a search finds, as bits, from the
// full-text index of the changed products.
Result<Bytes> found_event_bits(Connection& conn, std::int32_t owner, const std::string& phrase) {
  // The SQL below names a function of this program, which SQLite must know on this connection
  // before the statement is prepared.
  if (auto registered = register_found_ids_functions(conn); !registered) return fail(registered.error());
  const Param match[] = {Param(owner), Param(phrase)};
  // The full-text match runs over the index with no owner in it, so the owner test sits on the
  // product rows outside. An event with two matching products gives its id twice but is one event
  // among the bits.
  return read_found_bits(conn,
                         "SELECT vestrano_found_ids(p.event_id) FROM warehouse_event_products p WHERE p.owner_id = ?"
                         " AND p.id IN (SELECT rowid FROM warehouse_event_products_fts"
                         " WHERE warehouse_event_products_fts MATCH ?)",
                         match);
}

// A search whose changed products name more events than the list tunings'
// warehouse_broad_found (a few letters of a name, the first characters of
// SKUs the seller's products share) is counted and paged without reading
// each found event: the total is the number of the order's index entries
// (which carry the status and the type) under the filter among its found
// events (`found`) or of the searched types (`types`, a JSON list; empty:
// none), and the page walks that index in the list's order from the nearest
// row of this search the connection knows, or the nearer end.
Result<FoundPage> broad_events_page(Connection& conn, KeptList& kept, const std::string& phrase, const FoundIds& found,
                                    const kept::Filters& filters, const std::string& types, bool newest,
                                    const PageWindow& window) {
  // A copy, so the caller's filter values stay as they were. The values must follow the question
  // marks of `from`: the filters' first, then the walk, then the types.
  Params values = filters.values;
  values.emplace_back();  // the walk
  // SQLite numbers parameters from 1, so the size right after the empty value is added is that
  // value's number. With two filter values the walk is parameter 3, and the types, when given, are
  // parameter 4.
  const int walk_index = static_cast<int>(values.size());
  if (!types.empty()) values.emplace_back(types);
  // INDEXED BY makes SQLite refuse the statement when the named index is gone or unusable, so a
  // change to either index must be made here too. The brackets hold the OR together: without them
  // a searched type would let in events outside the owner and the filters.
  const auto from = fmt::format(
      "warehouse_events e INDEXED BY {} WHERE {} AND (vestrano_found_walk(?, e.id){})",
      filters.conditions.size() > 1 ? "warehouse_events_owner_status_at_idx" : "warehouse_events_owner_at_idx",
      filters.where(), types.empty() ? "" : " OR e.type IN (SELECT value FROM json_each(?))");
  // Time, then id, in the direction asked for: the same order the row query of the page sorts by,
  // so the ids walked here and the rows read later agree.
  return walked_found_page(conn, kept,
                           WalkedList{.from = from,
                                      .values = values,
                                      .walk_index = walk_index,
                                      .key = "e.at",
                                      .id = "e.id",
                                      .descending = newest,
                                      .phrase = phrase},
                           found, window.offset, window.limit);
}

}  // namespace

// Works in two steps: first the total and the ids of one page, by whichever of three ways suits
// the search, then the full rows of just those ids from the view. The way that gives the total
// must also give the ids, or the page count and the pages would disagree.
Result<records::WarehouseEventsPage> query_warehouse_events_page(Connection& conn, std::int32_t owner,
                                                                 const records::GetWarehouseEventsParams& params) {
  // The owner, and the filters as the list declares them (all of them
  // counted by the list's counts).
  kept::Filters filters;
  filters.conditions.push_back("e.owner_id = ?");
  filters.values.emplace_back(owner);
  kept::add_filters(events::kList, params, owner, "e", filters);
  // The owner's condition is there in every case, so a second one means that a filter is set. The
  // search is added to the text of `condition` only and does not count here.
  const bool filtered = filters.conditions.size() > 1;
  std::string condition = filters.where();
  // A reference, not a copy: what the narrow search appends below lands in the filters' own
  // values, in step with the question marks appended to `condition`.
  Params& bound = filters.values;
  auto phrase = build_fts_phrase(params.search);
  // Searched types widen a phrase search and do nothing alone: without a phrase they are dropped
  // and the list stays unsearched.
  const std::string types = phrase && !params.searchTypes.empty() ? json::write_text(params.searchTypes) : "";
  const bool newest = params.sort == records::EventSort::Newest;
  // The id settles events of the same time, so that neighbouring pages neither repeat nor skip one
  // of them. The text is used twice, for the narrow search's ids and for the rows.
  const std::string order = newest ? " ORDER BY e.at DESC, e.id DESC" : " ORDER BY e.at ASC, e.id ASC";
  const auto window = page_window(params.pageIndex, params.pageSize);
  // Begun before the first read and held until the function returns. The kept list is opened on
  // it, so it has to come first.
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(snapshot.error());
  auto kept = KeptList::open(conn, *snapshot, "warehouse_events");
  if (!kept) return fail(kept.error());
  records::WarehouseEventsPage page;
  // Without a search the total is the kept counts' (kept with the list) and
  // the page's ids come from the order's index from the nearest known row; a
  // broad search is counted and walked in that index, a narrower one counts
  // and sorts what it found.
  std::optional<FoundPage> broad;
  // Declared outside the search's block because the count and the page query further down still
  // run with the value bound from it.
  Bytes found_bits;
  if (phrase) {
    auto bits = found_event_bits(conn, owner, *phrase);
    if (!bits) return fail(bits.error());
    found_bits = std::move(*bits);
    const auto found = FoundIds::from_bits(found_bits.data(), found_bits.size());
    // Only events found by the phrase are weighed, not those of the searched types. The limit
    // itself is still narrow: with a limit of 1000, 1000 found events are sorted and 1001 are
    // walked.
    if (found.size() > conn.list_tunings().warehouse_broad_found) {
      auto read = broad_events_page(conn, **kept, *phrase, found, filters, types, newest, window);
      if (!read) return fail(read.error());
      broad = std::move(*read);
    } else {
      // The events the search found, by the ids read above, or of the
      // searched types.
      condition += " AND (e.id IN (SELECT value FROM vestrano_ids(?))";
      bound.emplace_back(found_bits);
      if (!types.empty()) {
        condition += " OR e.type IN (SELECT value FROM json_each(?))";
        bound.emplace_back(types);
      }
      // Closes the bracket opened before the ids. AND binds tighter than OR in SQL, so without the
      // pair the type test would stand beside the owner's condition instead of under it.
      condition += ")";
    }
  }
  // Picks the total by the same cases as the ids below. The lambda runs at once, so `total` is the
  // result and not a function.
  auto total = [&]() -> Result<std::uint64_t> {
    if (broad) return broad->total;
    if (phrase)
      return count_rows(conn, "SELECT count(*) FROM warehouse_events e WHERE " + condition, bound,
                        "licznik zdarzeń magazynu", Caching::Cached);
    // The counts table takes the alias `e` so that the condition written for the events fits it
    // unchanged. A sum over no rows is NULL in SQL, which coalesce turns into 0 for an empty list.
    auto n = (*kept)->counted(conn, "SELECT coalesce(sum(n), 0) FROM " + std::string(events::kList.counts) + " e WHERE " +
                                        condition, bound);
    if (!n) return fail(labelled(n.error(), "licznik zdarzeń magazynu"));
    return static_cast<std::uint64_t>(*n);
  }();
  if (!total) return fail(total.error());
  page.total = *total;
  // The broad search's ids are moved out here, after its total has been read. The type is spelled
  // out because the branches of the conditional must give one type.
  Result<std::vector<std::int64_t>> page_ids =
      broad ? Result<std::vector<std::int64_t>>(std::move(broad->ids))
      : phrase ? query_row_list(conn, "SELECT e.id FROM warehouse_events e WHERE " + condition + order + " LIMIT ? OFFSET ?",
                              with_page(bound, params.pageIndex, params.pageSize),
                              [](const Row& row) { return row.column_i64(0); }, Caching::Cached)
             : sorted_page_ids(conn, kept->get(),
                               SortedList{filtered ? "warehouse_events e INDEXED BY warehouse_events_owner_status_at_idx"
                                                   : "warehouse_events e INDEXED BY warehouse_events_owner_at_idx",
                                          condition, bound, "e.at", "e.id", newest},
                               page.total, window.offset, window.limit);
  if (!page_ids) return fail(page_ids.error());
  // IN keeps no order, so the row query sorts the page's ids again with the same `order`. An empty
  // page gives an empty list and thus no rows.
  const std::string page_ids_json = json_ids(*page_ids);
  auto rows = labelled_rows(
      conn,
      "SELECT e.id, e.at, e.type, e.status, e.total, e.done FROM v_warehouse_events e WHERE e.owner_id = ?1"
      " AND e.id IN (SELECT value FROM json_each(?2))" + order,
      Params{owner, page_ids_json}, "strona zdarzeń magazynu", [](const Row& row) -> Result<records::WarehouseEventRow> {
        auto r = read_event_head(row);
        if (!r) return fail(r.error());
        // The event's own total from the view, which hides the page's `total` inside this lambda.
        auto total = row.column_u64(4);
        if (!total) return fail(total.error());
        r->total = *total;
        auto done = row.column_u64(5);
        if (!done) return fail(done.error());
        r->done = *done;
        return r;
      },
      Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  return page;
}

// Reads the event and then its product changes inside one read transaction, so both come from the
// same state of the database. An id that does not exist and an id of another owner give the same
// answer, an empty optional.
Result<std::optional<records::WarehouseEvent>> load_warehouse_event(Connection& conn, std::int32_t owner,
                                                                    std::int64_t event_id) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Type and status stay plain text here and are turned into their enums only once the reads are
  // done.
  struct Head {
    std::int64_t id;
    std::string at, type, status;
  };
  auto head = query_optional_row(
      conn, "SELECT id, at, type, status FROM v_warehouse_events WHERE owner_id = ?1 AND id = ?2", {owner, event_id},
      [](const Row& row) -> Result<Head> {
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        auto at = row.column_text(1);
        if (!at) return fail(at.error());
        auto type = row.column_text(2);
        if (!type) return fail(type.error());
        auto status = row.column_text(3);
        if (!status) return fail(status.error());
        return Head{*id, std::move(*at), std::move(*type), std::move(*status)};
      });
  if (!head) return fail(labelled(head.error(), "szczegóły zdarzenia magazynu"));
  // No such event is a result and not an error, so the transaction is committed here as on the
  // full path.
  if (!*head) {
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return std::optional<records::WarehouseEvent>();
  }
  auto changes = query_row_list(
      conn,
      "SELECT product_id, name, sku, stock_before, stock_after, offers FROM v_warehouse_event_changes"
      " WHERE owner_id = ?1 AND event_id = ?2 ORDER BY id",
      {owner, event_id}, [](const Row& row) -> Result<records::ProductChange> {
        records::ProductChange c;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        c.productId = *id;
        auto name = row.column_text(1);
        if (!name) return fail(name.error());
        c.name = std::move(*name);
        auto sku = row.column_text(2);
        if (!sku) return fail(sku.error());
        c.sku = std::move(*sku);
        auto before = row.column_i64(3);
        if (!before) return fail(before.error());
        c.stockBefore = *before;
        auto after = row.column_i64(4);
        if (!after) return fail(after.error());
        c.stockAfter = *after;
        auto offers_text = row.column_text(5);
        if (!offers_text) return fail(offers_text.error());
        // The pushes of one product's offers are stored as a JSON list in a single column. Text
        // that does not read as such a list fails the load instead of showing a change without its
        // offers.
        auto offers =
            read_json_column<std::vector<records::OfferPush>>(*offers_text, "wyniki ofert zdarzenia magazynu");
        if (!offers) return fail(offers.error());
        c.offers = std::move(*offers);
        return c;
      });
  if (!changes) return fail(changes.error());
  // The last read is done, and what follows works on values already in memory.
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  records::WarehouseEvent event;
  event.id = (*head)->id;
  event.at = std::move((*head)->at);
  // An unknown type or status fails the whole event, under the same labels the page uses.
  auto type = read_event_type((*head)->type);
  if (!type) return fail(labelled(type.error(), "rodzaj zdarzenia magazynu"));
  event.type = *type;
  auto status = read_code<records::EventStatus>((*head)->status, "status zdarzenia magazynu");
  if (!status) return fail(status.error());
  event.status = *status;
  event.changes = std::move(*changes);
  return std::optional<records::WarehouseEvent>(std::move(event));
}

}  // namespace vestrano::db::warehouse
