// Refunding a return through Allegro against the fake: the request Allegro
// receives, the verdicts, replays, failures before and after the paying
// request, and two refunds of one return at the same time.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <future>
#include <thread>

#include "bare_app.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "env_override.hpp"
#include "event_wait.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "net/http_client.hpp"
#include "net/http_policy.hpp"
#include "orchestrators/returns/refund_allegro.hpp"
#include "orchestrators/returns/refund_inpost_merchant.hpp"
#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"
#include "orchestrators/returns/return_details.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "full_disk.hpp"
#include "returns_actions_support.hpp"

namespace vestrano::orchestrators::returns::testing {
namespace {

using records::ReturnOperationState;
using Json = nlohmann::json;
constexpr std::string_view kRefunds = "POST /payments/refunds";
constexpr std::string_view kPending = "returns-operation-progress";
constexpr std::string_view kEnd = "returns-operation-end";
constexpr std::string_view kError = "returns-operation-error";

class ReturnsRefund : public ReturnsActionFixture {
 protected:
  std::string operation_state() { return text("SELECT state FROM return_operations WHERE kind = 'refund' ORDER BY id DESC LIMIT 1"); }
  std::string operation_error() {
    return text("SELECT coalesce(error, '') FROM return_operations WHERE kind = 'refund' ORDER BY id DESC LIMIT 1");
  }
  std::int64_t operation_id() { return count("SELECT max(id) FROM return_operations WHERE kind = 'refund'"); }
  Json last_refund_body() {
    const auto requests = allegro.requests();
    for (auto r = requests.rbegin(); r != requests.rend(); ++r)
      if (r->method == "POST" && r->path() == "/payments/refunds") return Json::parse(r->body);
    return nullptr;
  }
  int refund_posts() const { return allegro.count(std::string(kRefunds)); }
  // The return as before any refund: approved, without a refund operation.
  void forget_refunds() {
    exec("DELETE FROM return_operations");
    exec(fmt::format("UPDATE customer_returns SET details_json = json_set(json_remove(details_json, '$.refund'),"
                     " '$.status', 'approved') WHERE id = {}",
                     return_id_));
  }
  // The refund answered, and kept on its operation, in `state` with the code `told`.
  void expect_refund(const Result<records::ReturnDetails>& answer, ReturnOperationState state,
                     const std::string& told) {
    ASSERT_TRUE(answer) << answer.error().full_text();
    ASSERT_TRUE(answer->refund);
    EXPECT_EQ(answer->refund->state, state);
    EXPECT_EQ(answer->refund->error.value_or(""), told);
    EXPECT_EQ(operation_state(), json::enum_text(state));
    EXPECT_EQ(operation_error(), told);
  }
  // The seller opens the return: the program, as it runs, refreshes it from
  // its platform (whose address the test's environment gives).
  Result<records::ReturnDetails> look() {
    if (!app_) {
      app_ = std::make_shared<vestrano::testing::BareApp>(rt.executor());
      app_->state().manage(std::shared_ptr<server::VendorContext>(ctx.get(), [](server::VendorContext*) {}));
    }
    const ReturnsAccountContext context{db_, &rt, app_, kOwner, allegro_row_};
    return run(refresh_stored_return(context, return_id_, std::to_string(return_id_), ReturnsOperationEventSink{}));
  }
  // The platform's refund at one status, and what a look then shows: the
  // refund in `state`, the return `status`.
  struct Look {
    const char* platform_status;
    ReturnOperationState state;
    records::ReturnStatus status;
  };
  // Each look in turn, with the platform's refund moved to its status first
  // (`move`): it reads the refund at the platform once (`reads` counts those
  // reads) and shows it, as its operation keeps it, with the code `told`.
  // Once the last has settled the refund, a later look reads it no more.
  void expect_looks(const std::function<void(const char*)>& move, const std::function<int()>& reads,
                    const std::string& told, std::initializer_list<Look> looks) {
    for (const auto& l : looks) {
      SCOPED_TRACE(l.platform_status);
      move(l.platform_status);
      const int asked = reads();
      auto looked = look();
      ASSERT_TRUE(looked) << looked.error().full_text();
      EXPECT_EQ(reads(), asked + 1);
      ASSERT_TRUE(looked->refund);
      EXPECT_EQ(looked->refund->state, l.state);
      EXPECT_EQ(looked->refund->error.value_or(""), told);
      EXPECT_EQ(looked->status, l.status);
      EXPECT_EQ(operation_state(), json::enum_text(l.state));
      EXPECT_EQ(operation_error(), told);
    }
    const int asked = reads();
    ASSERT_TRUE(look());
    EXPECT_EQ(reads(), asked);
  }

