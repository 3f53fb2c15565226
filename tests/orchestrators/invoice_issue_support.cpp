/*
 * Runs openssl to make a P-256 certificate with its key, and writes the rows that issuing an order
 * invoice reads: credentials, sellers, orders, delivery details and items. The certificate goes
 * from the first step into the seeding functions, where an empty DER turns the offline columns
 * into NULL. The buyer and VAT inputs are built apart from the database but have to agree with it,
 * because the VAT line names the offer id that the items are seeded with.
 */
#include "invoice_issue_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platforms/ksef/crypto/certificate_files.hpp"
#include "support.hpp"

namespace vestrano::invoices::testing {

namespace {

// A file that cannot be opened gives an empty string, not an error, so the caller has to notice
// the missing content itself.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The ASSERT at the end leaves only this helper: a failed insert marks the test as failed, but the
// calling seed function still runs its next statements.
void add_credential(db::Connection& c, std::string_view nip, const OfflineCertificate& certificate) {
  db::Bytes der(certificate.der.begin(), certificate.der.end());
  // The test hooks of tests/db keep a protected blob as its bytes reversed.
  db::Bytes key(certificate.key_pem.rbegin(), certificate.key_pem.rend());
  // The DER alone decides: the five offline columns are filled together or left NULL together, so
  // no row has a certificate without its serial, expiry or key columns.
  const bool offline = !certificate.der.empty();
  auto r = c.execute(
      "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
      "private_key_key_id, offline_certificate_der, offline_certificate_serial, offline_certificate_expires_at, "
      "offline_private_key_encrypted, offline_private_key_key_id) VALUES (1, ?1, x'01', '2030-01-01T00:00:00Z', "
      "x'02', 'k', ?2, ?3, ?4, ?5, ?6)",
      {nip, offline ? db::Param(der) : db::Param(), offline ? db::Param("00FF1234") : db::Param(),
       offline ? db::Param("2030-01-01T00:00:00Z") : db::Param(), offline ? db::Param(key) : db::Param(),
       offline ? db::Param("k-off") : db::Param()});
  ASSERT_TRUE(r) << r.error().full_text();
}

}  // namespace

OfflineCertificate make_offline_certificate(const std::string& dir) {
  const std::string crt = dir + "/offline.crt";
  const std::string key = dir + "/offline.key";
  // -nodes leaves the key unencrypted, so it can be read back as plain PEM. The serial has to stay
  // equal to the 00FF1234 that add_credential stores beside the certificate.
  const std::string command =
      "openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout " + key + " -out " + crt +
      " -days 365 -subj '/C=PL/O=Sklep Testowy/CN=Jan Kowalski' -set_serial 0x00ff1234 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  auto certificate = ksef::load_ksef_certificate(read_all(crt), ksef::kOfflineProfile);
  EXPECT_TRUE(certificate.has_value());
  // EXPECT lets the function go on to return a value. If loading failed, the DER is empty and the
  // account is then seeded as one without an Offline certificate.
  return OfflineCertificate{certificate ? certificate->der : std::string(), read_all(key)};
}

void seed_invoice_database(db::Connection& c, const OfflineCertificate& certificate) {
  db::testing::sign_in(c, 1);
  const auto shop = db::testing::add_account(c, 1, 1, "allegro", "sklep");
  for (auto [id, currency] : {std::pair{42, "PLN"}, std::pair{43, "EUR"}, std::pair{44, "PLN"}}) {
    const auto order = std::to_string(id);
    db::testing::exec(c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, "
                         "courier_name, customer_name, customer_city, amount_minor, currency) VALUES (" +
                             order + ", 1, " + std::to_string(shop) + ", 'E-" + order +
                             "', '2025-06-09T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Kraków', 7496, '" +
                             currency + "')");
    db::testing::exec(c, "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, "
                         "delivery_cost_minor, delivery_name, delivery_street, delivery_postal_code, delivery_city, "
                         "delivery_country, payment_status, payment_method, paid_at) VALUES (" +
                             order + ", 1, 'ALG-" + order +
                             "', 'Paczkomat', 1290, 'Jan', 'Leśna 2', '30-001', 'Kraków', 'PL', 'paid', 'ONLINE', "
                             "'2025-06-09T10:05:00.000Z')");
    // Three pieces at 1999 plus the delivery cost of 1290 make 7287, the gross amount the tests
    // expect on the invoice; the 7496 in orders.amount_minor is a different figure.
    db::testing::exec(c, "INSERT INTO order_items (order_id, offer_id, offer_name, sku, quantity, unit_price_minor) "
                         "VALUES (" + order + ", 'of-1', 'Kubek ceramiczny', 'KUB-1', 3, 1999)");
  }
  add_credential(c, kSellerNip, certificate);
  db::testing::exec(c, "INSERT INTO invoice_sellers (id, owner_id, nip, name, street, postal_code, city) "
                       "VALUES (1, 1, '5252248481', 'Sklep Ania', 'Polna 1', '00-001', 'Warszawa')");
}

// The seller row carries no credential id; the NIP written in both inserts is what they have in
// common, so the two literals must change together.
void add_second_seller(db::Connection& c, const OfflineCertificate& certificate) {
  add_credential(c, "1234563218", certificate);
  db::testing::exec(c, "INSERT INTO invoice_sellers (id, owner_id, nip, name, street, postal_code, city) "
                       "VALUES (2, 1, '1234563218', 'Hurtownia', 'Długa 5', '80-001', 'Gdańsk')");
}

invoice_xml::drafts::OrderInvoiceBuyer order_buyer() {
  invoice_xml::drafts::OrderInvoiceBuyer buyer;
  buyer.company = "Firma Kowalski";
  buyer.taxId = "1234563218";
  buyer.address = {"Jan Kowalski", "Leśna 2", "30-001", "Kraków", "PL"};
  return buyer;
}

invoice_xml::drafts::OrderInvoiceVat order_vat() {
  invoice_xml::drafts::OrderInvoiceVat vat;
  // "of-1" repeats the offer_id of the seeded order item; delivery is no item row and gets its
  // rate separately.
  vat.lines = {{"of-1", "23", std::nullopt}};
  vat.delivery = invoice_xml::drafts::OrderInvoiceRate{"23", std::nullopt};
  return vat;
}

}  // namespace vestrano::invoices::testing
