/*
 * Writes issued invoices, online or offline, as a ksef_invoice row with its document and
 * references, and reads back stored documents, the account's NIP and its offline certificate. The
 * stores open an immediate transaction and return before the commit on any failed step, so a
 * half-written invoice is not kept. Their inserts select from ksef_credentials, which turns an
 * account that is not connected into an empty result instead of an error. insert_numbered_invoice
 * opens no transaction of its own and depends on the one its caller holds.
 */
#include "db/repository/invoices/issued_invoices.hpp"

#include "db/repository/invoices/failure_context.hpp"
#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "db/repository/invoices/order_invoices.hpp"

namespace vestrano::db::invoices {

namespace {

// The document upsert of an invoice: only the owner's details row is changed.
constexpr std::string_view kUpsertDocument =
    "INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (invoice_id) DO UPDATE SET xml = excluded.xml WHERE ksef_invoice_details.owner_id = excluded.owner_id";

}  // namespace

// Called by store_offline_invoice after it has begun its transaction. Without a seller identifier
// the number check is skipped and the row is inserted as it is.
Result<std::optional<std::int64_t>> insert_numbered_invoice(Connection& conn, std::int64_t owner,
                                                            std::int64_t credential_id, const IssuedInvoiceFields& f,
                                                            InvoicingMode mode, InvoiceStatus status) {
  // Under the caller's write lock: no other issue can take the number between
  // this check and the commit.
  if (f.seller_identifier) {
    // The lookup has three outcomes: a failed query is passed on, a taken number becomes an error
    // code the caller can tell apart, and a free number goes on to the insert.
    auto taken = is_invoice_number_taken(conn, owner, credential_id, *f.seller_identifier, f.invoice_number);
    if (!taken) return fail(std::move(taken.error()));
    if (*taken) return fail(err::code_error(err::invoice_number_taken));
  }
  // Parameters are numbered by their place in the argument list, not by column: created_at is ?15
  // while mode and status are ?16 and ?17, yet the select lists ?16, ?17, ?15 to match the column
  // order. Here ?1 is the account and ?2 the owner, the reverse of the sync statements. Keep the
  // list and the numbers in step when adding a column.
  return query_optional_row(
      conn,
      "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
      "seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, currency, vat_minor, "
      "invoicing_mode, status, created_at) "
      "SELECT ?2, c.id, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?16, ?17, ?15 "
      "FROM ksef_credentials c WHERE c.id = ?1 AND c.owner_id = ?2 AND c.disconnected_at IS NULL RETURNING id",
      {credential_id, owner, code(f.subject), json::enum_text(f.invoice_type), f.invoice_number, f.issue_date,
       Param(f.seller_identifier), Param(f.seller_name), Param(f.buyer_identifier), Param(f.buyer_name), f.net_minor,
       f.gross_minor, f.currency, f.vat_minor, f.created_at, code(mode), code(status)},
      [](const Row& r) { return r.column_i64(0); });
}

// Makes no check of the invoice number, unlike the offline store; what it guards against is a
// second row with the same KSeF number, by way of the conflict clause.
Result<std::optional<std::int64_t>> store_online_invoice(Connection& conn, std::int64_t owner,
                                                         std::int64_t credential_id, const OnlineInvoiceRow& row) {
  constexpr std::string_view kContext = "zapis faktury online";
  const auto& f = row.fields;
  // The variant has two alternatives, so processing is non-null whenever accepted is null; the
  // code below relies on that. A third alternative would break this choice.
  const auto* accepted = std::get_if<OnlineAccepted>(&row.state);
  const auto* processing = std::get_if<OnlineProcessing>(&row.state);
  // An accepted invoice has a KSeF number by its type, while one still processing may have none,
  // which is stored as NULL.
  const std::optional<std::string> ksef_number = accepted ? std::optional(accepted->ksef_number)
                                                          : processing->ksef_number;
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  // The row may already exist if synchronisation stored this KSeF number first. Then only the
  // session and invoice references, the hash and the times are taken over, and the other columns,
  // status included, stay. Without a KSeF number the conflict clause cannot apply and a new row is
  // made. Parameter ?21 is created_at and serves three columns: an accepted invoice created at T
  // gets T as created_at, sent_at and settled_at, a processing one gets T, T and NULL.
  auto id = query_optional_row(
      conn,
      "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, "
      "issue_date, permanent_storage_date, seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, "
      "gross_minor, currency, vat_minor, invoicing_mode, status, session_reference_number, "
      "invoice_reference_number, invoice_hash, created_at, sent_at, settled_at, invoicing_date, acquisition_date) "
      "SELECT ?2, c.id, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 'online', ?17, ?18, ?19, "
      "?20, ?21, ?21, CASE WHEN ?17 = 'accepted' THEN ?21 END, ?22, ?23 "
      "FROM ksef_credentials c WHERE c.id = ?1 AND c.owner_id = ?2 AND c.disconnected_at IS NULL "
      "ON CONFLICT (owner_id, credential_id, ksef_number) WHERE ksef_number IS NOT NULL DO UPDATE SET "
      "session_reference_number = excluded.session_reference_number, "
      "invoice_reference_number = excluded.invoice_reference_number, invoice_hash = excluded.invoice_hash, "
      "created_at = excluded.created_at, sent_at = excluded.sent_at, "
      "settled_at = coalesce(ksef_invoice.settled_at, excluded.settled_at) RETURNING id",
      {credential_id, owner, code(f.subject), json::enum_text(f.invoice_type), Param(ksef_number), f.invoice_number,
       f.issue_date, accepted ? Param(accepted->permanent_storage_date) : Param(), Param(f.seller_identifier),
       Param(f.seller_name), Param(f.buyer_identifier), Param(f.buyer_name), f.net_minor, f.gross_minor, f.currency,
       f.vat_minor, accepted ? "accepted" : "processing", row.session_reference_number,
       row.invoice_reference_number, row.invoice_hash, f.created_at,
       accepted ? Param(accepted->invoicing_date) : Param(), accepted ? Param(accepted->acquisition_date) : Param()},
      [](const Row& r) { return r.column_i64(0); });
  if (!id) return failed_in(std::move(id.error()), kContext);
  // No connected account was found, so there is no row to attach a document to; the transaction is
  // left without a commit.
  if (!*id) return std::optional<std::int64_t>();
  // An upsert, because after a conflict above the invoice may already have a details row.
  auto document = conn.execute(kUpsertDocument, {**id, owner, f.xml});
  if (!document) return failed_in(std::move(document.error()), "zapis dokumentu faktury online");
  // Replaced rather than added, so that a row which already had references does not end up with
  // both sets.
  if (auto refs = replace_invoice_references(conn, owner, **id, f.references); !refs)
    return fail(std::move(refs.error()));
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return *id;
}

// The order of steps is number check and row, document, references, order link, commit. The hook
// is called between them, still inside the transaction, so whatever it interrupts has not been
// committed.
Result<std::optional<std::int64_t>> store_offline_invoice(Connection& conn, std::int64_t owner,
                                                          std::int64_t credential_id, const OfflineInvoiceRow& row,
                                                          std::optional<std::int64_t> order_id,
                                                          const StorePointHook& reached) {
  constexpr std::string_view kContext = "zapis faktury offline";
  const auto& f = row.fields;
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  // The write lock taken by the immediate transaction covers both the check of the number and the
  // commit, so two issues running at once are put one after the other and the second sees the
  // first one's number.
  auto id = insert_numbered_invoice(conn, owner, credential_id, f, InvoicingMode::Offline, InvoiceStatus::Pending);
  if (!id) return failed_in(std::move(id.error()), kContext);
  if (!*id) return std::optional<std::int64_t>();
  if (reached) reached("row");
  // A plain insert is enough here, since the invoice row was created a moment ago, while the
  // online store may meet an existing one.
  auto document = conn.execute(
      "INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml, qr_offline_url, qr_certificate_url) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {**id, owner, f.xml, row.qr_offline_url, row.qr_certificate_url});
  if (!document) return failed_in(std::move(document.error()), "zapis dokumentu faktury offline");
  if (auto refs = replace_invoice_references(conn, owner, **id, f.references); !refs)
    return fail(std::move(refs.error()));
  if (order_id) {
    auto linked = link_order_invoice_in_transaction(conn, owner, *order_id, **id);
    if (!linked) return fail(std::move(linked.error()));
    // Linking answers false when the order already has an invoice. Returning here gives up the new
    // row, its document and its references together, so the number is not used up by the refused
    // attempt.
    if (!*linked) return fail(err::code_error(err::invoice_order_invoiced));
    if (reached) reached("linked");
  }
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return *id;
}

// Turns a missing row into an error code, while load_ksef_offline_credentials returns an empty
// result for the same case.
Result<std::string> load_ksef_account_nip(Connection& conn, std::int64_t owner, std::int64_t credential_id) {
  auto nip = query_optional_row(
      conn, "SELECT nip FROM ksef_credentials WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
      {credential_id, owner}, [](const Row& r) { return r.column_text(0); });
  if (!nip) return failed_in(std::move(nip.error()), "odczyt NIP-u konta KSeF");
  if (!*nip) return fail(err::code_error(err::integration_unknown_account));
  return std::move(**nip);
}

// Takes the account before the owner, the reverse of load_ksef_account_nip. Both are plain
// integers, so the compiler will not notice a swap.
Result<std::optional<KsefOfflineCredentials>> load_ksef_offline_credentials(Connection& conn,
                                                                            std::int64_t credential_id,
                                                                            std::int64_t owner) {
  // Holds the row with the key still encrypted, so that decryption happens after the query has
  // finished and its failure is reported apart from a read failure.
  struct Stored {
    std::string nip;
    std::optional<Bytes> certificate;
    std::optional<Bytes> key;
  };
  auto stored = query_optional_row(
      conn,
      "SELECT nip, offline_certificate_der, offline_private_key_encrypted FROM ksef_credentials "
      "WHERE id = ?1 AND owner_id = ?2 AND disconnected_at IS NULL",
      {credential_id, owner}, [](const Row& r) -> Result<Stored> {
        Stored out;
        auto nip = r.column_text(0);
        if (!nip) return fail(std::move(nip.error()));
        auto certificate = r.column_optional_bytes(1);
        if (!certificate) return fail(std::move(certificate.error()));
        auto key = r.column_optional_bytes(2);
        if (!key) return fail(std::move(key.error()));
        return Stored{std::move(*nip), std::move(*certificate), std::move(*key)};
      });
  if (!stored) return failed_in(std::move(stored.error()), "odczyt certyfikatu KSeF Offline");
  // The caller can tell three cases apart: nothing for no connected account, a NIP without a pair
  // for an account with no offline certificate, and a NIP with the pair.
  if (!*stored) return std::optional<KsefOfflineCredentials>();
  auto& s = **stored;
  KsefOfflineCredentials out{std::move(s.nip), std::nullopt};
  // A certificate without its key, or a key without its certificate, counts as no pair, and
  // nothing is decrypted.
  if (!s.certificate || !s.key) return std::optional(std::move(out));
  auto key = db_hooks().unprotect_blob(*s.key);
  // The platform's own failure is dropped: it could say something about the key.
  if (!key) return fail(AppError::fixed("odszyfrowanie klucza certyfikatu KSeF Offline"));
  out.offline = KsefOfflinePair{std::move(*s.certificate), std::move(*key)};
  return std::optional(std::move(out));
}

// An absent details row and a details row whose xml is NULL both come back as no XML. Use
// load_invoice_document where the difference matters.
Result<std::optional<std::string>> load_invoice_xml(Connection& conn, std::int64_t invoice_id, std::int64_t owner) {
  auto xml = query_optional_row(
      conn, "SELECT xml FROM ksef_invoice_details WHERE invoice_id = ?1 AND owner_id = ?2", {invoice_id, owner},
      [](const Row& r) { return r.column_optional_text(0); });
  if (!xml) return failed_in(std::move(xml.error()), "odczyt XML faktury");
  // The result is nested: the outer optional says whether a row was found, the inner one whether
  // its xml was NULL.
  if (!*xml) return std::optional<std::string>();
  return std::move(**xml);
}

Result<std::optional<StoredInvoiceDocument>> load_invoice_document(Connection& conn, std::int64_t invoice_id,
                                                                   std::int64_t owner) {
  auto document = query_optional_row(
      conn,
      "SELECT xml, qr_offline_url, qr_certificate_url FROM ksef_invoice_details WHERE invoice_id = ?1 "
      "AND owner_id = ?2",
      {invoice_id, owner}, [](const Row& r) -> Result<StoredInvoiceDocument> {
        StoredInvoiceDocument out;
        // The indexes follow the column order of the select above, so a change to one needs the
        // same change to the other.
        for (auto [index, target] : {std::pair{0, &out.xml}, std::pair{1, &out.qr_offline_url},
                                     std::pair{2, &out.qr_certificate_url}}) {
          auto text = r.column_optional_text(index);
          if (!text) return fail(std::move(text.error()));
          *target = std::move(*text);
        }
        return out;
      });
  if (!document) return failed_in(std::move(document.error()), "odczyt dokumentu faktury");
  // Passed on as it is: empty means no details row for this owner, while a row with NULL columns
  // gives a document with those members absent.
  return document;
}

// Document and references change in one transaction, so a reader does not find new XML beside old
// references. Verification links already stored with the invoice stay, because kUpsertDocument
// sets only xml on an existing row.
Status store_invoice_xml(Connection& conn, std::int64_t owner, std::int64_t invoice_id, std::string_view xml,
                         const std::vector<InvoiceReferenceRow>& references) {
  constexpr std::string_view kContext = "zapis XML faktury";
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return failed_in(std::move(tx.error()), kContext);
  auto document = conn.execute(kUpsertDocument, {invoice_id, owner, xml});
  if (!document) return failed_in(std::move(document.error()), kContext);
  if (auto refs = replace_invoice_references(conn, owner, invoice_id, references); !refs)
    return failed_in(std::move(refs.error()), kContext);
  if (auto ok = tx->commit(); !ok) return failed_in(std::move(ok.error()), kContext);
  return {};
}

}  // namespace vestrano::db::invoices
