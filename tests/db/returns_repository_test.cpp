// The returns repository on a real migrated database: the return id text,
// the details as the front end sees them, the merge of a refresh, the
// platform's verdicts on operations, the refund bookkeeping and the stored
// requests of unsettled operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "db/repository/returns/returns_receive.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "db/hooks.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/returns/returns_recovery.hpp"
#include "db/sqlite.hpp"
#include "reference_fold.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::returns {
namespace {

using records::RefundMethod;
using records::RefundMode;
using records::ReturnOperationState;
using records::ReturnStatus;
using testing::exec;
using testing::failure_of;
using testing::ok;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

constexpr std::int64_t kOwner = 1;

records::ReturnDetails sample_details() {
  records::ReturnDetails d;
  d.parcels = {{"WB-1", "INPOST"}};
  d.type = records::ReturnKind::Withdrawal;
  d.customerName = "Jan Kowalski";
  d.items = {{"i1", "Kubek", "K-1", "https://img/1", {2500, "PLN"}, 2, std::nullopt, {}, std::nullopt},
             {"i2", "Talerz", "T-1", std::nullopt, {4999, "PLN"}, 1, std::nullopt, {}, std::nullopt}};
  d.delivery = Money{1299, "PLN"};
  d.capabilities.refundViaApi = true;
  d.status = ReturnStatus::Approved;
  d.receipt = records::ReturnReceipt{"2026-06-02T10:00:00.000Z", {}};
  return d;
}

class ReturnsRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), kOwner);
    account_ = testing::add_account(conn(), kOwner, 11, "allegro", "sklep");
    add_order(1);
  }
  Connection& conn() { return **conn_; }

  void add_order(int id, std::string_view status = "to-ship") {
    exec(conn(), fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                             " customer_name, customer_city, amount_minor, currency) VALUES ({0}, 1, {1}, 'E-{0}',"
                             " '2026-06-01T10:00:00.000Z', '{2}', 'InPost', 'Jan', 'Łódź', 11298, 'PLN')",
                             id, account_, status));
    exec(conn(), fmt::format("INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_cost_minor,"
                             " delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country,"
                             " payment_status, payment_method, paid_amount_minor) VALUES ({}, 1, 'Paczkomat', 1299,"
                             " 'Jan', 'Polna 1', '00-001', 'Łódź', 'PL', 'paid', 'ONLINE', 11298)",
                             id));
    exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor)"
                             " VALUES ({0}, 'of-1', 'Kubek', 2, 2500), ({0}, 'of-2', 'Talerz', 1, 4999)",
                             id));
  }

  std::int64_t add_return(const records::ReturnDetails& details, std::string external = "R-1", int order = 1) {
    auto text = json::write_text(details);
    auto stmt = conn().execute(
        "INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at, value_minor, currency,"
        " details_json) VALUES (1, ?1, ?2, ?3, '2026-06-01T12:00:00.000Z', 9999, 'PLN', ?4)",
        {account_, order, external, text});
    EXPECT_TRUE(stmt.has_value()) << stmt.error().full_text();
    auto id = conn().last_insert_rowid();
    exec(conn(), fmt::format("INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES"
                             " (1, {0}, 'i1', 'of-1'), (1, {0}, 'i2', 'of-2')",
                             id));
    return id;
  }

  std::int64_t add_operation(std::int64_t return_id, std::string_view kind, std::string_view state,
                             std::string_view request = "{}") {
    exec(conn(), fmt::format("INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) VALUES"
                             " (1, {}, '{}', '{}', '{}')",
                             return_id, kind, state, request));
    auto id = conn().last_insert_rowid();
    exec(conn(), fmt::format("UPDATE return_operations SET external_id = 'return-{}:1:{}' WHERE id = {}", kind, id, id));
    return id;
  }

  static records::RefundReturnParams full_refund(std::string id) {
    return {std::move(id), RefundMethod::Api, {{"i2", {4999, "PLN"}}, {"i1", {5000, "PLN"}}}, {1299, "PLN"}, ""};
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t account_ = 0;
};

TEST(ReturnRequestId, AcceptsOnlyPositiveDecimals) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> id;
  };
  const std::vector<Case> cases = {
      {" 42 ", 42}, {"+7", 7}, {"9223372036854775807", INT64_MAX}, {"0", std::nullopt}, {"-3", std::nullopt},
      {"+", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt}, {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto id = parse_request_id(c.text);
    if (c.id) {
      ASSERT_TRUE(id);
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error().text(), "err_request_rejected");
    }
  }
}

TEST_F(ReturnsRepository, OwnerIdIsReadInSixtyFourBits) {
  exec(conn(), "UPDATE app_settings SET value = '5000000000' WHERE key = 'srv_owner_id'");
  EXPECT_EQ(load_returns_owner_id(conn()), 5000000000);
}

TEST_F(ReturnsRepository, DetailsCarryIdChannelLatestOperationsAndLinkedProducts) {
  auto id = add_return(sample_details());
  exec(conn(), "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (7, 1, 'Kubek biały', 'KB'),"
               " (8, 1, 'Podstawka', 'P')");
  exec(conn(), fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                           " (1, {0}, 'i1', 7, 1), (1, {0}, 'i2', 7, 1), (1, {0}, 'i2', 9, 2)",
                           id));
  add_operation(id, "refund", "failed");
  auto latest_refund = add_operation(id, "refund", "pending");
  auto details = value_of(load_return_details_json(conn(), kOwner, id));
  EXPECT_EQ(details.returnId, std::to_string(id));
  EXPECT_EQ(details.channel, (ShipmentChannel{"allegro", "sklep"}));
  ASSERT_EQ(details.operations->size(), 1u);
  EXPECT_EQ(details.operations->front().operationId, latest_refund);
  EXPECT_EQ(details.items[0].warehouseProductId, 7);
  EXPECT_FALSE(details.items[1].warehouseProductId);  // two products
  ASSERT_EQ(details.items[1].warehouseProducts->size(), 2u);
  EXPECT_EQ(details.items[1].warehouseProducts->at(1), (records::ReturnWarehouseProduct{9, "", "", 2, false}));

  // Once the return cancelled its order, no item shows linked products.
  exec(conn(), "UPDATE orders SET status = 'cancelled' WHERE id = 1");
  exec(conn(), "INSERT INTO order_history (order_id, owner_id, at, label_key) VALUES (1, 1, '2026-06-01T12:00:00Z',"
               " 'orderDetails.history.events.cancelledByReturn')");
  details = value_of(load_return_details_json(conn(), kOwner, id));
  EXPECT_TRUE(details.items[1].warehouseProducts->empty());
  EXPECT_FALSE(details.items[0].warehouseProductId);

  EXPECT_EQ(failure_of(load_return_details_json(conn(), 2, id)), "err_request_rejected");
}

TEST_F(ReturnsRepository, RefreshFromAnOlderVersionIsDroppedWithoutError) {
  auto id = add_return(sample_details());
  auto identity = value_of(load_return_identity(conn(), kOwner, id));
  auto refreshed = value_of(load_return_details_json(conn(), kOwner, id));
  refreshed.parcels = {{"  WB-2  ", "DPD"}};
  ok(save_return_details_json(conn(), kOwner, id, value_of(load_return_details_json(conn(), kOwner, id))));
  auto stored = value_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), identity.version, refreshed, {}));
  EXPECT_EQ(stored.parcels, (std::vector<records::ReturnParcel>{{"WB-1", "INPOST"}}));

  identity = value_of(load_return_identity(conn(), kOwner, id));
  refreshed.items[0].imgUrl = "https://img/nowy";
  refreshed.items[0].name = "Inna nazwa";
  stored = value_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), identity.version, refreshed, {}));
  EXPECT_EQ(stored.items[0].imgUrl, "https://img/nowy");
  EXPECT_EQ(stored.items[0].name, "Kubek");
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(waybill) FROM return_parcels"), "WB-2");
  EXPECT_EQ(value_of(load_return_identity(conn(), kOwner, id)).version, identity.version + 1);
}

TEST_F(ReturnsRepository, RefreshThatChangesTheReturnsIdentityStoresNothing) {
  auto id = add_return(sample_details());
  auto base = value_of(load_return_details_json(conn(), kOwner, id));
  auto more_items = base;
  more_items.items.push_back(base.items[0]);
  more_items.items.back().id = "i3";
  auto other_type = base;
  other_type.type = records::ReturnKind::Complaint;
  auto other_price = base;
  other_price.items[1].price.amountMinor = 1;
  for (const auto& refreshed : {more_items, other_type, other_price}) {
    auto version = value_of(load_return_identity(conn(), kOwner, id)).version;
    auto saved = save_refreshed_return_details(conn(), kOwner, std::to_string(id), version, refreshed, {});
    EXPECT_NE(failure_of(saved).find("tożsamość zwrotu zmieniła się podczas odświeżania"), std::string::npos);
    EXPECT_EQ(value_of(load_return_identity(conn(), kOwner, id)).version, version);
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(ReturnsRepository, PlatformRefundIsAdoptedOnlyWhenItFitsTheReturn) {
  auto details = sample_details();
  details.receipt.reset();
  details.status = ReturnStatus::Received;
  auto id = add_return(details);
  auto refreshed = value_of(load_return_details_json(conn(), kOwner, id));
  records::RefundSettlement settlement{RefundMode::Partial, RefundMethod::Api, {{"i1", {400, "PLN"}}},
                                       {1300, "PLN"}, {1700, "PLN"}, ""};
  refreshed.refund = records::ReturnRefundRecord{settlement, ReturnOperationState::Done, "2026-06-03T00:00:00Z", {}};
  auto version = value_of(load_return_identity(conn(), kOwner, id)).version;
  // Delivery 13.00 on a return whose delivery was 12.99.
  EXPECT_EQ(failure_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), version, refreshed, {})),
            "err_request_rejected");
  refreshed.refund->settlement.delivery.amountMinor = 1299;
  refreshed.refund->settlement.amount.amountMinor = 1699;
  auto stored = value_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), version, refreshed, {}));
  ASSERT_TRUE(stored.refund);
  EXPECT_EQ(stored.status, ReturnStatus::Completed);

  // A return with a refund operation of its own never takes one over.
  auto second = add_return(details, "R-2");
  add_operation(second, "refund", "failed");
  auto second_refreshed = value_of(load_return_details_json(conn(), kOwner, second));
  second_refreshed.refund = refreshed.refund;
  version = value_of(load_return_identity(conn(), kOwner, second)).version;
  stored = value_of(save_refreshed_return_details(conn(), kOwner, std::to_string(second), version, second_refreshed, {}));
  EXPECT_FALSE(stored.refund);
}

TEST_F(ReturnsRepository, OperationOutcomes) {
  auto id = add_return(sample_details());
  auto old_refund = add_operation(id, "refund", "failed");
  add_operation(id, "refund", "failed");
  auto reject = add_operation(
      id, "reject", "pending",
      R"({"returnId":"1","items":[],"decision":{"kind":"reject","code":"DMG","reason":"Uszkodzony"}})");
  auto details = value_of(load_return_details_json(conn(), kOwner, id));
  auto version = value_of(load_return_identity(conn(), kOwner, id)).version;
  const auto old_refund_id = fmt::format("return-refund:1:{}", old_refund);
  const auto reject_id = fmt::format("return-reject:1:{}", reject);

  // The same external id twice: nothing is stored.
  EXPECT_EQ(failure_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), version, details,
                                                     {{reject_id, {}, ReturnOperationState::Done},
                                                      {reject_id, {}, ReturnOperationState::Done}})),
            "err_request_rejected");
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT state FROM return_operations WHERE id = {}", reject)), "pending");

  auto stored = value_of(save_refreshed_return_details(
      conn(), kOwner, std::to_string(id), version, details,
      {{old_refund_id, {}, ReturnOperationState::Done}, {"return-refund:1:999", {}, ReturnOperationState::Done},
       {reject_id, {}, ReturnOperationState::Done}}));
  // A failed refund that is not the latest one stays failed.
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT state FROM return_operations WHERE id = {}", old_refund)), "failed");
  EXPECT_EQ(stored.status, ReturnStatus::Rejected);
  EXPECT_EQ(stored.rejection, (records::ReceiveRejection{"DMG", "Uszkodzony"}));
  EXPECT_EQ(value_of(list_unsettled_operation_external_ids(conn(), kOwner, id)),
            (std::vector<std::string>{fmt::format("return-refund:1:{}", old_refund + 1)}));
}

TEST_F(ReturnsRepository, RepeatedRefundRequestReplaysTheStoredOperation) {
  auto id = add_return(sample_details());
  auto first = value_of(run_return_refund_operation(conn(), kOwner, id, full_refund(std::to_string(id))));
  EXPECT_FALSE(first.settled);
  EXPECT_EQ(first.settlement.mode, RefundMode::Full);
  EXPECT_EQ(first.settlement.amount, (Money{11298, "PLN"}));
  ASSERT_TRUE(first.details.refund);
  EXPECT_EQ(first.details.refund->state, ReturnOperationState::Pending);
  EXPECT_EQ(text_scalar(conn(), "SELECT external_id FROM return_operations"),
            fmt::format("return-refund:1:{}", first.operationId));

  // The same lines in another order and a padded note are the same request.
  auto again = full_refund(std::to_string(id));
  std::swap(again.lines[0], again.lines[1]);
  again.note = "   ";
  auto replay = value_of(run_return_refund_operation(conn(), kOwner, id, again));
  EXPECT_TRUE(replay.settled);
  EXPECT_EQ(replay.operationId, first.operationId);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_operations"), 1);
  // Any other request is refused while it is pending.
  auto other = full_refund(std::to_string(id));
  other.delivery.amountMinor = 0;
  EXPECT_EQ(failure_of(run_return_refund_operation(conn(), kOwner, id, other)), "err_request_rejected");

  // The platform's id: the same again is fine, another is refused.
  const auto op_external = fmt::format("return-refund:1:{}", first.operationId);
  ok(record_allegro_refund_id(conn(), account_, "R-1", op_external, "abc"));
  ok(record_allegro_refund_id(conn(), account_, "R-1", op_external, "abc"));
  EXPECT_EQ(failure_of(record_allegro_refund_id(conn(), account_, "R-1", op_external, "xyz")), "err_request_rejected");
  auto stored = value_of(load_pending_refund_request(conn(), account_, "R-1", op_external));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->platform_refund_id, "abc");
  EXPECT_EQ(stored->settlement, first.settlement);
  EXPECT_FALSE(value_of(load_pending_refund_request(conn(), account_ + 1, "R-1", op_external)));

  ok(mark_return_refund_outcome_unknown(conn(), kOwner, id, first.operationId));
  auto done = value_of(finish_return_refund_operation(conn(), kOwner, id, first.operationId,
                                                      ReturnOperationState::Done, std::nullopt));
  EXPECT_EQ(done.status, ReturnStatus::Completed);
  EXPECT_FALSE(value_of(load_pending_refund_request(conn(), account_, "R-1", op_external)));
  // Finishing it again changes nothing.
  EXPECT_EQ(failure_of(finish_return_refund_operation(conn(), kOwner, id, first.operationId,
                                                      ReturnOperationState::Failed, "x")),
            "err_request_rejected");
  // The done request still replays.
  EXPECT_TRUE(value_of(run_return_refund_operation(conn(), kOwner, id, full_refund(std::to_string(id)))).settled);
}

TEST_F(ReturnsRepository, RefundRules) {
  struct Case {
    std::string name;
    std::function<void(records::RefundReturnParams&)> change;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"item left out", [](auto& p) { p.lines.pop_back(); }, "err_request_rejected"},
      {"line above price times expected", [](auto& p) { p.lines[1].amount.amountMinor = 5001; }, "err_request_rejected"},
      {"delivery above the return's", [](auto& p) { p.delivery.amountMinor = 1300; }, "err_request_rejected"},
      {"manual with a blank note", [](auto& p) { p.method = RefundMethod::Manual; p.note = "  "; },
       "err_request_rejected"},
      {"another currency", [](auto& p) { p.lines[0].amount.currency = "EUR"; }, "err_request_rejected"},
  };
  auto id = add_return(sample_details());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = full_refund(std::to_string(id));
    c.change(params);
    EXPECT_EQ(failure_of(run_return_refund_operation(conn(), kOwner, id, params)), c.failure);
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_operations"), 0);
    EXPECT_FALSE(conn().in_transaction());
  }
  add_operation(id, "reject", "pending");
  EXPECT_EQ(failure_of(run_return_refund_operation(conn(), kOwner, id, full_refund(std::to_string(id)))),
            "err_local_busy");
}

TEST_F(ReturnsRepository, ZeroRefundIsDoneManuallyWithoutANote) {
  auto id = add_return(sample_details());
  records::RefundReturnParams zero{std::to_string(id), RefundMethod::Api, {{"i1", {0, "PLN"}}, {"i2", {0, "PLN"}}},
                                   {0, "PLN"}, ""};
  auto start = value_of(run_return_refund_operation(conn(), kOwner, id, zero));
  EXPECT_TRUE(start.settled);
  EXPECT_EQ(start.settlement.mode, RefundMode::None);
  EXPECT_EQ(start.settlement.method, RefundMethod::Manual);
  EXPECT_EQ(start.details.status, ReturnStatus::Completed);
  EXPECT_EQ(text_scalar(conn(), "SELECT state FROM return_operations"), "done");
}

TEST_F(ReturnsRepository, SecondReturnOfAnOrderIsLimitedByTheFirstsRefund) {
  auto first = add_return(sample_details());
  auto second = add_return(sample_details(), "R-2");
  records::RefundReturnParams part{std::to_string(first), RefundMethod::Api,
                                   {{"i1", {3000, "PLN"}}, {"i2", {0, "PLN"}}}, {1000, "PLN"}, ""};
  value_of(run_return_refund_operation(conn(), kOwner, first, part));
  // Offer of-1 caps at 50.00: 30.00 taken, 25.00 more is too much; delivery 12.99: 10.00 taken.
  records::RefundReturnParams over{std::to_string(second), RefundMethod::Api,
                                   {{"i1", {2500, "PLN"}}, {"i2", {0, "PLN"}}}, {0, "PLN"}, ""};
  EXPECT_EQ(failure_of(run_return_refund_operation(conn(), kOwner, second, over)), "err_request_rejected");
  over.lines[0].amount.amountMinor = 2000;
  over.delivery.amountMinor = 300;
  EXPECT_EQ(failure_of(run_return_refund_operation(conn(), kOwner, second, over)), "err_request_rejected");
  over.delivery.amountMinor = 299;
  EXPECT_FALSE(value_of(run_return_refund_operation(conn(), kOwner, second, over)).settled);
}

TEST_F(ReturnsRepository, FinishedRefundErrorIsCutToFiveHundredCharacters) {
  auto id = add_return(sample_details());
  auto start = value_of(run_return_refund_operation(conn(), kOwner, id, full_refund(std::to_string(id))));
  std::string long_error;
  for (int i = 0; i < 600; ++i) long_error += "ż";
  auto details = value_of(finish_return_refund_operation(conn(), kOwner, id, start.operationId,
                                                         ReturnOperationState::Failed, long_error));
  ASSERT_TRUE(details.refund && details.refund->error);
  EXPECT_EQ(*details.refund->error, long_error.substr(0, 1000));
  EXPECT_EQ(details.status, ReturnStatus::Approved);
  EXPECT_EQ(text_scalar(conn(), "SELECT error FROM return_operations"), long_error.substr(0, 1000));
  // After a failed refund a new request makes a second row.
  value_of(run_return_refund_operation(conn(), kOwner, id, full_refund(std::to_string(id))));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_operations"), 2);
}

TEST_F(ReturnsRepository, StoredRejectRequestLookups) {
  auto id = add_return(sample_details());
  auto accept = add_operation(id, "reject", "failed", R"({"returnId":"1","items":[],"decision":{"kind":"accept"}})");
  EXPECT_EQ(failure_of(load_pending_reject_request(conn(), account_, "R-1", fmt::format("return-reject:1:{}", accept))),
            "err_request_rejected");
  auto refund = add_operation(id, "refund", "pending", R"({"request":"x","allegroRefundId":7})");
  EXPECT_FALSE(load_pending_refund_request(conn(), account_, "R-1", fmt::format("return-refund:1:{}", refund)));
}

TEST_F(ReturnsRepository, SyncReads) {
  auto closed = sample_details();
  closed.status = ReturnStatus::Completed;
  add_return(closed, "R-closed");
  auto open = add_return(sample_details(), "R-open");
  exec(conn(), fmt::format("UPDATE customer_returns SET sync_fingerprint = 'fp' WHERE id = {}", open));
  // Skips still told are asked for on every run; an ended one only once its order is here.
  exec(conn(), fmt::format("INSERT INTO return_sync_skips (owner_id, account_id, external_id, external_order_id,"
                           " reason, ended_at) VALUES (1, {0}, 'S-now-local', 'E-1', 'order_not_local', NULL),"
                           " (1, {0}, 'S-still-missing', 'E-404', 'order_not_local', NULL),"
                           " (1, {0}, 'S-unavailable', 'E-1', 'order_unavailable', NULL),"
                           " (1, {0}, 'S-old', 'E-404', 'order_out_of_reach', NULL),"
                           " (1, {0}, 'S-ended', 'E-404', 'order_out_of_reach', '2026-12-01T10:00:00.000Z'),"
                           " (1, {0}, 'S-ended-local', 'E-1', 'order_unavailable', '2026-12-01T10:00:00.000Z')",
                           account_));
  // Closed returns the platform accepted are read again while their payment
  // is not known to be paid (a later decline opens them to be paid again).
  const auto accepted = [](std::optional<ReturnOperationState> payment) {
    return records::PlatformDecision{records::PlatformDecisionKind::Accepted, std::nullopt, std::nullopt, payment};
  };
  for (auto [name, status, payment, refunded] :
       {std::tuple{"R-closed-paying", ReturnStatus::Completed, std::optional(ReturnOperationState::Pending), false},
        std::tuple{"R-closed-unread", ReturnStatus::Completed, std::optional<ReturnOperationState>(), false},
        std::tuple{"R-closed-declined", ReturnStatus::Completed, std::optional(ReturnOperationState::Failed), false},
        std::tuple{"R-rejected-paying", ReturnStatus::Rejected, std::optional(ReturnOperationState::Pending), false},
        std::tuple{"R-closed-paid", ReturnStatus::Completed, std::optional(ReturnOperationState::Done), false},
        std::tuple{"R-closed-refunded", ReturnStatus::Completed, std::optional(ReturnOperationState::Pending), true}}) {
    auto d = sample_details();
    d.status = status;
    d.platformDecision = accepted(payment);
    if (refunded) {
      d.refund = records::ReturnRefundRecord{};
      d.refund->state = ReturnOperationState::Done;
    }
    add_return(d, name);
  }
  auto known = value_of(load_known_account_returns(conn(), kOwner, account_));
  EXPECT_EQ(known.skipped, (std::vector<std::string>{"S-ended-local", "S-now-local", "S-old", "S-still-missing",
                                                     "S-unavailable"}));
  EXPECT_EQ(known.ignore, (std::set<std::string>{"R-closed", "R-closed-paid", "R-closed-refunded", "S-ended"}));
  // The account's orders sync as it stands: never run, then run.
  EXPECT_EQ(known.orders_cursor, std::nullopt);
  EXPECT_EQ(known.orders_synced_at, std::nullopt);
  exec(conn(), fmt::format("UPDATE accounts SET orders_sync_cursor = 'evt-9', orders_synced_at = "
                           "'2026-12-20T08:00:00.000Z' WHERE id = {}", account_));
  known = value_of(load_known_account_returns(conn(), kOwner, account_));
  EXPECT_EQ(known.orders_cursor, "evt-9");
  EXPECT_EQ(known.orders_synced_at, "2026-12-20T08:00:00.000Z");
  EXPECT_EQ(known.fingerprints, (std::map<std::string, std::string>{{"R-open", "fp"}}));
  EXPECT_EQ(value_of(list_stored_return_ids(conn(), kOwner, {{account_, "R-open"}, {account_, "nope"}, {account_, "R-open"}})),
            (std::vector<std::int64_t>{open}));
  auto accounts = value_of(list_returns_sync_accounts(conn(), kOwner));
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].platform, "allegro");
}


// ---- Receiving ----------------------------------------------------------------------

class ReturnsReceive : public ReturnsRepository {
 protected:
  void SetUp() override {
    ReturnsRepository::SetUp();
    exec(conn(), "INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (7, 1, 'Kubek', 'KB', 10),"
                 " (8, 1, 'Podstawka', 'P', 3)");
    auto details = sample_details();
    details.status = ReturnStatus::Reported;
    details.receipt.reset();
    return_id_ = add_return(details);
    // One cup per i1 piece; each i2 piece is one cup and two saucers.
    exec(conn(), fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                             " (1, {0}, 'i1', 7, 1), (1, {0}, 'i2', 7, 1), (1, {0}, 'i2', 8, 2)",
                             return_id_));
  }
  records::ReceiveReturnParams accept(std::int64_t i1_restocked, std::vector<records::AssessedUnit> i2_units = {}) {
    records::ReceiptItem i1{"i1", {}};
    for (std::int64_t n = 0; n < 2; ++n)
      i1.units.push_back({records::ReceiveCondition::Full, n < i1_restocked, std::nullopt, std::nullopt});
    return {std::to_string(return_id_), {i1, {"i2", std::move(i2_units)}}, records::ReturnDecisionAccept{}};
  }
  records::ReceiveReturnParams reject(std::optional<std::string> code = std::nullopt) {
    auto params = accept(0);
    params.decision = records::ReturnDecisionReject{std::move(code), "  Uszkodzony  "};
    return params;
  }
  std::int64_t stock(int product) {
    return scalar(conn(), fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", product));
  }
  std::int64_t events() { return scalar(conn(), "SELECT count(*) FROM warehouse_events WHERE type = 'returnRestock'"); }

  // The stock of the cups and saucers in the backup file the import tests take.
  static constexpr std::int64_t kFileCups = 4;
  static constexpr std::int64_t kFileSaucers = 6;
  void import_cups_and_saucers() {
    const std::string file = fmt::format(
        R"({{"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{{"key":1,"name":"Kubek","sku":"KB",)"
        R"("ean":null,"quantity":{},"lowStockThreshold":0,"syncStock":false}},{{"key":2,"name":"Podstawka","sku":"P",)"
        R"("ean":null,"quantity":{},"lowStockThreshold":0,"syncStock":false}}],"yards":[]}})",
        kFileCups, kFileSaucers);
    auto done = db::warehouse::import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images",
                                                       db::warehouse::BackupSource{-1, file}, file.size());
    ASSERT_TRUE(done.has_value()) << done.error().full_text();
  }
  // The imported product of a SKU.
  int imported(const char* sku) {
    return static_cast<int>(scalar(conn(), fmt::format("SELECT id FROM warehouse_products WHERE owner_id = 1 AND sku = '{}'", sku)));
  }
  // The offers the return's lines come by: i1 through OF-1, i2 through OF-2.
  void add_line_offers() {
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES (1, {0}, 'OF-1', 'Kubek', '', 'active', 1000, 0),"
                             " (1, {0}, 'OF-2', 'Zestaw', '', 'active', 1000, 0)",
                             account_));
  }
  std::int64_t offer(const char* external) {
    return scalar(conn(), fmt::format("SELECT id FROM offers WHERE external_id = '{}'", external));
  }
  // The cups and saucers of SetUp again, unlinked, and a new return of them
  // not yet received, its lines come by OF-1 and OF-2.
  void fresh_return(const std::string& external) {
    exec(conn(), "DELETE FROM warehouse_product_offers; DELETE FROM warehouse_products;"
                 " INSERT INTO warehouse_products (id, owner_id, name, sku, quantity)"
                 " VALUES (7, 1, 'Kubek', 'KB', 10), (8, 1, 'Podstawka', 'P', 3)");
    auto details = sample_details();
    details.status = ReturnStatus::Reported;
    details.receipt.reset();
    return_id_ = add_return(details, external);
    exec(conn(), fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                             " (1, {0}, 'i1', 7, 1), (1, {0}, 'i2', 7, 1), (1, {0}, 'i2', 8, 2);"
                             " UPDATE return_item_sources SET offer_external_id = iif(item_id = 'i1', 'OF-1', 'OF-2')"
                             " WHERE return_id = {0}",
                             return_id_));
  }
  // The platform rejected the return: its goods leave the stock with the rejection.
  void rejected_at_platform() {
    auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
    details.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Rejected, std::string("Uszkodzony")};
    ok(save_return_details_json(conn(), kOwner, return_id_, details));
  }
  std::int64_t return_id_ = 0;
};

// A component keeps its product's name and SKU, following a rename, so that
// once the product is gone (a warehouse import replaced the catalogue) the
// component is still shown by them, as not restockable, and can be assessed.
TEST_F(ReturnsReceive, AComponentWhoseProductIsGoneKeepsItsNameAndCanBeAssessed) {
  exec(conn(), "UPDATE warehouse_products SET name = 'Podstawka szklana', sku = 'PS' WHERE id = 8");
  // As an import's swap clears the catalogue: row by row, with no cascade.
  exec(conn(), "DELETE FROM warehouse_products WHERE id = 8");
  auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
  ASSERT_EQ(details.items[1].warehouseProducts->size(), 2u);
  EXPECT_EQ(details.items[1].warehouseProducts->at(0), (records::ReturnWarehouseProduct{7, "Kubek", "KB", 1, true}));
  EXPECT_EQ(details.items[1].warehouseProducts->at(1),
            (records::ReturnWarehouseProduct{8, "Podstawka szklana", "PS", 2, false}));
  // Inserted later, a component takes its product's name at once.
  exec(conn(), "INSERT INTO warehouse_products (id, owner_id, name, sku) VALUES (9, 1, 'Talerz', 'T')");
  exec(conn(), fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                           " (1, {}, 'i1', 9, 1)",
                           return_id_));
  EXPECT_EQ(text_scalar(conn(), "SELECT name || ':' || sku FROM return_item_products WHERE product_id = 9"), "Talerz:T");
}

// A receipt that restocks, beside a warehouse import that replaces the
// catalogue: while the import stages it is refused at once naming the import
// and leaves nothing; while the swap holds the lock it waits and then meets
// the imported catalogue, as it does after the swap: the cups' product went
// with the old catalogue, so nothing goes back, the receipt keeps what it
// counted and says what it could not give back. Never answered with a
// restock the swap then undoes.
TEST_F(ReturnsReceive, ARestockBesideAWarehouseImportIsRefusedOrSaysWhatItCouldNotGiveBack) {
  enum class Phase { Staging, Swapping, After };
  const std::string file =
      R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"Kubek","sku":"KB",)"
      R"("ean":null,"quantity":4,"lowStockThreshold":0,"syncStock":false}],"yards":[]})";
  int round = 0;
  for (const auto phase : {Phase::Staging, Phase::Swapping, Phase::After}) {
    SCOPED_TRACE(phase == Phase::Staging ? "while the import stages" : phase == Phase::Swapping ? "while it swaps" : "after it");
    // The cups and saucers of SetUp, and a return of them not yet received.
    exec(conn(), "DELETE FROM warehouse_products; INSERT INTO warehouse_products (id, owner_id, name, sku, quantity)"
                 " VALUES (7, 1, 'Kubek', 'KB', 10), (8, 1, 'Podstawka', 'P', 3)");
    auto details = sample_details();
    details.status = ReturnStatus::Reported;
    details.receipt.reset();
    return_id_ = add_return(details, fmt::format("R-import-{}", ++round));
    exec(conn(), fmt::format("INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces) VALUES"
                             " (1, {0}, 'i1', 7, 1), (1, {0}, 'i2', 7, 1), (1, {0}, 'i2', 8, 2)",
                             return_id_));
    auto other = get_pooled_connection(db_);
    ASSERT_TRUE(other.has_value());
    std::optional<Result<ReceiveOutcome>> outcome;
    std::thread waiting;
    db::warehouse::set_backup_import_steps_for_testing([&](std::string_view step) {
      if (phase == Phase::Staging && step == "staged" && !outcome)
        outcome = receive_return_into_stock(**other, kOwner, accept(2));
      if (phase == Phase::Swapping && step == "swapping" && !waiting.joinable())
        waiting = std::thread([&] { outcome = receive_return_into_stock(**other, kOwner, accept(2)); });
    });
    auto imported = db::warehouse::import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images",
                                                           db::warehouse::BackupSource{-1, file}, file.size());
    db::warehouse::set_backup_import_steps_for_testing({});
    if (waiting.joinable()) waiting.join();
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
    if (phase == Phase::After) outcome = receive_return_into_stock(**other, kOwner, accept(2));
    ASSERT_TRUE(outcome.has_value());
    const auto cups = scalar(conn(), "SELECT id FROM warehouse_products WHERE owner_id = 1 AND sku = 'KB'");
    EXPECT_NE(cups, 7);
    EXPECT_EQ(stock(static_cast<int>(cups)), 4) << "the imported cups have the file's stock";
    EXPECT_EQ(events(), 0);
    if (phase == Phase::Staging) {
      ASSERT_FALSE(outcome->has_value());
      EXPECT_TRUE(err::is_warehouse_import_running(outcome->error())) << outcome->error().full_text();
      EXPECT_EQ(db::map_db_task_error("returns/test", outcome->error()), "err_warehouse_import_running");
      EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM return_receipt_stock WHERE return_id = {}", return_id_)), 0);
      EXPECT_FALSE(value_of(load_return_details_json(conn(), kOwner, return_id_)).receipt.has_value());
      continue;
    }
    ASSERT_TRUE(outcome->has_value()) << outcome->error().full_text();
    const auto& received = **outcome;
    EXPECT_FALSE(received.stock_event_id);
    ASSERT_TRUE(received.details.receipt);
    EXPECT_EQ(received.details.stockSkipped.value,
              (std::vector<records::StockSkip>{{"i1", 7, 2, records::StockSkipKind::Restock}}));
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT quantity FROM return_receipt_stock WHERE return_id = {} AND product_id = 7",
                                         return_id_)),
              2);
  }
}

// A return received after a warehouse import whose item's product the
// import replaced: once the item's offer links one product again, the
// goods go back to that product, as a cancelled order's pieces do, once;
// an item of a set (two products) cannot tell which is which and is told
// as not given back.
TEST_F(ReturnsReceive, AReturnReceivedAfterAnImportRestocksTheProductThatStandsForItsItemsOrSaysSo) {
  const std::string file =
      R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"Kubek","sku":"KB",)"
      R"("ean":null,"quantity":4,"lowStockThreshold":0,"syncStock":false}],"yards":[]})";
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                           " quantity) VALUES (1, {0}, 'OF-1', 'Kubek', '', 'active', 1000, 0),"
                           " (1, {0}, 'OF-2', 'Zestaw', '', 'active', 1000, 0);"
                           " UPDATE return_item_sources SET offer_external_id = iif(item_id = 'i1', 'OF-1', 'OF-2')"
                           " WHERE return_id = {1}",
                           account_, return_id_));
  auto imported = db::warehouse::import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images",
                                                         db::warehouse::BackupSource{-1, file}, file.size());
  ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
  const auto cups = scalar(conn(), "SELECT id FROM warehouse_products WHERE owner_id = 1 AND sku = 'KB'");
  for (const char* offer : {"OF-1", "OF-2"})
    ASSERT_TRUE(db::warehouse::save_warehouse_offer_products(
                    conn(), 1, {scalar(conn(), fmt::format("SELECT id FROM offers WHERE external_id = '{}'", offer)), {cups}})
                    .has_value());
  std::vector<records::AssessedUnit> i2 = {{records::ReceiveCondition::Full, true, std::nullopt, std::nullopt}};
  auto received = value_of(receive_return_into_stock(conn(), kOwner, accept(2, i2)));
  EXPECT_EQ(stock(static_cast<int>(cups)), 4 + 2) << "the two cups of i1 back on the product that stands for theirs";
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(received.details.stockSkipped.value,
            (std::vector<records::StockSkip>{{"i1", 7, 1, records::StockSkipKind::Restock},
                                             {"i2", 8, 2, records::StockSkipKind::Restock}}))
      << "the set's pieces are told (each product by its first line)";
  // Received again as it was: nothing moves twice.
  value_of(receive_return_into_stock(conn(), kOwner, accept(2, i2)));
  EXPECT_EQ(stock(static_cast<int>(cups)), 6);
  EXPECT_EQ(events(), 1);
}

// A receipt received before a warehouse import and corrected, then taken
// back, after it: the import replaced the cups the receipt gave back to,
// and its file links no offer. Where the item's offer links the imported
// cups alone again, what the receipt counted moves on them, once (the same
// receipt again moves nothing, the correction takes one cup off, the
// seller's own rejection is refused while a cup is counted, the platform's
// takes it off); otherwise nothing moves and each piece not taken back is
// told. The stock is the file's, less what the case takes back.
TEST_F(ReturnsReceive, AReceiptBeforeAnImportIsTakenBackAfterItFromTheProductThatStandsForItsItemOrTold) {
  using records::StockSkip;
  using records::StockSkipKind;
  enum class Link { CupsAlone, CupsAndSaucers, None };
  struct Case {
    const char* name;
    Link link;  // what the i1 offer links after the import
  };
  add_line_offers();
  int round = 0;
  for (const auto& c : {Case{"the offer links the imported cups alone", Link::CupsAlone},
                        Case{"the offer links the cups and a saucer", Link::CupsAndSaucers},
                        Case{"the offer links nothing", Link::None}}) {
    SCOPED_TRACE(c.name);
    const bool stands = c.link == Link::CupsAlone;
    fresh_return(fmt::format("R-before-{}", ++round));
    value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    ASSERT_EQ(stock(7), 12);

    import_cups_and_saucers();
    const auto cups = imported("KB");
    ASSERT_NE(cups, 7);
    if (c.link == Link::CupsAlone) ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}}));
    if (c.link == Link::CupsAndSaucers)
      ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups, imported("P")}}));
    std::int64_t cups_stock = kFileCups;
    const auto events_before = events();

    // The same receipt again: nothing moves, nothing is told.
    auto again = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    EXPECT_FALSE(again.stock_event_id);
    EXPECT_TRUE(again.details.stockSkipped->empty());
    EXPECT_EQ(stock(cups), cups_stock);

    // One cup fewer: off the cups that stand for the ones given back, or told.
    auto corrected = value_of(receive_return_into_stock(conn(), kOwner, accept(1)));
    if (stands) --cups_stock;
    EXPECT_EQ(stock(cups), cups_stock);
    EXPECT_EQ(corrected.stock_event_id.has_value(), stands);
    const std::vector<StockSkip> one_not_taken_back =
        stands ? std::vector<StockSkip>{} : std::vector<StockSkip>{{"i1", 7, 1, StockSkipKind::TakeBack}};
    EXPECT_EQ(corrected.details.stockSkipped.value, one_not_taken_back);

    // The seller's own rejection: refused while a cup stands counted; the
    // platform's takes it off.
    auto own = receive_return_into_stock(conn(), kOwner, reject());
    if (stands) {
      EXPECT_EQ(failure_of(own), "err_request_rejected");
      rejected_at_platform();
      own = receive_return_into_stock(conn(), kOwner, reject());
      --cups_stock;
    }
    ASSERT_TRUE(own.has_value()) << own.error().full_text();
    EXPECT_EQ(own->details.status, ReturnStatus::Rejected);
    const std::vector<StockSkip> not_taken_back =
        stands ? std::vector<StockSkip>{} : std::vector<StockSkip>{{"i1", 7, 2, StockSkipKind::TakeBack}};
    EXPECT_EQ(own->details.stockSkipped.value, not_taken_back);
    EXPECT_EQ(stock(cups), cups_stock);
    EXPECT_EQ(cups_stock, stands ? kFileCups - 2 : kFileCups);
    EXPECT_EQ(events() - events_before, stands ? 2 : 0);
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM return_receipt_stock WHERE return_id = {} AND quantity > 0",
                                         return_id_)),
              0);
  }
}

// A receipt before an import that gave back a cup through two lines: two
// through the single line, one with two saucers through the set. After the
// import the single line's offer links the imported cups alone, the set's
// links the set again: the platform's rejection takes the single line's two
// cups off the imported cups and tells the set's pieces, which nothing
// stands for. The same rejection again moves nothing.
TEST_F(ReturnsReceive, AReceiptBeforeAnImportIsTakenBackLineByLine) {
  using records::StockSkip;
  using records::StockSkipKind;
  add_line_offers();
  fresh_return("R-two-lines");
  std::vector<records::AssessedUnit> i2 = {{records::ReceiveCondition::Full, true, std::nullopt, std::nullopt}};
  value_of(receive_return_into_stock(conn(), kOwner, accept(2, i2)));
  ASSERT_EQ(stock(7), 13);
  ASSERT_EQ(stock(8), 5);
  import_cups_and_saucers();
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(product_id || ':' || item_id || ':' || quantity, ' ') FROM"
                                " (SELECT * FROM return_receipt_stock_before_import ORDER BY product_id, item_id)"),
            "7:i1:2 7:i2:1 8:i2:2")
      << "the swap keeps what each line gave back to the products it replaces";
  const auto cups = imported("KB");
  const auto saucers = imported("P");
  ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}}));
  ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-2"), {cups, saucers, saucers}}));
  // The seller's own rejection is refused: two cups stand counted.
  EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, reject())), "err_request_rejected");
  rejected_at_platform();
  auto rejected = value_of(receive_return_into_stock(conn(), kOwner, reject()));
  EXPECT_EQ(rejected.details.status, ReturnStatus::Rejected);
  EXPECT_EQ(stock(cups), kFileCups - 2);
  EXPECT_EQ(stock(saucers), kFileSaucers);
  EXPECT_EQ(rejected.details.stockSkipped.value,
            (std::vector<StockSkip>{{"i1", 7, 1, StockSkipKind::TakeBack}, {"i2", 8, 2, StockSkipKind::TakeBack}}))
      << "the set's cup, named by the first line that holds a cup, and its saucers";
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_receipt_stock_before_import"), 0);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM return_receipt_stock WHERE return_id = {} AND quantity > 0",
                                       return_id_)),
            0);
  EXPECT_FALSE(value_of(receive_return_into_stock(conn(), kOwner, reject())).stock_event_id);
  EXPECT_EQ(stock(cups), kFileCups - 2);
}

// A receipt before an import gave cups back; after the import, with the
// line's offer linking nothing, the receipt is written again (down, up,
// more than it gave), and later the offer links the imported cups alone.
// The receipt then counts, on the replaced cups, both cups it gave back
// before the import and cups that never went back: once the offer links
// the imported cups, the program moves only the cups that never went back
// and takes back only the cups that did, and nothing it moves is also
// told to the seller. The file's stock holds the cups given back before
// the import, so every step's stock is the file's, less those, plus what
// the receipt counts now, less what is told to be taken back by hand,
// plus what is told to be given back by hand. Each case runs twice: with
// the second cup's state changed on every rewrite, and with only the count
// changed (a cup that goes nowhere is recorded as restocking none, so the
// units alone look the same). A repeat sends the receipt before it again,
// to the letter, and so does a rewrite that changes only the count back to
// the one that stands: nothing moves and nothing new is told, whatever the
// offer links since (a cup told to be moved by hand is never also moved).
TEST_F(ReturnsReceive, AReceiptRewrittenAfterAnImportMovesEachCupOnceWhenItsOfferIsLinked) {
  using records::StockSkip;
  using records::StockSkipKind;
  enum class Act { Receive, Repeat, Import, Link, Reject };
  struct Step {
    Act act;
    std::int64_t cups = 0;   // what the receipt restocks of i1 (Receive)
    std::int64_t added = 0;  // told to go back by hand after the step
    std::int64_t taken = 0;  // told to be taken back by hand after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  add_line_offers();
  int round = 0;
  for (const auto& c : {
           Case{"one given back, then one more that goes nowhere",
                {{Act::Receive, 1}, {Act::Import}, {Act::Receive, 2, 1}, {Act::Link}, {Act::Receive, 1},
                 {Act::Reject}}},
           Case{"two given back, one told to be taken back, then counted again",
                {{Act::Receive, 2}, {Act::Import}, {Act::Receive, 1, 0, 1}, {Act::Receive, 2}, {Act::Link},
                 {Act::Receive, 2}, {Act::Receive, 1}, {Act::Reject}}},
           Case{"one given back, told to be taken back, then two counted",
                {{Act::Receive, 1}, {Act::Import}, {Act::Receive, 0, 0, 1}, {Act::Receive, 2, 1}, {Act::Link},
                 {Act::Receive, 2}, {Act::Receive, 0}}},
           Case{"never linked",
                {{Act::Receive, 2}, {Act::Import}, {Act::Receive, 1, 0, 1}, {Act::Receive, 2},
                 {Act::Receive, 0, 0, 2}}},
           Case{"repeated while unlinked, then linked",
                {{Act::Receive, 1}, {Act::Import}, {Act::Receive, 2, 1}, {Act::Repeat, 0, 1}, {Act::Receive, 1},
                 {Act::Repeat}, {Act::Receive, 0, 0, 1}, {Act::Repeat, 0, 0, 1}, {Act::Receive, 2, 1}, {Act::Link},
                 {Act::Receive, 2}, {Act::Repeat}, {Act::Receive, 0}, {Act::Repeat}}},
           Case{"given back before the import, counted as none once linked",
                {{Act::Receive, 2}, {Act::Import}, {Act::Receive, 1, 0, 1}, {Act::Receive, 2}, {Act::Repeat},
                 {Act::Link}, {Act::Receive, 0}, {Act::Repeat}, {Act::Receive, 2}, {Act::Repeat}}},
       })
  for (const bool only_count : {false, true}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(only_count ? "only the count changes" : "the second cup's state changes too");
    fresh_return(fmt::format("R-rewritten-{}", ++round));
    const std::int64_t shelf_before = stock(7);
    std::int64_t given_before_import = 0;
    std::int64_t counted = 0;  // what the receipt restocks now
    bool imported_yet = false;
    bool linked = false;
    bool damaged = true;
    records::ReceiveReturnParams sent;
    std::vector<StockSkip> told_before;
    int cups = 7;
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
      const auto& step = c.steps[n];
      SCOPED_TRACE(fmt::format("step {}", n + 1));
      records::ReturnDetails details;
      bool as_before = step.act == Act::Repeat;
      switch (step.act) {
        case Act::Receive: {
          auto next = accept(step.cups);
          if (!only_count) damaged = !damaged;
          if (damaged) next.items[0].units[1].condition = records::ReceiveCondition::Damaged;
          as_before = n > 0 && next == sent;
          sent = std::move(next);
          const auto events_before = events();
          auto received = value_of(receive_return_into_stock(conn(), kOwner, sent));
          if (as_before) {
            EXPECT_FALSE(received.stock_event_id.has_value()) << "the receipt that stands, sent again";
            EXPECT_EQ(events(), events_before);
          }
          details = std::move(received.details);
          counted = step.cups;
          if (!imported_yet) given_before_import = step.cups;
          break;
        }
        case Act::Repeat: {
          const auto events_before = events();
          const auto stock_before = stock(cups);
          auto again = value_of(receive_return_into_stock(conn(), kOwner, sent));
          EXPECT_FALSE(again.stock_event_id.has_value());
          EXPECT_EQ(events(), events_before);
          EXPECT_EQ(stock(cups), stock_before);
          EXPECT_EQ(again.details.stockSkipped.value, told_before) << "a repeat tells nothing new";
          details = std::move(again.details);
          break;
        }
        case Act::Import:
          import_cups_and_saucers();
          imported_yet = true;
          cups = imported("KB");
          ASSERT_NE(cups, 7);
          break;
        case Act::Link:
          ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}}));
          linked = true;
          break;
        case Act::Reject: {
          rejected_at_platform();
          auto rejected = receive_return_into_stock(conn(), kOwner, reject());
          ASSERT_TRUE(rejected.has_value()) << rejected.error().full_text();
          details = rejected->details;
          counted = 0;
          break;
        }
      }
      if (step.act == Act::Import || step.act == Act::Link) continue;
      std::vector<StockSkip> told;
      if (as_before) {
        told = told_before;
      } else {
        if (step.added > 0) told.push_back({"i1", 7, step.added, StockSkipKind::Restock});
        if (step.taken > 0) told.push_back({"i1", 7, step.taken, StockSkipKind::TakeBack});
      }
      std::int64_t added = 0;
      std::int64_t taken = 0;
      for (const auto& skip : told) (skip.kind == StockSkipKind::Restock ? added : taken) += skip.quantity;
      EXPECT_EQ(details.stockSkipped.value, told);
      const std::int64_t base = imported_yet ? kFileCups - given_before_import : shelf_before;
      EXPECT_EQ(stock(cups), base + counted + taken - added);
      EXPECT_EQ(stock(imported_yet ? imported("P") : 8), imported_yet ? kFileSaucers : 3) << "no saucer moves";
      told_before = std::move(told);
      if (linked) {
        EXPECT_TRUE(told.empty()) << "what the offer's link settles is never also told";
      }
    }
  }
}

// Two lines of cups alone, each through its own offer, gave a cup back
// before an import. After it, with no offer linked, the receipt takes the
// first line's cup back: it is told to be taken back by hand, and the
// second line's cup is the one still counted. When one offer is linked
// again, the platform's rejection takes off only a cup of the line whose
// offer stands for it, and tells the rest: the first line's cup is never
// both told and taken off.
TEST_F(ReturnsReceive, AReceiptCutAfterAnImportKeepsTheGivenCupOfTheLineThatStillCountsIt) {
  using records::StockSkip;
  using records::StockSkipKind;
  add_line_offers();
  int round = 0;
  for (const auto* linked : {"OF-1", "OF-2"}) {
    SCOPED_TRACE(linked);
    fresh_return(fmt::format("R-two-cups-{}", ++round));
    exec(conn(), fmt::format("DELETE FROM return_item_products WHERE return_id = {} AND item_id = 'i2'"
                             " AND product_id = 8",
                             return_id_));
    const std::vector<records::AssessedUnit> i2 = {
        {records::ReceiveCondition::Full, true, std::nullopt, std::nullopt}};
    value_of(receive_return_into_stock(conn(), kOwner, accept(1, i2)));
    ASSERT_EQ(stock(7), 12);
    import_cups_and_saucers();
    const auto cups = imported("KB");
    auto cut = value_of(receive_return_into_stock(conn(), kOwner, accept(0, i2)));
    EXPECT_EQ(cut.details.stockSkipped.value, (std::vector<StockSkip>{{"i1", 7, 1, StockSkipKind::TakeBack}}));
    EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(product_id || ':' || item_id || ':' || quantity, ' ')"
                                  " FROM return_receipt_stock_before_import"),
              "7:i2:1");
    EXPECT_EQ(stock(cups), kFileCups);
    ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer(linked), {cups}}));
    rejected_at_platform();
    auto rejected = receive_return_into_stock(conn(), kOwner, reject());
    ASSERT_TRUE(rejected.has_value()) << rejected.error().full_text();
    const bool second_stands = std::string_view(linked) == "OF-2";
    EXPECT_EQ(stock(cups), second_stands ? kFileCups - 1 : kFileCups);
    EXPECT_EQ(rejected->details.stockSkipped.value,
              (std::vector<StockSkip>{{"i1", 7, second_stands ? 1 : 2, StockSkipKind::TakeBack}}));
  }
}

// A return received after a warehouse import whose item was a set (a cup
// and two saucers): however its offer is linked again, nothing tells which
// imported product stands for which piece, so nothing of it moves and
// every piece is told, as a cancelled order's pieces of a set are listed.
// The single item beside it goes back where its offer links one product.
TEST_F(ReturnsReceive, ASetReceivedAfterAnImportMovesNothingAndIsToldWhateverItsOfferLinks) {
  using records::StockSkip;
  using records::StockSkipKind;
  enum class Link { TheSetAgain, CupsAlone, None };
  add_line_offers();
  int round = 0;
  for (const auto link : {Link::TheSetAgain, Link::CupsAlone, Link::None}) {
    SCOPED_TRACE(link == Link::TheSetAgain ? "linked as the set again" : link == Link::CupsAlone ? "cups alone" : "unlinked");
    fresh_return(fmt::format("R-set-{}", ++round));
    import_cups_and_saucers();
    const auto cups = imported("KB");
    const auto saucers = imported("P");
    ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}}));
    if (link == Link::TheSetAgain)
      ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-2"), {cups, saucers, saucers}}));
    if (link == Link::CupsAlone) ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-2"), {cups}}));
    std::vector<records::AssessedUnit> i2 = {{records::ReceiveCondition::Full, true, std::nullopt, std::nullopt}};
    auto received = value_of(receive_return_into_stock(conn(), kOwner, accept(2, i2)));
    EXPECT_EQ(stock(cups), kFileCups + 2) << "only the two cups of i1 go back";
    EXPECT_EQ(stock(saucers), kFileSaucers);
    // The set's cup is told under the first line that holds a cup.
    EXPECT_EQ(received.details.stockSkipped.value,
              (std::vector<StockSkip>{{"i1", 7, 1, StockSkipKind::Restock}, {"i2", 8, 2, StockSkipKind::Restock}}));
  }
}

// A return opened after a warehouse import replaced its products, and
// received as the receive screen sends it: each unit of the single line
// restocked where the details name a product its goods go back to (the one
// that stands for the replaced cups: the line's offer links it alone), not
// restocked where they name none. The set beside it (a cup and two
// saucers) names none whatever its offer links. Linked before the receipt,
// never, or only after it (the seller opens the return again and restocks
// the units the screen now offers): the imported cups rise by the line's
// two units once, and a repeat moves nothing.
TEST_F(ReturnsReceive, AReturnReceivedAsTheScreenOffersAfterAnImportRestocksTheProductItsOfferLinksAloneOnce) {
  using records::StockSkip;
  enum class Link { Before, Never, After };
  add_line_offers();
  int round = 0;
  for (const auto link : {Link::Before, Link::Never, Link::After}) {
    SCOPED_TRACE(link == Link::Before ? "linked before" : link == Link::Never ? "never linked" : "linked after");
    fresh_return(fmt::format("R-screen-{}", ++round));
    import_cups_and_saucers();
    const auto cups = imported("KB");
    const auto saucers = imported("P");
    // The set's offer links the set again, as far as any link can tell it.
    ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-2"), {cups, saucers, saucers}}));
    auto link_cups = [&] { ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}})); };
    if (link == Link::Before) link_cups();
    // What the opened return names, and what the screen sends from it.
    auto opened = [&](bool linked) {
      auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
      const auto& single = details.items[0].warehouseProducts->at(0);
      EXPECT_FALSE(single.available);
      if (linked)
        EXPECT_EQ(single.replacedBy, (records::ReturnStandingProduct{cups, "Kubek", "KB"}));
      else
        EXPECT_FALSE(single.replacedBy.has_value());
      for (const auto& part : details.items[1].warehouseProducts.value)
        EXPECT_FALSE(part.replacedBy.has_value()) << "a set names no product for its pieces";
      return details;
    };
    auto as_the_screen_sends = [&](const records::ReturnDetails& details) {
      const auto& single = details.items[0].warehouseProducts->at(0);
      const bool offered = single.available || single.replacedBy.has_value();
      auto params = accept(offered ? 2 : 0);
      return params;
    };
    std::int64_t expected_cups = kFileCups;
    auto sent = as_the_screen_sends(opened(link == Link::Before));
    auto received = value_of(receive_return_into_stock(conn(), kOwner, sent));
    if (link == Link::Before) expected_cups += 2;
    EXPECT_EQ(stock(cups), expected_cups);
    EXPECT_EQ(received.details.stockSkipped.value, std::vector<StockSkip>{}) << "nothing was asked that did not move";
    if (link == Link::After) {
      link_cups();
      sent = as_the_screen_sends(opened(true));
      received = value_of(receive_return_into_stock(conn(), kOwner, sent));
      EXPECT_TRUE(received.stock_event_id.has_value());
      expected_cups += 2;
      EXPECT_EQ(stock(cups), expected_cups);
    }
    // The same receipt again, and after the return is opened again: nothing moves.
    const auto events_before = events();
    EXPECT_FALSE(value_of(receive_return_into_stock(conn(), kOwner, sent)).stock_event_id.has_value());
    EXPECT_FALSE(value_of(receive_return_into_stock(conn(), kOwner, as_the_screen_sends(opened(link != Link::Never))))
                     .stock_event_id.has_value());
    EXPECT_EQ(events(), events_before);
    EXPECT_EQ(stock(cups), expected_cups);
    EXPECT_EQ(stock(saucers), kFileSaucers);
  }
}

// A closed return's receipt sent again, its restocked cups gone since: the
// cups went back, then an import replaced them (the line's offer linked to
// the imported cups, or left unlinked) or they were deleted, and the
// platform paid the refund, which closed the return with its receipt taken
// again (a restock of cups that are gone, with none standing for them, is
// recorded as none). The same receipt sent again is answered as the same,
// as sent or as recorded, and so is one whose receipt was kept before what
// was sent was kept with it; a receipt that differs is refused. Nothing
// moves either way.
TEST_F(ReturnsReceive, AClosedReceiptSentAgainIsTheSameWhateverBecameOfItsProducts) {
  enum class Gone { ReplacedLinked, ReplacedUnlinked, Deleted };
  add_line_offers();
  int round = 0;
  for (const auto gone : {Gone::ReplacedLinked, Gone::ReplacedUnlinked, Gone::Deleted})
  for (const bool kept_before : {false, true}) {
    SCOPED_TRACE(gone == Gone::ReplacedLinked ? "replaced, linked" : gone == Gone::ReplacedUnlinked ? "replaced, unlinked" : "deleted");
    SCOPED_TRACE(kept_before ? "a receipt kept without what was sent" : "a receipt kept with what was sent");
    fresh_return(fmt::format("R-closed-gone-{}", ++round));
    value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    ASSERT_EQ(stock(7), 12);
    if (gone == Gone::Deleted) {
      exec(conn(), "DELETE FROM warehouse_products WHERE id = 7");
    } else {
      import_cups_and_saucers();
      if (gone == Gone::ReplacedLinked)
        ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {imported("KB")}}));
    }
    auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
    details.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Accepted, std::nullopt,
                                                         Money{9999, "PLN"}, ReturnOperationState::Done};
    ok(save_return_details_json(conn(), kOwner, return_id_, details));
    auto closing = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    ASSERT_EQ(closing.details.status, ReturnStatus::Completed);
    ASSERT_TRUE(closing.details.receipt);
    const bool stands = gone == Gone::ReplacedLinked;
    EXPECT_EQ(closing.details.receipt->items[0].units[0].restock, stands) << "recorded as it went back";
    if (kept_before) {
      closing.details.receipt->sent.reset();
      ok(save_return_details_json(conn(), kOwner, return_id_, closing.details));
    }
    const auto standing = value_of(load_return_details_json(conn(), kOwner, return_id_));
    const auto events_before = events();
    auto as_recorded = accept(2);
    as_recorded.items = standing.receipt->items;
    for (const auto& again : {accept(2), as_recorded}) {
      auto repeat = receive_return_into_stock(conn(), kOwner, again);
      ASSERT_TRUE(repeat.has_value()) << repeat.error().full_text();
      EXPECT_FALSE(repeat->stock_event_id);
      EXPECT_EQ(repeat->details, standing);
    }
    EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, accept(1))), "err_request_rejected");
    auto damaged = accept(2);
    damaged.items[0].units[0].condition = records::ReceiveCondition::Damaged;
    EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, damaged)), "err_request_rejected");
    EXPECT_EQ(events(), events_before);
    EXPECT_EQ(value_of(load_return_details_json(conn(), kOwner, return_id_)), standing);
    EXPECT_FALSE(conn().in_transaction());
  }
}

// An open return's receipt sent again, its restocked cups gone: asked at the
// command after an import left the line's offer unlinked (nothing went back,
// two cups told to be put back by hand), or given back before an import and
// the offer left unlinked. The same receipt again, before and after the
// offer links the imported cups alone, moves nothing and tells the same: a
// piece the seller was told to move by hand is never also moved by the
// program. A receipt that differs is taken.
TEST_F(ReturnsReceive, AnOpenReceiptSentAgainIsTheSameWhateverBecameOfItsProducts) {
  using records::StockSkip;
  using records::StockSkipKind;
  add_line_offers();
  int round = 0;
  for (const bool given_before_import : {false, true}) {
    SCOPED_TRACE(given_before_import ? "given back before the import" : "asked after the import");
    fresh_return(fmt::format("R-open-gone-{}", ++round));
    if (given_before_import) value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    import_cups_and_saucers();
    const auto cups = imported("KB");
    const auto first = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    const std::vector<StockSkip> told =
        given_before_import ? std::vector<StockSkip>{} : std::vector<StockSkip>{{"i1", 7, 2, StockSkipKind::Restock}};
    EXPECT_EQ(first.details.stockSkipped.value, told);
    const std::int64_t cups_now = stock(cups);
    EXPECT_EQ(cups_now, kFileCups);
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(linked ? "the offer linked" : "the offer unlinked");
      if (linked) ok(db::warehouse::save_warehouse_offer_products(conn(), 1, {offer("OF-1"), {cups}}));
      const auto events_before = events();
      auto again = receive_return_into_stock(conn(), kOwner, accept(2));
      ASSERT_TRUE(again.has_value()) << again.error().full_text();
      EXPECT_FALSE(again->stock_event_id);
      EXPECT_EQ(again->details.stockSkipped.value, told);
      EXPECT_EQ(events(), events_before);
      EXPECT_EQ(stock(cups), cups_now);
    }
    // One cup fewer is a change: taken as sent.
    auto fewer = value_of(receive_return_into_stock(conn(), kOwner, accept(1)));
    ASSERT_TRUE(fewer.details.receipt);
    EXPECT_EQ(fewer.details.receipt->sent.value_or(fewer.details.receipt->items), accept(1).items);
    if (given_before_import) {
      EXPECT_EQ(stock(cups), cups_now - 1) << "a cup given back before the import comes off the imported cups";
      EXPECT_EQ(fewer.details.stockSkipped.value, std::vector<StockSkip>{});
    }
  }
}

TEST_F(ReturnsReceive, RestockGivesBackTheDifferenceOnce) {
  auto first = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
  EXPECT_TRUE(first.stock_event_id);
  EXPECT_EQ(stock(7), 12);
  EXPECT_EQ(first.details.status, ReturnStatus::Approved);
  ASSERT_TRUE(first.details.receipt);

  // The same acceptance again changes nothing.
  auto again = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
  EXPECT_FALSE(again.stock_event_id);
  EXPECT_EQ(stock(7), 12);
  EXPECT_EQ(events(), 1);

  // A correction with one cup fewer gives back only the difference.
  auto corrected = value_of(receive_return_into_stock(conn(), kOwner, accept(1)));
  ASSERT_TRUE(corrected.stock_event_id);
  EXPECT_EQ(stock(7), 11);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT stock_after - stock_before FROM warehouse_event_products"
                                       " WHERE event_id = {}", *corrected.stock_event_id)),
            -1);
  EXPECT_EQ(scalar(conn(), "SELECT quantity FROM return_receipt_stock WHERE product_id = 7"), 1);
}

TEST_F(ReturnsReceive, ProductByProductAssessment) {
  using records::AssessedProductUnit;
  using records::ReceiveCondition;
  // A whole i2 unit restocks one cup and two saucers.
  auto whole = value_of(receive_return_into_stock(
      conn(), kOwner, accept(0, {{ReceiveCondition::Full, true, std::nullopt, std::nullopt}})));
  EXPECT_EQ(stock(7), 11);
  EXPECT_EQ(stock(8), 5);
  // Three saucers in one unit of two.
  std::vector<AssessedProductUnit> three = {{8, ReceiveCondition::Full, true, std::nullopt},
                                            {8, ReceiveCondition::Full, true, std::nullopt},
                                            {8, ReceiveCondition::Unclear, true, std::nullopt}};
  EXPECT_EQ(failure_of(receive_return_into_stock(
                conn(), kOwner, accept(0, {{ReceiveCondition::Full, false, std::nullopt, three}}))),
            "err_request_rejected");
  three.pop_back();
  three.push_back({7, ReceiveCondition::Unclear, false, std::nullopt});
  auto unclear = value_of(receive_return_into_stock(
      conn(), kOwner, accept(0, {{ReceiveCondition::Full, false, std::nullopt, three}})));
  EXPECT_EQ(unclear.details.status, ReturnStatus::Assessing);
  EXPECT_EQ(stock(7), 10);  // the cup of the whole unit went back out
  EXPECT_EQ(stock(8), 5);
  // A place on a unit that is not restocked, and a place that is no pallet or rack.
  EXPECT_EQ(failure_of(receive_return_into_stock(
                conn(), kOwner, accept(0, {{ReceiveCondition::Full, false, "P-1", std::nullopt}}))),
            "err_request_rejected");
  EXPECT_EQ(failure_of(receive_return_into_stock(
                conn(), kOwner, accept(0, {{ReceiveCondition::Full, true, "nowhere", std::nullopt}}))),
            "err_request_rejected");
}

TEST_F(ReturnsReceive, RequestItemsMustMatchTheReturn) {
  auto left_out = accept(1);
  left_out.items.pop_back();
  auto repeated = accept(1);
  repeated.items[1].itemId = "i1";
  auto too_many = accept(1);
  too_many.items[1].units.assign(2, {records::ReceiveCondition::Full, false, std::nullopt, std::nullopt});
  for (const auto& params : {left_out, repeated, too_many}) {
    EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, params)), "err_request_rejected");
    EXPECT_EQ(events(), 0);
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(ReturnsReceive, RejectionsLocalAndThroughThePlatform) {
  // Goods already back in stock cannot be rejected.
  value_of(receive_return_into_stock(conn(), kOwner, accept(1)));
  EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, reject())), "err_request_rejected");
  value_of(receive_return_into_stock(conn(), kOwner, accept(0)));
  EXPECT_EQ(stock(7), 10);

  // The platform takes rejections and lists reasons: the code must be one of them.
  auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
  details.capabilities.rejectViaApi = true;
  details.capabilities.rejectionReasons = {{"DMG", FormTextRaw{"Uszkodzony"}, false},
                                           {"OLD", FormTextRaw{"Stary"}, true}};
  ok(save_return_details_json(conn(), kOwner, return_id_, details));
  EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, reject("OLD"))), "err_request_rejected");
  auto queued = value_of(receive_return_into_stock(conn(), kOwner, reject("DMG")));
  ASSERT_TRUE(queued.reject_operation_id);
  EXPECT_TRUE(queued.reject_pending);
  EXPECT_EQ(text_scalar(conn(), "SELECT external_id FROM return_operations"),
            fmt::format("return-reject:1:{}", *queued.reject_operation_id));
  // While it waits, every further receipt fails.
  EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, accept(0))), "err_request_rejected");
  auto finished = value_of(finish_reject_operation(conn(), kOwner, return_id_, *queued.reject_operation_id,
                                                   reject("DMG"), ReturnOperationState::Done, std::nullopt));
  EXPECT_EQ(finished.status, ReturnStatus::Rejected);
  EXPECT_EQ(finished.rejection, (records::ReceiveRejection{"DMG", "Uszkodzony"}));
  EXPECT_FALSE(finished.receipt);
  // The same rejection again is answered without change.
  EXPECT_FALSE(value_of(receive_return_into_stock(conn(), kOwner, reject("DMG"))).reject_operation_id);
}

// Every standing of a return, from the table the front end's tests read too:
// the returns list offers on the row what the receive command takes. A row
// that offers receiving takes a change (a receipt, or the closing of a return
// the platform rejected); one that offers only its summary takes none, and a
// closed return's identical repeat is answered as it stands.
TEST_F(ReturnsReceive, TheListOffersOnEveryStandingWhatTheReceiveCommandTakes) {
  std::ifstream file(std::filesystem::path(__FILE__).parent_path().parent_path() / "records" / "return_standings.json");
  ASSERT_TRUE(file) << "tests/records/return_standings.json";
  const auto table = nlohmann::json::parse(file);
  ASSERT_FALSE(table["cases"].empty());
  const auto original = value_of(load_return_details_json(conn(), kOwner, return_id_));
  for (const auto& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    exec(conn(), "DELETE FROM return_operations; DELETE FROM return_receipt_stock");
    auto details = original;
    details.status = json::enum_from_text<ReturnStatus>(c["status"].get<std::string>()).value();
    details.handledByPlatform = c["handledByPlatform"].get<bool>();
    if (c["receipt"].get<bool>()) details.receipt = records::ReturnReceipt{"2026-06-02T10:00:00.000Z", accept(0).items};
    if (c["rejection"].get<bool>()) details.rejection = records::ReceiveRejection{std::nullopt, "Uszkodzony"};
    // What the platform decided where the status comes from it alone.
    if (details.status == ReturnStatus::Rejected && !details.rejection)
      details.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Rejected, "Uszkodzony",
                                                           std::nullopt, std::nullopt};
    if (details.status == ReturnStatus::Completed && !details.receipt)
      details.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Accepted, std::nullopt,
                                                           Money{9999, "PLN"}, ReturnOperationState::Done};
    ok(save_return_details_json(conn(), kOwner, return_id_, details));
    if (c["rejectPending"].get<bool>()) add_operation(return_id_, "reject", "pending");

    records::GetReturnsParams params{"all", "all", details.status, {}, "", 50, 0};
    auto page = value_of(fetch_returns_page(conn(), kOwner, params));
    ASSERT_EQ(page.rows.size(), 1u);
    const std::string action = c["action"].get<std::string>();
    EXPECT_EQ(json::enum_text(page.rows[0].action), action);
    EXPECT_EQ(json::enum_text(records::list_action(records::standing_of(details, c["rejectPending"].get<bool>()))),
              action);

    const bool platform_rejected = details.platformDecision &&
                                   details.platformDecision->kind == records::PlatformDecisionKind::Rejected;
    auto change = receive_return_into_stock(conn(), kOwner, platform_rejected ? reject() : accept(1));
    EXPECT_FALSE(conn().in_transaction());
    if (action == "receive") {
      EXPECT_TRUE(change) << change.error().full_text();
    } else {
      EXPECT_EQ(failure_of(std::move(change)), "err_request_rejected");
      EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, reject("INNY"))), "err_request_rejected");
      // Closed: its identical repeat is answered, and changes nothing.
      if (records::return_closed(records::standing_of(details, false)) && !details.handledByPlatform) {
        auto repeat = value_of(receive_return_into_stock(conn(), kOwner, details.receipt ? accept(0) : reject()));
        EXPECT_FALSE(repeat.stock_event_id);
        EXPECT_FALSE(repeat.reject_operation_id);
        EXPECT_EQ(value_of(load_return_details_json(conn(), kOwner, return_id_)), details);
      }
    }
  }
}

// A restock of goods whose product was deleted before the receipt gives
// nothing back and is recorded as none: the rejection that follows works at
// once, locally and through the platform, and leaves nothing told as not
// taken off the stock (those pieces were never given). A product that took
// its pieces back and went afterwards does not stand in the way either: its
// pieces are told as not taken off the stock.
TEST_F(ReturnsReceive, ARestockOfAProductAlreadyGoneCountsAsNoneAndTheReturnCanBeRejected) {
  using records::ReceiveCondition;
  using records::StockSkip;
  using records::StockSkipKind;
  const auto gone_skip = std::vector<StockSkip>{{"i1", 7, 2, StockSkipKind::Restock}};
  struct Case {
    const char* name;
    bool via_platform;
  };
  for (const auto& c : {Case{"kept only here", false}, Case{"through the platform", true}}) {
    SCOPED_TRACE(c.name);
    exec(conn(), "DELETE FROM warehouse_products WHERE id = 7; DELETE FROM return_operations;"
                 " DELETE FROM return_receipt_stock");
    auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
    details.status = ReturnStatus::Reported;
    details.receipt.reset();
    details.rejection.reset();
    details.stockSkipped->clear();
    details.capabilities.rejectViaApi = c.via_platform;
    details.capabilities.rejectionReasons.clear();
    ok(save_return_details_json(conn(), kOwner, return_id_, details));
    // Two cups restocked, and a whole i2 unit: its cup is gone, its saucers go back.
    auto received = value_of(receive_return_into_stock(
        conn(), kOwner, accept(2, {{ReceiveCondition::Full, true, std::nullopt, std::nullopt}})));
    EXPECT_EQ(stock(8), 5);
    // (Named by the first line that holds the cup, both lines' pieces together.)
    EXPECT_EQ(received.details.stockSkipped.value, (std::vector<StockSkip>{{"i1", 7, 3, StockSkipKind::Restock}}));
    ASSERT_TRUE(received.details.receipt);
    const auto& units = received.details.receipt->items[0].units;
    ASSERT_EQ(units.size(), 2u);
    EXPECT_FALSE(units[0].restock || units[1].restock) << "a restock of a product already gone is recorded";
    EXPECT_TRUE(received.details.receipt->items[1].units[0].restock) << "the saucers went back";
    // The same receipt again changes nothing.
    auto again = value_of(receive_return_into_stock(
        conn(), kOwner, accept(2, {{ReceiveCondition::Full, true, std::nullopt, std::nullopt}})));
    EXPECT_FALSE(again.stock_event_id);
    EXPECT_EQ(again.details.stockSkipped.value, received.details.stockSkipped.value);
    // The saucers went back: the rejection is refused until they are out again.
    EXPECT_EQ(failure_of(receive_return_into_stock(conn(), kOwner, reject())), "err_request_rejected");
    // Corrected without the i2 unit: the saucers come off, and one cup
    // fewer is due (what was never given back is not told as not taken back).
    received = value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
    EXPECT_EQ(stock(8), 3);
    EXPECT_EQ(received.details.stockSkipped.value, gone_skip);
    // Only the gone cups are left counted: the rejection works at once.
    auto rejected = value_of(receive_return_into_stock(conn(), kOwner, reject()));
    if (c.via_platform) {
      ASSERT_TRUE(rejected.reject_pending);
      rejected.details = value_of(finish_reject_operation(conn(), kOwner, return_id_, *rejected.reject_operation_id,
                                                          reject(), ReturnOperationState::Done, std::nullopt));
    }
    EXPECT_EQ(rejected.details.status, ReturnStatus::Rejected);
    EXPECT_TRUE(rejected.details.stockSkipped->empty()) << "pieces never given are told as not taken back";
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM return_receipt_stock WHERE return_id = {} AND quantity > 0",
                                         return_id_)),
              0);
    exec(conn(), "INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (7, 1, 'Kubek', 'KB', 10)");
  }
  // Two cups given back, then their product deleted: the rejection is not
  // refused, and says that those two were not taken off the stock.
  auto details = value_of(load_return_details_json(conn(), kOwner, return_id_));
  details.status = ReturnStatus::Reported;
  details.rejection.reset();
  details.capabilities.rejectViaApi = false;
  ok(save_return_details_json(conn(), kOwner, return_id_, details));
  value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
  EXPECT_EQ(stock(7), 12);
  exec(conn(), "DELETE FROM warehouse_products WHERE id = 7");
  auto rejected = value_of(receive_return_into_stock(conn(), kOwner, reject()));
  EXPECT_EQ(rejected.details.status, ReturnStatus::Rejected);
  EXPECT_EQ(rejected.details.stockSkipped.value, (std::vector<StockSkip>{{"i1", 7, 2, StockSkipKind::TakeBack}}));
}

TEST_F(ReturnsReceive, ABlankReasonIsRefusedOnlyWhereAllegroNeedsOne) {
  struct Case {
    const char* name;
    std::string platform;
    bool via_api;
    std::optional<std::string> code;
    std::optional<std::string> failure;
  };
  const std::string required(err::return_reject_reason_required);
  const Case cases[] = {
      {"kept only in Vestrano", "allegro", false, std::nullopt, std::nullopt},
      {"Allegro's default code", "allegro", true, std::nullopt, required},
      {"Allegro's REFUND_REJECTED", "allegro", true, std::string(" REFUND_REJECTED "), required},
      {"another Allegro code", "allegro", true, std::string("ITEM_MISMATCH"), std::nullopt},
      {"another platform", "inpost_merchant", true, std::string("DMG"), std::nullopt},
  };
  const auto original = value_of(load_return_details_json(conn(), kOwner, return_id_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(conn(), "DELETE FROM return_operations");
    auto details = original;
    details.channel.platform = c.platform;
    details.capabilities.rejectViaApi = c.via_api;
    ok(save_return_details_json(conn(), kOwner, return_id_, details));
    auto params = reject(c.code);
    std::get<records::ReturnDecisionReject>(params.decision).reason = "   ";
    auto outcome = receive_return_into_stock(conn(), kOwner, params);
    if (c.failure) {
      EXPECT_EQ(failure_of(std::move(outcome)), *c.failure);
      EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_operations"), 0);
    } else {
      ASSERT_TRUE(outcome) << outcome.error().full_text();
      EXPECT_EQ(outcome->reject_pending, c.via_api);
    }
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(ReturnsReceive, LocalRejectionWithoutPlatformReject) {
  auto rejected_now = value_of(receive_return_into_stock(conn(), kOwner, reject()));
  EXPECT_FALSE(rejected_now.reject_pending);
  EXPECT_EQ(rejected_now.details.status, ReturnStatus::Rejected);
  EXPECT_EQ(rejected_now.details.rejection, (records::ReceiveRejection{std::nullopt, "Uszkodzony"}));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_operations"), 0);
}

TEST_F(ReturnsReceive, OrderCancelledByTheReturnRestocksNothingAndTakesBackAnEarlierReceipt) {
  value_of(receive_return_into_stock(conn(), kOwner, accept(2)));
  EXPECT_EQ(stock(7), 12);
  exec(conn(), "UPDATE orders SET status = 'cancelled' WHERE id = 1");
  exec(conn(), "INSERT INTO order_history (order_id, owner_id, at, label_key) VALUES (1, 1, '2026-06-01T12:00:00Z',"
               " 'orderDetails.history.events.cancelledByReturn')");
  auto params = accept(2);
  params.items[0].units[0].condition = records::ReceiveCondition::Damaged;  // not the same receipt
  value_of(receive_return_into_stock(conn(), kOwner, params));
  EXPECT_EQ(stock(7), 10);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_receipt_stock"), 0);
}


// ---- The sync save ---------------------------------------------------------------------

class ReturnsSyncSave : public ReturnsRepository {
 protected:
  SyncedReturn fetched(std::string external, std::string order = "E-1") {
    auto details = sample_details();
    details.status = ReturnStatus::Reported;
    details.receipt.reset();
    return {std::move(external), "2026-06-01T14:30:00.123456+02:00", "Łódź", details,
            {{"i1", "of-1"}, {"i2", "of-2"}}, {}, std::move(order), "fp-1", account_};
  }
  SyncedReturnsSaveResult save(std::vector<SyncedReturn> returns, std::vector<ReturnSyncSkip> skips = {}) {
    return value_of(upsert_synced_return(conn(), kOwner, returns, skips, {{account_, "cursor-2"}}));
  }
  std::string cursor() { return text_scalar(conn(), fmt::format("SELECT coalesce(returns_sync_cursor, '') FROM accounts WHERE id = {}", account_)); }
  testing::CapturedLines lines_;
};

TEST_F(ReturnsSyncSave, NewReturnIsStoredWithItsOrderCancelledOnce) {
  auto result = save({fetched("R-1")});
  EXPECT_EQ(result.added, 1u);
  EXPECT_EQ(text_scalar(conn(), "SELECT reported_at FROM customer_returns"), "2026-06-01T12:30:00.123Z");
  EXPECT_EQ(scalar(conn(), "SELECT value_minor FROM customer_returns"), 9999);
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders WHERE id = 1"), "cancelled");
  EXPECT_EQ(cursor(), "cursor-2");
  result = save({fetched("R-1")});
  EXPECT_EQ(result.updated, 1u);
  EXPECT_EQ(scalar(conn(), "SELECT version FROM customer_returns"), 2);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_history"), 1);
}

TEST_F(ReturnsSyncSave, ReturnWithoutLocalOrderBecomesASkip) {
  auto result = save({fetched("R-9", " E-404 ")});
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM customer_returns"), 0);
  EXPECT_EQ(text_scalar(conn(), "SELECT external_order_id || '/' || reason FROM return_sync_skips"),
            "E-404/order_not_local");
  EXPECT_EQ(cursor(), "cursor-2");
}

TEST_F(ReturnsSyncSave, SkipsOfBothReasonsAreWrittenAndThoseOfAWithdrawnOrderAreCountedApart) {
  auto result = save({fetched("R-9", "E-404")}, {{"R-10", "E-410", account_, ReturnSkipReason::OrderUnavailable},
                                                 {"R-11", "E-411", account_, ReturnSkipReason::OrderNotLocal},
                                                 {"R-12", "E-410", account_, ReturnSkipReason::OrderUnavailable}});
  EXPECT_EQ(result.skipped, 4u);
  EXPECT_EQ(result.unavailable, 2u);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(external_id || '/' || reason, ' ') FROM (SELECT * FROM "
                                "return_sync_skips ORDER BY external_id)"),
            "R-10/order_unavailable R-11/order_not_local R-12/order_unavailable R-9/order_not_local");
  // Written again, a skip replaces its row and is counted by its reason of now.
  result = save({}, {{"R-11", "E-411", account_, ReturnSkipReason::OrderUnavailable}});
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(result.unavailable, 1u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_sync_skips WHERE reason = 'order_unavailable'"), 3);
}

// A skip is counted on every run that writes it, by its reason; one that
// ended is recorded and counted no more, and keeps the moment it ended; one
// the platform no longer knows goes.
TEST_F(ReturnsSyncSave, SkipsAreCountedByReasonUntilTheyEndAndGoneOnesAreRemoved) {
  const auto rows = [&] {
    return text_scalar(conn(), "SELECT group_concat(external_id || '/' || reason || '/' || (ended_at IS NOT NULL), ' ')"
                               " FROM (SELECT * FROM return_sync_skips ORDER BY external_id)");
  };
  const std::vector<ReturnSyncSkip> told = {{"R-1", "E-1", account_, ReturnSkipReason::OrderOutOfReach},
                                            {"R-2", "E-2", account_, ReturnSkipReason::OrderOutOfReach},
                                            {"R-3", "E-3", account_, ReturnSkipReason::OrderUnavailable},
                                            {"R-4", "E-4", account_, ReturnSkipReason::OrderNotLocal}};
  for (int run = 0; run < 2; ++run) {
    auto result = save({}, told);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_EQ(result.out_of_reach, 2u);
    EXPECT_EQ(result.unavailable, 1u);
  }
  auto ending = told;
  ending[0].ended = true;
  ending[2].ended = true;
  auto result = save({}, ending);
  EXPECT_EQ(result.skipped, 2u);
  EXPECT_EQ(result.out_of_reach, 1u);
  EXPECT_EQ(result.unavailable, 0u);
  EXPECT_EQ(rows(), "R-1/order_out_of_reach/1 R-2/order_out_of_reach/0 R-3/order_unavailable/1 R-4/order_not_local/0");
  exec(conn(), "UPDATE return_sync_skips SET ended_at = '2026-12-01T10:00:00.000Z' WHERE external_id = 'R-1'");
  result = value_of(upsert_synced_return(conn(), kOwner, {}, {ending[0]}, {}, {{account_, "R-2"}, {account_, "nope"}}));
  EXPECT_EQ(result.skipped, 0u);
  EXPECT_EQ(text_scalar(conn(), "SELECT ended_at FROM return_sync_skips WHERE external_id = 'R-1'"),
            "2026-12-01T10:00:00.000Z");
  EXPECT_EQ(rows(), "R-1/order_out_of_reach/1 R-3/order_unavailable/1 R-4/order_not_local/0");
  // Told again (its return open once more), a skip is no longer ended.
  result = save({}, {told[2]});
  EXPECT_EQ(result.unavailable, 1u);
  EXPECT_EQ(rows(), "R-1/order_out_of_reach/1 R-3/order_unavailable/0 R-4/order_not_local/0");
}

TEST_F(ReturnsSyncSave, FaultyReturnsAreLeftOutAndHoldBackTheCursor) {
  struct Case {
    std::string name;
    std::function<void(SyncedReturn&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"blank id", [](auto& r) { r.external_id = "  "; }, "niepoprawny identyfikator zwrotu"},
      {"zero expected", [](auto& r) { r.details.items[0].expected = 0; }, "niepoprawne lub powtórzone pozycje zwrotu"},
      {"two currencies", [](auto& r) { r.details.items[1].price.currency = "EUR"; }, "pozycje zwrotu mają różne waluty"},
      {"source of an unknown item", [](auto& r) { r.item_sources[1].first = "i9"; },
       "mapowania źródeł nie odpowiadają pozycjom zwrotu"},
      {"delivery in another currency", [](auto& r) { r.details.delivery->currency = "EUR"; }, "niepoprawna dostawa zwrotu"},
      {"waybills equal after trimming", [](auto& r) { r.details.parcels = {{"A", "x"}, {" A ", "y"}}; },
       "niepoprawne paczki zwrotu"},
      {"reported at no date", [](auto& r) { r.reported_at = "wczoraj"; }, "wczoraj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto faulty = fetched("R-bad");
    c.change(faulty);
    auto result = save({faulty, fetched("R-good")});
    EXPECT_EQ(result.unsaved_account_ids, (std::vector<std::int64_t>{account_}));
    EXPECT_EQ(cursor(), "");
    auto lines = lines_.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM customer_returns"), 1);
}

TEST_F(ReturnsSyncSave, HandledReturnKeepsItsDecisionsAndItsOrder) {
  save({fetched("R-1")});
  exec(conn(), "UPDATE orders SET status = 'to-ship' WHERE id = 1");
  exec(conn(), "DELETE FROM order_history");
  auto id = scalar(conn(), "SELECT id FROM customer_returns");
  auto details = value_of(load_return_details_json(conn(), kOwner, id));
  details.receipt = records::ReturnReceipt{"2026-06-02T10:00:00+00:00", {}};
  details.status = ReturnStatus::Approved;
  ok(save_return_details_json(conn(), kOwner, id, details));

  // Status never goes back, the receipt stays, a changed name is not taken.
  auto again = fetched("R-1");
  again.details.items[0].name = "Nowa nazwa";
  save({again});
  auto stored = value_of(load_return_details_json(conn(), kOwner, id));
  EXPECT_EQ(stored.status, ReturnStatus::Approved);
  EXPECT_TRUE(stored.receipt);
  EXPECT_EQ(stored.items[0].name, "Kubek");
  // The order of a handled return is not cancelled again (its goods may be back in stock already).
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders WHERE id = 1"), "to-ship");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_history"), 0);

  auto changed = fetched("R-1");
  changed.details.items[0].expected = 1;
  auto result = save({changed});
  EXPECT_EQ(result.unsaved_account_ids.size(), 1u);
  auto lines = lines_.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("zmieniły się pozycje obsłużonego zwrotu"), std::string::npos);
}


// A received return Allegro finished meanwhile, read again by a sync (as
// after an upgrade drops its fingerprint): it keeps its receipt and its
// status and takes the platform's decision, which the page rows show.
TEST_F(ReturnsSyncSave, AReceivedReturnReadAgainTakesThePlatformsFinish) {
  save({fetched("R-1")});
  const auto id = scalar(conn(), "SELECT id FROM customer_returns");
  auto details = value_of(load_return_details_json(conn(), kOwner, id));
  details.receipt = records::ReturnReceipt{"2026-06-02T10:00:00+00:00", {}};
  details.status = ReturnStatus::Approved;
  ok(save_return_details_json(conn(), kOwner, id, details));
  exec(conn(), "UPDATE customer_returns SET sync_fingerprint = NULL");

  auto finished = fetched("R-1");
  finished.details.status = ReturnStatus::Completed;
  finished.details.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Finished};
  save({finished});
  const auto stored = value_of(load_return_details_json(conn(), kOwner, id));
  EXPECT_EQ(stored.status, ReturnStatus::Approved);
  EXPECT_TRUE(stored.receipt);
  ASSERT_TRUE(stored.platformDecision);
  EXPECT_EQ(stored.platformDecision->kind, records::PlatformDecisionKind::Finished);
  EXPECT_EQ(text_scalar(conn(), "SELECT shown ->> '$.platformDecision.kind' FROM return_page_rows"), "finished");
  EXPECT_EQ(text_scalar(conn(), "SELECT sync_fingerprint FROM customer_returns"), "fp-1");
}


// A rejection the platform shows is its own decision unless the seller sent
// it: with a rejection operation pending or done, the sync and the details
// refresh keep no platform decision; one that failed (the platform decided
// otherwise), or none at all, leaves the decision the platform's.
TEST_F(ReturnsSyncSave, ARejectionTheSellerSentIsNotThePlatformsDecision) {
  struct Case {
    const char* operation;  // state of the seller's rejection operation; "" for none
    bool platforms;
  };
  const std::vector<Case> cases = {{"", true}, {"pending", false}, {"done", false}, {"failed", true}};
  int n = 0;
  for (const auto& c : cases)
    for (const bool by_refresh : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", c.operation, by_refresh ? "refresh" : "sync"));
      const auto external = fmt::format("R-{}", ++n);
      save({fetched(external)});
      const auto id = scalar(conn(), fmt::format("SELECT id FROM customer_returns WHERE external_id = '{}'", external));
      if (*c.operation)
        exec(conn(), fmt::format("INSERT INTO return_operations (owner_id, return_id, kind, state, request_json)"
                                 " VALUES ({}, {}, 'reject', '{}', '{{}}')",
                                 kOwner, id, c.operation));
      auto rejected = fetched(external);
      rejected.details.status = ReturnStatus::Rejected;
      rejected.details.rejection = records::ReceiveRejection{"DMG", "Uszkodzony"};
      rejected.details.platformDecision =
          records::PlatformDecision{records::PlatformDecisionKind::Rejected, std::string("Uszkodzony")};
      if (by_refresh) {
        const auto identity = value_of(load_return_identity(conn(), kOwner, id));
        auto refreshed = value_of(load_return_details_json(conn(), kOwner, id));
        refreshed.status = ReturnStatus::Rejected;
        refreshed.platformDecision = rejected.details.platformDecision;
        value_of(save_refreshed_return_details(conn(), kOwner, std::to_string(id), identity.version, refreshed, {}));
      } else {
        save({rejected});
      }
      const auto stored = value_of(load_return_details_json(conn(), kOwner, id));
      EXPECT_EQ(stored.platformDecision.has_value(), c.platforms);
      EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT coalesce(shown ->> '$.platformDecision.kind', '')"
                                                " FROM return_page_rows WHERE id = {}", id)),
                c.platforms ? "rejected" : "");
    }
}


// ---- The returns page -------------------------------------------------------------------

class ReturnsPageQuery : public ReturnsRepository {
 protected:
  records::GetReturnsParams params(std::string search = "", std::uint64_t size = 50, std::uint64_t index = 0) {
    return {"all", "all", ReturnStatus::Approved, {}, std::move(search), size, index};
  }
};

TEST_F(ReturnsPageQuery, FiltersPagesAndSearch) {
  auto first = sample_details();
  first.customerName = "Zofia Żółć";
  auto a = add_return(first, "EXT-111");
  exec(conn(), fmt::format("UPDATE customer_returns SET customer_city = 'łódź' WHERE id = {}", a));
  exec(conn(), fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (1, {}, 'AbC123', 'x')", a));
  auto b = add_return(sample_details(), "EXT-222");
  auto page = value_of(fetch_returns_page(conn(), kOwner, params()));
  EXPECT_EQ(page.total, 2);
  EXPECT_EQ(page.allCount, 2);
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].id, std::to_string(b));  // same time: the higher id first
  EXPECT_EQ(page.rows[0].itemCount, 3);
  EXPECT_EQ(page.rows[0].itemImageList[0].offerId, "of-1");
  EXPECT_EQ(page.rows[0].itemImageList[1].imgUrl, "");

  struct Case {
    std::string search;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"  ŁÓDŹ ", {std::to_string(a)}}, {"ŻÓŁĆ", {std::to_string(a)}}, {"abc1", {std::to_string(a)}},
      {"t-1", {std::to_string(b), std::to_string(a)}}, {"222", {std::to_string(b)}}, {"brak", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    auto found = value_of(fetch_returns_page(conn(), kOwner, params(c.search)));
    std::vector<std::string> ids;
    for (const auto& row : found.rows) ids.push_back(row.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(found.total, static_cast<std::int64_t>(c.ids.size()));
  }

  auto one = value_of(fetch_returns_page(conn(), kOwner, params("", 0, 1)));
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0].id, std::to_string(a));
  EXPECT_TRUE(value_of(fetch_returns_page(conn(), kOwner, params("", 50, 9))).rows.empty());
  EXPECT_NE(failure_of(fetch_returns_page(conn(), kOwner, params("", 100, 1ull << 62))).find("indeks strony poza zakresem"),
            std::string::npos);
  auto bad = params();
  bad.type = "Exchange";
  EXPECT_EQ(failure_of(fetch_returns_page(conn(), kOwner, bad)), "err_request_rejected");
  auto other_account = params();
  other_account.channel = {{"allegro", "inne"}};
  EXPECT_EQ(value_of(fetch_returns_page(conn(), kOwner, other_account)).total, 0);
}

// The page as it was first read: everything over the returns view, the
// refund kind derived there, the search compared field by field. The page's
// key rows, counts and trigram index must give the same ids, totals and
// counts for every filter, also after the returns change.
struct ReferencePage {
  std::vector<std::string> ids;
  std::vector<std::string> refunds;
  std::int64_t total = 0;
  std::int64_t all = 0;
};

ReferencePage reference_page(Connection& conn, std::int64_t owner, const records::GetReturnsParams& p) {
  std::vector<std::string> conditions = {"r.owner_id = ?"};
  std::deque<std::string> texts;
  Params bound = {owner};
  auto text = [&](std::string t) {
    texts.push_back(std::move(t));
    bound.emplace_back(texts.back());
  };
  if (p.type != "all") conditions.push_back("r.type = ?"), text(p.type);
  if (p.refund != "all") conditions.push_back("r.refund_kind = ?"), text(p.refund);
  conditions.push_back("r.status = ?");
  text(std::string(json::enum_text(p.status)));
  if (!p.channel.empty()) {
    std::string any;
    for (const auto& c : p.channel) {
      any += any.empty() ? "(" : " OR ";
      any += "(r.platform = ? AND r.account = ?)";
      text(c.platform);
      text(c.account);
    }
    conditions.push_back(any + ")");
  }
  // Folded by ICU (the reference's own fold), the term and the texts alike.
  auto term = testing::reference_fold(platforms::trim_unicode(p.search));
  if (!term.empty()) {
    if (testing::register_reference_fold(conn.handle()) != SQLITE_OK) ADD_FAILURE() << "reference_fold";
    auto part = [](std::string_view e) { return "instr(reference_fold(" + std::string(e) + "), ?) > 0"; };
    conditions.push_back("(" + part("CAST(r.id AS TEXT)") + " OR " + part("coalesce(r.external_id, '')") + " OR " +
                         part("r.customer_name") + " OR " + part("r.customer_city") +
                         " OR EXISTS (SELECT 1 FROM json_each(r.details_json, '$.items') item WHERE r.owner_id = ? AND (" +
                         part("coalesce(json_extract(item.value, '$.name'), '')") + " OR " +
                         part("coalesce(json_extract(item.value, '$.sku'), '')") + "))" +
                         " OR EXISTS (SELECT 1 FROM return_parcels p WHERE p.owner_id = r.owner_id AND p.return_id = r.id AND " +
                         part("p.waybill") + "))");
    for (int i = 0; i < 4; ++i) text(term);
    bound.emplace_back(owner);
    for (int i = 0; i < 3; ++i) text(term);
  }
  std::string where;
  for (const auto& c : conditions) where += (where.empty() ? "" : " AND ") + c;
  ReferencePage out;
  out.total = value_of(query_one_row(conn, "SELECT count(*) FROM v_returns r WHERE " + where, bound,
                                     [](const Row& row) { return row.column_i64(0); }));
  out.all = value_of(query_one_row(conn, "SELECT count(*) FROM v_returns WHERE owner_id = ?1", {owner},
                                   [](const Row& row) { return row.column_i64(0); }));
  auto size = std::clamp<std::int64_t>(static_cast<std::int64_t>(p.pageSize), 1, 100);
  auto rows_params = bound;
  rows_params.emplace_back(size);
  rows_params.emplace_back(static_cast<std::int64_t>(p.pageIndex) * size);
  auto rows = value_of(query_row_list(
      conn, "SELECT r.id, coalesce(r.refund_kind, '-') FROM v_returns r WHERE " + where +
                " ORDER BY r.reported_at DESC, r.id DESC LIMIT ? OFFSET ?",
      rows_params, [](const Row& row) -> Result<std::pair<std::int64_t, std::string>> {
        return std::pair{*row.column_i64(0), *row.column_text(1)};
      }));
  for (auto& [id, refund] : rows) {
    out.ids.push_back(std::to_string(id));
    out.refunds.push_back(refund);
  }
  return out;
}

class ReturnsPageReference : public ReturnsPageQuery {
 protected:
  void SetUp() override {
    ReturnsPageQuery::SetUp();
    other_ = testing::add_account(conn(), kOwner, 12, "inpost_merchant", "drugi");
    const char* names[] = {"Zofia Żółć", "ÉVA Łuczak", "Jan Kowalski", "anna nowak", "Paweł Wójcik", "Ola 123"};
    const char* cities[] = {"Łódź", "ŁÓDŹ", "Kraków", "Gdańsk", "łódź", "Élan"};
    const ReturnStatus statuses[] = {ReturnStatus::Approved, ReturnStatus::Rejected, ReturnStatus::Completed,
                                     ReturnStatus::Approved, ReturnStatus::Reported};
    const records::ReturnKind kinds[] = {records::ReturnKind::Withdrawal, records::ReturnKind::Complaint,
                                         records::ReturnKind::Exchange, records::ReturnKind::Undelivered};
    for (int i = 0; i < 30; ++i) {
      auto d = sample_details();
      d.customerName = names[i % 6];
      d.status = statuses[i % 5];
      d.type = kinds[i % 4];
      d.items[0].name = i % 3 == 0 ? "Kubek ŚWIECA" : "Kubek";
      d.items[1].sku = fmt::format("T-{}", i % 7);
      if (i % 4 == 1) {
        // Refunded: in full, in part, or with nothing.
        records::ReturnRefundRecord refund;
        refund.state = i % 8 == 1 ? ReturnOperationState::Pending : ReturnOperationState::Done;
        refund.settlement.mode = i % 3 == 0 ? records::RefundMode::Partial : records::RefundMode::Full;
        refund.settlement.amount = {i % 5 == 0 ? 0 : 1000 + i, "PLN"};
        refund.settlement.delivery = {0, "PLN"};
        refund.createdAt = "2026-06-03T10:00:00.000Z";
        d.refund = refund;
      }
      auto id = add_return(d, fmt::format("EXT-{}", 100 + i));
      ids_.push_back(id);
      exec(conn(), fmt::format("UPDATE customer_returns SET reported_at = '2026-06-{:02}T12:00:00.000Z', customer_city = '{}',"
                               " account_id = {} WHERE id = {}",
                               1 + i % 9, cities[i % 6], i % 3 == 2 ? other_ : account_, id));
      if (i % 2 == 0)
        exec(conn(), fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES"
                                 " (1, {0}, 'WB{1:04}x', 'x')",
                                 id, i));
    }
  }

  void expect_same_as_reference() {
    std::vector<records::GetReturnsParams> cases;
    const std::vector<std::string> searches = {"",      "  ŁÓDŹ ", "łódź",  "éva",   "ÉVA",  "évA",    "żółć",
                                               "kub",   "ŚWIECA", "t-3",   "wb00",  "4x",   "1",      "12",
                                               "ext-1", "\x1f",   "a\x1f" "b", "brak", "wójcik", "ola 1", "O", "0000", "wb0000x"};
    const ReturnStatus statuses[] = {ReturnStatus::Approved, ReturnStatus::Rejected, ReturnStatus::Completed,
                                     ReturnStatus::Reported, ReturnStatus::Received};
    for (auto status : statuses)
      for (const auto& search : searches) cases.push_back({"all", "all", status, {}, search, 50, 0});
    for (std::string type : {"withdrawal", "complaint", "undelivered", "exchange"})
      for (std::string refund : {"all", "full", "partial", "none"})
        for (auto status : statuses) cases.push_back({type, refund, status, {}, "", 50, 0});
    for (std::string refund : {"full", "partial", "none"})
      for (auto status : statuses) cases.push_back({"all", refund, status, {}, "kubek", 50, 0});
    const std::vector<std::vector<ShipmentChannel>> channels = {
        {{"allegro", "sklep"}}, {{"inpost_merchant", "drugi"}}, {{"allegro", "sklep"}, {"inpost_merchant", "drugi"}},
        {{"allegro", "drugi"}}};
    for (const auto& c : channels) {
      cases.push_back({"all", "all", ReturnStatus::Approved, c, "", 50, 0});
      cases.push_back({"all", "none", ReturnStatus::Rejected, c, "ł", 50, 0});
      cases.push_back({"all", "all", ReturnStatus::Approved, c, "kubek", 2, 1});
    }
    for (std::uint64_t index = 0; index < 5; ++index) {
      cases.push_back({"all", "all", ReturnStatus::Approved, {}, "", 2, index});
      cases.push_back({"all", "all", ReturnStatus::Approved, {}, "kub", 3, index});
    }
    for (const auto& p : cases) {
      SCOPED_TRACE(fmt::format("{} {} {} [{}] {}/{} channels {}", p.type, p.refund, json::enum_text(p.status), p.search,
                               p.pageSize, p.pageIndex, p.channel.size()));
      const auto expected = reference_page(conn(), kOwner, p);
      const auto page = value_of(fetch_returns_page(conn(), kOwner, p));
      std::vector<std::string> ids, refunds;
      for (const auto& row : page.rows) {
        ids.push_back(row.id);
        refunds.push_back(row.refund.value_or("-"));
      }
      EXPECT_EQ(ids, expected.ids);
      EXPECT_EQ(refunds, expected.refunds);
      EXPECT_EQ(page.total, expected.total);
      EXPECT_EQ(page.allCount, expected.all);
    }
  }

  // The page's ids and counts are the view's.
  void expect_page(const records::GetReturnsParams& p) {
    SCOPED_TRACE(fmt::format("{} {} {} {}/{} channels {}", p.type, p.refund, json::enum_text(p.status), p.pageSize,
                             p.pageIndex, p.channel.size()));
    const auto expected = reference_page(conn(), kOwner, p);
    const auto page = value_of(fetch_returns_page(conn(), kOwner, p));
    std::vector<std::string> ids;
    for (const auto& row : page.rows) ids.push_back(row.id);
    EXPECT_EQ(ids, expected.ids);
    EXPECT_EQ(page.total, expected.total);
    EXPECT_EQ(page.allCount, expected.all);
  }

  std::int64_t other_ = 0;
  std::vector<std::int64_t> ids_;
};

TEST_F(ReturnsPageReference, SameRowsTotalsAndCountsAsTheViewForEveryFilter) {
  // The fixture has what tells the roads apart: refunds of nothing, pending
  // refunds, rejected returns and completed exchanges; capitals outside
  // ASCII and Polish, found in any case; texts shorter than three letters.
  ASSERT_GT(reference_page(conn(), kOwner, {"all", "none", ReturnStatus::Approved, {}, "", 50, 0}).total, 0);
  ASSERT_GT(reference_page(conn(), kOwner, {"all", "full", ReturnStatus::Approved, {}, "", 50, 0}).total, 0);
  ASSERT_GT(reference_page(conn(), kOwner, {"all", "all", ReturnStatus::Approved, {}, "éva", 50, 0}).total, 0);
  expect_same_as_reference();
}

// Every page of each tab and filter, visited as a seller pages through the
// list (in turn both ways, jumps, the last page, past the end), gives the
// view's rows, also when returns change between two pages, on this
// connection or another (many share a report time: the id decides).
// A name in any script, searched as the list shows it, by a word, in small
// letters or capitals, or by its first two letters, finds its return (by the
// customer and by an item's name) on every road, narrowed by the trigram
// index or broad; the pages are the reference's.
TEST_F(ReturnsPageQuery, NamesOfEveryScriptAreFoundInEveryFormOnEveryRoad) {
  std::map<std::string, std::vector<std::string>> returns_of;
  for (const auto name : testing::kNamesOfEveryScript) {
    auto by_customer = sample_details();
    by_customer.customerName = std::string(name);
    auto by_item = sample_details();
    by_item.customerName = "Jan Nowak";
    by_item.items[0].name = std::string(name);
    returns_of[std::string(name)] = {std::to_string(add_return(by_customer, "C-" + std::string(name))),
                                     std::to_string(add_return(by_item, "I-" + std::string(name)))};
  }
  for (int i = 0; i < 6; ++i) add_return(sample_details(), fmt::format("F-{}", i));
  for (const std::int64_t bound : {std::int64_t{1000}, std::int64_t{0}}) {
    auto tunings = conn().list_tunings();
    tunings.returns_broad_candidates = bound;
    conn().set_list_tunings(tunings);
    for (const auto& [name, ids] : returns_of)
      for (const auto& search : testing::searched_forms(name)) {
          const auto p = params(search);
          SCOPED_TRACE(fmt::format("bound {} [{}]", bound, search));
          const auto page = value_of(fetch_returns_page(conn(), kOwner, p));
          std::vector<std::string> found;
          for (const auto& row : page.rows) found.push_back(row.id);
          for (const auto& id : ids) EXPECT_NE(std::find(found.begin(), found.end(), id), found.end()) << id;
          EXPECT_EQ(found, reference_page(conn(), kOwner, p).ids);
        }
  }
}

TEST_F(ReturnsPageReference, EveryPageReadInAnyOrderGivesTheViewsRows) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  std::vector<records::GetReturnsParams> cases;
  for (auto status : {ReturnStatus::Approved, ReturnStatus::Rejected, ReturnStatus::Completed, ReturnStatus::Reported}) {
    cases.push_back({"all", "all", status, {}, "", 1, 0});
    cases.push_back({"all", "none", status, {}, "", 1, 0});
    cases.push_back({"exchange", "all", status, {}, "", 1, 0});
    cases.push_back({"all", "all", status, {{"allegro", "sklep"}}, "", 2, 0});
  }
  int changes = 0;
  for (auto p : cases) {
    const auto total = static_cast<std::uint64_t>(reference_page(conn(), kOwner, p).total);
    const auto pages = (total + p.pageSize - 1) / p.pageSize;
    // A return moved to another time or out of the tab between two pages.
    testing::expect_pages_across_a_change(
        pages,
        [&](std::uint64_t index) {
          p.pageIndex = index;
          expect_page(p);
        },
        [&] {
          ++changes;
          auto& writer = changes % 2 ? conn() : **other;
          ASSERT_TRUE(writer
                          .execute(changes % 3 ? "UPDATE customer_returns SET reported_at = '2026-06-05T12:00:00.000Z'"
                                                 " WHERE id = ?1"
                                               : "UPDATE customer_returns SET details_json = json_set(details_json,"
                                                 " '$.status', 'received') WHERE id = ?1",
                                   {ids_[static_cast<std::size_t>(changes * 7) % ids_.size()]})
                          .has_value());
        });
    if (HasFatalFailure()) return;
  }
}

// What the connection knows of the list's rows stays across changes that
// move no return in, out or along the list (another table, a return's text,
// its parcels, another column) and goes with those that can; the pages stay
// the view's either way.
TEST_F(ReturnsPageReference, KnownRowsFollowOnlyTheChangesThatCanMoveTheList) {
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  std::vector<records::GetReturnsParams> cases = {{"all", "all", ReturnStatus::Approved, {}, "", 2, 0},
                                                  {"all", "all", ReturnStatus::Rejected, {{"allegro", "sklep"}}, "", 1, 0},
                                                  {"all", "none", ReturnStatus::Completed, {}, "", 1, 0}};
  auto walk = [&] {
    for (auto p : cases) {
      const auto expected_total = reference_page(conn(), kOwner, p).total;
      const auto pages = static_cast<std::uint64_t>(expected_total + static_cast<std::int64_t>(p.pageSize) - 1) / p.pageSize;
      for (auto index : {pages / 2, pages / 2 + 1, pages > 0 ? pages - 1 : 0, std::uint64_t{1}, std::uint64_t{0}}) {
        p.pageIndex = index;
        expect_page(p);
      }
    }
  };
  const auto id = [&](std::size_t i) { return ids_[i]; };
  const std::vector<testing::ListChange> changes = {
      {"INSERT OR REPLACE INTO app_settings (key, value) VALUES ('tick', '1')", false},
      {fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.customerName', 'Łucja')"
                   " WHERE id = {}", id(3)),
       false},
      {fmt::format("UPDATE customer_returns SET customer_city = 'Opole' WHERE id = {}", id(4)), false},
      {fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES (1, {}, 'NOWY', 'x')",
                   id(5)),
       false},
      {fmt::format("UPDATE return_parcels SET waybill = 'INNY' WHERE return_id = {}", id(5)), false},
      {"UPDATE accounts SET access_token = 't'", false},
      {fmt::format("UPDATE customer_returns SET reported_at = '2026-06-05T12:00:00.000Z' WHERE id = {}", id(7)), true},
      {fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'rejected')"
                   " WHERE id = {}", id(0)),
       true},
      {fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.refund.state', 'done')"
                   " WHERE id = {}", id(9)),
       true},
      {fmt::format("UPDATE customer_returns SET account_id = {} WHERE id = {}", other_, id(6)), true},
      {"UPDATE accounts SET account = 'sklep-2' WHERE account = 'sklep'", true},
      {"UPDATE accounts SET account = 'sklep' WHERE account = 'sklep-2'", true},
      {fmt::format("DELETE FROM customer_returns WHERE id = {}", id(11)), true},
  };
  testing::expect_positions_follow_changes(conn(), **other, "returns", changes, walk);
}

// Every combination of the list's filters (type, refund kind, status tab,
// channel, search), each list paged forward, backward and by jumps, a page
// of each list in turn on one connection, gives the view's pages.
// The lists below: every type, refund and status, two channel sets, searched
// and not; a part of them a test, so that each stays short.
constexpr std::size_t kCombinedLists = 5 * 4 * 6 * 2 * 2, kCombinedParts = 4;
class ReturnsPageReferenceInGroups : public ReturnsPageReference, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ReturnsPageReferenceInGroups, EveryCombinationOfFiltersPagedInTurnGivesTheViewsPages) {
  // As many known lists as the lists paged at a time, and a few rows of
  // each (64 and 256 in the program): the next lists start the known ones
  // afresh, and a list's known rows start afresh as it is paged.
  ListTunings tunings = conn().list_tunings();
  tunings.page_position_shapes = 24;
  tunings.page_position_rows = 8;
  conn().set_list_tunings(tunings);
  const auto groups = testing::paged_groups_part(kCombinedLists, GetParam(), kCombinedParts);
  std::vector<testing::PagedList> lists;
  for (std::string type : {"all", "withdrawal", "complaint", "undelivered", "exchange"})
    for (std::string refund : {"all", "full", "partial", "none"})
      for (auto status : json::enum_values<ReturnStatus>())
        for (const auto& channel : std::vector<std::vector<ShipmentChannel>>{{}, {{"allegro", "sklep"}}})
          for (std::string search : {"", "kub"}) {
            if (!groups.holds(lists.size())) {
              lists.emplace_back();
              continue;
            }
            records::GetReturnsParams p{type, refund, status, channel, search, 1 + lists.size() % 3, 0};
            const auto pages = (static_cast<std::uint64_t>(reference_page(conn(), kOwner, p).total) + p.pageSize - 1) /
                               p.pageSize;
            // Each page's plain reading, read once for both rounds.
            auto plains = std::make_shared<std::map<std::uint64_t, ReferencePage>>();
            lists.push_back({fmt::format("{} {} {} channels {} [{}] by {}", type, refund, json::enum_text(status),
                                         channel.size(), search, p.pageSize),
                             pages, [this, p, plains](std::uint64_t index) mutable {
                               p.pageIndex = index;
                               auto at = plains->find(index);
                               if (at == plains->end()) at = plains->emplace(index, reference_page(conn(), kOwner, p)).first;
                               const auto page = value_of(fetch_returns_page(conn(), kOwner, p));
                               std::vector<std::string> ids, refunds;
                               for (const auto& row : page.rows) {
                                 ids.push_back(row.id);
                                 refunds.push_back(row.refund.value_or("-"));
                               }
                               EXPECT_EQ(ids, at->second.ids);
                               EXPECT_EQ(refunds, at->second.refunds);
                               EXPECT_EQ(page.total, at->second.total);
                             }});
          }
  ASSERT_EQ(lists.size(), kCombinedLists);
  testing::expect_lists_paged(conn(), lists, groups);
}
INSTANTIATE_TEST_SUITE_P(Parts, ReturnsPageReferenceInGroups, ::testing::Range(std::size_t{0}, kCombinedParts));

// A search of fewer than three letters, or one whose trigram candidates are
// more than the bound (two here, 2,000 in the program), is broad: counted
// and paged in the tab's index, the search checked on each entry. Its pages are the view's under
// every filter, read in any order, also when a change of the searched text
// alone (which moves no mark of the list) comes between two pages.
TEST_F(ReturnsPageReference, BroadSearchesGiveTheViewsPages) {
  ListTunings tunings = conn().list_tunings();
  tunings.returns_broad_candidates = 2;
  conn().set_list_tunings(tunings);
  ASSERT_GT(reference_page(conn(), kOwner, {"all", "all", ReturnStatus::Approved, {}, "kub", 50, 0}).total, 2);
  expect_same_as_reference();
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  int changes = 0;
  for (std::string search : {"o", "4x", "wb0"})
    for (auto status : {ReturnStatus::Approved, ReturnStatus::Completed})
      for (std::uint64_t size : {1, 2}) {
        records::GetReturnsParams p{"all", "all", status, {}, search, size, 0};
        const auto total = static_cast<std::uint64_t>(reference_page(conn(), kOwner, p).total);
        testing::expect_pages_across_a_change(
            (total + size - 1) / size,
            [&](std::uint64_t index) {
              p.pageIndex = index;
              expect_page(p);
            },
            [&] {
              // The tab's newest return that the search does not find gets
              // a parcel whose number holds the search (on this connection
              // or another): it joins the found returns before those the
              // pages read so far, and no mark of the list moves.
              auto listed = p, matched = p;
              listed.search = "";
              listed.pageSize = matched.pageSize = 100;
              listed.pageIndex = matched.pageIndex = 0;
              const auto found = reference_page(conn(), kOwner, matched).ids;
              std::string id;
              for (const auto& candidate : reference_page(conn(), kOwner, listed).ids)
                if (std::find(found.begin(), found.end(), candidate) == found.end()) {
                  id = candidate;
                  break;
                }
              if (id.empty()) return;
              ++changes;
              const auto sql = fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier)"
                                           " VALUES (1, {}, 'N-{}-{}', 'x')", id, search, changes);
              ASSERT_TRUE((changes % 2 ? conn() : **other).execute(sql).has_value()) << sql;
            });
        if (HasFatalFailure()) return;
      }
  EXPECT_GT(changes, 6);
}

TEST_F(ReturnsPageReference, StaysTheSameAfterTheReturnsChange) {
  // A refund settled, a return rejected, a customer renamed, parcels added,
  // changed and removed, a return moved to the other account, another deleted
  // with its parcels, and a second seller's return that must not count.
  exec(conn(), fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.refund.state', 'done')"
                           " WHERE id = {}",
                           ids_[9]));
  exec(conn(), fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'rejected')"
                           " WHERE id = {}",
                           ids_[0]));
  exec(conn(), fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.customerName', 'Łucja"
                           " Świeca'), version = version + 1 WHERE id = {}",
                           ids_[3]));
  exec(conn(), fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES"
                           " (1, {0}, 'NOWY-ŁÓDŹ-1', 'x'), (1, {0}, 'NOWY-2', 'x')",
                           ids_[5]));
  exec(conn(), fmt::format("UPDATE return_parcels SET waybill = 'ZMIENIONY' WHERE return_id = {}", ids_[2]));
  exec(conn(), fmt::format("DELETE FROM return_parcels WHERE return_id = {}", ids_[4]));
  exec(conn(), fmt::format("UPDATE customer_returns SET account_id = {} WHERE id = {}", other_, ids_[6]));
  exec(conn(), fmt::format("DELETE FROM return_item_sources WHERE return_id = {0};"
                           " DELETE FROM customer_returns WHERE id = {0}",
                           ids_[8]));
  exec(conn(), "INSERT INTO vestrano_accounts (id) VALUES (2)");
  const auto stranger = testing::add_account(conn(), 2, 21, "allegro", "obcy");
  exec(conn(), fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                           " customer_name, customer_city, amount_minor, currency) VALUES (90, 2, {}, 'E-90',"
                           " '2026-06-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 1, 'PLN')",
                           stranger));
  auto d = sample_details();
  exec(conn(), fmt::format("INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at,"
                           " value_minor, currency, details_json) VALUES (2, {}, 90, 'OBCY', '2026-06-05T12:00:00.000Z',"
                           " 1, 'PLN', '{}')",
                           stranger, json::write_text(d)));
  expect_same_as_reference();
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_page_keys"), scalar(conn(), "SELECT count(*) FROM customer_returns"));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_page_fts WHERE return_page_fts MATCH 'zmieniony'"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_page_fts WHERE return_page_fts MATCH 'wb0004x'"), 0);
}

// The rows of a page as they were first built: each return's whole details
// read, and each item's source and its offer's address looked up one by one.
std::string reference_rows_text(Connection& conn, std::int64_t owner, const std::vector<records::ReturnsPageRow>& page) {
  std::vector<records::ReturnsPageRow> rows;
  for (const auto& shown : page) {
    const auto id = std::stoll(shown.id);
    struct Stored {
      records::ReturnsPageRow row;
      std::string details;
      std::int64_t account = 0;
      std::string type, status;
    };
    auto stored = value_of(query_one_row(
        conn,
        "SELECT r.reported_at, r.details_json, r.customer_city, a.platform, a.account, r.type, r.status, k.refund_kind,"
        " r.amount_minor, r.currency, r.handled_by_platform, r.account_id FROM customer_returns r"
        " JOIN accounts a ON a.id = r.account_id AND a.owner_id = r.owner_id JOIN return_page_keys k ON k.id = r.id"
        " WHERE r.id = ?1 AND r.owner_id = ?2",
        {id, owner}, [](const Row& row) -> Result<Stored> {
          Stored s;
          s.row.reportedAt = *row.column_text(0);
          s.details = *row.column_text(1);
          s.row.customerCity = *row.column_text(2);
          s.row.channel = {*row.column_text(3), *row.column_text(4)};
          s.type = *row.column_text(5);
          s.status = *row.column_text(6);
          s.row.refund = *row.column_optional_text(7);
          s.row.amount = {*row.column_i64(8), *row.column_text(9)};
          s.row.handledByPlatform = *row.column_bool(10);
          s.account = *row.column_i64(11);
          return s;
        }));
    auto details = json::read<records::ReturnDetails>(stored.details);
    EXPECT_TRUE(details.has_value()) << stored.details;
    if (!details) return "";
    auto& row = stored.row;
    row.id = shown.id;
    for (const auto& item : details->items) {
      auto source = value_of(query_optional_row(
          conn, "SELECT offer_external_id FROM return_item_sources WHERE owner_id = ?1 AND return_id = ?2 AND item_id = ?3",
          {owner, id, item.id}, [](const Row& r) { return r.column_text(0); }));
      std::string url;
      if (source)
        url = value_of(query_one_row(conn,
                                     "SELECT coalesce((SELECT url FROM offers WHERE owner_id = ?1 AND account_id = ?2"
                                     " AND external_id = ?3 AND job_id IS NULL LIMIT 1), '')",
                                     {owner, stored.account, *source}, [](const Row& r) { return r.column_text(0); }));
      row.itemImageList.push_back({item.imgUrl.value_or(""), item.name,
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(item.expected, 0)),
                                   source.value_or(""), url});
      row.itemCount += item.expected;
    }
    row.customerName = details->customerName;
    row.parcels = details->parcels;
    row.type = *json::enum_from_text<records::ReturnKind>(stored.type);
    row.status = *json::enum_from_text<records::ReturnStatus>(stored.status);
    row.platformDecision = details->platformDecision;
    // The action by the standing the whole details and the operations tell.
    const bool reject_pending =
        scalar(conn, fmt::format("SELECT count(*) FROM return_operations WHERE owner_id = {} AND return_id = {} AND"
                                 " kind = 'reject' AND state = 'pending'",
                                 owner, id)) > 0;
    auto standing = records::standing_of(*details, reject_pending);
    standing.status = row.status;
    standing.handled_by_platform = row.handledByPlatform;
    row.action = records::list_action(standing);
    rows.push_back(std::move(row));
  }
  return json::write_text(rows);
}

