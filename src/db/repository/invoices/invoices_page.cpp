#include "db/repository/invoices/invoices_page.hpp"

#include "db/repository/invoices/failure_context.hpp"
#include <string>
#include <vector>

#include "db/columns.hpp"
#include "db/kept_list.hpp"
#include "db/page_positions.hpp"
#include "db/repository/invoices/invoices_list.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::invoices {

namespace {

// The conditions and their values; the texts are constants of this file and
// of the list's declaration.
using Where = kept::Filters;

Result<records::InvoicePageRow> read_invoice_page_row(const Row& row, InvoiceSubject subject) {
  std::int64_t id = 0, gross = 0, vat = 0;
  std::optional<std::string> ksef_number, storage, seller_id, seller_name, buyer_id, buyer_name;
  std::string number, issue_date, currency, mode, status;
  if (auto ok = read_columns(row, id, ksef_number, number, issue_date, storage, seller_id, seller_name, buyer_id,
                             buyer_name, gross, currency, vat, mode, status);
      !ok)
    return fail(std::move(ok.error()));
  auto parsed_mode = parse_invoicing_mode(mode);
  if (!parsed_mode) return fail(std::move(parsed_mode.error()));
  auto parsed_status = parse_invoice_status(status);
  if (!parsed_status) return fail(std::move(parsed_status.error()));
  records::InvoicePageRow out;
  out.id = std::to_string(id);
  out.ksefNumber = std::move(ksef_number);
  out.invoiceNumber = std::move(number);
  out.issueDate = std::move(issue_date);
  out.permanentStorageDate = std::move(storage);
  records::InvoicePageParty seller{std::move(seller_id), std::move(seller_name)};
  records::InvoicePageParty buyer{std::move(buyer_id), std::move(buyer_name)};
  switch (subject) {
    case InvoiceSubject::Sales: out.counterparty = std::move(buyer); break;
    case InvoiceSubject::Purchases: out.counterparty = std::move(seller); break;
    case InvoiceSubject::Other:
      out.seller = std::move(seller);
      out.buyer = std::move(buyer);
      break;
  }
  out.gross = Money{gross, std::move(currency)};
  out.vat = Money{vat, "PLN"};
  out.invoicingMode = *parsed_mode;
  out.status = *parsed_status;
  return out;
}

// The known rows of a shape carried to the list's mark `now` by the changes
// logged since their mark: exact, so only while the log holds every change
// since (it keeps the last ones) and for a list without a search (whose
// found invoices the log's images cannot tell). Otherwise none.
Result<std::optional<std::map<std::int64_t, SortKey>>> carry_known_rows(Connection& conn,
                                                                        const PagePositions::Shape& known,
                                                                        std::int64_t now, const Where& w, bool searched) {
  const auto where = w.where();
  using Carried = std::optional<std::map<std::int64_t, SortKey>>;
  if (searched || known.version > now) return Carried();
  auto oldest = query_one_row(
      conn, "SELECT min(n) FROM ksef_invoice_moves", {},
      [](const Row& r) -> Result<std::optional<std::int64_t>> { return r.column_optional_i64(0); }, Caching::Cached);
  if (!oldest) return fail(std::move(oldest.error()));
  if (!*oldest || **oldest > known.version + 1) return Carried();
  Params values{known.version};
  values.insert(values.end(), w.values.begin(), w.values.end());
  // The images of the changed invoices as this list's filter sees them.
  auto moves = query_row_list(
      conn, "SELECT n, side, id, issue_date FROM ksef_invoice_moves WHERE n > ? AND " + where + " ORDER BY n, side",
      values,
      [](const Row& r) -> Result<MovedRow> {
        MovedRow move;
        std::int64_t side = 0;
        std::string issue_date;
        if (auto ok = read_columns(r, move.n, side, move.key.id, issue_date); !ok) return fail(std::move(ok.error()));
        move.joined = side == 1;
        move.key.value = std::move(issue_date);
        return move;
      },
      Caching::Cached);
  if (!moves) return fail(std::move(moves.error()));
  return Carried(move_known_rows(known.rows, *moves, false));
}

}  // namespace