 private:
  std::shared_ptr<vestrano::testing::BareApp> app_;
};

TEST_F(ReturnsRefund, AFullRefundIsPaidOnceUnderTheOperationsCommandId) {
  auto refunded = refund(full_refund(return_id_, "  Zwrot za towar  "));
  ASSERT_TRUE(refunded) << refunded.error().full_text();
  ASSERT_TRUE(refunded->refund);
  EXPECT_EQ(refunded->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(operation_state(), "done");
  EXPECT_EQ(allegro.refunds().size(), 1u);

  const auto body = last_refund_body();
  const auto external = fmt::format("return-refund:{}:{}", kOwner, operation_id());
  EXPECT_EQ(body["commandId"], allegro_refund_command_id(allegro_row_, external));
  EXPECT_EQ(body["payment"]["id"], kPaymentId);
  EXPECT_EQ(body["order"]["id"], kOrderId);
  EXPECT_EQ(body["reason"], "REFUND");
  EXPECT_EQ(body["sellerComment"], "Zwrot za towar");
  EXPECT_EQ(body["delivery"]["value"], (Json{{"amount", "12.99"}, {"currency", "PLN"}}));
  EXPECT_EQ(body["lineItems"],
            (Json::array({{{"id", kLine1}, {"type", "AMOUNT"}, {"value", {{"amount", "50.00"}, {"currency", "PLN"}}}},
                          {{"id", kLine2}, {"type", "AMOUNT"}, {"value", {{"amount", "49.99"}, {"currency", "PLN"}}}}})));
  // The refund id Allegro gave is kept on the operation.
  EXPECT_NE(text("SELECT coalesce(json_extract(request_json, '$.allegroRefundId'), '') FROM return_operations"), "");
  EXPECT_EQ(take_events(), (std::vector<std::pair<std::string, ReturnOperationState>>{
                               {std::string(kPending), ReturnOperationState::Pending},
                               {std::string(kEnd), ReturnOperationState::Done}}));

  // The same request again is answered from the operation: nothing is sent.
  auto again = refund(full_refund(return_id_, "Zwrot za towar"));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(again->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(refund_posts(), 1);
  EXPECT_EQ(take_events(), (std::vector<std::pair<std::string, ReturnOperationState>>{
                               {std::string(kEnd), ReturnOperationState::Done}}));
}

TEST_F(ReturnsRefund, TheRefundStatusDecidesTheVerdict) {
  struct Case {
    std::string status;
    ReturnOperationState state;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{{"SUCCESS", ReturnOperationState::Done, ""},
                                         {"PARTIAL", ReturnOperationState::Pending, ""},
                                         {"WAITING", ReturnOperationState::Pending, ""},
                                         {"CANCELLED", ReturnOperationState::Failed, "err_return_refund_failed"},
                                         {"VALIDATE_FAILED", ReturnOperationState::Failed, "err_return_refund_failed"}}) {
    SCOPED_TRACE(c.status);
    forget_refunds();
    allegro.set_refund_status(c.status);
    // A note of its own per case: a new command id, so Allegro makes a new refund.
    auto refunded = refund(full_refund(return_id_, c.status));
    ASSERT_TRUE(refunded) << refunded.error().full_text();
    EXPECT_EQ(refunded->refund->state, c.state);
    EXPECT_EQ(refunded->refund->error.value_or(""), c.error);
    EXPECT_EQ(operation_error(), c.error);
  }
}

TEST_F(ReturnsRefund, AnUnknownAnswerLeavesThePendingOperationAndARepeatSettlesItWithOnePayment) {
  // Allegro takes the refund, but its answers are lost on the way back.
  fakes::ReturnFaults lost_replies;
  lost_replies.drop_reply_after_apply = 100;
  allegro.set_return_faults(lost_replies);
  auto lost = refund(full_refund(return_id_));
  EXPECT_EQ(answer_of(lost), "err_return_refund_unconfirmed");
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_EQ(operation_error(), "Wynik refundu po stronie platformy jest nieznany");
  EXPECT_EQ(allegro.refunds().size(), 1u);
  allegro.set_return_faults({});

  // A different request is refused while the refund is pending.
  auto other = full_refund(return_id_);
  other.delivery.amountMinor = 0;
  EXPECT_EQ(answer_of(refund(other)), "err_request_rejected");

  // The same request goes out again under the same command id.
  const int before = refund_posts();
  auto repeated = refund(full_refund(return_id_));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(repeated->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(refund_posts(), before + 1);
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
}

// Allegro answers the refund with another total than the one asked for. The
// refund exists at Allegro all the same: its id is kept, the operation takes
// the refund's own status, and its code asks the seller to check the refund
// there, naming Allegro's total. Nothing is sent again: a repeat of the
// request answers from the operation. The seller's next look at the return
// reads that refund by its id: while Allegro still pays it, it stays so;
// once paid, the return is completed with the code kept, and later looks
// ask Allegro about it no more.
TEST_F(ReturnsRefund, ARefundOfAnotherTotalKeepsItsIdAndIsToldForTheSellersCheck) {
  const std::string told = R"(err_allegro_refund_amount_differs:{"amount":"50.00 PLN"})";
  fakes::ReturnFaults other_total;
  other_total.refund_total = "50.00";
  allegro.set_return_faults(other_total);
  allegro.set_refund_status("WAITING");
  expect_refund(refund(full_refund(return_id_)), ReturnOperationState::Pending, told);
  ASSERT_EQ(allegro.refunds().size(), 1u);
  const auto refund_id = allegro.refunds()[0]["id"].get<std::string>();
  EXPECT_EQ(text("SELECT coalesce(json_extract(request_json, '$.allegroRefundId'), '') FROM return_operations"),
            refund_id);

  auto again = refund(full_refund(return_id_));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(again->refund->error.value_or(""), told);
  EXPECT_EQ(refund_posts(), 1);

  // The seller opens the return: the program, as it runs, reads it at Allegro.
  vestrano::testing::EnvOverride env("VESTRANO_ALLEGRO_API_URL", allegro.origin());
  const std::string reads = "GET /payments/refunds";
  expect_looks([&](const char* status) { EXPECT_TRUE(allegro.move_refund_to(refund_id, status)); },
               [&] { return allegro.count(reads); }, told,
               {{"WAITING", ReturnOperationState::Pending, records::ReturnStatus::Approved},
                {"SUCCESS", ReturnOperationState::Done, records::ReturnStatus::Completed}});
  EXPECT_EQ(refund_posts(), 1);
  EXPECT_EQ(allegro.refunds().size(), 1u);
}

// A repeat of a refund whose first answer was lost follows a request that may
// have paid: a check that fails on the repeat leaves the refund pending, so
// that no new request can pay it a second time.
TEST_F(ReturnsRefund, ARepeatedPendingRefundWhoseCheckFailsStaysPending) {
  fakes::ReturnFaults lost_replies;
  lost_replies.drop_reply_after_apply = 100;
  allegro.set_return_faults(lost_replies);
  EXPECT_EQ(answer_of(refund(full_refund(return_id_))), "err_return_refund_unconfirmed");
  allegro.set_return_faults({});
  ASSERT_EQ(operation_state(), "pending");

  struct Case {
    std::string name;
    std::string method_path;
    fakes::FakeResponse reply;
  };
  const std::vector<Case> cases = {
      {"order unavailable", fmt::format("GET /order/checkout-forms/{}", kOrderId),
       fakes::FakeResponse::json(404, R"({"errors":[]})")},
      {"another return answered", fmt::format("GET /order/customer-returns/{}", kReturnId),
       fakes::FakeResponse::json(200, R"({"id":"ffffffff-bbbb-4ccc-8ddd-eeeeeeeeeeee"})")},
  };
  const int before = refund_posts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    allegro.script(c.method_path, {c.reply});
    EXPECT_EQ(answer_of(refund(full_refund(return_id_))), "err_return_refund_unconfirmed");
    EXPECT_EQ(operation_state(), "pending");
    EXPECT_EQ(refund_posts(), before);
  }
  // Settled by the next repeat that passes its checks, with the one payment.
  auto repeated = refund(full_refund(return_id_));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(repeated->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
}

// Failures known to come before the paying request close the operation as
// failed with their code, so that a corrected request can follow at once.
TEST_F(ReturnsRefund, AFailureBeforeThePayingRequestClosesTheOperationAsFailed) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string recorded;
    std::string answer;
  };
  const std::string order_path = fmt::format("GET /order/checkout-forms/{}", kOrderId);
  const std::vector<Case> cases = {
      {"order unavailable",
       [&] { allegro.script(order_path, {fakes::FakeResponse::json(404, R"({"errors":[]})")}); },
       "err_return_order_unavailable", "err_return_order_unavailable"},
      {"line not returned",
       [&] {
         allegro.add_customer_return({{"id", kReturnId},
                                      {"orderId", kOrderId},
                                      {"items", Json::array({{{"offerId", "of-1"}, {"quantity", 2}}})},
                                      {"status", "DELIVERED"}});
       },
       "Pozycja refundu nie należy do zwrotu Allegro", "err_return_refund_failed"},
      {"token refused",
       [&] { allegro.set_token_check([](std::string_view) { return false; }); },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto refused = refund(full_refund(return_id_, c.name));
    EXPECT_EQ(operation_state(), "failed");
    if (!c.recorded.empty()) {
      EXPECT_EQ(operation_error(), c.recorded);
    }
    if (!c.answer.empty()) {
      EXPECT_EQ(answer_of(refused), c.answer);
    }
    EXPECT_NE(answer_of(refused), "err_return_refund_unconfirmed");
    EXPECT_EQ(refund_posts(), 0);
    EXPECT_EQ(take_events().back().first, kError);
  }
  // The causes are gone: the next request pays.
  allegro.set_token_check([](std::string_view token) { return !token.empty(); });
  seed_allegro_return(allegro);
  auto paid = refund(full_refund(return_id_, "po poprawkach"));
  ASSERT_TRUE(paid) << paid.error().full_text();
  EXPECT_EQ(paid->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(allegro.refunds().size(), 1u);
}

// A refund Allegro refused outright (400, 422) on its first sending made no
// refund: it fails with Allegro's reason, and a corrected request follows at
// once. Any other failure, and a refusal of a replay (whose first sending may
// have paid), leaves the outcome unknown, to be settled by reading Allegro.
TEST_F(ReturnsRefund, AnAllegroRefusalOfTheFirstSendingFailsTheRefundAndAnyOtherFailureStaysUnknown) {
  const std::string unknown = "Wynik refundu po stronie platformy jest nieznany";
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::size_t replies;  // a 429 is sent again by the client
    std::string state;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"422 with a message", 422,
       R"({"errors":[{"code":"VALIDATION_ERROR","message":"amount","userMessage":" Kwota zwrotu przekracza kwotę do zwrotu "}]})",
       1, "failed", R"(err_return_refund_failed:{"reason":"Kwota zwrotu przekracza kwotę do zwrotu"})"},
      {"400 without words", 400, "{}", 1, "failed", "err_return_refund_failed"},
      {"409", 409, R"({"errors":[{"userMessage":"Konflikt"}]})", 1, "pending", unknown},
      {"429", 429, "{}", 1 + http::policies::allegro.max_retries, "pending", unknown},
      {"503", 503, R"({"errors":[{"userMessage":"Przerwa"}]})", 1, "pending", unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_refunds();
    const auto paid_before = allegro.refunds().size();
    allegro.script(std::string(kRefunds),
                   std::vector<fakes::FakeResponse>(c.replies, fakes::FakeResponse::json(c.status, c.body)));
    auto refunded = refund(full_refund(return_id_, c.name));
    EXPECT_EQ(operation_state(), c.state);
    EXPECT_EQ(operation_error(), c.error);
    EXPECT_EQ(allegro.refunds().size(), paid_before);
    if (c.state == "failed") {
      ASSERT_TRUE(refunded) << refunded.error().full_text();
      EXPECT_EQ(refunded->refund->state, ReturnOperationState::Failed);
      EXPECT_EQ(refunded->refund->error.value_or(""), c.error);
      // A corrected request pays, once.
      auto corrected = refund(full_refund(return_id_, c.name + " po poprawkach"));
      ASSERT_TRUE(corrected) << corrected.error().full_text();
      EXPECT_EQ(corrected->refund->state, ReturnOperationState::Done);
      EXPECT_EQ(allegro.refunds().size(), paid_before + 1);
    } else {
      EXPECT_EQ(answer_of(refunded), "err_return_refund_unconfirmed");
    }
  }
  // The last refund is pending: its replay refused outright is still unknown.
  const auto paid_before = allegro.refunds().size();
  const int posts_before = refund_posts();
  allegro.script(std::string(kRefunds), {fakes::FakeResponse::json(422, R"({"errors":[{"userMessage":"Odmowa"}]})")});
  EXPECT_EQ(answer_of(refund(full_refund(return_id_, "503"))), "err_return_refund_unconfirmed");
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_EQ(operation_error(), unknown);
  EXPECT_EQ(refund_posts(), posts_before + 1);
  EXPECT_EQ(allegro.refunds().size(), paid_before);
}

TEST_F(ReturnsRefund, AFailedEventReplayAfterTheCommitStillPaysTheRefund) {
  // While the events are read, no pooled connection is free.
  std::vector<db::PooledConnection> held;
  auto job = refund_job(full_refund(return_id_));
  job.on_step = [&](std::string_view step) {
    if (step != "recorded") return;
    db_->wait_limit = std::chrono::milliseconds(1);
    while (auto c = db::get_pooled_connection(db_)) held.push_back(std::move(*c));
  };
  job.platform_step = [&](const RefundPlatformRequest& request) -> Task<Result<RefundOutcome>> {
    held.clear();
    db_->wait_limit = db::kPoolWaitLimit;
    ReturnsActionJob platform_job = base_job();
    co_return co_await refund_return_on_platform(platform_job, request);
  };
  ::testing::internal::CaptureStderr();
  auto refunded = run(refund_return(std::move(job)));
  const auto log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(refunded) << refunded.error().full_text();
  EXPECT_EQ(refunded->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_NE(log.find("[returns] refund: zdarzenia operacji zwrotu"), std::string::npos) << log;
}

// Once the paying request has gone out, a local failure says nothing about
// the money: a disk that fills up while the platform's verdict is written is
// answered as a refund still to be confirmed, never as one that was not
// paid. The operation stays pending for the reconciliation, and a repeat once
// there is room pays nothing again.
TEST_F(ReturnsRefund, AFullDiskAfterThePayingRequestAnswersTheRefundAsUnconfirmed) {
  auto job = refund_job(full_refund(return_id_, "dysk pełny"));
  job.on_step = [](std::string_view step) {
    if (step == "answered") FullDisk::set(true);
  };
  ::testing::internal::CaptureStderr();
  auto refunded = run(refund_return(std::move(job)));
  FullDisk::set(false);
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer_of(refunded), "err_return_refund_unconfirmed") << log;
  EXPECT_NE(log.find("wynik refundu niepotwierdzony lokalnie"), std::string::npos) << log;
  EXPECT_NE(log.find("database or disk is full"), std::string::npos) << log;
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_EQ(allegro.refunds().size(), 1u);

  auto repeated = refund(full_refund(return_id_, "dysk pełny"));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(repeated->refund->state, ReturnOperationState::Pending);
  EXPECT_EQ(allegro.refunds().size(), 1u);
}

TEST_F(ReturnsRefund, ManualAndPlatformChecksSendNothing) {
  auto manual = full_refund(return_id_, "Przelew z konta firmy");
  manual.method = records::RefundMethod::Manual;
  auto recorded = refund(manual);
  ASSERT_TRUE(recorded) << recorded.error().full_text();
  EXPECT_EQ(recorded->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(refund_posts(), 0);

  forget_refunds();
  exec("UPDATE accounts SET platform = 'ebay'");
  EXPECT_EQ(answer_of(refund(full_refund(return_id_))), "err_not_available");
  exec("UPDATE accounts SET platform = 'inpost_merchant'");
  EXPECT_EQ(answer_of(refund(manual)), "err_return_refund_platform_only");
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 0);
  exec("UPDATE accounts SET platform = 'erli'");
  EXPECT_EQ(answer_of(refund(full_refund(return_id_))), "err_not_available");
  EXPECT_EQ(operation_state(), "failed");
  EXPECT_EQ(operation_error(), "err_not_available");
}

TEST_F(ReturnsRefund, TwoRefundsOfOneReturnAtOnceReachAllegroOnce) {
  allegro.hold_replies(std::string(kRefunds), std::chrono::milliseconds(300));
  auto first = boost::asio::co_spawn(rt.io(), refund_return(refund_job(full_refund(return_id_))), boost::asio::use_future);
  auto second = boost::asio::co_spawn(rt.io(), refund_return(refund_job(full_refund(return_id_))), boost::asio::use_future);
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().full_text();
  ASSERT_TRUE(b) << b.error().full_text();
  EXPECT_EQ(a->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(b->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(refund_posts(), 1);
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
}

// A receipt sent while the refund of the received return is with Allegro
// waits for the return's lock; the refund paid closes the return, and a
// closed return takes no other receipt: the waiting one is refused, the
// refund and the receipt it closed stay as they are.
TEST_F(ReturnsRefund, AReceiptSentDuringARefundWaitsAndFindsTheReturnClosed) {
  allegro.hold_replies(std::string(kRefunds), std::chrono::milliseconds(300));
  auto refunding = boost::asio::co_spawn(rt.io(), refund_return(refund_job(full_refund(return_id_))), boost::asio::use_future);
  // The refund holds the return's lock while Allegro thinks.
  ASSERT_TRUE(vestrano::testing::wait_until_true([&] { return allegro.count(std::string(kRefunds)) > 0; },
                                                  std::chrono::milliseconds(5)))
      << "waited for the refund to reach the fake";
  records::ReceiveReturnParams receipt;
  receipt.returnId = std::to_string(return_id_);
  receipt.items = {{std::string(kLine1), {{}, {}}}, {std::string(kLine2), {{}}}};
  receipt.decision = records::ReturnDecisionAccept{};
  auto received = receive(receipt);
  auto refunded = refunding.get();
  ASSERT_TRUE(refunded) << refunded.error().full_text();
  EXPECT_EQ(refunded->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(refunded->status, records::ReturnStatus::Completed);
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().text(), "err_request_rejected");
  EXPECT_EQ(text("SELECT json_extract(details_json, '$.status') || ' ' || json_array_length(details_json, "
                 "'$.receipt.items') FROM customer_returns WHERE id = " + std::to_string(return_id_)),
            "completed 0");
  EXPECT_EQ(allegro.refunds().size(), 1u);
}

TEST(AllegroRefundBody, CommandIdIsAStableVersion8UuidOfAccountAndOperation) {
  const auto id = allegro_refund_command_id(7, "return-refund:12:345");
  EXPECT_EQ(id, allegro_refund_command_id(7, "return-refund:12:345"));
  EXPECT_NE(id, allegro_refund_command_id(7, "return-refund:12:346"));
  EXPECT_NE(id, allegro_refund_command_id(8, "return-refund:12:345"));
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '8');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_EQ(allegro_amount_text(5), "0.05");
  EXPECT_EQ(allegro_amount_text(100000), "1000.00");
  EXPECT_EQ(allegro_amount_text(1234), "12.34");
}

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing

namespace vestrano::orchestrators::returns::testing {
namespace {

// InPost Merchant's record of a paid refund of the whole fixture's return
// (112.98 PLN), made for the return `return_id` of the order `order_id`.
Json paid_merchant_refund(const std::string& id, const std::string& return_id, const Json& order_id) {
  return {{"id", id},
          {"submissionId", return_id},
          {"dateSubmitted", "2026-06-02T10:05:00Z"},
          {"status", "ACCEPTED"},
          {"refundAmount", {{"amount", 112.98}, {"currency", "PLN"}}},
          {"refundPaymentStatus", "REFUNDED"},
          {"refundSource", "RETURN"},
          {"order", {{"orderId", order_id}}}};
}

TEST_F(ReturnsRefund, AnInpostMerchantReturnIsAcceptedWithTheAmountOnceAndItsRefundKept) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  const auto refunds_before = merchant.refunds().size();
  auto refunded = run(refund_return(refund_job(full_refund(return_id_))));
  ASSERT_TRUE(refunded) << refunded.error().full_text();
  EXPECT_EQ(refunded->refund->state, ReturnOperationState::Done);
  const std::string accept =
      fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(), id);
  EXPECT_EQ(merchant.count(accept), 1);
  EXPECT_EQ(merchant.return_details(id)["status"], "ACCEPTED");
  ASSERT_EQ(merchant.refunds().size(), refunds_before + 1);
  EXPECT_EQ(merchant.refunds().back()["refundAmount"]["amount"], 112.98);
  EXPECT_EQ(text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations"),
            merchant.refunds().back()["id"]);

  // Asked again: answered from the operation, nothing accepted twice.
  auto again = run(refund_return(refund_job(full_refund(return_id_))));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(merchant.count(accept), 1);
  EXPECT_EQ(merchant.refunds().size(), refunds_before + 1);
}

// InPost Merchant lists returns by offset. A peer that answers every offset
// with the same full page, its total far ahead, was asked up to that total,
// each page's returns kept again: the listing ends at the first page that
// names a return again, as the listing's repeat, both in the sync of the
// account and in the look at one return through its order's list (never as
// a return missing from that list).
TEST_F(ReturnsRefund, AnInpostMerchantListingWhosePagesRepeatEndsAtTheFirstRepeat) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  vestrano::testing::EnvOverride env("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
  auto app = std::make_shared<vestrano::testing::BareApp>(rt.executor());
  app->state().manage(std::shared_ptr<server::VendorContext>(ctx.get(), [](server::VendorContext*) {}));
  const std::string order_id = merchant.return_details(id)["orderId"].get<std::string>();
  Json items = Json::array();
  for (std::size_t i = 0; i < inpost_merchant::kInpostMerchantPageSize; ++i)
    items.push_back({{"id", fmt::format("00000000-0000-4000-8000-{:012}", i)},
                     {"orderId", order_id},
                     {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
                     {"orderLines", Json::array()},
                     {"status", "NEW"},
                     {"createdAt", "2026-12-01T10:00:00Z"}});
  const auto page = fakes::FakeResponse::json(
      200, Json{{"page", {{"limit", 30}, {"offset", 0}, {"total", 30000}}}, {"items", items}}.dump());
  const std::string organization = "GET /inpsa/v2/organizations/" + merchant.organization_id();
  const std::string listing = organization + "/returns";
  const std::string order_listing = organization + "/orders/" + order_id + "/returns";

  const ReturnsAccountContext context{db_, &rt, app, kOwner, allegro_row_};
  merchant.fail_every(listing, page);
  ::testing::internal::CaptureStderr();
  auto fetched = run(fetch_inpost_merchant_account_returns(context, db::returns::KnownAccountReturns{}));
  ::testing::internal::GetCapturedStderr();
  merchant.fail_every(listing, std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().text(), "InPost Merchant: powtórzony zwrot w paginacji");
  EXPECT_EQ(merchant.count(listing), 2);

  merchant.fail_every(order_listing, page);
  ::testing::internal::CaptureStderr();
  auto looked = run(refresh_stored_return(context, return_id_, std::to_string(return_id_), ReturnsOperationEventSink{}));
  ::testing::internal::GetCapturedStderr();
  merchant.fail_every(order_listing, std::nullopt);
  EXPECT_EQ(merchant.count(order_listing), 2);
  ASSERT_FALSE(looked);
  EXPECT_EQ(looked.error().text(), "InPost Merchant: powtórzony zwrot w paginacji");
}

// The return read after the accept must be the one accepted; another one
// is named as a wrong answer, not as a return left unaccepted.
TEST_F(ReturnsRefund, AnotherReturnReadAfterTheInpostMerchantAcceptIsAWrongAnswer) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  auto job = refund_job(full_refund(return_id_));
  Json other = merchant.return_details(id);
  other["id"] = "99999999-9999-4999-8999-999999999999";
  other["status"] = "ACCEPTED";
  merchant.script(fmt::format("GET /inpsa/v2/organizations/{}/returns/{}", merchant.organization_id(), id),
                  {fakes::FakeResponse::json(200, merchant.return_details(id).dump()),
                   fakes::FakeResponse::json(200, other.dump())});
  ::testing::internal::CaptureStderr();
  auto refunded = run(refund_return(std::move(job)));
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(merchant.count(fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept",
                                       merchant.organization_id(), id)),
            1);
  // Accepted already: the refund stays pending, its outcome to be checked.
  EXPECT_EQ(answer_of(refunded), "err_return_refund_unconfirmed");
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_NE(log.find("wynik nieznany: InPost Merchant: inny zwrot w odpowiedzi"), std::string::npos) << log;
}

// An accept InPost Merchant refuses outright (the return was decided in its
// panel meanwhile: 409 "Zwrot rozpatrzony") paid nothing: the refund fails at
// once with the platform's own reason, and a new one may be asked for. An
// answer that says nothing final (a server failure) leaves it to be checked
// with the platform.
TEST_F(ReturnsRefund, AnAcceptInpostMerchantRefusesFailsTheRefundWithItsReason) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string state, error;
  };
  // 301 characters, a line break among them: kept as a space, and cut to the bound.
  const std::string long_reason = std::string(150, 'x') + R"(\n)" + std::string(150, 'y');
  const Case cases[] = {
      {"DecidedMeanwhile", 409, R"({"errorCode":"CONFLICT","errorMessage":"Zwrot rozpatrzony"})", "failed",
       R"(err_return_refund_failed:{"reason":"Zwrot rozpatrzony"})"},
      {"RefusedWithoutWords", 422, R"({"errorCode":"VALIDATION"})", "failed", "err_return_refund_failed"},
      // The reason is kept to its bound, so the stored detail stays whole.
      {"ALongReason", 400, R"({"errorMessage":"  )" + long_reason + R"(  "})", "failed",
       R"(err_return_refund_failed:{"reason":")" + std::string(150, 'x') + " " +
           std::string(kRefundRefusalReasonMaxChars - 151, 'y') + R"("})"},
      {"AReasonAtTheBound", 400,
       R"({"errorMessage":")" + std::string(kRefundRefusalReasonMaxChars, 'z') + R"("})", "failed",
       R"(err_return_refund_failed:{"reason":")" + std::string(kRefundRefusalReasonMaxChars, 'z') + R"("})"},
      // Past the read limit the body's head is read for the reason.
      {"AReasonBeforeAMegabyte", 400,
       R"({"errorMessage":"Zwrot rozpatrzony","details":")" + std::string(1 << 20, 'd') + R"("})", "failed",
       R"(err_return_refund_failed:{"reason":"Zwrot rozpatrzony"})"},
      // A server failure may have applied the accept: asked later, not failed.
      {"ServerFailure", 503, R"({"errorMessage":"Usługa niedostępna"})", "pending",
       "Wynik refundu po stronie platformy jest nieznany"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_refunds();
    fakes::FakeInpostMerchantServer merchant;
    const auto id = use_merchant(merchant);
    const std::string accept =
        fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(), id);
    merchant.script(accept, {fakes::FakeResponse::json(c.status, c.body)});
    ::testing::internal::CaptureStderr();
    auto refunded = run(refund_return(refund_job(full_refund(return_id_))));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(merchant.count(accept), 1);
    EXPECT_EQ(operation_state(), c.state);
    EXPECT_EQ(operation_error(), c.error);
    EXPECT_LE(operation_error().size(), 500u);
    if (c.state == "failed") {
      ASSERT_TRUE(refunded) << refunded.error().full_text();
      ASSERT_TRUE(refunded->refund);
      EXPECT_EQ(refunded->refund->state, ReturnOperationState::Failed);
      EXPECT_EQ(refunded->refund->error, c.error);
    } else {
      EXPECT_EQ(answer_of(refunded), "err_return_refund_unconfirmed");
    }
  }
}

// A repeat of a refund whose first accept went unanswered (a 503) reads the
// return as new, and that first accept lands before the repeat's own: InPost
// Merchant refuses the repeat with 409 "Zwrot rozpatrzony" while the refund
// of the first one is paid. The refusal of a repeat says nothing of the
// money: the refund stays pending, never failed (which would let the seller
// pay it again), and the next press settles it from the platform with the
// one refund there is.
TEST_F(ReturnsRefund, AnInpostMerchantRepeatRefusedAfterAnUnansweredAcceptStaysUnknownUntilThePlatformSettlesIt) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  const auto refunds_before = merchant.refunds().size();
  const std::string accept =
      fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(), id);
  merchant.script(accept, {fakes::FakeResponse::json(503, R"({"errorMessage":"Usługa niedostępna"})")});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(answer_of(run(refund_return(refund_job(full_refund(return_id_))))), "err_return_refund_unconfirmed");
  ASSERT_EQ(operation_state(), "pending");

  // The repeat reads the return while it is still new; the first accept
  // lands before the repeat's own accept goes.
  auto hold = merchant.hold_next_return_read();
  auto repeat = std::async(std::launch::async, [&] { return run(refund_return(refund_job(full_refund(return_id_)))); });
  ASSERT_EQ(hold->arrived().wait_for(vestrano::testing::kEventWait), std::future_status::ready);
  const std::string refund_id = "11111111-2222-4333-8444-999999999999";
  const Json order_id = merchant.return_details(id)["orderId"];
  ASSERT_TRUE(merchant.edit_return(id, [&](Json& r) {
    r["status"] = "ACCEPTED";
    r["refundId"] = refund_id;
    r["refundPaymentStatus"] = "REFUNDED";
  }));
  merchant.add_refund(paid_merchant_refund(refund_id, id, order_id));
  hold->release();
  auto repeated = repeat.get();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(merchant.count(accept), 2);
  EXPECT_EQ(answer_of(repeated), "err_return_refund_unconfirmed");
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_EQ(operation_error(), "Wynik refundu po stronie platformy jest nieznany");

  // Pressed again: the platform shows the return accepted with its paid
  // refund, which settles the operation; nothing is accepted again.
  auto settled = run(refund_return(refund_job(full_refund(return_id_))));
  ASSERT_TRUE(settled) << settled.error().full_text();
  ASSERT_TRUE(settled->refund);
  EXPECT_EQ(settled->refund->state, ReturnOperationState::Done);
  EXPECT_EQ(operation_state(), "done");
  EXPECT_EQ(merchant.count(accept), 2);
  EXPECT_EQ(merchant.refunds().size(), refunds_before + 1);
  EXPECT_EQ(text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations"), refund_id);
}

// The fixture's return as InPost Merchant shows it: its two lines (2 × 25.00
// and 1 × 49.99 PLN) on the return and on its order, whose delivery costs
// 12.99, so that a details refresh reads the stored return as the same one.
void show_fixture_lines(fakes::FakeInpostMerchantServer& merchant, const std::string& id) {
  auto money = [](double amount) { return Json{{"amount", amount}, {"currency", "PLN"}}; };
  Json order = merchant.order(merchant.return_details(id)["orderId"].get<std::string>());
  const Json sold = order["orderLines"][0];
  auto sold_line = [&](std::string_view offer, double price) {
    Json line = sold;
    line["offer"]["offerId"] = offer;
    for (const char* key : {"price", "finalPrice", "basePrice"}) line["offer"][key] = money(price);
    return line;
  };
  // One line per piece sold.
  order["orderLines"] = Json::array({sold_line(kLine1, 25.0), sold_line(kLine1, 25.0), sold_line(kLine2, 49.99)});
  order["delivery"]["price"] = money(12.99);
  order["finalPrice"] = money(112.98);
  merchant.add_order(order);
  ASSERT_TRUE(merchant.edit_return(id, [&](Json& r) {
    const Json returned = r["orderLines"][0];
    auto returned_line = [&](std::string_view offer, int quantity, double price) {
      Json line = returned;
      line["offer"]["offerId"] = offer;
      line["offer"]["product"]["quantity"] = quantity;
      line["offer"]["price"] = money(price);
      return line;
    };
    r["orderLines"] = Json::array({returned_line(kLine1, 2, 25.0), returned_line(kLine2, 1, 49.99)});
  }));
}

// InPost Merchant makes the refund of the return accepted now with another
// amount than the one the accept named. The refund exists at InPost
// Merchant all the same and is paid as it was made: its id is kept, the
// operation follows the refund's payment, and its code asks the seller to
// check the refund there, naming InPost Merchant's amount; never "failed",
// which would invite a second payment by hand. Nothing is sent again: a
// repeat answers from the operation, with no second accept and no payment
// retry. The seller's next look at the return reads that refund by its id:
// while InPost Merchant pays it, it stays so; once paid, the return is
// completed with the code kept, and later looks ask about it no more.
TEST_F(ReturnsRefund, AnInpostMerchantRefundOfAnotherAmountKeepsItsIdAndIsToldForTheSellersCheck) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  show_fixture_lines(merchant, id);
  const auto refunds_before = merchant.refunds().size();
  fakes::ReturnFaults other_amount;
  other_amount.refund_total = "50.00";
  merchant.set_return_faults(other_amount);
  merchant.set_new_refund_payment("NEW");
  const std::string told = R"(err_inpost_merchant_refund_amount_differs:{"amount":"50.00 PLN"})";
  const std::string accept =
      fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(), id);
  auto retries = [&] {
    int n = 0;
    for (const auto& r : merchant.requests())
      if (r.method == "POST" && r.path().ends_with("/payments/retry")) ++n;
    return n;
  };

  ::testing::internal::CaptureStderr();
  auto refunded = refund(full_refund(return_id_));
  const auto log = ::testing::internal::GetCapturedStderr();
  expect_refund(refunded, ReturnOperationState::Pending, told);
  EXPECT_NE(log.find("na inną kwotę niż zlecona 112.98 PLN"), std::string::npos) << log;
  ASSERT_EQ(merchant.refunds().size(), refunds_before + 1);
  const auto refund_id = merchant.refunds().back()["id"].get<std::string>();
  EXPECT_EQ(text("SELECT coalesce(json_extract(request_json, '$.allegroRefundId'), '') FROM return_operations"),
            refund_id);

  auto again = refund(full_refund(return_id_));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(again->refund->state, ReturnOperationState::Pending);
  EXPECT_EQ(again->refund->error.value_or(""), told);
  EXPECT_EQ(merchant.count(accept), 1);
  EXPECT_EQ(retries(), 0);

  // The seller opens the return: the program, as it runs, reads it at InPost Merchant.
  vestrano::testing::EnvOverride env("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
  const std::string reads =
      fmt::format("GET /inpsa/v2/organizations/{}/refunds/{}", merchant.organization_id(), refund_id);
  expect_looks([&](const char* payment) { merchant.set_refund_payment(refund_id, payment); },
               [&] { return merchant.count(reads); }, told,
               {{"NEW", ReturnOperationState::Pending, records::ReturnStatus::Approved},
                {"REFUNDED", ReturnOperationState::Done, records::ReturnStatus::Completed}});
  EXPECT_EQ(merchant.count(accept), 1);
  EXPECT_EQ(retries(), 0);
  EXPECT_EQ(merchant.refunds().size(), refunds_before + 1);
}

