// The save of a returns synchronisation.
#include "db/repository/returns/returns_sync.hpp"

#include <algorithm>
#include <set>

#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::returns {

using records::ReturnDetails;

namespace {

// Saves a batch of fetched returns, with their skips and account cursors, in one immediate
// transaction. Each return runs in its own savepoint: one that fails is rolled back alone, and the
// cursor of its account then stays where it was. A return is checked, tied to its local order, and
// then inserted or merged with the stored details; after either, its parcels and item sources are
// brought in line. A return whose order is not local is recorded as a skip. A failure while
// writing skips or cursors ends the whole batch without a commit.
enum class SaveOutcome { Inserted, Updated, OrderNotLocal };

AppError fixed(std::string_view text) { return AppError::fixed(text); }

// Sums price times expected pieces in minor units: 2 pieces at 1999 and 1 at 500 give 4498. An
// overflow in the product or in the sum fails the return instead of storing a wrapped number. The
// sum has no currency of its own, so the items must share one, which check_synced_return demands
// of fetched items. An empty list gives 0.
Result<std::int64_t> return_value(const std::vector<records::ReceiveOrderItem>& items) {
  std::int64_t value = 0;
  for (const auto& item : items) {
    std::int64_t line = 0;
    if (__builtin_mul_overflow(item.price.amountMinor, item.expected, &line) ||
        __builtin_add_overflow(value, line, &value))
      return fail(fixed("przekroczona wartość zwrotu"));
  }
  return value;
}

// Runs before any query or write of save_one_return, which leans on it: the date and the order id
// are dereferenced and the first item is read there without another test. The first broken rule
// decides the message.
Status check_synced_return(const SyncedReturn& r) {
  using platforms::trim_unicode;
  if (trim_unicode(r.external_id).empty()) return fail(fixed("niepoprawny identyfikator zwrotu"));
  const auto& items = r.details.items;
  if (items.empty()) return fail(fixed("brak pozycji zwrotu"));
  std::set<std::string> ids;
  for (const auto& item : items) {
    // insert gives false for an id already seen, so this one condition also catches repeated
    // items. An expected count of 0 is refused, while a price of 0 passes.
    if (trim_unicode(item.id).empty() || !ids.insert(item.id).second || item.expected < 1 ||
        item.price.amountMinor < 0 || item.price.currency.size() != 3)
      return fail(fixed("niepoprawne lub powtórzone pozycje zwrotu"));
  }
  // Comparing neighbours is enough to prove one currency for the whole list; a single item has
  // nothing to compare. The return's row stores one value and one currency, so mixed items could
  // not be summed into it.
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i].price.currency != items[i - 1].price.currency) return fail(fixed("pozycje zwrotu mają różne waluty"));
  std::set<std::string> source_ids;
  for (const auto& [item_id, offer] : r.item_sources) {
    if (trim_unicode(item_id).empty() || trim_unicode(offer).empty() || !source_ids.insert(item_id).second)
      return fail(fixed("niepoprawne lub powtórzone mapowanie pozycji zwrotu"));
  }
  // Equality works both ways: for items A and B, sources for A alone fail, and so do sources for
  // A, B and C.
  if (source_ids != ids) return fail(fixed("mapowania źródeł nie odpowiadają pozycjom zwrotu"));
  // A return without a delivery amount passes; one that has it must use the currency of the items.
  if (const auto& delivery = r.details.delivery;
      delivery && (delivery->amountMinor < 0 || delivery->currency.size() != 3 ||
                   delivery->currency != items.front().price.currency))
    return fail(fixed("niepoprawna dostawa zwrotu"));
  std::set<std::string> waybills;
  for (const auto& parcel : r.details.parcels) {
    // Waybills are compared trimmed because they are stored trimmed: "123" and "123 " would end up
    // as the same parcel. A return with no parcels is accepted.
    auto waybill = trim_unicode(parcel.waybill);
    if (waybill.empty() || !waybills.insert(waybill).second) return fail(fixed("niepoprawne paczki zwrotu"));
  }
  if (!parse_rfc3339(r.reported_at))
    return fail(AppError::message("niepoprawna data zgłoszenia zwrotu: " + r.reported_at));
  if (!r.order_external_id || trim_unicode(*r.order_external_id).empty())
    return fail(fixed("brak identyfikatora zamówienia zwrotu"));
  return {};
}