// Every kind of return a page shows: refunds in full, in part, of nothing
// and pending, a rejection, a completed exchange, a return the platform
// handles; items bought from a listed offer, from one without an address,
// from a draft of a listing job, from another account's offer, without any
// source, linked to warehouse products, with and without images, with texts
// the writer must escape; several parcels or none, no items at all; the
// platform's own decisions (accepted and paid there, accepted as only the
// returns list tells it, rejected with a reason and without one); closed
// returns, one rejected here and one whose rejection is on its way.
class ReturnsPageRows : public ReturnsPageQuery {
 protected:
  void SetUp() override {
    ReturnsPageQuery::SetUp();
    other_ = testing::add_account(conn(), kOwner, 12, "inpost_merchant", "drugi");
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity, url) VALUES (1, {0}, 'of-1', 'Kubek', 'K-1', 'active', 2500, 1,"
                             " 'https://allegro.pl/oferta/1'), (1, {0}, 'of-3', 'Miska', 'M-1', 'ended', 100, 0, NULL),"
                             " (1, {1}, 'of-2', 'Talerz', 'T-1', 'active', 4999, 1, 'https://erli.pl/2')",
                             account_, other_));
    exec(conn(), "INSERT INTO multi_listing_jobs (id, owner_id, status) VALUES (9, 1, 'pending')");
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, external_id, title, sku, price_minor,"
                             " quantity, url) VALUES (1, {}, 9, 'of-4', 'Szkic', '', 100, 1, 'https://szkic')",
                             account_));
    for (int i = 0; i < 24; ++i) {
      auto d = sample_details();
      d.status = kStatuses[i % 6];
      d.type = i % 6 == 5 ? records::ReturnKind::Exchange : kKinds[i % 4];
      d.handledByPlatform = i % 7 == 3;
      if (i % 6 == 2 || i % 6 == 3) {
        records::ReturnRefundRecord refund;
        refund.state = i % 12 == 3 ? ReturnOperationState::Pending : ReturnOperationState::Done;
        refund.settlement.mode = i % 4 == 2 ? RefundMode::Partial : RefundMode::Full;
        refund.settlement.amount = {i % 5 == 0 ? 0 : 700 + i, "PLN"};
        refund.settlement.delivery = {0, "PLN"};
        refund.createdAt = "2026-06-03T10:00:00.000Z";
        d.refund = refund;
      }
      using records::PlatformDecisionKind;
      if (i % 12 == 4) d.platformDecision = records::PlatformDecision{PlatformDecisionKind::Accepted, std::nullopt,
                                                                      Money{3604, "PLN"}, ReturnOperationState::Done};
      if (i % 12 == 10) d.platformDecision = records::PlatformDecision{PlatformDecisionKind::Accepted};
      if (i % 6 == 3)
        d.platformDecision = records::PlatformDecision{
            PlatformDecisionKind::Rejected, i % 12 == 9 ? std::optional<std::string>("Towar \"używany\"") : std::nullopt};
      if (i % 5 == 1) d.items[0].name = "Kubek \"Żółć\" \\ 😀\n\t\x01 ąę";
      if (i % 5 == 2) {
        d.items[1].warehouseProductId = 5;
        d.items[1].warehouseProducts = std::vector<records::ReturnWarehouseProduct>{{5, "Talerz", "T-1", 1, true}};
      }
      if (i % 8 == 4) d.items[1].expected = -1;
      if (i % 9 == 5) d.items.clear();
      if (i % 4 == 0) d.parcels.push_back({"WB-2 \"b\"", "DPD"});
      if (i % 4 == 1) d.parcels.clear();
      if (i % 3 == 2) d.customerName = "Łucja </script> Świeca";
      // Rejected here (closed), and a rejection on its way: the rows' actions.
      if (i % 12 == 9) d.rejection = records::ReceiveRejection{std::nullopt, "Uszkodzony"};
      auto id = add_return(d, fmt::format("EXT-{}", i));
      ids_.push_back(id);
      if (i == 8) add_operation(id, "reject", "pending");
      exec(conn(), fmt::format("UPDATE customer_returns SET reported_at = '2026-06-{:02}T12:00:00.000Z', account_id = {},"
                               " customer_city = '{}' WHERE id = {}",
                               1 + i % 4, i % 3 == 1 ? other_ : account_, i % 2 ? "Łódź" : "", id));
      // Sources: both items (the add), none, the second only, one without
      // an address, one in a listing job.
      if (i % 5 == 3) exec(conn(), fmt::format("DELETE FROM return_item_sources WHERE return_id = {}", id));
      if (i % 5 == 4) exec(conn(), fmt::format("DELETE FROM return_item_sources WHERE return_id = {} AND item_id = 'i1'", id));
      if (i % 6 == 1)
        exec(conn(), fmt::format("UPDATE return_item_sources SET offer_external_id = 'of-3' WHERE return_id = {} AND"
                                 " item_id = 'i1'",
                                 id));
      if (i % 6 == 4)
        exec(conn(), fmt::format("UPDATE return_item_sources SET offer_external_id = 'of-4' WHERE return_id = {} AND"
                                 " item_id = 'i2'",
                                 id));
    }
  }

  // Every page of every tab, written as the command writes it.
  void expect_rows_as_from_the_details() {
    int shown = 0;
    for (auto status : kTabs)
      for (std::uint64_t size : {3, 100}) {
        records::GetReturnsParams p{"all", "all", status, {}, "", size, 0};
        for (p.pageIndex = 0;; ++p.pageIndex) {
          SCOPED_TRACE(fmt::format("{} {}/{}", json::enum_text(status), size, p.pageIndex));
          const auto page = value_of(fetch_returns_page(conn(), kOwner, p));
          if (page.rows.empty()) break;
          EXPECT_EQ(json::write_text(page.rows), reference_rows_text(conn(), kOwner, page.rows));
          shown += static_cast<int>(page.rows.size());
        }
      }
    EXPECT_EQ(shown, 2 * scalar(conn(), "SELECT count(*) FROM customer_returns WHERE owner_id = 1"));
  }

  static constexpr ReturnStatus kStatuses[] = {ReturnStatus::Reported, ReturnStatus::Received, ReturnStatus::Approved,
                                               ReturnStatus::Rejected, ReturnStatus::Completed, ReturnStatus::Completed};
  static constexpr ReturnStatus kTabs[] = {ReturnStatus::Reported, ReturnStatus::Received, ReturnStatus::Approved,
                                           ReturnStatus::Rejected, ReturnStatus::Completed};
  static constexpr records::ReturnKind kKinds[] = {records::ReturnKind::Withdrawal, records::ReturnKind::Complaint,
                                                   records::ReturnKind::Undelivered, records::ReturnKind::Exchange};
  std::int64_t other_ = 0;
  std::vector<std::int64_t> ids_;
};

TEST_F(ReturnsPageRows, SameRowsAsBuiltFromTheWholeDetails) {
  // The fixture holds what tells the roads apart.
  EXPECT_GT(scalar(conn(), "SELECT count(*) FROM customer_returns WHERE json_array_length(details_json, '$.items') = 0"), 0);
  EXPECT_GT(scalar(conn(), "SELECT count(*) FROM return_page_keys WHERE refund_kind = 'partial'"), 0);
  EXPECT_GT(scalar(conn(), "SELECT count(*) FROM return_page_keys WHERE refund_kind = 'none'"), 0);
  std::string text;
  for (auto status : kTabs) text += json::write_text(value_of(fetch_returns_page(conn(), kOwner, {"all", "all", status, {}, "", 100, 0})).rows);
  for (const char* part : {"https://allegro.pl/oferta/1", "https://erli.pl/2", "\"offerId\":\"of-3\",\"offerUrl\":\"\"",
                           "\"offerId\":\"\",\"offerUrl\":\"\"",
                           R"("platformDecision":{"kind":"accepted","reason":null,"refundAmount":{"amountMinor":3604,)"
                           R"("currency":"PLN"},"refundState":"done"})",
                           R"("platformDecision":{"kind":"accepted","reason":null,"refundAmount":null,"refundState":null})",
                           R"("platformDecision":{"kind":"rejected","reason":"Towar \"używany\"")",
                           R"("platformDecision":{"kind":"rejected","reason":null)", R"("platformDecision":null)"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("https://szkic"), std::string::npos);
  expect_rows_as_from_the_details();
}

TEST_F(ReturnsPageRows, StayTheSameAfterTheReturnsTheirSourcesAndOffersChange) {
  exec(conn(), fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.items[0].name', 'Nowy',"
                           " '$.items[1].imgUrl', 'https://img/n', '$.customerName', 'Ewa', '$.parcels[0].waybill', 'ZM-1')"
                           " WHERE id = {}",
                           ids_[2]));
  exec(conn(), fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.refund.state', 'done')"
                           " WHERE id = {}",
                           ids_[3]));
  exec(conn(), fmt::format("UPDATE customer_returns SET value_minor = 123, currency = 'EUR', customer_city = 'Gdańsk'"
                           " WHERE id = {}",
                           ids_[6]));
  exec(conn(), fmt::format("UPDATE customer_returns SET account_id = {} WHERE id = {}", other_, ids_[7]));
  exec(conn(), fmt::format("INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES"
                           " (1, {0}, 'i1', 'of-2'), (1, {0}, 'i2', 'of-1')",
                           ids_[3]));
  exec(conn(), fmt::format("UPDATE return_item_sources SET item_id = 'i9' WHERE return_id = {} AND item_id = 'i2'", ids_[2]));
  exec(conn(), fmt::format("DELETE FROM return_item_sources WHERE return_id = {}", ids_[0]));
  exec(conn(), "UPDATE offers SET url = 'https://allegro.pl/oferta/1-nowy' WHERE external_id = 'of-1'");
  exec(conn(), "UPDATE offers SET url = 'https://miska' WHERE external_id = 'of-3'");
  exec(conn(), fmt::format("DELETE FROM customer_returns WHERE id = {}", ids_[8]));
  // The platform decides one return, and changes its mind on another.
  for (const auto& [id, change] :
       {std::pair{ids_[1], "json_set(details_json, '$.platformDecision', json('{\"kind\":\"rejected\",\"reason\":"
                           "\"Po terminie\",\"refundAmount\":null,\"refundState\":null}'))"},
        std::pair{ids_[4], "json_remove(details_json, '$.platformDecision')"}})
    exec(conn(), fmt::format("UPDATE customer_returns SET details_json = {} WHERE id = {}", change, id));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM return_page_rows"), scalar(conn(), "SELECT count(*) FROM customer_returns"));
  expect_rows_as_from_the_details();
  std::string text;
  for (auto status : kTabs) text += json::write_text(value_of(fetch_returns_page(conn(), kOwner, {"all", "all", status, {}, "", 100, 0})).rows);
  // Of the two returns the platform paid, the one it changed its mind on shows no payment.
  const auto paid = text.find("\"refundState\":\"done\"");
  ASSERT_NE(paid, std::string::npos);
  EXPECT_EQ(text.find("\"refundState\":\"done\"", paid + 1), std::string::npos);
  for (const char* part : {"https://allegro.pl/oferta/1-nowy", "\"customerName\":\"Ewa\"", "ZM-1", "Po terminie"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(ReturnsPageRows, DetailsThatCannotBeReadFailThePage) {
  // A shown field missing from the details, or of another type.
  for (const char* change : {"json_remove(details_json, '$.items[0].name')", "json_set(details_json, '$.items[1].expected', 1.5)",
                             "json_remove(details_json, '$.parcels')", "json_set(details_json, '$.customerName', 7)",
                             "json_remove(details_json, '$.items')",
                             "json_set(details_json, '$.platformDecision', json('{\"kind\":\"paid\"}'))"}) {
    SCOPED_TRACE(change);
    exec(conn(), "SAVEPOINT broken");
    exec(conn(), fmt::format("UPDATE customer_returns SET details_json = {} WHERE id = {}", change, ids_[2]));
    EXPECT_NE(failure_of(fetch_returns_page(conn(), kOwner, {"all", "all", kStatuses[2], {}, "", 100, 0}))
                  .find("odczyt szczegółów zwrotu"),
              std::string::npos);
    exec(conn(), "ROLLBACK TO broken; RELEASE broken");
  }
  EXPECT_EQ(value_of(fetch_returns_page(conn(), kOwner, {"all", "all", kStatuses[2], {}, "", 100, 0})).rows.size(), 4u);
}

TEST_F(ReturnsPageQuery, WaybillLookup) {
  auto a = add_return(sample_details(), "R-1");
  auto b = add_return(sample_details(), "R-2");
  exec(conn(), fmt::format("INSERT INTO return_parcels (owner_id, return_id, waybill, carrier) VALUES"
                           " (1, {0}, 'WB-ONE', 'x'), (1, {0}, 'WB-TWO', 'x'), (1, {1}, 'WB-TWO', 'y')",
                           a, b));
  auto found = value_of(find_returns_by_waybill(conn(), kOwner, "  wb-one "));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, std::to_string(a));
  EXPECT_FALSE(value_of(find_returns_by_waybill(conn(), kOwner, "   ")));
  EXPECT_EQ(failure_of(find_returns_by_waybill(conn(), kOwner, "WB-TWO")), "err_request_rejected");
}


// A return received into stock whose order is cancelled only later (its parcel
// left the stage "created" at first, then the shipment went away): the
// goods go back to stock once, through the receipt, and not a second time
// through the order's stock ledger.
TEST_F(ReturnsSyncSave, ReceiptThenLaterSyncGivesTheStockBackOnce) {
  exec(conn(), "INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (7, 1, 'Kubek', 'KB', 10)");
  exec(conn(), fmt::format("INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor,"
                           " quantity) VALUES (50, 1, {0}, 'of-1', 'Kubek', 'KB', 'active', 2500, 10),"
                           " (51, 1, {0}, 'of-2', 'Talerz', 'T', 'active', 4999, 10)",
                           account_));
  exec(conn(), "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, 7, 50)");
  ok(warehouse::save_warehouse_sync_mode(conn(), 1, records::StockSyncMode::OnOrders));
  add_order(2);
  value_of(warehouse::apply_order_stock_sync(conn(), 1));
  auto quantity = [&] { return scalar(conn(), "SELECT quantity FROM warehouse_products WHERE id = 7"); };
  ASSERT_EQ(quantity(), 8);
  exec(conn(), fmt::format("INSERT INTO shipments (id, owner_id, order_id, mode, carrier) VALUES (9, 1, 2, 'manual', 'x');"
                           " INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
                           " VALUES (9, 0, 'T', 'sent')"));

  save({fetched("R-1", "E-2")});
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders WHERE id = 2"), "to-ship");
  auto id = scalar(conn(), "SELECT id FROM customer_returns");
  records::ReceiveReturnParams accept{std::to_string(id),
                                      {{"i1", {{records::ReceiveCondition::Full, true, std::nullopt, std::nullopt},
                                               {records::ReceiveCondition::Full, true, std::nullopt, std::nullopt}}},
                                       {"i2", {}}},
                                      records::ReturnDecisionAccept{}};
  value_of(receive_return_into_stock(conn(), kOwner, accept));
  EXPECT_EQ(quantity(), 10);

  exec(conn(), "DELETE FROM shipments WHERE id = 9");
  save({fetched("R-1", "E-2")});
  value_of(warehouse::apply_order_stock_sync(conn(), 1));
  EXPECT_EQ(quantity(), 10);
  EXPECT_EQ(text_scalar(conn(), "SELECT status FROM orders WHERE id = 2"), "to-ship");
}

}  // namespace
}  // namespace vestrano::db::returns
