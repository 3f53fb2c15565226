#include "backup/restore_in_flight.hpp"

#include <string>

#include <fmt/format.h>

#include "backup/archive.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/sqlite.hpp"

namespace vestrano::backup {

namespace {

Status run(db::Connection& conn, const std::string& sql, std::initializer_list<db::Param> params) {
  auto done = conn.execute(sql, params);
  if (!done) return fail(std::move(done.error()));
  return {};
}

// What of the live rows of `table` the restored copy takes beyond the owner:
// a queued photo release only while the restored data holds no upload of
// that image.
std::string_view kept_condition(std::string_view table) {
  if (table == "photo_releases")
    return " AND NOT EXISTS (SELECT 1 FROM main.photo_uploads u WHERE u.owner_id = l.owner_id AND "
           "u.image_id = l.image_id)";
  return {};
}

Status carry_table(db::Connection& conn, std::string_view table, std::int64_t owner) {
  auto names = db::query_row_list(conn, "SELECT name FROM pragma_table_info(?1, 'live') ORDER BY cid",
                                  {std::string(table)}, [](const db::Row& r) { return r.column_text(0); });
  if (!names) return fail(std::move(names.error()));
  if (names->empty()) return fail(AppError::message("brak tabeli " + std::string(table) + " w bazie bieżącej"));
  std::string columns, selected;
  for (const auto& name : *names) {
    const std::string sep = columns.empty() ? "" : ", ";
    columns += sep + quote_identifier(name);
    selected += sep + "l." + quote_identifier(name);
  }
  const std::string q = quote_identifier(table);
  // The names come from the program's own schema; the owner is bound.
  if (auto ok = run(conn, "DELETE FROM main." + q + " WHERE owner_id = ?1", {owner}); !ok) return ok;
  return run(conn,
             "INSERT INTO main." + q + " (" + columns + ") SELECT " + selected + " FROM live." + q +
                 " l WHERE l.owner_id = ?1" + std::string(kept_condition(table)),
             {owner});
}

// The live send journal's rows with the order each belongs to in the
// restored data, by the order's account and external id (or, without one,
// the same id): `restored_order`, none when the restored data lacks it.
// `grp` names the order in the live data (none for a send without one);
// `latest` marks the order's newest row and `open_in_grp` an order whose
// live rows hold an unresolved one.
constexpr std::string_view kCarriedSendsTable =
    "CREATE TEMP TABLE carried_sends (live_row INTEGER, owner_id INTEGER, operation_id TEXT, order_id INTEGER, "
    "state TEXT, result_json TEXT, carrier_key TEXT, account_id INTEGER, send_json TEXT, started_at TEXT, "
    "key_account INTEGER, key_external TEXT, restored_order INTEGER, grp TEXT, latest INTEGER, open_in_grp INTEGER)";
constexpr std::string_view kCarriedSends = R"sql(
INSERT INTO temp.carried_sends
WITH keyed AS (
  SELECT l.rowid AS live_row, l.owner_id, l.operation_id, l.order_id, l.state, l.result_json, l.carrier_key,
         l.account_id, l.send_json, l.started_at,
         CASE WHEN l.order_id IS NOT NULL THEN o.account_id ELSE l.waiting_account_id END AS key_account,
         CASE WHEN l.order_id IS NOT NULL THEN o.external_id ELSE l.waiting_order_external_id END AS key_external
  FROM live.shipment_send_operations l
  LEFT JOIN live.orders o ON o.id = l.order_id AND o.owner_id = l.owner_id
  WHERE l.owner_id = ?1),
grouped AS (
  SELECT k.*,
         (SELECT m.id FROM main.orders m WHERE m.owner_id = k.owner_id AND m.account_id = k.key_account AND
            (m.external_id = k.key_external OR (k.key_external IS NULL AND m.external_id IS NULL AND m.id = k.order_id)))
           AS restored_order,
         CASE WHEN k.key_external IS NOT NULL THEN json_array(k.key_account, k.key_external)
              WHEN k.order_id IS NOT NULL THEN json_array(k.order_id) END AS grp
  FROM keyed k)
SELECT g.*,
       CASE WHEN g.grp IS NULL THEN 1
            ELSE row_number() OVER (PARTITION BY g.grp ORDER BY g.live_row DESC) = 1 END AS latest,
       CASE WHEN g.grp IS NULL THEN g.state <> 'done'
            ELSE max(g.state <> 'done') OVER (PARTITION BY g.grp) END AS open_in_grp
FROM grouped g
)sql";

Status carry_live_sends(db::Connection& conn, std::int64_t owner) {
  if (auto ok = run(conn, "DROP TABLE IF EXISTS temp.carried_sends", {}); !ok) return ok;
  if (auto ok = run(conn, std::string(kCarriedSendsTable), {}); !ok) return ok;
  if (auto ok = run(conn, std::string(kCarriedSends), {owner}); !ok) return ok;
  // The backup's rows of the sends the live journal holds give way to the
  // live ones, but for a send both hold as done: the same record, kept once.
  if (auto ok = run(conn,
                    "DELETE FROM main.shipment_send_operations AS b WHERE b.owner_id = ?1 AND EXISTS (SELECT 1 FROM "
                    "temp.carried_sends c WHERE c.operation_id = b.operation_id AND NOT (c.state = 'done' AND "
                    "b.state = 'done'))",
                    {owner});
      !ok)
    return ok;
  // An unresolved row of the backup for an order whose sends the live
  // journal holds: the live data knows how it ended (settled, or released
  // since the carrier had none) and what the order's send is now.
  if (auto ok = run(conn,
                    "DELETE FROM main.shipment_send_operations AS b WHERE b.owner_id = ?1 AND b.state <> 'done' AND "
                    "b.order_id IS NOT NULL AND EXISTS (SELECT 1 FROM temp.carried_sends c WHERE c.restored_order = "
                    "b.order_id)",
                    {owner});
      !ok)
    return ok;
  // The rest of the live journal comes over. An unresolved send stays as it
  // is, to be settled by asking its carrier. A done one the backup lacks
  // made a shipment that the restored data may lack, so the order's newest
  // (when the order has no unresolved one) comes over as "received": the
  // carrier accepted it, the local record may be missing. The next start
  // asks the carrier by the kept key and stores the shipment (or finds it
  // stored), and meanwhile the row keeps a second send of the order from
  // going. A send of an order the restored data lacks waits for the order
  // under its account and external id; a done one whose order can come
  // back by nothing is history only and stays behind.
  return run(conn,
             "INSERT INTO main.shipment_send_operations (owner_id, operation_id, order_id, state, result_json, "
             "carrier_key, account_id, send_json, started_at, waiting_account_id, waiting_order_external_id) "
             "SELECT c.owner_id, c.operation_id, c.restored_order, "
             "CASE WHEN c.state <> 'done' THEN c.state WHEN c.latest AND NOT c.open_in_grp THEN 'received' "
             "ELSE 'done' END, c.result_json, c.carrier_key, c.account_id, c.send_json, c.started_at, "
             "CASE WHEN c.restored_order IS NULL AND c.key_external IS NOT NULL THEN c.key_account END, "
             "CASE WHEN c.restored_order IS NULL THEN c.key_external END "
             "FROM temp.carried_sends c WHERE NOT EXISTS (SELECT 1 FROM main.shipment_send_operations b WHERE "
             "b.owner_id = c.owner_id AND b.operation_id = c.operation_id) AND (c.state <> 'done' OR c.grp IS NULL "
             "OR c.restored_order IS NOT NULL OR c.key_external IS NOT NULL) ORDER BY c.live_row",
             {});
}

// Offer creates this computer made at a marketplace after the backup was
// taken. A live create record (its answer lost) comes over for the restored
// offer of the same id and account that has no listing, in place of the
// backup's record of it, if any: the next send or start asks the
// marketplace what it made before anything is created. A create the live
// data knows ended made a listing that the restored offer lacks: the live
// offer's listing id comes over (unless another restored offer holds it),
// so that the next send changes that listing instead of making a second.
Status carry_live_offer_creates(db::Connection& conn, std::int64_t owner) {
  if (auto ok = run(conn,
                    "INSERT OR REPLACE INTO main.offer_create_intents SELECT l.* FROM live.offer_create_intents l "
                    "JOIN main.offers m ON m.id = l.offer_id AND m.owner_id = l.owner_id AND m.account_id = "
                    "l.account_id WHERE l.owner_id = ?1 AND m.external_id IS NULL",
                    {owner});
      !ok)
    return ok;
  return run(conn,
             "UPDATE main.offers AS m SET external_id = o.external_id FROM live.offers o WHERE m.owner_id = ?1 AND "
             "o.owner_id = m.owner_id AND o.id = m.id AND o.account_id = m.account_id AND m.external_id IS NULL AND "
             "o.external_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM main.offers x WHERE x.owner_id = m.owner_id "
             "AND x.account_id = m.account_id AND x.external_id = o.external_id)",
             {owner});
}

// The live courier pickups come over as the sends do: an order of a
// courier made after the backup was taken is neither lost nor made again.
// A kept command (its end not known yet) comes over as the live data holds
// it, to be settled by asking its carrier once; the backup's copy of one
// gives way to it, and so does a backup's command the live data no longer
// holds while it has a command or a pickup of the same shipments (it ended
// there). A recorded pickup the restored data lacks comes over under a new
// row id, and the restored parcels that the live pickups take are taken by
// them again, each found by its shipment's account, external id and
// position. A parcel of a shipment the restored data lacks waits for it
// under the same key (courier_pickup_parcels_waiting), as do the parcels the
// live data left waiting: the shipment stored again is taken by its pickup.
// The backup's own record of a pickup the live data holds stays, once. Rows
// of an account the restored data lacks stay behind.
constexpr std::string_view kSamePickup =
    "m.owner_id = l.owner_id AND m.account_id = l.account_id AND (m.external_id = l.external_id OR "
    "(l.external_id IS NULL AND m.external_id IS NULL AND m.created_at = l.created_at))";
constexpr std::string_view kRestoredAccount =
    "EXISTS (SELECT 1 FROM main.accounts a WHERE a.id = l.account_id AND a.owner_id = l.owner_id)";
// The parcels the live pickups take or wait for, each with the restored
// pickup (`pickup`) and the restored parcel of the same key (`parcel`, none
// when the restored data lacks it). Only a parcel whose whole shipment the
// restored data lacks waits: a shipment it holds is never stored again.
constexpr std::string_view kCarriedPickupParcels = R"sql(
WITH live_parcels (pickup, owner_id, account_id, external_id, position) AS (
  SELECT m.id, ls.owner_id, ls.account_id, ls.external_id, lp.position FROM live.courier_pickups l
  JOIN live.shipment_parcels lp ON lp.courier_pickup_id = l.id
  JOIN live.shipments ls ON ls.id = lp.shipment_id AND ls.owner_id = l.owner_id AND length(ls.external_id) > 0
  JOIN main.courier_pickups m ON {0} WHERE l.owner_id = ?1
  UNION ALL
  SELECT m.id, w.owner_id, w.account_id, w.shipment_external_id, w.position FROM live.courier_pickups l
  JOIN live.courier_pickup_parcels_waiting w ON w.pickup_id = l.id AND w.owner_id = l.owner_id
  JOIN main.courier_pickups m ON {0} WHERE l.owner_id = ?1),
carried_parcels AS (
  SELECT c.pickup, c.owner_id, c.account_id, c.external_id, c.position,
         (SELECT rp.id FROM main.shipments rs JOIN main.shipment_parcels rp ON rp.shipment_id = rs.id AND
            rp.position = c.position WHERE rs.owner_id = c.owner_id AND rs.account_id = c.account_id AND
            rs.external_id = c.external_id) AS parcel
  FROM live_parcels c)
)sql";

