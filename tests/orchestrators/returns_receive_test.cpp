// Receiving a return: an acceptance answered at once with its stock sync
// started, and a rejection sent to Allegro only after its pending operation
// was committed, then finished by Allegro's answer. Also the pure pieces of
// the InPost Merchant rejection and refund.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "core/json/json.hpp"
#include "db/repository/returns/returns_receive.hpp"
#include "net/http_policy.hpp"
#include "orchestrators/returns/refund_inpost_merchant.hpp"
#include "returns_actions_support.hpp"

namespace vestrano::orchestrators::returns::testing {
namespace {

using records::ReturnOperationState;
using Json = nlohmann::json;
namespace im = inpost_merchant;

class ReturnsReceive : public ReturnsActionFixture {
 protected:
  ReturnsReceive() {
    // A returned mug goes back to warehouse product 7, one piece per mug.
    exec("INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (7, 7, 'Kubek', 'KB', 10)");
    exec(fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces)"
                     " VALUES (7, {}, '{}', 7, 1)",
                     return_id_, kLine1));
    exec(fmt::format("UPDATE customer_returns SET details_json = json_set(json_remove(details_json, '$.receipt'),"
                     " '$.status', 'received') WHERE id = {}",
                     return_id_));
  }
  records::ReceiveReturnParams params(records::ReturnDecision decision, bool restock = false) {
    records::AssessedUnit unit;
    unit.restock = restock;
    return {std::to_string(return_id_), {{std::string(kLine1), {unit, unit}}, {std::string(kLine2), {unit}}},
            std::move(decision)};
  }
  static records::ReturnDecision reject() { return records::ReturnDecisionReject{"ITEM_MISMATCH", " Inny produkt "}; }
  std::string reject_state() { return text("SELECT state || '/' || coalesce(error, '') FROM return_operations"); }
  int rejections() const {
    return allegro.count(fmt::format("POST /order/customer-returns/{}/rejection", kReturnId));
  }
  std::int64_t stock() { return count("SELECT quantity FROM warehouse_products WHERE id = 7"); }
};

TEST_F(ReturnsReceive, AnAcceptanceRestocksAndStartsTheStockSyncWithoutEvents) {
  std::vector<std::int64_t> synced;
  ReceiveReturnJob job;
  static_cast<ReturnsActionJob&>(job) = base_job();
  job.params = params(records::ReturnDecisionAccept{}, true);
  job.start_stock_sync = [&](std::int64_t event_id) { synced.push_back(event_id); };
  auto received = run(receive_return(std::move(job)));
  ASSERT_TRUE(received) << received.error().full_text();
  EXPECT_EQ(received->status, records::ReturnStatus::Approved);
  EXPECT_EQ(stock(), 12);
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0], count("SELECT id FROM warehouse_events WHERE type = 'returnRestock'"));
  EXPECT_TRUE(take_events().empty());
}

