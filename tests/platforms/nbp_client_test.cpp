// The NBP client against the loopback NBP fake: the two requests, their
// replies and how 404, 429, 503, a slow reply and malformed JSON come out.
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/nbp_server.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"
#include "platforms/nbp/nbp_client.hpp"

namespace vestrano::nbp {
namespace {

using namespace std::chrono_literals;
using Reply = fakes::FakeNbpServer::Reply;

// Requests go through the real curl client to a server on loopback, while the pauses between
// attempts go to the fake clock, which records them in sleeps.
class NbpClientTest : public ::testing::Test {
 protected:
  // The runtime starts in the constructor's body, after every member is built, and stops in the
  // destructor's body, before any of them is destroyed.
  NbpClientTest() : rt(2, 1) { rt.start(); }
  ~NbpClientTest() override { rt.stop(); }

  // The client and the policy are handed over by address, which holds because block_on returns
  // only once the fetch has finished.
  Result<std::vector<NbpTable>> tables(const http::HttpPolicy* policy = nullptr) {
    NbpClient client{*http, nbp.origin(), &clock, policy};
    return block_on(rt.io(), fetch_nbp_tables(client, "A"));
  }
  Result<std::optional<NbpExchangeRates>> series(std::string code, std::string date) {
    NbpClient client{*http, nbp.origin(), &clock};
    return block_on(rt.io(), fetch_nbp_rate_series(client, "A", code, date));
  }

  Runtime rt;
  fakes::FakeClock clock;
  fakes::FakeNbpServer nbp;
  std::shared_ptr<http::HttpClient> http = http::make_curl_client({});
};

TEST_F(NbpClientTest, TableAAndARateSeries) {
  // "3.90" is there to lose its last zero: the rate is kept as a double, and mid_text writes the
  // shortest form, "3.9".
  nbp.set_table("101/A/NBP/2024", "2024-05-27", {{"EUR", "4.2654"}, {"usd ", "3.90"}});
  nbp.add_extra_table("102/A/NBP/2024");
  auto t = tables();
  ASSERT_TRUE(t.has_value()) << t.error().full_text();
  ASSERT_EQ(t->size(), 2u);
  EXPECT_EQ((*t)[0].no, "101/A/NBP/2024");
  EXPECT_EQ((*t)[0].effectiveDate, "2024-05-27");
  ASSERT_EQ((*t)[0].rates.size(), 2u);
  EXPECT_EQ((*t)[0].rates[0].code, "EUR");
  EXPECT_EQ(mid_text((*t)[0].rates[0].mid), "4.2654");
  EXPECT_EQ(mid_text((*t)[0].rates[1].mid), "3.9");
  // The whole list is compared, so this also proves that one call sends exactly one request.
  EXPECT_EQ(nbp.requests(), std::vector<std::string>{"/api/exchangerates/tables/A/?format=json"});
  EXPECT_EQ(nbp.accept_headers(), std::vector<std::string>{"application/json"});

  auto s = series("EUR", "2024-05-27");
  ASSERT_TRUE(s.has_value()) << s.error().full_text();
  ASSERT_TRUE(s->has_value());
  EXPECT_EQ((*s)->code, "EUR");
  ASSERT_EQ((*s)->rates.size(), 1u);
  EXPECT_EQ((*s)->rates[0].effectiveDate, "2024-05-27");
  EXPECT_EQ(nbp.requests().back(), "/api/exchangerates/rates/A/EUR/2024-05-27/?format=json");
}

TEST_F(NbpClientTest, ADayWithoutATableIsNoneForTheSeriesAndAFailureForTheTable) {
  // 25 May 2024 is a Saturday. The series has three outcomes: a failure, success with no rates for
  // the day, and success with rates; this is the second.
  auto weekend = series("EUR", "2024-05-25");
  ASSERT_TRUE(weekend.has_value()) << weekend.error().full_text();
  EXPECT_FALSE(weekend->has_value());
  nbp.script({Reply::NotFound});
  auto t = tables();
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().text(), "odpowiedź NBP");
  EXPECT_EQ(nbp.count(), 2u);  // a 404 is not retried
}

TEST_F(NbpClientTest, RetriesAndFinalFailures) {
  // The script's replies are used up in order, after which the fake answers normally. Two 503
  // replies and a table make 3 requests; a third 503 uses up the last attempt. Malformed JSON
  // arrives with a successful status, so it is not asked for again.
  struct Case {
    const char* name;
    std::vector<Reply> script;
    std::size_t requests;
    std::optional<std::string> failure;  // none: success
  };
  const std::vector<Case> cases = {
      {"429 then a table", {Reply::TooManyRequests}, 2, std::nullopt},
      {"503 twice then a table", {Reply::Unavailable, Reply::Unavailable}, 3, std::nullopt},
      {"503 three times", {Reply::Unavailable, Reply::Unavailable, Reply::Unavailable}, 3, "odpowiedź NBP"},
      {"malformed JSON", {Reply::Malformed}, 1, "odczyt odpowiedzi NBP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server counts over all the cases, so each one compares the difference.
    auto before = nbp.count();
    clock.sleeps.clear();
    nbp.script(c.script);
    auto t = tables();
    EXPECT_EQ(nbp.count() - before, c.requests);
    if (c.failure) {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error().text(), *c.failure);
    } else {
      EXPECT_TRUE(t.has_value()) << t.error().full_text();
    }
  }
  // The 429's Retry-After of one second decided its pause.
  nbp.script({Reply::TooManyRequests});
  clock.sleeps.clear();
  ASSERT_TRUE(tables().has_value());
  // One entry means one pause, so its length can only come from the single 429.
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], std::chrono::duration_cast<std::chrono::steady_clock::duration>(1s));
}

