// Storage usage and clean-up on a generated folder and database.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "db/repository/settings/settings_store.hpp"
#include "db/sqlite.hpp"
#include "storage/storage.hpp"
#include "support.hpp"

namespace vestrano::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using db::testing::exec;
using db::testing::scalar;
using db::testing::text_scalar;

struct Storage : ::testing::Test {
  db::testing::TempDir dir;
  db::testing::CapturedLines captured;
  shell::StorageDirs dirs{dir.path() / "local" / "shipment_labels", dir.path() / "local" / "offer-images",
                          dir.path() / "local" / "warehouse-images", dir.path() / "local" / "logs",
                          dir.path() / "vestrano.sqlite3"};
  db::Db db;
  std::optional<db::PooledConnection> c;
  const Clock::time_point now = Clock::now();

  void SetUp() override {
    auto opened = db::open_database_pool(dirs.database.string());
    ASSERT_TRUE(opened.has_value());
    db = *opened;
    c.emplace(std::move(*db::get_pooled_connection(db)));
    db::testing::sign_in(conn(), 7);
    db::testing::sign_in(conn(), 8);
  }
  db::Connection& conn() { return **c; }

  void file(const fs::path& path, seconds age, std::size_t size = 10) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(size, 'x');
    fs::last_write_time(path, now - age);
  }
  void order(std::int32_t owner, std::int64_t account, int days_ago) {
    auto r = conn().execute(
        "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
        "amount_minor) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', ?3), 'shipped', 'DPD', 'Jan', 'Łódź', 100)",
        {owner, account, "-" + std::to_string(days_ago) + " days"});
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
  }
  StorageCategoryUsage measured(StorageCategory category) {
    auto usage = measure_storage_category(conn(), dirs, 7, category, Clock::now());
    EXPECT_TRUE(usage.has_value()) << usage.error().full_text();
    return usage.value_or(StorageCategoryUsage{});
  }
  static std::vector<std::uint64_t> buckets(const StorageCategoryUsage& usage) {
    std::vector<std::uint64_t> out;
    for (const auto& o : usage.older) out.push_back(o.files);
    return out;
  }
};

TEST_F(Storage, MissingFoldersMeasureAsNothingAndClearWithoutFailing) {
  for (auto category : {StorageCategory::ShipmentLabels, StorageCategory::OfferImages, StorageCategory::WarehouseImages,
                        StorageCategory::DiagnosticLogs}) {
    SCOPED_TRACE(std::string(log_name(category)));
    auto usage = measured(category);
    EXPECT_EQ(usage.files, 0u);
    EXPECT_EQ(usage.bytes, 0u);
    EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{0, 0, 0, 0}));
    EXPECT_EQ(clear_storage_category(conn(), dirs, 7, category, std::nullopt).value(), 0u);
  }
}

TEST_F(Storage, LabelsAreMeasuredByAgeAndClearedFromTheCutoff) {
  file(dirs.shipment_labels / "new.pdf", seconds(0));
  file(dirs.shipment_labels / "OLD.PDF", seconds(2592000 + 60), 20);        // one month and a minute
  file(dirs.shipment_labels / "younger.pdf", seconds(2592000 - 60));        // a minute short of a month
  file(dirs.shipment_labels / "ancient.pdf", seconds(31104000 + 60));       // twelve months
  file(dirs.shipment_labels / "future.pdf", -hours(1));
  file(dirs.shipment_labels / "draft.pdf.tmp", seconds(0));
  file(dirs.shipment_labels / "sub" / "nested.pdf", seconds(0));

  auto usage = measured(StorageCategory::ShipmentLabels);
  EXPECT_EQ(usage.files, 5u);
  EXPECT_EQ(usage.bytes, 60u);
  EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{2, 1, 1, 1}));
  EXPECT_EQ(usage.older[0].bytes, 30u);

  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::ShipmentLabels, age_threshold(1)).value(), 2u);
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "younger.pdf"));
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "future.pdf"));
  EXPECT_FALSE(fs::exists(dirs.shipment_labels / "OLD.PDF"));
  // Without a cutoff the future file goes too; other names stay.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::ShipmentLabels, std::nullopt).value(), 3u);
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "draft.pdf.tmp"));
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "sub" / "nested.pdf"));
}

TEST_F(Storage, OfferPhotosCountOnlyForOffersThatAreGone) {
  file(dirs.offer_images / "17" / "a.jpg", minutes(61));
  file(dirs.offer_images / "17" / "fresh.jpg", minutes(59));
  file(dirs.offer_images / "abc" / "b.jpg", hours(5));
  file(dirs.offer_images / "loose.jpg", hours(5));
  EXPECT_EQ(measured(StorageCategory::OfferImages).files, 1u);
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::OfferImages, std::nullopt).value(), 1u);
  EXPECT_TRUE(fs::exists(dirs.offer_images / "17" / "fresh.jpg"));
  EXPECT_TRUE(fs::exists(dirs.offer_images / "loose.jpg"));
}

TEST_F(Storage, ClearedOfferPhotosAreReleasedFromTheImageStorage) {
  file(dirs.offer_images / "17" / "a.jpg", minutes(61));
  file(dirs.offer_images / "18" / "b.jpg", minutes(61));
  for (auto [path, id] : {std::pair{dirs.offer_images / "17" / "a.jpg", "img-a"},
                          std::pair{dirs.offer_images / "18" / "b.jpg", "img-b"}})
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id,"
                             " kept) VALUES (7, ?1, 10, 1, ?2, ?2, ?3)",
                             {path.string(), id, std::string_view(id) == "img-b" ? 1 : 0})
                    .has_value());
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::OfferImages, std::nullopt).value(), 2u);
  auto queued = db::query_row_list(conn(), "SELECT image_id FROM photo_releases ORDER BY image_id", {},
                                   [](const db::Row& r) { return r.column_text(0); });
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(*queued, std::vector<std::string>{"img-a"});  // b was handed to a platform: kept
}

TEST_F(Storage, OrdersWithAReturnOrAnotherOwnerAreNeverCounted) {
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  auto theirs = db::testing::add_account(conn(), 8, 2, "allegro", "theirs");
  order(7, mine, 31);
  order(7, mine, 200);
  order(7, mine, 1);
  order(8, theirs, 400);
  auto usage = measured(StorageCategory::Orders);
  EXPECT_EQ(usage.files, 3u);
  EXPECT_FALSE(usage.bytes.has_value());
  EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{2, 1, 1, 0}));

  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::Orders, age_threshold(1)).value(), 2u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders WHERE owner_id = 7"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders WHERE owner_id = 8"), 1);
}

TEST_F(Storage, FinishedRecordsOfAnOrderKeepItsUnresolvedSendAndRefuseUnknownKinds) {
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  order(7, mine, 40);
  order(7, mine, 50);
  order(7, mine, 60);
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  exec("INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) "
       "SELECT 7, '[' || id || ',[]]', id, CASE WHEN id = (SELECT min(id) FROM orders) THEN 'pending' ELSE 'done' END, "
       "CASE WHEN id = (SELECT min(id) FROM orders) THEN NULL ELSE '{\"status\":\"success\"}' END FROM orders");
  exec("INSERT INTO shipments (owner_id, order_id, mode, carrier) SELECT 7, max(id), 'manual', 'dpd' FROM orders");

  // Kinds outside the fixed table, and a negative age, delete nothing at all.
  for (int kind : {-1, 4, 200}) EXPECT_FALSE(clean_finished_records(conn(), 7, kind, std::nullopt)) << kind;
  EXPECT_FALSE(clean_finished_records(conn(), 7, 0, -5));
  EXPECT_FALSE(clear_storage_category(conn(), dirs, 7, static_cast<StorageCategory>(42), std::nullopt));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 3);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipments"), 1);

  // Orders: the one with a pending send stays with its operation.
  EXPECT_EQ(clean_finished_records(conn(), 7, 0, 30).value(), 2u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipment_send_operations WHERE state = 'pending'"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipment_send_operations"), 1);
}

// The clean-up of old invoices leaves an order's accepted invoice, and with
// it the link that keeps the order from being invoiced again, while the
// order is there; once the order is cleaned up, its invoice goes too.
TEST_F(Storage, AnOrdersAcceptedInvoiceStaysWhileItsOrderDoes) {
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  order(7, mine, 400);
  order(7, mine, 400);
  order(7, mine, 400);
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  exec("INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
       "private_key_key_id) VALUES (7, '5252248481', x'01', '2030-01-01T00:00:00Z', x'02', 'k')");
  // 1 accepted for the first order, 2 rejected for the second, 3 accepted
  // without an order, 4 pending for the third: all issued 400 days ago.
  for (const char* status : {"accepted", "rejected", "accepted", "pending"})
    exec(fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                     "issue_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, "
                     "status, ksef_number, permanent_storage_date) VALUES (7, 1, 'sales', 'Vat', "
                     "'FV/' || (SELECT count(*) + 1 FROM ksef_invoice), date('now', '-400 days'), '5252248481', "
                     "100, 123, 'PLN', 23, 'online', '{0}', CASE '{0}' WHEN 'accepted' THEN "
                     "'5252248481-20250101-' || (SELECT count(*) + 1 FROM ksef_invoice) END, "
                     "CASE '{0}' WHEN 'accepted' THEN '2025-01-01T00:00:00Z' END)",
                     status));
  exec("INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) SELECT id, 7, '<Faktura/>' FROM ksef_invoice");
  exec("INSERT INTO order_invoices (order_id, owner_id, invoice_id) SELECT o.id, 7, i.id FROM "
       "(SELECT id, row_number() OVER (ORDER BY id) AS n FROM orders) o JOIN "
       "(SELECT id, row_number() OVER (ORDER BY id) AS n FROM ksef_invoice WHERE id IN (1, 2, 4)) i USING (n)");

  EXPECT_EQ(measured(StorageCategory::Invoices).files, 2u);  // the rejected one and the one without an order
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 30).value(), 2u);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(id) FROM (SELECT id FROM ksef_invoice ORDER BY id)"), "1,4");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM ksef_invoice_details WHERE invoice_id = 1"), 1);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(invoice_id) FROM (SELECT invoice_id FROM order_invoices "
                                "ORDER BY invoice_id)"),
            "1,4");
  // A clean-up of everything keeps it as well.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::Invoices, std::nullopt).value(), 0u);

  // The orders' clean-up takes the orders and their links; the accepted
  // invoice is then an old invoice like any other.
  EXPECT_EQ(clean_finished_records(conn(), 7, 0, 30).value(), 3u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_invoices"), 0);
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 30).value(), 1u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM ksef_invoice"), 1);  // the pending one
}

TEST_F(Storage, AutoCleanAgesAreReadByTheNumberRuleAndSavingAppliesThem) {
  EXPECT_EQ(load_storage_auto_cleanup_age(conn(), 0, StorageCategory::ShipmentLabels).value(), 0u);
  struct Case {
    const char* stored;
    std::optional<std::uint32_t> months;
    const char* failure;
  };
  for (const auto& [stored, months, failure] :
       {Case{"12", 12u, ""}, Case{"+03", 3u, ""}, Case{"2", std::nullopt, "Nieobsługiwany wiek auto-czyszczenia: 2 mies."},
        Case{"", std::nullopt, "err_local_database"}, Case{"-1", std::nullopt, "err_local_database"}}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(db::settings::write_computer_setting(conn(), "storage_cleanup_diagnostic_logs", stored).has_value());
    auto age = load_storage_auto_cleanup_age(conn(), 0, StorageCategory::DiagnosticLogs);
    if (months) {
      EXPECT_EQ(age.value(), *months);
    } else {
      ASSERT_FALSE(age.has_value());
      EXPECT_EQ(db::map_db_task_error("settings/storage/auto-load", age.error()), failure);
    }
  }
  exec(conn(), "DELETE FROM app_settings WHERE key = 'storage_cleanup_diagnostic_logs'");

  // A record category's age is the owner's own.
  ASSERT_TRUE(db::settings::write_owner_setting(conn(), 8, "storage_cleanup_orders", "6").has_value());
  EXPECT_EQ(load_storage_auto_cleanup_age(conn(), 7, StorageCategory::Orders).value(), 0u);

  file(dirs.logs / "old.jsonl", hours(24 * 100));
  file(dirs.logs / "new.jsonl", hours(1));
  auto usage = save_storage_auto_cleanup_age(conn(), dirs, 7, StorageCategory::DiagnosticLogs, 3);
  ASSERT_TRUE(usage.has_value()) << usage.error().full_text();
  EXPECT_FALSE(fs::exists(dirs.logs / "old.jsonl"));
  EXPECT_EQ(usage->categories[3].files, 1u);
  EXPECT_EQ(usage->categories.size(), 8u);

  // The start-up clean-up applies the stored ages once more.
  file(dirs.logs / "old2.jsonl", hours(24 * 100));
  ASSERT_TRUE(run_storage_auto_cleanup(db, dirs).has_value());
  EXPECT_FALSE(fs::exists(dirs.logs / "old2.jsonl"));
  auto lines = captured.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[storage] auto-czyszczenie DiagnosticLogs: usunięto 1");
}

}  // namespace
}  // namespace vestrano::storage
