// The offer editor's image commands over the real transport, with the
// program pointed at the fake vendor storage and the fake Allegro: files
// added to an offer, a job draft importing its base offer's gallery, and the
// stored copies released only when nothing needs them any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"
#include "app/application.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kImagesOwner = 7;

class OfferEditorImages : public ::testing::Test {
 protected:
  OfferEditorImages() {
    use_fake_vendor(env, vendor, kImagesOwner);
    vendor.set_public_image_origin("https://img.vestrano.test");
    // No fake answers at that address: Allegro is handed the stored bytes.
    allegro.set_picture_source([this](const std::string& url) { return vendor.stored_image_at(url); });
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    TestApp::Options options;
    // No window: files come as uploads of the page, as in a browser.
    options.adjust = [](app::AppOptions& app) { app.dialogs = std::make_shared<shell::NoDisplayDialogs>(); };
    options.after_setup = [this](shell::AppHandle& handle) {
      auto dir = shell::resolve_offer_images_dir(handle);
      ASSERT_TRUE(dir.has_value());
      images_dir = *dir;
    };
    app = std::make_unique<TestApp>(std::move(options));
    client = app->client();
    save_vendor_session(*app, vendor, kImagesOwner);
    for (const char* platform : {"allegro", "erli"}) {
      const auto integration = vendor.add_integration(kImagesOwner, platform, "konto");
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, {}, '{}', 'konto')",
                       integration, platform));
    }
    allegro_offer = add_offer("allegro", "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, "
                                         "price_minor, quantity) VALUES (7, {}, 'A1', 'Kubek', '', 'active', 100, 1)");
    erli_offer = add_offer("erli", "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, "
                                   "price_minor, quantity) VALUES (7, {}, 'E1', 'Kubek', '', 'active', 100, 1)");
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  std::string text(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_text(0); }).value();
  }
  std::int64_t account(const std::string& platform) {
    return scalar(fmt::format("SELECT id FROM accounts WHERE platform = '{}'", platform));
  }
  std::int64_t add_offer(const std::string& platform, const std::string& insert) {
    exec(fmt::vformat(insert, fmt::make_format_args(account(platform))));
    return scalar("SELECT max(id) FROM offers");
  }
  // A picture file (JPEG or PNG by its extension); any other extension gets
  // no picture header.
  std::filesystem::path write_file(const std::filesystem::path& path, std::size_t size = 64) {
    std::filesystem::create_directories(path.parent_path());
    const auto extension = path.extension().string();
    std::string head;
    if (extension == ".jpg" || extension == ".JPG") head = "\xFF\xD8\xFF\xE0";
    if (extension == ".png") head = std::string("\x89PNG\r\n\x1A\n", 8);
    std::ofstream(path, std::ios::binary) << head << std::string(size - head.size(), 'x');
    return path;
  }
  // A file the seller chose in the program's own dialog (the fixture has no
  // window: this stands in for the dialog).
  std::string chosen(const std::filesystem::path& path) {
    app->shell().transfers().remember_chosen({path.string()});
    return path.string();
  }
  // A job with one Allegro base offer whose gallery holds two pictures and a
  // thumbnail, and two drafts waiting for them.
  void add_job() {
    exec("INSERT INTO multi_listing_jobs (owner_id, status) VALUES (7, 'pending')");
    const auto job = scalar("SELECT max(id) FROM multi_listing_jobs");
    base = add_offer("allegro", fmt::format("INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, "
                                            "quantity) VALUES (7, {{}}, {}, 'Baza', '', 100, 1)",
                                            job));
    for (auto* draft : {&draft_one, &draft_two}) {
      *draft = add_offer("allegro", fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, "
                                                "title, sku, status, price_minor, quantity, has_images_listed) VALUES "
                                                "(7, {{}}, {}, {}, 'Szkic', '', 'draft', 100, 1, 0)",
                                                job, base));
    }
    const auto gallery = images_dir / std::to_string(base);
    write_file(gallery / "1.png");
    write_file(gallery / "0.jpg");
    write_file(gallery / "thumb.jpg");
  }
  // The release pass that a command wakes runs on its own; the program must
  // not be torn down while its deletions are still on their way, so a test
  // that queued releases waits until the queue is empty again.
  void wait_for_release_queue() {
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (scalar("SELECT count(*) FROM photo_releases") > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(scalar("SELECT count(*) FROM photo_releases"), 0);
  }
  // The two presses that send pictures up: the import of draft_one's gallery
  // (add_job), and `files` added to `offer`.
  struct PicturePress {
    const char* command;
    std::function<Client::Answer()> press;
  };
  std::vector<PicturePress> picture_presses(std::int64_t offer, std::vector<std::string> files) {
    return {{"offer_editor_import_images",
             [this] { return client->invoke("offer_editor_import_images", {{"offerId", draft_one}}); }},
            {"offer_editor_add_images", [this, offer, files] {
               return client->invoke("offer_editor_add_images", {{"offerId", offer}, {"files", files}});
             }}};
  }
  Json add_images(std::int64_t offer, std::vector<std::string> files) {
    auto answer = client->invoke("offer_editor_add_images", {{"offerId", offer}, {"files", files}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  Json import_images(std::int64_t offer) {
    auto answer = client->invoke("offer_editor_import_images", {{"offerId", offer}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
  std::filesystem::path images_dir;
  std::int64_t allegro_offer = 0;
  std::int64_t erli_offer = 0;
  std::int64_t base = 0;
  std::int64_t draft_one = 0;
  std::int64_t draft_two = 0;
};

TEST_F(OfferEditorImages, NoFilesAnswerAnEmptyListWithoutReadingTheOffer) {
  EXPECT_EQ(add_images(424242, {}), Json::array());
  auto unknown = client->invoke("offer_editor_add_images", {{"offerId", 424242}, {"files", {"/tmp/a.jpg"}}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, R"(err_offer_not_found:{"offerId":424242})");
  auto import_unknown = client->invoke("offer_editor_import_images", {{"offerId", 424242}});
  ASSERT_FALSE(import_unknown.ok);
  EXPECT_EQ(import_unknown.value, R"(err_offer_not_found:{"offerId":424242})");
  auto bad = client->invoke("offer_editor_add_images", {{"offerId", "x"}, {"files", Json::array()}});
  ASSERT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `offerId` for command `offer_editor_add_images`"));
}

TEST_F(OfferEditorImages, TheSameFileAddedTwiceToAnErliOfferIsStoredOnce) {
  const auto photo = chosen(write_file(images_dir.parent_path() / "wybrane" / "Kubek 1.JPG"));
  auto first = add_images(erli_offer, {photo});
  auto second = add_images(erli_offer, {photo});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[0]["id"], first[0]["url"]);
  EXPECT_EQ(vendor.count("POST /images"), 1);

  auto gif = client->invoke("offer_editor_add_images",
                            {{"offerId", erli_offer}, {"files", {chosen(write_file(images_dir.parent_path() / "a.gif"))}}});
  ASSERT_FALSE(gif.ok);
  EXPECT_EQ(gif.value, R"(err_offer_photo_format:{"photo":"a.gif"})");
}

// Without a window the page uploads the chosen files and names them by token;
// an upload has no name, so its kind comes from its first bytes.
TEST_F(OfferEditorImages, UploadedFilesAreAddedByTheirTokenAndLeaveNothingBehind) {
  auto upload = [&](const std::string& body) { return upload_through_page(*app, *client, body); };
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(56, 'x');
  const auto token = upload(png);
  auto added = add_images(erli_offer, {token});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(vendor.count("POST /images"), 1);
  auto file = app->shell().transfers().uploaded(std::string_view(token).substr(7));
  ASSERT_TRUE(file);
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file->parent_path())) beside += entry.path() != *file;
  EXPECT_EQ(beside, 0u) << "the named link of the upload is left behind";

  struct Case {
    std::string file;
    std::string answer;
  };
  for (const auto& c : {Case{upload("not a picture"), "err_request_rejected"},
                        Case{"upload:no-such-token", "Przesłany plik wygasł albo nie dotarł w całości. Wybierz go ponownie."}}) {
    auto refused = client->invoke("offer_editor_add_images", {{"offerId", erli_offer}, {"files", {c.file}}});
    ASSERT_FALSE(refused.ok) << c.file;
    EXPECT_EQ(refused.value, c.answer) << c.file;
  }
}

TEST_F(OfferEditorImages, AllegroCopiesReleaseTheStoredFilesThatNothingElseUses) {
  const auto shared = chosen(write_file(images_dir.parent_path() / "wybrane" / "wspolne.jpg"));
  const auto own = chosen(write_file(images_dir.parent_path() / "wybrane" / "wlasne.jpg"));
  auto on_erli = add_images(erli_offer, {shared});
  exec(fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (7, {}, '{}')", erli_offer,
                   on_erli[0]["url"].get<std::string>()));

  auto images = add_images(allegro_offer, {own, shared});
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(allegro.count("POST /sale/images"), 2);
  // Each copy's address is one the fake's picture host serves, as the page
  // loads it, and it shows the seller's own picture.
  const std::string origin = allegro.origin();
  const auto port = static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto url = images[i]["url"].get<std::string>();
    ASSERT_TRUE(url.starts_with(origin + "/")) << url;
    auto shown = http_request(port, "GET", url.substr(origin.size()));
    EXPECT_EQ(shown.status, 200u) << url;
    EXPECT_EQ(shown.header("content-type"), "image/jpeg");
    std::ifstream file(i == 0 ? own : shared, std::ios::binary);
    EXPECT_EQ(shown.body, std::string(std::istreambuf_iterator<char>(file), {})) << url;
  }
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM photo_uploads WHERE local_path = '{}'", own)), 0);
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM photo_uploads WHERE local_path = '{}'", shared)), 1);
  wait_for_release_queue();
  EXPECT_EQ(vendor.stored_images().size(), 1u);  // the copy the Erli offer still uses
}

TEST_F(OfferEditorImages, ImportIntoAnOfferThatIsNoDraftIsRecordedOnTheOffer) {
  EXPECT_EQ(import_images(allegro_offer), (Json{{"images", Json::array()}, {"failed", "err_offer_not_from_job"}}));
  EXPECT_EQ(text(fmt::format("SELECT error_message FROM offers WHERE id = {}", allegro_offer)), "err_offer_not_from_job");
  EXPECT_EQ(import_images(allegro_offer),
            (Json{{"images", Json::array()}, {"failed", "err_offer_photos_already_imported"}}));
}

TEST_F(OfferEditorImages, ImportWaitsForTheBaseOffersDownloads) {
  add_job();
  exec(fmt::format("UPDATE offers SET assets_ready = 0 WHERE id IN ({}, {})", base, draft_one));
  EXPECT_EQ(import_images(draft_one)["failed"], "err_offer_base_photos_pending");
  exec(fmt::format("UPDATE offers SET assets_ready = 1 WHERE id = {}", draft_two));
  std::filesystem::remove_all(images_dir / std::to_string(base));
  EXPECT_EQ(import_images(draft_two)["failed"], "err_offer_base_photos_missing");
  EXPECT_EQ(vendor.count("POST /images"), 0);
}

TEST_F(OfferEditorImages, TheBaseGalleryIsReleasedWhenTheLastAllegroDraftHasIt) {
  add_job();
  auto first = import_images(draft_one);
  ASSERT_EQ(first["images"].size(), 2u) << first.dump();
  EXPECT_TRUE(first["failed"].is_null());
  EXPECT_EQ(scalar(fmt::format("SELECT has_images_listed FROM offers WHERE id = {}", draft_one)), 1);
  EXPECT_EQ(vendor.count("POST /images"), 2);
  const auto gallery_rows = fmt::format("SELECT count(*) FROM photo_uploads WHERE local_path LIKE '{}%'",
                                        (images_dir / std::to_string(base)).string());
  EXPECT_EQ(scalar(gallery_rows), 2);

  auto second = import_images(draft_two);
  ASSERT_EQ(second["images"].size(), 2u);
  EXPECT_EQ(vendor.count("POST /images"), 2);  // the gallery was stored once
  EXPECT_EQ(scalar(gallery_rows), 0);
  wait_for_release_queue();
  EXPECT_TRUE(vendor.stored_images().empty());
}

// Pictures Allegro took while another seller signed in stay with the draft
// of the seller who pressed (its gallery marked as carried over and its
// content holding them), and neither press answers their addresses to the
// seller signed in now.
TEST_F(OfferEditorImages, PicturesAnsweredAfterAnotherSellerSignedInStayWithTheDraftAndTellThemNothing) {
  add_job();
  // One picture: the marketplace's answer to it is the one held.
  std::filesystem::remove(images_dir / std::to_string(base) / "1.png");
  exec(fmt::format(R"(INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 7, '{{"name":"Szkic"}}'))",
                   draft_one));
  const auto photo = chosen(write_file(images_dir.parent_path() / "wybrane" / "kubek.jpg"));
  for (const auto& c : picture_presses(allegro_offer, {photo})) {
    SCOPED_TRACE(c.command);
    app->sign_in_owner("7");
    auto hold = allegro.hold_next_reply("POST /sale/images");
    expect_nothing_told_after_sign_in(*app, hold, "8", c.press);
  }
  EXPECT_EQ(scalar(fmt::format("SELECT has_images_listed FROM offers WHERE id = {}", draft_one)), 1);
  const auto stored = Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", draft_one)));
  EXPECT_EQ(stored.value("name", ""), "Szkic");
  EXPECT_EQ(stored.value("images", Json::array()).size(), 1u) << stored.dump();
  EXPECT_EQ(scalar("SELECT count(*) FROM offers WHERE owner_id <> 7"), 0);
  // The added picture's stored copy waits for its release while the other
  // seller is signed in; a deletion of nothing wakes the release again.
  app->sign_in_owner("7");
  ASSERT_TRUE(client->invoke("offers_delete_offers", {{"ids", Json::array()}}).ok);
  wait_for_release_queue();
}

// Pictures going up to the storage while another seller signs in (with that
// seller's own session) go only for the seller who pressed: the one on its
// way is stored for that seller, the next is not sent under the other
// seller's session, and the answer tells the other seller nothing. The
// seller who pressed, back in, imports the whole gallery: nothing was lost.
TEST_F(OfferEditorImages, PicturesGoingUpWhenAnotherSellerSignsInAreNeverStoredForThatSeller) {
  constexpr std::int32_t kOther = 8;
  add_job();  // a gallery of two pictures
  const auto first = write_file(images_dir.parent_path() / "wybrane" / "kubek.jpg");
  const auto second = write_file(images_dir.parent_path() / "wybrane" / "talerz.png");
  const std::vector<std::string> files{first.string(), second.string()};
  for (const auto& c : picture_presses(erli_offer, files)) {
    SCOPED_TRACE(c.command);
    save_vendor_session(*app, vendor, kImagesOwner);
    app->shell().transfers().remember_chosen(files);
    const auto stored_before = vendor.stored_images().size();
    auto hold = vendor.hold_next_reply("POST /images");
    auto pressed = std::async(std::launch::async, c.press);
    ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready) << "no picture reached the storage";
    save_vendor_session(*app, vendor, kOther);
    hold->release();
    auto answer = pressed.get();
    EXPECT_FALSE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, "err_server_unauthorized");
    EXPECT_EQ(vendor.stored_images().size(), stored_before + 1);
    for (const auto& [id, image] : vendor.stored_images()) EXPECT_EQ(image.owner, kImagesOwner) << id;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM offers WHERE owner_id <> 7"), 0);

  save_vendor_session(*app, vendor, kImagesOwner);
  const auto imported = import_images(draft_one);
  EXPECT_EQ(imported.value("images", Json::array()).size(), 2u) << imported.dump();
  for (const auto& [id, image] : vendor.stored_images()) EXPECT_EQ(image.owner, kImagesOwner) << id;
  wait_for_release_queue();
}

// A reload before the seller saves must still show the imported gallery: the
// import writes it into the draft's stored content, beside what it holds.
TEST_F(OfferEditorImages, AnImportedGalleryStaysInTheDraftsContent) {
  add_job();
  exec(fmt::format(R"(INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 7, '{{"name":"Szkic"}}'))",
                   draft_one));
  const auto erli_draft =
      add_offer("erli", fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, "
                                    "status, price_minor, quantity, has_images_listed) SELECT 7, {{}}, job_id, id, "
                                    "'Szkic', '', 'draft', 100, 1, 0 FROM offers WHERE id = {}",
                                    base));
  auto stored = [&](std::int64_t offer) {
    return Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", offer)));
  };
  auto urls = [](const Json& images) {
    Json out = Json::array();
    for (const auto& image : images) out.push_back(image["url"]);
    return out;
  };

  auto on_allegro = import_images(draft_one);
  ASSERT_EQ(on_allegro["images"].size(), 2u) << on_allegro.dump();
  EXPECT_EQ(stored(draft_one), (Json{{"name", "Szkic"}, {"images", urls(on_allegro["images"])}}));

  auto on_erli = import_images(erli_draft);
  ASSERT_EQ(on_erli["images"].size(), 2u) << on_erli.dump();
  Json erli_images = Json::array();
  for (const auto& url : urls(on_erli["images"])) erli_images.push_back({{"url", url}});
  EXPECT_EQ(stored(erli_draft), (Json{{"images", erli_images}}));
  // The stored copies are the draft's now: nothing releases them while it holds them.
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM photo_refs WHERE offer_id = {}", erli_draft)), 2);
  wait_for_release_queue();
}

}  // namespace
}  // namespace vestrano::testing
