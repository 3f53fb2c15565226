#include "orchestrators/invoices/send_pending.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"

namespace vestrano::invoices {

namespace {

constexpr std::string_view kSendPendingTag = "invoices/send-pending";

struct NotSent {
  std::string message;
};
using InvoiceResult = std::variant<NotSent, ResolvedOutcome>;

struct Start {
  std::vector<db::invoices::UnsettledInvoiceRow> unsettled;
  std::uint32_t waiting = 0;
};

// What a run carries from step to step.
struct PendingRun {
  InvoiceSendServices& services;
  std::string tag;
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  SendProgress progress;
  records::SendPendingSummary summary;
  std::uint32_t processed = 0;
  std::uint32_t total = 0;
  std::uint32_t unwritten = 0;  // outcomes known but not written

  void report(std::uint32_t current) const {
    if (progress) progress(current, total);
  }
  void report() const { report(processed); }
};

// Reads the session's status until KSeF finished it or counted every
// invoice, at most 30 times; a failed read only ends the waiting.
Task<void> poll_session(const ksef::KsefApiClient& client, const std::string& session) {
  for (int read = 1; read <= kSessionStatusReads; ++read) {
    if (read > 1) co_await pause_for(client.poll_interval);
    auto status = co_await ksef::get_ksef_session_status(client, session);
    if (!status) {
      report_error_line("ksef", fmt::format("sesja {}: odczyt stanu sesji: {}", session, status.error().display()));
      co_return;
    }
    if (status->status.code < 100 || status->status.code > 199) co_return;
    const int done = status->successfulInvoiceCount.value_or(0) + status->failedInvoiceCount.value_or(0);
    if (status->invoiceCount && *status->invoiceCount > 0 && done >= *status->invoiceCount) co_return;
  }
}

// The account checked, the unsettled rows and the number of waiting ones.
Task<Expected<Start, std::string>> start_run(PendingRun& run, bool with_waiting) {
  auto start_work = [owner = run.owner, account_id = run.account_id, generation = run.services.generation,
                     with_waiting](db::Connection& conn) -> Result<Start> {
    auto accounts = db::invoices::load_ksef_accounts(conn, owner);
    if (!accounts) return fail(std::move(accounts.error()));
    if (std::none_of(accounts->begin(), accounts->end(), [&](const auto& a) { return a.id == account_id; }))
      return fail(err::code_error(err::integration_unknown_account));
    Start start;
    auto unsettled = db::invoices::load_unsettled_invoices(conn, owner, account_id, generation);
    if (!unsettled) return fail(std::move(unsettled.error()));
    start.unsettled = std::move(*unsettled);
    if (with_waiting) {
      auto waiting = db::invoices::count_pending_invoices(conn, owner, account_id, generation);
      if (!waiting) return fail(std::move(waiting.error()));
      start.waiting = *waiting;
    }
    return start;
  };
  co_return co_await run_database_step(run.services, run.tag, std::move(start_work));
}

// Writes one outcome through the transitions and counts it in the summary.
Task<void> record_outcome(PendingRun& run, std::int64_t id, const std::string& number, const ResolvedOutcome& resolved) {
  auto apply = [owner = run.owner, id, resolved](db::Connection& conn) {
    return apply_ksef_invoice_outcome(conn, owner, id, resolved.refs, resolved.outcome, whole_seconds_text(now_utc()));
  };
  auto applied = co_await run_database_step(run.services, run.tag, std::move(apply));
  if (!applied) {
    // The row keeps what the send recorded; the next run settles it.
    run.summary.failed.push_back({number, applied.error()});
    ++run.unwritten;
  } else if (auto refused = refusal_text(resolved.outcome)) {
    run.summary.failed.push_back({number, *refused});
  } else {
    ++run.summary.sent;
  }
}

// Settles one unsettled row with its session's list (when it could be
// read). Gives false when the upload was not in the session: the row waits
// to be sent again and is not counted yet.
Task<bool> settle_one(PendingRun& run, const ksef::KsefApiClient& client, const db::invoices::UnsettledInvoiceRow& row,
                      const ksef::KsefClientResult<ksef::KsefSessionInvoiceList>& listed) {
  SendReferences refs = row.refs;
  std::optional<ksef::KsefSessionInvoiceStatusResponse> entry;
  if (refs.invoice_reference_number.empty()) {
    if (!listed) {
      run.summary.failed.push_back({row.invoice_number, listed.error().user_text()});
      co_return true;
    }
    auto found = find_recorded_upload(*listed, refs);
    if (!found) {
      // The row keeps its recorded upload for a later list to settle.
      run.summary.failed.push_back({row.invoice_number, found.error()});
      co_return true;
    }
    entry = std::move(*found);
    if (!entry) {
      // KSeF never got the upload: the record of it goes and the invoice
      // is sent like any waiting one.
      auto forget = [owner = run.owner, id = row.id, session = refs.session_reference_number](db::Connection& conn) {
        return db::invoices::forget_invoice_upload(conn, owner, id, session);
      };
      auto forgotten = co_await run_database_step(run.services, run.tag, std::move(forget));
      if (!forgotten) {
        run.summary.failed.push_back({row.invoice_number, forgotten.error()});
        co_return true;
      }
      report_error_line("faktury", fmt::format("faktura {}: sesja {} nie zna jej wysyłki — faktura czeka na wysłanie",
                                               row.id, refs.session_reference_number));
      co_return false;
    }
    refs.invoice_reference_number = entry->referenceNumber;
    report_error_line("faktury", fmt::format("faktura {}: wysyłka odnaleziona w sesji {} jako {}", row.id,
                                             refs.session_reference_number, refs.invoice_reference_number));
    // Kept at once: a run cut off while waiting for the outcome leaves the
    // references for the next one.
    auto record = [owner = run.owner, id = row.id, refs](db::Connection& conn) {
      return db::invoices::mark_invoice_processing(conn, owner, id, refs, std::nullopt, whole_seconds_text(now_utc()));
    };
    auto recorded = co_await run_database_step(run.services, run.tag, std::move(record));
    if (!recorded) {
      run.summary.failed.push_back({row.invoice_number, recorded.error()});
      co_return true;
    }
  } else if (listed) {
    for (const auto& e : listed->invoices)
      if (e.referenceNumber == refs.invoice_reference_number) entry = e;
  }
  ResolvedOutcome resolved;
  if (entry && !ksef::is_ksef_invoice_processing(*entry)) {
    resolved = co_await resolve_ksef_invoice_outcome(client, refs, entry);
  } else {
    resolved = co_await await_ksef_invoice_outcome(client, refs);
  }
  co_await record_outcome(run, row.id, row.invoice_number, resolved);
  co_return true;
}

// The unsettled rows, one session list per session. Gives how many went
// back to waiting.
Task<std::uint32_t> settle_unsettled(PendingRun& run, const ksef::KsefApiClient& client,
                                     const std::vector<db::invoices::UnsettledInvoiceRow>& rows) {
  std::uint32_t back_to_waiting = 0;
  for (std::size_t first = 0; first < rows.size();) {
    const std::string session = rows[first].refs.session_reference_number;
    std::size_t end = first;
    while (end < rows.size() && rows[end].refs.session_reference_number == session) ++end;
    auto listed = co_await ksef::list_all_ksef_session_invoices(client, session);
    if (!listed)
      report_error_line("ksef", fmt::format("sesja {}: odczyt faktur sesji: {}", session, listed.error().display()));
    for (std::size_t i = first; i < end; ++i) {
      const bool counted = co_await settle_one(run, client, rows[i], listed);
      if (!counted) {
        ++back_to_waiting;
        continue;
      }
      ++run.processed;
      run.report();
    }
    first = end;
  }
  co_return back_to_waiting;
}

// The waiting invoices, page by page; nothing more than `run.total`.
Task<Expected<void, std::string>> send_waiting(PendingRun& run, const ksef::KsefApiClient& client) {
  auto& services = run.services;
  const std::string& tag = run.tag;
  const std::int64_t owner = run.owner;
  std::int64_t cursor = 0;
  while (run.processed < run.total) {
    const std::uint32_t limit = std::min<std::uint32_t>(kInvoicesPerSession, run.total - run.processed);
    auto page_work = [owner, account_id = run.account_id, cursor, limit,
                      generation = services.generation](db::Connection& conn) {
      return db::invoices::load_pending_invoices_page(conn, owner, account_id, cursor, limit, generation);
    };
    auto page = co_await run_database_step(services, tag, std::move(page_work));
    if (!page) co_return std::unexpected(std::move(page.error()));
    if (page->empty()) break;
    cursor = page->back().id;

    std::vector<const db::invoices::PendingInvoiceRow*> rows;
    std::vector<ksef::KsefPendingInvoice> sendable;
    for (auto& row : *page) {
      if (!row.xml) {
        run.summary.failed.push_back({row.invoice_number,
                                      db::map_db_task_error(tag, AppError::fixed(fmt::format(
                                                                     "faktura {} czeka na wysłanie bez XML-a", row.id)))});
        continue;
      }
      rows.push_back(&row);
      sendable.push_back({*row.xml, row.invoice_type, row.invoicing_mode == db::InvoicingMode::Offline});
    }
    const auto base = static_cast<std::uint32_t>(run.processed + page->size() - sendable.size());
    std::vector<std::optional<InvoiceResult>> results(sendable.size());

    if (!sendable.empty()) {
      auto certificates = co_await ksef::get_ksef_public_key_certificates(client);
      if (!certificates) co_return std::unexpected(certificates.error().user_text());
      std::uint32_t done_in_batch = 0;
      bool any_outcome = false;
      for (const auto& group : ksef::group_invoices_by_form_code(sendable)) {
        auto group_failed = [&](const std::string& message) {
          for (auto position : group.positions) results[position] = NotSent{message};
          done_in_batch += static_cast<std::uint32_t>(group.positions.size());
          run.report(base + done_in_batch);
        };
        auto prepared =
            ksef::prepare_ksef_online_session(*certificates, group.form_code, group.positions, sendable, client.now());
        if (!prepared) {
          if (!any_outcome) co_return std::unexpected(prepared.error().user_text());
          group_failed(prepared.error().user_text());
          continue;
        }
        auto opened = co_await ksef::open_ksef_online_session(client, prepared->open);
        if (!opened) {
          if (!any_outcome) co_return std::unexpected(opened.error().user_text());
          group_failed(opened.error().user_text());
          continue;
        }
        any_outcome = true;
        const std::string session = opened->referenceNumber;
        std::vector<std::optional<SendReferences>> sent(group.positions.size());
        for (std::size_t i = 0; i < group.positions.size(); ++i) {
          const auto position = group.positions[i];
          const std::int64_t id = rows[position]->id;
          auto& request = prepared->invoices[i].request;
          request.offlineMode = prepared->invoices[i].offline;
          // Recorded before the upload leaves: whatever happens to the reply,
          // the next run finds the invoice in this session by its hash.
          const SendReferences upload{session, std::string(), base64::encode(request.invoiceHash.bytes)};
          auto start_upload = [owner, id, upload, generation = services.generation](db::Connection& conn) {
            return db::invoices::mark_invoice_upload_started(conn, owner, id, upload.session_reference_number,
                                                             upload.invoice_hash, generation);
          };
          auto started = co_await run_database_step(services, tag, std::move(start_upload));
          if (!started || !*started) {
            results[position] = NotSent{started ? std::string(err::invoice_not_pending) : started.error()};
            run.report(base + done_in_batch + static_cast<std::uint32_t>(i + 1));
            continue;
          }
          if (services.reached) services.reached("upload recorded");
          auto uploaded = co_await ksef::send_ksef_invoice(client, session, request);
          if (!uploaded) {
            report_error_line("ksef", fmt::format("sesja {}: faktura {} z paczki niewysłana: {}", session, i + 1,
                                                  uploaded.error().display()));
            results[position] = NotSent{uploaded.error().user_text()};
            // KSeF may have taken it all the same: the upload stays recorded
            // for the next run to look for, no longer under way.
            auto end_upload = [owner, id](db::Connection& conn) {
              return db::invoices::end_invoice_upload(conn, owner, id);
            };
            auto ended = co_await run_database_step(services, tag, std::move(end_upload));
            (void)ended;  // a failure was reported by the step; the row keeps its recorded upload
          } else {
            if (services.reached) services.reached("sent");
            SendReferences refs{session, uploaded->referenceNumber, upload.invoice_hash};
            // Recorded before the next upload: a run cut off from here on
            // leaves this invoice with the references its status needs.
            auto record = [owner, id, refs](db::Connection& conn) {
              return db::invoices::mark_invoice_processing(conn, owner, id, refs, std::nullopt,
                                                           whole_seconds_text(now_utc()));
            };
            auto recorded = co_await run_database_step(services, tag, std::move(record));
            if (!recorded)
              report_error_line("faktury", fmt::format("faktura {} wysłana w sesji {}: nie zapisano wysłania: {}", id,
                                                       session, recorded.error()));
            sent[i] = std::move(refs);
          }
          run.report(base + done_in_batch + static_cast<std::uint32_t>(i + 1));
        }
        auto closed = co_await ksef::close_ksef_online_session(client, session);
        if (!closed)
          report_error_line("ksef", fmt::format("sesja {}: nie zamknięto: {}", session, closed.error().display()));
        done_in_batch += static_cast<std::uint32_t>(group.positions.size());
        if (std::none_of(sent.begin(), sent.end(), [](const auto& s) { return s.has_value(); })) continue;

        co_await poll_session(client, session);
        auto listed = co_await ksef::list_all_ksef_session_invoices(client, session);
        if (!listed)
          report_error_line("ksef", fmt::format("sesja {}: odczyt faktur sesji: {}", session, listed.error().display()));
        for (std::size_t i = 0; i < group.positions.size(); ++i) {
          if (!sent[i]) continue;
          std::optional<ksef::KsefSessionInvoiceStatusResponse> entry;
          if (listed)
            for (const auto& e : listed->invoices)
              if (e.referenceNumber == sent[i]->invoice_reference_number) entry = e;
          auto resolved = co_await resolve_ksef_invoice_outcome(client, *sent[i], entry);
          results[group.positions[i]] = std::move(resolved);
        }
      }
    }

    if (services.reached) services.reached("outcome");
    for (std::size_t position = 0; position < results.size(); ++position) {
      const auto& row = *rows[position];
      if (!results[position]) continue;
      if (auto* not_sent = std::get_if<NotSent>(&*results[position])) {
        run.summary.failed.push_back({row.invoice_number, not_sent->message});
        continue;
      }
      co_await record_outcome(run, row.id, row.invoice_number, std::get<ResolvedOutcome>(*results[position]));
    }
    run.processed += static_cast<std::uint32_t>(page->size());
    run.report();
  }
  co_return Expected<void, std::string>{};
}

// The online issues a run that stopped left before their upload go back to
// pending with the reason, for the seller to see and to send with the
// pending invoices; nothing is uploaded here.
Task<Expected<void, std::string>> return_cut_off_issues(PendingRun& run) {
  auto work = [owner = run.owner, account_id = run.account_id, generation = run.services.generation](
                  db::Connection& conn) {
    return db::invoices::return_cut_off_issues_to_pending(conn, owner, account_id, generation,
                                                           err::invoice_issue_cut_off);
  };
  auto returned = co_await run_database_step(run.services, run.tag, std::move(work));
  if (!returned) co_return std::unexpected(std::move(returned.error()));
  for (const auto& number : *returned)
    report_error_line("faktury", fmt::format("faktura {}: wystawianie przerwane przed wysłaniem do KSeF — faktura "
                                             "czeka na wysłanie",
                                             number));
  co_return Expected<void, std::string>{};
}

Task<Expected<records::SendPendingSummary, std::string>> run_pending(InvoiceSendServices& services, std::int64_t owner,
                                                                     std::int64_t account_id, SendProgress progress,
                                                                     bool with_waiting) {
  PendingRun run{services, std::string(kSendPendingTag), owner, account_id, std::move(progress), {}, 0, 0};
  auto started = co_await start_run(run, with_waiting);
  if (!started) co_return std::unexpected(std::move(started.error()));
  if (!with_waiting) {
    auto returned = co_await return_cut_off_issues(run);
    if (!returned) co_return std::unexpected(std::move(returned.error()));
  }
  run.total = static_cast<std::uint32_t>(started->unsettled.size()) + started->waiting;
  run.report();
  if (run.total == 0) co_return run.summary;
  auto client = services.client_for(owner, account_id);
  if (!client) co_return std::unexpected(client.error().user_text());

  const auto back_to_waiting = co_await settle_unsettled(run, *client, started->unsettled);
  if (!with_waiting) {
    // Those go out with the next sending of pending invoices.
    run.processed += back_to_waiting;
    run.report();
    co_return run.summary;
  }
  auto sent = co_await send_waiting(run, *client);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  co_return run.summary;
}

}  // namespace

Task<Expected<records::SendPendingSummary, std::string>> send_pending_ksef_invoices(InvoiceSendServices& services,
                                                                                    std::int64_t owner,
                                                                                    std::int64_t account_id,
                                                                                    SendProgress progress) {
  co_return co_await run_pending(services, owner, account_id, std::move(progress), true);
}

Task<Expected<bool, std::string>> settle_recorded_upload(InvoiceSendServices& services, std::int64_t owner,
                                                        std::int64_t account_id, std::int64_t invoice_id,
                                                        std::string tag) {
  PendingRun run{services, std::move(tag), owner, account_id, {}, {}, 0, 1};
  auto load = [owner, account_id, generation = services.generation](db::Connection& conn) {
    return db::invoices::load_unsettled_invoices(conn, owner, account_id, generation);
  };
  auto unsettled = co_await run_database_step(services, run.tag, std::move(load));
  if (!unsettled) co_return std::unexpected(std::move(unsettled.error()));
  const auto row = std::find_if(unsettled->begin(), unsettled->end(), [&](const db::invoices::UnsettledInvoiceRow& r) {
    return r.id == invoice_id && r.refs.invoice_reference_number.empty();
  });
  if (row == unsettled->end()) co_return false;
  auto client = services.client_for(owner, account_id);
  if (!client) co_return std::unexpected(client.error().user_text());
  const std::string& session = row->refs.session_reference_number;
  auto listed = co_await ksef::list_all_ksef_session_invoices(*client, session);
  if (!listed) {
    report_error_line("faktury", fmt::format("faktura {}: odczyt faktur sesji {} jej wcześniejszej wysyłki: {} — "
                                             "nic nie wysłano",
                                             row->invoice_number, session, listed.error().display()));
    co_return std::unexpected(std::string(err::invoice_send_unconfirmed));
  }
  if (auto found = find_recorded_upload(*listed, row->refs); !found) {
    report_error_line("faktury", fmt::format("faktura {}: sesja {} jej wcześniejszej wysyłki nie podała całej listy "
                                             "faktur — nic nie wysłano",
                                             row->invoice_number, session));
    co_return std::unexpected(std::move(found.error()));
  }
  if (!co_await settle_one(run, *client, *row, listed)) co_return false;
  // A refusal is the invoice's outcome, as a send's is; one not written is the answer.
  if (run.unwritten > 0) co_return std::unexpected(run.summary.failed.back().message);
  co_return true;
}

Task<Expected<records::SendPendingSummary, std::string>> settle_unsettled_ksef_invoices(InvoiceSendServices& services,
                                                                                        std::int64_t owner,
                                                                                        std::int64_t account_id,
                                                                                        SendProgress progress) {
  co_return co_await run_pending(services, owner, account_id, std::move(progress), false);
}

}  // namespace vestrano::invoices