// A return the platform accepted by itself closes with its receipt (taken
// again when it was received before the platform's decision) and takes no
// rejection; one whose payment the platform declined stays open to be paid
// again, while one the platform paid closes whatever the seller's own refund
// left behind.
TEST_F(ReturnsReceive, AReturnThePlatformAcceptedClosesWithItsReceiptUnlessTheSellersOwnRefundFailed) {
  exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.platformDecision',"
                   " json('{{\"kind\":\"accepted\",\"reason\":null,\"refundAmount\":null,\"refundState\":\"done\"}}'))"
                   " WHERE id = {}",
                   return_id_));
  EXPECT_EQ(answer_of(receive(params(reject()))), "err_request_rejected");
  auto received = receive(params(records::ReturnDecisionAccept{}, true));
  ASSERT_TRUE(received) << received.error().full_text();
  EXPECT_EQ(received->status, records::ReturnStatus::Completed);
  EXPECT_EQ(stock(), 12);
  // Received before the platform decided (approved then), the same receipt closes it, restocking nothing more.
  exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'approved') WHERE id = {}",
                   return_id_));
  auto closed = receive(params(records::ReturnDecisionAccept{}, true));
  ASSERT_TRUE(closed) << closed.error().full_text();
  EXPECT_EQ(closed->status, records::ReturnStatus::Completed);
  EXPECT_EQ(stock(), 12);

  exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'approved',"
                   " '$.refund', json('{{\"settlement\":{{\"mode\":\"full\",\"method\":\"api\",\"lines\":[],"
                   "\"delivery\":{{\"amountMinor\":0,\"currency\":\"PLN\"}},\"amount\":{{\"amountMinor\":100,"
                   "\"currency\":\"PLN\"}},\"note\":\"\"}},\"state\":\"failed\",\"createdAt\":\"2026-06-03T10:00:00Z\","
                   "\"error\":\"err_return_refund_declined_balance\"}}')) WHERE id = {}",
                   return_id_));
  // Paid by the platform: the seller's failed refund is left behind and the receipt closes the return.
  auto settled = receive(params(records::ReturnDecisionAccept{}, true));
  ASSERT_TRUE(settled) << settled.error().full_text();
  EXPECT_EQ(settled->status, records::ReturnStatus::Completed);
  exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'approved',"
                   " '$.platformDecision.refundState', 'failed') WHERE id = {}",
                   return_id_));
  auto again = receive(params(records::ReturnDecisionAccept{}, true));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(again->status, records::ReturnStatus::Approved);
}

// What receiving the goods leaves, over what the platform decided (nothing,
// accepted with its payment unknown, paid, paying or declined, rejected, or
// finished) and what the seller's own refund left (none, failed, pending):
// the platform's settlement closes the return once its payment is paid (or
// the platform finished it); a payment not read yet or still paying keeps it
// waiting for the platform, a declined one keeps it open to be paid again,
// and the seller's own refund on its way keeps it open too. Closing without
// the platform's confirmation is taken only where the payment is unconfirmed.
TEST_F(ReturnsReceive, TheReceiptClosesWhatThePlatformSettledAndKeepsOpenWhatIsStillToPay) {
  using S = records::ReturnStatus;
  const std::vector<std::pair<std::string, std::string>> decisions = {
      {"none", ""},
      {"accepted, payment unknown", R"({"kind":"accepted","reason":null,"refundAmount":null,"refundState":null})"},
      {"accepted and paid", R"({"kind":"accepted","reason":null,"refundAmount":null,"refundState":"done"})"},
      {"accepted, paying", R"({"kind":"accepted","reason":null,"refundAmount":null,"refundState":"pending"})"},
      {"accepted, payment declined", R"({"kind":"accepted","reason":null,"refundAmount":null,"refundState":"failed"})"},
      {"rejected", R"({"kind":"rejected","reason":"Uszkodzony","refundAmount":null,"refundState":null})"},
      {"finished", R"({"kind":"finished","reason":null,"refundAmount":null,"refundState":null})"},
  };
  const std::vector<std::string> own = {"none", "failed", "pending"};
  // Expected status per decision (rows) and own refund (columns).
  const std::vector<std::vector<S>> expected = {
      {S::Approved, S::Approved, S::Approved},    {S::Approved, S::Approved, S::Approved},
      {S::Completed, S::Completed, S::Approved},  {S::Approved, S::Approved, S::Approved},
      {S::Approved, S::Approved, S::Approved},    {S::Approved, S::Approved, S::Approved},
      {S::Completed, S::Completed, S::Approved},
  };
  // Closed by the seller without the platform's word: an accepted return
  // whose payment is not read or still paying (or read as paid meanwhile, or
  // finished there), with no refund of the seller's on its way; never one
  // whose payment was declined (it is paid again) or one the platform did
  // not accept.
  const std::vector<std::vector<bool>> closes_unconfirmed = {
      {false, false, false}, {true, true, false},   {true, true, false}, {true, true, false},
      {false, false, false}, {false, false, false}, {true, true, false},
  };
  for (std::size_t d = 0; d < decisions.size(); ++d)
    for (std::size_t o = 0; o < own.size(); ++o) {
      SCOPED_TRACE(decisions[d].first + " / own refund " + own[o]);
      std::string refund = "null";
      if (own[o] != "none")
        refund = fmt::format(R"({{"settlement":{{"mode":"full","method":"api","lines":[],"delivery":{{"amountMinor":0,)"
                             R"("currency":"PLN"}},"amount":{{"amountMinor":100,"currency":"PLN"}},"note":""}},)"
                             R"("state":"{}","createdAt":"2026-06-03T10:00:00Z","error":null}})",
                             own[o]);
      exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received',"
                       " '$.receipt', json('null'), '$.rejection', json('null'), '$.refund', json('{}'),"
                       " '$.platformDecision', json('{}')) WHERE id = {}",
                       refund, decisions[d].second.empty() ? "null" : decisions[d].second, return_id_));
      auto received = receive(params(records::ReturnDecisionAccept{}));
      ASSERT_TRUE(received) << received.error().full_text();
      EXPECT_EQ(received->status, expected[d][o]);
      auto forced = params(records::ReturnDecisionAccept{});
      forced.closeUnconfirmed = true;
      auto closed = receive(forced);
      if (closes_unconfirmed[d][o]) {
        ASSERT_TRUE(closed) << closed.error().full_text();
        EXPECT_EQ(closed->status, S::Completed);
      } else {
        EXPECT_EQ(answer_of(closed), "err_request_rejected");
      }
      // A rejection never carries it.
      auto reject_forced = params(reject());
      reject_forced.closeUnconfirmed = true;
      EXPECT_EQ(answer_of(receive(reject_forced)), "err_request_rejected");
    }
}

