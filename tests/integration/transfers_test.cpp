// Files between the program and a page shown in an ordinary browser (no
// window of its own): a label the page opens, a backup it uploads, and the
// checks every transfer route makes (session cookie, Host, Origin, size).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/disk_room.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"
#include "event_wait.hpp"
#include "integration/harness.hpp"
#include "integration/disk_use.hpp"
#include "labels/label_files.hpp"
#include "shell/dirs.hpp"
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

// An upload sent part by part over its own connection: the header first,
// then the body as the test hands it over, and the answer when it comes.
class UploadInParts {
 public:
  UploadInParts(std::uint16_t port, const Headers& headers, std::uint64_t length) : stream_(io_) {
    stream_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
    std::string head = fmt::format("POST /transfer/upload HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", port);
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += fmt::format("Content-Length: {}\r\n\r\n", length);
    send(head);
  }
  void send(std::string_view bytes) { boost::asio::write(stream_.socket(), boost::asio::buffer(bytes.data(), bytes.size())); }
  HttpResult answer() {
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> res;
    boost::beast::http::read(stream_, buffer, res);
    HttpResult out;
    out.status = res.result_int();
    out.body = res.body();
    return out;
  }
  // The answer, or status 0 when none came within `limit` (the socket's own
  // receive time-out ends the wait).
  HttpResult answer_within(std::chrono::seconds limit) {
    const timeval tv{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(stream_.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> res;
    boost::beast::error_code ec;
    boost::beast::http::read(stream_, buffer, res, ec);
    if (ec) return {};
    HttpResult out;
    out.status = res.result_int();
    out.body = res.body();
    return out;
  }

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_;
};

// Waits for `done` to hold; gives up only after the suite's event bound.
template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A disk of `room` bytes above the reserve, filled by the files under the
// given folders; the most it was ever filled by, as the room checks saw it.
class SmallDisk {
 public:
  SmallDisk(std::vector<fs::path> folders, std::uint64_t room) : folders_(std::move(folders)), room_(room) {
    disk::set_free_bytes_for_testing([this](const fs::path&) {
      const auto used = this->used();
      most_used_ = std::max(most_used_.load(), used);
      return disk::kDiskReserve + (used > room_ ? 0 : room_ - used);
    });
  }
  ~SmallDisk() { disk::set_free_bytes_for_testing({}); }
  std::uint64_t used() const {
    std::uint64_t sum = 0;
    for (const auto& folder : folders_) sum += bytes_under(folder);
    return sum;
  }
  std::uint64_t most_used() const { return std::max(most_used_.load(), used()); }

 private:
  std::vector<fs::path> folders_;
  std::uint64_t room_;
  std::atomic<std::uint64_t> most_used_{0};
};

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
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
  auto progress = client_->next_event("warehouse-backup-progress");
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
  StartSweepWatch sweep;
  TestApp next(options);
  ASSERT_TRUE(sweep.wait_swept());
  EXPECT_FALSE(fs::exists(folder / "upload-left-by-a-kill.part"));
  EXPECT_FALSE(fs::exists(folder / "upload-0.part"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  fs::remove_all(dir);
}

// The owner's products as rows: id, name, quantity, photo.
std::vector<std::string> product_rows(db::Connection& conn) {
  auto rows = db::query_row_list(conn, "SELECT id, name, quantity, photo_path FROM warehouse_products WHERE owner_id = 1 ORDER BY id",
                                 {}, [](const db::Row& row) -> Result<std::string> {
                                   auto photo = row.column_optional_text(3);
                                   if (!photo) return fail(photo.error());
                                   return fmt::format("{} {} {} {}", *row.column_i64(0), *row.column_text(1),
                                                      *row.column_i64(2), photo->value_or("-"));
                                 });
  EXPECT_TRUE(rows.has_value()) << rows.error().full_text();
  return rows ? *rows : std::vector<std::string>{};
}

std::int64_t count_of(db::Connection& conn, const std::string& sql) {
  auto n = db::query_one_row(conn, sql, {}, [](const db::Row& row) { return row.column_i64(0); });
  EXPECT_TRUE(n.has_value()) << sql;
  return n ? *n : -1;
}

// The program stops (SIGTERM) while an import of a backup the page uploaded
// stages its file: the import ends at its next check, answered as
// cancelled; nothing of it is removed on the way out (its staging, photos
// and all, and the uploaded file stay for the next start, whose sweep
// removes them), and the catalogue is as it was before the import.
TEST(ProgramStop, AStopWhileAnImportStagesEndsItAtItsNextCheckAndLeavesTheRestToTheNextStart) {
  const auto dir = make_temp_dir("stop-during-import");
  TestApp::Options options;
  options.data_dir = dir;
  options.adjust = [](app::AppOptions& app) {
    app.dialogs = std::make_shared<shell::NoDisplayDialogs>();
    // Every upload counts as large: removing it would hold the stop.
    app.transfers_left_at_end_from_bytes = 1;
  };
  const auto paths = shell::app_paths_of(dir);
  const auto uploads = paths.local_data / shell::kUploadFolderName;
  const auto work = shell::backup_dirs_of(paths).backup_work;
  std::vector<std::string> before;
  fs::path staging_folder;
  {
    TestApp first(options);
    first.sign_in_owner("1");
    auto client = first.client();
    auto call = [&](const std::string& command, Json args) {
      auto answer = client->invoke(command, std::move(args));
      EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
      return answer.value;
    };
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8);
    for (const auto* name : {"Kubek", "Talerz", "Miska"})
      call("warehouse_product_create",
           {{"product", {{"name", name}, {"sku", ""}, {"ean", nullptr}, {"quantity", 3},
                         {"photo", upload_through_page(first, *client, png + name)}}}});
    auto offered = call("warehouse_backup_export", {{"path", nullptr}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
    auto downloaded = http_request(first.port(), "GET", offered.at("download").get<std::string>(), {{"Cookie", client->cookie()}});
    ASSERT_EQ(downloaded.status, 200u);
    // Changed after the export: an import would bring back the old quantity.
    call("warehouse_product_create", {{"product", {{"name", "Widelec"}, {"sku", ""}, {"ean", nullptr}, {"quantity", 7}}}});
    const auto backup = upload_through_page(first, *client, downloaded.body);
    {
      auto conn = db::get_pooled_connection(first.shell().state().try_get<db::PoolState>());
      ASSERT_TRUE(conn.has_value());
      before = product_rows(**conn);
    }
    ASSERT_EQ(before.size(), 4u);

    // The import is held once its first product is staged (its photo in the
    // staging folder), until the program's stop has been asked.
    std::promise<void> reached, release;
    auto released = release.get_future().share();
    std::atomic<int> staged{0};
    db::warehouse::set_backup_import_steps_for_testing([&reached, &staged, released](std::string_view step) {
      if (step != "staging" || ++staged != 1) return;
      reached.set_value();
      released.wait();
    });
    auto importer = first.client();
    auto import = std::async(std::launch::async, [&] { return importer->invoke("warehouse_backup_import", {{"path", backup}}, kEventWait); });
    ASSERT_EQ(reached.get_future().wait_for(kEventWait), std::future_status::ready);
    // The stop's first step, as the signal handler's stop takes it; the rest
    // of the stop follows when the program goes below.
    first.begin_stop();
    release.set_value();
    auto answer = import.get();
    db::warehouse::set_backup_import_steps_for_testing({});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_warehouse_backup_cancelled");
    EXPECT_EQ(staged.load(), 1) << "the import staged on after the stop";
  }
  // The program is gone: what the import staged is all there, recorded.
  {
    auto pool = db::open_database_pool(shell::backup_dirs_of(paths).database.string());
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    auto conn = db::get_pooled_connection(*pool);
    ASSERT_TRUE(conn.has_value());
    EXPECT_EQ(product_rows(**conn), before) << "the stopped import changed the catalogue";
    auto folder = db::query_one_row(**conn, "SELECT folder FROM warehouse_import_stagings WHERE owner_id = 1 AND running = 1", {},
                                    [](const db::Row& row) { return row.column_text(0); });
    ASSERT_TRUE(folder.has_value()) << "the stop removed the staging's record";
    staging_folder = *folder;
    EXPECT_EQ(files_in(staging_folder), 1u) << "the staged photo";
    EXPECT_EQ(files_in(uploads), 1u) << "the uploaded backup";
    EXPECT_EQ(files_in(work), 1u) << "the export offered for download";
  }
  StartSweepWatch sweep;
  TestApp next(options);
  ASSERT_TRUE(sweep.wait_swept());
  auto conn = db::get_pooled_connection(next.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(count_of(**conn, "SELECT count(*) FROM warehouse_import_stagings"), 0);
  EXPECT_FALSE(fs::exists(staging_folder)) << "the start's sweep left the staged photos";
  EXPECT_EQ(files_in(uploads), 0u) << "the start's sweep left the upload";
  EXPECT_EQ(files_in(work), 0u) << "the start's sweep left the export";
  EXPECT_EQ(product_rows(**conn), before);
  std::size_t photos = 0;
  for (const auto& row : before) photos += fs::exists(row.substr(row.rfind(' ') + 1));
  EXPECT_EQ(photos, 3u) << "the catalogue's photos went with the staging";
  next.sign_in_owner("1");
  auto client = next.client();
  auto saved = client->invoke("warehouse_product_create", {{"product", {{"name", "Łyżka"}, {"sku", ""}, {"ean", nullptr}, {"quantity", 1}}}});
  EXPECT_TRUE(saved.ok) << "the warehouse takes writes again: " << saved.value.dump();
  fs::remove_all(dir);
}

// Two uploads at once and an export on a small disk: each upload claims its
// declared length before its body, so that together they never pass the
// room above the reserve; what does not fit is answered as a full disk
// (after its body, which the page sends whole) and keeps nothing.
TEST_F(Transfers, TwoUploadsAndAnExportNeverTogetherTakeTheDisksReserve) {
  constexpr std::uint64_t kMiB = 1u << 20;
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}};
  const auto folder = app_.data_dir() / "local" / "transfers";
  const auto work = app_.data_dir() / "local" / "backup_work";
  fs::create_directories(folder);
  fs::create_directories(work);
  SmallDisk small({folder, work}, 10 * kMiB);

  // The first: 6 MiB declared, 1 MiB of it sent.
  UploadInParts first(app_.port(), good, 6 * kMiB);
  first.send(std::string(kMiB, 'a'));
  ASSERT_TRUE(eventually([&] { return bytes_under(folder) == kMiB; }));

  // The second finds 4 MiB: a byte more is refused, exactly that is taken.
  auto refused = http_request(app_.port(), "POST", "/transfer/upload", good, std::string(4 * kMiB + 1, 'b'));
  EXPECT_EQ(refused.status, 413u);
  EXPECT_EQ(refused.body, "err_local_disk_full");
  EXPECT_EQ(bytes_under(folder), kMiB) << "a refused upload keeps nothing";
  auto second = http_request(app_.port(), "POST", "/transfer/upload", good, std::string(4 * kMiB, 'c'));
  ASSERT_EQ(second.status, 200u) << second.body;

  // An export finds no room left: refused as a full disk, with no file.
  auto exported = client_->invoke("warehouse_backup_export",
                                  Json{{"path", nullptr}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
  EXPECT_FALSE(exported.ok);
  EXPECT_EQ(exported.value, "err_local_disk_full");
  EXPECT_EQ(files_in(work), 0u);

  // The first keeps the room it claimed, to its last byte.
  first.send(std::string(5 * kMiB, 'a'));
  auto answered = first.answer();
  ASSERT_EQ(answered.status, 200u) << answered.body;
  EXPECT_TRUE(shell::is_transfer_token(Json::parse(answered.body).at("upload").get<std::string>()));
  EXPECT_EQ(bytes_under(folder), 10 * kMiB);
  EXPECT_LE(small.most_used(), 10 * kMiB) << "the reserve was taken";
}

// A body that stops coming is answered, in the seller's words, and what
// came of it goes; so is one that came whole, with its token, however long
// it took (its lifetime counts from its last byte).
TEST_F(Transfers, AnUploadWhoseBodyStopsIsAnsweredAndKeepsNothing) {
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}};
  const auto folder = app_.data_dir() / "local" / "transfers";
  shell::set_upload_idle_limit_for_testing(300ms);
  UploadInParts stalled(app_.port(), good, 10);
  stalled.send("abc");
  auto answered = stalled.answer();
  shell::set_upload_idle_limit_for_testing(0ms);
  EXPECT_EQ(answered.status, 408u);
  EXPECT_EQ(answered.body, shell::kUploadIdleText);
  EXPECT_TRUE(eventually([&] { return files_in(folder) == 0; }));
}

// Stalled uploads by the hundred, twenty at a time, each stopping at another
// point of its body: every one is answered once its idle limit passes, and
// none keeps its file. (A readiness the socket reported for bytes already
// read once sent an upload into a read without a limit, never answered.)
TEST_F(Transfers, EveryStalledUploadIsAnsweredWhenManyStallAtOnce) {
  constexpr std::size_t kUploads = 1000;
  constexpr std::size_t kAtOnce = 20;
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}};
  const auto folder = app_.data_dir() / "local" / "transfers";
  shell::set_upload_idle_limit_for_testing(100ms);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> answered{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> senders;
  for (std::size_t t = 0; t < kAtOnce; ++t) {
    senders.emplace_back([&] {
      for (auto i = next++; i < kUploads; i = next++) {
        UploadInParts stalled(app_.port(), good, 4096);
        // Nothing of the body, a few bytes, or two pieces.
        if (i % 3 >= 1) stalled.send("abc");
        if (i % 3 == 2) stalled.send(std::string(100, 'd'));
        const auto answer = stalled.answer_within(60s);
        if (answer.status == 408u && answer.body == shell::kUploadIdleText) {
          ++answered;
          continue;
        }
        std::lock_guard lock(failures_mutex);
        failures.push_back(fmt::format("upload {}: status {} {}", i, answer.status, answer.body));
      }
    });
  }
  for (auto& sender : senders) sender.join();
  shell::set_upload_idle_limit_for_testing(0ms);
  EXPECT_EQ(answered.load(), kUploads);
  EXPECT_TRUE(failures.empty()) << fmt::format("{}", fmt::join(failures, "\n"));
  EXPECT_TRUE(eventually([&] { return files_in(folder) == 0; }));
}

// Many uploads whose bodies have barely begun hold no memory for them, and
// give back what they held once they close.
TEST_F(Transfers, UploadsSetAsideTheirBlocksOnlyForTheirBodiesAndGiveThemBack) {
  constexpr std::size_t kUploads = 64;
  const Headers good = {{"Cookie", client_->cookie()}, {"Origin", origin()}};
  const auto folder = app_.data_dir() / "local" / "transfers";
  const auto before = resident_bytes();
  {
    std::vector<std::unique_ptr<UploadInParts>> uploads;
    for (std::size_t i = 0; i < kUploads; ++i) {
      uploads.push_back(std::make_unique<UploadInParts>(app_.port(), good, shell::kUploadReadBlock * 4));
      uploads.back()->send("x");
    }
    ASSERT_TRUE(eventually([&] { return files_in(folder) == kUploads; }));
    ASSERT_TRUE(eventually([&] { return bytes_under(folder) == kUploads; }));
    // A block for each would be 64 MiB; the pages a byte touches are all.
    EXPECT_LT(resident_bytes(), before + (kUploads * shell::kUploadReadBlock) / 4);
  }
  ASSERT_TRUE(eventually([&] { return files_in(folder) == 0; })) << "the broken uploads keep their files";
  EXPECT_LT(resident_bytes(), before + (kUploads * shell::kUploadReadBlock) / 4);
}

// An upload's token lives from its last byte: one still arriving is never
// swept, however short the lifetime, and one finished goes at its expiry.
TEST(TransferLifetime, AnUploadStillArrivingIsNeverSweptAndAFinishedOneLivesFromItsEnd) {
  const auto dir = make_temp_dir("transfers-lifetime");
  {
    shell::Transfers transfers(dir / "transfers", 0s);
    auto arriving = transfers.begin_upload("kopia");
    ASSERT_TRUE(arriving.has_value()) << arriving.error().full_text();
    // An offered file of the same lifetime: gone when the sweep has run.
    const auto offered = dir / "oferowany.bin";
    std::ofstream(offered) << "x";
    ASSERT_TRUE(transfers.offer(shell::OfferedFile{offered, "o.bin", "application/octet-stream", true, true}));
    ASSERT_TRUE(eventually([&] { return !fs::exists(offered); }));
    EXPECT_TRUE(fs::exists(arriving->second)) << "swept while arriving";
    EXPECT_TRUE(transfers.finish_upload(arriving->first));
    ASSERT_TRUE(eventually([&] { return !fs::exists(arriving->second); }));
    EXPECT_FALSE(transfers.uploaded(arriving->first));
    EXPECT_FALSE(transfers.finish_upload(arriving->first)) << "a token gone is never finished";
  }
  fs::remove_all(dir);
}

// A removal of gigabytes takes seconds: it happens off the table's lock, so
// that another transfer (a small upload, a download) never waits for it.
TEST(TransferRemovals, ARemovalKeepsNoOtherTransferWaiting) {
  const auto dir = make_temp_dir("transfers-removal");
  {
    shell::Transfers transfers(dir / "transfers");
    auto big = transfers.begin_upload("kopia");
    ASSERT_TRUE(big.has_value());
    ASSERT_TRUE(transfers.finish_upload(big->first));
    std::promise<void> removing;
    std::promise<void> go_on;
    auto let_go = go_on.get_future().share();
    shell::set_transfer_removal_pause_for_testing([&, let_go] {
      removing.set_value();
      let_go.wait();
    });
    std::thread releasing([&] { transfers.release(std::string(shell::kUploadedFilePrefix) + big->first); });
    removing.get_future().wait();
    // While the file goes: another upload begins and finishes, and the table answers.
    auto others = std::async(std::launch::async, [&] {
      auto small = transfers.begin_upload("zdjecie");
      return small.has_value() && transfers.finish_upload(small->first) && transfers.uploaded(small->first).has_value() &&
             !transfers.uploaded(big->first).has_value();
    });
    const bool answered = others.wait_for(kEventWait) == std::future_status::ready;
    go_on.set_value();
    releasing.join();
    shell::set_transfer_removal_pause_for_testing({});
    ASSERT_TRUE(answered) << "another upload waited for the removal";
    EXPECT_TRUE(others.get());
    EXPECT_FALSE(fs::exists(big->second));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::testing
