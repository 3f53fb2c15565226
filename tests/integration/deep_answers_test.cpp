// Answers nested past the readers' bound, from every marketplace, on both
// roads a sync reads (a 2xx answer and an error's body): up to the bound a
// text reads as it always did, past it, and far past it (100 KB of "[",
// which a reader that recursed per level would follow to the end of its
// thread's stack), it is refused as unreadable with its journal line. Driven
// over the real transport: the run ends with its failures named per account,
// and the program answers the next command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "integration/marketplaces_fixture.hpp"
#include "nested_json.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using fakes::FakeResponse;

class DeepAnswers : public MarketplacesFixture {
 protected:
  void SetUp() override {
    MarketplacesFixture::SetUp();
    add_accounts();
  }

  // Every platform's first answer of the next sync carries `body`.
  void answer_with(int status, const std::string& body) {
    const FakeResponse answer = FakeResponse::json(status, body);
    allegro_.script("GET *", {answer});
    erli_.script("POST /svc/shop-api/orders/_search", {answer});
    merchant_.script("GET *", {answer});
  }

  // The orders sync's end event, once the run is over.
  Json run_orders_sync() {
    client_->listen("orders-sync-end");
    auto ran = client_->invoke("orders_sync");
    auto end = client_->next_event("orders-sync-end");
    client_->unlisten("orders-sync-end");
    EXPECT_TRUE(end.has_value()) << ran.value.dump();
    return end.value_or(Json());
  }
};

TEST_F(DeepAnswers, AnAnswerPastTheNestingBoundIsRefusedAsUnreadableAndTheProgramGoesOn) {
  struct Case {
    std::size_t depth;
    bool objects;
    bool closed;
  };
  const std::vector<Case> cases = {
      {json::kMaxNesting, false, true},  {json::kMaxNesting + 1, false, true}, {json::kMaxNesting + 1, true, true},
      {100'000, false, false},           {100'000, true, false},               {100'000, false, true},
      // Past the size an error body is read whole for: its head alone is read.
      {300'000, false, false},           {300'000, true, false},
  };
  for (const int status : {400, 200}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("HTTP {}, depth {}{}{}", status, c.depth, c.objects ? ", objects" : "",
                               c.closed ? "" : ", left open"));
      answer_with(status, nested_json(c.depth, c.objects, c.closed));
      ::testing::internal::CaptureStderr();
      const Json end = run_orders_sync();
      const std::string lines = ::testing::internal::GetCapturedStderr();
      // No answer of that shape is an order list: every account failed,
      // each named in the run's end.
      const std::string summary = end.dump();
      for (const char* account : {"sklep", "butik", "magazyn"})
        EXPECT_NE(summary.find(account), std::string::npos) << summary.substr(0, 2000);
      if (status == 400 && c.depth > json::kMaxNesting) {
        // The error body reads as no message: the usual line for it.
        EXPECT_NE(lines.find("HTTP 400 bez czytelnego błędu"), std::string::npos) << lines.substr(0, 2000);
      }
      // The program still answers.
      auto status_now = client_->invoke("orders_sync_status");
      ASSERT_TRUE(status_now.ok) << status_now.value.dump();
      EXPECT_EQ(status_now.value["running"], false);
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