TEST_F(NbpClientTest, ASlowReplyTimesOutAsATransportFailure) {
  // The real policy with a short attempt time-out and no retries.
  http::HttpPolicy quick = http::policies::nbp;
  // 300 ms against a reply held back for 2 s. The time-out is real time, as the fake clock is not
  // given to the curl client.
  quick.request_timeout = http::PolicyDuration::from_ms(300);
  // With a retry left, the second attempt would meet an empty script and could succeed, hiding the
  // time-out.
  quick.max_retries = 0;
  quick.name = "nbp-test";
  nbp.slow_delay = 2s;
  nbp.script({Reply::Slow});
  auto t = tables(&quick);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().text(), "zapytanie do NBP");
}

// The order's currency is a marketplace's text: only three letters go into
// the address, anything else is refused before a request leaves.
TEST_F(NbpClientTest, ACurrencyThatIsNotThreeLettersSendsNothing) {
  nbp.set_table("101/A/NBP/2024", "2024-05-27", {{"EUR", "4.2654"}});
  // Lower case counts as letters and goes into the address unchanged.
  auto lower = series("eur", "2024-05-27");
  ASSERT_TRUE(lower.has_value()) << lower.error().full_text();
  EXPECT_EQ(nbp.requests().back(), "/api/exchangerates/rates/A/eur/2024-05-27/?format=json");
  const auto asked = nbp.count();
  // The list covers wrong lengths, characters with a meaning in an address, a blank and letters
  // outside ASCII. "€€€" is three characters but nine bytes, and "EÜR" is four bytes.
  for (const char* code : {"", "EU", "EURO", "../tables/A", "EU/", "E%2F", "EU?", "EU ", "EÜR", "€€€"}) {
    SCOPED_TRACE(code);
    auto refused = series(code, "2024-05-27");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "zapytanie do NBP");
  }
  // The count was taken after the accepted request, so equality means that none of the refused
  // codes reached the server.
  EXPECT_EQ(nbp.count(), asked);
}

TEST(NbpMidText, ShortestPlainDecimal) {
  struct Case {
    double mid;
    const char* text;
  };
  // The ends of the range would normally print with an exponent: 1e-7 must come out as "0.0000001"
  // and 1e21 as a one with 21 zeros.
  const Case cases[] = {{4.2654, "4.2654"}, {4.20, "4.2"}, {4.0, "4"}, {0.00024612, "0.00024612"},
                        {1e-7, "0.0000001"}, {12.8731, "12.8731"}, {1e21, "1000000000000000000000"}};
  for (const auto& c : cases) EXPECT_EQ(mid_text(c.mid), c.text) << c.text;
}

}  // namespace
}  // namespace vestrano::nbp
