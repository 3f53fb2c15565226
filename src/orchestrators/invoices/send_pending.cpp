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
  std::uint32_t total = 0;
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

}  // namespace

Task<Expected<records::SendPendingSummary, std::string>> send_pending_ksef_invoices(
    InvoiceSendServices& services, std::int64_t owner, std::int64_t account_id, std::string stale_before,
    SendProgress progress) {
  const std::string tag(kSendPendingTag);
  auto report = [&](std::uint32_t current, std::uint32_t total) {
    if (progress) progress(current, total);
  };
  auto start_work = [owner, account_id, stale_before](db::Connection& conn) -> Result<Start> {
    auto accounts = db::invoices::load_ksef_accounts(conn, owner);
    if (!accounts) return fail(std::move(accounts.error()));
    if (std::none_of(accounts->begin(), accounts->end(), [&](const auto& a) { return a.id == account_id; }))
      return fail(err::code_error(err::integration_unknown_account));
    auto total = db::invoices::count_pending_invoices(conn, owner, account_id, stale_before);
    if (!total) return fail(std::move(total.error()));
    return Start{*total};
  };
  auto started = co_await run_database_step(services, tag, std::move(start_work));
  if (!started) co_return std::unexpected(std::move(started.error()));
  const std::uint32_t total = started->total;
  report(0, total);
  records::SendPendingSummary summary;
  if (total == 0) co_return summary;
  auto client = services.client_for(account_id);
  if (!client) co_return std::unexpected(client.error().user_text());

  std::uint32_t processed = 0;
  std::int64_t cursor = 0;
  while (processed < total) {
    const std::uint32_t limit = std::min<std::uint32_t>(kInvoicesPerSession, total - processed);
    auto page_work = [owner, account_id, cursor, limit, stale_before](db::Connection& conn) {
      return db::invoices::load_pending_invoices_page(conn, owner, account_id, cursor, limit, stale_before);
    };
    auto page = co_await run_database_step(services, tag, std::move(page_work));
    if (!page) co_return std::unexpected(std::move(page.error()));
    if (page->empty()) break;
    cursor = page->back().id;

    std::vector<const db::invoices::PendingInvoiceRow*> rows;
    std::vector<ksef::KsefPendingInvoice> sendable;
    for (auto& row : *page) {
      if (!row.xml) {
        summary.failed.push_back({row.invoice_number,
                                  db::map_db_task_error(tag, AppError::fixed(fmt::format(
                                                                 "faktura {} czeka na wysłanie bez XML-a", row.id)))});
        continue;
      }
      rows.push_back(&row);
      sendable.push_back({*row.xml, row.invoice_type, row.invoicing_mode == db::InvoicingMode::Offline});
    }
    const auto base = static_cast<std::uint32_t>(processed + page->size() - sendable.size());
    std::vector<std::optional<InvoiceResult>> results(sendable.size());

    if (!sendable.empty()) {
      auto certificates = co_await ksef::get_ksef_public_key_certificates(*client);
      if (!certificates) co_return std::unexpected(certificates.error().user_text());
      std::uint32_t done_in_batch = 0;
      bool any_outcome = false;
      for (const auto& group : ksef::group_invoices_by_form_code(sendable)) {
        auto group_failed = [&](const std::string& message) {
          for (auto position : group.positions) results[position] = NotSent{message};
          done_in_batch += static_cast<std::uint32_t>(group.positions.size());
          report(base + done_in_batch, total);
        };
        auto prepared =
            ksef::prepare_ksef_online_session(*certificates, group.form_code, group.positions, sendable, client->now());
        if (!prepared) {
          if (!any_outcome) co_return std::unexpected(prepared.error().user_text());
          group_failed(prepared.error().user_text());
          continue;
        }
        auto opened = co_await ksef::open_ksef_online_session(*client, prepared->open);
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
          auto& request = prepared->invoices[i].request;
          request.offlineMode = prepared->invoices[i].offline;
          auto uploaded = co_await ksef::send_ksef_invoice(*client, session, request);
          if (!uploaded) {
            report_error_line("ksef", fmt::format("sesja {}: faktura {} z paczki niewysłana: {}", session, i + 1,
                                                  uploaded.error().display()));
            results[position] = NotSent{uploaded.error().user_text()};
          } else {
            if (services.reached) services.reached("sent");
            SendReferences refs{session, uploaded->referenceNumber, base64::encode(request.invoiceHash.bytes)};
            // Recorded before the next upload: a run cut off from here on
            // leaves this invoice with the references its status check needs.
            auto record = [owner, id = rows[position]->id, refs](db::Connection& conn) {
              return db::invoices::mark_invoice_processing(conn, owner, id, refs, std::nullopt,
                                                           whole_seconds_text(now_utc()));
            };
            auto recorded = co_await run_database_step(services, tag, std::move(record));
            if (!recorded)
              report_error_line("faktury", fmt::format("faktura {} wysłana w sesji {}: nie zapisano wysłania: {}",
                                                       rows[position]->id, session, recorded.error()));
            sent[i] = std::move(refs);
          }
          report(base + done_in_batch + static_cast<std::uint32_t>(i + 1), total);
        }
        auto closed = co_await ksef::close_ksef_online_session(*client, session);
        if (!closed)
          report_error_line("ksef", fmt::format("sesja {}: nie zamknięto: {}", session, closed.error().display()));
        done_in_batch += static_cast<std::uint32_t>(group.positions.size());
        if (std::none_of(sent.begin(), sent.end(), [](const auto& s) { return s.has_value(); })) continue;

        co_await poll_session(*client, session);
        const std::optional<int> page_size = 1000;
        auto listed = co_await ksef::list_ksef_session_invoices(*client, session, page_size);
        if (!listed)
          report_error_line("ksef", fmt::format("sesja {}: odczyt faktur sesji: {}", session, listed.error().display()));
        for (std::size_t i = 0; i < group.positions.size(); ++i) {
          if (!sent[i]) continue;
          std::optional<ksef::KsefSessionInvoiceStatusResponse> entry;
          if (listed)
            for (const auto& e : listed->invoices)
              if (e.referenceNumber == sent[i]->invoice_reference_number) entry = e;
          auto resolved = co_await resolve_ksef_invoice_outcome(*client, *sent[i], entry);
          results[group.positions[i]] = std::move(resolved);
        }
      }
    }

    if (services.reached) services.reached("outcome");
    for (std::size_t position = 0; position < results.size(); ++position) {
      const auto& row = *rows[position];
      if (!results[position]) continue;
      if (auto* not_sent = std::get_if<NotSent>(&*results[position])) {
        summary.failed.push_back({row.invoice_number, not_sent->message});
        continue;
      }
      const auto& resolved = std::get<ResolvedOutcome>(*results[position]);
      auto apply = [owner, id = row.id, resolved](db::Connection& conn) {
        return apply_ksef_invoice_outcome(conn, owner, id, resolved.refs, resolved.outcome,
                                          whole_seconds_text(now_utc()));
      };
      auto applied = co_await run_database_step(services, tag, std::move(apply));
      if (!applied) {
        // The row keeps what the send recorded; the next status check or run
        // settles it.
        summary.failed.push_back({row.invoice_number, applied.error()});
        continue;
      }
      if (auto refused = refusal_text(resolved.outcome)) {
        summary.failed.push_back({row.invoice_number, *refused});
      } else {
        ++summary.sent;
      }
    }
    processed += static_cast<std::uint32_t>(page->size());
    report(processed, total);
  }
  co_return summary;
}

}  // namespace vestrano::invoices
