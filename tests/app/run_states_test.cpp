#include <gtest/gtest.h>

#include "commands/events.hpp"
#include "commands/run_states.hpp"

namespace vestrano::commands {
namespace {

using records::SyncProgress;

SyncProgress progress(std::uint64_t current) { return {current, 10, std::nullopt, "returns.sync"}; }

TEST(ReturnsSync, OneRunAtATimeWhoeverStartedIt) {
  auto state = std::make_shared<ReturnsSyncState>();
  auto guard = try_begin_returns_sync(state, 7);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(try_begin_returns_sync(state, 7));
  EXPECT_FALSE(try_begin_returns_sync(state, 8));
  EXPECT_EQ(read_returns_sync_status(*state, 7), (records::ReturnsSyncStatus{true, std::nullopt, std::nullopt, std::nullopt}));
  store_returns_sync_progress(*state, 7, progress(3));
  store_returns_sync_progress(*state, 8, progress(9));  // not the run's owner: dropped
  EXPECT_EQ(read_returns_sync_status(*state, 7).progress, progress(3));

  store_returns_sync_result(*state, 7, records::ReturnsSyncSummary{2, 1, {}});
  release_returns_sync_run(*guard);
  auto finished = read_returns_sync_status(*state, 7);
  EXPECT_FALSE(finished.running);
  EXPECT_EQ(finished.summary, (records::ReturnsSyncSummary{2, 1, {}}));
  EXPECT_EQ(read_returns_sync_status(*state, 8), records::ReturnsSyncStatus{});

  // Owner 8 runs now; owner 7 still sees its own last result.
  auto other = try_begin_returns_sync(state, 8);
  ASSERT_TRUE(other);
  EXPECT_EQ(read_returns_sync_status(*state, 7), finished);
  // A result stored after the release is dropped; the earlier one stays.
  other->release();
  store_returns_sync_result(*state, 8, std::string("err_local_database"));
  EXPECT_EQ(read_returns_sync_status(*state, 8), records::ReturnsSyncStatus{});
}

TEST(ReturnsSync, AGuardDroppedWithoutAResultLeavesTheEarlierResult) {
  auto state = std::make_shared<ReturnsSyncState>();
  {
    auto guard = try_begin_returns_sync(state, 7);
    store_returns_sync_result(*state, 7, std::string("err_server_unavailable"));
  }
  { auto abandoned = try_begin_returns_sync(state, 7); }
  auto status = read_returns_sync_status(*state, 7);
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.error, "err_server_unavailable");
  EXPECT_TRUE(try_begin_returns_sync(state, 7));
}

TEST(InvoicesSync, FinishFailAndAbandon) {
  auto state = std::make_shared<InvoicesSyncState>();
  EXPECT_EQ(read_invoices_sync_status(*state, 7), records::InvoicesSyncStatus{});
  auto guard = try_begin_invoices_sync(state, 7);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(try_begin_invoices_sync(state, 7));
  store_invoices_sync_progress(*guard, 1, 4);
  EXPECT_EQ(read_invoices_sync_status(*state, 7).progress, (records::ProgressCounters{1, 4}));
  EXPECT_EQ(read_invoices_sync_status(*state, 8), records::InvoicesSyncStatus{});
  finish_invoices_sync(std::move(*guard), 3, 1);
  EXPECT_EQ(read_invoices_sync_status(*state, 7),
            (records::InvoicesSyncStatus{false, std::nullopt, records::AddedUpdatedCounts{3, 1}, std::nullopt}));

  fail_invoices_sync(std::move(*try_begin_invoices_sync(state, 7)), "err_ksef_refused");
  EXPECT_EQ(read_invoices_sync_status(*state, 7).error, "err_ksef_refused");

  // Started and released while running: abandoned, the earlier result gone.
  { auto abandoned = try_begin_invoices_sync(state, 7); }
  EXPECT_EQ(read_invoices_sync_status(*state, 7), records::InvoicesSyncStatus{});
}

TEST(InvoiceOperations, ExcludeEachOtherAndTheSendingOfPendingInvoices) {
  InvoiceOperationLock lock;
  {
    auto op = try_begin_invoice_operation(lock);
    ASSERT_TRUE(op);
    EXPECT_FALSE(try_begin_invoice_operation(lock));  // two saves at once: one refused
    EXPECT_TRUE(is_invoice_work_running(lock));
    EXPECT_FALSE(try_begin_send_pending(lock, 7));
  }
  EXPECT_EQ(lock.operation_busy->load(), 0u);
  EXPECT_FALSE(is_invoice_work_running(lock));

  auto sending = try_begin_send_pending(lock, 7);
  ASSERT_TRUE(sending);
  EXPECT_FALSE(try_begin_invoice_operation(lock));  // send_invoice while sending pending
  EXPECT_EQ(lock.operation_busy->load(), 0u);
  store_send_pending_progress(*sending, 2, 5);
  EXPECT_EQ(read_send_pending_status(lock, 7).progress, (records::ProgressCounters{2, 5}));
  finish_send_pending(std::move(*sending), records::SendPendingSummary{4, {{"FV/1/2025", "err_ksef_refused"}}});
  auto status = read_send_pending_status(lock, 7);
  EXPECT_FALSE(status.running);
  ASSERT_TRUE(status.summary);
  EXPECT_EQ(status.summary->failed.size(), 1u);
  EXPECT_TRUE(try_begin_invoice_operation(lock));
}

TEST(OffersRuns, SyncAndBulkEditExcludeEachOtherAndCancelBelongsToTheOwner) {
  ASSERT_TRUE(try_begin_offers_sync(7, "accounts"));
  EXPECT_FALSE(try_begin_offers_sync(8, "ids"));
  EXPECT_EQ(read_offers_sync_status_for(7), (records::OffersSyncStatus{true, "accounts", std::nullopt}));
  EXPECT_EQ(read_offers_sync_status_for(8), records::OffersSyncStatus{});
  store_offers_sync_progress(7, {1, 2, "allegro / sklep", "offers.syncProgress.status.fetching"});
  EXPECT_EQ(read_offers_sync_status_for(7).progress->account, "allegro / sklep");
  EXPECT_FALSE(try_begin_offers_bulk_edit(7));
  end_offers_sync_run();

  ASSERT_TRUE(try_begin_offers_bulk_edit(7));
  request_offers_bulk_edit_cancel_for(8);
  EXPECT_FALSE(is_offers_bulk_edit_cancel_requested());
  request_offers_bulk_edit_cancel_for(7);
  request_offers_bulk_edit_cancel_for(7);
  EXPECT_TRUE(is_offers_bulk_edit_cancel_requested());
  end_offers_bulk_edit();
  EXPECT_FALSE(is_offers_bulk_edit_running());
  request_offers_bulk_edit_cancel_for(7);  // nothing runs: nothing changes
  EXPECT_FALSE(is_offers_bulk_edit_running());
}

TEST(EventRecords, AreWrittenInTheirDeclaredOrder) {
  EXPECT_EQ(event_envelope(7, 3, json::write_text(SyncProgress{1, 2, std::nullopt, "orders.syncProgress.status.saving"})),
            R"({"ownerId":7,"operationId":3,"data":{"current":1,"total":2,"statusKey":"orders.syncProgress.status.saving"}})");
  SyncProgress with_account{1, 2, std::string("allegro / sklep"), "k"};
  EXPECT_EQ(json::write_text(with_account), R"({"current":1,"total":2,"account":"allegro / sklep","statusKey":"k"})");
  records::InvoicesSyncStatus finished{false, std::nullopt, records::AddedUpdatedCounts{3, 1}, std::nullopt};
  EXPECT_EQ(json::write_text(finished), R"({"running":false,"progress":null,"summary":{"added":3,"updated":1},"error":null})");
  EXPECT_EQ(event_envelope(-1, 18446744073709551615u, "null"),
            R"({"ownerId":-1,"operationId":18446744073709551615,"data":null})");
}

TEST(PointsRelay, ForwardsOnlyChangedPercentsOfRegisteredDownloads) {
  std::vector<int> seen;
  auto inner = [&](std::uint8_t p) { seen.push_back(p); };
  PointsDownloadKey key{1, 2};
  relay_points_download_progress(key, 10, inner);  // not registered
  register_points_download(key, 0);
  relay_points_download_progress(key, 10, inner);
  relay_points_download_progress(key, 10, inner);
  relay_points_download_progress(key, 20, inner);
  unregister_points_download(key);
  relay_points_download_progress(key, 30, inner);
  EXPECT_EQ(seen, (std::vector<int>{10, 20}));
}

}  // namespace
}  // namespace vestrano::commands
