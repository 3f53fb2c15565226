/*
 * Moves invoices through the stages of a send with SQL on ksef_invoice, so that a run which stops
 * midway leaves rows a later run can sort out. The state of an open row is read from status,
 * upload_session_reference, invoice_reference_number and send_generation; the queries select by
 * them and the writers set them. A send goes from a stored or waiting row through
 * mark_invoice_upload_started to one of the outcome writers. Without an answer, end_invoice_upload
 * leaves the row to load_unsettled_invoices, and forget_invoice_upload drops the record when the
 * upload never arrived. The single-row updates repeat the expected state in their WHERE, so false
 * means that the row was not in that state.
 */
#include "db/repository/invoices/invoices_sessions.hpp"

#include "core/error_codes.hpp"
#include "db/repository/invoices/failure_context.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/issued_invoices.hpp"

namespace vestrano::db::invoices {

namespace {

// A reference not known yet (the session failed before KSeF answered) is NULL.
Param reference(const std::string& text) { return text.empty() ? Param() : Param(text); }

// The invoices not settled in KSeF, as ksef_invoice_unsettled_idx holds
// them: a read that names them so reads that index (the few unsettled
// invoices) instead of every invoice of the account.
#define VESTRANO_UNSETTLED(t) t "status IN ('pending', 'processing')"

// Pending, or stored for sending by an issue of a run that stopped, with no
// upload awaiting its answer; none of the run ?3's own sends.
#define VESTRANO_WAITING_INVOICE(t)                                                                   \
  "(" VESTRANO_UNSETTLED(t) " AND " t "send_generation IS NOT ?3 AND " t "upload_session_reference IS NULL AND (" t \
  "status = 'pending' OR (" t "status = 'processing' AND " t "invoice_reference_number IS NULL)))"

// Stored for an online issue by a run other than ?3, with no upload recorded
// and no send references: the run stopped before the upload.
#define VESTRANO_CUT_OFF_ISSUE                                                                              \
  VESTRANO_UNSETTLED("") " AND send_generation IS NOT ?3 AND upload_session_reference IS NULL AND " \
  "status = 'processing' AND invoice_reference_number IS NULL AND ksef_number IS NULL"

// Removes the other row of the invoice's own account that holds the number:
// the copy the synchronisation stored. Nothing when the invoice is not open.
Status delete_synced_invoice_copy(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                  std::string_view ksef_number) {
  // The subquery yields the account only while the invoice is open. Otherwise it yields NULL, the
  // comparison is not true and no row goes. `id <> ?2` spares the invoice itself when an earlier
  // report already gave it this number. Example: open invoice 12 and synchronised row 40 share an
  // account and the number is on row 40, so 40 is deleted; had 12 been accepted already, 40 would
  // stay.
  auto deleted = conn.execute(
      "DELETE FROM ksef_invoice WHERE owner_id = ?1 AND ksef_number = ?3 AND id <> ?2 AND credential_id = "
      "(SELECT credential_id FROM ksef_invoice WHERE id = ?2 AND owner_id = ?1 "
      "AND status IN ('draft', 'pending', 'processing'))",
      {owner, invoice_id, ksef_number});
  if (!deleted) return failed_in(std::move(deleted.error()), "usunięcie kopii faktury z synchronizacji");
  // The count of deleted rows is dropped on purpose: no copy to remove is a normal outcome.
  return {};
}

}  // namespace

// Uses the same condition as load_pending_invoices_page, so the count and the pages agree as long
// as no row changes between the calls.
Result<std::uint32_t> count_pending_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                             std::int64_t generation) {
  // The macro fixes ?3 as the generation, so each query that uses it must bind the generation
  // third. `IS NOT` also holds for a NULL generation; with `<>` the comparison would give NULL and
  // the rows no run is sending would drop out.
  static const std::string sql =
      "SELECT count(*) FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND " VESTRANO_WAITING_INVOICE("");
  auto count = query_one_row(conn, sql, {owner, account_id, generation}, [](const Row& r) { return r.column_u32(0); });
  if (!count) return failed_in(std::move(count.error()), "liczba faktur czekających na wysyłkę");
  return *count;
}

// Pages by id and not by offset: the caller passes the last id it has seen as after_id. With
// waiting ids 4, 7 and 9 and a limit of 2, after_id 0 gives 4 and 7, and after_id 7 gives 9. Rows
// sent between two pages leave the waiting set, which would shift an offset and skip invoices, but
// does not disturb this order.
Result<std::vector<PendingInvoiceRow>> load_pending_invoices_page(Connection& conn, std::int64_t owner,
                                                                  std::int64_t account_id, std::int64_t after_id,
                                                                  std::uint32_t limit, std::int64_t generation) {
  // The LEFT JOIN keeps an invoice that has no details row; its xml then comes back empty as an
  // optional, and the caller still sees the invoice. after_id and the limit take ?4 and ?5 because
  // the macro holds ?3.
  static const std::string sql =
      "SELECT invoice.id, invoice.invoice_number, invoice.invoice_type, invoice.invoicing_mode, details.xml "
      "FROM ksef_invoice AS invoice LEFT JOIN ksef_invoice_details AS details "
      "ON details.invoice_id = invoice.id AND details.owner_id = invoice.owner_id "
      "WHERE invoice.owner_id = ?1 AND invoice.credential_id = ?2 AND invoice.id > ?4 AND "
      VESTRANO_WAITING_INVOICE("invoice.") " ORDER BY invoice.id LIMIT ?5";
  auto rows = query_row_list(
      conn, sql, {owner, account_id, generation, after_id, static_cast<std::int64_t>(limit)},
      [](const Row& r) -> Result<PendingInvoiceRow> {
        PendingInvoiceRow row;
        auto id = r.column_i64(0);
        if (!id) return failed_in(std::move(id.error()), "odczyt faktury czekającej na wysyłkę");
        auto number = r.column_text(1);
        if (!number) return failed_in(std::move(number.error()), "odczyt faktury czekającej na wysyłkę");
        auto type_text = r.column_text(2);
        if (!type_text) return failed_in(std::move(type_text.error()), "odczyt faktury czekającej na wysyłkę");
        auto type = parse_invoice_type_code(*type_text);
        // A type or mode code that cannot be parsed fails the whole page, not just its row.
        if (!type) return fail(std::move(type.error()));
        auto mode_text = r.column_text(3);
        if (!mode_text) return failed_in(std::move(mode_text.error()), "odczyt faktury czekającej na wysyłkę");
        auto mode = parse_invoicing_mode(*mode_text);
        if (!mode) return fail(std::move(mode.error()));
        auto xml = r.column_optional_text(4);
        if (!xml) return failed_in(std::move(xml.error()), "odczyt faktury czekającej na wysyłkę");
        return PendingInvoiceRow{*id, std::move(*number), *type, *mode, std::move(*xml)};
      },
      Caching::Cached);
  if (!rows) {
    // An error that already is a message goes out as it is; the others get the context of the
    // whole read.
    if (rows.error().is_message()) return fail(std::move(rows.error()));
    return failed_in(std::move(rows.error()), "odczyt faktur czekających na wysyłkę");
  }
  return rows;
}

// Selects open rows with something to ask KSeF about: a recorded upload, whatever the open status,
// or a processing row with an invoice reference. Rows carrying this run's generation are left out,
// since their send is still under way. Ordering by session puts the invoices of one session next
// to each other.
Result<std::vector<UnsettledInvoiceRow>> load_unsettled_invoices(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id, std::int64_t generation) {
  // A recorded upload is newer than the send references, so it wins. Example: a row with send
  // references S1 and R1 and a recorded upload into S2 comes back as session S2 with an empty
  // invoice reference. Returning R1 with S2 would pair references of two different sends. The
  // ORDER BY repeats the same coalesce, so rows sort by the session they are returned with.
  static const std::string sql =
      "SELECT id, invoice_number, coalesce(upload_session_reference, session_reference_number), "
      "CASE WHEN upload_session_reference IS NULL THEN invoice_reference_number ELSE '' END, "
      "coalesce(invoice_hash, '') FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND "
      "send_generation IS NOT ?3 AND " VESTRANO_UNSETTLED("") " AND (upload_session_reference IS NOT NULL "
      "OR (status = 'processing' AND invoice_reference_number IS NOT NULL)) "
      "ORDER BY coalesce(upload_session_reference, session_reference_number), id";
  constexpr std::string_view kContext = "odczyt faktur wysłanych bez wyniku";
  auto rows = query_row_list(conn, sql, {owner, account_id, generation}, [&](const Row& r) -> Result<UnsettledInvoiceRow> {
    UnsettledInvoiceRow row;
    auto id = r.column_i64(0);
    if (!id) return failed_in(std::move(id.error()), kContext);
    row.id = *id;
    // The order must match columns 1 to 4 of the SELECT, as column n is stored through texts[n -
    // 1]: column 3, the invoice reference, goes to texts[2].
    std::string* texts[] = {&row.invoice_number, &row.refs.session_reference_number, &row.refs.invoice_reference_number,
                            &row.refs.invoice_hash};
    for (int column = 1; column <= 4; ++column) {
      auto text = r.column_text(column);
      if (!text) return failed_in(std::move(text.error()), kContext);
      *texts[column - 1] = std::move(*text);
    }
    return row;
  });
  if (!rows) {
    if (rows.error().is_message()) return fail(std::move(rows.error()));
    return failed_in(std::move(rows.error()), kContext);
  }
  return rows;
}

