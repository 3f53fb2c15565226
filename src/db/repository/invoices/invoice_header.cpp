/*
 * Reads one ksef_invoice row into an InvoiceHeader, with the owner in the condition so that
 * another owner's invoice looks the same as a missing one. The row callback first takes the
 * columns as stored, then turns the four text codes into enums, and a failure of either step fails
 * the load.
 */
#include "db/repository/invoices/invoice_header.hpp"

#include "db/columns.hpp"
#include "db/repository/invoices/failure_context.hpp"
#include "db/repository/invoices/invoice_store.hpp"

namespace vestrano::db::invoices {

Result<std::optional<InvoiceHeader>> load_invoice_header(Connection& conn, std::int64_t owner,
                                                         std::int64_t invoice_id) {
  auto row = query_optional_row(
      conn,
      "SELECT id, credential_id, subject, invoice_type, ksef_number, invoice_number, issue_date, "
      "permanent_storage_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, "
      "status, status_message, session_reference_number, invoice_reference_number, invoice_hash, created_at, "
      "sent_at, settled_at, invoicing_date, acquisition_date, corrected_invoice_hash, upload_session_reference "
      "FROM ksef_invoice WHERE id = ?1 AND owner_id = ?2",
      {invoice_id, owner},
      [](const Row& r) -> Result<InvoiceHeader> {
        // The four codes are read into local strings because the header holds them as enums.
        InvoiceHeader out;
        std::string subject;
        std::string type;
        std::string mode;
        std::string status;
        // The targets are matched to the SELECT list by position, so a new column goes in at the
        // same place in both. The struct declares its fields in a slightly different order:
        // upload_session_reference is read last here.
        if (auto ok = read_columns(r, out.id, out.credential_id, subject, type, out.ksef_number, out.invoice_number,
                                   out.issue_date, out.permanent_storage_date, out.seller_identifier, out.net_minor,
                                   out.gross_minor, out.currency, out.vat_minor, mode, status, out.status_message,
                                   out.session_reference_number, out.invoice_reference_number, out.invoice_hash,
                                   out.created_at, out.sent_at, out.settled_at, out.invoicing_date,
                                   out.acquisition_date, out.corrected_invoice_hash, out.upload_session_reference);
            !ok)
          return fail(std::move(ok.error()));
        // A code that does not parse fails the load, so the defaults of the struct, such as Sales
        // or Draft, do not pass for stored values.
        auto parsed_subject = parse_invoice_subject_code(subject);
        if (!parsed_subject) return fail(std::move(parsed_subject.error()));
        auto parsed_type = parse_invoice_type_code(type);
        if (!parsed_type) return fail(std::move(parsed_type.error()));
        auto parsed_mode = parse_invoicing_mode(mode);
        if (!parsed_mode) return fail(std::move(parsed_mode.error()));
        auto parsed_status = parse_invoice_status(status);
        if (!parsed_status) return fail(std::move(parsed_status.error()));
        out.subject = *parsed_subject;
        out.invoice_type = *parsed_type;
        out.invoicing_mode = *parsed_mode;
        out.status = *parsed_status;
        return out;
      },
      Caching::Cached);
  // A message failure keeps its own text here, while a database failure gets this step text put
  // over it.
  if (!row) return failed_in(std::move(row.error()), "odczyt nagłówka faktury");
  return row;
}

}  // namespace vestrano::db::invoices
