// A refund killed at each of its steps, in a child process, and repeated here
// as after a restart: Allegro or InPost Merchant pays at most once, and the
// return ends settled, or pending with the platform's refund id for the
// details refresh to settle.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "net/http_client.hpp"
#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "returns_actions_support.hpp"

extern char** environ;

namespace vestrano::orchestrators::returns::testing {
namespace {

struct CrashCase {
  std::string step;
  std::size_t refunds_after_crash;  // refunds Allegro made before the process died
  std::string state_after_restart;  // of the refund operation, after the repeated request
  int posts_after_restart;          // refund requests Allegro saw in all
};

// Runs the refund in the child process until it kills itself at the step.
class CrashChild : public ReturnsActionFixture {
 protected:
  bool killed_at(const std::string& step, const std::string& origin, const std::string& platform = "allegro") {
    const std::string program = VESTRANO_REFUND_CRASH_CHILD;
    std::vector<std::string> args = {program, dir_.file("vestrano.sqlite3"), origin,
                                     std::to_string(allegro_row_), std::to_string(return_id_), step, platform};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

class RefundCrash : public CrashChild, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(RefundCrash, TheRepeatedRefundNeverPaysTwice) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step, allegro.origin()));
  EXPECT_EQ(allegro.refunds().size(), c.refunds_after_crash);
  EXPECT_EQ(text("SELECT state FROM return_operations"), "pending");

  // After the restart the seller sends the same refund again.
  auto repeated = refund(full_refund(return_id_));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_EQ(allegro.count("POST /payments/refunds"), c.posts_after_restart);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
  EXPECT_EQ(text("SELECT state FROM return_operations"), c.state_after_restart);
  ASSERT_TRUE(repeated->refund);
  EXPECT_EQ(json::enum_text(repeated->refund->state), c.state_after_restart);
  if (c.state_after_restart == "pending") {
    // The refund id Allegro gave is kept: the details refresh finds the
    // refund by it, and Allegro lists it as paid.
    const auto refund_id = text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations");
    EXPECT_FALSE(refund_id.empty());
    auto listed = run(platforms::list_allegro_refunds(client, {{"id", refund_id}}));
    ASSERT_TRUE(listed);
    ASSERT_TRUE(listed->refunds);
    ASSERT_EQ(listed->refunds->size(), 1u);
    EXPECT_EQ(listed->refunds->front().status, platforms::AllegroRefundDetailsStatus::Success);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, RefundCrash,
    ::testing::Values(
        // Killed with the operation committed and nothing sent: the repeat
        // sends it, once.
        CrashCase{"recorded", 0, "done", 1},
        // Killed after Allegro paid, before its refund id was kept: the
        // repeat sends the same command id, and Allegro answers with the
        // refund it made.
        CrashCase{"requested", 1, "done", 2},
        // Killed with the refund id kept and the verdict not stored: the
        // repeat sends nothing; the refresh settles it by the kept id.
        CrashCase{"answered", 1, "pending", 1}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.step; });

// The same on InPost Merchant, where the refund is the accept of the
// return with its amount: the return is accepted once, one refund is made,
// and a refund id kept without a verdict is settled by the refund it names.
struct MerchantCrashCase {
  std::string step;
  bool accepted_after_crash;        // the return accepted before the process died
  std::string state_after_restart;  // of the refund operation, after the repeated request
};

class MerchantRefundCrash : public CrashChild, public ::testing::WithParamInterface<MerchantCrashCase> {
 protected:
  MerchantRefundCrash() {
    merchant_return_ = seed_new_merchant_return(merchant);
    refunds_before_ = merchant.refunds().size();
    exec("UPDATE accounts SET platform = 'inpost_merchant'");
    exec(fmt::format("UPDATE customer_returns SET external_id = '{}'", merchant_return_));
    const auto integration = server.add_integration(kOwner, "inpost_merchant", "sklep im");
    merchant_account_ = store->add_account(kOwner, integration, "inpost_merchant");
  }

  Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> organization() {
    return inpost_merchant::resolve_inpost_merchant_organization(*ctx, merchant_account_, http::make_curl_client({}),
                                                                 merchant.origin(), &clock);
  }

  int accepts() {
    return merchant.count(fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(),
                                      merchant_return_));
  }

  fakes::FakeInpostMerchantServer merchant;
  std::string merchant_return_;
  std::size_t refunds_before_ = 0;
  std::int64_t merchant_account_ = 0;
};

TEST_P(MerchantRefundCrash, TheRepeatedRefundAcceptsTheReturnOnce) {
  const auto& c = GetParam();
  ASSERT_FALSE(merchant_return_.empty());
  ASSERT_TRUE(killed_at(c.step, merchant.origin(), "inpost_merchant"));
  EXPECT_EQ(accepts(), c.accepted_after_crash ? 1 : 0);
  EXPECT_EQ(merchant.refunds().size(), refunds_before_ + (c.accepted_after_crash ? 1 : 0));
  EXPECT_EQ(text("SELECT state FROM return_operations"), "pending");

  // After the restart the seller sends the same refund again.
  auto job = refund_job(full_refund(return_id_));
  job.clients.inpost_merchant = [this](std::int64_t) { return organization(); };
  auto repeated = run(refund_return(std::move(job)));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(accepts(), 1);
  EXPECT_EQ(merchant.return_details(merchant_return_)["status"], "ACCEPTED");
  ASSERT_EQ(merchant.refunds().size(), refunds_before_ + 1);
  EXPECT_EQ(merchant.refunds().back()["refundAmount"]["amount"], 112.98);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
  EXPECT_EQ(text("SELECT state FROM return_operations"), c.state_after_restart);
  ASSERT_TRUE(repeated->refund);
  EXPECT_EQ(json::enum_text(repeated->refund->state), c.state_after_restart);
  const auto refund_id = text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations");
  EXPECT_EQ(refund_id, merchant.refunds().back()["id"]);
  if (c.state_after_restart == "pending") {
    // The details refresh reads the return and the refund by the kept id:
    // their verdict settles the operation as paid.
    auto context = run(organization());
    ASSERT_TRUE(context) << context.error().full_text();
    auto details = run(inpost_merchant::fetch_inpost_merchant_return(context->client, context->organization_id,
                                                                     merchant_return_, "pl"));
    ASSERT_TRUE(details);
    auto paid = run(inpost_merchant::fetch_inpost_merchant_refund(context->client, context->organization_id, refund_id));
    ASSERT_TRUE(paid);
    records::RefundSettlement settled;
    settled.amount = {11298, "PLN"};
    settled.delivery = {1299, "PLN"};
    const auto operation = text("SELECT external_id FROM return_operations");
    auto outcomes = reconcile_inpost_merchant_operations(*details, {}, {}, {{operation, settled, *paid}});
    ASSERT_TRUE(outcomes) << outcomes.error().full_text();
    ASSERT_EQ(outcomes->size(), 1u);
    EXPECT_EQ((*outcomes)[0].external_id, operation);
    EXPECT_EQ((*outcomes)[0].state, records::ReturnOperationState::Done);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, MerchantRefundCrash,
    ::testing::Values(
        // Killed with the operation committed and nothing sent: the repeat
        // accepts the return, once.
        MerchantCrashCase{"recorded", false, "done"},
        // Killed after the accept, before the refund id was kept: the repeat
        // finds the return accepted and takes the refund it made.
        MerchantCrashCase{"requested", true, "done"},
        // Killed with the refund id kept and the verdict not stored: the
        // repeat accepts nothing; the refresh settles it by the kept id.
        MerchantCrashCase{"answered", true, "pending"}),
    [](const ::testing::TestParamInfo<MerchantCrashCase>& info) { return info.param.step; });

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing
