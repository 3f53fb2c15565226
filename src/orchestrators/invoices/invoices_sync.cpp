#include "orchestrators/invoices/invoices_sync.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "orchestrators/invoices/order_draft.hpp"

namespace vestrano::invoices {

namespace {

constexpr std::string_view kSyncTag = "invoices/sync";
constexpr double kLargestExact = 9007199254740991.0;

UtcTime history_floor() { return *parse_rfc3339("2022-01-01T00:00:00Z"); }

std::optional<UtcTime> cursor_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // A plain date is no cursor: a date-time is required.
  if (text->find_first_of("Tt ") == std::string::npos) return std::nullopt;
  return parse_rfc3339(*text);
}

// Plain decimal notation, never an exponent: 1e17 is 1 and 17 zeros.
std::string plain_decimal(double amount) {
  if (!std::isfinite(amount)) return fmt::format("{}", amount);
  if (std::trunc(amount) == amount) return fmt::format("{:.0f}", amount);
  std::string text = fmt::format("{}", amount);
  if (text.find_first_of("eE") == std::string::npos) return text;
  text = fmt::format("{:.20f}", amount);
  while (text.back() == '0') text.pop_back();
  return text;
}

std::int64_t metadata_minor_units(double amount, int digits) {
  const double factor = std::pow(10.0, digits);
  double m = std::round(amount * factor);  // halves away from zero
  if (std::isnan(m) || std::fabs(m) > kLargestExact) {
    report_error_line("faktury", fmt::format("kwota {} poza zakresem — obcięta", plain_decimal(amount)));
    if (std::isnan(m)) m = 0;
    m = std::clamp(m, -kLargestExact, kLargestExact);
  }
  return static_cast<std::int64_t>(m);
}

struct WindowResult {
  std::vector<db::invoices::KsefSyncedInvoice> records;
  UtcTime cursor{};
  int pages = 0;
  bool complete = true;
};

struct SubjectQuery {
  ksef::KsefSubjectType type;
  db::InvoiceSubject subject;
};
constexpr SubjectQuery kSubjects[] = {
    {ksef::KsefSubjectType::Subject1, db::InvoiceSubject::Sales},
    {ksef::KsefSubjectType::Subject2, db::InvoiceSubject::Purchases},
    {ksef::KsefSubjectType::Subject3, db::InvoiceSubject::Other},
    {ksef::KsefSubjectType::SubjectAuthorized, db::InvoiceSubject::Other},
};

struct RunCounters {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};

Task<Expected<WindowResult, std::string>> query_window(const ksef::KsefApiClient& client, const SyncWindow& window,
                                                       int pages_per_subject, RunCounters& counters,
                                                       const SyncProgress& progress) {
  WindowResult result;
  std::set<std::string> seen;
  std::optional<UtcTime> running;
  const bool forward = window.kind == SyncWindowKind::Forward;
  for (const auto& query : kSubjects) {
    std::vector<ksef::KsefInvoiceMetadata> items;
    std::optional<UtcTime> high_water;
    bool stopped = false;
    const int limit = std::max(pages_per_subject, 1);
    ksef::KsefQueryFilters filters;
    filters.subjectType = query.type;
    filters.dateRange.dateType = ksef::KsefDateType::PermanentStorage;
    filters.dateRange.from = ksef::ksef_date_time(window.from);
    if (window.to) filters.dateRange.to = ksef::ksef_date_time(*window.to);
    filters.dateRange.restrictToPermanentStorageHwmDate = true;
    for (int page = 0; page < limit; ++page) {
      const ksef::KsefMetadataPage request{std::string(forward ? "Asc" : "Desc"), page, kSyncPageSize};
      auto answer = co_await ksef::query_ksef_invoice_metadata(client, filters, request);
      if (!answer) co_return std::unexpected(answer.error().user_text());
      ++result.pages;
      if (auto* hwm = answer->permanentStorageHwmDate.get()) high_water = hwm->utc;
      const bool empty = answer->invoices.empty();
      for (auto& item : answer->invoices) items.push_back(std::move(item));
      if (!answer->hasMore || empty) break;
      if (page == limit - 1) stopped = true;
    }
    if (stopped) result.complete = false;
    UtcTime candidate;
    if (stopped) candidate = items.empty() ? window.from : items.back().permanentStorageDate.utc;
    else if (forward) candidate = high_water ? *high_water : window.to ? *window.to : window.from;
    else candidate = window.from;
    if (!running) running = candidate;
    else running = forward ? std::min(*running, candidate) : std::max(*running, candidate);
    for (const auto& item : items) {
      if (!seen.insert(item.ksefNumber).second) continue;
      result.records.push_back(ksef_metadata_to_invoice_row(item, query.subject));
    }
    ++counters.done;
    if (progress) progress(counters.done, counters.total);
  }
  result.cursor = running.value_or(window.from);
  co_return result;
}

}  // namespace

InvoiceSyncPlan plan_invoice_sync_windows(const db::invoices::KsefSyncCursors& cursors, UtcTime now) {
  const UtcTime end = std::chrono::floor<std::chrono::seconds>(now);
  const UtcTime start = cursor_time(cursors.sync_cursor).value_or(end - kSyncWindow);
  InvoiceSyncPlan plan;
  plan.history_point = cursor_time(cursors.history_cursor).value_or(start);
  for (UtcTime c = start; c < end && plan.windows.size() < kSyncForwardWindows; c += kSyncWindow) {
    const UtcTime next = c + kSyncWindow;
    plan.windows.push_back({c, next < end ? std::optional<UtcTime>(next) : std::nullopt, SyncWindowKind::Forward});
  }
  const UtcTime floor = history_floor();
  if (plan.history_point > floor)
    plan.history = SyncWindow{std::max(plan.history_point - kSyncWindow, floor), plan.history_point,
                              SyncWindowKind::History};
  return plan;
}