TEST_F(ReturnsReceive, AnAllegroRejectionIsSentAfterItsOperationAndRejectsTheReturn) {
  auto received = receive(params(reject()));
  ASSERT_TRUE(received) << received.error().full_text();
  EXPECT_EQ(received->status, records::ReturnStatus::Rejected);
  EXPECT_EQ(received->rejection, (records::ReceiveRejection{"ITEM_MISMATCH", "Inny produkt"}));
  EXPECT_EQ(rejections(), 1);
  EXPECT_EQ(allegro.customer_return(std::string(kReturnId))["status"], "REJECTED");
  EXPECT_EQ(reject_state(), "done/");
  EXPECT_EQ(take_events(), (std::vector<std::pair<std::string, ReturnOperationState>>{
                               {"returns-operation-progress", ReturnOperationState::Pending},
                               {"returns-operation-end", ReturnOperationState::Done}}));
  EXPECT_EQ(stock(), 10);
}

TEST_F(ReturnsReceive, AReturnAlreadyRejectedTheSameWayIsNotSentAgain) {
  allegro.edit_customer_return(std::string(kReturnId), [](Json& r) {
    r["rejection"] = {{"code", "ITEM_MISMATCH"}, {"reason", "Inny produkt"}};
    r["status"] = "REJECTED";
  });
  auto received = receive(params(reject()));
  ASSERT_TRUE(received) << received.error().full_text();
  EXPECT_EQ(received->status, records::ReturnStatus::Rejected);
  EXPECT_EQ(rejections(), 0);
  EXPECT_EQ(reject_state(), "done/");
}

// A rejection Allegro can no longer take was never sent: the operation fails
// at once; so does one on a platform that takes no rejections.
TEST_F(ReturnsReceive, ARejectionThatCannotBeSentFailsAtOnce) {
  allegro.edit_customer_return(std::string(kReturnId), [](Json& r) { r["status"] = "FINISHED"; });
  auto received = receive(params(reject()));
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().text(), "Allegro: zwrot został już zakończony");
  EXPECT_EQ(rejections(), 0);
  EXPECT_EQ(reject_state(), "failed/Allegro: zwrot został już zakończony");
  EXPECT_EQ(take_events().back(), (std::pair<std::string, ReturnOperationState>{"returns-operation-error",
                                                                                 ReturnOperationState::Failed}));

  // A platform that takes no rejections closes the operation as failed.
  exec("DELETE FROM return_operations");
  exec("UPDATE accounts SET platform = 'erli'");
  EXPECT_EQ(answer_of(receive(params(reject()))), "err_not_available");
  EXPECT_EQ(reject_state(), "failed/err_not_available");
}

// Every rejection reaches an end with one rejection at Allegro: one that
// failed before its POST is closed as failed and the seller rejects again;
// one left pending (the program stopped after committing it, or the POST's
// answer was lost) blocks every other decision, and the same rejection
// pressed again goes to Allegro again under its operation, which reads the
// return first and sends nothing where the rejection shows.
TEST_F(ReturnsReceive, ARejectionThatNeverLeftOrWhoseAnswerWasLostEndsWithOneRejection) {
  const std::string return_path = fmt::format("GET /order/customer-returns/{}", kReturnId);
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string first_state;  // the operation after the first press
    int first_posts;
  };
  const std::vector<Case> cases = {
      {"the return's read answers 503",
       [&] {
         allegro.script(return_path, std::vector<fakes::FakeResponse>(1 + http::policies::allegro.max_retries,
                                                                       fakes::FakeResponse::json(503, "{}")));
       },
       "failed", 0},
      {"the token is refused", [&] { allegro.set_token_check([](std::string_view) { return false; }); }, "failed", 0},
      {"stopped after the commit", {}, "pending", 0},
      {"the POST's answer is lost",
       [&] {
         fakes::ReturnFaults lost;
         lost.drop_reply_after_apply = 1;
         allegro.set_return_faults(lost);
       },
       "pending", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM return_operations");
    seed_allegro_return(allegro);
    const int before = rejections();
    if (c.arrange) {
      c.arrange();
      EXPECT_FALSE(receive(params(reject())));
    } else {
      // What a stop between the commit of the pending operation and the POST leaves.
      auto stored = [&] {
        auto conn = db::get_pooled_connection(db_);
        return db::returns::receive_return_into_stock(**conn, kOwner, params(reject()));
      }();
      ASSERT_TRUE(stored) << stored.error().full_text();
      EXPECT_TRUE(stored->reject_pending);
    }
    EXPECT_EQ(text("SELECT state FROM return_operations"), c.first_state);
    EXPECT_EQ(rejections() - before, c.first_posts);
    allegro.set_token_check([](std::string_view token) { return !token.empty(); });
    allegro.set_return_faults({});
    if (c.first_state == "pending") {
      // Nothing else is taken while it is pending.
      EXPECT_EQ(answer_of(receive(params(records::ReturnDecisionAccept{}))), "err_request_rejected");
      EXPECT_EQ(answer_of(receive(params(records::ReturnDecisionReject{"ITEM_MISMATCH", "Inny powód"}))),
                "err_request_rejected");
    }

    auto again = receive(params(reject()));
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(again->status, records::ReturnStatus::Rejected);
    EXPECT_EQ(again->rejection, (records::ReceiveRejection{"ITEM_MISMATCH", "Inny produkt"}));
    EXPECT_EQ(rejections() - before, 1);
    EXPECT_EQ(text("SELECT state FROM return_operations ORDER BY id DESC LIMIT 1"), "done");
    EXPECT_EQ(count("SELECT count(*) FROM return_operations WHERE state = 'pending'"), 0);
    exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received',"
                     " '$.rejection', json('null')) WHERE id = {}",
                     return_id_));
  }
}

TEST_F(ReturnsReceive, AFailedEventReplayAfterTheCommitStillSendsTheRejection) {
  std::vector<db::PooledConnection> held;
  ReceiveReturnJob job;
  static_cast<ReturnsActionJob&>(job) = base_job();
  job.params = params(reject());
  job.on_step = [&](std::string_view step) {
    if (step == "recorded") {
      // While the events are read, no pooled connection is free.
      db_->wait_limit = std::chrono::milliseconds(1);
      while (auto c = db::get_pooled_connection(db_)) held.push_back(std::move(*c));
    } else if (step == "requested") {
      held.clear();
      db_->wait_limit = db::kPoolWaitLimit;
    }
  };
  ::testing::internal::CaptureStderr();
  auto received = run(receive_return(std::move(job)));
  const auto log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(received) << received.error().full_text();
  EXPECT_EQ(received->status, records::ReturnStatus::Rejected);
  EXPECT_EQ(rejections(), 1);
  EXPECT_EQ(reject_state(), "done/");
  EXPECT_NE(log.find("[returns] receive: zdarzenia operacji zwrotu"), std::string::npos) << log;
}

TEST(AllegroRejection, FromDecisionAndConfirmation) {
  using Code = platforms::AllegroCustomerReturnRefundRejectionRequestRejectionCode;
  auto none = allegro_rejection_from_decision(records::ReturnDecisionAccept{});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto blank = allegro_rejection_from_decision(records::ReturnDecisionReject{std::nullopt, "   "});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "err_return_reject_reason_required");
  EXPECT_FALSE(allegro_rejection_from_decision(records::ReturnDecisionReject{"WRONG", "x"}));
  auto fixed = allegro_rejection_from_decision(records::ReturnDecisionReject{" ITEM_FIXED ", "  "});
  ASSERT_TRUE(fixed && *fixed);
  EXPECT_EQ(**fixed, (AllegroRejectionRequest{Code::ItemFixed, std::nullopt}));

  platforms::AllegroCustomerReturn shown;
  shown.id = std::string("R");
  platforms::AllegroCustomerReturnRejection rejection;
  rejection.code = Code::RefundRejected;
  rejection.reason = std::string("  Po terminie  ");
  shown.rejection = rejection;
  EXPECT_TRUE(allegro_rejection_confirmed(shown, "R", {Code::RefundRejected, "Po terminie"}));
  EXPECT_TRUE(allegro_rejection_confirmed(shown, "R", {Code::RefundRejected, std::nullopt}));
  EXPECT_FALSE(allegro_rejection_confirmed(shown, "R", {Code::RefundRejected, "Inny"}));
  EXPECT_FALSE(allegro_rejection_confirmed(shown, "Q", {Code::RefundRejected, "Po terminie"}));
  EXPECT_FALSE(allegro_rejection_confirmed(shown, "R", {Code::ItemFixed, std::nullopt}));
}

im::InpostMerchantReturnDetails merchant_return(im::InpostMerchantReturnStatus status,
                                                std::optional<std::string> reason = std::nullopt) {
  im::InpostMerchantReturnDetails details;
  details.status = status;
  details.rejectReason = std::move(reason);
  return details;
}

TEST(InpostMerchantRejection, StatusAndReasonDecide) {
  using S = im::InpostMerchantReturnStatus;
  using R = InpostMerchantRejection;
  struct Case {
    S status;
    std::optional<std::string> reason;
    R expected;
  };
  for (const auto& c : std::vector<Case>{{S::New, "Uszkodzony", R::Unconfirmed},
                                         {S::Accepted, std::nullopt, R::Differs},
                                         {S::Rejected, std::nullopt, R::Confirmed},
                                         {S::Rejected, "  ", R::Confirmed},
                                         {S::Rejected, " Uszkodzony ", R::Confirmed},
                                         {S::Rejected, "Inny", R::Differs}}) {
    EXPECT_EQ(check_inpost_merchant_rejection(merchant_return(c.status, c.reason), "Uszkodzony"), c.expected);
  }
  const auto id = *platforms::Uuid::parse("6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5");
  const std::vector<im::InpostMerchantDictionaryEntry> reasons = {{id, "DAMAGED", std::string("  ")}};
  EXPECT_EQ(find_reject_reason_label(reasons, id), "DAMAGED");
  EXPECT_FALSE(find_reject_reason_label(reasons, *platforms::Uuid::parse("00000000-0000-4000-8000-000000000000")));
}

records::RefundSettlement settlement(std::int64_t lines, std::int64_t delivery, std::int64_t amount) {
  records::RefundSettlement s;
  s.method = records::RefundMethod::Api;
  s.lines = {{"a", {lines, "PLN"}}};
  s.delivery = {delivery, "PLN"};
  s.amount = {amount, "PLN"};
  return s;
}