// A repeat of a refund whose accept went through with its answer lost finds
// the return accepted with the refund that accept made, of another amount
// than asked for: it is the refund of this request, kept and told for the
// seller's check as one accepted now, never "failed"; nothing is accepted
// again.
TEST_F(ReturnsRefund, AnInpostMerchantRepeatAfterALostAcceptKeepsARefundOfAnotherAmount) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  fakes::ReturnFaults lost;
  lost.drop_reply_after_apply = 1;
  lost.refund_total = "50.00";
  merchant.set_return_faults(lost);
  const std::string accept =
      fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept", merchant.organization_id(), id);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(answer_of(refund(full_refund(return_id_))), "err_return_refund_unconfirmed");
  ASSERT_EQ(operation_state(), "pending");
  ASSERT_EQ(merchant.count(accept), 1);

  auto repeated = refund(full_refund(return_id_));
  ::testing::internal::GetCapturedStderr();
  expect_refund(repeated, ReturnOperationState::Done,
                R"(err_inpost_merchant_refund_amount_differs:{"amount":"50.00 PLN"})");
  EXPECT_EQ(merchant.count(accept), 1);
  EXPECT_EQ(text("SELECT coalesce(json_extract(request_json, '$.allegroRefundId'), '') FROM return_operations"),
            merchant.refunds().back()["id"].get<std::string>());
}

