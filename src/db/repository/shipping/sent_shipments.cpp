/*
 * Records shipments in the database, both those a carrier has already accepted and those whose
 * tracking number was typed in by hand. record_sent_shipment passes a carrier send to
 * insert_sent_shipment, which writes the shipment, its parcels, the order's status and a history
 * entry in one transaction, then pairs the returned parcel ids with the labels by position.
 * record_manual_shipment writes similar rows for a known order but leaves the order's status
 * alone. The remaining functions find stored parcels again and check who owns them. A shipment
 * carries its owner, while a parcel belongs to an owner only through its shipment.
 */
#include "db/repository/shipping/sent_shipments.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/sqlite.hpp"
#include "core/unicode_text.hpp"
#include "records/parcel_send.hpp"

namespace vestrano::db::shipping {

namespace {

// A note of white space only becomes an empty optional, so it is stored as no note instead of as
// blank text.
std::optional<std::string> trimmed_note(std::string_view text) {
  auto trimmed = platforms::trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Parcels with numbers A1 and B2 give "A1, B2". The order's history entry and the report of a
// failed save both use this text.
std::string join_numbers(const SentShipment& shipment) {
  std::string joined;
  for (const auto& parcel : shipment.parcels) {
    if (!joined.empty()) joined += ", ";
    joined += parcel.tracking_number;
  }
  return joined;
}

// Returns one parcel id for every entry of shipment.parcels, in the same order, whether the row
// was reused or inserted. record_sent_shipment depends on that to match labels to ids.
Result<std::vector<std::int64_t>> insert_sent_shipment(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                                       std::optional<std::int64_t> order_id,
                                                       const records::SendParcelCarrierParams& params,
                                                       const SentShipment& shipment) {
  const auto& recipient = params.recipient;
  const std::string& recipient_name = recipient.name.empty() ? recipient.company : recipient.name;
  const auto warehouse_note = trimmed_note(params.internalNotes.warehouseNote);
  const auto internal_note = trimmed_note(params.internalNotes.internalNote);
  std::optional<std::int64_t> pickup;
  // Three states are kept apart: 1 for available, 0 for not available, and no value when the send
  // did not say.
  if (shipment.pickup_available) pickup = *shipment.pickup_available ? 1 : 0;

  // The transaction starts before the search for a copy, so that the search and the write that
  // depends on it belong together. Searching first would let another writer add the copy in
  // between and leave the shipment stored twice.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja zapisu przesyłki"));
  // The separate-shipments sync may have stored this very shipment without
  // an order (listed before this send stored it, or by a version that did not
  // leave the journal's sends alone): that copy becomes the send's record, with
  // the order and what the send knows, and keeps its parcels and their stages.
  std::optional<std::int64_t> copy;
  // Both values are needed: the external id is what a copy is matched by, and without an order
  // there is nothing to attach to it. Because the query demands a NULL order_id, a shipment
  // already tied to an order is never taken over.
  if (order_id && shipment.external_id) {
    auto found = query_optional_row(
        conn,
        "SELECT id FROM shipments WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3 AND mode = 'carrier' "
        "AND order_id IS NULL",
        {owner, account_id, *shipment.external_id}, [](const Row& row) { return row.column_i64(0); });
    if (!found) return fail(std::move(found.error()).context("odczyt przesyłki bez zamówienia"));
    copy = *found;
  }
  Result<std::int64_t> shipment_id = 0;
  if (copy) {
    // The master number is replaced only when the send brings one; otherwise the stored one stays.
    // The service, recipient, notes and both flags are overwritten, even where the send's note or
    // pickup value is empty.
    auto adopted = conn.execute(
        "UPDATE shipments SET order_id = ?2, service_id = ?3, service_name = ?4, "
        "master_number = coalesce(?5, master_number), recipient_name = ?6, recipient_city = ?7, cancellable = ?8, "
        "warehouse_note = ?9, internal_note = ?10, pickup_available = ?11 WHERE id = ?1 AND owner_id = ?12",
        {*copy, *order_id, params.serviceId, shipment.service_name, Param(shipment.master_number), recipient_name,
         recipient.address.value.city, shipment.cancellable, Param(warehouse_note), Param(internal_note),
         Param(pickup), owner});
    if (!adopted) return fail(std::move(adopted.error()).context("przypisanie przesyłki do zamówienia"));
    shipment_id = *copy;
  } else {
    // With no copy, or no order to attach, the send gets a row of its own. An absent order_id is
    // stored as NULL, which makes it a separate shipment.
    shipment_id = query_one_row(
        conn,
        "INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_id, service_name, "
        "master_number, recipient_name, recipient_city, cancellable, warehouse_note, internal_note, pickup_available) "
        "VALUES (?1, ?2, 'carrier', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) RETURNING id",
        {owner, Param(order_id), account_id, Param(shipment.external_id), shipment.carrier, params.serviceId,
         shipment.service_name, Param(shipment.master_number), recipient_name, recipient.address.value.city,
         shipment.cancellable, Param(warehouse_note), Param(internal_note), Param(pickup)},
        [](const Row& row) { return row.column_i64(0); });
    if (!shipment_id) return fail(std::move(shipment_id.error()).context("zapis przesyłki"));
  }

  // The copy's parcels answer the send's by position; any the copy lacks are added after them.
  std::vector<std::int64_t> kept;
  // Ends up one past the highest stored position, not at the row count, because positions may have
  // gaps. A copy with parcels at 0 and 2 gives 3, where counting would give 2 and collide.
  std::int64_t next_position = 0;
  if (copy) {
    auto parcels = query_row_list(
        conn, "SELECT id, position FROM shipment_parcels WHERE shipment_id = ?1 ORDER BY position", {*copy},
        [](const Row& row) -> Result<std::pair<std::int64_t, std::int64_t>> {
          auto id = row.column_i64(0);
          if (!id) return fail(std::move(id.error()));
          auto position = row.column_i64(1);
          if (!position) return fail(std::move(position.error()));
          return std::pair{*id, *position};
        });
    if (!parcels) return fail(std::move(parcels.error()).context("odczyt paczek przesyłki"));
    for (const auto& [id, position] : *parcels) {
      kept.push_back(id);
      next_position = std::max(next_position, position + 1);
    }
  }
  std::vector<std::int64_t> parcel_ids;
  for (std::size_t position = 0; position < shipment.parcels.size(); ++position) {
    const auto& parcel = shipment.parcels[position];
    // Matching is by place in the list, not by tracking number. An existing row keeps its number
    // and its link, and the send's link only fills an empty one. If the copy has more parcels than
    // the send, the extra rows stay as they are and their ids are not returned.
    if (position < kept.size()) {
      auto linked = conn.execute("UPDATE shipment_parcels SET tracking_url = coalesce(tracking_url, ?2) WHERE id = ?1",
                                 {kept[position], Param(parcel.tracking_url)});
      if (!linked) return fail(std::move(linked.error()).context("zapis paczek przesyłki"));
      parcel_ids.push_back(kept[position]);
      continue;
    }
    // A new shipment numbers its parcels from 0 by list index. With a copy holding positions 0 and
    // 2 and a send of three parcels, the first two rows are reused and the third is stored at 3.
    const auto stored_position = copy ? next_position++ : static_cast<std::int64_t>(position);
    auto parcel_id = query_one_row(
        conn,
        "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, tracking_url) "
        "VALUES (?1, ?2, ?3, ?4) RETURNING id",
        {*shipment_id, stored_position, parcel.tracking_number, Param(parcel.tracking_url)},
        [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!parcel_id) return fail(std::move(parcel_id.error()).context("zapis paczek przesyłki"));
    parcel_ids.push_back(*parcel_id);
  }

  // A shipment without an order leaves the orders and their history untouched. With one, the order
  // becomes shipped whatever its status was before.
  if (order_id) {
    auto marked = conn.execute("UPDATE orders SET status = 'shipped', has_shipping = 1 WHERE id = ?1 AND owner_id = ?2",
                               {*order_id, owner});
    if (!marked)
      return fail(std::move(marked.error()).context(fmt::format("oznaczenie zamówienia {} jako wysłanego", *order_id),
                                                    TextOrigin::Built));
    // The order's history tells why it became shipped, in the same
    // transaction as the change itself.
    auto history = conn.execute(
        "INSERT INTO order_history (order_id, owner_id, at, label_key, detail) "
        "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'orderDetails.history.events.parcelSent', ?3)",
        {*order_id, owner, fmt::format("{} \u00b7 {}", shipment.carrier, join_numbers(shipment))});
    if (!history) return fail(std::move(history.error()).context("wpis w historii zamówienia"));
  }
  // Every failure above returns before this point, so the shipment, its parcels, the order's
  // status and the history entry are committed together or not at all.
  if (auto committed = tx->commit(); !committed)
    return fail(std::move(committed.error()).context("zatwierdzenie zapisu przesyłki"));
  return parcel_ids;
}

}  // namespace

// Lists the external id, the master number and then the parcel numbers, leaving out the two
// optional ones when unset. Repeats are kept: a master number A1 with a single parcel A1 gives
// "A1, A1". The views point into the shipment, which outlives the join.
std::string sent_shipment_identifiers(const SentShipment& shipment) {
  std::vector<std::string_view> parts;
  if (shipment.external_id) parts.push_back(*shipment.external_id);
  if (shipment.master_number) parts.push_back(*shipment.master_number);
  for (const auto& parcel : shipment.parcels) parts.push_back(parcel.tracking_number);
  return fmt::format("{}", fmt::join(parts, ", "));
}

// Runs after the carrier has accepted the parcel, so a failure here does not mean that nothing was
// sent. It gets its own error code carrying the tracking numbers, which lets the caller tell it
// from a failed send.
Result<std::vector<StoredParcel>> record_sent_shipment(const Db& db, std::int64_t owner, std::int64_t account_id,
                                                       std::optional<std::int64_t> order_id,
                                                       const records::SendParcelCarrierParams& params,
                                                       SentShipment shipment) {
  // The lambda gives the connection a short scope, ending before any reporting, and folds two
  // failures into one result: no connection available and a failed write lead to the same error
  // below.
  Result<std::vector<std::int64_t>> ids = [&]() -> Result<std::vector<std::int64_t>> {
    auto conn = get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return insert_sent_shipment(**conn, owner, account_id, order_id, params, shipment);
  }();
  if (!ids) {
    const auto numbers = join_numbers(shipment);
    // The full cause goes only to the error report; the returned error holds just the code and the
    // numbers.
    report_error_line("send-parcel", fmt::format("nadana ({}), ale niezapisana: {}", numbers, ids.error().full_text()));
    return fail(err::code_with_detail_error(err::shipment_sent_not_saved, nlohmann::json{{"numbers", numbers}}));
  }
  std::vector<StoredParcel> stored;
  stored.reserve(ids->size());
  // Indexing the parcels by i is valid because insert_sent_shipment returns one id per parcel in
  // list order. The labels are moved out of this function's own copy of the shipment.
  for (std::size_t i = 0; i < ids->size(); ++i) stored.push_back({(*ids)[i], std::move(shipment.parcels[i].label)});
  return stored;
}

// Looks up a carrier shipment by the account and the carrier's id for it. Finding nothing is not
// an error: the result then has no parcel ids. The join also hides a shipment that has no parcel
// rows.
Result<StoredShipment> read_stored_shipment(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                            std::string_view external_id) {
  StoredShipment stored;
  using Read = std::pair<std::int64_t, std::optional<std::int64_t>>;
  auto rows = query_row_list(
      conn,
      "SELECT p.id, s.order_id FROM shipments s JOIN shipment_parcels p ON p.shipment_id = s.id "
      "WHERE s.owner_id = ?1 AND s.account_id = ?2 AND s.external_id = ?3 AND s.mode = 'carrier' "
      "ORDER BY s.id, p.position",
      {owner, account_id, external_id}, [](const Row& row) -> Result<Read> {
        auto parcel = row.column_i64(0);
        if (!parcel) return fail(std::move(parcel.error()));
        auto order = row.column_optional_i64(1);
        if (!order) return fail(std::move(order.error()));
        return Read{*parcel, *order};
      });
  if (!rows) return fail(std::move(rows.error()));
  for (const auto& [parcel, order] : *rows) {
    stored.parcel_ids.push_back(parcel);
    // Rows of one shipment repeat the same order. Should several shipments share the external id,
    // their parcels are listed together and the order comes from the one with the highest id.
    stored.order_id = order;
  }
  return stored;
}

// EXISTS yields a row in either case, so a missing row would be a real failure. An unknown parcel
// and another owner's parcel both answer false, and the caller cannot tell them apart.
Result<bool> parcel_belongs_to_owner(Connection& conn, std::int64_t parcel_id, std::int64_t owner) {
  auto exists = query_one_row(conn,
                              "SELECT EXISTS (SELECT 1 FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
                              "WHERE p.id = ?1 AND s.owner_id = ?2)",
                              {parcel_id, owner}, [](const Row& row) { return row.column_bool(0); });
  if (!exists)
    return fail(std::move(exists.error()).context(fmt::format("odczyt paczki {}", parcel_id), TextOrigin::Built));
  return *exists;
}

Status record_manual_shipment(Connection& conn, std::int64_t owner, std::string_view order_id_text,
                              std::string_view carrier_text, std::string_view tracking_text) {
  auto order_id = orders::parse_order_id_text(platforms::trim_unicode(order_id_text));
  if (!order_id) return fail(err::code_error(err::order_not_found));
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja ręcznego numeru przesyłki"));
  // The status is read inside the transaction because the parcel's stage and the history label
  // both depend on it. No row means that the order does not exist for this owner, and this is
  // reported before the carrier and number are checked.
  auto status = query_optional_row(conn, "SELECT status FROM orders WHERE id = ?1 AND owner_id = ?2",
                                   {*order_id, owner}, [](const Row& row) { return row.column_text(0); });
  if (!status) return fail(std::move(status.error()));
  if (!*status) return fail(err::code_error(err::order_not_found));
  // The carrier is stored trimmed and in lower case, while the number keeps its case: " ABC "
  // becomes "abc", but " Ab1 " becomes "Ab1". The duplicate search compares exactly, so it needs
  // these normalised values.
  const auto carrier = platforms::lower_ascii(platforms::trim_unicode(carrier_text));
  const auto number = platforms::trim_unicode(tracking_text);
  if (carrier.empty()) return fail(err::code_error(err::shipment_carrier_required));
  if (number.empty()) return fail(err::code_error(err::shipment_tracking_required));

  auto stored = query_one_row(conn,
                              "SELECT EXISTS (SELECT 1 FROM shipments s JOIN shipment_parcels p ON p.shipment_id = s.id "
                              "WHERE s.owner_id = ?1 AND s.order_id = ?2 AND s.carrier = ?3 AND p.tracking_number = ?4)",
                              {owner, *order_id, carrier, number}, [](const Row& row) { return row.column_bool(0); });
  if (!stored) return fail(std::move(stored.error()));
  // Entering the same carrier and number again for an order succeeds without writing, so repeating
  // the request adds no second shipment or history entry. The search does not filter on mode, so a
  // matching carrier send counts as well.
  if (*stored) return {};

  // A manual shipment has no account or external id, and it is stored as neither cancellable nor
  // open to pickup.
  auto shipment_id = query_one_row(conn,
                                   "INSERT INTO shipments (owner_id, order_id, mode, carrier, cancellable, "
                                   "pickup_available) VALUES (?1, ?2, 'manual', ?3, 0, 0) RETURNING id",
                                   {owner, *order_id, carrier}, [](const Row& row) { return row.column_i64(0); });
  if (!shipment_id) return fail(std::move(shipment_id.error()));
  // The order's present status decides the wording: on a shipped order the parcel is "sent",
  // otherwise only "created". The history label below follows the same flag, so the two agree.
  const bool sent = **status == "shipped";
  const std::string_view stage = sent ? "sent" : "created";
  auto parcel = conn.execute(
      "INSERT INTO shipment_parcels(shipment_id, position, tracking_number, stage) VALUES (?1, 0, ?2, ?3)",
      {*shipment_id, number, stage});
  if (!parcel) return fail(std::move(parcel.error()));
  // Only the shipping flag is set. Unlike a carrier send, entering a number by hand does not turn
  // the order into a shipped one.
  auto marked = conn.execute("UPDATE orders SET has_shipping = 1 WHERE id = ?1 AND owner_id = ?2", {*order_id, owner});
  if (!marked) return fail(std::move(marked.error()));
  const std::string_view label_key =
      sent ? "orderDetails.history.events.parcelSent" : "orderDetails.history.events.parcelCreated";
  // The same "carrier · number" form as the history entry of a carrier send, here with a single
  // number.
  const auto detail = fmt::format("{} \u00b7 {}", carrier, number);
  auto history = conn.execute(
      "INSERT INTO order_history (order_id, owner_id, at, label_key, detail) "
      "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?3, ?4)",
      {*order_id, owner, label_key, detail});
  if (!history) return fail(std::move(history.error()));
  // A history entry that cannot be written has already returned above, so a manual number is never
  // committed without its trace in the order's history.
  if (auto committed = tx->commit(); !committed)
    return fail(std::move(committed.error()).context("zatwierdzenie ręcznego numeru przesyłki"));
  return {};
}

}  // namespace vestrano::db::shipping