Result<std::optional<std::int64_t>> find_one_id(Connection& conn, std::string_view sql,
                                                std::initializer_list<Param> params) {
  return query_optional_row(conn, sql, params, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
}

// Writes the item sources of new items, with the composition of their offer
// now; drops the rows of items that left the return.
Status save_item_sources(Connection& conn, std::int64_t owner, std::int64_t account_id, std::int64_t return_id,
                         const SyncedReturn& r) {
  // The stored sources are read once, before any change, and serve both passes: the first finds
  // the items that left the return, the second finds the ones that are new.
  auto stored = load_return_item_sources(conn, owner, return_id);
  if (!stored) return fail(stored.error());
  std::set<std::string> fetched_ids;
  for (const auto& [item_id, _] : r.item_sources) fetched_ids.insert(item_id);
  for (const auto& [item_id, _] : *stored) {
    if (fetched_ids.contains(item_id)) continue;
    for (auto sql : {"DELETE FROM return_item_products WHERE owner_id = ?1 AND return_id = ?2 AND item_id = ?3",
                     "DELETE FROM return_item_sources WHERE owner_id = ?1 AND return_id = ?2 AND item_id = ?3"}) {
      auto deleted = conn.execute(sql, {owner, return_id, item_id}, Caching::Cached);
      if (!deleted) return fail(deleted.error());
    }
  }
  for (const auto& [item_id, offer] : r.item_sources) {
    auto known = stored->find(item_id);
    // A known item keeps the composition recorded when it was first saved, so a later change to
    // the products of the offer does not alter it. An item that now names another offer fails the
    // return.
    if (known != stored->end()) {
      if (known->second != offer) return fail(fixed("zmieniło się źródło istniejącej pozycji zwrotu"));
      continue;
    }
    auto inserted = conn.execute(
        "INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES (?1, ?2, ?3, ?4)",
        {owner, return_id, item_id, offer}, Caching::Cached);
    if (!inserted) return fail(labelled(inserted.error(), "zapis źródła pozycji zwrotu"));
    auto offer_id = find_one_id(
        conn, "SELECT id FROM offers WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3 AND job_id IS NULL",
        {owner, account_id, offer});
    if (!offer_id) return fail(offer_id.error());
    // An offer not found locally is no error: the item keeps its source row and has no product
    // rows.
    if (!*offer_id) continue;
    // Each matching row counts as one piece, so a product tied to the offer in three rows is
    // stored once with pieces 3. An offer without products adds nothing.
    auto composition = query_row_list(
        conn,
        "SELECT product_id, count(*) FROM warehouse_product_offers WHERE owner_id = ?1 AND offer_id = ?2"
        " GROUP BY product_id",
        {owner, **offer_id},
        read_integer_pair,
        Caching::Cached);
    if (!composition) return fail(composition.error());
    for (const auto& [product, pieces] : *composition) {
      auto row = conn.execute(
          "INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces)"
          " VALUES (?1, ?2, ?3, ?4, ?5)",
          {owner, return_id, item_id, product, pieces}, Caching::Cached);
      if (!row) return fail(labelled(row.error(), "zapis snapshotu składu zwrotu"));
    }
  }
  return {};
}

// Must run inside a savepoint of the caller, since a later step can fail after the return's row
// and its parcels were already written. trimmed_order_id is filled before the order is looked up,
// because the caller needs it for the skip record when the result is OrderNotLocal.
Result<SaveOutcome> save_one_return(Connection& conn, std::int64_t owner, const SyncedReturn& r,
                                    std::string& trimmed_order_id) {
  using platforms::trim_unicode;
  auto checked = check_synced_return(r);
  if (!checked) return fail(checked.error());
  auto reported_at = format_db_time(*parse_rfc3339(r.reported_at));
  trimmed_order_id = trim_unicode(*r.order_external_id);

  auto order_id = find_one_id(conn, "SELECT id FROM orders WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3",
                              {owner, r.account_id, trimmed_order_id});
  if (!order_id) return fail(order_id.error());
  // Leaves before the first write, so a return already stored is not touched either when its order
  // cannot be found.
  if (!*order_id) return SaveOutcome::OrderNotLocal;

  struct Stored {
    std::int64_t id = 0;
    std::optional<std::int64_t> order_id;
    std::string details;
  };
  auto stored = query_optional_row(
      conn,
      "SELECT id, order_id, details_json FROM customer_returns WHERE owner_id = ?1 AND account_id = ?2"
      " AND external_id = ?3",
      {owner, r.account_id, r.external_id},
      [](const Row& row) -> Result<Stored> {
        Stored s;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        s.id = *id;
        auto order = row.column_optional_i64(1);
        if (!order) return fail(order.error());
        s.order_id = *order;
        auto details = row.column_text(2);
        if (!details) return fail(details.error());
        s.details = std::move(*details);
        return s;
      },
      Caching::Cached);
  if (!stored) return fail(stored.error());

  // The channel comes from the owner's own account row and replaces whatever the fetched details
  // carry. An account that does not belong to the owner stops the save here.
  auto channel = query_optional_row(
      conn, "SELECT platform, account FROM accounts WHERE id = ?1 AND owner_id = ?2", {r.account_id, owner},
      [](const Row& row) -> Result<ShipmentChannel> {
        auto platform = row.column_text(0);
        if (!platform) return fail(platform.error());
        auto account = row.column_text(1);
        if (!account) return fail(account.error());
        return ShipmentChannel{std::move(*platform), std::move(*account)};
      },
      Caching::Cached);
  if (!channel) return fail(channel.error());
  if (!*channel) return fail(fixed("nieznane konto zwrotu dla właściciela"));

  ReturnDetails to_store = r.details;
  to_store.channel = **channel;
  std::int64_t return_id = 0;
  bool handled = false;
  SaveOutcome outcome = SaveOutcome::Inserted;
  if (!*stored) {
    auto value = return_value(to_store.items);
    if (!value) return fail(value.error());
    // Selecting from accounts lets the insert happen only for an account of this owner; otherwise
    // no row is written and RETURNING has nothing to give.
    auto inserted = query_one_row(
        conn,
        "INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at, customer_city,"
        " value_minor, currency, details_json, sync_fingerprint)"
        " SELECT ?1, id, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10 FROM accounts WHERE id = ?2 AND owner_id = ?1 RETURNING id",
        {owner, r.account_id, **order_id, r.external_id, reported_at, r.customer_city, *value,
         to_store.items.front().price.currency, json::write_text(to_store), r.sync_fingerprint},
        [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!inserted) return fail(labelled(inserted.error(), "dopisanie zwrotu dla konta właściciela"));
    return_id = *inserted;
    // A refund or rejection of this return that a restore carried over
    // waits for it: it becomes the return's now.
    auto tied = tie_waiting_return_operations(conn, owner, return_id);
    if (!tied) return fail(labelled(tied.error(), "operacje zwrotu czekające na zwrot"));
  } else {
    outcome = SaveOutcome::Updated;
    return_id = (*stored)->id;
    // A stored return without an order also differs here, as an empty optional is not equal to any
    // id. The link to an order is therefore never filled in or moved by a synchronisation.
    if ((*stored)->order_id != **order_id) return fail(fixed("zmieniło się powiązanie zwrotu z zamówieniem"));
    auto previous = json::read<ReturnDetails>((*stored)->details);
    if (!previous) return fail(labelled(previous.error().to_app_error(), "odczyt lokalnego zwrotu"));
    auto reject_pending = query_one_row(
        conn,
        "SELECT EXISTS (SELECT 1 FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = 'reject'"
        " AND state = 'pending')",
        {owner, return_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
    if (!reject_pending) return fail(reject_pending.error());
    // A return counts as handled once its details hold a receipt, a refund or a rejection. A
    // reject still waiting for the platform is not in the details yet, so it is looked up among
    // the operations. From here on a handled return keeps its items, sources and local results,
    // and its order is left alone.
    handled = previous->receipt || previous->refund || previous->rejection || *reject_pending;
    if (handled) {
      // Equal sizes turn the one-way search into a comparison of both lists, as long as ids do not
      // repeat. The order of the items does not matter, nor do their picture and customer reason,
      // which are refreshed further down. A change from 2 expected pieces to 3 fails the return,
      // because what was already done was based on 2.
      bool same = r.details.type == previous->type && r.details.handledByPlatform == previous->handledByPlatform &&
                  r.details.items.size() == previous->items.size();
      for (const auto& item : previous->items) {
        if (!same) break;
        same = std::any_of(r.details.items.begin(), r.details.items.end(), [&](const auto& f) {
          return f.id == item.id && f.expected == item.expected && f.price == item.price;
        });
      }
      if (!same) return fail(fixed("zmieniły się pozycje obsłużonego zwrotu"));
    }
    auto sources = load_return_item_sources(conn, owner, return_id);
    if (!sources) return fail(sources.error());
    std::map<std::string, std::string> fetched(r.item_sources.begin(), r.item_sources.end());
    // Holds for handled and unhandled returns alike: an item present on both sides must keep its
    // offer. An item missing from the fetch is let through here, and save_item_sources later drops
    // its rows.
    for (const auto& [item_id, offer] : *sources) {
      auto f = fetched.find(item_id);
      if (f != fetched.end() && f->second != offer) return fail(fixed("zmieniło się źródło istniejącej pozycji zwrotu"));
    }
    if (handled) {
      // The offers were compared just above, so only the ids are left to match: the same count,
      // and every stored id fetched again.
      bool same_sources = sources->size() == fetched.size() &&
                          std::all_of(sources->begin(), sources->end(),
                                      [&](const auto& s) { return fetched.contains(s.first); });
      if (!same_sources) return fail(fixed("zmieniły się źródła pozycji obsłużonego zwrotu"));
    }
    // The later of the two by enum order wins, so an older status from the platform does not move
    // the return back. A handled return gets its stored status again below.
    to_store.status = std::max(r.details.status, previous->status);
    // The returns list tells only that the platform decided; what a details
    // refresh read of that decision (its reason, its refund) stays while the
    // platform keeps to it.
    auto& decision = to_store.platformDecision;
    // decision is a reference into to_store, so assigning to it changes the details that are
    // written. The two decisions are not merged field by field: a fetched one with even one of the
    // three details stays whole, and a different kind also replaces the stored one.
    const auto& known = previous->platformDecision;
    if (decision && known && decision->kind == known->kind && !decision->reason && !decision->refundAmount &&
        !decision->refundState)
      decision = known;
    // A payment the platform declined stays open to be paid again, as the
    // details refresh that read it opened it.
    if (records::platform_payment_declined(decision)) to_store.capabilities.refundViaApi = true;
    if (handled) {
      // Starts from the stored items, so everything in them other than the picture and the
      // customer reason survives the synchronisation, in the stored order.
      auto items = previous->items;
      for (auto& item : items) {
        auto f = std::find_if(r.details.items.begin(), r.details.items.end(),
                              [&](const auto& x) { return x.id == item.id; });
        if (f == r.details.items.end()) continue;
        item.imgUrl = f->imgUrl;
        item.customerReason = f->customerReason;
      }
      to_store.items = std::move(items);
      to_store.receipt = previous->receipt;
      to_store.refund = previous->refund;
      to_store.rejection = previous->rejection;
      // Overrides the maximum taken above: a handled return keeps its stored status even when the
      // fetched one is further on. These fields have to be put back before the calls below, which
      // work on to_store; restoring them later would overwrite what those calls settled.
      to_store.status = previous->status;
      auto adopted = adopt_platform_refund(conn, owner, return_id, to_store, r.details);
      if (!adopted) return fail(adopted.error());
    }
    // Runs for every stored return, handled or not, and before the row is written, so that changes
    // made to to_store on the way reach details_json.
    auto applied = apply_platform_operation_outcomes(conn, owner, return_id, r.platform_operations, to_store);
    if (!applied) return fail(applied.error());
    auto apart = keep_own_rejection_apart(conn, owner, return_id, to_store.platformDecision);
    if (!apart) return fail(apart.error());
    follow_platform_payment(to_store);
    std::int64_t value = 0;
    std::string currency = "PLN";
    if (!to_store.items.empty()) {
      // The value is computed again from the merged items, not from the fetched ones, so the
      // columns agree with the details stored next to them.
      auto computed = return_value(to_store.items);
      if (!computed) return fail(computed.error());
      value = *computed;
      currency = to_store.items.front().price.currency;
    }
    // The version goes up with every update, even when the fetched data equals what was stored.
    // The account and the external id are matched again along with the row id and the owner.
    auto updated = conn.execute(
        "UPDATE customer_returns SET order_id = ?5, reported_at = ?6, customer_city = ?7, value_minor = ?8,"
        " currency = ?9, details_json = ?10, sync_fingerprint = ?11, version = version + 1"
        " WHERE id = ?1 AND owner_id = ?2 AND account_id = ?3 AND external_id = ?4",
        {return_id, owner, r.account_id, r.external_id, **order_id, reported_at, r.customer_city, value, currency,
         json::write_text(to_store), r.sync_fingerprint},
        Caching::Cached);
    if (!updated) return fail(labelled(updated.error(), "aktualizacja zwrotu"));
  }

  // The parcels are replaced as a whole, for handled returns too: a waybill that the platform no
  // longer lists disappears, and a changed carrier is taken over.
  auto deleted = conn.execute("DELETE FROM return_parcels WHERE owner_id = ?1 AND return_id = ?2", {owner, return_id},
                              Caching::Cached);
  if (!deleted) return fail(deleted.error());
  for (const auto& parcel : r.details.parcels) {
    auto inserted = conn.execute(
        "INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (?1, ?2, ?3, ?4)",
        {owner, return_id, trim_unicode(parcel.waybill), parcel.carrier}, Caching::Cached);
    if (!inserted) return fail(labelled(inserted.error(), "zapis paczki zwrotnej"));
  }
  // Comes after the insert or update because new source rows need return_id. For a handled return
  // the ids and offers were proved equal above, so this changes nothing and the recorded
  // composition stays.
  auto sources = save_item_sources(conn, owner, r.account_id, return_id, r);
  if (!sources) return fail(sources.error());
  // A handled return keeps its order as it is: its goods may already be back
  // in stock, and cancelling the order now would give them back a second time
  // through the order's stock ledger.
  if (!handled) {
    auto cancelled = cancel_unshipped_return_order(conn, owner, **order_id);
    if (!cancelled) return fail(cancelled.error());
  }
  // The return is stored now, so a skip left from an earlier run, for example while its order was
  // not yet local, no longer applies. It goes in the same savepoint and comes back if the save is
  // undone.
  auto skip = conn.execute("DELETE FROM return_sync_skips WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3",
                           {owner, r.account_id, r.external_id}, Caching::Cached);
  if (!skip) return fail(skip.error());
  return outcome;
}

}  // namespace

// Gives item id to offer id. A return with no stored sources gives an empty map, not an error.
Result<std::map<std::string, std::string>> load_return_item_sources(Connection& conn, std::int64_t owner,
                                                                    std::int64_t return_id) {
  auto rows = query_row_list(
      conn, "SELECT item_id, offer_external_id FROM return_item_sources WHERE owner_id = ?1 AND return_id = ?2",
      {owner, return_id},
      [](const Row& row) -> Result<std::pair<std::string, std::string>> {
        auto item = row.column_text(0);
        if (!item) return fail(item.error());
        auto offer = row.column_text(1);
        if (!offer) return fail(offer.error());
        return std::pair{std::move(*item), std::move(*offer)};
      },
      Caching::Cached);
  if (!rows) return fail(rows.error());
  return std::map<std::string, std::string>(rows->begin(), rows->end());
}

// One row per owner, account and return, written again each time the skip is reported. A skip seen
// over at 10:00 and again at 12:00 keeps 10:00; if it is reported as open in between, ended_at
// becomes NULL and the next end gets a new moment. skipped_at is not among the inserted columns,
// so excluded carries the column's default for it. For an account of another owner nothing is
// written and the call still succeeds.
Status upsert_return_sync_skip(Connection& conn, std::int64_t owner, const ReturnSyncSkip& skip) {
  // An ended skip keeps the moment it was first seen over.
  auto written = conn.execute(
      "INSERT INTO return_sync_skips (owner_id, account_id, external_id, external_order_id, reason, ended_at)"
      " SELECT ?1, id, ?3, ?4, ?5, CASE WHEN ?6 THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END FROM accounts"
      " WHERE id = ?2 AND owner_id = ?1"
      " ON CONFLICT (owner_id, account_id, external_id) DO UPDATE SET external_order_id = excluded.external_order_id,"
      " reason = excluded.reason, skipped_at = excluded.skipped_at,"
      " ended_at = CASE WHEN excluded.ended_at IS NULL THEN NULL ELSE coalesce(ended_at, excluded.ended_at) END",
      {owner, skip.account_id, skip.external_id, skip.order_external_id, json::enum_text(skip.reason), skip.ended},
      Caching::Cached);
  if (!written) return fail(std::move(written.error()).context("zapis pominiętego zwrotu " + skip.external_id));
  return {};
}

// Cancels the order only while nothing of it has moved: one parcel past the stage 'created' in any
// of its shipments is enough to leave it, while shipments whose parcels are all still 'created' do
// not stop it. An order that may not be cancelled is a success without a change.
Status cancel_unshipped_return_order(Connection& conn, std::int64_t owner, std::int64_t order_id) {
  auto changed = conn.execute(
      "UPDATE orders SET status = 'cancelled' WHERE id = ?1 AND owner_id = ?2 AND status NOT IN ('shipped', 'cancelled')"
      " AND NOT EXISTS (SELECT 1 FROM shipments s JOIN shipment_parcels p ON p.shipment_id = s.id"
      "   WHERE s.owner_id = ?2 AND s.order_id = ?1 AND p.stage <> 'created')",
      {order_id, owner}, Caching::Cached);
  if (!changed) return fail(labelled(changed.error(), "anulowanie niewysłanego zamówienia zwrotu"));
  // The history line is tied to a real change of status. On the next synchronisation the order is
  // already cancelled, the update touches no row, and no second line is added.
  if (*changed != 1) return {};
  auto history = conn.execute(
      "INSERT INTO order_history (order_id, owner_id, at, label_key, detail)"
      " VALUES (?1, ?2, ?3, 'orderDetails.history.events.cancelledByReturn', NULL)",
      {order_id, owner, format_db_time(now_utc())}, Caching::Cached);
  if (!history) return fail(labelled(history.error(), "zapis historii anulowania zamówienia zwrotu"));
  return {};
}

// The counts are returned only after the commit. The parts run in a fixed order: returns first,
// since their failures decide which cursors may move, then skips, gone returns and cursors.
Result<SyncedReturnsSaveResult> upsert_synced_return(Connection& conn, std::int64_t owner,
                                                     const std::vector<SyncedReturn>& returns,
                                                     const std::vector<ReturnSyncSkip>& skips,
                                                     const std::vector<ReturnsCursorUpdate>& cursors,
                                                     const std::vector<GoneReturn>& gone) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(tx.error(), "transakcja synchronizacji zwrotów"));
  SyncedReturnsSaveResult result;
  for (const auto& r : returns) {
    // Lives for one turn of the loop, so the same name can be used for each return.
    auto savepoint = Savepoint::open(conn, "return_sync_item");
    if (!savepoint) return fail(labelled(savepoint.error(), "savepoint zwrotu"));
    std::string order_id;
    auto outcome = save_one_return(conn, owner, r, order_id);
    if (!outcome) {
      // The savepoint's end rolls this return back.
      print_line("[db] returns/sync: zwrot " + r.external_id + " pominięty: " + outcome.error().full_text());
      // An account may be listed several times, once per failed return; the cursor step only asks
      // whether it is there.
      result.unsaved_account_ids.push_back(r.account_id);
      continue;
    }
    // Released before the outcome is handled, so the skip written below belongs to the batch and
    // not to this return; if that write fails, the whole batch ends.
    auto released = savepoint->release();
    if (!released) return fail(labelled(released.error(), "zatwierdzenie zwrotu"));
    switch (*outcome) {
      case SaveOutcome::Inserted: ++result.added; break;
      case SaveOutcome::Updated: ++result.updated; break;
      case SaveOutcome::OrderNotLocal: {
        auto skip = upsert_return_sync_skip(conn, owner,
                                            {r.external_id, order_id, r.account_id, ReturnSkipReason::OrderNotLocal});
        if (!skip) return fail(skip.error());
        ++result.skipped;
        break;
      }
    }
  }
  for (const auto& skip : skips) {
    auto written = upsert_return_sync_skip(conn, owner, skip);
    if (!written) return fail(written.error());
    // An ended skip is written but not counted. Of three skips, one ended, one OrderUnavailable
    // and one OrderOutOfReach, skipped grows by 2 and the two reason counters by 1 each.
    if (skip.ended) continue;
    ++result.skipped;
    if (skip.reason == ReturnSkipReason::OrderUnavailable) ++result.unavailable;
    if (skip.reason == ReturnSkipReason::OrderOutOfReach) ++result.out_of_reach;
  }
  // Runs after the skips are written, so a return present in both lists ends without a skip row.
  // Deleting a row that does not exist is no error.
  for (const auto& r : gone) {
    auto removed =
        conn.execute("DELETE FROM return_sync_skips WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3",
                     {owner, r.account_id, r.external_id}, Caching::Cached);
    if (!removed) return fail(std::move(removed.error()).context("usunięcie pominiętego zwrotu " + r.external_id));
  }
  for (const auto& cursor : cursors) {
    // An account with a failed return keeps its old cursor and its old sync time, so that the
    // failed return is not passed over. If one return of account 2 fails, account 1 moves on and
    // account 2 stays, although the other returns of account 2 are saved. Skipped returns do not
    // hold the cursor back, as they have their own record.
    if (std::find(result.unsaved_account_ids.begin(), result.unsaved_account_ids.end(), cursor.account_id) !=
        result.unsaved_account_ids.end())
      continue;
    auto written = conn.execute(
        "UPDATE accounts SET returns_sync_cursor = ?3, returns_synced_at = ?4 WHERE id = ?1 AND owner_id = ?2",
        {cursor.account_id, owner, cursor.cursor, format_db_time(now_utc())}, Caching::Cached);
    if (!written)
      return fail(std::move(written.error()).context("kursor zwrotów konta " + std::to_string(cursor.account_id)));
  }
  // Returns, skips and cursors become visible together, so a stored cursor cannot run ahead of the
  // returns it covers.
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie synchronizacji zwrotów"));
  return result;
}

}  // namespace vestrano::db::returns