// The refund that the return accepted now names belongs to another order:
// no verdict is drawn from it, neither paid nor failed. The refund stays
// pending with its outcome unknown and no refund id is kept for it; the
// details refresh asks InPost Merchant about it again.
TEST_F(ReturnsRefund, AnInpostMerchantRefundOfAnotherOrderAfterTheAcceptLeavesTheOutcomeUnknown) {
  fakes::FakeInpostMerchantServer merchant;
  const auto id = use_merchant(merchant);
  // The accept makes the next refund.
  const std::string refund_id = fmt::format("11111111-2222-4333-8444-{:012}", merchant.refunds().size() + 1);
  merchant.script(fmt::format("GET /inpsa/v2/organizations/{}/refunds/{}", merchant.organization_id(), refund_id),
                  {fakes::FakeResponse::json(200, paid_merchant_refund(refund_id, id, "IM-INNE").dump())});
  ::testing::internal::CaptureStderr();
  auto refunded = refund(full_refund(return_id_));
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer_of(refunded), "err_return_refund_unconfirmed");
  EXPECT_EQ(operation_state(), "pending");
  EXPECT_EQ(operation_error(), "Wynik refundu po stronie platformy jest nieznany");
  EXPECT_EQ(text("SELECT coalesce(json_extract(request_json, '$.allegroRefundId'), '') FROM return_operations"), "");
  EXPECT_NE(log.find("InPost Merchant: refund innego zamówienia"), std::string::npos) << log;
  EXPECT_EQ(merchant.count(fmt::format("POST /inpsa/v2/organizations/{}/returns/{}/accept",
                                       merchant.organization_id(), id)),
            1);
}

