// Invoices: the offline invoice of an order end to end (the checks under the
// lock, the numbering, the draft with its totals, the FA(3) build and write,
// the verification links with the signed certificate link, the store with
// the order's link), each run for another order; and the invoices page of
// 50 rows on 100,000 invoices with a search, each run with another search
// text, and with a broad search (the first characters of a number that most
// invoices share), each call under another tab and set of types. Each
// reports the median in milliseconds, the page's cases also the p95.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "common/deep_pages.hpp"
#include "core/error_report.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "invoices/invoices_bench_common.hpp"
#include "orders/orders_bench_common.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "net/http_client.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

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
    auto certificate = ksef::load_ksef_certificate(read_all(crt), ksef::kOfflineProfile);
    must(certificate.has_value(), "certificate");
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
        {db::Bytes(certificate->der.begin(), certificate->der.end()), db::Bytes(key_pem.begin(), key_pem.end())});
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

// `count` sales invoices of one account over three years, 2,000 buyers.
struct InvoiceBook {
  Folder folder;
  db::Db db;
  std::int64_t account = 0;
  InvoiceBook(std::string_view name, int count) : folder(name) {
    auto pool = db::open_database_pool((folder.dir / "vestrano.sqlite3").string());
    must(pool.has_value(), "pool");
    db = *pool;
    auto c = db::get_pooled_connection(db);
    must(c.has_value(), "connection");
    exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (1)");
    account = bench::seed_invoices(**c, count);
  }
};

// 100,000 invoices.
InvoiceBook& invoice_book() {
  static InvoiceBook book("invoices-page", kInvoices);
  return book;
}

// 180,000 invoices: the size a seller with years of sales reaches.
constexpr int kLargeInvoices = 180'000;
InvoiceBook& large_invoice_book() {
  static InvoiceBook book("invoices-page-large", kLargeInvoices);
  return book;
}

void BM_InvoicesPageSearch(benchmark::State& state) {
  auto& book = invoice_book();
  auto c = db::get_pooled_connection(book.db);
  must(c.has_value(), "connection");
  std::vector<double> times;
  int run = 0;
  for (auto _ : state) {
    records::GetInvoicesParams params;
    params.accountId = book.account;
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
  state.counters["p95_ms"] = bench::percentile_ms(times, 0.95);
}
BENCHMARK(BM_InvoicesPageSearch)->Iterations(400)->Unit(benchmark::kMillisecond);

// A search of the sales invoices on page `page` (of 50 rows), under the
// status tab and set of types of call `shape` (each call another).
records::GetInvoicesParams broad_search_params(std::int64_t account, std::size_t shape, std::string search,
                                               std::int64_t page) {
  const auto& type_sets = bench::broad_search_types();
  records::GetInvoicesParams params;
  params.accountId = account;
  params.subject = db::InvoiceSubject::Sales;
  params.status = *json::enum_from_text<records::InvoiceStatusFilter>(
      bench::kBroadSearchStatuses[shape % std::size(bench::kBroadSearchStatuses)]);
  for (const auto& type : type_sets[shape / std::size(bench::kBroadSearchStatuses) % type_sets.size()])
    params.invoiceTypes.push_back(*json::enum_from_text<InvoiceType>(type));
  params.search = std::move(search);
  params.pageSize = 50;
  params.pageIndex = static_cast<std::uint64_t>(page);
  return params;
}

// A broad search (kBroadInvoiceSearches[argument 0]) on page argument 1 (of
// 50 rows), each call under another status tab and set of types, timed on
// its own (p50 and p95 per call). Argument 2: 1 when another connection
// moves an invoice before each call (untimed), so that nothing the
// connection kept of the list holds; 0 as a seller types, the data as it was.
void BM_InvoicesPageBroadSearch(benchmark::State& state) {
  auto& book = invoice_book();
  auto c = db::get_pooled_connection(book.db);
  auto writer = db::get_pooled_connection(book.db);
  must(c.has_value() && writer.has_value(), "connection");
  std::vector<double> times;
  std::int64_t run = 0;
  for (auto _ : state) {
    const auto params = broad_search_params(book.account, static_cast<std::size_t>(run),
                                            bench::kBroadInvoiceSearches[state.range(0)], state.range(1));
    ++run;
    if (state.range(2) != 0) {
      state.PauseTiming();
      auto moved = (*writer)->execute(bench::kMoveOneInvoice, {run});
      must(moved.has_value(), "move an invoice");
      state.ResumeTiming();
    }
    const auto started = std::chrono::steady_clock::now();
    auto page = db::invoices::query_invoices_page(**c, 1, params);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page || page->rows.empty()) {
      state.SkipWithError(page ? "empty page" : page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page->rows.data());
  }
  state.counters["p50_ms"] = bench::percentile_ms(times, 0.5);
  state.counters["p95_ms"] = bench::percentile_ms(times, 0.95);
  state.counters["max_ms"] = bench::percentile_ms(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_InvoicesPageBroadSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 5}, {0, 1}})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// The number prefix a seller types first ("FV/1": one invoice in eight) on