// A plain read, so a caller can find out whether there is anything to return to pending without
// starting a write transaction. EXISTS gives one row with 0 or 1, also for an account without
// invoices.
Result<bool> has_cut_off_issues(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                std::int64_t generation) {
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND " VESTRANO_CUT_OFF_ISSUE
      ")";
  auto found = query_one_row(conn, sql, {owner, account_id, generation}, [](const Row& r) { return r.column_i64(0); });
  if (!found) return failed_in(std::move(found.error()), "odczyt faktur przerwanych przed wysłaniem do KSeF");
  return *found != 0;
}

// Changes the rows and collects their numbers in one statement, so the list holds exactly the
// invoices that were moved. They are pending afterwards and no longer match the condition: a
// second call gives an empty list. SQLite promises no order for RETURNING, so the list has none.
Result<std::vector<std::string>> return_cut_off_issues_to_pending(Connection& conn, std::int64_t owner,
                                                                  std::int64_t account_id, std::int64_t generation,
                                                                  std::string_view message) {
  constexpr std::string_view kContext = "zapis faktur przerwanych przed wysłaniem do KSeF";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  auto numbers = query_row_list(
      conn,
      "UPDATE ksef_invoice SET status = 'pending', status_message = ?4, send_generation = NULL "
      "WHERE owner_id = ?1 AND credential_id = ?2 AND " VESTRANO_CUT_OFF_ISSUE " RETURNING invoice_number",
      {owner, account_id, generation, message}, [](const Row& r) { return r.column_text(0); });
  if (!numbers) return failed_in(std::move(numbers.error()), kContext);
  // The numbers are handed out only once the change is committed; a failed commit gives an error
  // and no list.
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return numbers;
}

// ?2 is the invoice id here and not the account, while ?3 stays the generation, as the macro
// needs.
Result<bool> return_cut_off_issue_to_pending(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                             std::int64_t generation, std::string_view message) {
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET status = 'pending', status_message = ?4, send_generation = NULL "
      "WHERE owner_id = ?1 AND id = ?2 AND " VESTRANO_CUT_OFF_ISSUE,
      {owner, invoice_id, generation, message});
  if (!updated) return failed_in(std::move(updated.error()), "zapis faktury przerwanej przed wysłaniem do KSeF");
  return *updated > 0;
}

// Must be committed before the document leaves: if the run stops during the upload, this record is
// what lets a later run look for the invoice in its session. The run's own generation hides the
// row from its waiting and unsettled reads meanwhile; another run sees it as unsettled at once. A
// row that has a KSeF number is not touched. A repeated call replaces the session and hash
// recorded before.
Result<bool> mark_invoice_upload_started(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                         std::string_view session_reference, std::string_view invoice_hash,
                                         std::int64_t generation) {
  // A draft whose upload leaves is no draft any more: KSeF may hold it from
  // now on, so it waits for KSeF's word as a pending invoice does, and can no
  // longer be edited or deleted under the upload.
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET upload_session_reference = ?3, invoice_hash = ?4, send_generation = ?5, "
      "status = CASE WHEN status = 'draft' THEN 'pending' ELSE status END "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('draft', 'pending', 'processing') AND ksef_number IS NULL",
      {owner, invoice_id, session_reference, invoice_hash, generation});
  if (!updated) return failed_in(std::move(updated.error()), "zapis wysyłki faktury do KSeF");
  return *updated > 0;
}

// Clearing the generation is enough: with the upload still recorded, the row now shows up in
// load_unsettled_invoices for this run too, not only for the next one. False means that no send
// was marked as under way.
Result<bool> end_invoice_upload(Connection& conn, std::int64_t owner, std::int64_t invoice_id) {
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET send_generation = NULL WHERE id = ?2 AND owner_id = ?1 AND send_generation IS NOT NULL",
      {owner, invoice_id});
  if (!updated) return failed_in(std::move(updated.error()), "zapis przerwanej wysyłki faktury do KSeF");
  return *updated > 0;
}

// The session must match, so a late finding about session S1 cannot erase an upload recorded since
// into S2. Afterwards a pending row, or a processing one without an invoice reference, is waiting
// again; a processing row with an earlier invoice reference stays unsettled under that reference.
Result<bool> forget_invoice_upload(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   std::string_view session_reference) {
  // The hash column serves both the upload and the send references. It goes with the upload only
  // when there is no invoice reference it could still belong to.
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET upload_session_reference = NULL, send_generation = NULL, "
      "invoice_hash = CASE WHEN invoice_reference_number IS NULL THEN NULL ELSE invoice_hash END "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('pending', 'processing') AND upload_session_reference = ?3",
      {owner, invoice_id, session_reference});
  if (!updated) return failed_in(std::move(updated.error()), "zapis wysyłki faktury, która nie dotarła do KSeF");
  return *updated > 0;
}

// With a generation the row stays hidden from its own run's unsettled read, and a later run picks
// it up by its references. Without one, load_unsettled_invoices gives it to any run, provided that
// refs carries an invoice reference.
Result<bool> mark_invoice_processing(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                     const SendReferences& refs, const std::optional<std::string>& ksef_number,
                                     std::string_view now, std::optional<std::int64_t> generation) {
  constexpr std::string_view kContext = "zapis faktury przetwarzanej przez KSeF";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  // The copy must go before the UPDATE, because the number is unique within the account and the
  // UPDATE would fail while another row holds it.
  if (ksef_number) {
    if (auto removed = delete_synced_invoice_copy(conn, owner, invoice_id, *ksef_number); !removed)
      return fail(std::move(removed.error()));
  }
  // A missing ksef_number keeps the one already stored, and sent_at keeps its first value when the
  // report is repeated. Clearing upload_session_reference marks the upload as answered; from here
  // on the send references identify the send.
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET status = 'processing', ksef_number = coalesce(?3, ksef_number), "
      "status_message = NULL, session_reference_number = ?4, invoice_reference_number = ?5, invoice_hash = ?6, "
      "sent_at = coalesce(sent_at, ?7), settled_at = NULL, send_generation = ?8, upload_session_reference = NULL "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('draft', 'pending', 'processing')",
      {owner, invoice_id, Param(ksef_number), reference(refs.session_reference_number), reference(refs.invoice_reference_number),
       reference(refs.invoice_hash), now, Param(generation)});
  if (!updated) return failed_in(std::move(updated.error()), kContext);
  // The delete and the UPDATE accept the same three statuses, so a row that is no longer open
  // loses no copy and changes nothing, and the commit is then empty. Keep the two lists equal: a
  // wider one in the delete could remove the copy without this invoice taking its number.
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return *updated > 0;
}

// Ends the send for good: an accepted row is outside the open statuses, so none of the other
// outcome writers can change it afterwards.
Result<bool> mark_invoice_accepted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, const AcceptedInKsef& accepted, std::string_view now) {
  constexpr std::string_view kContext = "zapis faktury przyjętej przez KSeF";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  if (auto removed = delete_synced_invoice_copy(conn, owner, invoice_id, accepted.ksef_number); !removed)
    return fail(std::move(removed.error()));
  // ?10 fills both times, but sent_at only when it is still NULL. An invoice marked processing at
  // 10:00 and accepted at 10:05 has sent_at 10:00 and settled_at 10:05; one accepted without that
  // step gets 10:05 in both.
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET status = 'accepted', ksef_number = ?3, permanent_storage_date = ?4, "
      "status_message = NULL, session_reference_number = ?5, invoice_reference_number = ?6, invoice_hash = ?7, "
      "invoicing_date = ?8, acquisition_date = ?9, sent_at = coalesce(sent_at, ?10), settled_at = ?10, "
      "send_generation = NULL, upload_session_reference = NULL "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('draft', 'pending', 'processing')",
      {owner, invoice_id, accepted.ksef_number, accepted.permanent_storage_date, reference(refs.session_reference_number),
       reference(refs.invoice_reference_number), reference(refs.invoice_hash), Param(accepted.invoicing_date),
       Param(accepted.acquisition_date), now});
  if (!updated) return failed_in(std::move(updated.error()), kContext);
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return *updated > 0;
}

// A single statement is atomic by itself, and no KSeF number is assigned, so there is no copy to
// remove and no transaction is opened. Empty references are stored as NULL, as for a session that
// failed before KSeF answered.
Result<bool> mark_invoice_rejected(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, std::string_view message, std::string_view now) {
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET status = 'rejected', status_message = ?3, session_reference_number = ?4, "
      "invoice_reference_number = ?5, invoice_hash = ?6, sent_at = coalesce(sent_at, ?7), settled_at = ?7, "
      "send_generation = NULL, upload_session_reference = NULL "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('draft', 'pending', 'processing')",
      {owner, invoice_id, message, reference(refs.session_reference_number),
       reference(refs.invoice_reference_number), reference(refs.invoice_hash), now});
  if (!updated) return failed_in(std::move(updated.error()), "zapis faktury odrzuconej przez KSeF");
  return *updated > 0;
}

// Puts the invoice back to pending with the reason as its message. Unlike the other outcomes it
// overwrites sent_at, so the time of the latest attempt stands, and settled_at is cleared because
// nothing is decided yet.
Result<bool> mark_invoice_interrupted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                      const SendReferences& refs, std::string_view message, std::string_view now) {
  // What comes next depends on the invoice reference. With one, the CASE has no ELSE and gives
  // NULL: the upload was answered and the row is waiting. Without one, a recorded upload stays, so
  // the row is unsettled and is looked up in its session before it can be sent again, which guards
  // against sending it twice.
  auto updated = conn.execute(
      "UPDATE ksef_invoice SET status = 'pending', status_message = ?3, session_reference_number = ?4, "
      "invoice_reference_number = ?5, invoice_hash = ?6, sent_at = ?7, settled_at = NULL, send_generation = NULL, "
      "upload_session_reference = CASE WHEN ?5 IS NULL THEN upload_session_reference END "
      "WHERE id = ?2 AND owner_id = ?1 AND status IN ('draft', 'pending', 'processing')",
      {owner, invoice_id, message, reference(refs.session_reference_number),
       reference(refs.invoice_reference_number), reference(refs.invoice_hash), now});
  if (!updated) return failed_in(std::move(updated.error()), "zapis faktury przerwanej przez KSeF");
  return *updated > 0;
}

// Writes the invoice, its XML, its references and the generation in one transaction, so no other
// connection sees a processing row without its document.
Result<std::optional<std::int64_t>> store_invoice_for_sending(Connection& conn, std::int64_t owner,
                                                              std::int64_t credential_id,
                                                              const IssuedInvoiceFields& f,
                                                              std::int64_t generation) {
  constexpr std::string_view kContext = "zapis faktury wysyłanej do KSeF";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  auto id = insert_numbered_invoice(conn, owner, credential_id, f, InvoicingMode::Online, InvoiceStatus::Processing);
  if (!id) return failed_in(std::move(id.error()), kContext);
  // No id means that nothing was inserted, so the function leaves before the commit and before the
  // steps that need the id.
  if (!*id) return std::optional<std::int64_t>();
  auto document = conn.execute("INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) VALUES (?1, ?2, ?3)",
                               {**id, owner, f.xml});
  if (!document) return failed_in(std::move(document.error()), "zapis dokumentu faktury wysyłanej do KSeF");
  if (auto refs = replace_invoice_references(conn, owner, **id, f.references); !refs)
    return fail(std::move(refs.error()));
  // Must be in the same transaction as the insert. A committed row with a NULL generation would
  // match the waiting and cut-off conditions even for this run, which could then send the invoice
  // a second time or return it to pending in the middle of its issue.
  auto under_way = conn.execute("UPDATE ksef_invoice SET send_generation = ?3 WHERE id = ?2 AND owner_id = ?1",
                                {owner, **id, generation});
  if (!under_way) return failed_in(std::move(under_way.error()), kContext);
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return *id;
}

// The KSeF number and the status decide, not the recorded upload or the generation, so an invoice
// refused after its upload can be removed as well. Whether KSeF may still hold the document is for
// the caller to know before calling. A second call finds no row and gives false.
Result<bool> delete_unsent_invoice(Connection& conn, std::int64_t owner, std::int64_t invoice_id) {
  auto deleted = conn.execute(
      "DELETE FROM ksef_invoice WHERE id = ?2 AND owner_id = ?1 AND ksef_number IS NULL "
      "AND status IN ('draft', 'pending', 'processing')",
      {owner, invoice_id});
  if (!deleted) return failed_in(std::move(deleted.error()), "usunięcie faktury, której KSeF nie przyjął");
  return *deleted > 0;
}

}  // namespace vestrano::db::invoices
