#include "orchestrators/invoices/order_invoice.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/invoices/invoice_sellers.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/invoices/fa3_issue.hpp"
#include "orchestrators/invoices/numbering.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::invoices {

namespace {

namespace drafts = invoice_xml::drafts;
using Failure = std::unexpected<std::string>;

constexpr std::string_view kTag = "invoices/order/send";
// A number another issue took meanwhile is answered with the next one; this
// many tries before the taken number is reported.
constexpr int kNumberTries = 5;

using Day = std::chrono::year_month_day;

Day days_before(Day day, int count) { return Day{std::chrono::sys_days(day) - std::chrono::days(count)}; }

std::string day_text(Day day) { return drafts::DraftDate{day}.to_string(); }

Day local_today() {
  auto day = drafts::DraftDate::parse(local_date(now_utc()));
  return day ? day->value : Day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

// What the checks under the lock read, on one connection.
struct IssueInputs {
  db::invoices::OrderForInvoice order;
  records::InvoiceSeller seller;
  std::int64_t account_id = 0;
  std::vector<std::string> used_numbers;
};

// g++ 12 reports Asio's coroutine-frame allocation pair, inlined here through
// run_blocking, as mismatched: the same false positive, and the same narrow
// silencing, as at run_local_db_task_for in db/jobs.hpp (see the reason there).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Runs `work(conn)` on the blocking pool; a failure is mapped for the command.
template <class T, class Work>
Task<Expected<T, std::string>> db_step(const OrderInvoiceServices& s, Work work) {
  auto job = [db = s.db, work = std::move(work)]() mutable -> Expected<T, std::string> {
    return db::with_pooled_connection(db, kTag, [&](db::Connection& conn) -> Expected<T, std::string> {
      auto value = work(conn);
      if (!value) return std::unexpected(db::map_db_task_error(kTag, value.error()));
      return std::move(*value);
    });
  };
  try {
    co_return co_await run_blocking(s.runtime.blocking(), std::move(job));
  } catch (const std::exception& e) {
    co_return Failure(db::report_db_error_join(kTag, e.what()));
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<IssueInputs> read_issue_inputs(db::Connection& conn, std::int64_t owner, std::int64_t order_id,
                                      std::int64_t seller_id, drafts::OrderInvoiceMode mode,
                                      const std::string& prefix) {
  auto existing = db::invoices::load_order_invoice(conn, owner, order_id);
  if (!existing) return fail(std::move(existing.error()));
  if (*existing && (*existing)->status != db::InvoiceStatus::Rejected)
    return fail(err::code_error(err::invoice_order_invoiced));
  auto order = db::invoices::load_order_for_invoice(conn, owner, order_id);
  if (!order) return fail(std::move(order.error()));
  if (!*order) return fail(err::code_error(err::order_not_found));
  auto seller = db::invoices::load_invoice_seller(conn, owner, seller_id);
  if (!seller) return fail(std::move(seller.error()));
  if (!*seller) return fail(err::code_error(err::invoice_seller_not_found));
  auto account = db::invoices::load_invoice_seller_ksef_account(conn, owner, seller_id);
  if (!account) return fail(std::move(account.error()));
  if (!*account) return fail(err::code_error(err::invoice_seller_no_ksef));
  if (mode == drafts::OrderInvoiceMode::Offline && !(*seller)->ksefOffline)
    return fail(err::code_error(err::ksef_offline_certificate_missing));
  auto used = db::invoices::load_used_sales_invoice_numbers(conn, owner, **account, (*seller)->nip, prefix);
  if (!used) return fail(std::move(used.error()));
  return IssueInputs{std::move(**order), std::move(**seller), **account, std::move(*used)};
}

}  // namespace

Expected<std::int64_t, std::string> parse_order_id(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::unexpected(std::string(err::order_not_found));
  unsigned __int128 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string(err::order_not_found));
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > static_cast<unsigned __int128>(INT64_MAX) + 1) return std::unexpected(std::string(err::order_not_found));
  }
  if (!negative && value > static_cast<unsigned __int128>(INT64_MAX))
    return std::unexpected(std::string(err::order_not_found));
  return negative ? static_cast<std::int64_t>(-value) : static_cast<std::int64_t>(value);
}

Day exchange_rate_base_date(const db::invoices::OrderForInvoice& order, Day issue_date) {
  std::optional<Day> base;
  if (order.payment_status == db::invoices::OrderPaymentStatus::Paid && order.paid_at)
    base = local_date_of(*order.paid_at);
  if (!base) base = local_date_of(order.ordered_at);
  if (!base) return issue_date;
  return std::chrono::sys_days(*base) < std::chrono::sys_days(issue_date) ? *base : issue_date;
}

Task<Expected<NbpMidRate, std::string>> find_nbp_mid_rate(const nbp::NbpClient& client, std::string currency,
                                                          Day base_date) {
  for (int k = 1; k <= 10; ++k) {
    const Day asked = days_before(base_date, k);
    const std::string date = day_text(asked);
    auto series = co_await nbp::fetch_nbp_rate_series(client, "A", currency, date);
    if (!series) {
      report_error_line("faktury", "kurs NBP: " + series.error().full_text());
      co_return Failure(std::string(err::invoice_exchange_rate));
    }
    if (!*series || (*series)->rates.empty()) continue;
    const auto& first = (*series)->rates.front();
    const std::string mid_text = nbp::mid_text(first.mid);
    auto mid = Decimal::parse_scientific(mid_text);
    if (!mid) {
      report_error_line("faktury", "kurs NBP: kurs NBP „" + mid_text + "” nie jest liczbą");
      co_return Failure(std::string(err::invoice_exchange_rate));
    }
    co_return NbpMidRate{first.no, *mid, asked};
  }
  report_error_line("faktury", "kurs NBP: brak kursu " + currency + " przed " + day_text(base_date));
  co_return Failure(std::string(err::invoice_exchange_rate));
}

Task<Expected<records::OrderInvoiceReference, std::string>> issue_order_invoice(
    const OrderInvoiceServices& s, std::string order_id_text, std::int64_t seller_id, drafts::OrderInvoiceBuyer buyer,
    drafts::OrderInvoiceVat vat, drafts::OrderInvoiceMode mode) {
  auto order_id = parse_order_id(order_id_text);
  if (!order_id) co_return Failure(order_id.error());
  auto owner_job = [db = s.db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(s.runtime.blocking(), std::move(owner_job));
  if (!owner) co_return Failure(owner.error());
  const std::int64_t owner_id = *owner;

  auto guard = co_await s.lock->lock();
  const Day issue_date = s.today.value_or(local_today());
  const std::string prefix = invoice_number_prefix(issue_date);

  auto read_inputs = [owner_id, order = *order_id, seller_id, mode, prefix](db::Connection& conn) {
    return read_issue_inputs(conn, owner_id, order, seller_id, mode, prefix);
  };
  auto inputs = co_await db_step<IssueInputs>(s, std::move(read_inputs));
  if (!inputs) co_return Failure(inputs.error());

  // Exchange rate: the home currency in any letter case asks for none.
  std::optional<NbpMidRate> rate;
  const std::string currency = platforms::trim_unicode(inputs->order.currency);
  if (!is_pln_code(currency)) {
    auto found = co_await find_nbp_mid_rate(s.nbp, currency, exchange_rate_base_date(inputs->order, issue_date));
    if (!found) co_return Failure(found.error());
    rate = std::move(*found);
  }

  std::vector<std::string> used = std::move(inputs->used_numbers);
  std::optional<std::int64_t> invoice_id;
  for (int attempt = 1; !invoice_id; ++attempt) {
    auto number = next_order_invoice_number(prefix, used);
    if (!number) co_return Failure(db::map_db_task_error(kTag, number.error()));
    auto draft = build_order_invoice_draft(*number, inputs->seller, buyer, inputs->order, vat, rate, issue_date);
    if (!draft) co_return Failure(db::map_db_task_error(kTag, draft.error()));
    if (s.reached) s.reached("numbered");
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto issue = [owner_id, account = inputs->account_id, order = *order_id, mode, draft = std::move(*draft), now,
                  qr_base = s.qr_base, reached = s.reached](db::Connection& conn) -> Result<std::int64_t> {
      if (mode == drafts::OrderInvoiceMode::Online)
        return prepare_fa3_invoice_online(conn, owner_id, account, std::nullopt, draft, now, order);
      return issue_fa3_invoice_offline(conn, owner_id, account, draft, now,
                                       OfflineIssueOptions{qr_base, order, reached});
    };
    auto issued = co_await db_step<std::int64_t>(s, std::move(issue));
    if (issued) {
      invoice_id = *issued;
      break;
    }
    if (issued.error() != err::invoice_number_taken || attempt == kNumberTries) co_return Failure(issued.error());
    // Another issue took the number: read the month's numbers again.
    auto reread = [owner_id, account = inputs->account_id, nip = inputs->seller.nip,
                   prefix](db::Connection& conn) {
      return db::invoices::load_used_sales_invoice_numbers(conn, owner_id, account, nip, prefix);
    };
    auto again = co_await db_step<std::vector<std::string>>(s, std::move(reread));
    if (!again) co_return Failure(again.error());
    used = std::move(*again);
  }

  // The link was written with the invoice; read it back for the answer. NBP
  // may have answered after another seller signed in: the invoice stays its
  // seller's, and whoever is signed in now is told nothing of it.
  auto read_back = [db = s.db, owner_id, order = *order_id,
                    invoice = *invoice_id]() -> Expected<db::invoices::OrderInvoiceRow, std::string> {
    return db::with_pooled_connection(
        db, kTag, [&](db::Connection& conn) -> Expected<db::invoices::OrderInvoiceRow, std::string> {
          auto signed_in = db::load_current_owner_id(conn);
          if (!signed_in || *signed_in != owner_id) return std::unexpected(std::string(err::server_unauthorized));
          auto row = db::invoices::load_order_invoice(conn, owner_id, order);
          if (row && *row) return std::move(**row);
          const auto error = row ? AppError::fixed("odczyt faktury zamówienia po wystawieniu") : row.error();
          report_error_line("faktury", fmt::format("powiązanie faktury {} z zamówieniem {}: {}", invoice, order,
                                                   error.full_text()));
          return std::unexpected(std::string(err::invoice_order_not_linked));
        });
  };
  auto job = std::move(read_back);
  auto row = co_await run_blocking(s.runtime.blocking(), std::move(job));
  if (!row) co_return Failure(row.error());
  co_return records::OrderInvoiceReference{std::to_string(row->id), row->invoice_number, row->issue_date,
                                           row->ksef_number, row->status};
}

}  // namespace vestrano::invoices
