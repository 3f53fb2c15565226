#include "orchestrators/invoices/online_issue.hpp"

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/issued_invoices.hpp"
#include "orchestrators/invoices/send_pending.hpp"

namespace vestrano::invoices {

namespace {

constexpr std::string_view kOnlineTag = "invoices/online";

void reach(const InvoiceSendServices& services, std::string_view point) {
  if (services.reached) services.reached(point);
}

struct SentInvoice {
  std::int64_t owner = 0;
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  ksef::KsefPendingInvoice document;
  std::int64_t account_id = 0;
};

// The send of a stored row and what follows it: the upload recorded before
// it leaves, the send recorded as "processing" with its references at once,
// then the outcome awaited and written. Gives the outcome, or the failure of
// the send. `issued_here`: the row was stored for this send; a refusal
// removes it, and so does a failure before the upload left (nothing reached
// KSeF: the number is free again and the failure is the answer). A failure
// once the upload left makes it pending, keeping the recorded upload (KSeF
// may hold it: the next sending looks for it in its session first), and
// answers "err_invoice_send_unconfirmed"; so does it for a stored row, which
// the recorded upload made pending if it was a draft.
Task<Expected<ksef::KsefInvoiceOutcome, std::string>> send_row(InvoiceSendServices& services, const SentInvoice& row,
                                                              std::string tag, bool issued_here) {
  auto client = services.client_for(row.owner, row.account_id);
  const RecordUpload record_upload = [&services, tag, owner = row.owner, id = row.invoice_id](const SendReferences& upload) {
    auto work = [owner, id, upload, generation = services.generation, reached = services.reached](db::Connection& conn) {
      auto started = db::invoices::mark_invoice_upload_started(conn, owner, id, upload.session_reference_number,
                                                               upload.invoice_hash, generation);
      if (started && *started && reached) reached("upload recorded");
      return started;
    };
    return run_database_step(services, tag, std::move(work));
  };
  OnlineSend attempt{std::nullopt, std::unexpected(std::string())};
  if (client) attempt = co_await send_in_online_session(*client, row.document, record_upload);
  else attempt.sent = std::unexpected(client.error().user_text());
  if (!attempt.sent) {
    const std::string failure = attempt.sent.error();
    const std::optional<SendReferences> upload = attempt.upload;
    auto back = [owner = row.owner, id = row.invoice_id, failure, upload, issued_here](db::Connection& conn) -> Result<bool> {
      if (issued_here && !upload) return db::invoices::delete_unsent_invoice(conn, owner, id);
      // The recorded upload (its session and hash) stays for the next
      // sending to look for; the row has no send references of its own.
      if (issued_here)
        return db::invoices::mark_invoice_interrupted(
            conn, owner, id, SendReferences{{}, {}, upload ? upload->invoice_hash : std::string()}, failure,
            whole_seconds_text(now_utc()));
      // A stored invoice keeps its status; an upload that left is no longer
      // under way, and stays recorded for the next sending to look for.
      if (upload) return db::invoices::end_invoice_upload(conn, owner, id);
      return false;
    };
    auto marked = co_await run_database_step(services, tag, std::move(back));
    (void)marked;  // a failure was reported by the step; the send failure is the answer
    if (upload) {
      report_error_line("faktury", fmt::format("faktura {}: wysyłka bez potwierdzenia KSeF ({}) — faktura czeka na "
                                               "wysłanie",
                                               row.invoice_number, failure));
      co_return std::unexpected(std::string(err::invoice_send_unconfirmed));
    }
    co_return std::unexpected(failure);
  }
  reach(services, "sent");
  const SendReferences refs = *attempt.sent;
  auto record = [owner = row.owner, id = row.invoice_id, refs, generation = services.generation](db::Connection& conn) {
    return db::invoices::mark_invoice_processing(conn, owner, id, refs, std::nullopt, whole_seconds_text(now_utc()),
                                                 generation);
  };
  auto recorded = co_await run_database_step(services, tag, std::move(record));
  if (!recorded)
    report_error_line("faktury", fmt::format("faktura {} wysłana w sesji {}: nie zapisano wysłania: {}", row.invoice_id,
                                             refs.session_reference_number, recorded.error()));

  auto resolved = co_await await_ksef_invoice_outcome(*client, refs);
  reach(services, "outcome");
  const auto refused = refusal_text(resolved.outcome);
  auto apply = [owner = row.owner, id = row.invoice_id, resolved, remove = issued_here && refused.has_value()](
                   db::Connection& conn) -> Result<bool> {
    if (remove) return db::invoices::delete_unsent_invoice(conn, owner, id);
    return apply_ksef_invoice_outcome(conn, owner, id, resolved.refs, resolved.outcome, whole_seconds_text(now_utc()));
  };
  auto applied = co_await run_database_step(services, tag, std::move(apply));
  if (!applied) {
    report_error_line("faktury", fmt::format("zapis faktury {} wysłanej do KSeF: {}", row.invoice_number,
                                             applied.error()));
    co_return std::unexpected(std::string(err::invoice_sent_not_saved));
  }
  co_return std::move(resolved.outcome);
}

// An invoice "processing" without the references of a send: an online issue
// stored for its send, whose upload's answer may be lost (the upload
// recorded) or that never got so far (a run that stopped, or one of this run
// still on its way). A recorded upload is looked for in its session by the
// document's hash: found, KSeF's word is written; the session not readable,
// the outcome stays unknown ("err_invoice_send_unconfirmed"). An issue that
// provably never reached KSeF goes back to pending with its reason and
// answers "err_invoice_issue_cut_off"; one that a send of this run holds
// answers "err_local_busy". Nothing is sent from here.
Task<Expected<void, std::string>> check_unsent_issue(InvoiceSendServices& services, std::int64_t owner,
                                                     const db::invoices::InvoiceHeader& h, std::int64_t invoice_id,
                                                     const std::string& tag) {
  if (h.upload_session_reference) {
    auto settled = co_await settle_recorded_upload(services, owner, h.credential_id, invoice_id, tag);
    if (!settled) co_return std::unexpected(std::move(settled.error()));
    if (*settled) co_return Expected<void, std::string>{};
  }
  auto back = [owner, invoice_id, generation = services.generation](db::Connection& conn) {
    return db::invoices::return_cut_off_issue_to_pending(conn, owner, invoice_id, generation,
                                                          err::invoice_issue_cut_off);
  };
  auto returned = co_await run_database_step(services, tag, std::move(back));
  if (!returned) co_return std::unexpected(std::move(returned.error()));
  if (!*returned) co_return std::unexpected(std::string(err::local_busy));
  report_error_line("faktury", fmt::format("faktura {}: wystawianie przerwane przed wysłaniem do KSeF — faktura "
                                           "czeka na wysłanie",
                                           h.invoice_number));
  co_return std::unexpected(std::string(err::invoice_issue_cut_off));
}

}  // namespace

std::string whole_seconds_text(UtcTime t) { return ksef::format_ksef_expiry(t); }

Task<Expected<std::int64_t, std::string>> issue_fa3_invoice_online(InvoiceSendServices& services,
                                                                   std::int64_t account_id,
                                                                   invoice_xml::drafts::InvoiceDraft draft,
                                                                   IssueTime now) {
  const std::string tag(kOnlineTag);
  struct Stored {
    std::int64_t owner;
    StoredForSending invoice;
  };
  auto store = [db = services.db, tag, account_id, draft = std::move(draft), now, generation = services.generation]() {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<Stored> {
      auto stored = store_fa3_invoice_for_sending(conn, owner, account_id, draft, now, generation);
      if (!stored) return fail(std::move(stored.error()));
      return Stored{owner, std::move(*stored)};
    });
  };
  auto stored = co_await run_blocking(services.runtime.blocking(), std::move(store));
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  reach(services, "row");

