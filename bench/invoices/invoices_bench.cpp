// Invoices: the offline invoice of an order end to end (the checks under the
// lock, the numbering, the draft with its totals, the FA(3) build and write,
// the verification links with the signed certificate link, the store with
// the order's link), each run for another order; and the invoices page of
// 50 rows on 100,000 invoices with a search, each run with another search
// text. Both report the median in milliseconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "net/http_client.hpp"
#include "platforms/ksef/crypto/der.hpp"

namespace {

using namespace vestrano;
namespace drafts = vestrano::invoice_xml::drafts;

constexpr int kOrders = 4000;
constexpr int kInvoices = 100'000;

void must(bool ok, std::string_view what) {
  if (!ok) {
    print_error_line(fmt::format("benchmark set-up: {}", what));
    std::abort();
  }
}

void exec(db::Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  must(r.has_value(), r ? sql : r.error().full_text());
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct Folder {
  std::filesystem::path dir;
  explicit Folder(std::string_view name) {
    dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-{}-bench-{}", name, ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
};

double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Orders of one account, a KSeF account with an Offline certificate (its key
// kept as given: the benchmark's blob protection is the identity) and its seller.
struct OrderShop {
  Folder folder{"invoices"};
  db::Db db;
  Runtime rt{2, 2};
  std::shared_ptr<http::HttpClient> http = http::make_curl_client({});
  std::shared_ptr<AsyncMutex> lock = std::make_shared<AsyncMutex>();
  int next_order = 1;

  OrderShop() {
    db::DbHooks hooks;
    hooks.unprotect_blob = [](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
      return blob;
    };
    db::install_db_hooks(std::move(hooks));
    rt.start();
    const auto crt = folder.dir / "offline.crt";
    const auto key = folder.dir / "offline.key";
    const std::string command = fmt::format(
        "openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout {} -out {} -days 365 "
        "-subj '/CN=Bench' -set_serial 0x1234 2>/dev/null",
        key.string(), crt.string());
    must(std::system(command.c_str()) == 0, "openssl");
    auto der = ksef::pem_to_der(read_all(crt), "CERTIFICATE");
    must(der.has_value(), "certificate");
    const std::string key_pem = read_all(key);

    auto pool = db::open_database_pool((folder.dir / "vestrano.sqlite3").string());
    must(pool.has_value(), "pool");
    db = *pool;
    auto c = db::get_pooled_connection(db);
    must(c.has_value(), "connection");
    exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (1); "
              "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1'); "
              "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'allegro', 's');");
    exec(**c, "BEGIN");
    for (int i = 1; i <= kOrders; ++i) {
      const auto id = std::to_string(i);
      exec(**c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                "customer_name, customer_city, amount_minor) VALUES (" + id + ", 1, 1, 'E" + id +
                    "', '2025-06-09T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Kraków', 12286);"
                    "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, "
                    "delivery_cost_minor, delivery_name, delivery_street, delivery_postal_code, delivery_city, "
                    "delivery_country, payment_status, payment_method, paid_at) VALUES (" + id +
                    ", 1, 'ALG-" + id + "', 'Paczkomat', 1290, 'Jan', 'Leśna 2', '30-001', 'Kraków', 'PL', 'paid', "
                    "'ONLINE', '2025-06-09T10:05:00.000Z');"
                    "INSERT INTO order_items (order_id, offer_id, offer_name, sku, quantity, unit_price_minor) VALUES (" +
                    id + ", 'of-1', 'Kubek ceramiczny', 'KUB-1', 3, 1999), (" + id +
                    ", 'of-2', 'Talerz', NULL, 1, 4999);");
    }
    exec(**c, "COMMIT");
    auto inserted = (*c)->execute(
        "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
        "private_key_key_id, offline_certificate_der, offline_certificate_serial, offline_certificate_expires_at, "
        "offline_private_key_encrypted, offline_private_key_key_id) VALUES (1, '5252248481', x'01', '2030', x'02', "
        "'k', ?1, '1234', '2030', ?2, 'k')",
        {db::Bytes(der->der.begin(), der->der.end()), db::Bytes(key_pem.begin(), key_pem.end())});
    must(inserted.has_value(), "credential");
    exec(**c, "INSERT INTO invoice_sellers (id, owner_id, nip, name, street, postal_code, city) "
              "VALUES (1, 1, '5252248481', 'Sklep', 'Polna 1', '00-001', 'Warszawa'); ANALYZE;");
  }
  ~OrderShop() { db::install_db_hooks({}); }
};

void BM_OfflineOrderInvoice(benchmark::State& state) {
  static OrderShop shop;
  drafts::OrderInvoiceBuyer buyer;
  buyer.company = "Firma";
  buyer.taxId = "1234563218";
  buyer.address = {"Jan", "Leśna 2", "30-001", "Kraków", "PL"};
  drafts::OrderInvoiceVat vat;
  vat.lines = {{"of-1", "23", std::nullopt}, {"of-2", "8", std::nullopt}};
  vat.delivery = drafts::OrderInvoiceRate{"23", std::nullopt};
  invoices::OrderInvoiceServices services{shop.rt,   shop.db, nbp::NbpClient{*shop.http, "http://127.0.0.1:9"},
                                          "https://qr.ksef.example", shop.lock, {},
                                          std::chrono::year_month_day{std::chrono::year(2025), std::chrono::month(6),
                                                                      std::chrono::day(11)}};
  std::vector<double> times;
  for (auto _ : state) {
    if (shop.next_order > kOrders) {
      state.SkipWithError("out of orders");
      break;
    }
    const auto started = std::chrono::steady_clock::now();
    auto issued = block_on(shop.rt.io(), invoices::issue_order_invoice(services, std::to_string(shop.next_order++),
                                                                       1, buyer, vat,
                                                                       drafts::OrderInvoiceMode::Offline));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!issued) {
      state.SkipWithError(issued.error().c_str());
      break;
    }
  }
  state.counters["p50_ms"] = median_ms(times);
}
BENCHMARK(BM_OfflineOrderInvoice)->Iterations(400)->Unit(benchmark::kMillisecond);

// 100,000 sales invoices of one account over three years, 2,000 buyers.
struct InvoiceBook {
  Folder folder{"invoices-page"};
  db::Db db;
  InvoiceBook() {
    auto pool = db::open_database_pool((folder.dir / "vestrano.sqlite3").string());
    must(pool.has_value(), "pool");
    db = *pool;
    auto c = db::get_pooled_connection(db);
    must(c.has_value(), "connection");
    exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (1); "
              "INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, "
              "private_key_encrypted, private_key_key_id) VALUES (1, '5252248481', x'01', '2030', x'02', 'k');");
    exec(**c, "BEGIN");
    auto insert = (*c)->prepare(
        "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
        "seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor, gross_minor, currency, vat_minor, "
        "invoicing_mode, status, ksef_number, permanent_storage_date) VALUES (1, 1, 'sales', ?1, ?2, ?3, '5252248481', "
        "'Sklep', ?4, 'Kupiec', ?5, ?6, 'PLN', ?7, ?8, ?9, ?10, ?11)");
    must(insert.has_value(), "insert");
    const char* statuses[] = {"accepted", "accepted", "accepted", "pending", "rejected", "draft", "processing"};
    for (int i = 0; i < kInvoices; ++i) {
      const int day = i * 1095 / kInvoices;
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
                                  accepted ? db::Param(ksef) : db::Param(), accepted ? db::Param(issue) : db::Param()};
      must(insert->bind(params).has_value(), "bind");
      must(insert->step().has_value(), "step");
      insert->reset();
    }
    exec(**c, "COMMIT; ANALYZE;");
  }
};

void BM_InvoicesPageSearch(benchmark::State& state) {
  static InvoiceBook book;
  auto c = db::get_pooled_connection(book.db);
  must(c.has_value(), "connection");
  std::vector<double> times;
  int run = 0;
  for (auto _ : state) {
    records::GetInvoicesParams params;
    params.accountId = 1;
    params.subject = db::InvoiceSubject::Sales;
    params.invoiceTypes = {InvoiceType::Vat, InvoiceType::Kor};
    params.status = run % 3 == 0 ? records::InvoiceStatusFilter::All : records::InvoiceStatusFilter::Accepted;
    // A number prefix or a buyer's NIP, never the same text twice in a row.
    params.search = run % 2 == 0 ? fmt::format("FV/{}/", run % 900 + 1) : fmt::format("{:010}", 1000000000 + run % 2000);
    params.pageSize = 50;
    params.pageIndex = static_cast<std::uint64_t>(run % 3);
    ++run;
    const auto started = std::chrono::steady_clock::now();
    auto page = db::invoices::query_invoices_page(**c, 1, params);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page || page->total == 0) {
      state.SkipWithError(page ? "empty page" : page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page->rows.data());
  }
  state.counters["p50_ms"] = median_ms(times);
}
BENCHMARK(BM_InvoicesPageSearch)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
