// Storage usage and clean-up on a generated folder and database.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "db/derived_state.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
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

// Fixture shared by the tests below. Each test gets a folder, a database file and a connection of
// its own, so rows and files left by one test never reach the next. Declaration order matters:
// dirs is built from dir, so dir comes first, and c comes after db so that the connection is
// destroyed before the pool handle it came from.
struct Storage : ::testing::Test {
  db::testing::TempDir dir;
  db::testing::CapturedLines captured;
  // Paths only: the fixture creates none of these four folders itself. A test that needs one gets
  // it through file(), and the test of missing folders depends on the others staying absent.
  shell::StorageDirs dirs{dir.path() / "local" / "shipment_labels", dir.path() / "local" / "offer-images",
                          dir.path() / "local" / "warehouse-images", dir.path() / "local" / "logs",
                          dir.path() / "vestrano.sqlite3"};
  db::Db db;
  // Empty until SetUp has opened the pool, because the fixture object is built before there is a
  // database to connect to.
  std::optional<db::PooledConnection> c;
  // Taken once, so all ages given to file() count back from the same instant. Measuring reads the
  // clock again a little later, which is why ages near a limit are set a full minute to either
  // side of it instead of exactly on it.
  const Clock::time_point now = Clock::now();

  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use conn() without
  // checking it.
  void SetUp() override {
    auto opened = db::open_database_pool(dirs.database.string());
    ASSERT_TRUE(opened.has_value());
    db = *opened;
    c.emplace(std::move(*db::get_pooled_connection(db)));
    // Two sellers: 7 is the one whose data is measured and cleared in most tests, 8 is the
    // neighbour whose rows must neither be counted nor deleted.
    db::testing::sign_in(conn(), 7);
    db::testing::sign_in(conn(), 8);
  }
  // Unwraps twice, first the optional and then the pooled handle. Valid only once SetUp has filled
  // c.
  db::Connection& conn() { return **c; }

  // Writes a file of size bytes whose modification time lies age before now. A negative age puts
  // it in the future, as -hours(1) does for future.pdf.
  void file(const fs::path& path, seconds age, std::size_t size = 10) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Were it
    // still open on the next line, its late write could replace the time set there.
    std::ofstream(path) << std::string(size, 'x');
    fs::last_write_time(path, now - age);
  }
  // Adds a shipped order dated days_ago days back. SQLite works out the date from its own 'now' in
  // UTC with a modifier such as "-31 days", the same clock the recounts in SQL use further down.
  void order(std::int32_t owner, std::int64_t account, int days_ago) {
    auto r = conn().execute(
        "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
        "amount_minor) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', ?3), 'shipped', 'DPD', 'Jan', 'Łódź', 100)",
        {owner, account, "-" + std::to_string(days_ago) + " days"});
    // ASSERT leaves only this helper, not the test that called it; the failure is still recorded,
    // with the database's own message.
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
  }
  // Measures one category for seller 7. GoogleTest's ASSERT macros need a function returning void,
  // so a failure is recorded with EXPECT and an empty usage is returned, which lets the caller go
  // on to its own comparisons.
  StorageCategoryUsage measured(StorageCategory category) {
    auto usage = measure_storage_category(conn(), dirs, 7, category, Clock::now());
    EXPECT_TRUE(usage.has_value()) << usage.error().full_text();
    return usage.value_or(StorageCategoryUsage{});
  }
  // File counts of the age groups, youngest limit first: 1, 3, 6 and 12 months, a month being 30
  // days. The groups overlap, since each counts everything older than its limit: a file 13 months
  // old adds one to all four.
  static std::vector<std::uint64_t> buckets(const StorageCategoryUsage& usage) {
    std::vector<std::uint64_t> out;
    for (const auto& o : usage.older) out.push_back(o.files);
    return out;
  }
};

// A folder that was never created is an ordinary state, not an error: measuring gives zeros and
// clearing reports 0 deleted.
TEST_F(Storage, MissingFoldersMeasureAsNothingAndClearWithoutFailing) {
  for (auto category : {StorageCategory::ShipmentLabels, StorageCategory::OfferImages, StorageCategory::WarehouseImages,
                        StorageCategory::DiagnosticLogs}) {
    SCOPED_TRACE(std::string(log_name(category)));
    auto usage = measured(category);
    EXPECT_EQ(usage.files, 0u);
    EXPECT_EQ(usage.bytes, 0u);
    EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{0, 0, 0, 0}));
    // value() throws when the result holds an error, so this line also fails if clearing treats
    // the missing folder as a failure.
    EXPECT_EQ(clear_storage_category(conn(), dirs, 7, category, std::nullopt).value(), 0u);
  }
}

// Labels are the files lying directly in the folder whose name ends in .pdf in either case. Seven
// files are written, of which five count; draft.pdf.tmp has another ending and nested.pdf sits in
// a subfolder.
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
  // OLD.PDF has 20 bytes and the four other counted files 10 each: 20 + 4 * 10 = 60.
  EXPECT_EQ(usage.bytes, 60u);
  // Past one month are OLD.PDF and ancient.pdf, hence 2; past 3, 6 and 12 months only ancient.pdf.
  // The file dated an hour ahead is in the total of 5 but in no age group.
  EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{2, 1, 1, 1}));
  // The bytes of an age group follow its files: 20 for OLD.PDF and 10 for ancient.pdf.
  EXPECT_EQ(usage.older[0].bytes, 30u);

  // The deletion must match the first age group just measured: the same two files go, and
  // younger.pdf, a minute short of the limit, stays.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::ShipmentLabels, age_threshold(1)).value(), 2u);
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "younger.pdf"));
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "future.pdf"));
  EXPECT_FALSE(fs::exists(dirs.shipment_labels / "OLD.PDF"));
  // Without a cutoff the future file goes too; other names stay.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::ShipmentLabels, std::nullopt).value(), 3u);
  // Files that were not counted are not deleted either, even when the whole category is cleared.
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "draft.pdf.tmp"));
  EXPECT_TRUE(fs::exists(dirs.shipment_labels / "sub" / "nested.pdf"));
}

TEST_F(Storage, OfferPhotosCountOnlyForOffersThatAreGone) {
  file(dirs.offer_images / "17" / "a.jpg", minutes(61));
  // Two minutes younger than a.jpg and on the other side of the one-hour limit, which leaves time
  // for photos just written whose offer is not stored yet.
  file(dirs.offer_images / "17" / "fresh.jpg", minutes(59));
  file(dirs.offer_images / "abc" / "b.jpg", hours(5));
  file(dirs.offer_images / "loose.jpg", hours(5));
  EXPECT_EQ(measured(StorageCategory::OfferImages).files, 1u);
  // Even without a cutoff the hour of grace holds: clearing everything takes the one counted file
  // and leaves fresh.jpg.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::OfferImages, std::nullopt).value(), 1u);
  EXPECT_TRUE(fs::exists(dirs.offer_images / "17" / "fresh.jpg"));
  EXPECT_TRUE(fs::exists(dirs.offer_images / "loose.jpg"));
}

TEST_F(Storage, WarehousePhotosOfARunningImportsStagingAreNeverLeftovers) {
  // An import of gigabytes of photos runs for hours: what it staged first is
  // hours old by the time the seller clears the folder.
  const auto staging = dirs.warehouse_images / "7" / "import-0f5c2f1e-8d3b-4b7a-9c1e-2a6d4e8f0b13";
  // All three photos get the same age of three hours, so what separates them is the database
  // alone: a staging row, a product's photo_path, or nothing.
  file(staging / "staged.jpg", hours(3));
  file(dirs.warehouse_images / "7" / "kept.jpg", hours(3));
  file(dirs.warehouse_images / "7" / "loose.jpg", hours(3));
  // The path is stored exactly as the file was written, so the product row can be matched to the
  // file on disk.
  exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, photo_path) VALUES (7, 'Kubek', '{}')",
                           (dirs.warehouse_images / "7" / "kept.jpg").string()));
  // The row leaves running at its default, which counts as an import still at work; the UPDATE
  // further down is what ends it.
  exec(conn(), fmt::format("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES"
                           " ('0f5c2f1e-8d3b-4b7a-9c1e-2a6d4e8f0b13', 7, '{}')",
                           staging.string()));

  // Only loose.jpg: kept.jpg is named by a product and staged.jpg is covered by the running
  // import.
  EXPECT_EQ(measured(StorageCategory::WarehouseImages).files, 1u);
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::WarehouseImages, std::nullopt).value(), 1u);
  EXPECT_TRUE(fs::exists(staging / "staged.jpg"));
  EXPECT_TRUE(fs::exists(dirs.warehouse_images / "7" / "kept.jpg"));
  EXPECT_FALSE(fs::exists(dirs.warehouse_images / "7" / "loose.jpg"));

  // An import that ended without its swap left its folder behind: that goes.
  exec(conn(), "UPDATE warehouse_import_stagings SET running = 0");
  // loose.jpg is already gone, so this 1 is staged.jpg, which became a leftover through the change
  // of the row alone; the file itself was not touched.
  EXPECT_EQ(measured(StorageCategory::WarehouseImages).files, 1u);
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::WarehouseImages, std::nullopt).value(), 1u);
  EXPECT_FALSE(fs::exists(staging / "staged.jpg"));
  EXPECT_TRUE(fs::exists(dirs.warehouse_images / "7" / "kept.jpg"));
}

// Deleting a local photo also has to give up its uploaded copy, unless that copy is marked kept.
// The files are removed in both cases; the difference shows only in the photo_releases queue.
TEST_F(Storage, ClearedOfferPhotosAreReleasedFromTheImageStorage) {
  file(dirs.offer_images / "17" / "a.jpg", minutes(61));
  file(dirs.offer_images / "18" / "b.jpg", minutes(61));
  // One upload row per file, differing in kept: 0 for img-a and 1 for img-b. The id is compared
  // through a string_view so that the text is compared and not the pointers.
  for (auto [path, id] : {std::pair{dirs.offer_images / "17" / "a.jpg", "img-a"},
                          std::pair{dirs.offer_images / "18" / "b.jpg", "img-b"}})
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id,"
                             " kept) VALUES (7, ?1, 10, 1, ?2, ?2, ?3)",
                             {path.string(), id, std::string_view(id) == "img-b" ? 1 : 0})
                    .has_value());
  // Neither 17 nor 18 is a stored offer and both files are over an hour old, so both count as
  // leftovers, whatever kept says.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::OfferImages, std::nullopt).value(), 2u);
  auto queued = db::query_row_list(conn(), "SELECT image_id FROM photo_releases ORDER BY image_id", {},
                                   [](const db::Row& r) { return r.column_text(0); });
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(*queued, std::vector<std::string>{"img-a"});  // b was handed to a platform: kept
}

// The orders of seller 7 are 31, 200 and 1 days old; seller 8 has one of 400 days. That age falls
// in the 12-month group, which nothing of seller 7 reaches, so a count that mixed the sellers
// would show there.
TEST_F(Storage, OrdersWithAReturnOrAnotherOwnerAreNeverCounted) {
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  auto theirs = db::testing::add_account(conn(), 8, 2, "allegro", "theirs");
  order(7, mine, 31);
  order(7, mine, 200);
  order(7, mine, 1);
  order(8, theirs, 400);
  auto usage = measured(StorageCategory::Orders);
  EXPECT_EQ(usage.files, 3u);
  // Database rows have no size of their own on disk, so a record category reports no bytes at all
  // instead of 0.
  EXPECT_FALSE(usage.bytes.has_value());
  // Past 30 days are the orders of 31 and 200 days, past 90 and past 180 only the latter, past 360
  // none.
  EXPECT_EQ(buckets(usage), (std::vector<std::uint64_t>{2, 1, 1, 0}));

  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::Orders, age_threshold(1)).value(), 2u);
  // The order from yesterday is the one left, and the next line shows that seller 8's order of 400
  // days was not touched by seller 7's clean-up.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders WHERE owner_id = 7"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders WHERE owner_id = 8"), 1);
}

// An order whose label sending has not reached the state 'done' must outlive the clean-up, as
// deleting it would lose the record of a send with an unknown result. Requests with an unknown
// kind or a negative age are refused before anything is deleted.
TEST_F(Storage, FinishedRecordsOfAnOrderKeepItsUnresolvedSendAndRefuseUnknownKinds) {
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  // All three orders are older than the 30 days used below, so age cannot be what saves one of
  // them.
  order(7, mine, 40);
  order(7, mine, 50);
  order(7, mine, 60);
  // Takes the place of the imported exec inside this test and prints the failing SQL. ASSERT works
  // here because the lambda returns void; it leaves the lambda, not the test.
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  // One send per order: the order with the lowest id gets a pending one without a result, the two
  // others a finished one with a result.
  exec("INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state, result_json) "
       "SELECT 7, '[' || id || ',[]]', id, CASE WHEN id = (SELECT min(id) FROM orders) THEN 'pending' ELSE 'done' END, "
       "CASE WHEN id = (SELECT min(id) FROM orders) THEN NULL ELSE '{\"status\":\"success\"}' END FROM orders");
  // A shipment on the newest order, so that the checks after the refused calls have a second table
  // in which a stray deletion would show.
  exec("INSERT INTO shipments (owner_id, order_id, mode, carrier) SELECT 7, max(id), 'manual', 'dpd' FROM orders");

  // Kinds outside the fixed table, and a negative age, delete nothing at all.
  for (int kind : {-1, 4, 200}) EXPECT_FALSE(clean_finished_records(conn(), 7, kind, std::nullopt)) << kind;
  // Kind 0 is valid and is the orders kind, so it is the age of -5 days that is refused here.
  EXPECT_FALSE(clean_finished_records(conn(), 7, 0, -5));
  // The cast makes a category that has no enumerator. It has to come back as an error, not fall
  // through to some category's clean-up, the more so as no cutoff is given.
  EXPECT_FALSE(clear_storage_category(conn(), dirs, 7, static_cast<StorageCategory>(42), std::nullopt));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 3);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipments"), 1);

  // Orders: the one with a pending send stays with its operation.
  EXPECT_EQ(clean_finished_records(conn(), 7, 0, 30).value(), 2u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM orders"), 1);
  // Of the three sends the pending one is left. The next line counts all states and also gives 1,
  // so the finished sends went together with their orders.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipment_send_operations WHERE state = 'pending'"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM shipment_send_operations"), 1);
}

// The clean-up of old invoices leaves an order's accepted invoice, and with
// it the link that keeps the order from being invoiced again, while the
// order is there; once the order is cleaned up, its invoice goes too.
TEST_F(Storage, AnOrdersAcceptedInvoiceStaysWhileItsOrderDoes) {
  // Three orders, all 400 days old, so what decides below is the state of the invoices and their
  // links, never the age.
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  order(7, mine, 400);
  order(7, mine, 400);
  order(7, mine, 400);
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  // The first credential in a fresh database gets id 1, which the invoices below refer to as
  // credential_id 1.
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
  // A details row for each invoice, to check later that the details share the fate of their
  // invoice.
  exec("INSERT INTO ksef_invoice_details (invoice_id, owner_id, xml) SELECT id, 7, '<Faktura/>' FROM ksef_invoice");
  // Pairs orders and invoices by rank, not by id: the first order gets invoice 1, the second
  // invoice 2 and the third invoice 4. Invoice 3 is left out and stays without an order.
  exec("INSERT INTO order_invoices (order_id, owner_id, invoice_id) SELECT o.id, 7, i.id FROM "
       "(SELECT id, row_number() OVER (ORDER BY id) AS n FROM orders) o JOIN "
       "(SELECT id, row_number() OVER (ORDER BY id) AS n FROM ksef_invoice WHERE id IN (1, 2, 4)) i USING (n)");

  EXPECT_EQ(measured(StorageCategory::Invoices).files, 2u);  // the rejected one and the one without an order
  // Kind 1 is the invoices. The call deletes exactly the two just measured, invoices 2 and 3.
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 30).value(), 2u);
  // Invoice 1 stays because an order still links it, invoice 4 because it is pending. The inner
  // ORDER BY gives the ids a fixed order before they are joined into one text.
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(id) FROM (SELECT id FROM ksef_invoice ORDER BY id)"), "1,4");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM ksef_invoice_details WHERE invoice_id = 1"), 1);
  // The link of the rejected invoice 2 went with it, while the links of 1 and 4 are still there.
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(invoice_id) FROM (SELECT invoice_id FROM order_invoices "
                                "ORDER BY invoice_id)"),
            "1,4");
  // A clean-up of everything keeps it as well.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::Invoices, std::nullopt).value(), 0u);

  // The orders' clean-up takes the orders and their links; the accepted
  // invoice is then an old invoice like any other.
  EXPECT_EQ(clean_finished_records(conn(), 7, 0, 30).value(), 3u);
  // Deleting the orders also removed their links, and it is this that frees invoice 1: the next
  // clean-up, same kind and same age as before, now takes it.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM order_invoices"), 0);
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 30).value(), 1u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM ksef_invoice"), 1);  // the pending one
}

// A month's next invoice number is proposed from the invoices stored for it,
// so no clean-up takes an invoice of this month or the last: were they gone,
// the numbers they hold would be given again.
TEST_F(Storage, TheInvoicesOfThisMonthAndTheLastStayForTheirNumbers) {
  // The rule tested here goes by calendar month and not by age, and it applies on top of any age
  // asked for. No invoice in this test is linked to an order, so links play no part.
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  exec("INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
       "private_key_key_id) VALUES (7, '5252248481', x'01', '2030-01-01T00:00:00Z', x'02', 'k')");
  // Issued today, on the first day of this month and of the last, the day
  // before that, and 40 days ago; accepted and rejected alike.
  const char* issued[] = {"'now', 'localtime'", "'now', 'localtime', 'start of month'",
                          "'now', 'localtime', 'start of month', '-1 month'",
                          "'now', 'localtime', 'start of month', '-1 month', '-1 days'", "'now', '-400 days'"};
  // Ten invoices: FV/1 to FV/5 accepted and FV/6 to FV/10 rejected, each run going through the
  // five dates in the order listed. 'start of month' comes before '-1 month' because SQLite
  // applies modifiers from left to right: taking a month off 31 March directly would give a day in
  // March again.
  for (const char* status : {"accepted", "rejected"})
    for (const char* day : issued)
      exec(fmt::format("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, "
                       "issue_date, seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, "
                       "status, ksef_number, permanent_storage_date) VALUES (7, 1, 'sales', 'Vat', "
                       "'FV/' || (SELECT count(*) + 1 FROM ksef_invoice), date({1}), '5252248481', 100, 123, 'PLN', "
                       "23, 'online', '{0}', CASE '{0}' WHEN 'accepted' THEN 'KS-' || (SELECT count(*) + 1 FROM "
                       "ksef_invoice) END, CASE '{0}' WHEN 'accepted' THEN '2025-01-01T00:00:00Z' END)",
                       status, day));
  // The invoice numbers still stored, in order of insertion, so a wrong deletion shows by name and
  // not only as a count.
  const auto kept = [&] {
    return text_scalar(conn(), "SELECT group_concat(invoice_number, ' ') FROM (SELECT invoice_number FROM ksef_invoice "
                               "ORDER BY id)");
  };
  // What may go is FV/4 and FV/9, dated the day before last month began, and FV/5 and FV/10, dated
  // 400 days ago.
  EXPECT_EQ(measured(StorageCategory::Invoices).files, 4u);
  // The day before last month began is at most 62 days back, as 30 June is on 31 August, so with a
  // limit of 90 days only FV/5 and FV/10 go, whatever day the test runs on.
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 90).value(), 2u);
  EXPECT_EQ(kept(), "FV/1 FV/2 FV/3 FV/4 FV/6 FV/7 FV/8 FV/9");
  // Without an age limit FV/4 and FV/9 go as well, and the six invoices of this month and the last
  // remain.
  EXPECT_EQ(clear_storage_category(conn(), dirs, 7, StorageCategory::Invoices, std::nullopt).value(), 2u);
  EXPECT_EQ(kept(), "FV/1 FV/2 FV/3 FV/6 FV/7 FV/8");
  EXPECT_EQ(measured(StorageCategory::Invoices).files, 0u);
  // An age of 0 days is accepted, unlike a negative one, and still deletes nothing: the month rule
  // holds by itself.
  EXPECT_EQ(clean_finished_records(conn(), 7, 1, 0).value(), 0u);
}

// The record figures come from counts kept by day and the cut-off day's own
// rows; they must equal the rows counted one by one (the clean-up's own
// selection) after each change of what keeps a row, with rows on both sides
// of every cut-off to the minute, another owner's rows beside them and a
// date that does not read.
TEST_F(Storage, RecordFiguresByAgeEqualTheRowsCountedOneByOneAfterEveryChange) {
  // Rows of both sellers are made in turn in the loop below, so in a fresh database seller 7 gets
  // the odd ids and seller 8 the even ones. The changes further down rely on it: min(id) + 2 is
  // seller 7's second row and min(id) + 4 the third.
  auto mine = db::testing::add_account(conn(), 7, 1, "allegro", "mine");
  auto theirs = db::testing::add_account(conn(), 8, 2, "allegro", "theirs");
  auto run = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  // Rows a minute either side of each age's cut-off, and a few far off.
  std::vector<std::string> ages = {"-1 minutes", "-400 days", "+2 days"};
  // Each entry closes and reopens the SQL quotes, so that one string carries two modifiers: "-30
  // days', '+1 minutes" becomes '-30 days', '+1 minutes' once it is placed between the quotes of
  // the INSERT. The four ages with two sides each give eight entries.
  for (int days : {30, 90, 180, 360})
    for (const char* side : {"+1 minutes", "-1 minutes"}) ages.push_back(fmt::format("-{} days', '{}", days, side));
  // A day either side of the month before this one began (invoices stay from then on).
  for (const char* side : {"+1 days", "-1 days"})
    ages.push_back(fmt::format("localtime', 'start of month', '-1 month', '{}", side));
  // 13 ages for two sellers make 26 orders, and as many shipments and returns.
  for (const auto& age : ages) {
    for (auto [owner, account] : {std::pair{7, mine}, {8, theirs}}) {
      // The shipment is tied to the order just inserted through max(id). The return names no order
      // yet, so at first no order is kept by a return; the changes below make those ties one at a
      // time. Its status is given inside details_json and not as a column.
      run(fmt::format("INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, "
                      "customer_city, amount_minor) VALUES ({0}, {1}, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '{2}'), "
                      "'shipped', 'DPD', 'Jan', 'Łódź', 100);"
                      "INSERT INTO shipments (owner_id, order_id, mode, carrier, created_at) VALUES ({0}, "
                      "(SELECT max(id) FROM orders), 'manual', 'dpd', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '{2}'));"
                      "INSERT INTO customer_returns (owner_id, account_id, reported_at, value_minor, currency, "
                      "details_json) VALUES ({0}, {1}, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '{2}'), 100, 'PLN', "
                      "'{{\"customerName\": \"Jan\", \"handledByPlatform\": 0, \"type\": \"withdrawal\", "
                      "\"status\": \"completed\"}}')",
                      owner, account, age));
    }
  }
  // SQLite's datetime() gives NULL for this text, and a comparison with NULL is never true: the
  // order counts in the total but in no age group. It is the 27th order and seller 7's highest id.
  run("INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
      "amount_minor) VALUES (7, 1, 'nie data', 'shipped', 'DPD', 'Jan', 'Łódź', 100)");
  run("INSERT INTO ksef_credentials (owner_id, nip, certificate_der, certificate_expires_at, private_key_encrypted, "
      "private_key_key_id) VALUES (7, '5252248481', x'01', '2030-01-01T00:00:00Z', x'02', 'k')");
  // One accepted invoice for each order of seller 7 and none for seller 8, whose invoice figures
  // must stay at zero. The number repeats the order's id, 'FV/5' for order 5, which the later
  // change that links invoices to orders joins on. The unreadable order date carries over, so that
  // invoice is dated by its created_at instead.
  run("INSERT INTO ksef_invoice (owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
      "seller_identifier, net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, ksef_number, "
      "permanent_storage_date) SELECT 7, 1, 'sales', 'Vat', 'FV/' || id, substr(ordered_at, 1, 10), '5252248481', "
      "100, 123, 'PLN', 23, 'online', 'accepted', 'KS-' || id, '2025-01-01T00:00:00Z' FROM orders WHERE owner_id = 7");

  // How to count one category the slow way: its table, the SQL for a row's date and the condition
  // under which a row may be cleaned up. The conditions use t for the table and ?1 for the owner.
  struct Category {
    StorageCategory category;
    const char* table;
    const char* date;
    const char* eligible;
    const char* kept_from = nullptr;  // the rows dated from then on stay
  };
  // A second statement of the clean-up's rules, kept apart from the code under test; a change of
  // what keeps a row has to be made here too. The subqueries on returns and sends leave out rows
  // without an order because NOT IN over a list holding a NULL is never true, which would make
  // every order look kept.
  const Category categories[] = {
      {StorageCategory::Orders, "orders", "datetime(t.ordered_at)",
       "t.id NOT IN (SELECT order_id FROM customer_returns WHERE owner_id = ?1 AND order_id IS NOT NULL) AND "
       "t.id NOT IN (SELECT order_id FROM warehouse_order_stock_pending WHERE owner_id = ?1) AND "
       "t.id NOT IN (SELECT order_id FROM shipment_send_operations WHERE owner_id = ?1 AND state <> 'done' AND "
       "order_id IS NOT NULL) AND t.id NOT IN (SELECT order_id FROM v_warehouse_order_stock_unsettled "
       "WHERE owner_id = ?1)"},
      {StorageCategory::Invoices, "ksef_invoice", "COALESCE(datetime(t.issue_date), datetime(t.created_at))",
       "(t.status = 'rejected' OR (t.status = 'accepted' AND "
       "t.id NOT IN (SELECT invoice_id FROM order_invoices WHERE owner_id = ?1)))",
       "date('now', 'localtime', 'start of month', '-1 month')"},
      {StorageCategory::Returns, "customer_returns", "datetime(t.reported_at)", "t.status IN ('completed', 'rejected')"},
      {StorageCategory::Shipments, "shipments", "datetime(t.created_at)", "1"},
  };
  // Compares the measured figures with a plain recount for each category and seller, as five
  // numbers: the total and the four age groups. The argument names the last change made, so a
  // failure tells which step broke the kept counts.
  auto expect_figures = [&](const std::string& after) {
    for (const auto& def : categories) {
      for (std::int32_t owner : {7, 8}) {
        // The clock is read here and again by SQLite in the recount. The two readings differ
        // slightly, which does no harm as the rows sit a full minute from each cut-off.
        auto usage = measure_storage_category(conn(), dirs, owner, def.category, Clock::now());
        ASSERT_TRUE(usage.has_value()) << usage.error().full_text();
        std::vector<std::uint64_t> got{usage->files};
        for (auto n : buckets(*usage)) got.push_back(n);
        std::string eligible = def.eligible;
        // scalar() gets finished SQL text without parameters, so the owner's number is written
        // into it. The search restarts from the beginning each time and ends because the number
        // put in never contains "?1".
        for (auto at = eligible.find("?1"); at != std::string::npos; at = eligible.find("?1"))
          eligible.replace(at, 2, std::to_string(owner));
        // Limits the total as well as the age groups, since this is added before the base query is
        // built. The invoice with the unreadable date has today's created_at as its date and so
        // counts nowhere.
        if (def.kept_from) eligible += fmt::format(" AND {} < {}", def.date, def.kept_from);
        const auto rows = fmt::format("SELECT count(*) FROM {} t WHERE t.owner_id = {} AND {}", def.table, owner, eligible);
        std::vector<std::uint64_t> want{static_cast<std::uint64_t>(scalar(conn(), rows))};
        // The same limits as the measured groups, written in days: 1, 3, 6 and 12 months of 30
        // days. Each count adds one date condition to the base query, so the groups overlap here
        // too.
        for (const char* age : {"-30 days", "-90 days", "-180 days", "-360 days"}) {
          want.push_back(static_cast<std::uint64_t>(
              scalar(conn(), fmt::format("{} AND {} < datetime('now', '{}')", rows, def.date, age))));
        }
        EXPECT_EQ(got, want) << after << ": " << log_name(def.category) << " of " << owner;
      }
    }
    // What the clean-up's deletes take with them (lines, links, shipments'
    // parcels) leaves every other kept state equal to its recount too.
    for (const auto& state : db::derived_state()) {
      // Recounts one kept state from its source rows and returns the places where the two
      // disagree; an empty list means they match.
      auto differences = db::derived_state_differences(conn(), state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      // The message is built only when the check fails, which is when the list has an entry, so
      // front() is not called on an empty list.
      EXPECT_TRUE(differences->empty()) << after << ": " << state.name << ": " << differences->front();
    }
  };
  // Checked before any change, so that a wrong starting count is not blamed on the first change.
  expect_figures("the seed");
  // Each change works on what the earlier ones left, so their order matters. For example, stock
  // runs go to seller 7's orders 3, 9, 15, 21 and 27, and the next step ends the one for 27.
  // Orders with an id of 3 modulo 4 later get an invoice link, so the order deleted with link and
  // run is 15. The last step gives order 27, whose date did not read, a date in 2020, which moves
  // it from no age group into all four.
  const std::pair<const char*, const char*> changes[] = {
      {"a return of an order", "UPDATE customer_returns SET order_id = (SELECT min(id) FROM orders WHERE owner_id = 7) "
                               "WHERE id = (SELECT min(id) FROM customer_returns WHERE owner_id = 7)"},
      {"a second return of it", "UPDATE customer_returns SET order_id = (SELECT min(id) FROM orders WHERE owner_id = 7) "
                                "WHERE id = (SELECT min(id) + 2 FROM customer_returns WHERE owner_id = 7)"},
      {"the first return moved to another order",
       "UPDATE customer_returns SET order_id = (SELECT min(id) + 4 FROM orders WHERE owner_id = 7) "
       "WHERE id = (SELECT min(id) FROM customer_returns WHERE owner_id = 7)"},
      {"a return gone", "DELETE FROM customer_returns WHERE id = (SELECT min(id) + 2 FROM customer_returns "
                        "WHERE owner_id = 7)"},
      {"a return reopened", "UPDATE customer_returns SET details_json = json_set(details_json, '$.status', 'received') "
                            "WHERE id = (SELECT min(id) + 4 FROM customer_returns WHERE owner_id = 7)"},
      {"stock runs pending", "INSERT INTO warehouse_order_stock_pending (owner_id, order_id) SELECT 7, id FROM orders "
                             "WHERE owner_id = 7 AND id % 3 = 0"},
      {"a stock run done", "DELETE FROM warehouse_order_stock_pending WHERE order_id = (SELECT max(order_id) FROM "
                           "warehouse_order_stock_pending)"},
      {"sends begun", "INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, state) SELECT 7, "
                      "'op-' || id, id, 'pending' FROM orders WHERE owner_id = 7 AND id % 4 = 1"},
      {"a send done", "UPDATE shipment_send_operations SET state = 'done', result_json = '{}' WHERE operation_id = "
                      "(SELECT min(operation_id) FROM shipment_send_operations)"},
      {"a send of another seller's order", "INSERT INTO shipment_send_operations (owner_id, operation_id, order_id, "
                                           "state) SELECT 8, 'op-x', min(id), 'pending' FROM orders WHERE owner_id = 7"},
      {"invoices linked to orders", "INSERT INTO order_invoices (order_id, owner_id, invoice_id) SELECT o.id, 7, i.id "
                                    "FROM orders o JOIN ksef_invoice i ON i.invoice_number = 'FV/' || o.id "
                                    "WHERE o.id % 4 = 3"},
      {"invoices rejected and pending", "UPDATE ksef_invoice SET status = 'rejected' WHERE id % 5 = 0;"
                                        "UPDATE ksef_invoice SET status = 'pending' WHERE id % 5 = 1"},
      {"an invoice issued on another day", "UPDATE ksef_invoice SET issue_date = date('now', '-2 years') WHERE id = "
                                           "(SELECT max(id) FROM ksef_invoice)"},
      {"an invoice with its link deleted", "DELETE FROM ksef_invoice WHERE id = (SELECT min(invoice_id) FROM "
                                           "order_invoices)"},
      {"an order with its link, run and shipment deleted",
       "DELETE FROM orders WHERE id = (SELECT max(order_id) FROM order_invoices WHERE order_id IN "
       "(SELECT order_id FROM warehouse_order_stock_pending))"},
      {"a shipment moved in time", "UPDATE shipments SET created_at = '2020-01-01T00:00:00Z' WHERE id = "
                                   "(SELECT min(id) FROM shipments)"},
      {"an order moved in time", "UPDATE orders SET ordered_at = '2020-01-01T00:00:00Z' WHERE id = "
                                 "(SELECT max(id) FROM orders WHERE owner_id = 7 AND id NOT IN (SELECT order_id FROM "
                                 "customer_returns WHERE order_id IS NOT NULL))"},
  };
  // The figures are checked after each single change, as two errors that cancel out would pass a
  // check made only at the end.
  for (const auto& [what, sql] : changes) {
    run(sql);
    expect_figures(what);
  }
  // Stock lines the warehouse lists for the seller's hand, made and settled
  // (each change's check answers 1 once it has done what it is for): a line
  // keeps its order while listed, whichever row's change lists it or ends it.
  struct StockChange {
    const char* what;
    const char* sql;
    // A query that gives 1 once the step has had its effect on the listed lines.
    const char* done;
  };
  // These steps build on each other as well. Lines that took nothing go to orders with an id of 1
  // modulo 3, pieces of a replaced product to those of 2 modulo 3. For seller 7 the marked line is
  // that of order 1, which its cancellation lists again. The line moved is that of order 25, and
  // it goes to order 3. The order item of 3 pieces through OF-M, at one piece each, makes the
  // 'notTaken' line of 3.
  const StockChange stock_changes[] = {
      {"orders on the stock ledger, some with lines that took nothing",
       "INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) SELECT owner_id, id, 'applied' FROM orders;"
       "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name) "
       "SELECT owner_id, id, 1, 1, 'Kubek' FROM orders WHERE id % 3 = 1",
       "SELECT count(DISTINCT order_id) = (SELECT count(*) FROM orders WHERE id % 3 = 1) FROM "
       "v_warehouse_order_stock_unsettled"},
      {"a line marked as set by hand",
       "UPDATE warehouse_order_stock_ledger_unlinked SET held = 1, by_hand = 1, asked = 0, asked_pieces = NULL "
       "WHERE order_id = (SELECT min(order_id) FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = 7)",
       "SELECT NOT EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled WHERE order_id = (SELECT min(order_id) "
       "FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = 7))"},
      {"the marked line's order cancelled",
       "UPDATE warehouse_order_stock_ledger SET state = 'reversed' WHERE order_id = (SELECT min(order_id) FROM "
       "warehouse_order_stock_ledger_unlinked WHERE owner_id = 7)",
       "SELECT kind = 'notGivenBack' FROM v_warehouse_order_stock_unsettled WHERE order_id = (SELECT min(order_id) "
       "FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = 7)"},
      // Pieces of a replaced product that the order no longer takes, which
      // the program settles at a link while no line of the product is one
      // no link settles.
      {"pieces kept of a replaced product",
       "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name, "
       "sku, held, reason, imported_at, through) SELECT owner_id, id, 5, 5, 2, 'Miska', 'M', 0, 'single', '', "
       "'[[\"OF-M\",1]]' FROM orders WHERE id % 3 = 2",
       "SELECT count(DISTINCT order_id) = (SELECT count(*) FROM orders WHERE id % 3 = 2) FROM "
       "v_warehouse_order_stock_unsettled WHERE way = 'program'"},
      {"a set of the product beside them, which no link settles",
       "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name, "
       "sku, held, reason, imported_at) SELECT owner_id, order_id, 5, 6, 1, 'Miska', 'M', 1, 'set', '' FROM "
       "warehouse_order_stock_ledger_replaced WHERE owner_id = 7 AND reason = 'single'",
       "SELECT NOT EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled WHERE owner_id = 7 AND line_product = 5)"},
      {"an order's line through the product's offer",
       "INSERT INTO order_items (order_id, offer_id, offer_name, quantity) SELECT min(order_id), 'OF-M', 'Miska', 3 "
       "FROM warehouse_order_stock_ledger_replaced WHERE owner_id = 7",
       "SELECT count(*) = 1 FROM v_warehouse_order_stock_unsettled WHERE owner_id = 7 AND line_product = 5 "
       "AND kind = 'notTaken' AND quantity = 3"},
      {"a line moved to another order",
       "UPDATE warehouse_order_stock_ledger_unlinked SET order_id = (SELECT min(id) FROM orders WHERE owner_id = 7 "
       "AND id % 3 = 0) WHERE order_id = (SELECT max(order_id) FROM warehouse_order_stock_ledger_unlinked "
       "WHERE owner_id = 7)",
       "SELECT EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled WHERE order_id = (SELECT min(id) FROM orders "
       "WHERE owner_id = 7 AND id % 3 = 0))"},
      {"the moved line gone",
       "DELETE FROM warehouse_order_stock_ledger_unlinked WHERE order_id = (SELECT min(id) FROM orders "
       "WHERE owner_id = 7 AND id % 3 = 0)",
       "SELECT NOT EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled WHERE order_id = (SELECT min(id) FROM "
       "orders WHERE owner_id = 7 AND id % 3 = 0))"},
      {"a ledger row gone with its lines",
       "DELETE FROM warehouse_order_stock_ledger WHERE order_id = (SELECT min(order_id) FROM "
       "warehouse_order_stock_ledger_unlinked WHERE owner_id = 8)",
       "SELECT count(*) = 0 FROM warehouse_order_stock_ledger_unlinked WHERE order_id NOT IN (SELECT order_id FROM "
       "warehouse_order_stock_ledger)"},
  };
  // The proof comes before the comparison, so a step that did nothing is reported under its own
  // name.
  for (const auto& change : stock_changes) {
    run(change.sql);
    EXPECT_EQ(scalar(conn(), change.done), 1) << change.what;
    expect_figures(change.what);
  }
  // Remembered before the clean-ups, to be compared with what is listed after them.
  const auto listed = scalar(conn(), "SELECT count(DISTINCT order_id) FROM v_warehouse_order_stock_unsettled "
                                     "WHERE owner_id = 7");
  // Makes sure the last comparison has something to lose: with no listed orders it would hold even
  // if the clean-up deleted everything.
  ASSERT_GT(listed, 3);
  // The clean-up itself, by age and then whole.
  for (auto category : {StorageCategory::Orders, StorageCategory::Invoices, StorageCategory::Returns,
                        StorageCategory::Shipments}) {
    // Orders go first here, so the figures of the other categories are checked after rows tied to
    // an order may have gone with it.
    ASSERT_TRUE(clear_storage_category(conn(), dirs, 7, category, age_threshold(3)).has_value());
    expect_figures(fmt::format("the clean-up of {} older than 3 months", log_name(category)));
  }
  // Another sequence than above: returns go before orders, so an order held only by a finished
  // return is free when its turn comes, and orders go before invoices, so an accepted invoice has
  // lost its link by then.
  for (auto category : {StorageCategory::Shipments, StorageCategory::Returns, StorageCategory::Orders,
                        StorageCategory::Invoices}) {
    ASSERT_TRUE(clear_storage_category(conn(), dirs, 7, category, std::nullopt).has_value());
    expect_figures(fmt::format("the clean-up of every {}", log_name(category)));
  }
  // The listed orders stayed, their lines with them.
  EXPECT_EQ(scalar(conn(), "SELECT count(DISTINCT u.order_id) FROM v_warehouse_order_stock_unsettled u "
                           "JOIN orders o ON o.id = u.order_id WHERE u.owner_id = 7"),
            listed);
}

// An old order whose stock an import left for the seller's hand: 2 pieces
// taken off a product that an import then replaced, and the order cancelled
// while its offer links no product, so its line says the pieces were not
// given back. The clean-up by age and the clean-up of everything leave it,
// listed as before, and no figure counts it; once its line leaves the list,
// by each way a line can, the order counts and goes like any other. The
// figures and every kept state equal their recounts at each step.
TEST_F(Storage, AnOrderWhoseStockLinesWaitForTheSellersHandStaysUntilTheyLeaveTheList) {
  namespace wh = db::warehouse;
  auto run = [&](const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; };
  // The check of the kept states alone; the order figures are compared with fixed numbers in this
  // test, not with a recount.
  auto expect_recounts = [&](const std::string& after) {
    for (const auto& state : db::derived_state()) {
      auto differences = db::derived_state_differences(conn(), state);
      ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
      EXPECT_TRUE(differences->empty()) << after << ": " << state.name << ": " << differences->front();
    }
  };
  // The ids one scenario needs later: the seller, the offer, the product the import made and the
  // order at stake.
  struct Seller {
    std::int32_t owner;
    std::int64_t offer, imported, order;
  };
  // The orders shown to the seller as having unsettled stock lines. The lambda returns a value, so
  // a failed load is recorded with EXPECT and gives an empty list.
  auto listed_orders = [&](std::int32_t owner) {
    std::vector<std::int64_t> ids;
    auto listed = wh::load_unlinked_orders(conn(), owner);
    EXPECT_TRUE(listed.has_value()) << listed.error().full_text();
    if (listed)
      for (const auto& o : listed->orders) ids.push_back(o.orderId);
    return ids;
  };
  // The total of orders that may be cleaned up, then the four age groups. On a failed measurement
  // the result has a single element, which cannot equal the five expected, so the caller's check
  // fails too.
  auto figures = [&](std::int32_t owner) {
    auto usage = measure_storage_category(conn(), dirs, owner, StorageCategory::Orders, Clock::now());
    EXPECT_TRUE(usage.has_value()) << usage.error().full_text();
    std::vector<std::uint64_t> got{usage ? usage->files : 0};
    if (usage)
      for (auto n : buckets(*usage)) got.push_back(n);
    return got;
  };
  // Counts every stored order of the seller, including those the clean-up must leave, so it can be
  // 1 while figures() shows zeros.
  auto orders_of = [&](std::int32_t owner) {
    return scalar(conn(), fmt::format("SELECT count(*) FROM orders WHERE owner_id = {}", owner));
  };
  // Builds the whole situation for a new seller. The sequence is what creates the unsettled line:
  // the stock is taken from the mug, the import then replaces the mug, and the cancellation comes
  // last. Cancelled before the import, the order would still have had a linked product to give its
  // pieces back to.
  const auto unsettled = [&](std::int32_t owner) {
    Seller seller{owner, 0, 0, 0};
    db::testing::sign_in(conn(), owner);
    const auto account = db::testing::add_account(conn(), owner, owner, "allegro", fmt::format("sklep-{}", owner));
    EXPECT_TRUE(wh::save_warehouse_sync_mode(conn(), owner, records::StockSyncMode::OnOrders));
    // Starts with 10 pieces; the order takes 2 of them, which is why the imported file below
    // states 8.
    auto mug = wh::create_warehouse_product(conn(), owner, {"Kubek", "K", std::nullopt, 10, std::nullopt}, std::nullopt);
    EXPECT_TRUE(mug.has_value());
    run(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                    " VALUES ({}, {}, 'O1', 'Kubek', '', 'active', 1000, 0)",
                    owner, account));
    seller.offer = conn().last_insert_rowid();
    EXPECT_TRUE(wh::save_warehouse_offer_products(conn(), owner, {seller.offer, {mug.value_or(0)}}));
    // The order at stake, and one beside it that nothing keeps.
    for (const char* external : {"Z1", "Z2"}) {
      run(fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
                      "customer_name, customer_city, amount_minor) VALUES ({}, {}, '{}', strftime('%Y-%m-%dT%H:%M:%SZ',"
                      " 'now', '-400 days'), 'to-ship', 'DPD', 'Jan', 'Łódź', 100)",
                      owner, account, external));
      // Read directly after the insert, since any later insert changes the last row id. Only the
      // first pass stores it, so seller.order is Z1 and not Z2.
      if (seller.order == 0) seller.order = conn().last_insert_rowid();
    }
    // Only Z1 gets a line. Z2 has nothing to take from stock, so nothing ever holds it back.
    run(fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity) VALUES ({}, 'O1', 'Kubek', 2)",
                    seller.order));
    EXPECT_TRUE(wh::apply_order_stock_sync(conn(), owner));
    // A catalogue with one product under the same SKU, holding the 8 pieces left after the order.
    // It names no offer, so after the import offer O1 is linked to no product.
    const std::string file = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,)"
                             R"("name":"Kubek z pliku","sku":"K","ean":null,"quantity":8,"lowStockThreshold":0,)"
                             R"("syncStock":true}],"yards":[]})";
    auto imported = wh::import_warehouse_backup(conn(), owner, dir.path() / "warehouse-images",
                                                db::warehouse::BackupSource{-1, file}, file.size());
    EXPECT_TRUE(imported.has_value()) << imported.error().full_text();
    // The import replaced the mug, so the seller has one product row and its id is the new one.
    seller.imported = scalar(conn(), fmt::format("SELECT id FROM warehouse_products WHERE owner_id = {}", owner));
    // The cancellation alone changes only the status; the sync after it tries to give the 2 pieces
    // back, finds no linked product and leaves the line for the seller.
    run(fmt::format("UPDATE orders SET status = 'cancelled' WHERE id = {}", seller.order));
    EXPECT_TRUE(wh::apply_order_stock_sync(conn(), owner));
    return seller;
  };
  // One way in which a line can leave the list, with the name shown when its run fails.
  struct Way {
    const char* name;
    std::function<void(const Seller&)> settle;
  };
  // Each way gets a seller of its own, so none of them starts from stock or orders that another
  // has already settled.
  const Way ways[] = {
      {"the seller's mark that the stock was set by hand",
       [&](const Seller& s) {
         auto listed = wh::load_unlinked_orders(conn(), s.owner);
         ASSERT_TRUE(listed.has_value());
         // ASSERT, because the next line reads the first order and must not do so on an empty
         // list.
         ASSERT_EQ(listed->orders.size(), 1u);
         const auto& line = listed->orders[0].lines.at(0);
         // A line has no single id here: it is named by its order, offer, product and kind, taken
         // from the list as the seller would see it.
         auto marked = wh::mark_unsettled_line(conn(), s.owner, {s.order, line.offerId, line.productId, line.kind});
         ASSERT_TRUE(marked.has_value()) << marked.error().full_text();
         EXPECT_TRUE(marked->marked);
       }},
      {"the program's settling once the offer links the product that stands for it",
       [&](const Seller& s) {
         ASSERT_TRUE(wh::save_warehouse_offer_products(conn(), s.owner, {s.offer, {s.imported}}));
         // 8 pieces from the file plus the 2 given back at the moment of linking. The 2 come back
         // to the product that replaced the mug, not to the mug.
         EXPECT_EQ(scalar(conn(), fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", s.imported)), 10);
       }},
      {"the cancellation undone, which takes nothing again",
       [&](const Seller& s) {
         // The 2 pieces were never given back, so the order, active again, already has what it
         // needs and its line has no reason to stay listed.
         run(fmt::format("UPDATE orders SET status = 'to-ship' WHERE id = {}", s.order));
         ASSERT_TRUE(wh::apply_order_stock_sync(conn(), s.owner));
       }},
  };
  // Raised before each use, so the sellers are 21, 22 and 23, clear of sellers 7 and 8 from the
  // fixture.
  std::int32_t owner = 20;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const auto seller = unsettled(++owner);
    ASSERT_EQ(listed_orders(owner), std::vector<std::int64_t>{seller.order});
    expect_recounts("the order listed");
    // This is Z2. At 400 days it is past the longest limit of 360, so it appears in the total and
    // in each of the four groups; Z1 is equally old but appears nowhere.
    EXPECT_EQ(figures(owner), (std::vector<std::uint64_t>{1, 1, 1, 1, 1})) << "the order beside it alone";

    // Takes Z2 and leaves Z1. value_or(99) turns an error into a number that cannot match, so the
    // test reports it and goes on instead of ending in an exception.
    EXPECT_EQ(clean_finished_records(conn(), owner, 0, 30).value_or(99), 1u);
    expect_recounts("the clean-up by age");
    EXPECT_EQ(clear_storage_category(conn(), dirs, owner, StorageCategory::Orders, std::nullopt).value_or(99), 0u);
    expect_recounts("the clean-up of everything");
    // Stored but not counted: the order is still there, while the figures two lines down are all
    // zero.
    EXPECT_EQ(orders_of(owner), 1);
    EXPECT_EQ(listed_orders(owner), std::vector<std::int64_t>{seller.order}) << "still listed, with its line";
    EXPECT_EQ(figures(owner), (std::vector<std::uint64_t>{0, 0, 0, 0, 0}));

    way.settle(seller);
    EXPECT_TRUE(listed_orders(owner).empty());
    expect_recounts("the line settled");
    // Now it is Z1 that counts, with the same age as Z2 had. Nothing about the order's date
    // changed, only its line left the list.
    EXPECT_EQ(figures(owner), (std::vector<std::uint64_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(clear_storage_category(conn(), dirs, owner, StorageCategory::Orders, age_threshold(1)).value_or(99), 1u);
    EXPECT_EQ(orders_of(owner), 0);
    // The order's stock ledger row must go with it, or it would stay behind for an order that no
    // longer exists.
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger WHERE owner_id = {}", owner)), 0);
    expect_recounts("the order removed");
  }
}

// Covers the path of an automatic age: how the stored text is read, whose setting applies, that
// saving an age cleans up at once and that the start-up run applies it again.
TEST_F(Storage, AutoCleanAgesAreReadByTheNumberRuleAndSavingAppliesThem) {
  // Nothing is stored yet, and a missing setting reads as 0, not as an error.
  EXPECT_EQ(load_storage_auto_cleanup_age(conn(), 0, StorageCategory::ShipmentLabels).value(), 0u);
  // A stored text and its expected outcome: either a number of months, or no number and the
  // message shown for the failure.
  struct Case {
    const char* stored;
    std::optional<std::uint32_t> months;
    const char* failure;
  };
  // "+03" reads as 3, so a plus sign and leading zeros are allowed. "2" is a proper number but not
  // an age on offer, and gets a message naming it. The empty text and "-1" are not valid numbers
  // here and end in the general database error.
  for (const auto& [stored, months, failure] :
       {Case{"12", 12u, ""}, Case{"+03", 3u, ""}, Case{"2", std::nullopt, "Nieobsługiwany wiek auto-czyszczenia: 2 mies."},
        Case{"", std::nullopt, "err_local_database"}, Case{"-1", std::nullopt, "err_local_database"}}) {
    SCOPED_TRACE(stored);
    // Stored without an owner, as the age for the logs belongs to the computer and not to a
    // seller.
    ASSERT_TRUE(db::settings::write_computer_setting(conn(), "storage_cleanup_diagnostic_logs", stored).has_value());
    auto age = load_storage_auto_cleanup_age(conn(), 0, StorageCategory::DiagnosticLogs);
    if (months) {
      EXPECT_EQ(age.value(), *months);
    } else {
      ASSERT_FALSE(age.has_value());
      EXPECT_EQ(db::map_db_task_error("settings/storage/auto-load", age.error()), failure);
    }
  }
  // The loop's last value was "-1", which does not read; removing it lets the saving below start
  // from no setting.
  exec(conn(), "DELETE FROM app_settings WHERE key = 'storage_cleanup_diagnostic_logs'");

  // A record category's age is the owner's own.
  ASSERT_TRUE(db::settings::write_owner_setting(conn(), 8, "storage_cleanup_orders", "6").has_value());
  // Seller 8 has just stored 6 months for orders, yet seller 7 still gets 0.
  EXPECT_EQ(load_storage_auto_cleanup_age(conn(), 7, StorageCategory::Orders).value(), 0u);

  // 100 days is past the 3 months saved below, which are 90 days.
  file(dirs.logs / "old.jsonl", hours(24 * 100));
  file(dirs.logs / "new.jsonl", hours(1));
  // Saving stores the age, applies it immediately and returns the usage measured afterwards, so
  // the caller can show new figures without asking again.
  auto usage = save_storage_auto_cleanup_age(conn(), dirs, 7, StorageCategory::DiagnosticLogs, 3);
  ASSERT_TRUE(usage.has_value()) << usage.error().full_text();
  EXPECT_FALSE(fs::exists(dirs.logs / "old.jsonl"));
  // Position 3 is the diagnostic logs, and the one file left there is new.jsonl.
  EXPECT_EQ(usage->categories[3].files, 1u);
  EXPECT_EQ(usage->categories.size(), 8u);

  // The start-up clean-up applies the stored ages once more.
  file(dirs.logs / "old2.jsonl", hours(24 * 100));
  // Works from the pool and not from the fixture's connection, as at program start, so the age it
  // applies has to come from the database.
  ASSERT_TRUE(run_storage_auto_cleanup(db, dirs).has_value());
  EXPECT_FALSE(fs::exists(dirs.logs / "old2.jsonl"));
  auto lines = captured.take();
  // back() on an empty list is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(lines.empty());
  // The number is that of this run alone: old2.jsonl, and not old.jsonl, which saving the age had
  // already removed.
  EXPECT_EQ(lines.back(), "[storage] auto-czyszczenie DiagnosticLogs: usunięto 1");
}

}  // namespace
}  // namespace vestrano::storage
