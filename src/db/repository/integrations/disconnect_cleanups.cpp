/*
 * Keeps per-owner, per-integration rows of unfinished work in SQLite, so that what remains to be
 * done outlives the process. A row is written with its step marks set, loaded later as a list, and
 * loses one mark at a time until it is deleted. The writers each commit their own transaction,
 * while loading is a single read. Database errors come back to the caller as a failed status or
 * result.
 */
#include "db/repository/integrations/disconnect_cleanups.hpp"

#include <string_view>
#include <utility>

#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::integrations {

Status keep_disconnect_cleanup(Connection& conn, const DisconnectCleanup& cleanup) {
  // Returns before a transaction is opened, so an empty request neither writes nor alters a row
  // already kept for the same integration.
  if (!cleanup.mark_rows && !cleanup.remove_offers) return {};
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Two-argument max and min act as OR and AND on the 0/1 flags. A kept row with marks 1, 0 and
  // unconfirmed 1, merged with 0, 1 and 0, becomes 1, 1 and 0: both steps are due and the row is
  // confirmed.
  auto kept = conn.execute(
      "INSERT INTO integration_disconnect_cleanups (owner_id, integration_id, mark_rows, remove_offers, unconfirmed) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (owner_id, integration_id) DO UPDATE SET "
      "mark_rows = max(mark_rows, excluded.mark_rows), remove_offers = max(remove_offers, excluded.remove_offers), "
      "unconfirmed = min(unconfirmed, excluded.unconfirmed)",
      {cleanup.owner, cleanup.integration_id, cleanup.mark_rows, cleanup.remove_offers, cleanup.unconfirmed});
  if (!kept) return fail(std::move(kept.error()).context("Nie udało się zapisać porządków po rozłączeniu integracji"));
  return tx->commit();
}

Result<std::vector<DisconnectCleanup>> load_disconnect_cleanups(Connection& conn, std::int32_t owner) {
  auto list = query_row_list(
      conn,
      "SELECT integration_id, mark_rows, remove_offers, unconfirmed FROM integration_disconnect_cleanups "
      "WHERE owner_id = ?1 "
      "ORDER BY integration_id",
      {owner}, [owner](const Row& r) -> Result<DisconnectCleanup> {
        // The owner is not selected, so it is filled in from the argument.
        DisconnectCleanup c;
        c.owner = owner;
        // Columns are read by position, so these fields must stay in the order of the SELECT. One
        // unreadable row fails the whole load.
        if (auto read = read_columns(r, c.integration_id, c.mark_rows, c.remove_offers, c.unconfirmed); !read)
          return fail(std::move(read.error()));
        return c;
      });
  if (!list) return fail(std::move(list.error()).context("Nie udało się wczytać porządków po rozłączeniu integracji"));
  return std::move(*list);
}

Status settle_disconnect_cleanup(Connection& conn, std::int32_t owner, std::int64_t integration_id,
                                 DisconnectStep step) {
  // The row goes when the other step is done too; else only this step's mark.
  const bool rows = step == DisconnectStep::MarkRows;
  // The delete tests the other step's mark, not the one being settled.
  const std::string_view drop =
      rows ? "DELETE FROM integration_disconnect_cleanups WHERE owner_id = ?1 AND integration_id = ?2 "
             "AND remove_offers = 0"
           : "DELETE FROM integration_disconnect_cleanups WHERE owner_id = ?1 AND integration_id = ?2 "
             "AND mark_rows = 0";
  const std::string_view clear =
      rows ? "UPDATE integration_disconnect_cleanups SET mark_rows = 0 WHERE owner_id = ?1 AND integration_id = ?2"
           : "UPDATE integration_disconnect_cleanups SET remove_offers = 0 WHERE owner_id = ?1 AND integration_id = ?2";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // With both marks at 1, settling MarkRows deletes nothing and leaves 0, 1; settling RemoveOffers
  // then deletes the row, and the update matches nothing. Deleting first means no row is written
  // with both marks at 0.
  for (auto sql : {drop, clear}) {
    auto done = conn.execute(sql, {owner, integration_id});
    if (!done)
      return fail(std::move(done.error()).context("Nie udało się zapisać porządków po rozłączeniu integracji"));
  }
  return tx->commit();
}

Status forget_unconfirmed_disconnect_cleanup(Connection& conn, std::int32_t owner, std::int64_t integration_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The unconfirmed test sits in the DELETE itself, so no separate read is needed. Matching no row
  // still counts as success.
  auto done = conn.execute(
      "DELETE FROM integration_disconnect_cleanups WHERE owner_id = ?1 AND integration_id = ?2 AND unconfirmed = 1",
      {owner, integration_id});
  if (!done) return fail(std::move(done.error()).context("Nie udało się zapisać porządków po rozłączeniu integracji"));
  return tx->commit();
}

}  // namespace vestrano::db::integrations
