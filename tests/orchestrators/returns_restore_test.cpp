// A backup restored over the live data after a refund or a rejection of a
// return was made: the restored return keeps this computer's operation, so
// that the platform (Allegro, InPost Merchant) is asked about it and never
// sent a second one.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include <fmt/format.h>

#include "backup/restore_over_live.hpp"
#include "core/json/json.hpp"
#include "db/derived_state.hpp"
#include "db/helpers/command_queries.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "returns_actions_support.hpp"

namespace vestrano::orchestrators::returns::testing {
namespace {

using records::ReturnOperationState;
using records::ReturnStatus;

enum class Action { Refund, Reject };
enum class Platform { Allegro, InpostMerchant };

// The backup is the live database as it stood when it was taken; the
// restore carries over what the live data holds of this computer's actions
// and then replaces the live database with the restored copy, as the swap
// at the next start does.
class ReturnsRestored : public ReturnsActionFixture {
 protected:
  std::string take_backup() {
    const auto copy = dir_.file("backup.sqlite3");
    backup::testing::take_backup_copy(db_, copy);
    return copy;
  }
  void restore(const std::string& copy) {
    backup::testing::restore_over_live(db_, dir_.file("vestrano.sqlite3"), copy, kOwner);
  }
  void expect_derived_state_recounted() { backup::testing::expect_derived_state_recounted(db_); }
  // The return as the seller receives it, to be rejected.
  void make_received() {
    exec(fmt::format("UPDATE customer_returns SET details_json = json_set(json_remove(details_json, '$.receipt'),"
                     " '$.status', 'received') WHERE id = {}",
                     return_id_));
  }
  // The return is the platform's: Allegro's, or a new return of the
  // InPost Merchant fake's.
  void use_platform(Platform platform) {
    platform_ = platform;
    if (platform == Platform::InpostMerchant) external_id_ = use_merchant(merchant);
  }
  // The rejection's code as the platform takes it: Allegro's code, or the id
  // of one of InPost Merchant's reject reasons.
  std::string rejection_code() const {
    return platform_ == Platform::Allegro ? "ITEM_MISMATCH" : merchant.reject_reasons()[0]["id"].get<std::string>();
  }
  records::ReceiveReturnParams rejection() {
    records::AssessedUnit unit;
    return {std::to_string(return_id_),
            {{std::string(kLine1), {unit, unit}}, {std::string(kLine2), {unit}}},
            records::ReturnDecisionReject{rejection_code(), "Inny produkt"}};
  }
  // The seller's press: the same refund, or the same rejection.
  Result<records::ReturnDetails> press(Action action) {
    return action == Action::Refund ? refund(full_refund(return_id_)) : receive(rejection());
  }
  // What changed the return at its platform: Allegro's refunds or
  // rejections; every write InPost Merchant was sent (an accept, which
  // makes the refund, a rejection, a payment retry).
  int sent(Action action) const {
    if (platform_ == Platform::InpostMerchant) {
      int writes = 0;
      for (const auto& r : merchant.requests()) writes += r.method != "GET";
      return writes;
    }
    return action == Action::Refund ? static_cast<int>(allegro.refunds().size())
                                    : allegro.count(fmt::format("POST /order/customer-returns/{}/rejection", kReturnId));
  }
  void lose_the_answer(Action action) {
    fakes::ReturnFaults lost;
    // Allegro's refund is sent again on a lost answer (its command id makes
    // it pay once): every try loses its answer. An InPost Merchant write
    // leaves once.
    lost.drop_reply_after_apply = action == Action::Refund && platform_ == Platform::Allegro ? 100 : 1;
    if (platform_ == Platform::Allegro) allegro.set_return_faults(lost);
    else merchant.set_return_faults(lost);
  }
  void answer_again() {
    allegro.set_return_faults({});
    merchant.set_return_faults({});
  }
  std::vector<std::int64_t> needing_attention() {
    auto conn = db::get_pooled_connection(db_);
    auto listed = db::list_returns_needing_attention(**conn, kOwner);
    EXPECT_TRUE(listed) << listed.error().full_text();
    std::vector<std::int64_t> ids;
    if (listed)
      for (const auto& r : *listed) ids.push_back(r.return_id);
    return ids;
  }
  // What the returns sync stores of the return when its platform lists it again:
  // a new local row with the platform's view, no decision of the seller's.
  void sync_return_again(const std::string& platform_details) {
    db::returns::SyncedReturn r;
    r.external_id = external_id_;
    r.reported_at = "2026-06-01T12:00:00.000Z";
    r.customer_city = "Łódź";
    auto details = json::read<records::ReturnDetails>(platform_details);
    ASSERT_TRUE(details);
    r.details = std::move(*details);
    r.details.refund.reset();
    r.details.rejection.reset();
    r.details.receipt.reset();
    r.details.status = ReturnStatus::Received;
    r.item_sources = {{std::string(kLine1), "of-1"}, {std::string(kLine2), "of-2"}};
    r.order_external_id = std::string(kOrderId);
    r.account_id = allegro_row_;
    auto conn = db::get_pooled_connection(db_);
    auto saved = db::returns::upsert_synced_return(**conn, kOwner, {r}, {}, {}, {});
    ASSERT_TRUE(saved) << saved.error().full_text();
    EXPECT_EQ(saved->added, 1);
    return_id_ = db::testing::scalar(**conn, "SELECT id FROM customer_returns");
  }

  fakes::FakeInpostMerchantServer merchant;
  Platform platform_ = Platform::Allegro;
  std::string external_id_ = std::string(kReturnId);  // the platform's id of the return
};

struct RestoreCase {
  const char* name;
  Action action;
  bool answer_lost;       // else the platform answered and the operation ended
  bool start_first;       // the start's refresh pass comes before the press
  bool return_in_backup;  // else the backup lacks the return itself
  bool op_in_backup;      // the backup was taken after the operation
};

class ReturnOperationRestored : public ReturnsRestored,
                                public ::testing::WithParamInterface<std::tuple<Platform, RestoreCase>> {};

// Each case: exactly one refund (or rejection) at the platform in the end,
// the restored return ends refunded (rejected), a further press sends
// nothing, and the derived state matches its recount.
TEST_P(ReturnOperationRestored, IsKeptAndNeverSentTwice) {
  const auto& [platform, c] = GetParam();
  use_platform(platform);
  if (c.action == Action::Reject) make_received();
  std::string copy;
  if (!c.op_in_backup) {
    copy = take_backup();
    if (!c.return_in_backup) {
      auto backup = db::Connection::open(copy, SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(backup);
      ASSERT_TRUE((*backup)->execute_batch("PRAGMA foreign_keys = ON; DELETE FROM customer_returns;"));
    }
  }
  const auto live_details = text("SELECT details_json FROM customer_returns");

  if (c.answer_lost) {
    lose_the_answer(c.action);
    EXPECT_FALSE(press(c.action));
    answer_again();
    ASSERT_EQ(text("SELECT state FROM return_operations"), "pending");
  } else {
    auto done = press(c.action);
    ASSERT_TRUE(done) << done.error().full_text();
    ASSERT_EQ(text("SELECT state FROM return_operations"), "done");
  }
  ASSERT_EQ(sent(c.action), 1);
  const auto operation = count("SELECT id FROM return_operations");
  const auto live_row = text("SELECT id || ' ' || kind || ' ' || state || ' ' || external_id FROM return_operations");
  if (c.op_in_backup) copy = take_backup();

  restore(copy);
  expect_derived_state_recounted();
  if (!c.return_in_backup) {
    // The operation waits for its return: nothing to ask about meanwhile.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer_returns"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM return_operations"), 0);
    EXPECT_EQ(text("SELECT id || ' ' || account_id || ' ' || return_external_id FROM return_operations_waiting"),
              fmt::format("{} {} {}", operation, allegro_row_, external_id_));
    sync_return_again(live_details);
    EXPECT_EQ(count("SELECT COUNT(*) FROM return_operations_waiting"), 0);
  }
  // The operation stays once, under its own id, the return's own.
  EXPECT_EQ(text("SELECT group_concat(id || ' ' || kind || ' ' || state || ' ' || external_id) FROM "
                 "return_operations"),
            live_row);
  EXPECT_EQ(count("SELECT return_id FROM return_operations"), return_id_);
  // The restored return shows it: settling while its outcome is unknown,
  // refunded or rejected once it ended.
  const std::string shown = c.action == Action::Refund
                                ? (c.answer_lost ? "approved pending" : "completed done")
                                : (c.answer_lost ? "received -" : "rejected " + rejection_code());
  EXPECT_EQ(text(c.action == Action::Refund
                     ? "SELECT status || ' ' || json_extract(details_json, '$.refund.state') FROM customer_returns"
                     : "SELECT status || ' ' || coalesce(json_extract(details_json, '$.rejection.code'), '-') "
                       "FROM customer_returns"),
            shown);
  expect_derived_state_recounted();
  // While it is unsettled, the start's refresh pass asks the platform about it.
  const std::vector<std::int64_t> unsettled = c.answer_lost ? std::vector{return_id_} : std::vector<std::int64_t>{};
  EXPECT_EQ(needing_attention(), unsettled);
  if (c.start_first) {
    // The start goes by with nothing sent (the refresh reads only).
    EXPECT_EQ(sent(c.action), 1);
  }

  // Another decision or amount is refused while the operation stands.
  auto other = full_refund(return_id_);
  other.delivery.amountMinor = 0;
  EXPECT_FALSE(refund(other));
  EXPECT_EQ(count("SELECT COUNT(*) FROM return_operations"), 1);

  // The seller presses again: the same operation settles, and nothing more
  // is sent.
  auto again = press(c.action);
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(sent(c.action), 1);
  EXPECT_EQ(text("SELECT group_concat(id || ' ' || state) FROM return_operations"), fmt::format("{} done", operation));
  if (c.action == Action::Refund) {
    ASSERT_TRUE(again->refund);
    EXPECT_EQ(again->refund->state, ReturnOperationState::Done);
    EXPECT_EQ(again->status, ReturnStatus::Completed);
    // It names the platform's one refund, the newest there.
    const auto refunds = platform_ == Platform::Allegro ? allegro.refunds() : merchant.refunds();
    ASSERT_FALSE(refunds.empty());
    EXPECT_EQ(text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations"),
              refunds.back()["id"].get<std::string>());
  } else {
    EXPECT_EQ(again->status, ReturnStatus::Rejected);
  }
  ASSERT_TRUE(press(c.action));
  EXPECT_EQ(sent(c.action), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM return_operations"), 1);
  EXPECT_EQ(needing_attention(), std::vector<std::int64_t>{});
  expect_derived_state_recounted();
}

INSTANTIATE_TEST_SUITE_P(
    Restored, ReturnOperationRestored,
    ::testing::Combine(::testing::Values(Platform::Allegro, Platform::InpostMerchant), ::testing::Values(
        RestoreCase{"refundAnswerLost_settledByThePress", Action::Refund, true, false, true, false},
        RestoreCase{"refundAnswerLost_askedAtStartThenPressed", Action::Refund, true, true, true, false},
        RestoreCase{"refundDone", Action::Refund, false, false, true, false},
        RestoreCase{"rejectionAnswerLost_settledByThePress", Action::Reject, true, false, true, false},
        RestoreCase{"rejectionAnswerLost_askedAtStartThenPressed", Action::Reject, true, true, true, false},
        RestoreCase{"rejectionDone", Action::Reject, false, false, true, false},
        RestoreCase{"refundAnswerLost_returnTheBackupLacks", Action::Refund, true, false, false, false},
        RestoreCase{"refundDone_returnTheBackupLacks", Action::Refund, false, false, false, false},
        RestoreCase{"rejectionDone_returnTheBackupLacks", Action::Reject, false, false, false, false},
        RestoreCase{"refundAnswerLost_inTheBackup", Action::Refund, true, false, true, true},
        RestoreCase{"refundDone_inTheBackup", Action::Refund, false, false, true, true},
        RestoreCase{"rejectionDone_inTheBackup", Action::Reject, false, false, true, true})),
    [](const ::testing::TestParamInfo<std::tuple<Platform, RestoreCase>>& info) {
      const bool allegro = std::get<Platform>(info.param) == Platform::Allegro;
      return std::string(allegro ? "allegro_" : "inpostMerchant_") + std::get<RestoreCase>(info.param).name;
    });

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing
