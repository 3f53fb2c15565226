#pragma once
// What the invoices benchmarks share: a KSeF account of owner 1 with
// generated sales invoices over three years (2,000 buyers; every status, a
// tenth corrections, a ninth offline), and per-call percentiles.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/sqlite.hpp"

namespace vestrano::bench {

// Adds the account and `count` invoices; returns the account's id.
inline std::int64_t seed_invoices(db::Connection& c, int count) {
  auto check = [](const Status& done, std::string_view what) {
    if (!done) throw std::runtime_error(fmt::format("{}: {}", what, done.error().full_text()));
  };
  check(c.execute_batch("INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, "
                        "private_key_encrypted, private_key_key_id) VALUES (1, '5252248481', x'01', '2030', x'02', 'k')"),
        "credential");
  const std::int64_t account = c.last_insert_rowid();
  check(c.execute_batch("BEGIN"), "begin");
  auto insert = c.prepare(
      "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
      "seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, currency, vat_minor, "
      "invoicing_mode, status, ksef_number, permanent_storage_date) VALUES (1, ?12, 'sales', ?1, ?2, ?3, '5252248481', "
      "'Sklep', ?4, 'Kupiec', ?5, ?6, 'PLN', ?7, ?8, ?9, ?10, ?11)");
  if (!insert) throw std::runtime_error(insert.error().full_text());
  const char* statuses[] = {"accepted", "accepted", "accepted", "pending", "rejected", "draft", "processing"};
  for (int i = 0; i < count; ++i) {
    const int day = static_cast<int>(static_cast<std::int64_t>(i) * 1095 / count);
    const auto date = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year(2023) / 1 / 1} +
                                                  std::chrono::days(day)};
    const std::string number = fmt::format("FV/{}/{:02}/{}", i % 900 + 1, static_cast<unsigned>(date.month()),
                                           static_cast<int>(date.year()));
    const std::string issue = fmt::format("{}-{:02}-{:02}", static_cast<int>(date.year()),
                                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    const std::string buyer = fmt::format("{:010}", 1000000000 + i % 2000);
    const std::string status = statuses[i % 7];
    // An accepted invoice has its KSeF number and storage date.
    const bool accepted = status == "accepted";
    const std::string ksef = fmt::format("5252248481-{}-{:012X}-00", issue, i);
    const db::Param params[] = {i % 10 == 0 ? "Kor" : "Vat", number, issue, buyer, 10000, 12300, 2300,
                                i % 9 == 0 ? "offline" : "online", status,
                                accepted ? db::Param(ksef) : db::Param(), accepted ? db::Param(issue) : db::Param(),
                                account};
    check(insert->bind(params), "bind");
    if (auto stepped = insert->step(); !stepped) throw std::runtime_error(stepped.error().full_text());
    insert->reset();
  }
  check(c.execute_batch("COMMIT; ANALYZE;"), "commit");
  return account;
}

// The broad searches of the invoices page: the first characters of an
// invoice number that every invoice shares ("FV/", either case), one in
// eight ("FV/1", "FV/2") and one in eighty ("fv/10"); a benchmark's
// argument picks one.
inline constexpr const char* kBroadInvoiceSearches[] = {"FV/", "fv/", "FV/1", "FV/2", "fv/10"};
// Another status tab and set of types for each call of a broad search.
inline constexpr const char* kBroadSearchStatuses[] = {"all", "accepted", "offline"};
inline const std::vector<std::vector<std::string>>& broad_search_types() {
  static const std::vector<std::vector<std::string>> sets = {
      {"Vat", "Kor"},
      {"Vat", "Zal", "Kor", "Roz", "Upr", "KorZal", "KorRoz", "VatRr", "KorVatRr", "VatPef", "VatPefSp", "KorPef"}};
  return sets;
}
// Moves one invoice's issue date (?1 the call's number): the list's mark
// moves, and nothing a connection kept of the list (counts, known rows of a
// search) holds any more.
inline constexpr const char* kMoveOneInvoice =
    "UPDATE ksef_invoice SET issue_date = date(issue_date, CASE ?1 % 2 WHEN 0 THEN '-1 day' ELSE '+1 day' END) "
    "WHERE id = 1 + ?1 % 1000";

// The value below which `share` of the calls fall (nearest rank).
inline double percentile_ms(std::vector<double> times, double share) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1) + 0.5);
  return times[std::min(at, times.size() - 1)];
}

}  // namespace vestrano::bench
