// Restoring a backup: the checks of the sealed archive, the prepared copy in
// "pending", the carry-over from the live database (computer settings, KSeF
// data, other owners' rows), and the download of a server backup.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/restore_swap.hpp"
#include "backup/archive.hpp"
#include "backup/archive_files.hpp"
#include "backup/restore.hpp"
#include "backup/sealed.hpp"
#include "backup/server_backups.hpp"
#include "core/disk_room.hpp"
#include "core/ids.hpp"
#include "db/derived_state.hpp"
#include "db/hooks.hpp"
#include "db/migrations/migrations.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/rows_of_every_kind.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/full_disk.hpp"
#include "server/jws.hpp"
#include "server/vendor_fixture.hpp"
#include "storage/storage.hpp"

namespace vestrano::backup {
namespace {

namespace fs = std::filesystem;

using namespace testing;

void write_zip(const fs::path& target, const Entries& entries) {
  int error = 0;
  zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  std::deque<std::string> kept;  // the buffers live until zip_close below
  for (const auto& [name, data] : entries) {
    const std::string* copy = &kept.emplace_back(data);
    zip_source_t* source = zip_source_buffer(z, copy->data(), copy->size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

struct Restore : vestrano::testing::VendorFixture {
  fs::path root = fs::temp_directory_path() / ("vestrano-restore-" + new_uuid_v4());
  shell::BackupDirs dirs = shell::backup_dirs_of(shell::AppPaths{root, root / "local"});
  fs::path pending = dirs.backup_restore / "pending";
  db::Db db;

  void SetUp() override {
    fs::create_directories(root);
    auto opened = db::open_database_pool(dirs.database.string());
    ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
    db = *opened;
    sql({"INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test'), (8, 'b@example.test')",
         "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7'), ('label_printer', 'Zebra')",
         "INSERT INTO recent_login_emails (email, last_used_at) VALUES ('a@example.test', '2026-01-01T00:00:00.000Z')",
         "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES "
         "(1, 7, 1, 'allegro', 'mine'), (2, 8, 2, 'allegro', 'theirs')",
         "INSERT INTO owner_settings (owner_id, key, value) VALUES (7, 'k', 'mine'), (8, 'k', 'theirs')",
         "INSERT INTO invoice_sellers (owner_id, nip, name, street, postal_code, city) VALUES "
         "(7, '5260250274', 'Sklep', 'Prosta 1', '00-001', 'Warszawa')"});
    add_order(10, 7, 1, "A-10");
    add_order(20, 8, 2, "B-20");
    put(dirs.shipment_labels / "a.pdf", "label a");
  }
  ~Restore() override { fs::remove_all(root); }

  void sql(std::initializer_list<std::string_view> statements) {
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    for (auto s : statements) {
      auto r = (*conn)->execute(s);
      ASSERT_TRUE(r.has_value()) << s << ": " << r.error().full_text();
    }
  }
  void script(const std::string& text) {
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    auto r = (*conn)->execute_batch(text);
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
  }
  void add_order(int id, int owner, int account, const std::string& external) {
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    auto r = (*conn)->execute(
        "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
        "customer_city, amount_minor) VALUES (?1, ?2, ?3, ?4, '2026-01-01T10:00:00.000Z', 'to-ship', 'InPost', "
        "'Jan', 'Łódź', 100)",
        {id, owner, account, external});
    ASSERT_TRUE(r.has_value()) << r.error().full_text();
  }

  SealVerifier verifier() {
    return [settings = ctx->settings](std::string_view seal, std::int64_t owner) {
      return server::verify_backup_seal(settings, seal, owner);
    };
  }

  fs::path make_backup() {
    sign_in(7);
    const fs::path target = root / ("backup-" + new_uuid_v4() + ".zip");
    auto sealed = run(create_sealed_backup(*ctx, rt, db, dirs, 7, "1.2.21", target));
    EXPECT_TRUE(sealed.has_value()) << sealed.error().full_text();
    return target;
  }

  // A seal from the fake server over exactly these manifest bytes.
  std::string seal_of(const std::string& manifest) {
    server::ServerRequest request{"POST", "/backups/seal",
                                  nlohmann::ordered_json{{"manifestSha256", server::sha256_hex(manifest)}}};
    auto reply = run(server::send_server_request_expect_success(*ctx, std::move(request)));
    EXPECT_TRUE(reply.has_value());
    return (*reply)["seal"].get<std::string>();
  }

  std::string prepare(const fs::path& archive) {
    auto ok = prepare_backup_restore(dirs, 7, archive, verifier());
    return ok ? "ok" : db::map_db_task_error("settings/backup/restore-file", ok.error());
  }

  // An archive of the database file `snapshot` at schema `version`, with
  // its manifest sealed as the server seals one.
  fs::path archive_of(const fs::path& snapshot, int version) {
    const std::string bytes = read_file(snapshot);
    BackupManifest manifest;
    manifest.ownerId = 7;
    manifest.appVersion = "1.2.20";
    manifest.createdAt = "2026-11-01T10:00:00+00:00";
    manifest.schemaVersion = version;
    manifest.files.push_back(BackupEntry{"vestrano.sqlite3", bytes.size(), server::sha256_hex(bytes)});
    auto manifest_text = nlohmann::ordered_json::parse(json::write_text(manifest)).dump(2);
    const fs::path archive = root / ("release-" + new_uuid_v4() + ".zip");
    write_zip(archive, {{"manifest.json", manifest_text}, {"seal.jws", seal_of(manifest_text)}, {"vestrano.sqlite3", bytes}});
    return archive;
  }

  std::int64_t count(const fs::path& database, std::string_view query) {
    auto conn = db::Connection::open(database.string(), SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn.has_value());
    return db::query_one_row(**conn, query, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  std::string text(const fs::path& database, std::string_view query) {
    auto conn = db::Connection::open(database.string(), SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn.has_value());
    return db::query_one_row(**conn, query, {}, [](const db::Row& r) { return r.column_text(0); }).value();
  }
};

TEST_F(Restore, PreparesACopyOfTheBackupWithThisComputersAndOtherOwnersData) {
  sql({"INSERT INTO order_items (id, order_id, offer_id, offer_name) VALUES (1, 10, 'o', 'mine'), (2, 20, 'o', 'theirs')"});
  const fs::path archive = make_backup();
  // After the backup: the owner's own change (lost by restoring), another
  // owner's new order and KSeF seller (kept), a new computer setting (kept).
  add_order(11, 7, 1, "A-11");
  add_order(21, 8, 2, "B-21");
  sql({"INSERT INTO order_items (id, order_id, offer_id, offer_name) VALUES (3, 21, 'o', 'theirs later'), "
       "(4, 11, 'o', 'mine later')",
       "UPDATE app_settings SET value = 'Brother' WHERE key = 'label_printer'",
       "INSERT INTO invoice_sellers (owner_id, nip, name, street, postal_code, city) VALUES "
       "(8, '7740001454', 'Inny', 'Krzywa 2', '00-002', 'Kraków')",
       "UPDATE owner_settings SET value = 'changed' WHERE owner_id = 7"});
  const std::string live_before = read_file(dirs.database);

  auto info = inspect_backup_file(dirs, 7, archive, verifier());
  ASSERT_TRUE(info.has_value()) << info.error().full_text();
  EXPECT_EQ(info->path, archive.string());
  EXPECT_EQ(info->appVersion, "1.2.21");
  EXPECT_EQ(info->size, fs::file_size(archive));

  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_TRUE(fs::exists(pending / "ready"));
  EXPECT_EQ(read_file(pending / "owner"), "7");
  EXPECT_EQ(read_file(pending / "shipment_labels" / "a.pdf"), "label a");
  // One self-contained file.
  EXPECT_FALSE(fs::exists(restored.string() + "-wal"));
  EXPECT_FALSE(fs::exists(restored.string() + "-journal"));
  EXPECT_EQ(text(restored, "PRAGMA journal_mode"), "delete");

  EXPECT_EQ(text(restored, "SELECT group_concat(id) FROM (SELECT id FROM orders WHERE owner_id = 7 ORDER BY id)"), "10");
  EXPECT_EQ(text(restored, "SELECT group_concat(id) FROM (SELECT id FROM orders WHERE owner_id = 8 ORDER BY id)"), "20,21");
  // Rows without an owner column follow their owner's rows.
  EXPECT_EQ(text(restored, "SELECT group_concat(offer_name, '|') FROM (SELECT offer_name FROM order_items ORDER BY id)"),
            "mine|theirs|theirs later");
  EXPECT_EQ(text(restored, "SELECT value FROM owner_settings WHERE owner_id = 7"), "mine");
  EXPECT_EQ(text(restored, "SELECT value FROM owner_settings WHERE owner_id = 8"), "theirs");
  EXPECT_EQ(text(restored, "SELECT value FROM app_settings WHERE key = 'label_printer'"), "Brother");
  EXPECT_EQ(count(restored, "SELECT count(*) FROM invoice_sellers"), 2);
  EXPECT_EQ(count(restored, "SELECT count(*) FROM recent_login_emails"), 1);
  EXPECT_EQ(count(restored, "SELECT count(*) FROM accounts"), 2);
  // The search index follows the carried rows.
  EXPECT_EQ(count(restored, "SELECT count(*) FROM orders_fts"), count(restored, "SELECT count(*) FROM orders"));
  EXPECT_EQ(count(restored, "SELECT count(*) FROM pragma_foreign_key_check"), 0);

  // The live database and the picked archive are untouched.
  EXPECT_EQ(read_file(dirs.database), live_before);
  EXPECT_TRUE(fs::exists(archive));

  // A second prepare replaces the first.
  put(pending / "stray", "x");
  ASSERT_EQ(prepare(archive), "ok");
  EXPECT_FALSE(fs::exists(pending / "stray"));
}

// Every entry of the kept state in `database` equals its recount.
void expect_recounts(const fs::path& database, const std::string& after) {
  auto conn = db::Connection::open(database.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(conn.has_value());
  for (const auto& state : db::derived_state()) {
    auto differences = db::derived_state_differences(**conn, state);
    ASSERT_TRUE(differences.has_value()) << state.name << ": " << differences.error().full_text();
    std::string text;
    for (const auto& d : *differences) text += "\n  " + d;
    EXPECT_TRUE(differences->empty()) << after << ": " << state.name << text;
  }
}

// An order invoiced after the backup was taken: its invoice, carried from
// the live database, stays the order's through restores that lack the
// order. Its link waits under the order's account and external id, keeps the
// accepted invoice from the records clean-up (which takes an unlinked one of
// the same age), goes through a second restore, and is made when the orders
// sync stores the order again, so that a second invoice for it is refused.
// An account connected after the backup was taken is absent from the
// restored data: its row comes over bare and disconnected, and the seller
// connecting the same account again (under a new integration) takes it over.
struct InvoiceLinkCase {
  const char* name;
  bool order_in_backup;
  int restores;
  bool account_in_backup = true;
  friend void PrintTo(const InvoiceLinkCase& c, std::ostream* out) { *out << c.name; }
};

class RestoredInvoiceLinks : public Restore, public ::testing::WithParamInterface<InvoiceLinkCase> {};

TEST_P(RestoredInvoiceLinks, TheOrdersInvoiceStaysItsOwnAndNoSecondOneIsIssued) {
  const auto& param = GetParam();
  sql({"INSERT INTO ksef_credentials (id, owner_id, nip, certificate_der, certificate_expires_at, "
       "private_key_encrypted, private_key_key_id) VALUES (1, 7, '5260250274', x'01', '2030-01-01T00:00:00Z', x'02', "
       "'k')"});
  const int account = param.account_in_backup ? 1 : 3;
  if (param.order_in_backup) add_order(11, 7, account, "A-11");
  const fs::path archive = make_backup();
  if (!param.account_in_backup)
    sql({"INSERT INTO accounts (id, owner_id, integration_id, platform, account, external_account_id, access_token) "
         "VALUES (3, 7, 3, 'allegro', 'later', 'ext-later', 'token')"});
  if (!param.order_in_backup) add_order(11, 7, account, "A-11");
  // The order's accepted invoice and another one no order holds, both old
  // enough for the clean-up.
  sql({"INSERT INTO ksef_invoice (id, owner_id, credential_id, subject, invoice_type, invoice_number, issue_date, "
       "net_minor, gross_minor, currency, vat_minor, invoicing_mode, status, ksef_number, permanent_storage_date) "
       "VALUES (500, 7, 1, 'sales', 'Vat', 'FV/1/01/2020', '2020-01-15', 100, 123, 'PLN', 23, 'online', 'accepted', "
       "'KS-500', '2030-01-01'), (501, 7, 1, 'sales', 'Vat', 'FV/2/01/2020', '2020-01-15', 100, 123, 'PLN', 23, "
       "'online', 'accepted', 'KS-501', '2030-01-01')",
       "INSERT INTO order_invoices (order_id, owner_id, invoice_id) VALUES (11, 7, 500)"});

  for (int i = 0; i < param.restores; ++i) {
    ASSERT_EQ(prepare(archive), "ok");
    db = {};
    auto swapped = app::apply_pending_backup_restore(dirs);
    ASSERT_TRUE(swapped.has_value()) << swapped.error().full_text();
    auto opened = db::open_database_pool(dirs.database.string());
    ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
    db = *opened;
    EXPECT_EQ(text(dirs.database, "SELECT coalesce(group_concat(owner_id || ':' || account_id || ':' || "
                                  "order_external_id || ':' || invoice_id), '') FROM order_invoice_links_waiting"),
              param.order_in_backup ? "" : fmt::format("7:{}:A-11:500", account))
        << "restore " << i + 1;
    EXPECT_EQ(text(dirs.database, "SELECT coalesce(group_concat(o.external_id || ':' || l.invoice_id), '') FROM "
                                  "order_invoices l JOIN orders o ON o.id = l.order_id"),
              param.order_in_backup ? "A-11:500" : "")
        << "restore " << i + 1;
  }
  expect_recounts(dirs.database, "the restore");

  {
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    auto cleaned = storage::clean_finished_records(**conn, 7, 1, std::nullopt);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error().full_text();
    EXPECT_EQ(*cleaned, 1u);
    EXPECT_EQ(text(dirs.database, "SELECT group_concat(id) FROM ksef_invoice"), "500");

    if (!param.account_in_backup) {
      EXPECT_EQ(text(dirs.database, "SELECT platform || ':' || account || ':' || external_account_id || ':' || "
                                    "(access_token IS NULL) || ':' || (disconnected_at IS NOT NULL) || ':' || "
                                    "(orders_sync_cursor IS NULL) FROM accounts WHERE id = 3 AND owner_id = 7"),
                "allegro:later:ext-later:1:1:1");
      auto connected = db::integrations::record_connected_integration(db, 7, 30, "allegro", "later");
      ASSERT_TRUE(connected.has_value());
      EXPECT_EQ(text(dirs.database, "SELECT integration_id || ':' || (disconnected_at IS NULL) FROM accounts "
                                    "WHERE id = 3"),
                "30:1");
    }
    const db::orders::SyncedOrder order{.external_id = "A-11",
                                        .ordered_at = "2026-01-01T10:00:00.000Z",
                                        .status = records::ShipmentStatus::ToShip,
                                        .courier_name = "InPost",
                                        .customer_name = "Jan",
                                        .customer_city = "Łódź",
                                        .amount_minor = 100,
                                        .items = {{.offer_id = "o-1", .offer_name = "Kubek", .unit_price_minor = 100}}};
    auto saved = db::orders::upsert_synced_orders(**conn, 7, {{account, order}}, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    ASSERT_TRUE(saved->failed.empty());
    const auto order_id = count(dirs.database, "SELECT id FROM orders WHERE owner_id = 7 AND external_id = 'A-11'");
    auto invoice = db::invoices::load_order_invoice(**conn, 7, order_id);
    ASSERT_TRUE(invoice.has_value()) << invoice.error().full_text();
    ASSERT_TRUE(invoice->has_value()) << "the order shows no invoice";
    EXPECT_EQ((*invoice)->id, 500);
    EXPECT_EQ(count(dirs.database, "SELECT count(*) FROM order_invoice_links_waiting"), 0);

    const db::invoices::InvoiceDraftRow second{.invoice_number = "FV/3/01/2020",
                                               .issue_date = "2020-01-20",
                                               .currency = "PLN",
                                               .created_at = "2020-01-20T10:00:00Z",
                                               .xml = "<Faktura/>"};
    auto refused = db::invoices::store_invoice_draft(**conn, 7, 1, std::nullopt, second, "{}", order_id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message_text().value_or(refused.error().full_text()), "err_invoice_order_invoiced");
    EXPECT_EQ(count(dirs.database, "SELECT count(*) FROM ksef_invoice"), 1);
  }
  expect_recounts(dirs.database, "the order stored again");
}

INSTANTIATE_TEST_SUITE_P(
    Restore, RestoredInvoiceLinks,
    ::testing::Values(InvoiceLinkCase{"OrderAbsentFromTheBackup", false, 1},
                      InvoiceLinkCase{"OrderInTheBackup", true, 1},
                      InvoiceLinkCase{"OrderAbsentThroughTwoRestores", false, 2},
                      InvoiceLinkCase{"AccountConnectedAfterTheBackup", false, 1, false},
                      InvoiceLinkCase{"AccountConnectedAfterTheBackupThroughTwoRestores", false, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, TheKeptStateOfBothSellersIsRebuiltFromTheCarriedRows) {
  // Rows of every kind for the restoring seller and for the other one, in
  // the backup and written after it.
  script(db::testing::rows_of_every_kind(7, 100) + db::testing::rows_of_every_kind(8, 1000));
  const fs::path archive = make_backup();
  script(db::testing::rows_of_every_kind(8, 2000) + db::testing::rows_of_every_kind(7, 3000));
  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  expect_recounts(restored, "the prepared copy");
  // The other seller's rows, each counted once.
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM order_list_counts WHERE owner_id = 8"), 9);
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM order_list_days WHERE owner_id = 8"), 9);
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM warehouse_product_counts WHERE owner_id = 8"), 6);
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM warehouse_offer_candidate_counts WHERE owner_id = 8"), 4);
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM return_page_counts WHERE owner_id = 8"), 4);
  EXPECT_EQ(count(restored, "SELECT sum(n) FROM order_list_counts WHERE owner_id = 7"), 5);

  // The swap carries what changed since, and rebuilds again.
  sql({"UPDATE orders SET status = 'shipped' WHERE owner_id = 8", "DELETE FROM warehouse_products WHERE id = 2002"});
  db = {};
  auto swapped = app::apply_pending_backup_restore(dirs);
  ASSERT_TRUE(swapped.has_value()) << swapped.error().full_text();
  expect_recounts(dirs.database, "the swap");
  // The rebuilt indexes fold as the lists do: the deliveries of "Hurtownia
  // Straße" (one of the restoring seller, two of the other) found by
  // "STRASSE".
  EXPECT_EQ(count(dirs.database, "SELECT count(*) FROM warehouse_deliveries_fts WHERE warehouse_deliveries_fts MATCH "
                                 "'\"STRASSE\"*'"),
            3);
  EXPECT_EQ(count(dirs.database, "SELECT sum(n) FROM order_list_counts WHERE owner_id = 8 AND status = 'shipped'"), 9);
  EXPECT_EQ(count(dirs.database, "SELECT sum(n) FROM warehouse_product_counts WHERE owner_id = 8"), 5);
}

// Ledger rows a backup holds are checked as the program's own: a count of
// pieces no order can take (2^63-1, 10^15, -5, 0; the last two past the
// table's own check, which reading the file does not test) is set aside and
// listed with its order from the restore on (nobody can tell what the order
// took), and the restore goes on; a row of whole pieces stays as it was,
// one of a product deleted since too (its order's next change lists it with
// why), as do the other seller's rows. Such rows of an order the ledger
// does not know have no order to be listed with and nothing to settle:
// they are removed, and the restore does not fail on them.
TEST_F(Restore, RestoredLedgerRowsOfPiecesNoOrderCanTakeAreSetAsideAndListed) {
  add_order(11, 7, 1, "A-11");
  add_order(12, 7, 1, "A-12");
  add_order(13, 7, 1, "A-13");
  add_order(14, 7, 1, "A-14");
  add_order(15, 7, 1, "A-15");
  add_order(16, 7, 1, "A-16");
  sql({"INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (1, 7, 'Kubek', 'K-1', 8),"
       " (2, 8, 'Kubek', 'K-1', 8)",
       "INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) VALUES (7, 10, 'applied'),"
       " (7, 11, 'applied'), (7, 12, 'reversed'), (7, 13, 'applied'), (7, 14, 'applied'), (7, 15, 'applied'),"
       " (8, 20, 'applied')"});
  {
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    auto crafted = (*conn)->execute_batch(
        "PRAGMA ignore_check_constraints = ON; PRAGMA foreign_keys = OFF;"
        "INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id, quantity, name, sku)"
        " VALUES (7, 10, 1, 2, 'Kubek', 'K-1'), (7, 11, 1, 9223372036854775807, 'Kubek', 'K-1'),"
        " (7, 12, 1, 1000000000000000, 'Kubek', 'K-1'), (7, 13, 1, -5, 'Kubek', 'K-1'), (7, 14, 1, 0, 'Kubek', 'K-1'),"
        " (7, 15, 99, 3, 'Znikły', 'Z-9'), (7, 16, 1, 0, 'Kubek', 'K-1'), (8, 20, 2, 2, 'Kubek', 'K-1');"
        "INSERT INTO warehouse_order_stock_ledger_replaced (owner_id, order_id, product_id, offer_id, quantity, name,"
        " sku, held, reason, imported_at) VALUES (7, 16, 5, 0, -5, 'Kubek', 'K-1', 1, 'moved', ''),"
        " (7, 17, 5, 0, 9223372036854775807, 'Kubek', 'K-1', 1, 'moved', '');"
        "PRAGMA foreign_keys = ON; PRAGMA ignore_check_constraints = OFF;");
    ASSERT_TRUE(crafted.has_value()) << crafted.error().full_text();
  }
  const fs::path archive = make_backup();
  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_EQ(text(restored, "SELECT group_concat(order_id || ':' || quantity, ' ') FROM (SELECT order_id, quantity"
                           " FROM warehouse_order_stock_ledger_products ORDER BY owner_id, order_id)"),
            "10:2 15:3 20:2");
  EXPECT_EQ(text(restored, "SELECT group_concat(order_id || ':' || quantity || ':' || kept || ':' || held, ' ') FROM"
                           " (SELECT * FROM warehouse_order_stock_ledger_unusable ORDER BY order_id)"),
            "11:0:9223372036854775807:1 12:0:1000000000000000:0 13:0:-5:1 14:0:0:1");
  EXPECT_EQ(count(restored, "SELECT count(*) FROM warehouse_order_stock_ledger_replaced"), 0);
  EXPECT_EQ(count(restored, "SELECT sum(quantity) FROM warehouse_products"), 16);
  EXPECT_EQ(text(restored, "SELECT group_concat(order_id || ':' || kind || ':' || reason, ' ') FROM (SELECT * FROM"
                           " v_warehouse_order_stock_unsettled ORDER BY order_id)"),
            "11:notTaken:range 12:notGivenBack:range 13:notTaken:range 14:notTaken:range")
      << "listed from the restore on";
  expect_recounts(restored, "the prepared copy");
}

// A ledger line the seller's hand set keeps, across a restore, the offers
// its pieces went through and what the seller was asked for, so that it
// goes on following its order's items; a record of offers the program
// cannot have written (not pairs of an offer id and whole pieces per item)
// is dropped, and its line stands at its own pieces.
TEST_F(Restore, ALedgerLineKeepsTheOffersItFollowsAndARecordNoProgramWritesIsDropped) {
  for (int id : {11, 12, 13}) add_order(id, 7, 1, fmt::format("A-{}", id));
  sql({"INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) SELECT 7, id, 'applied' FROM orders"
       " WHERE id IN (11, 12, 13)",
       "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, held, by_hand,"
       " asked, asked_pieces, through) VALUES (7, 11, 3, 5, 'Kubek', 1, 1, 1, 3, '[[\"o-1\",1]]'),"
       " (7, 12, 3, 2, 'Kubek', 0, 0, 1, 2, '[[\"o-1\",\"x\"]]'), (7, 13, 3, 2, 'Kubek', 0, 0, 1, 2, '[]')"});
  const fs::path archive = make_backup();
  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_EQ(text(restored, "SELECT group_concat(order_id || ':' || asked || ':' || asked_pieces || ':' ||"
                           " coalesce(through, '-'), ' ') FROM (SELECT * FROM warehouse_order_stock_ledger_unlinked"
                           " ORDER BY order_id)"),
            "11:1:3:[[\"o-1\",1]] 12:1:2:- 13:1:2:-");
  expect_recounts(restored, "the prepared copy");
}

TEST_F(Restore, TheSwapRepeatsTheCarryOverWithWhatChangedSincePreparing) {
  const fs::path archive = make_backup();
  ASSERT_EQ(prepare(archive), "ok");
  add_order(22, 8, 2, "B-22");
  sql({"UPDATE app_settings SET value = 'Later' WHERE key = 'label_printer'",
       "INSERT INTO order_items (id, order_id, offer_id, offer_name) VALUES (5, 22, 'o', 'theirs')"});
  db = {};  // the program has ended

  auto swapped = app::apply_pending_backup_restore(dirs);
  ASSERT_TRUE(swapped.has_value()) << swapped.error().full_text();
  EXPECT_TRUE(*swapped);
  EXPECT_EQ(text(dirs.database, "SELECT value FROM app_settings WHERE key = 'label_printer'"), "Later");
  EXPECT_EQ(text(dirs.database, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "10,20,22");
  EXPECT_EQ(text(dirs.database, "SELECT group_concat(order_id) FROM order_items"), "22");
  EXPECT_EQ(count(dirs.database, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_FALSE(fs::exists(pending));
}

// The records of actions in flight of both owners, one line a table.
std::string actions_in_flight(Restore& t, const fs::path& database) {
  struct Table {
    const char* name;
    const char* row;
  };
  const Table tables[] = {
      {"integration_connects", "id || ':' || owner_id || ':' || platform || ':' || known_ids"},
      {"integration_removals", "owner_id || ':' || integration_id"},
      {"integration_disconnect_cleanups", "owner_id || ':' || integration_id || ':' || mark_rows || remove_offers"},
      {"photo_releases", "owner_id || ':' || image_id"},
      {"shipment_cancel_commands", "owner_id || ':' || account_id || ':' || external_id || ':' || command_id"},
  };
  std::string out;
  for (const auto& table : tables)
    out += fmt::format("{}: {}\n", table.name,
                       t.text(database, fmt::format("SELECT coalesce(group_concat(r, ' '), '') FROM (SELECT {} AS r "
                                                    "FROM {} ORDER BY r)",
                                                    table.row, table.name)));
  return out;
}

TEST_F(Restore, ARestoredCopyHoldsThisComputersActionsInFlightAndNeverTheBackups) {
  // When the backup was made: a sign-in, a removal of the integration that
  // works, the clean-up after a disconnect of it, a photo release, and an
  // upload the backup's offers use.
  sql({"INSERT INTO integration_connects (id, owner_id, platform, browser, repair_integration_id, known_ids, "
       "started_at_ms) VALUES (1, 7, 'allegro', 1, 1, '[1]', 1), (2, 8, 'allegro', 1, NULL, '[2]', 1)",
       "INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES (7, 1, 'allegro'), "
       "(8, 2, 'allegro')",
       "INSERT INTO integration_disconnect_cleanups (owner_id, integration_id, mark_rows, remove_offers) VALUES "
       "(7, 1, 1, 1)",
       "INSERT INTO photo_releases (owner_id, image_id) VALUES (7, 'img-old'), (8, 'img-8')",
       "INSERT INTO shipment_cancel_commands (owner_id, account_id, external_id, command_id) VALUES "
       "(7, 1, 's-old', 'c-old')",
       "INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, kept) VALUES "
       "(7, '/zdjęcia/a.jpg', 10, 1, 'https://img.example.test/a', 'img-a', 0)"});
  const fs::path archive = make_backup();
  // Since then this computer settled those and started others; the live
  // data stopped using photo "img-a", which the backup's offers still show.
  sql({"DELETE FROM integration_connects", "DELETE FROM integration_removals",
       "DELETE FROM integration_disconnect_cleanups", "DELETE FROM photo_releases",
       "DELETE FROM photo_uploads", "DELETE FROM shipment_cancel_commands",
       "INSERT INTO shipment_cancel_commands (owner_id, account_id, external_id, command_id) VALUES "
       "(7, 1, 's-live', 'c-live'), (8, 2, 's-8', 'c-8')",
       "INSERT INTO integration_connects (id, owner_id, platform, browser, repair_integration_id, known_ids, "
       "started_at_ms) VALUES (5, 7, 'dhl-ecommerce', 0, NULL, '[1,4]', 2), (6, 8, 'allegro', 0, NULL, '[2]', 2)",
       "INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES (7, 4, 'dhl-ecommerce')",
       "INSERT INTO integration_disconnect_cleanups (owner_id, integration_id, mark_rows, remove_offers) VALUES "
       "(7, 3, 0, 1)",
       "INSERT INTO photo_releases (owner_id, image_id) VALUES (7, 'img-a'), (7, 'img-live'), (8, 'img-8b')"});
  const std::string live = actions_in_flight(*this, dirs.database);
  ASSERT_EQ(live,
            "integration_connects: 5:7:dhl-ecommerce:[1,4] 6:8:allegro:[2]\n"
            "integration_removals: 7:4\n"
            "integration_disconnect_cleanups: 7:3:01\n"
            "photo_releases: 7:img-a 7:img-live 8:img-8b\n"
            "shipment_cancel_commands: 7:1:s-live:c-live 8:2:s-8:c-8\n");

  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_EQ(actions_in_flight(*this, restored),
            "integration_connects: 5:7:dhl-ecommerce:[1,4] 6:8:allegro:[2]\n"
            "integration_removals: 7:4\n"
            "integration_disconnect_cleanups: 7:3:01\n"
            "photo_releases: 7:img-live 8:img-8b\n"
            "shipment_cancel_commands: 7:1:s-live:c-live 8:2:s-8:c-8\n");
  EXPECT_EQ(text(restored, "SELECT image_id FROM photo_uploads"), "img-a");
  // Ids this computer gave out are not given again.
  EXPECT_EQ(count(restored, "SELECT seq FROM sqlite_sequence WHERE name = 'integration_connects'"), 6);

  // The swap takes them as they stand when the program ends.
  sql({"DELETE FROM integration_removals WHERE integration_id = 4",
       "INSERT INTO integration_connects (id, owner_id, platform, browser, repair_integration_id, known_ids, "
       "started_at_ms) VALUES (9, 7, 'allegro', 1, NULL, '[1]', 3)",
       "DELETE FROM integration_connects WHERE id = 9"});
  db = {};
  auto swapped = app::apply_pending_backup_restore(dirs);
  ASSERT_TRUE(swapped.has_value()) << swapped.error().full_text();
  EXPECT_EQ(actions_in_flight(*this, dirs.database),
            "integration_connects: 5:7:dhl-ecommerce:[1,4] 6:8:allegro:[2]\n"
            "integration_removals: \n"
            "integration_disconnect_cleanups: 7:3:01\n"
            "photo_releases: 7:img-live 8:img-8b\n"
            "shipment_cancel_commands: 7:1:s-live:c-live 8:2:s-8:c-8\n");
  EXPECT_EQ(count(dirs.database, "SELECT seq FROM sqlite_sequence WHERE name = 'integration_connects'"), 9);
  EXPECT_EQ(count(dirs.database, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

// Every table's id counter of a database, one line a table.
std::map<std::string, std::int64_t> id_counters(Restore& t, const fs::path& database) {
  std::map<std::string, std::int64_t> out;
  const std::string rows = t.text(database, "SELECT coalesce(group_concat(name || ' ' || seq, char(10)), '') FROM "
                                            "(SELECT name, seq FROM sqlite_sequence ORDER BY name)");
  std::istringstream lines(rows);
  std::string name;
  std::int64_t seq = 0;
  while (lines >> name >> seq) out[name] = seq;
  return out;
}

// A refund's command id at Allegro is made of its operation's id: a restored
// counter would give the next refund the id, and so the command, of one
// paid after the backup, and Allegro would answer it with that refund.
TEST_F(Restore, NoIdThisComputerGaveOutIsGivenAgain) {
  const std::string return_row =
      "INSERT INTO customer_returns (id, owner_id, account_id, order_id, external_id, reported_at, value_minor, "
      "currency, details_json) VALUES ({0}, 7, 1, 10, 'R-{0}', '2026-06-01T12:00:00.000Z', 100, 'PLN', "
      "'{{\"type\":\"withdrawal\",\"status\":\"received\",\"customerName\":\"Jan\",\"handledByPlatform\":false}}')";
  const std::string refund_row =
      "INSERT INTO return_operations (id, owner_id, return_id, kind, state, request_json, external_id) VALUES "
      "({0}, 7, {1}, 'refund', 'done', '{{}}', 'return-refund:7:{0}')";
  sql({fmt::format(fmt::runtime(return_row), 1), fmt::format(fmt::runtime(refund_row), 40, 1)});
  const fs::path archive = make_backup();
  // Since then: a refund paid, an order and a return come and gone.
  sql({fmt::format(fmt::runtime(return_row), 2), fmt::format(fmt::runtime(refund_row), 41, 2)});
  add_order(30, 7, 1, "A-30");
  sql({"DELETE FROM orders WHERE id = 30"});
  const auto live = id_counters(*this, dirs.database);
  ASSERT_EQ(live.at("return_operations"), 41);
  ASSERT_EQ(live.at("orders"), 30);

  const auto none_behind = [&](const std::map<std::string, std::int64_t>& restored,
                               const std::map<std::string, std::int64_t>& counters) {
    for (const auto& [name, seq] : counters) {
      ASSERT_TRUE(restored.contains(name)) << name;
      EXPECT_GE(restored.at(name), seq) << name;
    }
  };
  ASSERT_EQ(prepare(archive), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_EQ(count(restored, "SELECT count(*) FROM return_operations"), 1);
  none_behind(id_counters(*this, restored), live);

  // The swap takes the counters as they stand when the program ends.
  sql({fmt::format(fmt::runtime(refund_row), 42, 2)});
  const auto at_end = id_counters(*this, dirs.database);
  db = {};
  auto swapped = app::apply_pending_backup_restore(dirs);
  ASSERT_TRUE(swapped.has_value()) << swapped.error().full_text();
  none_behind(id_counters(*this, dirs.database), at_end);
  // The next refund is an operation of its own: its command is a new one.
  auto reopened = db::open_database_pool(dirs.database.string());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().full_text();
  db = *reopened;
  sql({"INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) VALUES "
       "(7, 1, 'refund', 'pending', '{}')"});
  EXPECT_EQ(count(dirs.database, "SELECT max(id) FROM return_operations"), 43);
}

TEST_F(Restore, AKeyTakenByAnotherOwnerRefusesTheRestoreAndTouchesNothing) {
  const fs::path archive = make_backup();
  // Order 10 of the backup now belongs to owner 8 in the live database.
  sql({"DELETE FROM orders WHERE id = 10"});
  add_order(10, 8, 2, "B-10");
  const std::string live_before = read_file(dirs.database);

  EXPECT_EQ(prepare(archive), "err_backup_conflict");
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_EQ(read_file(dirs.database), live_before);
}

TEST_F(Restore, AConflictArisingBeforeTheSwapKeepsThePreparedCopyAndTheLiveDatabase) {
  const fs::path archive = make_backup();
  ASSERT_EQ(prepare(archive), "ok");
  sql({"DELETE FROM orders WHERE id = 10"});
  add_order(10, 8, 2, "B-10");
  db = {};
  const std::string live_before = read_file(dirs.database);

  auto swapped = app::apply_pending_backup_restore(dirs);
  ASSERT_FALSE(swapped.has_value());
  EXPECT_NE(swapped.error().full_text().find("err_backup_conflict"), std::string::npos) << swapped.error().full_text();
  EXPECT_TRUE(fs::exists(pending / "ready"));
  EXPECT_EQ(read_file(dirs.database), live_before);
  EXPECT_EQ(count(dirs.database, "SELECT owner_id FROM orders WHERE id = 10"), 8);
}

TEST_F(Restore, ARestoredSchemaWithObjectsOfItsOwnIsRefused) {
  struct Case {
    const char* name;
    const char* change;
  };
  const Case cases[] = {
      {"extra table", "CREATE TABLE evil (x)"},
      {"trigger", "CREATE TRIGGER evil AFTER INSERT ON app_settings BEGIN DELETE FROM orders; END"},
      {"view with another body", "DROP VIEW v_orders; CREATE VIEW v_orders AS SELECT 1 AS id"},
  };
  auto expect_refused = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    // The object travels in a backup made from a database that holds it.
    const fs::path copy = root / ("copy-" + new_uuid_v4() + ".sqlite3");
    {
      auto conn = db::get_pooled_connection(db);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE((*conn)->execute("VACUUM INTO ?1", {copy.string()}).has_value());
    }
    {
      auto edit = db::Connection::open(copy.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(edit.has_value());
      ASSERT_TRUE((*edit)->execute_batch(c.change).has_value());
    }
    EXPECT_TRUE(check_backup_database(copy).value());
    auto migrated = migrate_restored_database(copy);
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error().text(), "err_backup_invalid");
  };
  for (const auto& c : cases) expect_refused(c);
  // The program's own schema passes.
  const fs::path clean = root / "clean.sqlite3";
  auto conn = db::get_pooled_connection(db);
  ASSERT_TRUE((*conn)->execute("VACUUM INTO ?1", {clean.string()}).has_value());
  EXPECT_TRUE(migrate_restored_database(clean).has_value());
  EXPECT_EQ(text(clean, "PRAGMA journal_mode"), "delete");
  // The program's schema, built once for the checks, lets in nothing more
  // after a file that passed.
  for (const auto& c : cases) expect_refused(c);
}

TEST_F(Restore, TamperedOrOversizeArchivesAreRefusedAndLeaveNothing) {
  const fs::path archive = make_backup();
  const Entries good = unzip(archive);
  ASSERT_EQ(good.size(), 4u);
  const std::string manifest_text = good[0].second;
  auto manifest = json::read<BackupManifest>(std::string_view(manifest_text)).value();

  // A manifest of our own making, sealed by the server as it stands.
  auto resealed = [&](const BackupManifest& m, Entries extra_files) {
    auto text = nlohmann::ordered_json::parse(json::write_text(m)).dump(2);
    Entries entries{{"manifest.json", text}, {"seal.jws", seal_of(text)}};
    for (auto& e : extra_files) entries.push_back(std::move(e));
    return entries;
  };
  auto with_label = [&](const std::string& path, const std::string& data, std::uint64_t size, std::string digest) {
    BackupManifest m = manifest;
    m.files.push_back(BackupEntry{path, size, std::move(digest)});
    Entries files{good[2], good[3], {path, data}};
    return resealed(m, files);
  };
  const std::string data = "label data";
  const std::string digest = server::sha256_hex(data);
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };

  struct Case {
    const char* name;
    Entries entries;
    const char* code;
  };
  Entries manifest_changed = good;
  manifest_changed[0].second.replace(manifest_changed[0].second.find("1.2.21"), 6, "1.2.22");
  Entries entry_changed = good;
  entry_changed[3].second += "x";
  Entries seal_changed = good;
  seal_changed[1].second.back() = seal_changed[1].second.back() == 'A' ? 'B' : 'A';
  Entries seal_too_large = good;
  seal_too_large[1].second += std::string(16385, ' ');
  BackupManifest other_owner = manifest;
  other_owner.ownerId = 8;
  BackupManifest newer = manifest;
  newer.schemaVersion += 1;
  BackupManifest twice = manifest;
  twice.files.push_back(manifest.files[0]);
  BackupManifest no_database = manifest;
  no_database.files.erase(no_database.files.begin());

  const Case cases[] = {
      {"manifest changed after sealing", manifest_changed, "err_backup_invalid"},
      {"entry changed", entry_changed, "err_backup_invalid"},
      {"seal changed", seal_changed, "err_backup_invalid"},
      {"seal above its limit", seal_too_large, "err_backup_invalid"},
      {"no seal", Entries{good[0], good[2], good[3]}, "err_backup_invalid"},
      {"another owner's manifest", resealed(other_owner, {good[2], good[3]}), "err_backup_invalid"},
      {"newer schema", resealed(newer, {good[2], good[3]}), "err_backup_newer_version"},
      {"database listed twice", resealed(twice, {good[2], good[3]}), "err_backup_invalid"},
      {"no database", resealed(no_database, {good[2], good[3]}), "err_backup_invalid"},
      {"entry one byte longer than its size", with_label("shipment_labels/b.pdf", data, data.size() - 1, digest),
       "err_backup_invalid"},
      {"entry one byte shorter than its size", with_label("shipment_labels/b.pdf", data, data.size() + 1, digest),
       "err_backup_invalid"},
      {"oversize entry", with_label("shipment_labels/b.pdf", std::string(1 << 20, 'x'), 10, digest),
       "err_backup_invalid"},
      {"digest in upper case", with_label("shipment_labels/b.pdf", data, data.size(), upper(digest)),
       "err_backup_invalid"},
      {"label path climbing out", with_label("shipment_labels/../x", data, data.size(), digest), "err_backup_invalid"},
      {"label in a sub-folder", with_label("shipment_labels/a/b", data, data.size(), digest), "err_backup_invalid"},
      {"label folder in another case", with_label("Shipment_labels/b.pdf", data, data.size(), digest),
       "err_backup_invalid"},
      {"hidden label", with_label("shipment_labels/.b", data, data.size(), digest), "err_backup_invalid"},
      {"label name of 129 bytes", with_label("shipment_labels/" + std::string(129, 'b'), data, data.size(), digest),
       "err_backup_invalid"},
      {"listed label missing from the archive",
       [&] {
         auto e = with_label("shipment_labels/b.pdf", data, data.size(), digest);
         e.pop_back();
         return e;
       }(),
       "err_backup_invalid"},
      {"label name of 128 bytes", with_label("shipment_labels/" + std::string(128, 'b'), data, data.size(), digest),
       "ok"},
      {"extra entries not in the manifest", [&] {
         auto e = good;
         e.emplace_back("notes/readme.txt", "ignored");
         e.emplace_back("shipment_labels/unlisted.pdf", "ignored");
         return e;
       }(),
       "ok"},
  };
  const std::string live_before = read_file(dirs.database);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path spoiled = root / "spoiled.zip";
    write_zip(spoiled, c.entries);
    EXPECT_EQ(prepare(spoiled), c.code);
    if (std::string(c.code) != "ok") {
      EXPECT_FALSE(fs::exists(pending));
      auto info = inspect_backup_file(dirs, 7, spoiled, verifier());
      if (std::string(c.code) == "err_backup_newer_version" || std::string(c.name).starts_with("manifest") ||
          std::string(c.name).starts_with("seal") || std::string(c.name) == "no seal" ||
          std::string(c.name).starts_with("another")) {
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error().text(), c.code);
      }
    }
    EXPECT_EQ(read_file(dirs.database), live_before);
  }
  // Not an archive at all, and no file.
  put(root / "text.zip", "not a zip");
  EXPECT_EQ(prepare(root / "text.zip"), "err_backup_invalid");
  EXPECT_EQ(prepare(root / "missing.zip"), "plik kopii " + (root / "missing.zip").string());
}

// Little-endian fields of the ZIP records below.
void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_zeros(std::string& out, std::size_t bytes) { out.append(bytes, '\0'); }

// The end record of a central directory: `entries` entries, `size` bytes at
// `offset`.
std::string end_record(std::uint64_t entries, std::uint64_t size, std::uint64_t offset) {
  std::string out("PK\x05\x06", 4);
  put_le(out, 0, 4);  // disk numbers
  put_le(out, entries, 2);
  put_le(out, entries, 2);
  put_le(out, size, 4);
  put_le(out, offset, 4);
  put_le(out, 0, 2);  // comment length
  return out;
}

// A ZIP64 end record at offset 0 claiming `entries` entries in an empty
// directory, its locator and the end record that sends a reader to it: 98
// bytes.
std::string forged_zip64(std::uint64_t entries) {
  std::string out("PK\x06\x06", 4);
  put_le(out, 44, 8);  // size of the rest of the record
  put_le(out, 45, 2);
  put_le(out, 45, 2);
  put_le(out, 0, 8);  // disk numbers
  put_le(out, entries, 8);
  put_le(out, entries, 8);
  put_le(out, 0, 8);  // directory size
  put_le(out, 0, 8);  // directory offset
  out.append("PK\x06\x07", 4);
  put_le(out, 0, 4);
  put_le(out, 0, 8);  // where the ZIP64 record is
  put_le(out, 1, 4);
  return out + end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

// A real archive of `count` empty stored entries, written byte by byte (much
// faster than through libzip).
std::string many_entries(std::size_t count) {
  std::string local, directory;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = fmt::format("shipment_labels/{:06}", i);
    const std::uint64_t offset = local.size();
    local.append("PK\x03\x04", 4);
    put_le(local, 20, 2);
    put_zeros(local, 2 + 2 + 2 + 2 + 4 + 4 + 4);  // flags, method, time, date, CRC, sizes
    put_le(local, name.size(), 2);
    put_le(local, 0, 2);
    local += name;
    directory.append("PK\x01\x02", 4);
    put_le(directory, 20, 2);
    put_le(directory, 20, 2);
    put_zeros(directory, 2 + 2 + 2 + 2 + 4 + 4 + 4);
    put_le(directory, name.size(), 2);
    put_zeros(directory, 2 + 2 + 2 + 2 + 4);  // extra, comment, disk, attributes
    put_le(directory, offset, 4);
    directory += name;
  }
  return local + directory + end_record(count, directory.size(), local.size());
}

std::string full_failure_text(const Status& status) { return status ? "ok" : status.error().full_text(); }

TEST_F(Restore, ArchivesClaimingMoreThanABackupHoldsAreRefusedBeforeTheyAreRead) {
  const std::string kClaimRefused = "spis archiwum";
  // A sparse file: a directory of 1 KiB per entry above the limit, whose
  // end record lies at the end of the file.
  const fs::path wide = root / "wide-directory.zip";
  {
    const std::uint64_t directory = kCentralDirectoryLimit + 1;
    std::ofstream out(wide, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(directory));
    out << end_record(10, directory, 0);
  }
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file above
    bool refused_by_claim;
  };
  const Case cases[] = {
      {"ZIP64 end record claiming five million entries", forged_zip64(5'000'000), true},
      {"ZIP64 end record claiming 2^40 entries", forged_zip64(std::uint64_t{1} << 40), true},
      {"end record claiming 65535 entries", end_record(65535, 0, 0), true},
      {"central directory above its limit", "", true},
      {"one entry more than a backup holds", many_entries(kArchiveEntryLimit + 1), true},
      {"as many entries as a backup holds", many_entries(kArchiveEntryLimit), false},
      {"too short for an end record", std::string("PK\x05\x06", 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = wide;
    if (!c.bytes.empty()) {
      file = root / "claims.zip";
      put(file, c.bytes);
    }
    auto prepared = prepare_backup_restore(dirs, 7, file, verifier());
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(db::map_db_task_error("settings/backup/restore-file", prepared.error()), "err_backup_invalid");
    EXPECT_EQ(full_failure_text(prepared).find(kClaimRefused) != std::string::npos, c.refused_by_claim)
        << full_failure_text(prepared);
    EXPECT_FALSE(fs::exists(pending));
    auto info = inspect_backup_file(dirs, 7, file, verifier());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(db::map_db_task_error("settings/backup/inspect", info.error()), "err_backup_invalid");
  }
  // A real backup still opens.
  EXPECT_EQ(prepare(make_backup()), "ok");
}

// The seal is the one part of an archive the vendor server writes: an
// archive is made only with a seal its restore reads.
TEST_F(Restore, AnArchiveIsMadeOnlyWithASealItsRestoreReads) {
  server.set_seal_length(kSealLimit);
  const fs::path longest = make_backup();
  const auto entries = unzip(longest);
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[1].first, "seal.jws");
  EXPECT_EQ(entries[1].second.size(), kSealLimit);
  EXPECT_EQ(prepare(longest), "ok");

  server.set_seal_length(kSealLimit + 1);
  const fs::path past = root / "past.zip";
  auto sealed = run(create_sealed_backup(*ctx, rt, db, dirs, 7, "1.2.21", past));
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/export", sealed.error()), "err_server_generic");
  EXPECT_FALSE(fs::exists(past));
  EXPECT_EQ(server.sealed_digests().size(), 2u);
}

TEST_F(Restore, APathThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const fs::path fifo = root / "backup.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] { return prepare(fifo); });
  // Should the open wait for a writer after all, one arrives, so that the
  // test ends with a failure rather than hanging.
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ADD_FAILURE() << "the restore waited on a FIFO";
    answer.wait();
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(answer.get(), "err_backup_invalid");
  EXPECT_FALSE(fs::exists(pending));
  auto info = inspect_backup_file(dirs, 7, fifo, verifier());
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/inspect", info.error()), "err_backup_invalid");
  EXPECT_EQ(prepare(root), "err_backup_invalid");  // a folder
}

TEST_F(Restore, AnOlderBackupIsBroughtToTheCurrentSchema) {
  sign_in(7);
  // A database as an earlier release wrote it: three migrations fewer.
  const int older = static_cast<int>(db::migrations().size()) - 3;
  const fs::path snapshot = root / "older.sqlite3";
  {
    auto conn = db::Connection::open(snapshot.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(db::run_schema_migrations_up_to(**conn, older).has_value());
    ASSERT_TRUE((*conn)->execute("INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test')").has_value());
  }
  ASSERT_EQ(prepare(archive_of(snapshot, older)), "ok");
  const fs::path restored = pending / "vestrano.sqlite3";
  EXPECT_EQ(count(restored, "PRAGMA user_version"), static_cast<std::int64_t>(db::migrations().size()));
  // The other owner and this computer's settings came along.
  EXPECT_EQ(text(restored, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "20");
  EXPECT_EQ(text(restored, "SELECT value FROM app_settings WHERE key = 'label_printer'"), "Zebra");
}

// A disk that fills while the copy of an earlier release is made the
// program's own (its release's own lists dropped, then its migrations run):
// the backup is sound, and the seller is told the disk is full (room to
// make), not that the backup is damaged. Nothing stays prepared, and with
// room again the same backup is restored.
TEST_F(Restore, AFullDiskWhileAnOlderBackupIsMigratedIsToldAsAFullDisk) {
  using orchestrators::returns::testing::FullDisk;
  sign_in(7);
  const int older = static_cast<int>(db::migrations().size()) - 3;
  for (const bool own_lists : {false, true}) {
    SCOPED_TRACE(own_lists ? "the release's own lists dropped" : "the migrations");
    const fs::path snapshot = root / ("release-" + new_uuid_v4() + ".sqlite3");
    {
      auto conn = db::Connection::open(snapshot.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(db::run_schema_migrations_up_to(**conn, older).has_value());
      if (own_lists) {
        ASSERT_TRUE(db::write_schema_steps_now(**conn).has_value());
      }
      ASSERT_TRUE((*conn)->execute("INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test')").has_value());
    }
    const fs::path archive = archive_of(snapshot, older);
    FullDisk::set(true);
    const std::string code = prepare(archive);
    FullDisk::set(false);
    EXPECT_EQ(code, "err_local_disk_full");
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_EQ(prepare(archive), "ok");
  }
}

// A backup of an earlier release holding rows of every kind its schema took
// for the restoring seller: the rows come back, brought to the current
// schema, with every kept state equal to its recount. One release a case
// (0: the one before this), so that each stays short on a busy machine.
class OlderBackups : public Restore, public ::testing::WithParamInterface<int> {};

TEST_P(OlderBackups, WithRowsOfEveryKindAreRestoredWithTheirKeptStateRecounted) {
  sign_in(7);
  const int newest = static_cast<int>(db::migrations().size());
  {
    const int version = GetParam() == 0 ? newest - 1 : GetParam();
    const fs::path snapshot = root / ("release-" + new_uuid_v4() + ".sqlite3");
    {
      auto conn = db::Connection::open(snapshot.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(db::run_schema_migrations_up_to(**conn, version).has_value());
      for (const auto& statement : db::testing::script_statements(db::testing::rows_of_every_kind(7, 5000))) {
        auto ok = (*conn)->execute_batch(statement);
        if (!ok) {
          ASSERT_TRUE(db::testing::names_what_the_schema_lacks(ok.error())) << ok.error().full_text();
        }
      }
    }
    ASSERT_EQ(prepare(archive_of(snapshot, version)), "ok");
    const fs::path restored = pending / "vestrano.sqlite3";
    EXPECT_EQ(count(restored, "PRAGMA user_version"), newest);
    EXPECT_EQ(text(restored, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "20,5000,5001,5002,5300");
    EXPECT_EQ(count(restored, "SELECT count(*) FROM warehouse_products WHERE owner_id = 7"), 3);
    EXPECT_EQ(count(restored, "SELECT count(*) FROM customer_returns WHERE owner_id = 7"), 2);
    expect_recounts(restored, "the prepared copy");
  }
}
INSTANTIATE_TEST_SUITE_P(EachRelease, OlderBackups, ::testing::Values(38, 60, 90, 120, 142, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("the_one_before") : "version_" + std::to_string(info.param);
                         });

// A release writes its lists' kept tables and triggers, and their steps'
// marks, after its own last migration, in the form of its own time: a backup
// holds them so, and they are written again from this program's
// declarations. What no step writes is refused as before, and nothing of the
// file's own form of a step runs (a trigger that would empty the orders as
// the other owners' orders come along is dropped first).
TEST_F(Restore, ABackupHoldingItsReleasesOwnListsIsRestored) {
  sign_in(7);
  const int newest = static_cast<int>(db::migrations().size());
  const std::string marks_query =
      "SELECT group_concat(name || ': ' || sql, char(10)) FROM (SELECT name, sql FROM sqlite_schema "
      "WHERE name LIKE 'schema\\_step\\_%' ESCAPE '\\' ORDER BY name)";
  // A trigger a step writes on the orders, and the marks of a new database.
  std::string step_trigger;
  std::string new_marks;
  {
    const fs::path fresh = root / "fresh.sqlite3";
    {
      auto conn = db::Connection::open(fresh.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(db::run_schema_migrations(**conn).has_value());
    }
    auto conn = db::Connection::open(fresh.string(), SQLITE_OPEN_READONLY);
    auto triggers = db::query_row_list(**conn, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'orders'",
                                   {}, [](const db::Row& r) { return r.column_text(0); });
    ASSERT_TRUE(triggers.has_value());
    for (const auto& name : *triggers)
      if (step_trigger.empty() && db::schema_step_object_names().contains(name)) step_trigger = name;
    ASSERT_FALSE(step_trigger.empty());
    new_marks = text(fresh, marks_query);
  }
  const std::string emptying = " AFTER INSERT ON orders BEGIN DELETE FROM orders; END;";
  const std::string other_form = "DROP TRIGGER " + step_trigger + "; CREATE TRIGGER " + step_trigger + emptying;
  struct Case {
    const char* name;
    int version;
    std::string change;
    const char* code;
  };
  const Case cases[] = {
      {"an earlier release", newest - 3, "", "ok"},
      {"an earlier release's form of a step's trigger", newest - 3, other_form, "ok"},
      {"this release's version, a step's trigger of another form", newest, other_form, "ok"},
      {"a step's mark of another form", newest,
       "DROP VIEW schema_step_orders_list; CREATE VIEW schema_step_orders_list AS SELECT 'x' AS digest;", "ok"},
      {"a trigger no step writes", newest - 3, "CREATE TRIGGER vestrano_foreign" + emptying, "err_backup_invalid"},
      {"a mark no step writes", newest, "CREATE VIEW schema_step_foreign AS SELECT 1 AS digest;", "err_backup_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path snapshot = root / ("release-" + new_uuid_v4() + ".sqlite3");
    {
      auto conn = db::Connection::open(snapshot.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      ASSERT_TRUE(conn.has_value());
      ASSERT_TRUE(db::run_schema_migrations_up_to(**conn, c.version).has_value());
      auto steps = db::write_schema_steps_now(**conn);
      ASSERT_TRUE(steps.has_value()) << steps.error().full_text();
      ASSERT_TRUE((*conn)
                      ->execute_batch("INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test');" + c.change)
                      .has_value());
    }
    ASSERT_EQ(prepare(archive_of(snapshot, c.version)), c.code);
    if (std::string_view(c.code) != "ok") continue;
    const fs::path restored = pending / "vestrano.sqlite3";
    EXPECT_EQ(count(restored, "PRAGMA user_version"), newest);
    EXPECT_EQ(text(restored, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "20");
    EXPECT_EQ(text(restored, marks_query), new_marks);
    EXPECT_EQ(count(restored, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND sql LIKE '%DELETE FROM orders; END%'"), 0);
  }
}

TEST_F(Restore, AServerBackupIsDownloadedCheckedAndPrepared) {
  const fs::path archive = make_backup();
  auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  const std::string id = created->id;
  fs::create_directories(dirs.backup_restore);
  const fs::path download = dirs.backup_restore / "download.zip";

  auto fetch = [&](std::string which) {
    auto ok = run(download_server_backup(*ctx, rt, which, download, 7));
    return ok ? std::string("ok") : db::map_db_task_error("settings/backup/restore", ok.error());
  };
  ASSERT_EQ(fetch(id), "ok");
  EXPECT_EQ(read_file(download), read_file(archive));
  EXPECT_EQ(prepare(download), "ok");

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string id;
    const char* code;
  };
  const int downloads = server.count("POST /backups/" + id + "/download");
  const Case cases[] = {
      {"id of 35 characters", [] {}, id.substr(1), "err_backup_not_found"},
      {"a letter after F", [] {}, "g" + id.substr(1), "err_backup_not_found"},
      {"unknown id", [] {}, "00000000-0000-4000-8000-000000000000", "err_backup_not_found"},
      {"token of 42 characters",
       [&] { server.answer_next_download(200, {{"token", std::string(42, 'a')}, {"size", 1}, {"sha256", "00"}}); }, id,
       "err_server_generic"},
      {"token of 44 characters",
       [&] { server.answer_next_download(200, {{"token", std::string(44, 'a')}, {"size", 1}, {"sha256", "00"}}); }, id,
       "err_server_generic"},
      {"refused by the server", [&] { server.answer_next_download(400, {{"code", "backup_invalid"}}); }, id,
       "err_backup_invalid"},
      {"one byte more than the ticket", [&] { server.spoil_next_file(1); }, id, "err_backup_damaged"},
      {"one byte less than the ticket", [&] { server.spoil_next_file(-1); }, id, "err_backup_damaged"},
      {"file gone", [&] { server.spoil_next_file(0, 404); }, id, "err_backup_not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(fetch(c.id), c.code);
  }
  // The malformed ids sent nothing.
  EXPECT_EQ(server.count("POST /backups/" + id.substr(1) + "/download"), 0);
  EXPECT_GE(server.count("POST /backups/" + id + "/download"), downloads + 6);
}

// Another seller signed in before the seller's restore or list left: neither
// is sent under that seller's session, where the server knows none of the
// first seller's backups and its 404 would read as the backup being gone.
// Back under the seller's own session both work.
TEST_F(Restore, AServerBackupIsListedAndDownloadedOnlyUnderItsOwnSellersSession) {
  const fs::path archive = make_backup();
  auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  const std::string download_path = "POST /backups/" + created->id + "/download";
  fs::create_directories(dirs.backup_restore);
  const fs::path download = dirs.backup_restore / "download.zip";

  sign_in(8);
  auto refused = run(download_server_backup(*ctx, rt, created->id, download, 7));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/restore", refused.error()), "err_request_rejected");
  EXPECT_EQ(server.count(download_path), 0);
  EXPECT_FALSE(fs::exists(download));
  auto unlisted = run(list_server_backups(*ctx, 7));
  ASSERT_FALSE(unlisted.has_value());
  EXPECT_EQ(unlisted.error().text(), "err_request_rejected");
  EXPECT_EQ(server.count("GET /backups"), 0);

  sign_in(7);
  auto listed = run(list_server_backups(*ctx, 7));
  ASSERT_TRUE(listed.has_value()) << listed.error().full_text();
  ASSERT_EQ(listed->backups.size(), 1u);
  EXPECT_EQ(listed->backups[0].id, created->id);
  auto fetched = run(download_server_backup(*ctx, rt, created->id, download, 7));
  ASSERT_TRUE(fetched.has_value()) << fetched.error().full_text();
  EXPECT_EQ(read_file(download), read_file(archive));
}

// A file write the disk refuses for want of space reaches the seller as
// "err_local_disk_full", whatever file it was; any other failed write stays
// "err_local_database". /dev/full refuses every write with ENOSPC.
TEST_F(Restore, AFullDiskIsToldApartFromOtherFailedWrites) {
  const fs::path archive = make_backup();
  auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  auto download_to = [&](const fs::path& target) { return run(download_server_backup(*ctx, rt, created->id, target, 7)); };
  // The export's own writes fail with `error_number` (none: they write).
  auto warehouse_file = [](int error_number, const fs::path& target) {
    db::warehouse::set_backup_write_error_for_testing(error_number);
    auto written = db::warehouse::write_warehouse_backup_file(target, R"({"format":"vestrano-magazyn"})");
    db::warehouse::set_backup_write_error_for_testing(0);
    return written;
  };
  struct Case {
    const char* name;
    std::function<Status()> write;
    const char* code;
  };
  const Case cases[] = {
      {"a download onto a full disk", [&] { return download_to("/dev/full"); }, "err_local_disk_full"},
      {"a download into a missing folder", [&] { return download_to(root / "missing" / "download.zip"); },
       "err_local_database"},
      {"the warehouse file on a full disk", [&] { return warehouse_file(ENOSPC, root / "magazyn.vestrmagazyn"); },
       "err_local_disk_full"},
      {"the warehouse file over the disk quota", [&] { return warehouse_file(EDQUOT, root / "magazyn.vestrmagazyn"); },
       "err_local_disk_full"},
      {"the warehouse file on a failing disk", [&] { return warehouse_file(EIO, root / "magazyn.vestrmagazyn"); },
       "err_local_database"},
      {"the warehouse file into a missing folder",
       [&] { return warehouse_file(0, root / "missing" / "magazyn.vestrmagazyn"); }, "err_local_database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.write();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(db::map_db_task_error("settings/backup", written.error()), c.code) << written.error().full_text();
  }
  // Nothing half-written is left beside the warehouse file.
  EXPECT_FALSE(fs::exists(root / "magazyn.vestrmagazyn"));
  for (const auto& entry : fs::directory_iterator(root)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A disk whose room above the reserve the test sets: every room check sees
// it. TearDown gives the checks the real disk back, so no other test sees it.
struct RestoreOnASmallDisk : Restore {
  std::function<std::uint64_t()> room_above_reserve = [] { return std::uint64_t{1} << 30; };
  void SetUp() override {
    Restore::SetUp();
    disk::set_free_bytes_for_testing([this](const fs::path&) { return disk::kDiskReserve + room_above_reserve(); });
  }
  void TearDown() override { disk::set_free_bytes_for_testing({}); }
};

std::uint64_t bytes_under(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return fs::file_size(path, ec);
  std::uint64_t sum = 0;
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) sum += it->file_size(ec);
  return sum;
}

// The download of a server backup claims the ticket's size, and the restore
// of a file the sizes of its entries and kRestoreRoomSlack, on the disk's
// room above its reserve before their first byte: exactly that room is
// enough; a byte less is a full disk ("err_local_disk_full") that makes no
// file; a disk that another writer fills meanwhile stops them as a full
// disk. No claim outlives them.
TEST_F(RestoreOnASmallDisk, TheDownloadAndTheUnpackingWriteOnlyAboveTheDisksReserve) {
  // A label of bytes that do not compress, so that both writers go chunk by chunk.
  std::mt19937 bytes(7);
  std::string label(256 * 1024, '\0');
  for (auto& b : label) b = static_cast<char>(bytes());
  put(dirs.shipment_labels / "big.pdf", label);
  const fs::path archive = make_backup();
  auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  fs::create_directories(dirs.backup_restore);
  const fs::path download = dirs.backup_restore / "download.zip";
  // What the restore unpacks: every packed file but the manifest and the seal.
  std::uint64_t unpacked = 0;
  for (const auto& [name, data] : unzip(archive))
    if (name != "manifest.json" && name != "seal.jws") unpacked += data.size();
  ASSERT_GT(unpacked, label.size());

  enum class Room { Exact, OneByteLess, FilledMeanwhile };
  struct Case {
    const char* name;
    bool restore;  // else the download
    Room room;
    const char* code;
  };
  const Case cases[] = {
      {"a download with exactly its room", false, Room::Exact, "ok"},
      {"a download with a byte less", false, Room::OneByteLess, "err_local_disk_full"},
      {"a download onto a disk filled meanwhile", false, Room::FilledMeanwhile, "err_local_disk_full"},
      {"a restore with exactly its room", true, Room::Exact, "ok"},
      {"a restore with a byte less", true, Room::OneByteLess, "err_local_disk_full"},
      {"a restore onto a disk filled meanwhile", true, Room::FilledMeanwhile, "err_local_disk_full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(download);
    const std::uint64_t needed = c.restore ? unpacked + kRestoreRoomSlack : fs::file_size(archive);
    const fs::path written = c.restore ? pending : download;
    switch (c.room) {
      case Room::Exact: room_above_reserve = [needed] { return needed; }; break;
      case Room::OneByteLess: room_above_reserve = [needed] { return needed - 1; }; break;
      case Room::FilledMeanwhile:
        // Once the writer's first bytes land, another writer takes the rest.
        room_above_reserve = [needed, written] { return bytes_under(written) > 0 ? 0 : needed; };
        break;
    }
    std::string code;
    if (c.restore) {
      code = prepare(archive);
    } else {
      auto ok = run(download_server_backup(*ctx, rt, created->id, download, 7));
      code = ok ? std::string("ok") : db::map_db_task_error("settings/backup/restore", ok.error());
    }
    EXPECT_EQ(code, c.code);
    if (c.room == Room::Exact) {
      if (c.restore) EXPECT_TRUE(fs::exists(pending / "ready"));
      else EXPECT_EQ(read_file(download), read_file(archive));
    } else if (c.room == Room::OneByteLess) {
      EXPECT_FALSE(fs::exists(written)) << "refused before its first byte";
    } else {
      // Stopped on the way: the restore removed what it had unpacked; the
      // download's part (removed by the command) holds less than the ticket.
      if (c.restore) EXPECT_FALSE(fs::exists(pending));
      else EXPECT_LT(bytes_under(download), fs::file_size(archive));
    }
    // Nothing is claimed any more: the whole room is free for the next writer.
    room_above_reserve = [] { return std::uint64_t{1} << 30; };
    EXPECT_TRUE(disk::claim(dirs.backup_restore, std::uint64_t{1} << 30).has_value());
  }
}

}  // namespace
}  // namespace vestrano::backup
