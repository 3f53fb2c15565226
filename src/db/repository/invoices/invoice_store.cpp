/*
 * Saves and deletes invoice drafts, tells whether an invoice number is in use, and keeps the
 * references by which invoices name one another. Saving a draft is one transaction over the
 * invoice row, its XML, its references and, on request, its link to an order, so a failure at a
 * later step returns before the commit. References are stored with the referring invoice, and
 * load_related_invoices follows them in both directions. The parse functions turn stored codes
 * into enums and fail on an unknown one.
 */
#include "db/repository/invoices/invoice_store.hpp"

#include "db/repository/invoices/failure_context.hpp"
#include "core/error_codes.hpp"
#include "db/columns.hpp"
#include "db/repository/invoices/order_invoices.hpp"

namespace vestrano::db::invoices {

namespace {

// Whether the number is used by a non-rejected row of the seller and account;
// `except` leaves one row (the draft being saved) out.
Result<bool> number_used(Connection& conn, std::int64_t owner, std::int64_t credential_id,
                         const std::optional<std::string>& seller_identifier, std::string_view invoice_number,
                         std::optional<std::int64_t> except) {
  // The comparison ignores the case of ASCII letters, so "fv/1" clashes with "FV/1". Drafts count
  // as well as sent invoices, while a rejected invoice frees its number. Without `except` the last
  // condition is true for each row.
  auto found = query_optional_row(
      conn,
      "SELECT 1 FROM ksef_invoice WHERE owner_id = ?1 AND credential_id = ?2 AND seller_identifier = ?3 "
      "AND invoice_number = ?4 COLLATE NOCASE AND status <> 'rejected' AND (?5 IS NULL OR id <> ?5) LIMIT 1",
      {owner, credential_id, Param(seller_identifier), invoice_number, Param(except)},
      [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!found) return fail(std::move(found.error()));
  return found->has_value();
}

}  // namespace

Result<InvoiceSubject> parse_invoice_subject_code(std::string_view text) {
  if (auto v = json::enum_from_text<InvoiceSubject>(text)) return *v;
  return fail(AppError::message("nieznany podmiot faktury w bazie danych: " + std::string(text)));
}

Result<InvoiceType> parse_invoice_type_code(std::string_view text) {
  if (auto v = json::enum_from_text<InvoiceType>(text)) return *v;
  return fail(AppError::message("nieznany rodzaj faktury w bazie danych: " + std::string(text)));
}

Result<InvoiceRelation> parse_invoice_relation_code(std::string_view text) {
  if (auto v = json::enum_from_text<InvoiceRelation>(text)) return *v;
  return fail(AppError::message("nieznane powiązanie faktur „" + std::string(text) + "”"));
}

Result<std::optional<std::string>> load_invoice_draft_json(Connection& conn, std::int64_t owner,
                                                           std::int64_t invoice_id) {
  // Gives none for an invoice that has left the draft status as well as for an unknown id.
  return query_optional_row(
      conn, "SELECT draft_json FROM ksef_invoice WHERE id = ?1 AND owner_id = ?2 AND status = 'draft'",
      {invoice_id, owner}, [](const Row& row) { return row.column_text(0); });
}

Result<std::int64_t> store_invoice_draft(Connection& conn, std::int64_t owner, std::int64_t credential_id,
                                         std::optional<std::int64_t> invoice_id, const InvoiceDraftRow& row,
                                         std::string_view draft_json, std::optional<std::int64_t> link_order) {
  // An immediate transaction takes SQLite's write lock at the start, so no other connection can
  // take the number between the check below and the insert.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The upsert further down finds its conflict by id alone and looks at neither owner nor status.
  // This check keeps it from overwriting an invoice already sent, or one of another owner or
  // account.
  if (invoice_id) {
    auto draft = query_optional_row(
        conn,
        "SELECT 1 FROM ksef_invoice WHERE id = ?1 AND owner_id = ?2 AND credential_id = ?3 AND status = 'draft'",
        {*invoice_id, owner, credential_id}, [](const Row& r) { return r.column_i64(0); });
    if (!draft) return fail(std::move(draft.error()));
    if (!*draft) return fail(err::code_error(err::invoice_not_found));
  }
  // Passing invoice_id leaves the draft itself out, so saving it again under its own number is no
  // clash.
  auto used = number_used(conn, owner, credential_id, row.seller_identifier, row.invoice_number, invoice_id);
  if (!used) return fail(std::move(used.error()));
  if (*used) return fail(err::code_error(err::invoice_number_taken));

  // One statement serves both cases: without an id a new row is made, and with one the existing
  // draft is updated. The owner, account, mode, status and created_at are not in the update list,
  // so a saved draft keeps its first values of these, whatever row.created_at says. RETURNING
  // gives the id in both cases.
  auto id = query_one_row(
      conn,
      "INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
      "seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, currency, vat_minor, "
      "invoicing_mode, status, created_at, draft_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'online', 'draft', ?16, ?17) "
      "ON CONFLICT (id) DO UPDATE SET subject = excluded.subject, invoice_type = excluded.invoice_type, "
      "invoice_number = excluded.invoice_number, issue_date = excluded.issue_date, "
      "seller_identifier = excluded.seller_identifier, seller_name = excluded.seller_name, "
      "buyer_identifier = excluded.buyer_identifier, buyer_name = excluded.buyer_name, "
      "net_minor = excluded.net_minor, gross_minor = excluded.gross_minor, currency = excluded.currency, "
      "vat_minor = excluded.vat_minor, draft_json = excluded.draft_json RETURNING id",
      {Param(invoice_id), owner, credential_id, code(row.subject), json::enum_text(row.invoice_type),
       row.invoice_number, row.issue_date, Param(row.seller_identifier), Param(row.seller_name),
       Param(row.buyer_identifier), Param(row.buyer_name), row.net_minor, row.gross_minor, row.currency,
       row.vat_minor, row.created_at, draft_json},
      [](const Row& r) { return r.column_i64(0); });
  if (!id) return fail(std::move(id.error()));
  auto document = conn.execute(
      "INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (invoice_id) DO UPDATE SET xml = excluded.xml",
      {*id, owner, row.xml});
  if (!document) return fail(std::move(document.error()));
  // Must come after the upsert, because the references are inserted by selecting the invoice's own
  // row.
  if (auto refs = replace_invoice_references(conn, owner, *id, row.references); !refs)
    return fail(std::move(refs.error()));
  // A false result means the order was not linked to this invoice. Returning here, before the
  // commit, also drops the draft just written.
  if (link_order) {
    auto linked = link_order_invoice_in_transaction(conn, owner, *link_order, *id);
    if (!linked) return fail(std::move(linked.error()));
    if (!*linked) return fail(err::code_error(err::invoice_order_invoiced));
  }
  if (auto ok = tx->commit(); !ok) return fail(std::move(ok.error()));
  return *id;
}

Status delete_invoice_draft(Connection& conn, std::int64_t owner, const std::vector<std::int64_t>& invoice_ids) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The deletion is all or nothing: the first id that is not a draft of the owner ends the call
  // before the commit. An id listed twice fails too, since its second delete finds no row. An
  // empty list succeeds.
  for (auto id : invoice_ids) {
    auto deleted = conn.execute("DELETE FROM ksef_invoice WHERE id = ?1 AND owner_id = ?2 AND status = 'draft'",
                                {id, owner}, Caching::Cached);
    if (!deleted) return fail(std::move(deleted.error()));
    if (*deleted != 1) return fail(err::code_error(err::invoice_not_found));
  }
  return tx->commit();
}

Result<bool> is_invoice_number_taken(Connection& conn, std::int64_t owner, std::int64_t credential_id,
                                     std::string_view seller_identifier, std::string_view invoice_number) {
  // No row is left out here, so a stored draft with the number makes it taken.
  auto used = number_used(conn, owner, credential_id, std::string(seller_identifier), invoice_number, std::nullopt);
  if (!used) return failed_in(std::move(used.error()), "odczyt zajętości numeru faktury");
  return *used;
}

// Opens no transaction, so a caller that needs the old references kept when an insert fails must
// hold one, as store_invoice_draft does.
Status replace_invoice_references(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                  const std::vector<InvoiceReferenceRow>& references) {
  auto removed = conn.execute("DELETE FROM ksef_invoice_references WHERE invoice_id = ?1 AND owner_id = ?2",
                              {invoice_id, owner}, Caching::Cached);
  if (!removed) return failed_in(std::move(removed.error()), "usunięcie odwołań faktury");
  // Selecting from ksef_invoice ties the reference to an invoice of this owner: for another
  // owner's id the SELECT is empty and nothing is inserted, without an error.
  auto insert = conn.prepare(
      "INSERT INTO ksef_invoice_references (invoice_id, owner_id, relation, ksef_number, invoice_number, issue_date) "
      "SELECT id, owner_id, ?3, ?4, ?5, ?6 FROM ksef_invoice WHERE id = ?1 AND owner_id = ?2",
      Caching::Cached);
  if (!insert) return failed_in(std::move(insert.error()), "zapis odwołań faktury");
  for (const auto& ref : references) {
    // A reference with neither number could not be matched to an invoice, so it is not stored.
    if (!ref.ksef_number && !ref.invoice_number) continue;
    const Param params[] = {invoice_id, owner, code(ref.relation), Param(ref.ksef_number),
                            Param(ref.invoice_number), Param(ref.issue_date)};
    auto bound = insert->bind(params);
    if (!bound) return failed_in(std::move(bound.error()), "zapis odwołania faktury");
    auto step = insert->step();
    // Reset comes before the error check, so the statement is ready for the next reference and is
    // not left in mid-step on a failure.
    insert->reset();
    if (!step) return failed_in(std::move(step.error()), "zapis odwołania faktury");
  }
  return {};
}

Result<std::vector<RelatedInvoice>> load_related_invoices(Connection& conn, std::int64_t owner,
                                                          std::int64_t invoice_id) {
  // The first half finds the invoices this one refers to (reverse 0), the second those that refer
  // to it (reverse 1). If invoice 9 refers to invoice 7, loading 9 gives 7 with 0, and loading 7
  // gives 9 with 1. A reference with a KSeF number is matched by that alone, even if it also has
  // an invoice number. IS lets two missing seller identifiers count as equal. UNION drops rows
  // that come out twice, and ORDER BY 6, 3 sorts by issue date, then id.
  auto rows = query_row_list(
      conn,
      // A reference by number alone names an invoice of the referring
      // invoice's own seller: another seller's invoice of that number is
      // none of its business.
      "WITH me AS (SELECT id, credential_id, invoice_number, ksef_number, seller_identifier FROM ksef_invoice "
      "            WHERE id = ?1 AND owner_id = ?2) "
      "SELECT r.relation, 0, o.id, o.invoice_number, o.ksef_number, o.issue_date "
      "  FROM me JOIN ksef_invoice_references r ON r.invoice_id = me.id AND r.owner_id = ?2 "
      "  JOIN ksef_invoice o ON o.owner_id = ?2 AND o.id <> me.id "
      "   AND ((r.ksef_number IS NOT NULL AND o.ksef_number = r.ksef_number) "
      "     OR (r.ksef_number IS NULL AND o.credential_id = me.credential_id "
      "         AND o.invoice_number = r.invoice_number AND o.seller_identifier IS me.seller_identifier)) "
      "UNION "
      "SELECT r.relation, 1, o.id, o.invoice_number, o.ksef_number, o.issue_date "
      "  FROM me JOIN ksef_invoice_references r ON r.owner_id = ?2 AND r.invoice_id <> me.id "
      "  JOIN ksef_invoice o ON o.id = r.invoice_id AND o.owner_id = ?2 "
      " WHERE (me.ksef_number IS NOT NULL AND r.ksef_number = me.ksef_number) "
      "    OR (r.ksef_number IS NULL AND r.invoice_number = me.invoice_number "
      "        AND o.credential_id = me.credential_id AND o.seller_identifier IS me.seller_identifier) "
      "ORDER BY 6, 3",
      {invoice_id, owner},
      [](const Row& row) -> Result<RelatedInvoice> {
        RelatedInvoice out;
        std::string relation;
        if (auto ok = read_columns(row, relation, out.reverse, out.id, out.invoice_number, out.ksef_number,
                                   out.issue_date);
            !ok)
          return failed_in(std::move(ok.error()), "odczyt faktury powiązanej");
        // An unknown relation code fails the whole list, and its text reaches the caller
        // unchanged.
        auto parsed = parse_invoice_relation_code(relation);
        if (!parsed) return fail(std::move(parsed.error()));
        out.relation = *parsed;
        return out;
      },
      Caching::Cached);
  if (!rows) {
    if (rows.error().is_message()) return fail(std::move(rows.error()));
    return failed_in(std::move(rows.error()), "odczyt faktur powiązanych");
  }
  return rows;
}

}  // namespace vestrano::db::invoices
