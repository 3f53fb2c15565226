/*
 * Stores the sellers an owner issues invoices for and ties them to KSeF accounts by owner and NIP.
 * store_invoice_seller is the entry for user input: it normalises the fields, inserts or updates,
 * turns the outcome into an error code and reads the row back. The lower functions take fields
 * already prepared and report a taken NIP as a result, not as a database failure. Reads of sellers
 * share one column list and one row reader, which must stay in step.
 */
#include "db/repository/invoices/invoice_sellers.hpp"

#include "db/repository/invoices/failure_context.hpp"
#include "core/error_codes.hpp"
#include "invoice_xml/drafts/nip.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::invoices {

namespace {

// A macro, so that the list joins with the neighbouring string literals at compile time. It needs
// the table alias s in the query around it. The two EXISTS columns give 0 or 1: the first asks for
// an account in status 'connected' that is not disconnected, the second for a stored offline
// certificate in whatever status the account is.
#define VESTRANO_INVOICE_SELLER_COLUMNS                                                              \
  "s.id, s.nip, s.name, s.street, s.postal_code, s.city, s.cash_method, "                            \
  "EXISTS (SELECT 1 FROM ksef_credentials c WHERE c.owner_id = s.owner_id AND c.nip = s.nip "        \
  "AND c.status = 'connected' AND c.disconnected_at IS NULL), "                                       \
  "EXISTS (SELECT 1 FROM ksef_credentials c WHERE c.owner_id = s.owner_id AND c.nip = s.nip "        \
  "AND c.offline_certificate_der IS NOT NULL)"

constexpr std::string_view kOneSeller =
    "SELECT " VESTRANO_INVOICE_SELLER_COLUMNS " FROM invoice_sellers s WHERE s.id = ?1 AND s.owner_id = ?2";

// Reads by the positions of VESTRANO_INVOICE_SELLER_COLUMNS, 0 for the id up to 8 for the offline
// flag. A column added in the middle of the macro shifts the indexes after it.
Result<records::InvoiceSeller> read_invoice_seller_row(const Row& row) {
  records::InvoiceSeller out;
  auto id = row.column_i64(0);
  if (!id) return fail(std::move(id.error()));
  out.id = *id;
  // The pairs in one list must have the same type, so the text columns 1 to 5 and the flags 6 to 8
  // go through separate loops.
  for (auto [index, target] : {std::pair{1, &out.nip}, std::pair{2, &out.name}, std::pair{3, &out.street},
                               std::pair{4, &out.postalCode}, std::pair{5, &out.city}}) {
    auto text = row.column_text(index);
    if (!text) return fail(std::move(text.error()));
    *target = std::move(*text);
  }
  for (auto [index, target] :
       {std::pair{6, &out.cashMethod}, std::pair{7, &out.ksefConnected}, std::pair{8, &out.ksefOffline}}) {
    auto flag = row.column_i64(index);
    if (!flag) return fail(std::move(flag.error()));
    *target = *flag != 0;
  }
  return out;
}

}  // namespace

Result<std::vector<records::InvoiceSeller>> load_invoice_sellers(Connection& conn, std::int64_t owner) {
  // NOCASE puts "alfa" before "Beta", where a plain byte comparison would put the capital first.
  // The id settles the order of equal names.
  auto rows = query_row_list(conn,
                             "SELECT " VESTRANO_INVOICE_SELLER_COLUMNS
                             " FROM invoice_sellers s WHERE s.owner_id = ?1 ORDER BY s.name COLLATE NOCASE, s.id",
                             {owner}, read_invoice_seller_row, Caching::Cached);
  if (!rows) return failed_in(std::move(rows.error()), "odczyt sprzedawców faktur");
  return rows;
}

Result<std::optional<records::InvoiceSeller>> load_invoice_seller(Connection& conn, std::int64_t owner,
                                                                  std::int64_t seller_id) {
  auto row = query_optional_row(conn, kOneSeller, {seller_id, owner}, read_invoice_seller_row, Caching::Cached);
  if (!row) return failed_in(std::move(row.error()), "odczyt sprzedawcy faktur");
  return row;
}

Result<std::optional<std::int64_t>> insert_invoice_seller(Connection& conn, std::int64_t owner,
                                                          const SellerFields& seller) {
  // On a NIP the owner already has, DO NOTHING inserts no row and RETURNING gives none, so the
  // conflict arrives as an empty optional and not as an error.
  auto id = query_optional_row(
      conn,
      "INSERT INTO invoice_sellers (owner_id, nip, name, street, postal_code, city, cash_method) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (owner_id, nip) DO NOTHING RETURNING id",
      {owner, seller.nip, seller.name, seller.street, seller.postal_code, seller.city, seller.cash_method},
      [](const Row& r) { return r.column_i64(0); });
  if (!id) return failed_in(std::move(id.error()), "zapis sprzedawcy faktur");
  return id;
}