// 180,000 invoices, right after another connection moved an invoice (each
// call, untimed), so that nothing the connection kept of the list holds:
// the first call after the write (which counts the search again) and the
// same page asked again at once (from what that call kept), each under
// another status tab and set of types, timed apart. Argument 0: the page
// (of 50 rows); argument 1: 1 when the log of moves is emptied with each
// write too (as after more changes than it keeps), so that each first call
// counts its search again (the recount), 0 when it carries what it kept.
void BM_InvoicesNumberPrefixAfterWrite(benchmark::State& state) {
  auto& book = large_invoice_book();
  auto c = db::get_pooled_connection(book.db);
  auto writer = db::get_pooled_connection(book.db);
  must(c.has_value() && writer.has_value(), "connection");
  std::vector<double> first, again;
  std::int64_t run = 0;
  for (auto _ : state) {
    const auto params = broad_search_params(book.account, static_cast<std::size_t>(run), "FV/1", state.range(0));
    ++run;
    state.PauseTiming();
    auto moved = (*writer)->execute(bench::kMoveOneInvoice, {run});
    must(moved.has_value(), "move an invoice");
    if (state.range(1) == 1) must((*writer)->execute("DELETE FROM ksef_invoice_moves").has_value(), "empty the log");
    state.ResumeTiming();
    for (auto* times : {&first, &again}) {
      const auto started = std::chrono::steady_clock::now();
      auto page = db::invoices::query_invoices_page(**c, 1, params);
      times->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!page || page->rows.empty()) {
        state.SkipWithError(page ? "empty page" : page.error().full_text().c_str());
        return;
      }
      benchmark::DoNotOptimize(page->rows.data());
    }
  }
  state.counters["first_p50_ms"] = bench::percentile_ms(first, 0.5);
  state.counters["first_p95_ms"] = bench::percentile_ms(first, 0.95);
  state.counters["again_p50_ms"] = bench::percentile_ms(again, 0.5);
  state.counters["again_p95_ms"] = bench::percentile_ms(again, 0.95);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_InvoicesNumberPrefixAfterWrite)
    ->ArgsProduct({{0, 5}, {0, 1}})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

// The page as it first opens and as the seller moves through it, without a
// search: every status tab, three sets of types and pages from the first to
// the fortieth, never the same page twice in a row.
// The plain reading of such a page, as the yardstick: one COUNT over the
// invoices, the pending COUNT, and the page as one ordered SELECT with LIMIT
// and OFFSET over the whole rows.
Status plain_page_statements(db::Connection& c, const records::GetInvoicesParams& p) {
  std::string where = "owner_id = 1 AND credential_id = ? AND subject = 'sales' AND invoice_type IN (";
  db::Params values{p.accountId};
  for (std::size_t i = 0; i < p.invoiceTypes.size(); ++i) {
    where += i ? ", ?" : "?";
    values.emplace_back(json::enum_text(p.invoiceTypes[i]));
  }
  where += ")";
  if (p.status == records::InvoiceStatusFilter::Offline) where += " AND invoicing_mode = 'offline'";
  else if (p.status != records::InvoiceStatusFilter::All) where += fmt::format(" AND status = '{}'", json::enum_text(p.status));
  auto count = [](const db::Row& r) { return r.column_i64(0); };
  auto total = db::query_one_row(c, "SELECT count(*) FROM ksef_invoice WHERE " + where, values, count);
  if (!total) return fail(std::move(total.error()));
  auto pending = db::query_one_row(
      c, "SELECT count(*) FROM ksef_invoice WHERE owner_id = 1 AND credential_id = ?1 AND status = 'pending'",
      {p.accountId}, count);
  if (!pending) return fail(std::move(pending.error()));
  values.emplace_back(static_cast<std::int64_t>(p.pageSize));
  values.emplace_back(static_cast<std::int64_t>(p.pageSize * p.pageIndex));
  auto rows = db::query_row_list(
      c,
      "SELECT id, ksef_number, invoice_number, issue_date, permanent_storage_date, seller_identifier, seller_name, "
      "buyer_identifier, buyer_name, gross_minor, currency, vat_minor, invoicing_mode, status FROM ksef_invoice "
      "WHERE " + where + " ORDER BY issue_date DESC, id DESC LIMIT ? OFFSET ?",
      values, [](const db::Row& r) { return r.column_text(2); });
  if (!rows) return fail(std::move(rows.error()));
  return {};
}

// Runs the plain page in turn over the rotation below: 0 through the page's
// own statements, 1 through the plain reading.
void BM_InvoicesPagePlain(benchmark::State& state) {
  auto& book = invoice_book();
  auto c = db::get_pooled_connection(book.db);
  must(c.has_value(), "connection");
  const std::vector<std::vector<InvoiceType>> type_sets = {
      {InvoiceType::Vat, InvoiceType::Kor},
      [] {
        const auto all = json::enum_values<InvoiceType>();
        return std::vector<InvoiceType>(all.begin(), all.end());
      }(),
      {InvoiceType::Kor}};
  const std::uint64_t pages[] = {0, 1, 2, 5, 40};
  std::vector<double> times;
  int run = 0;
  for (auto _ : state) {
    records::GetInvoicesParams params;
    params.accountId = book.account;
    params.subject = db::InvoiceSubject::Sales;
    params.invoiceTypes = type_sets[static_cast<std::size_t>(run / 6) % type_sets.size()];
    params.status = json::enum_values<records::InvoiceStatusFilter>()[static_cast<std::size_t>(run % 6)];
    params.pageSize = 50;
    params.pageIndex = pages[static_cast<std::size_t>(run / 18) % std::size(pages)];
    ++run;
    const auto started = std::chrono::steady_clock::now();
    Status done;
    if (state.range(0) == 0) {
      auto page = db::invoices::query_invoices_page(**c, 1, params);
      if (page) benchmark::DoNotOptimize(page->rows.data());
      else done = fail(std::move(page.error()));
    } else {
      done = plain_page_statements(**c, params);
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!done) {
      state.SkipWithError(done.error().full_text().c_str());
      break;
    }
  }
  state.counters["p50_ms"] = bench::percentile_ms(times, 0.5);
  state.counters["p95_ms"] = bench::percentile_ms(times, 0.95);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_InvoicesPagePlain)->Arg(0)->Arg(1)->Iterations(900)->Unit(benchmark::kMillisecond);

// Pages deep in the list: the first pages, the middle and the last of every
// status tab under three sets of types, each call another page (the page
// numbers step around the chosen depth), timed on its own (p50 and p95 per
// call). Argument 0: the depth (0 first, 1 middle, 2 last); argument 1: 1
// when another connection commits an unrelated write before each call
// (untimed), so that nothing the connection kept of the data holds.
void BM_InvoicesPageDeep(benchmark::State& state) {
  auto& book = invoice_book();
  auto c = db::get_pooled_connection(book.db);
  auto writer = db::get_pooled_connection(book.db);
  must(c.has_value() && writer.has_value(), "connection");
  const std::vector<std::vector<InvoiceType>> type_sets = {
      {InvoiceType::Vat, InvoiceType::Kor},
      [] {
        const auto all = json::enum_values<InvoiceType>();
        return std::vector<InvoiceType>(all.begin(), all.end());
      }(),
      {InvoiceType::Kor}};
  struct Case {
    records::GetInvoicesParams params;
    std::uint64_t pages = 0;
  };
  std::vector<Case> cases;
  for (const auto& types : type_sets)
    for (auto status : json::enum_values<records::InvoiceStatusFilter>()) {
      records::GetInvoicesParams params;
      params.accountId = book.account;
      params.subject = db::InvoiceSubject::Sales;
      params.invoiceTypes = types;
      params.status = status;
      params.pageSize = 50;
      auto first = db::invoices::query_invoices_page(**c, 1, params);
      must(first.has_value(), "first page");
      const auto pages = static_cast<std::uint64_t>((first->total + 49) / 50);
      if (pages > 6) cases.push_back({params, pages});
    }
  // Argument 1: 0 no write, 1 a write of other data, 2 an invoice's issue date changed.
  const auto times = bench::time_deep_pages(
      state, cases, state.range(0), state.range(1) != 0, **writer,
      [&](const auto& params) { return db::invoices::query_invoices_page(**c, 1, params); },
      state.range(1) == 2 ? "UPDATE ksef_invoice SET issue_date = date(issue_date, '-1 day') WHERE id = 1 + ?1 % 1000"
                          : bench::kWriteOfOtherData);
  state.counters["p50_ms"] = bench::percentile_ms(times, 0.5);
  state.counters["p95_ms"] = bench::percentile_ms(times, 0.95);
  state.counters["max_ms"] = bench::percentile_ms(times, 1.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_InvoicesPageDeep)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