// The demo's new InPost Merchant returns allow what the seller is offered
// by default: the whole order, its lines and its delivery, as the returns
// sync stores them from the order.
TEST(InpostMerchantDemoReturns, ANewReturnAllowsItsWholeOrderWithTheDelivery) {
  fakes::FakeInpostMerchantServer merchant;
  merchant.seed_demo(40);
  auto minor = [](const Json& money) { return static_cast<std::int64_t>(std::llround(money["amount"].get<double>() * 100)); };
  int checked = 0;
  for (const auto& id : merchant.return_ids()) {
    const Json shown = merchant.return_details(id);
    if (shown["status"] != "NEW") continue;
    const Json order = merchant.order(shown["orderId"].get<std::string>());
    std::int64_t lines = 0;
    for (const auto& line : order["orderLines"]) lines += minor(line["offer"]["price"]);
    const std::int64_t delivery = minor(order["delivery"]["price"]);
    records::RefundSettlement whole;
    whole.amount = {lines + delivery, "PLN"};
    whole.delivery = {delivery, "PLN"};
    auto details = json::read<inpost_merchant::InpostMerchantReturnDetails>(shown.dump());
    ASSERT_TRUE(details) << shown.dump();
    EXPECT_FALSE(inpost_merchant_refund_exceeds_remaining(*details, whole)) << shown.dump();
    whole.amount.amountMinor += 1;
    EXPECT_TRUE(inpost_merchant_refund_exceeds_remaining(*details, whole)) << shown.dump();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing
