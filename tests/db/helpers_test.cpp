#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "db/helpers/command_queries.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/helpers/delivery_fit.hpp"
#include "db/helpers/platform_answers.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::exec;

TEST(PlatformAnswers, Table) {
  EXPECT_TRUE(*marketplace_applies_inpost_merchant_rules("inpost_merchant"));
  EXPECT_FALSE(*marketplace_applies_inpost_merchant_rules("allegro"));
  EXPECT_EQ(marketplace_applies_inpost_merchant_rules("amazon").error().text(), "err_not_available");
  EXPECT_TRUE(lists_for_send_parcel(true, "inpost"));
  EXPECT_FALSE(lists_for_send_parcel(true, "dpd"));
  EXPECT_FALSE(lists_for_send_parcel(false, "allegro"));
  EXPECT_TRUE(lists_for_courier_pickup(false, "allegro"));
  EXPECT_FALSE(lists_for_courier_pickup(false, "erli"));
  EXPECT_TRUE(lists_for_courier_pickup(true, "inpost_shipx"));
  EXPECT_FALSE(supports_single_parcel_cancel(true, "orlen_paczka"));
  EXPECT_TRUE(is_marketplace_platform("skyshop"));
  EXPECT_FALSE(is_marketplace_platform("inpost"));
  EXPECT_TRUE(is_courier_integration("inpost_shipx"));
  EXPECT_TRUE(is_courier_integration("eurohermes"));
  EXPECT_FALSE(is_courier_integration("Inpost"));
  CopyOptions requested{true, false, true, false, true, false, true, false};
  EXPECT_EQ(effective_copy_options(requested, "erli").value(), requested);
  EXPECT_EQ(effective_copy_options(requested, "amazon").error().text(), "err_not_available");
  EXPECT_EQ(effective_copy_options(requested, "nieznana").error().text(), "err_not_available");
}

TEST(PlatformAnswers, ShipxPhoneDigits) {
  EXPECT_EQ(shipx_phone_digits("+48 600 100 200"), "600100200");
  EXPECT_EQ(shipx_phone_digits("00 48 600 100 200"), "0048600100200");
  EXPECT_EQ(shipx_phone_digits("600-100-200"), "600100200");
  EXPECT_EQ(shipx_phone_digits("+49 30 1234567"), "49301234567");
  EXPECT_EQ(shipx_phone_digits("brak"), "");
}

TEST(CarrierCode, KeywordsInPriorityOrderAsWholeWords) {
  EXPECT_EQ(carrier_code_from_names("INPOST", "", ""), "inpost");
  EXPECT_EQ(carrier_code_from_names("allegro", "", "Allegro Paczkomaty InPost"), "inpost");
  EXPECT_EQ(carrier_code_from_names("ALLEGRO_ONE", "Allegro One Box", ""), "other");
  EXPECT_EQ(carrier_code_from_names("Pocztex", "", ""), "poczta-polska");
  EXPECT_EQ(carrier_code_from_names("poczta_polska", "", ""), "poczta-polska");
  EXPECT_EQ(carrier_code_from_names("dpd inpost", "", ""), "inpost");
  EXPECT_EQ(carrier_code_from_names("dhl24", "", ""), "other");
  EXPECT_EQ(carrier_code_from_names("ŁÓDŹ-DHL", "", ""), "dhl");
}

TEST(DeliveryFit, LimitsAndRanks) {
  Parcel parcel{{400, 380, 640}, 25};
  EXPECT_TRUE(parcel_fits(BoxLimits{{640, 380, 410}, 25}, parcel));  // exactly at the limit
  EXPECT_TRUE(parcel_fits(LengthAndSum{{64, 142, 25, 0}}, parcel));
  EXPECT_FALSE(parcel_fits(LengthAndSum{{63, 142, 25, 0}}, parcel));
  RankingContext context{"m1", "inpost", false, parcel};
  DeliveryService chosen{"m1", "inpost", BoxLimits{{10, 10, 10}, 5}, std::nullopt};
  DeliveryService small_box{"m2", "inpost", BoxLimits{{64, 38, 41}, 25}, std::nullopt};  // compared x10
  DeliveryService other{"m3", "dpd", Unlimited{}, std::nullopt};
  EXPECT_EQ(service_rank(context, chosen), 1);
  EXPECT_EQ(service_rank(context, small_box), 0);
  EXPECT_EQ(service_rank(context, other), 2);
  DeliveryService big{"m4", "inpost", BoxLimits{{1000, 1000, 1000}, 10}, std::nullopt};
  context.parcel = Parcel{{1, 1, 1}, 1};
  std::vector<DeliveryService> services{other, small_box, big, chosen};
  sort_services(context, services);
  std::vector<std::string> ids;
  for (auto& s : services) ids.push_back(s.service_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m4", "m2", "m3"}));  // weights 5, 10, 25, then rank 2
}

records::DashboardSettings valid_settings() {
  records::DashboardSettings s;
  for (int d = 1; d <= 7; ++d) s.workHours.push_back({static_cast<std::uint8_t>(d), d < 6, "09:00", "17:00"});
  s.lowStockThreshold = 5;
  s.displayCurrency = "PLN";
  return s;
}

TEST(DashboardSettingsCheck, Rules) {
  EXPECT_TRUE(validate_dashboard_settings(valid_settings()));
  EXPECT_TRUE(validate_dashboard_settings(default_dashboard_settings()));
  auto cases = std::vector<std::function<void(records::DashboardSettings&)>>{
      [](auto& s) { std::rotate(s.workHours.rbegin(), s.workHours.rbegin() + 1, s.workHours.rend()); },
      [](auto& s) { s.workHours.pop_back(); },
      [](auto& s) { s.workHours.push_back(s.workHours.back()); },
      [](auto& s) { s.workHours[0].weekday = 0; },
      [](auto& s) { s.workHours[6].start = "17:00", s.workHours[6].end = "09:00"; },
      [](auto& s) { s.workHours[0].end = "09:00"; },
      [](auto& s) { s.workHours[6].end = "09:00"; },  // a day off with equal times as well
      [](auto& s) { s.workHours[0].start = "9:00"; },
      [](auto& s) { s.workHours[0].start = "09:000"; },
      [](auto& s) { s.workHours[0].start = "09.00"; },
      [](auto& s) { s.workHours[0].end = "24:00"; },
      [](auto& s) { s.workHours[0].end = "17:60"; },
      [](auto& s) { s.lowStockThreshold = 0; },
      [](auto& s) { s.lowStockThreshold = 1000; },
      [](auto& s) { s.displayCurrency = "pln"; },
      [](auto& s) { s.displayCurrency = "JPY"; },
      [](auto& s) { s.monthlyRevenueGoal = Money{0, "PLN"}; },
      [](auto& s) { s.monthlyRevenueGoal = Money{-5, "PLN"}; },
      [](auto& s) { s.monthlyRevenueGoal = Money{100, "JPY"}; },
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto s = valid_settings();
    cases[i](s);
    EXPECT_FALSE(validate_dashboard_settings(s)) << i;
  }
  auto s = valid_settings();
  s.workHours[0].start = "00:00";
  s.workHours[0].end = "23:59";
  s.lowStockThreshold = 999;
  s.monthlyRevenueGoal = Money{1, "EUR"};
  EXPECT_TRUE(validate_dashboard_settings(s));
  s.lowStockThreshold = 1;
  EXPECT_TRUE(validate_dashboard_settings(s));
}

struct Queries : ::testing::Test {
  testing::TempDir dir;
  Db db;
  void SetUp() override {
    db = *open_database_pool(dir.file("vestrano.sqlite3"));
    auto c = get_pooled_connection(db);
    exec(**c, R"(INSERT INTO vestrano_accounts (id) VALUES (1), (2);
      INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'Allegro', 'sklep');
      INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (2, 2, 1, 'erli', 'inny');)");
    auto add_return = [&](int id, int owner, int account, std::string_view refund_state) {
      exec(**c, "INSERT INTO customer_returns (id, owner_id, account_id, reported_at, value_minor, currency, details_json) "
                "VALUES (" + std::to_string(id) + ", " + std::to_string(owner) + ", " + std::to_string(account) +
                ", 'x', 1, 'PLN', json_object('type', 'withdrawal', 'status', 'reported', 'customerName', 'A', "
                "'handledByPlatform', json('false'), 'refund', json_object('state', '" + std::string(refund_state) + "')))");
    };
    add_return(1, 1, 1, "failed");
    add_return(2, 1, 1, "none");
    add_return(3, 1, 1, "none");
    add_return(4, 2, 2, "failed");
    exec(**c, R"(INSERT INTO return_operations (id, owner_id, return_id, kind, state, request_json) VALUES
      (1, 1, 1, 'refund', 'failed', '{}'),
      (2, 1, 2, 'refund', 'failed', '{}'), (3, 1, 2, 'refund', 'done', '{}'),
      (4, 1, 3, 'reject', 'failed', '{}'), (5, 1, 3, 'refund', 'done', '{}');)");
  }
};

TEST_F(Queries, ReturnsNeedingAttentionAndLatestOperations) {
  auto c = get_pooled_connection(db);
  auto list = list_returns_needing_attention(**c, 1).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].return_id, 1);
  EXPECT_EQ(list[0].label, "allegro / sklep");
  EXPECT_EQ(list[1].return_id, 3);
  auto ops = list_latest_return_operations(**c, 1, 3).value();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].operation_id, 4);
  EXPECT_EQ(ops[1].kind, "refund");
  EXPECT_TRUE(list_latest_return_operations(**c, 2, 3).value().empty());  // another owner's return
}

// Received returns the platform accepted whose payment is not paid are
// refreshed by every sync until it is: still paying or not read (waiting, or
// closed without the platform's confirmation) and declined.
TEST_F(Queries, ReceivedReturnsWhosePlatformPaymentIsNotPaidNeedAttention) {
  auto c = get_pooled_connection(db);
  exec(**c, "DELETE FROM return_operations; DELETE FROM customer_returns");
  struct Case {
    int id;
    const char* status;
    const char* payment;  // the platform's refundState, as JSON
    bool received;
    const char* own;      // the seller's refund state, as JSON
    bool needed;
  };
  const Case cases[] = {
      {10, "approved", "\"pending\"", true, "null", true},   {11, "approved", "null", true, "null", true},
      {12, "completed", "\"pending\"", true, "null", true},  {13, "approved", "\"failed\"", true, "null", true},
      {14, "approved", "\"pending\"", true, R"({"settlement":{"amount":{"amountMinor":1,"currency":"PLN"}},"state":"failed"})", true},
      {15, "completed", "\"done\"", true, "null", false},     {16, "completed", "\"pending\"", false, "null", false},
      {17, "rejected", "\"pending\"", true, "null", false},   {18, "completed", "\"pending\"", true, R"({"settlement":{"amount":{"amountMinor":1,"currency":"PLN"}},"state":"done"})", false},
  };
  std::vector<std::int64_t> expected;
  for (const auto& w : cases) {
    exec(**c, fmt::format("INSERT INTO customer_returns (id, owner_id, account_id, reported_at, value_minor, currency,"
                          " details_json) VALUES ({}, 1, 1, 'x', 1, 'PLN', json_object('type', 'withdrawal', 'status',"
                          " '{}', 'customerName', 'A', 'handledByPlatform', json('false'), 'receipt', json('{}'),"
                          " 'refund', json('{}'), 'platformDecision', json_object('kind', 'accepted', 'refundState',"
                          " json('{}'))))",
                          w.id, w.status, w.received ? R"({"items":[]})" : "null", w.own, w.payment));
    if (w.needed) expected.push_back(w.id);
  }
  std::vector<std::int64_t> listed;
  const auto attention = list_returns_needing_attention(**c, 1).value();
  for (const auto& entry : attention) listed.push_back(entry.return_id);
  // Return 14 is listed for its failed refund of the seller's as well: once.
  EXPECT_EQ(listed, expected);
}

TEST_F(Queries, ReplayGivesTheConnectionBackBeforeTheReceiver) {
  std::vector<std::int64_t> seen;
  auto ok = replay_return_operations(db, 1, 2, [&](const std::string& id, const ReturnOperationRow& op) {
    EXPECT_EQ(id, "2");
    EXPECT_EQ(db->idle_connections.size(), 4u);
    seen.push_back(op.operation_id);
  });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(seen, std::vector<std::int64_t>{3});
}

TEST_F(Queries, BundleStocksOfTheOwnerOnly) {
  auto c = get_pooled_connection(db);
  exec(**c, "INSERT INTO warehouse_products (id, owner_id, name, quantity, reserved) VALUES (5, 1, 'P', 7, 2), (6, 2, 'Q', 1, 0)");
  auto rows = load_bundle_product_stocks(**c, 1, {5, 5, 6, 999}).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].quantity, 7);
  EXPECT_EQ(rows[0].reserved, 2);
}

TEST_F(Queries, LabelFilesAndSignedInOwner) {
  std::filesystem::create_directories(dir.path() / "labels" / "13.pdf");
  std::ofstream(dir.path() / "labels" / "12.pdf") << "%PDF";
  EXPECT_TRUE(existing_label_file(dir.path() / "labels", 12).has_value());
  EXPECT_FALSE(existing_label_file(dir.path() / "labels", 13).has_value());  // a directory
  EXPECT_FALSE(existing_label_file(dir.path() / "labels", 14).has_value());
  EXPECT_FALSE(load_signed_in_owner(db).value().has_value());
  {
    auto c = get_pooled_connection(db);
    testing::sign_in(**c, 2);
  }
  EXPECT_EQ(load_signed_in_owner(db).value(), 2);
}

}  // namespace
}  // namespace vestrano::db

#include "db/helpers/product_photo.hpp"

namespace vestrano::db {
namespace {

TEST(ProductPhoto, CopiedUnderANewNameWithTheLowerCaseExtension) {
  testing::TempDir dir;
  auto source = dir.path() / "Zdjęcie.JPG";
  std::ofstream(source) << "jpeg";
  auto copied = copy_warehouse_product_photo(dir.path() / "photos", 7, source);
  ASSERT_TRUE(copied.has_value()) << copied.error().full_text();
  EXPECT_EQ(copied->parent_path(), dir.path() / "photos" / "7");
  EXPECT_EQ(copied->extension(), ".jpg");
  EXPECT_EQ(copied->stem().string().size(), 36u);
  EXPECT_TRUE(std::filesystem::exists(*copied));
  remove_copied_photo(*copied);
  EXPECT_FALSE(std::filesystem::exists(*copied));
}

TEST(ProductPhoto, OtherExtensionsAndFailedCopiesAreRefused) {
  testing::TempDir dir;
  for (auto name : {"a.tiff", "bez_rozszerzenia", "a."}) {
    auto r = copy_warehouse_product_photo(dir.path() / "photos", 7, dir.path() / name);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "err_request_rejected") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "photos"));
  auto missing = copy_warehouse_product_photo(dir.path() / "photos", 7, dir.path() / "brak.png");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "kopiowanie zdjęcia produktu");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "photos" / "7"));
}

TEST(ProductPhoto, AnUploadIsStoredUnderTheKindItsBytesShow) {
  testing::TempDir dir;
  struct Case {
    const char* bytes;
    std::size_t size;
    std::optional<std::string> kind;
  };
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0rest", 8, "jpg"},
      {"\x89PNG\r\n\x1A\n....", 12, "png"},
      {"GIF89a....", 10, "gif"},
      {"RIFF\x10\0\0\0WEBPVP8 ", 16, "webp"},
      {"\0\0\0\x1C" "ftypavif....", 16, "avif"},
      {"<svg xmlns=", 11, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto file = dir.path() / "upload-1.part";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(c.bytes, static_cast<std::streamsize>(c.size));
    EXPECT_EQ(sniff_photo_extension(file), c.kind) << c.bytes;
  }
  EXPECT_EQ(sniff_photo_extension(dir.path() / "brak"), std::nullopt);

  auto upload = dir.path() / "upload-2.part";
  std::ofstream(upload, std::ios::binary) << "\x89PNG\r\n\x1A\n";
  auto copied = copy_warehouse_product_photo(dir.path() / "photos", 7, upload, "png");
  ASSERT_TRUE(copied.has_value()) << copied.error().full_text();
  EXPECT_EQ(copied->extension(), ".png");
}

}  // namespace
}  // namespace vestrano::db