db::invoices::KsefSyncedInvoice ksef_metadata_to_invoice_row(const ksef::KsefInvoiceMetadata& m,
                                                             db::InvoiceSubject subject) {
  db::invoices::KsefSyncedInvoice row;
  row.ksef_number = m.ksefNumber;
  row.invoice_number = m.invoiceNumber;
  row.issue_date = json::write_text(m.issueDate);
  row.issue_date = row.issue_date.substr(1, row.issue_date.size() - 2);  // the JSON string's text
  row.permanent_storage_date = whole_seconds_text(m.permanentStorageDate.utc);
  row.invoicing_date = whole_seconds_text(m.invoicingDate.utc);
  row.acquisition_date = whole_seconds_text(m.acquisitionDate.utc);
  const int digits = currency_minor_unit_digits(m.currency);
  row.net_minor = metadata_minor_units(m.netAmount, digits);
  row.gross_minor = metadata_minor_units(m.grossAmount, digits);
  row.vat_minor = metadata_minor_units(m.vatAmount, 2);
  row.currency = m.currency;
  row.seller_identifier = m.seller.nip;
  if (auto* name = m.seller.name.get()) row.seller_name = *name;
  if (m.buyer.identifier.type != ksef::KsefBuyerIdentifierType::None)
    if (auto* value = m.buyer.identifier.value.get()) row.buyer_identifier = *value;
  if (auto* name = m.buyer.name.get()) row.buyer_name = *name;
  row.invoicing_mode =
      m.invoicingMode == ksef::KsefInvoicingMode::Offline ? db::InvoicingMode::Offline : db::InvoicingMode::Online;
  row.invoice_type = ksef::to_invoice_type(m.invoiceType).value_or(InvoiceType::Vat);
  row.subject = subject;
  row.invoice_hash = base64::encode(m.invoiceHash.bytes);
  if (auto* corrected = m.hashOfCorrectedInvoice.get()) row.corrected_invoice_hash = base64::encode(corrected->bytes);
  return row;
}

Task<Expected<InvoicesSyncSummary, std::string>> run_ksef_invoices_sync(InvoiceSendServices& services,
                                                                       std::int64_t owner, std::int64_t account_id,
                                                                       SyncProgress progress) {
  const std::string tag(kSyncTag);
  auto load = [owner, account_id](db::Connection& conn) -> Result<db::invoices::KsefSyncCursors> {
    auto accounts = db::invoices::load_ksef_accounts(conn, owner);
    if (!accounts) return fail(std::move(accounts.error()));
    if (std::none_of(accounts->begin(), accounts->end(), [&](const auto& a) { return a.id == account_id; }))
      return fail(err::code_error(err::integration_unknown_account));
    return db::invoices::load_ksef_sync_cursors(conn, owner, account_id);
  };
  auto cursors = co_await run_database_step(services, tag, std::move(load));
  if (!cursors) co_return std::unexpected(std::move(cursors.error()));
  auto client = services.client_for(owner, account_id);
  if (!client) co_return std::unexpected(client.error().user_text());
  const auto plan = plan_invoice_sync_windows(*cursors, client->now());

  std::optional<std::string> sync_text = cursors->sync_cursor;
  std::string history_text = whole_seconds_text(plan.history_point);
  int budget = kSyncPageBudget;
  RunCounters counters;
  counters.total = static_cast<std::uint32_t>(4 * (plan.windows.size() + (plan.history ? 1 : 0)));
  if (progress) progress(0, counters.total);
  InvoicesSyncSummary summary;

  auto store = [&](std::vector<db::invoices::KsefSyncedInvoice> records) -> Task<Expected<void, std::string>> {
    const db::invoices::KsefSyncCursors next{sync_text, history_text};
    auto work = [owner, account_id, records = std::move(records), next](db::Connection& conn) -> Result<db::invoices::SyncStoreCounts> {
      auto counts = db::invoices::store_ksef_sync_invoices(conn, owner, account_id, records);
      if (!counts) return fail(std::move(counts.error()));
      auto saved = db::invoices::save_ksef_sync_cursors(conn, owner, account_id, next, whole_seconds_text(now_utc()));
      if (!saved) return fail(std::move(saved.error()));
      if (!*saved) return fail(err::code_error(err::integration_unknown_account));
      return *counts;
    };
    auto stored = co_await run_database_step(services, tag, std::move(work));
    if (!stored) co_return std::unexpected(std::move(stored.error()));
    summary.added += stored->inserted;
    summary.updated += stored->updated;
    co_return Expected<void, std::string>{};
  };

  bool forward_complete = true;
  for (const auto& window : plan.windows) {
    if (budget <= 3) {
      forward_complete = false;
      break;
    }
    auto result = co_await query_window(*client, window, budget / 4, counters, progress);
    if (!result) co_return std::unexpected(std::move(result.error()));
    budget = std::max(0, budget - result->pages);
    sync_text = whole_seconds_text(result->cursor);
    auto stored = co_await store(std::move(result->records));
    if (!stored) co_return std::unexpected(std::move(stored.error()));
    if (!result->complete) {
      forward_complete = false;
      break;
    }
  }
  if (forward_complete && plan.history && budget > 3) {
    auto result = co_await query_window(*client, *plan.history, budget / 4, counters, progress);
    if (!result) co_return std::unexpected(std::move(result.error()));
    history_text = whole_seconds_text(result->cursor);
    auto stored = co_await store(std::move(result->records));
    if (!stored) co_return std::unexpected(std::move(stored.error()));
  }
  co_return summary;
}

}  // namespace vestrano::invoices