Result<records::InvoicePage> query_invoices_page(Connection& conn, std::int64_t owner,
                                                 const records::GetInvoicesParams& params) {
  const std::uint64_t page_size = params.pageSize == 0 ? 1 : std::min<std::uint64_t>(params.pageSize, 100);
  std::uint64_t offset = 0;
  if (__builtin_mul_overflow(page_size, params.pageIndex, &offset))
    return fail(AppError::fixed("indeks strony poza zakresem"));

  // The filters as the list declares them, over the invoices' own columns
  // (alike on the counts and on the log of moves).
  Where w;
  w.conditions.push_back("owner_id = ?");
  w.values.emplace_back(owner);
  kept::add_filters(kList, params, owner, {}, w);
  const std::string search = platforms::trim_unicode(params.search);
  if (!search.empty()) {
    std::vector<std::string_view> members = {
        "invoice_number >= ? COLLATE NOCASE AND invoice_number < ? COLLATE NOCASE", "ksef_number = ?"};
    if (params.subject == InvoiceSubject::Sales) members.push_back("buyer_identifier = ?");
    if (params.subject == InvoiceSubject::Purchases) members.push_back("seller_identifier = ?");
    if (params.subject == InvoiceSubject::Other) {
      members.push_back("seller_identifier = ?");
      members.push_back("buyer_identifier = ?");
    }
    std::string union_text;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) union_text += " UNION ALL ";
      union_text += "SELECT id FROM ksef_invoice WHERE owner_id = ? AND credential_id = ? AND ";
      union_text += members[i];
      w.values.emplace_back(owner);
      w.values.emplace_back(params.accountId);
      w.bind(search);
      if (i == 0) w.bind(search + "\xF4\x8F\xBF\xBF");  // U+10FFFF: above every continuation
    }
    w.conditions.push_back("id IN (" + union_text + ")");
  }
  const auto where = w.where();

  // One snapshot for every read of the page (see PageSnapshot). What the
  // connection knows of the list's rows, shape by shape, each learnt at a
  // mark of the list (kept across every change), is carried to the
  // invoices as they are now before it is used.
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return failed_in(std::move(snapshot.error()), "odczyt strony faktur");
  auto kept = KeptList::open(conn, *snapshot, "invoices", KeptList::Moves::Carried);
  if (!kept) return failed_in(std::move(kept.error()), "odczyt strony faktur");
  auto& list = **kept;
  // Without a search the totals come from the kept counts, whose columns
  // are the invoice's own: the same conditions hold for them. The statement
  // texts differ only by the number of types and the status and search
  // shapes, so the connection keeps them compiled.
  auto total = list.counted(conn,
                            (search.empty() ? "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts WHERE "
                                            : "SELECT count(*) FROM ksef_invoice WHERE ") + where,
                            w.values);
  if (!total) return failed_in(std::move(total.error()), "liczba faktur");
  auto pending = list.counted(conn,
                              "SELECT coalesce(sum(n), 0) FROM ksef_invoice_counts "
                              "WHERE owner_id = ?1 AND credential_id = ?2 AND status = 'pending'",
                              {owner, params.accountId});
  if (!pending) return failed_in(std::move(pending.error()), "liczba faktur do wysłania");
  if (offset > static_cast<std::uint64_t>(INT64_MAX))
    return fail(AppError::failure(ErrorKind::Sqlite, "offset poza zakresem liczb całkowitych", 20));
  // A page past the last match holds nothing: no need to walk to the end.
  if (offset >= static_cast<std::uint64_t>(std::max<std::int64_t>(*total, 0)))
    return records::InvoicePage{{}, *total, *pending};
  // The total is the list's length: a page past the middle is read from the
  // end, and any page from the nearest row the connection knows, over the
  // order indexes that carry every filtered column (the rows passed over are
  // never read); then only the page's rows are read, by their ids (the
  // owner's condition kept off the indexes, so that no plan walks the list).
  const auto select = "SELECT id, issue_date FROM ksef_invoice WHERE " + where;
  const PageQuery query{.select = select,
                        .values = w.values,
                        .column = "issue_date",
                        .id = "id",
                        .ascending = false,
                        .text_value = true,
                        .ids_listed = !search.empty()};
  const bool searched = !search.empty();
  if (auto carried = list.carry(page_shape(query),
                                [&](const PagePositions::Shape& known, std::int64_t now) {
                                  return carry_known_rows(conn, known, now, w, searched);
                                });
      !carried)
    return failed_in(std::move(carried.error()), "odczyt strony faktur");
  auto ids = read_page_ids(conn, list.positions(), query, static_cast<std::int64_t>(offset),
                           static_cast<std::int64_t>(page_size), *total);
  if (!ids) return failed_in(std::move(ids.error()), "odczyt strony faktur");
  const auto id_list = json_id_list(*ids);
  const auto subject = params.subject;
  auto rows = query_row_list(
      conn,
      "SELECT id, ksef_number, invoice_number, issue_date, permanent_storage_date, seller_identifier, seller_name, "
      "buyer_identifier, buyer_name, gross_minor, currency, vat_minor, invoicing_mode, status FROM ksef_invoice "
      "WHERE id IN (SELECT value FROM json_each(?2)) AND +owner_id = ?1 ORDER BY issue_date DESC, id DESC",
      {owner, id_list}, [subject](const Row& r) { return read_invoice_page_row(r, subject); }, Caching::Cached);
  if (!rows) return failed_in(std::move(rows.error()), "odczyt strony faktur");
  return records::InvoicePage{std::move(*rows), *total, *pending};
}

}  // namespace vestrano::db::invoices
