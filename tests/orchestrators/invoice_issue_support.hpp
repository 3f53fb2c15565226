#pragma once
// A database for the order-invoice tests: owner 1 signed in, a marketplace
// account with orders 42 (PLN), 43 (EUR) and 44 (PLN), a KSeF account of NIP
// 5252248481 with a KSeF Offline certificate (its key stored the way the
// test hooks of tests/db protect blobs), and the invoice seller 1 of that NIP.
#include <chrono>
#include <string>

#include "db/pool.hpp"
#include "invoice_xml/drafts/order_invoice_inputs.hpp"

namespace vestrano::invoices::testing {

inline constexpr std::string_view kSellerNip = "5252248481";
inline constexpr std::chrono::year_month_day kToday{std::chrono::year(2025), std::chrono::month(6),
                                                    std::chrono::day(11)};

struct OfflineCertificate {
  std::string der;
  std::string key_pem;
};

// An EC certificate and key made with openssl in `dir`.
OfflineCertificate make_offline_certificate(const std::string& dir);

// Seeds the tables; `certificate` empty leaves the KSeF account without an
// Offline certificate.
void seed_invoice_database(db::Connection& conn, const OfflineCertificate& certificate);
// Adds a second KSeF account (NIP 1234563218) with the same certificate, and
// its seller (id 2).
void add_second_seller(db::Connection& conn, const OfflineCertificate& certificate);

invoice_xml::drafts::OrderInvoiceBuyer order_buyer();
invoice_xml::drafts::OrderInvoiceVat order_vat();

}  // namespace vestrano::invoices::testing
