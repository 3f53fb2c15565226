#include "diagnostics/records.hpp"

#include <gtest/gtest.h>

#include "core/error_report.hpp"
#include "diagnostics/http_journal.hpp"
#include "diagnostics/process_journal.hpp"
#include "event_wait.hpp"
#include "fakes/report_service.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::diagnostics {
namespace {

using testing_support::journal_records;
using testing_support::last_journal_line;
using testing_support::process_journal_dir;

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { process_journal_dir(); }
  std::size_t count() { return journal_records().size(); }
};

TEST_F(RecordsTest, SuccessfulExchangesAreNotRecorded) {
  auto before = count();
  EXPECT_FALSE(record_http_exchange("allegro", "GET", "https://api.example/x", MonoTime::clock::now(), std::nullopt,
                                    204, {}, ""));
  EXPECT_EQ(count(), before);
  EXPECT_TRUE(record_http_exchange("allegro", "GET", "https://api.example/x", MonoTime::clock::now(), std::nullopt,
                                   301, {{"location", "/y"}}, ""));
  EXPECT_EQ(count(), before + 1);
  EXPECT_EQ(journal_records().back()["status"], 301);
}

TEST_F(RecordsTest, HttpRecordCarriesMaskedExchange) {
  auto started = MonoTime::clock::now() - std::chrono::milliseconds(1500);
  record_http_exchange("erli", "PURGE", "https://u:p@api.example/v1?api_key=k&page=2", started,
                       std::string_view(R"({"password":"x"})"), 500,
                       {{"content-type", "text/plain"}, {"set-cookie", "s=1"}, {"authorization", "a"}}, "oops");
  auto record = journal_records().back();
  EXPECT_EQ(record["kind"], "http");
  EXPECT_EQ(record["area"], "erli");
  EXPECT_EQ(record["method"], "PURGE");
  EXPECT_EQ(record["url"], "https://api.example/v1?api_key=%5Bsekret%5D&page=2");
  EXPECT_EQ(record["status"], 500);
  EXPECT_GE(record["elapsed_ms"].get<std::int64_t>(), 1500);
  EXPECT_EQ(record["request_body"], R"({"password":"[sekret]"})");
  EXPECT_EQ(record["response_headers"], nlohmann::json({{"content-type", "text/plain"}}));
  EXPECT_EQ(record["response_body"], "oops");
}

TEST_F(RecordsTest, TransportErrorNeverCarriesTheRawUrlOrSecrets) {
  std::string url = "https://api.example/token?access_token=sekretna&x=1";
  record_http_transport_failure("allegro", "POST", url, MonoTime::clock::now(), std::nullopt,
                                "request to " + url + " failed; Authorization: Bearer abc.def", true);
  std::string line = last_journal_line();
  EXPECT_EQ(line.find("sekretna"), std::string::npos) << line;
  EXPECT_EQ(line.find("abc.def"), std::string::npos) << line;
  auto record = nlohmann::json::parse(line);
  EXPECT_EQ(record["kind"], "transport");
  EXPECT_TRUE(record["request_body"].is_null());
  EXPECT_EQ(record["timeout"], true);
  EXPECT_NE(record["error"].get<std::string>().find("https://api.example/token?access_token="), std::string::npos)
      << record["error"];
}

TEST_F(RecordsTest, RetryRecordKeysInByteOrder) {
  record_http_retry("allegro", "GET", "https://api.example/a", "HTTP 429", 3);
  std::string line = last_journal_line();
  std::vector<std::string> keys;
  auto parsed = nlohmann::ordered_json::parse(line);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"area", "attempt", "failure", "kind", "method", "ts", "url", "version"}));
  EXPECT_NE(line.find(R"("attempt":3,)"), std::string::npos) << line;
}

TEST_F(RecordsTest, ContractAndErrorRecords) {
  record_contract_violation("allegro", "GET", "https://api.example/o", 200, "missing field `id` at line 1 column 2",
                            R"({"refresh_token":"r"})");
  auto contract = journal_records().back();
  EXPECT_EQ(contract["kind"], "contract");
  EXPECT_EQ(contract["status"], 200);
  EXPECT_EQ(contract["error"], "missing field `id` at line 1 column 2");
  EXPECT_EQ(contract["response_body"], R"({"refresh_token":"[sekret]"})");

  AppError error = AppError::sqlite(19, "UNIQUE constraint failed").context("zapis konta").context("orders/sync");
  record_error("send-parcel/unconfirmed", error);
  auto record = journal_records().back();
  EXPECT_EQ(record["kind"], "error");
  EXPECT_EQ(record["context"], "send-parcel/unconfirmed");
  EXPECT_EQ(record["detail"], "orders/sync: zapis konta: UNIQUE constraint failed");
}

TEST_F(RecordsTest, ReportedErrorLineAlsoWritesItsRecord) {
  auto before = count();
  ::testing::internal::CaptureStderr();
  report_error_line("integrations", "lista: odpowiedz nie jest tablica");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[integrations] lista: odpowiedz nie jest tablica\n");
  ASSERT_EQ(count(), before + 1);
  auto record = journal_records().back();
  EXPECT_EQ(record["kind"], "error");
  EXPECT_EQ(record["context"], "integrations");
  EXPECT_EQ(record["detail"], "lista: odpowiedz nie jest tablica");
}

TEST_F(RecordsTest, ReportFailureWritesOneRecordAndOneReportUnderOneContext) {
  fakes::FakeReportService service;
  telemetry::TelemetryOptions options;
  options.dsn = service.dsn();
  options.crash_watcher = false;
  auto guard = telemetry::init_telemetry(options);
  auto before = count();
  // The process-wide throttle outlives the test: repeated runs use new texts.
  static int run = 0;
  std::string context_text = "katalog kopii #" + std::to_string(++run);
  report_failure("settings/backup/dirs", AppError::io("brak dostępu").context(context_text));
  ASSERT_TRUE(telemetry::report_client().flush(vestrano::testing::kEventWait));
  auto records = journal_records();
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back()["context"], "settings/backup/dirs");
  EXPECT_EQ(records.back()["detail"], context_text + ": brak dostępu");
  auto events = service.items("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["tags"]["context"], "settings/backup/dirs");
  EXPECT_EQ(events[0]["message"]["formatted"], context_text);
}

TEST_F(RecordsTest, PolicySinkLowersHeaderNamesAndKeepsTheTimeOutFlag) {
  JournalHttpSink sink;
  http::HttpResponse response;
  response.status = 429;
  response.headers = {{"Retry-After", "5"}, {"Set-Cookie", "s=1"}};
  response.body = "slow down";
  std::string body = "a=1";
  sink.record_exchange("nbp", "GET", "https://api.example/r", &body, MonoTime::clock::now(), response);
  auto record = journal_records().back();
  EXPECT_EQ(record["response_headers"], nlohmann::json({{"retry-after", "5"}}));
  EXPECT_EQ(record["request_body"], "a=1");

  http::HttpError error;
  error.kind = http::HttpError::Kind::Timeout;
  error.message = "Operation timed out";
  sink.record_transport("nbp", "GET", "https://api.example/r", nullptr, MonoTime::clock::now(), error);
  record = journal_records().back();
  EXPECT_EQ(record["timeout"], true);
  EXPECT_TRUE(record["request_body"].is_null());
}

}  // namespace
}  // namespace vestrano::diagnostics