Result<SellerUpdateOutcome> update_invoice_seller(Connection& conn, std::int64_t owner, std::int64_t seller_id,
                                                  const SellerFields& seller) {
  // OR IGNORE turns a clash with another seller's NIP into zero changed rows. SQLite counts a
  // matched row as changed even when the new values equal the old, so saving a seller without
  // edits still gives Updated.
  auto changed = conn.execute(
      "UPDATE OR IGNORE invoice_sellers SET nip = ?3, name = ?4, street = ?5, postal_code = ?6, city = ?7, "
      "cash_method = ?8 WHERE id = ?1 AND owner_id = ?2",
      {seller_id, owner, seller.nip, seller.name, seller.street, seller.postal_code, seller.city,
       seller.cash_method});
  if (!changed) return failed_in(std::move(changed.error()), "zapis sprzedawcy faktur");
  if (*changed > 0) return SellerUpdateOutcome::Updated;
  // The one row the statement matched was skipped for another seller's NIP,
  // or there was no such row.
  auto found = load_invoice_seller(conn, owner, seller_id);
  if (!found) return fail(std::move(found.error()));
  return *found ? SellerUpdateOutcome::NipTaken : SellerUpdateOutcome::NotFound;
}

Result<bool> remove_invoice_seller(Connection& conn, std::int64_t owner, std::int64_t seller_id) {
  // False means the owner has no seller with that id.
  auto deleted = conn.execute("DELETE FROM invoice_sellers WHERE id = ?1 AND owner_id = ?2", {seller_id, owner});
  if (!deleted) return failed_in(std::move(deleted.error()), "usunięcie sprzedawcy faktur");
  return *deleted > 0;
}

Result<std::optional<std::int64_t>> load_invoice_seller_ksef_account(Connection& conn, std::int64_t owner,
                                                                     std::int64_t seller_id) {
  // A seller without such an account and an id the owner does not have both give an empty result.
  // The status is not checked, so an account can be found here while the seller's ksefConnected
  // flag is false.
  auto id = query_optional_row(
      conn,
      "SELECT c.id FROM invoice_sellers s JOIN ksef_credentials c ON c.owner_id = s.owner_id AND c.nip = s.nip "
      "AND c.disconnected_at IS NULL WHERE s.id = ?1 AND s.owner_id = ?2",
      {seller_id, owner}, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!id) return failed_in(std::move(id.error()), "odczyt konta KSeF sprzedawcy");
  return id;
}

Result<records::InvoiceSeller> store_invoice_seller(Connection& conn, std::int64_t owner,
                                                    const invoice_xml::drafts::InvoiceSellerInput& input) {
  auto nip = invoice_xml::drafts::normalize_nip(input.nip);
  if (!nip) return fail(err::code_error(err::invoice_seller_invalid));
  // Trimming comes before the check for empty texts, so a name of spaces alone is refused as
  // invalid.
  SellerFields fields{std::move(*nip),
                      platforms::trim_unicode(input.name),
                      platforms::trim_unicode(input.street),
                      platforms::trim_unicode(input.postalCode),
                      platforms::trim_unicode(input.city),
                      *input.cashMethod};
  for (const auto* text : {&fields.name, &fields.street, &fields.postal_code, &fields.city})
    if (text->empty()) return fail(err::code_error(err::invoice_seller_invalid));

  std::int64_t id = 0;
  if (input.id) {
    auto outcome = update_invoice_seller(conn, owner, *input.id, fields);
    // The functions called here have already put their step text over a database failure, so it is
    // passed on as it is.
    if (!outcome) return fail(std::move(outcome.error()));
    if (*outcome == SellerUpdateOutcome::NotFound) return fail(err::code_error(err::invoice_seller_not_found));
    if (*outcome == SellerUpdateOutcome::NipTaken) return fail(err::code_error(err::invoice_seller_nip_taken));
    id = *input.id;
  } else {
    auto inserted = insert_invoice_seller(conn, owner, fields);
    if (!inserted) return fail(std::move(inserted.error()));
    // The outer value is the Result, the inner one the optional id, which is empty when the NIP is
    // taken.
    if (!*inserted) return fail(err::code_error(err::invoice_seller_nip_taken));
    id = **inserted;
  }
  // Reading back gives the caller the stored texts together with the KSeF flags, which the query
  // works out for the NIP just saved.
  auto saved = load_invoice_seller(conn, owner, id);
  if (!saved) return fail(std::move(saved.error()));
  if (!*saved) return fail(AppError::fixed("odczyt zapisanego sprzedawcy faktur"));
  return std::move(**saved);
}

}  // namespace vestrano::db::invoices
