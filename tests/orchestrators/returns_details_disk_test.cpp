// Opening a return on a full disk: a refresh that brings nothing new stores
// nothing, so the return's details are shown (with a refund still pending)
// however full the disk is; a refresh that brings news fails as a full disk
// and leaves the stored return as it was, and stores once there is room.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "full_disk.hpp"
#include "returns_actions_support.hpp"

namespace vestrano::orchestrators::returns::testing {
namespace {

using records::ReturnOperationState;

class ReturnDetailsOnAFullDisk : public ReturnsActionFixture {
 protected:
  ~ReturnDetailsOnAFullDisk() override { FullDisk::set(false); }

  records::ReturnDetails stored() {
    auto c = db::get_pooled_connection(db_);
    auto d = db::returns::load_return_details_json(**c, kOwner, return_id_);
    EXPECT_TRUE(d) << d.error().full_text();
    return d ? *d : records::ReturnDetails{};
  }
  std::int64_t version() { return count(fmt::format("SELECT version FROM customer_returns WHERE id = {}", return_id_)); }
  Result<records::ReturnDetails> save(std::int64_t expected, const records::ReturnDetails& refreshed,
                                      const std::vector<db::returns::PlatformOperationOutcome>& outcomes) {
    auto c = db::get_pooled_connection(db_);
    return db::returns::save_refreshed_return_details(**c, kOwner, std::to_string(return_id_), expected, refreshed,
                                                      outcomes);
  }
};

TEST_F(ReturnDetailsOnAFullDisk, ARefreshThatBringsNothingNewWritesNothingAndShowsThePendingRefund) {
  // A refund whose outcome the platform has not told yet.
  exec(fmt::format("INSERT INTO return_operations (owner_id, return_id, kind, state, request_json, external_id, error)"
                   " VALUES ({0}, {1}, 'refund', 'pending', '{{}}', 'return-refund:{0}:1', NULL)",
                   kOwner, return_id_));
  exec(fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.refund', json('{{"
                   "\"settlement\":{{\"mode\":\"full\",\"method\":\"api\",\"lines\":[],\"delivery\":{{\"amountMinor\":0,"
                   "\"currency\":\"PLN\"}},\"amount\":{{\"amountMinor\":1000,\"currency\":\"PLN\"}},\"note\":\"\"}},"
                   "\"state\":\"pending\",\"createdAt\":\"2026-06-02T10:00:00Z\",\"error\":null}}')) WHERE id = {}",
                   return_id_));
  const auto before = stored();
  const auto at = version();
  ASSERT_TRUE(before.refund);

  FullDisk::set(true);
  // The platform says what is stored: still paying, and the same document.
  const std::vector<db::returns::PlatformOperationOutcome> still_pending = {
      {fmt::format("return-refund:{}:1", kOwner), std::nullopt, ReturnOperationState::Pending}};
  auto shown = save(at, before, still_pending);
  ASSERT_TRUE(shown) << shown.error().full_text();
  EXPECT_EQ(*shown, before);
  ASSERT_TRUE(shown->refund);
  EXPECT_EQ(shown->refund->state, ReturnOperationState::Pending);

  // News from the platform needs a write: refused as a full disk, nothing stored.
  auto news = before;
  news.parcels.push_back({"WB-2", "INPOST"});
  auto refused = save(at, news, still_pending);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(err::is_disk_full(refused.error())) << refused.error().full_text();
  FullDisk::set(false);
  EXPECT_EQ(version(), at);
  EXPECT_EQ(stored(), before);

  // With room again the same news is stored once.
  auto saved = save(at, news, still_pending);
  ASSERT_TRUE(saved) << saved.error().full_text();
  EXPECT_EQ(saved->parcels.size(), 2u);
  EXPECT_EQ(version(), at + 1);
}

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing
