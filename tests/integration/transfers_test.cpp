// Files between the program and a page shown in an ordinary browser (no
// window of its own): a label the page opens, a backup it uploads, and the
// checks every transfer route makes (session cookie, Host, Origin, size).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "db/jobs.hpp"
#include "db/sqlite.hpp"
#include "event_wait.hpp"
#include "integration/harness.hpp"
#include "labels/label_files.hpp"
#include "shell/plugins.hpp"
#include "shell/server.hpp"
#include "shell/transfers.hpp"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TestApp::Options without_window() {
  TestApp::Options options;
  options.adjust = [](app::AppOptions& app) { app.dialogs = std::make_shared<shell::NoDisplayDialogs>(); };
  return options;
}

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.sign_in_owner("1");
    auto db = app_.shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    for (const char* sql : {
             "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 1, 1, 'allegro', 's')",
             "INSERT INTO shipments (id, owner_id, mode, account_id, carrier, service_name, recipient_name, "
             "recipient_city) VALUES (10, 1, 'carrier', 1, 'inpost', 'Paczkomat', 'Jan', 'Kraków')",
             "INSERT INTO shipment_parcels (id, shipment_id, position, tracking_number) VALUES (101, 10, 0, 'T1')",
         }) {
      auto done = (*conn)->execute(sql);
      ASSERT_TRUE(done.has_value()) << done.error().full_text();
    }
    ASSERT_TRUE(labels::store_label_file(app_.data_dir() / "local" / "shipment_labels", 101, kLabel));
    client_ = app_.client();
  }
  HttpResult get(const std::string& target, Headers headers = {}) {
    return http_request(app_.port(), "GET", target, headers);
  }
  Headers session() const { return {{"Cookie", client_->cookie()}}; }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", client_->port()); }

  static constexpr const char* kLabel = "%PDF-1.4\n% etykieta 101\n%%EOF\n";
  TestApp app_{without_window()};
  std::unique_ptr<Client> client_;
};

TEST_F(Transfers, WithoutAWindowThePageOpensTheLabelThroughItsOwnAddress) {
  EXPECT_EQ(client_->invoke("plugin:dialog|available").value, Json(false));
  auto opened = client_->invoke("open_parcel_label", Json{{"parcelId", "101"}});
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  ASSERT_EQ(opened.value["urls"].size(), 1u);
  const std::string url = opened.value["urls"][0];
  ASSERT_TRUE(url.starts_with("/transfer/")) << url;
  EXPECT_TRUE(app_.launched().empty()) << "no system viewer is started";

  auto shown = get(url, session());
  EXPECT_EQ(shown.status, 200u);
  EXPECT_EQ(shown.body, kLabel);
  EXPECT_EQ(shown.header("content-type"), "application/pdf");
  EXPECT_EQ(shown.header("content-disposition"), "inline; filename=\"101.pdf\"");
  EXPECT_EQ(shown.header("cache-control"), "no-store");
  // The viewer may read it again (and by ranges).
  EXPECT_EQ(get(url, {{"Cookie", client_->cookie()}, {"Range", "bytes=0-3"}}).body, "%PDF");

  struct Case {
    const char* what;
    std::string target;
    Headers headers;
    unsigned status;
  };
  const Case refused[] = {
      {"no session", url, {}, 401},
      {"another host", url, {{"Cookie", client_->cookie()}, {"Host", "localhost:1"}}, 403},
      {"a foreign page", url, {{"Cookie", client_->cookie()}, {"Origin", "http://evil.example"}}, 403},
      {"an unknown token", "/transfer/" + std::string(64, 'a'), session(), 404},
      {"not a token", "/transfer/..%2F..%2Fvestrano.sqlite3", session(), 404},
  };
  for (const auto& c : refused) EXPECT_EQ(get(c.target, c.headers).status, c.status) << c.what;
  // Another owner's parcel is found by nobody.
  EXPECT_EQ(client_->invoke("open_parcel_label", Json{{"parcelId", "999"}}).value, "err_parcel_no_label");
}

TEST_F(Transfers, AnUploadIsTakenOnlyFromTheProgramsOwnPageAndNamedByItsToken) {
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}, {"Content-Type", "application/zip"}};
  auto uploaded = http_request(app_.port(), "POST", "/transfer/upload", good, "not a backup at all");
  ASSERT_EQ(uploaded.status, 200u) << uploaded.body;
  const auto token = Json::parse(uploaded.body).at("upload").get<std::string>();
  EXPECT_TRUE(shell::is_transfer_token(token));
  const auto folder = app_.data_dir() / "local" / "transfers";
  ASSERT_TRUE(fs::exists(folder));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ((fs::status(entry.path()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(files, 1u);

  // The archive is checked for what it is: the real cause, not a database failure.
  auto checked = client_->invoke("inspect_app_backup_file", Json{{"upload", token}});
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(checked.value, "err_backup_invalid");
  auto gone = client_->invoke("restore_app_backup_file", Json{{"path", "upload:" + std::string(64, 'b')}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.value, "Przesłany plik kopii wygasł albo nie dotarł w całości. Wybierz go ponownie.");
  // An upload is no download.
  EXPECT_EQ(get("/transfer/" + token, session()).status, 404u);

  struct Case {
    const char* what;
    Headers headers;
    unsigned status;
  };
  const Case refused[] = {
      {"no session", {{"Origin", origin()}}, 401},
      {"no origin", {{"Cookie", client_->cookie()}}, 403},
      {"a foreign page", {{"Cookie", client_->cookie()}, {"Origin", "http://evil.example"}}, 403},
      {"another host", {{"Cookie", client_->cookie()}, {"Origin", origin()}, {"Host", "localhost:1"}}, 403},
      {"more than the disk holds",
       {{"Cookie", client_->cookie()}, {"Origin", origin()}, {"Content-Length", "4611686018427387904"}},
       413},
  };
  for (const auto& c : refused)
    EXPECT_EQ(http_request(app_.port(), "POST", "/transfer/upload", c.headers, "x").status, c.status) << c.what;
  files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u) << "a refused upload leaves no file";
}

// A file the disk cannot take: a full disk (or quota) reaches the page as
// "err_local_disk_full", any other failed write with its own text. The body
// is read to its end first, so that the page gets the answer rather than a
// connection closed under its request, and the part written is not kept.
TEST_F(Transfers, AnUploadTheDiskCannotTakeIsAnsweredAndKeepsNothing) {
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}, {"Content-Type", "application/zip"}};
  // Many writes of the server's buffer.
  const std::string body(3u << 20, 'k');
  struct Case {
    const char* what;
    int error_number;
    std::string answer;
  };
  const Case cases[] = {
      {"a full disk", ENOSPC, "err_local_disk_full"},
      {"a full quota", EDQUOT, "err_local_disk_full"},
      {"a failing disk", EIO, std::strerror(EIO)},
  };
  const auto folder = app_.data_dir() / "local" / "transfers";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell::set_upload_write_error_for_testing(c.error_number);
    auto refused = http_request(app_.port(), "POST", "/transfer/upload", good, body);
    shell::set_upload_write_error_for_testing(0);
    EXPECT_EQ(refused.status, 500u);
    EXPECT_EQ(refused.body, c.answer);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 0u) << "the part written is not kept";
  }
  // With room again the same file is taken whole.
  auto uploaded = http_request(app_.port(), "POST", "/transfer/upload", good, body);
  ASSERT_EQ(uploaded.status, 200u) << uploaded.body;
  EXPECT_TRUE(shell::is_transfer_token(Json::parse(uploaded.body).at("upload").get<std::string>()));
  std::size_t stored = 0;
  for (const auto& entry : fs::directory_iterator(folder)) stored += fs::file_size(entry.path());
  EXPECT_EQ(stored, body.size());
}

TEST_F(Transfers, WithoutAWindowWarehousePhotosAndBackupsTravelThroughThePage) {
  auto upload = [&](const std::string& body) { return upload_through_page(app_, *client_, body); };
  auto call = [&](const std::string& command, Json args) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  };
  auto product = [](const std::string& photo) {
    return Json{{"product", {{"name", "Kubek"}, {"sku", "K-1"}, {"ean", nullptr}, {"quantity", 1}, {"photo", photo}}}};
  };

  const auto folder = app_.data_dir() / "local" / "transfers";
  auto uploads_left = [&] {
    std::size_t files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++files;
    return files;
  };
  // A picture: stored under the kind its bytes show; anything else is refused.
  // The upload of a stored photo goes; a refused one stays for the next try.
  call("warehouse_product_create", product(upload(std::string("\x89PNG\r\n\x1A\n", 8) + "obraz")));
  EXPECT_EQ(uploads_left(), 0u);
  auto page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}});
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_TRUE(page["rows"][0]["thumbnailUrl"].get<std::string>().ends_with(".png")) << page;
  auto script = client_->invoke("warehouse_product_create", product(upload("<svg onload=alert(1)>")));
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.value, "err_request_rejected");
  EXPECT_EQ(uploads_left(), 1u);
  auto expired = client_->invoke("warehouse_product_create", product("upload:" + std::string(64, 'c')));
  EXPECT_FALSE(expired.ok);
  EXPECT_EQ(expired.value, "Przesłany plik wygasł albo nie dotarł w całości. Wybierz go ponownie.");

  // No save dialog: the backup is offered as a download, and read back as an upload.
  client_->listen("warehouse-backup-progress");
  auto offered = call("warehouse_backup_export", {{"path", nullptr}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
  const auto address = offered.at("download").get<std::string>();
  auto downloaded = get(address, session());
  ASSERT_EQ(downloaded.status, 200u);
  auto progress = client_->next_event("warehouse-backup-progress", 20s);
  ASSERT_TRUE(progress) << "the export sent no progress";
  EXPECT_EQ((*progress)["data"]["run"], "export");
  EXPECT_EQ((*progress)["data"]["products"], 1);
  EXPECT_EQ((*progress)["data"]["productsTotal"], 1);
  auto backup = upload(downloaded.body);
  auto summary = call("warehouse_backup_inspect", {{"path", backup}});
  EXPECT_EQ(summary["products"], 1);
  EXPECT_EQ(uploads_left(), 2u) << "the import reads the inspected upload again";
  call("warehouse_backup_import", {{"path", backup}});
  // Removing a file of gigabytes does not hold the answer: it goes right after.
  EXPECT_TRUE(wait_until_true([&] { return uploads_left() == 1u; })) << "the backup's upload stayed after the import";
  page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}});
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["name"], "Kubek");
}

std::size_t files_in(const fs::path& folder) {
  std::size_t files = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++files;
  return files;
}

// The KSeF credentials the page uploads (a private key in clear) are gone
// once connect_ksef has used them, whatever its answer; the same token then
// names a file that is gone, and the page uploads the files again.
TEST_F(Transfers, UploadedKsefCredentialsAreRemovedOnceTheConnectHasReadThem) {
  const auto folder = app_.data_dir() / "local" / "transfers";
  const auto certificate = upload_through_page(app_, *client_, "-----BEGIN CERTIFICATE-----\nnie\n");
  const auto key = upload_through_page(app_, *client_, "-----BEGIN ENCRYPTED PRIVATE KEY-----\ntajne\n");
  const auto offline = upload_through_page(app_, *client_, "drugi klucz");
  const auto unrelated = upload_through_page(app_, *client_, "inny plik");
  ASSERT_EQ(files_in(folder), 4u);
  const Json args = {{"nip", "5252248481"},        {"certificatePath", certificate}, {"privateKeyPath", key},
                     {"keyPassword", "hasło"},     {"offlineCertificatePath", nullptr},
                     {"offlinePrivateKeyPath", offline}, {"offlineKeyPassword", nullptr}};
  auto refused = client_->invoke("connect_ksef", args);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(files_in(folder), 1u) << "only the upload no command used is left";
  auto again = client_->invoke("connect_ksef", args);
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value, "err_ksef_certificate_file");
  // An upload nobody used waits for its token's expiry as before.
  EXPECT_EQ(client_->invoke("inspect_app_backup_file", Json{{"upload", unrelated.substr(7)}}).value,
            "err_backup_invalid");
}

// An upload takes the disk's free room up to its reserve, and no byte more.
TEST(UploadRoom, AnUploadTakesTheFreeDiskButItsReserve) {
  constexpr std::uint64_t reserve = shell::kUploadDiskReserve;
  struct Case {
    std::uint64_t length, free_bytes;
    bool fits;
  } cases[] = {
      {8ull << 30, (8ull << 30) + reserve, true},
      {(8ull << 30) + 1, (8ull << 30) + reserve, false},
      {0, reserve, true},
      {0, reserve - 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::upload_fits_disk(c.length, c.free_bytes), c.fits) << c.length << " " << c.free_bytes;
}

// What the page uploaded to a run that was killed stays nowhere: the next
// start sweeps the upload folder, leaving anything else there alone.
TEST(TransfersAtStart, AStartSweepsWhatAKilledRunLeftInTheUploadFolder) {
  const auto dir = make_temp_dir("transfers-sweep");
  TestApp::Options options = without_window();
  options.data_dir = dir;
  fs::path folder;
  {
    TestApp first(options);
    first.sign_in_owner("1");
    auto client = first.client();
    upload_through_page(first, *client, "klucz prywatny");
    folder = first.data_dir() / "local" / "transfers";
    ASSERT_EQ(files_in(folder), 1u);
    // A killed run removes nothing: the files stay as they are on disk.
    fs::copy_file(fs::directory_iterator(folder)->path(), folder / "upload-left-by-a-kill.part");
  }
  std::ofstream(folder / "notes.txt") << "not an upload";
  std::ofstream(folder / "upload-0.part") << "half an upload";
  TestApp next(options);
  EXPECT_FALSE(fs::exists(folder / "upload-left-by-a-kill.part"));
  EXPECT_FALSE(fs::exists(folder / "upload-0.part"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::testing
