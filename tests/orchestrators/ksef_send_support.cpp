#include "ksef_send_support.hpp"

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/sqlite.hpp"
#include "invoice_xml/drafts/draft_samples.hpp"
#include "invoice_xml/drafts/fa3_draft_builder.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/integration.hpp"

namespace vestrano::invoices::testing {

using namespace std::chrono_literals;

InvoiceSendServices send_services(Runtime& runtime, db::Db db, std::string api_base_url, SendPointHook reached,
                                  std::function<UtcTime()> now) {
  auto http = http::make_curl_client({});
  auto client_for = [&runtime, db, http, api_base_url, now](std::int64_t owner, std::int64_t account) {
    const ksef::KsefAccountContext context{
        .db = db, .blocking = &runtime.blocking(), .owner = owner, .credential_id = account};
    auto client = ksef::new_ksef_api_client(http, api_base_url, context);
    if (client) {
      client->poll_interval = 1ms;
      if (now) client->now = now;
    }
    return client;
  };
  return InvoiceSendServices{runtime, std::move(db), std::move(client_for), std::move(reached)};
}

invoice_xml::drafts::InvoiceDraft send_draft(std::string number) {
  auto draft = invoice_xml::drafts::testing::plain_draft();
  draft.number = std::move(number);
  return draft;
}

std::string send_xml(std::string number) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto xml = invoice_xml::drafts::build_fa3_xml_from_draft(send_draft(std::move(number)), now);
  EXPECT_TRUE(xml.has_value());
  return xml.value_or(std::string());
}

InvoiceSendServices restarted(const InvoiceSendServices& services) {
  InvoiceSendServices next = services;
  next.generation = services.generation + 1;
  return next;
}

records::SendPendingSummary settle_after_restart(InvoiceSendServices& first_run, std::int64_t account) {
  auto services = restarted(first_run);
  auto owner_of = [&]() -> std::int64_t {
    auto c = db::get_pooled_connection(services.db);
    return db::load_current_owner_id(**c).value_or(0);
  };
  const std::int64_t owner = owner_of();
  auto summary = block_on(services.runtime.io(),
                          send_pending_ksef_invoices(services, owner, account, SendProgress{}));
  EXPECT_TRUE(summary.has_value()) << summary.error();
  std::vector<std::int64_t> processing;
  {
    auto c = db::get_pooled_connection(services.db);
    auto rows = db::query_row_list(**c, "SELECT id FROM ksef_invoice WHERE status = 'processing' ORDER BY id", {},
                                   [](const db::Row& r) { return r.column_i64(0); });
    if (rows) processing = *rows;
  }
  for (auto id : processing) {
    auto checked = block_on(services.runtime.io(), check_invoice_status(services, id, "invoices/check"));
    EXPECT_TRUE(checked.has_value()) << checked.error();
  }
  return summary.value_or(records::SendPendingSummary{});
}

void KsefAccountFixture::SetUp() {
  fake_.set_clock([now = now_] { return std::chrono::system_clock::time_point(now); });
  rt_.start();
  auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
  ASSERT_TRUE(pool.has_value());
  db_ = *pool;
  db::testing::sign_in(*conn(), 1);
  auto creds = ksef::testing::make_seller_credentials(files_, "seller", ksef::testing::KeyKind::Ec,
                                                       "-addext keyUsage=critical,digitalSignature");
  KsefConnectFiles files{std::string(kSendNip), creds.certificate_path, creds.key_path, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt};
  auto input = prepare_ksef_connect(files, now_);
  ASSERT_TRUE(input.has_value()) << input.error();
  key_der_ = input->key.pkcs8_der;
  auto client = ksef::new_ksef_api_client(http::make_curl_client({}), fake_.api_base_url(), std::nullopt);
  ASSERT_TRUE(client.has_value());
  client->poll_interval = 1ms;
  client->now = clock();
  client_ = std::move(*client);
  auto connected = block_on(rt_.io(), connect_ksef_integration(client_, db_, rt_.blocking(), 1, std::move(*input),
                                                               "invoices/ksef/connect"));
  ASSERT_TRUE(connected.has_value()) << connected.error();
  account_ = connected->id;
}

db::PooledConnection KsefAccountFixture::conn() {
  auto c = db::get_pooled_connection(db_);
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

std::int64_t KsefAccountFixture::count(std::string_view sql) { return db::testing::scalar(*conn(), sql); }

std::string KsefAccountFixture::text(std::string_view sql) { return db::testing::text_scalar(*conn(), sql); }

InvoiceSendServices KsefAccountFixture::services(SendPointHook hook) {
  return send_services(rt_, db_, fake_.api_base_url(), std::move(hook), clock());
}

std::function<UtcTime()> KsefAccountFixture::clock() {
  return [now = now_] { return UtcTime(now); };
}

}  // namespace vestrano::invoices::testing