TEST(InpostMerchantRefund, AmountLimitMatchAndDeclineCodes) {
  auto amount = check_inpost_merchant_refund_amount(settlement(1000, 234, 1234));
  ASSERT_TRUE(amount) << amount.error().full_text();
  EXPECT_EQ(json::write_text(im::InpostMerchantAcceptReturnBody{*amount}),
            R"({"refundAmount":{"amount":12.34,"currency":"PLN"}})");
  EXPECT_EQ(check_inpost_merchant_refund_amount(settlement(1000, 0, 1234)).error().text(), "Niespójna suma refundu");
  EXPECT_EQ(check_inpost_merchant_refund_amount(settlement(-1, 0, 1234)).error().text(), "Niepoprawna pozycja refundu");

  auto details = merchant_return(im::InpostMerchantReturnStatus::New);
  EXPECT_FALSE(inpost_merchant_refund_exceeds_remaining(details, settlement(1001, 0, 1001)));  // no limit
  details.remainingRefundAmount = im::InpostMerchantMoneyNonNegative{10.0, "PLN"};
  EXPECT_TRUE(inpost_merchant_refund_exceeds_remaining(details, settlement(1001, 0, 1001)));
  EXPECT_FALSE(inpost_merchant_refund_exceeds_remaining(details, settlement(1000, 0, 1000)));
  details.remainingRefundAmount = im::InpostMerchantMoneyNonNegative{100.0, "EUR"};
  EXPECT_TRUE(inpost_merchant_refund_exceeds_remaining(details, settlement(1000, 0, 1000)));

  // The amount left to refund: the return's remainder, else the order's total.
  struct Limit {
    const char* name;
    std::optional<double> remaining;
    std::optional<double> total;
    bool refused;
  };
  const Limit limits[] = {
      {"NegativeRemainder", -0.01, std::nullopt, true},
      {"NegativeRemainderBeforeAPositiveTotal", -5.0, 100.0, true},
      {"NegativeTotalWithoutARemainder", std::nullopt, -10.0, true},
      {"ZeroRemainder", 0.0, std::nullopt, true},
      {"TotalCoversTheRefund", std::nullopt, 10.0, false},
      {"TotalBelowTheRefund", std::nullopt, 9.99, true},
  };
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.name);
    auto limited = merchant_return(im::InpostMerchantReturnStatus::New);
    if (limit.remaining) limited.remainingRefundAmount = im::InpostMerchantMoneyNonNegative{*limit.remaining, "PLN"};
    if (limit.total) {
      limited.order = im::InpostMerchantReturnOrder{};
      limited.order->totalOrderValue = im::InpostMerchantMoney{*limit.total, "PLN"};
    }
    EXPECT_EQ(inpost_merchant_refund_exceeds_remaining(limited, settlement(1000, 0, 1000)), limit.refused);
  }

  im::InpostMerchantRefundDetails refund;
  refund.refundAmount = im::InpostMerchantMoney{12.3, "PLN"};
  EXPECT_TRUE(inpost_merchant_refund_matches(refund, "O-1", settlement(1230, 0, 1230)));
  refund.order = im::InpostMerchantRefundOrder{};
  refund.order->orderId = "O-2";
  EXPECT_FALSE(inpost_merchant_refund_matches(refund, "O-1", settlement(1230, 0, 1230)));

  using D = im::InpostMerchantPaymentDeclinedReason;
  EXPECT_EQ(inpost_merchant_declined_refund_code(false, D::MerchantInsufficientBalance), std::nullopt);
  EXPECT_EQ(inpost_merchant_declined_refund_code(true, D::MerchantInsufficientBalance),
            "err_return_refund_declined_balance");
  EXPECT_EQ(inpost_merchant_declined_refund_code(true, D::TotalOrderRefundsAmountExceeded),
            "err_return_refund_declined_exceeded");
  EXPECT_EQ(inpost_merchant_declined_refund_code(true, std::nullopt), "err_return_refund_failed");
}

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing
