/*
 * Writes batches of invoices reported by KSeF into ksef_invoice and reads and saves the account's
 * two sync cursors in ksef_credentials. For one invoice the steps are fixed: give the number to a
 * matching local row, ask whether the number is now present, then upsert, so that a local invoice
 * is completed and not stored a second time. The batch runs in one immediate transaction, and an
 * error returns before the commit. The cursors are read and written by separate calls, outside
 * that transaction.
 */
#include "db/repository/invoices/invoices_sync.hpp"

#include "core/json/json.hpp"
#include "db/repository/invoices/failure_context.hpp"

namespace vestrano::db::invoices {

namespace {

// An invoice of this program found in the list by its document's hash takes
// its KSeF number; one whose upload's answer was lost keeps that upload's
// session, which its UPO is fetched from.
constexpr std::string_view kLink =
    "UPDATE ksef_invoice SET ksef_number = ?3, send_generation = NULL "
    "WHERE id = (SELECT id FROM ksef_invoice WHERE owner_id = ?1 "
    "AND credential_id = ?2 AND ksef_number IS NULL AND invoice_hash = ?4 ORDER BY id LIMIT 1) "
    "AND NOT EXISTS (SELECT 1 FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND ksef_number = ?3)";

// Asked before the upsert because the upsert reports one changed row for an insert and for an
// update alike.
constexpr std::string_view kExists =
    "SELECT EXISTS (SELECT 1 FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND ksef_number = ?3)";

// Selecting from ksef_credentials instead of using VALUES makes the insert produce no row when the
// account is not a connected one of the owner. Parameter ?8 fills both permanent_storage_date and
// settled_at, but on a conflict an existing settled_at wins over the new one. Columns missing from
// the update list, such as the session reference, keep what the local row had.
constexpr std::string_view kUpsert =
    "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, "
    "issue_date, permanent_storage_date, settled_at, seller_identifier, seller_name, buyer_identifier, buyer_name, "
    "gross_minor, currency, vat_minor, invoicing_mode, invoice_hash, net_minor, invoicing_date, acquisition_date, "
    "corrected_invoice_hash, status) "
    "SELECT ?1, c.id, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
    "'accepted' FROM ksef_credentials c WHERE c.id = ?2 AND c.owner_id = ?1 AND c.disconnected_at IS NULL "
    "ON CONFLICT (owner_id, credential_id, ksef_number) WHERE ksef_number IS NOT NULL DO UPDATE SET "
    "subject = excluded.subject, invoice_type = excluded.invoice_type, invoice_number = excluded.invoice_number, "
    "issue_date = excluded.issue_date, permanent_storage_date = excluded.permanent_storage_date, "
    "seller_identifier = excluded.seller_identifier, seller_name = excluded.seller_name, "
    "buyer_identifier = excluded.buyer_identifier, buyer_name = excluded.buyer_name, net_minor = excluded.net_minor, "
    "gross_minor = excluded.gross_minor, currency = excluded.currency, vat_minor = excluded.vat_minor, "
    "invoicing_mode = excluded.invoicing_mode, invoice_hash = excluded.invoice_hash, "
    "invoicing_date = excluded.invoicing_date, acquisition_date = excluded.acquisition_date, "
    "corrected_invoice_hash = excluded.corrected_invoice_hash, status = 'accepted', status_message = NULL, "
    "settled_at = coalesce(ksef_invoice.settled_at, excluded.settled_at)";

}  // namespace

// Safe to repeat with the same list: a number already stored takes the conflict branch, so a
// second run adds no row and counts updates.
Result<SyncStoreCounts> store_ksef_sync_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                                 const std::vector<KsefSyncedInvoice>& invoices) {
  constexpr std::string_view kContext = "zapis faktur KSeF";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  SyncStoreCounts counts;
  for (const auto& inv : invoices) {
    // Must come before the existence check and the upsert. Say local row 7 has no number and the
    // same hash: it takes the number here, kExists then answers true, the upsert lands on row 7,
    // and updated grows by one while inserted stays. With the upsert first, a new row would hold
    // the number and row 7 could no longer receive it. If several local rows share the hash, the
    // lowest id is taken.
    auto linked = conn.execute(kLink, {owner, account_id, inv.ksef_number, inv.invoice_hash}, Caching::Cached);
    if (!linked) return failed_in(std::move(linked.error()), "numer KSeF " + inv.ksef_number + " dla faktury z aplikacji");
    auto existed = query_one_row(conn, kExists, {owner, account_id, inv.ksef_number},
                                 [](const Row& r) { return r.column_bool(0); }, Caching::Cached);
    if (!existed) return failed_in(std::move(existed.error()), "sprawdzenie faktury KSeF " + inv.ksef_number);
    auto written = conn.execute(
        kUpsert,
        {owner, account_id, code(inv.subject), json::enum_text(inv.invoice_type), inv.ksef_number, inv.invoice_number,
         inv.issue_date, inv.permanent_storage_date, Param(inv.seller_identifier), Param(inv.seller_name),
         Param(inv.buyer_identifier), Param(inv.buyer_name), inv.gross_minor, inv.currency, inv.vat_minor,
         code(inv.invoicing_mode), inv.invoice_hash, inv.net_minor, inv.invoicing_date, inv.acquisition_date,
         Param(inv.corrected_invoice_hash)},
        Caching::Cached);
    if (!written) return failed_in(std::move(written.error()), "zapis faktury KSeF " + inv.ksef_number);
    // Zero rows means the select over ksef_credentials found no connected account, so the invoice
    // is counted in neither total.
    if (*written == 0) continue;
    // A number listed twice in one batch counts once as inserted and once as updated, since the
    // second pass sees the first one's row.
    ++(*existed ? counts.updated : counts.inserted);
  }
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return counts;
}

Result<KsefSyncCursors> load_ksef_sync_cursors(Connection& conn, std::int64_t owner, std::int64_t account_id) {
  auto row = query_optional_row(
      conn, "SELECT invoices_sync_cursor, invoices_history_cursor FROM ksef_credentials WHERE id = ?1 AND owner_id = ?2",
      {account_id, owner},
      [](const Row& r) -> Result<KsefSyncCursors> {
        // Each column read can fail on its own, apart from being NULL: a failure ends the whole
        // load, while NULL becomes an absent cursor.
        auto sync = r.column_optional_text(0);
        if (!sync) return fail(std::move(sync.error()));
        auto history = r.column_optional_text(1);
        if (!history) return fail(std::move(history.error()));
        return KsefSyncCursors{std::move(*sync), std::move(*history)};
      },
      Caching::Cached);
  if (!row) return failed_in(std::move(row.error()), "odczyt kursorów synchronizacji faktur KSeF");
  // An unknown account and one with no cursors saved yet look the same to the caller.
  return row->value_or(KsefSyncCursors{});
}

// Both cursors are overwritten on each call, so a caller that moved one must pass the loaded value
// of the other to keep it.
Result<bool> save_ksef_sync_cursors(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                    const KsefSyncCursors& cursors, std::string_view synced_at) {
  auto updated = conn.execute(
      "UPDATE ksef_credentials SET invoices_sync_cursor = ?3, invoices_history_cursor = ?4, invoices_synced_at = ?5 "
      "WHERE id = ?1 AND owner_id = ?2",
      {account_id, owner, Param(cursors.sync_cursor), Param(cursors.history_cursor), synced_at}, Caching::Cached);
  if (!updated) return failed_in(std::move(updated.error()), "zapis kursorów synchronizacji faktur KSeF");
  // SQLite counts a matched row as changed even when the values are equal, so false means no such
  // account for this owner, not unchanged cursors.
  return *updated > 0;
}

}  // namespace vestrano::db::invoices
