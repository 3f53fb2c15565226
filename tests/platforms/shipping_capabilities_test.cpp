// The shipping capabilities of platforms and the account filters of the
// shipping screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_codes.hpp"
#include "platforms/common/shipping_capabilities.hpp"

namespace vestrano::platforms {
namespace {

// The filters are called on a vector of this local type, so they work with a caller's own row type
// that has a "platform" string.
struct Row {
  std::string platform;
  std::string account;
  bool operator==(const Row&) const = default;
};

// Keeps the order of the rows, so one comparison checks both which rows passed and their order.
// Accounts are not compared.
std::vector<std::string> platforms_of(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.platform);
  return out;
}

TEST(ShippingCapabilities, FiltersKeepCapableAccountsInOrder) {
  // Allegro passes only the courier filter and both spellings of inpost pass both filters, while
  // erli, poczta, dpd and inpost_merchant pass neither. INPOST comes back in the capitals it was
  // given in.
  const std::vector<Row> rows = {{"allegro", "a"}, {"inpost_shipx", "b"}, {"erli", "c"}, {"INPOST", "d"},
                                 {"poczta", "e"},  {"dpd", "f"},          {"inpost_merchant", "g"}};
  EXPECT_EQ(platforms_of(filter_accounts_for_send_parcel(rows)), (std::vector<std::string>{"inpost_shipx", "INPOST"}));
  EXPECT_EQ(platforms_of(filter_accounts_for_courier_pickup(rows)),
            (std::vector<std::string>{"allegro", "inpost_shipx", "INPOST"}));
  EXPECT_TRUE(filter_accounts_for_send_parcel(std::vector<Row>{}).empty());
}

TEST(ShippingCapabilities, SenderDetailsByMarketplace) {
  EXPECT_EQ(platform_supplies_sender_details(MarketplacePlatform::Allegro).value(), true);
  EXPECT_EQ(platform_supplies_sender_details(MarketplacePlatform::Erli).value(), true);
  EXPECT_EQ(platform_supplies_sender_details(MarketplacePlatform::InpostMerchant).value(), false);
  // Amazon gives an error, not false, so a caller has to check for a value before using the
  // answer.
  EXPECT_EQ(platform_supplies_sender_details(MarketplacePlatform::Amazon).error().text(), err::not_available);
}

TEST(ShippingCapabilities, NoPlatformCancelsSingleParcelsFromTheShipmentsPage) {
  struct PageRow {
    std::string platform;
    bool cancellable = true;
    bool parcelsCancellable = true;
  };
  // Both flags start as true, which lets the loop show that one is cleared and the other is left
  // untouched.
  std::vector<PageRow> rows = {{"allegro"}, {"inpost_shipx"}, {"poczta"}};
  mark_rows_with_unsupported_platform(rows);
  for (const auto& row : rows) {
    EXPECT_FALSE(row.parcelsCancellable) << row.platform;
    EXPECT_TRUE(row.cancellable);
  }
}

}  // namespace
}  // namespace vestrano::platforms