Status carry_live_pickups(db::Connection& conn, std::int64_t owner) {
  if (auto ok = run(conn,
                    "DELETE FROM main.courier_pickup_commands AS b WHERE b.owner_id = ?1 AND (EXISTS (SELECT 1 FROM "
                    "live.courier_pickup_commands l WHERE l.owner_id = b.owner_id AND (l.command_id = b.command_id OR "
                    "(l.account_id = b.account_id AND EXISTS (SELECT 1 FROM json_each(l.shipment_ids) k JOIN "
                    "json_each(b.shipment_ids) n ON n.value = k.value)))) OR EXISTS (SELECT 1 FROM live.courier_pickups c "
                    "JOIN live.shipment_parcels p ON p.courier_pickup_id = c.id JOIN live.shipments s ON s.id = "
                    "p.shipment_id AND s.owner_id = c.owner_id JOIN json_each(b.shipment_ids) n ON n.value = "
                    "s.external_id WHERE c.owner_id = b.owner_id AND c.account_id = b.account_id))",
                    {owner});
      !ok)
    return ok;
  if (auto ok = run(conn,
                    "INSERT INTO main.courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids, "
                    "created_at, create_left) SELECT l.owner_id, l.account_id, l.command_id, l.params, l.shipment_ids, "
                    "l.created_at, l.create_left "
                    "FROM live.courier_pickup_commands l WHERE l.owner_id = ?1 AND " +
                        std::string(kRestoredAccount) + " ORDER BY l.id",
                    {owner});
      !ok)
    return ok;
  auto names = db::query_row_list(conn, "SELECT name FROM pragma_table_info(?1, 'live') ORDER BY cid",
                                  {std::string("courier_pickups")}, [](const db::Row& r) { return r.column_text(0); });
  if (!names) return fail(std::move(names.error()));
  std::string columns, selected;
  for (const auto& name : *names) {
    if (name == "id") continue;
    const std::string sep = columns.empty() ? "" : ", ";
    columns += sep + quote_identifier(name);
    selected += sep + "l." + quote_identifier(name);
  }
  // The names come from the program's own schema; the owner is bound.
  if (auto ok = run(conn,
                    "INSERT INTO main.courier_pickups (" + columns + ") SELECT " + selected +
                        " FROM live.courier_pickups l WHERE l.owner_id = ?1 AND " + std::string(kRestoredAccount) +
                        " AND NOT EXISTS (SELECT 1 FROM main.courier_pickups m WHERE " + std::string(kSamePickup) +
                        ") ORDER BY l.id",
                    {owner});
      !ok)
    return ok;
  const auto carried = fmt::format(kCarriedPickupParcels, kSamePickup);
  if (auto ok = run(conn,
                    carried + "UPDATE main.shipment_parcels AS mp SET courier_pickup_id = t.pickup FROM (SELECT "
                              "parcel, pickup FROM carried_parcels WHERE parcel IS NOT NULL) AS t WHERE mp.id = t.parcel",
                    {owner});
      !ok)
    return ok;
  return run(conn,
             carried + "INSERT OR REPLACE INTO main.courier_pickup_parcels_waiting (owner_id, account_id, "
                       "shipment_external_id, position, pickup_id) SELECT owner_id, account_id, external_id, position, "
                       "pickup FROM carried_parcels c WHERE parcel IS NULL AND NOT EXISTS (SELECT 1 FROM "
                       "main.shipments rs WHERE rs.owner_id = c.owner_id AND rs.account_id = c.account_id AND "
                       "rs.external_id = c.external_id)",
             {owner});
}

// The live refunds and rejections of returns, each with the return it
// belongs to in the restored data by the return's account and external id
// (or, without one, the same id): `restored_return`, none when the restored
// data lacks it; `live_details` is the return's live details.
constexpr std::string_view kCarriedReturnOperationsTable =
    "CREATE TEMP TABLE carried_return_operations (id INTEGER, owner_id INTEGER, kind TEXT, state TEXT, "
    "request_json TEXT, external_id TEXT, error TEXT, created_at TEXT, key_account INTEGER, key_external TEXT, "
    "live_details TEXT, restored_return INTEGER)";
constexpr std::string_view kCarriedReturnOperations = R"sql(
INSERT INTO temp.carried_return_operations
SELECT l.id, l.owner_id, l.kind, l.state, l.request_json, l.external_id, l.error, l.created_at,
       r.account_id, r.external_id, r.details_json,
       (SELECT m.id FROM main.customer_returns m WHERE m.owner_id = l.owner_id AND m.account_id = r.account_id AND
          (m.external_id = r.external_id OR (r.external_id IS NULL AND m.external_id IS NULL AND m.id = l.return_id)))
FROM live.return_operations l
JOIN live.customer_returns r ON r.id = l.return_id AND r.owner_id = l.owner_id
WHERE l.owner_id = ?1
)sql";
constexpr std::string_view kWaitingColumns =
    "id, owner_id, account_id, return_external_id, kind, state, request_json, external_id, error, created_at, "
    "return_details_json";

Status carry_live_return_operations(db::Connection& conn, std::int64_t owner) {
  // What the live data left waiting for its return waits on.
  if (auto ok = run(conn, "DELETE FROM main.return_operations_waiting WHERE owner_id = ?1", {owner}); !ok) return ok;
  if (auto ok = run(conn,
                    fmt::format("INSERT INTO main.return_operations_waiting ({0}) SELECT {0} FROM "
                                "live.return_operations_waiting WHERE owner_id = ?1",
                                kWaitingColumns),
                    {owner});
      !ok)
    return ok;
  if (auto ok = run(conn, "DROP TABLE IF EXISTS temp.carried_return_operations", {}); !ok) return ok;
  if (auto ok = run(conn, std::string(kCarriedReturnOperationsTable), {}); !ok) return ok;
  if (auto ok = run(conn, std::string(kCarriedReturnOperations), {owner}); !ok) return ok;
  // The operations of a return both hold are the live data's, which knows
  // every one the backup holds and those made since, each under its own id.
  if (auto ok = run(conn,
                    "DELETE FROM main.return_operations AS b WHERE b.owner_id = ?1 AND (b.id IN (SELECT c.id FROM "
                    "temp.carried_return_operations c) OR b.return_id IN (SELECT c.restored_return FROM "
                    "temp.carried_return_operations c WHERE c.restored_return IS NOT NULL))",
                    {owner});
      !ok)
    return ok;
  if (auto ok = run(conn,
                    "INSERT INTO main.return_operations (id, owner_id, return_id, kind, state, request_json, "
                    "external_id, error, created_at) SELECT c.id, c.owner_id, c.restored_return, c.kind, c.state, "
                    "c.request_json, c.external_id, c.error, c.created_at FROM temp.carried_return_operations c "
                    "WHERE c.restored_return IS NOT NULL ORDER BY c.id",
                    {});
      !ok)
    return ok;
  // One of a return the restored data lacks waits for it; a return without
  // an external id can come back by nothing, and its rows stay behind.
  if (auto ok = run(conn,
                    fmt::format("INSERT OR REPLACE INTO main.return_operations_waiting ({}) SELECT c.id, c.owner_id, "
                                "c.key_account, c.key_external, c.kind, c.state, c.request_json, c.external_id, "
                                "c.error, c.created_at, c.live_details FROM temp.carried_return_operations c WHERE "
                                "c.restored_return IS NULL AND length(c.key_external) > 0 ORDER BY c.id",
                                kWaitingColumns),
                    {});
      !ok)
    return ok;
  // The restored returns' details take what the live ones record of them.
  struct Carried {
    std::int64_t return_id = 0;
    std::string live_details;
  };
  auto carried = db::query_row_list(
      conn,
      "SELECT DISTINCT restored_return, live_details FROM temp.carried_return_operations WHERE restored_return IS NOT "
      "NULL ORDER BY restored_return",
      {}, [](const db::Row& r) -> Result<Carried> {
        auto id = r.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        auto details = r.column_text(1);
        if (!details) return fail(std::move(details.error()));
        return Carried{*id, std::move(*details)};
      });
  if (!carried) return fail(std::move(carried.error()));
  for (const auto& c : *carried)
    if (auto ok = db::returns::carry_return_operation_record(conn, owner, c.return_id, c.live_details); !ok) return ok;
  if (auto ok = run(conn, "DROP TABLE temp.carried_return_operations", {}); !ok) return ok;
  // A row the live data left waiting whose return the restored data holds.
  return db::returns::tie_waiting_return_operations(conn, owner);
}

// No id this computer gave out is given again: every table's counter of
// the restored copy goes on from the live one's where that is further. An
// id can name something at a peer (a refund's command id is made of its
// operation's), and a restored counter would give a new row the id of one
// made after the backup.
Status keep_live_counters(db::Connection& conn) {
  if (auto ok = run(conn,
                    "UPDATE main.sqlite_sequence AS m SET seq = l.seq FROM live.sqlite_sequence AS l "
                    "WHERE l.name = m.name AND l.seq > m.seq",
                    {});
      !ok)
    return ok;
  return run(conn,
             "INSERT INTO main.sqlite_sequence (name, seq) SELECT l.name, l.seq FROM live.sqlite_sequence AS l "
             "WHERE NOT EXISTS (SELECT 1 FROM main.sqlite_sequence AS m WHERE m.name = l.name) "
             "AND EXISTS (SELECT 1 FROM main.sqlite_schema AS t WHERE t.type = 'table' AND t.name = l.name)",
             {});
}

}  // namespace

Status carry_live_actions_in_flight(db::Connection& conn, std::int64_t owner) {
  for (auto table : kComputerActionTables)
    if (auto ok = carry_table(conn, table, owner); !ok)
      return fail(std::move(ok.error()).context("przeniesienie działań w toku do przywracanej bazy: " + std::string(table),
                                              TextOrigin::Fixed));
  if (auto ok = carry_live_sends(conn, owner); !ok)
    return fail(std::move(ok.error()).context("przeniesienie nadań w toku do przywracanej bazy", TextOrigin::Fixed));
  if (auto ok = run(conn, "DROP TABLE temp.carried_sends", {}); !ok) return ok;
  if (auto ok = carry_live_offer_creates(conn, owner); !ok)
    return fail(std::move(ok.error()).context("przeniesienie tworzenia ofert do przywracanej bazy", TextOrigin::Fixed));
  if (auto ok = carry_live_pickups(conn, owner); !ok)
    return fail(std::move(ok.error()).context("przeniesienie podjazdów do przywracanej bazy", TextOrigin::Fixed));
  if (auto ok = carry_live_return_operations(conn, owner); !ok)
    return fail(std::move(ok.error()).context("przeniesienie refundów i odmów zwrotów do przywracanej bazy",
                                              TextOrigin::Fixed));
  if (auto ok = keep_live_counters(conn); !ok)
    return fail(std::move(ok.error()).context("liczniki identyfikatorów przywracanej bazy", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::backup
