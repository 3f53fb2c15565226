// KSeF against the loopback fake: the sending of 1,000 pending invoices of
// one account (sessions of 100, each upload recorded, outcomes written), as
// invoices per second; and the metadata synchronisation of 10,000 invoices
// that KSeF holds, run after run until all are mirrored, in seconds. The fake
// decrypts and validates every upload against the FA(3) schema, so the rate
// includes its work. Beside them, the start's read of the invoices sent
// without a known outcome, among 100,000 settled ones of the account.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "fakes/ksef_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "orchestrators/invoices/invoices_sync.hpp"
#include "orchestrators/invoices/send_pending.hpp"

namespace {

using namespace vestrano;
using namespace std::chrono_literals;

constexpr std::string_view kNip = "5252248481";
constexpr int kPending = 1000;
constexpr int kMirrored = 10'000;

void must(bool ok, std::string_view what) {
  if (!ok) {
    print_error_line(fmt::format("benchmark set-up: {}", what));
    std::abort();
  }
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct KsefShop {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("vestrano-ksef-bench-{}", ::getpid());
  Runtime rt{2, 2};
  db::Db db;
  fakes::FakeKsefServer fake;
  std::shared_ptr<http::HttpClient> http = http::make_curl_client({});
  std::int64_t account = 0;

  KsefShop() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The benchmark's blob protection is the identity.
    db::DbHooks hooks;
    hooks.protect_blob = [](std::string_view plain) -> Result<std::vector<std::uint8_t>> {
      return std::vector<std::uint8_t>(plain.begin(), plain.end());
    };
    hooks.unprotect_blob = [](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
      return blob;
    };
    db::install_db_hooks(std::move(hooks));
    rt.start();
    auto pool = db::open_database_pool((dir / "vestrano.sqlite3").string());
    must(pool.has_value(), "pool");
    db = *pool;
    {
      auto c = db::get_pooled_connection(db);
      must(c.has_value(), "connection");
      must((*c)->execute_batch("INSERT INTO vestrano_accounts (id) VALUES (1); "
                               "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');")
               .has_value(),
           "owner");
    }
    must(fakes::FakeKsefServer::write_seller_credentials(dir.string(), "seller", std::string(kNip)), "credentials");
    invoices::KsefConnectFiles files{std::string(kNip), (dir / "seller.crt").string(), (dir / "seller.key").string(),
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    auto input = invoices::prepare_ksef_connect(files, now_utc());
    must(input.has_value(), "connect input");
    auto client = ksef::new_ksef_api_client(http, fake.api_base_url(), std::nullopt);
    must(client.has_value(), "client");
    client->poll_interval = 1ms;
    auto connected = block_on(rt.io(), invoices::connect_ksef_integration(*client, db, rt.blocking(), 1,
                                                                          std::move(*input), "bench"));
    must(connected.has_value(), "connect");
    account = connected->id;
  }
  ~KsefShop() {
    rt.stop();
    std::filesystem::remove_all(dir);
  }

  invoices::InvoiceSendServices services() {
    auto client_for = [this](std::int64_t owner, std::int64_t id) {
      auto client = ksef::new_ksef_api_client(
          http, fake.api_base_url(),
          ksef::KsefAccountContext{.db = db, .blocking = &rt.blocking(), .owner = owner, .credential_id = id});
      if (client) client->poll_interval = 1ms;
      return client;
    };
    return invoices::InvoiceSendServices{rt, db, std::move(client_for), {}};
  }
};

// The fixture document with its number replaced.
std::string numbered(const std::string& xml, std::string_view number) {
  const auto open = xml.find("<P_2>");
  const auto close = xml.find("</P_2>");
  must(open != std::string::npos && close != std::string::npos, "P_2 in the fixture");
  return xml.substr(0, open + 5) + std::string(number) + xml.substr(close);
}

void BM_SendPendingInvoices(benchmark::State& state) {
  KsefShop shop;
  const std::string xml = read_all(VESTRANO_KSEF_BENCH_INVOICE);
  int batch = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++batch;
    {
      auto c = db::get_pooled_connection(shop.db);
      must(c.has_value(), "connection");
      must((*c)->execute_batch("BEGIN").has_value(), "begin");
      for (int i = 0; i < kPending; ++i) {
        const std::string number = fmt::format("B{}/{}", batch, i + 1);
        auto id = db::query_one_row(
            **c,
            "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
            "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, created_at) "
            "VALUES (1, ?1, 'sales', 'Vat', ?2, '2026-01-02', 100, 123, 'PLN', 23, 'offline', 'pending', "
            "'2026-01-02T00:00:00Z') RETURNING id",
            {shop.account, number}, [](const db::Row& r) { return r.column_i64(0); });
        must(id.has_value(), "pending row");
        must((*c)->execute("INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) VALUES (?1, 1, ?2)",
                           {*id, numbered(xml, number)})
                 .has_value(),
             "document");
      }
      must((*c)->execute_batch("COMMIT").has_value(), "commit");
    }
    auto services = shop.services();
    state.ResumeTiming();
    auto summary = block_on(shop.rt.io(), invoices::send_pending_ksef_invoices(services, 1, shop.account, {}));
    state.PauseTiming();
    must(summary.has_value() && summary->sent == kPending && summary->failed.empty(), "every invoice sent");
    state.ResumeTiming();
  }
  state.counters["invoices/s"] =
      benchmark::Counter(static_cast<double>(kPending) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendPendingInvoices)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MetadataSync10k(benchmark::State& state) {
  KsefShop shop;
  shop.fake.seed_accepted_invoices(std::string(kNip), kMirrored);
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto c = db::get_pooled_connection(shop.db);
      must((*c)->execute_batch("DELETE FROM ksef_invoice; UPDATE ksef_credentials SET invoices_sync_cursor = NULL, "
                               "invoices_history_cursor = NULL, invoices_synced_at = NULL;")
               .has_value(),
           "reset");
    }
    auto services = shop.services();
    state.ResumeTiming();
    std::uint32_t added = 0;
    // Each run fetches at most 16 pages; the next run goes on from its cursor.
    for (int run = 0; run < 100 && added < kMirrored; ++run) {
      auto summary = block_on(shop.rt.io(), invoices::run_ksef_invoices_sync(services, 1, shop.account, {}));
      must(summary.has_value(), "sync run");
      added += summary->added;
    }
    state.PauseTiming();
    must(added == kMirrored, "every invoice mirrored");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MetadataSync10k)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// The invoices a start asks KSeF about: 100,000 invoices of the account
// (sales and purchases, accepted or rejected) and among them 24 sent without
// a known outcome (pending with an upload under way, processing with KSeF's
// reference). Each call runs on a connection opened just before it
// (untimed), as at a start, so that no page of the database is in its
// cache (its schema is read when it opens); `pages` is the number of
// database pages the call read. Every call asks for another run than the
// one before it.
constexpr int kSettled = 100'000;
constexpr int kUnsettled = 24;

void BM_LoadUnsettledInvoices100k(benchmark::State& state) {
  KsefShop shop;
  {
    auto c = db::get_pooled_connection(shop.db);
    must(c.has_value(), "connection");
    must((*c)->execute_batch("BEGIN").has_value(), "begin");
    for (int i = 0; i < kSettled + kUnsettled; ++i) {
      const bool unsettled = i % (kSettled / kUnsettled) == 7 && i / (kSettled / kUnsettled) < kUnsettled;
      const bool rejected = !unsettled && i % 10 == 3;
      const std::string number = fmt::format("FV/{}/{}", i / 1000 + 1, i % 1000 + 1);
      const std::string day = fmt::format("2026-{:02}-{:02}", i % 12 + 1, i % 28 + 1);
      const std::string status = unsettled ? ((i / (kSettled / kUnsettled)) % 2 ? "pending" : "processing")
                                 : rejected ? "rejected"
                                            : "accepted";
      const std::optional<std::string> ksef_number =
          status == "accepted" ? std::optional(fmt::format("{}-20260102-{:012}-AB", kNip, i)) : std::nullopt;
      const std::optional<std::string> upload = status == "pending" ? std::optional(fmt::format("US-{}", i)) : std::nullopt;
      const std::optional<std::string> session =
          status == "processing" ? std::optional(fmt::format("SR-{}", i)) : std::nullopt;
      const std::optional<std::string> reference =
          status == "processing" ? std::optional(fmt::format("IR-{}", i)) : std::nullopt;
      auto added = (*c)->execute(
          "INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, "
          "issue_date, permanent_storage_date, seller_identifier, buyer_identifier, buyer_name, net_minor, "
          "gross_minor, currency, vat_minor, invoicing_mode, status, session_reference_number, "
          "invoice_reference_number, invoice_hash, upload_session_reference, send_generation, created_at) "
          "VALUES (1, ?1, ?2, 'Vat', ?3, ?4, ?5, ?6, ?7, ?8, 'Kupujący sp. z o.o.', 1000, 1230, 'PLN', 230, "
          "'online', ?9, ?10, ?11, ?12, ?13, 1, '2026-01-02T00:00:00Z')",
          {shop.account, i % 3 ? "sales" : "purchases", ksef_number, number, day,
           ksef_number ? std::optional<std::string>(day) : std::nullopt, kNip, fmt::format("{:010}", i),
           status, session, reference, fmt::format("hash-{}", i), upload},
          db::Caching::Cached);
      must(added.has_value(), "invoice row");
    }
    must((*c)->execute_batch("COMMIT; ANALYZE").has_value(), "commit");
  }
  const auto path = (shop.dir / "vestrano.sqlite3").string();
  std::vector<double> ms, pages;
  std::size_t found = 0;
  std::int64_t generation = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = db::open_database_connection(path);
    must(c.has_value(), "connection");
    ++generation;
    // Counted from here: the schema was read when the connection opened.
    int missed = 0, highest = 0;
    sqlite3_db_status((*c)->handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 1);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto rows = db::invoices::load_unsettled_invoices(**c, 1, shop.account, generation);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    must(rows.has_value(), "read");
    found = rows->size();
    sqlite3_db_status((*c)->handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 0);
    pages.push_back(missed);
    c->reset();
    state.ResumeTiming();
  }
  const auto percentile = [](std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
  };
  if (found != static_cast<std::size_t>(kUnsettled)) state.SkipWithError("the read did not find every unsettled invoice");
  state.counters["rows"] = static_cast<double>(found);
  state.counters["p50_ms"] = percentile(ms, 0.5);
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["pages"] = percentile(pages, 0.5);
}
BENCHMARK(BM_LoadUnsettledInvoices100k)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