  SentInvoice row{stored->owner, stored->invoice.id, stored->invoice.invoice_number,
                  ksef::KsefPendingInvoice{std::move(stored->invoice.xml), stored->invoice.invoice_type, false},
                  account_id};
  auto outcome = co_await send_row(services, row, tag, true);
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  if (auto refused = refusal_text(*outcome)) co_return std::unexpected(std::move(*refused));
  co_return row.invoice_id;
}

Task<Expected<void, std::string>> send_stored_invoice(InvoiceSendServices& services, std::int64_t owner,
                                                      std::int64_t invoice_id, std::string tag) {
  struct Loaded {
    std::int64_t owner;
    db::invoices::InvoiceHeader header;
    std::string xml;
  };
  auto load = [owner, invoice_id](db::Connection& conn) -> Result<Loaded> {
    auto header = db::invoices::load_invoice_header(conn, owner, invoice_id);
    if (!header) return fail(std::move(header.error()));
    if (!*header) return fail(err::code_error(err::invoice_not_found));
    if ((*header)->status != db::InvoiceStatus::Draft && (*header)->status != db::InvoiceStatus::Pending)
      return fail(err::code_error(err::invoice_not_pending));
    auto xml = db::invoices::load_invoice_xml(conn, invoice_id, owner);
    if (!xml) return fail(std::move(xml.error()));
    if (!*xml) return fail(AppError::fixed(fmt::format("faktura {} czeka na wysłanie bez XML-a", invoice_id)));
    return Loaded{owner, std::move(**header), std::move(**xml)};
  };
  auto loaded = co_await run_database_step(services, tag, std::move(load));
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  const auto& h = loaded->header;
  // An earlier upload whose answer was lost is looked for in its session
  // first: KSeF may hold the invoice already.
  auto settled = co_await settle_recorded_upload(services, loaded->owner, h.credential_id, invoice_id, tag);
  if (!settled) co_return std::unexpected(std::move(settled.error()));
  if (*settled) co_return Expected<void, std::string>{};
  SentInvoice row{loaded->owner, invoice_id, h.invoice_number,
                  ksef::KsefPendingInvoice{std::move(loaded->xml), h.invoice_type,
                                           h.invoicing_mode == db::InvoicingMode::Offline},
                  h.credential_id};
  auto outcome = co_await send_row(services, row, tag, false);
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_return Expected<void, std::string>{};
}

Task<Expected<void, std::string>> check_invoice_status(InvoiceSendServices& services, std::int64_t invoice_id,
                                                       std::string tag) {
  struct Loaded {
    std::int64_t owner;
    db::invoices::InvoiceHeader header;
  };
  auto load = [db = services.db, tag, invoice_id]() {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<Loaded> {
      auto header = db::invoices::load_invoice_header(conn, owner, invoice_id);
      if (!header) return fail(std::move(header.error()));
      if (!*header) return fail(err::code_error(err::invoice_not_found));
      return Loaded{owner, std::move(**header)};
    });
  };
  auto loaded = co_await run_blocking(services.runtime.blocking(), std::move(load));
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  const auto& h = loaded->header;
  if (h.status != db::InvoiceStatus::Processing) co_return Expected<void, std::string>{};
  if (!h.session_reference_number || !h.invoice_reference_number)
    co_return co_await check_unsent_issue(services, loaded->owner, h, invoice_id, tag);
  auto client = services.client_for(loaded->owner, h.credential_id);
  if (!client) co_return std::unexpected(client.error().user_text());
  const std::string session = *h.session_reference_number;
  const std::string reference = *h.invoice_reference_number;
  auto status = co_await ksef::get_ksef_session_invoice_status(*client, session, reference);
  if (!status) co_return std::unexpected(status.error().user_text());
  const SendReferences refs{session, reference, base64::encode(status->invoiceHash.bytes)};
  const std::optional<ksef::KsefSessionInvoiceStatusResponse> entry = std::move(*status);
  auto resolved = co_await resolve_ksef_invoice_outcome(*client, refs, entry);
  auto apply = [owner = loaded->owner, invoice_id, resolved](db::Connection& conn) {
    return apply_ksef_invoice_outcome(conn, owner, invoice_id, resolved.refs, resolved.outcome,
                                      whole_seconds_text(now_utc()));
  };
  auto applied = co_await run_database_step(services, tag, std::move(apply));
  if (!applied) co_return std::unexpected(std::move(applied.error()));
  co_return Expected<void, std::string>{};
}

namespace {

struct LoadedHeader {
  std::int64_t owner = 0;
  db::invoices::InvoiceHeader header;
  std::optional<std::string> xml;
};

Task<Expected<LoadedHeader, std::string>> load_header(InvoiceSendServices& services, std::int64_t invoice_id,
                                                      const std::string& tag, bool with_document) {
  auto load = [db = services.db, tag, invoice_id, with_document]() {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<LoadedHeader> {
      auto header = db::invoices::load_invoice_header(conn, owner, invoice_id);
      if (!header) return fail(std::move(header.error()));
      if (!*header) return fail(err::code_error(err::invoice_not_found));
      LoadedHeader loaded{owner, std::move(**header), std::nullopt};
      if (with_document) {
        auto xml = db::invoices::load_invoice_xml(conn, invoice_id, owner);
        if (!xml) return fail(std::move(xml.error()));
        loaded.xml = std::move(*xml);
      }
      return loaded;
    });
  };
  co_return co_await run_blocking(services.runtime.blocking(), std::move(load));
}

}  // namespace

Task<Expected<std::pair<std::string, std::string>, std::string>> fetch_invoice_upo(InvoiceSendServices& services,
                                                                                   std::int64_t invoice_id,
                                                                                   std::string tag) {
  auto loaded = co_await load_header(services, invoice_id, tag, false);
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  const auto& h = loaded->header;
  // An invoice the list settled after its upload's answer was lost knows the
  // upload's session and its KSeF number, not its reference in the session:
  // its UPO is asked for by the number.
  if (!h.session_reference_number && h.upload_session_reference && h.ksef_number &&
      h.status == db::InvoiceStatus::Accepted) {
    auto client = services.client_for(loaded->owner, h.credential_id);
    if (!client) co_return std::unexpected(client.error().user_text());
    auto upo = co_await ksef::download_ksef_invoice_upo(*client, *h.upload_session_reference, *h.ksef_number);
    if (!upo) co_return std::unexpected(upo.error().user_text());
    co_return std::pair{h.invoice_number, std::move(*upo)};
  }
  if (!h.session_reference_number || !h.invoice_reference_number)
    co_return std::unexpected(std::string(err::invoice_no_upo));
  auto client = services.client_for(loaded->owner, h.credential_id);
  if (!client) co_return std::unexpected(client.error().user_text());
  const std::string session = *h.session_reference_number;
  const std::string reference = *h.invoice_reference_number;
  auto status = co_await ksef::get_ksef_session_invoice_status(*client, session, reference);
  if (!status) co_return std::unexpected(status.error().user_text());
  if (!status->ksefNumber || status->ksefNumber->empty())
    co_return std::unexpected(std::string(err::invoice_no_ksef_number));
  const std::string ksef_number = *status->ksefNumber;
  auto upo = co_await ksef::download_ksef_invoice_upo(*client, session, ksef_number);
  if (!upo) co_return std::unexpected(upo.error().user_text());
  co_return std::pair{h.invoice_number, std::move(*upo)};
}

Task<Expected<std::pair<std::string, std::string>, std::string>> fetch_invoice_document(
    InvoiceSendServices& services, std::int64_t invoice_id, std::string tag) {
  auto loaded = co_await load_header(services, invoice_id, tag, true);
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  const auto& h = loaded->header;
  if (loaded->xml) co_return std::pair{h.invoice_number, std::move(*loaded->xml)};
  if (!h.ksef_number) co_return std::unexpected(std::string(err::invoice_no_ksef_number));
  auto client = services.client_for(loaded->owner, h.credential_id);
  if (!client) co_return std::unexpected(client.error().user_text());
  const std::string ksef_number = *h.ksef_number;
  auto xml = co_await ksef::download_ksef_invoice_xml(*client, ksef_number);
  if (!xml) co_return std::unexpected(xml.error().user_text());
  co_return std::pair{h.invoice_number, std::move(*xml)};
}

std::string sanitize_invoice_file_name(std::string_view number) {
  std::string out;
  for (std::size_t i = 0; i < number.size();) {
    const unsigned char c = static_cast<unsigned char>(number[i]);
    // U+0080..U+009F are two bytes in UTF-8: C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < number.size() && static_cast<unsigned char>(number[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(number[i + 1]) >= 0x80) {
      out += '_';
      i += 2;
      continue;
    }
    const bool refused = c < 0x20 || c == 0x7F || std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) !=
                                                     std::string_view::npos;
    out += refused ? '_' : static_cast<char>(c);
    ++i;
  }
  // Blanks and trailing full stops go together: " . . " leaves nothing.
  const auto first = out.find_first_not_of(" \t\n\r\v\f");
  if (first == std::string::npos) return "faktura";
  out.erase(0, first);
  while (!out.empty() && (out.back() == '.' || std::string_view(" \t\n\r\v\f").find(out.back()) != std::string_view::npos))
    out.pop_back();
  return out.empty() ? "faktura" : out;
}

}  // namespace vestrano::invoices
