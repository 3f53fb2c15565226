// The download of a multi-listing job's galleries against a loopback image
// server and a real database: the files of each base offer, the thumbnail
// chosen, base offers and drafts marked ready, a failing picture, one run per
// job at a time, a job deleted during its run, the gallery listing and the
// preconditions of importing a gallery into a draft.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "core/runtime.hpp"
#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "event_wait.hpp"
#include "fakes/loopback_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/job_assets.hpp"
#include "orchestrators/offers/job_copy.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

// Each test seeds offers into a fresh SQLite file, turns them into a job, and blocks on one asset
// run whose downloads come from a server in the same process. Results are checked from two sides:
// the files under the images folder and the rows of the base offers and their drafts. The fixture
// helpers pass only ids and text between steps, and each borrows its own pooled connection. Tests
// about overlap and deletion steer the order of events with the running-job registry and a reply
// the server holds back.
constexpr std::int64_t kOwner = 7;

class JobAssetsRunTest : public ::testing::Test {
 protected:
  // The runtime has to be started before a test calls run(), which blocks on its io side. The
  // destructor stops it before the members go.
  JobAssetsRunTest() : rt_(1, 1) {
    rt_.start();
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db_);
    // Account 1 is where add_offer() puts its offers, and account 2 is the target that
    // create_job() names as "erli" and "b". Both belong to owner 7, the value of kOwner.
    db::testing::exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (7);"
                           "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7');"
                           "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES "
                           "(1, 7, 1, 'allegro', 'a'), (2, 7, 2, 'erli', 'b')");
  }
  ~JobAssetsRunTest() override { rt_.stop(); }

  // A main-list Allegro offer with these pictures and thumbnail.
  std::int64_t add_offer(const std::vector<std::string>& images, std::optional<std::string> thumbnail) {
    auto c = db::get_pooled_connection(db_);
    // The URL is quoted here because it is pasted into the SQL text; without a thumbnail the bare
    // word NULL goes in, not an empty string.
    const std::string thumb = thumbnail ? "'" + *thumbnail + "'" : "NULL";
    // The counter grows before it is used, so external ids run x1, x2, x3 and stay distinct within
    // a test.
    db::testing::exec(**c, fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, "
                                       "price_minor, quantity, thumbnail_url) VALUES (7, 1, 'x{}', 'Kubek', 'K', "
                                       "'active', 100, 1, {})",
                                       ++offers_, thumb));
    const auto id = db::testing::scalar(**c, "SELECT max(id) FROM offers");
    // The picture order in this array matters: a picture's index becomes its file name, so the
    // first is stored as 0 and the second as 1.
    nlohmann::json details = {{"images", images}};
    db::testing::exec(**c, fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 7, '{}')", id,
                                       details.dump()));
    return id;
  }
  // Copies the offers into a job with one target account, so the tests find one draft for each
  // base offer. The connection is held only until the job is created.
  std::int64_t create_job(const std::vector<std::int64_t>& ids) {
    records::GetCreateJobParams params;
    params.offerIds = ids;
    params.commonData.images = true;
    params.accounts = {{"erli", "b"}};
    auto c = db::get_pooled_connection(db_);
    auto job = db::offers::create_multi_listing_job(**c, kOwner, params, build_job_draft_details);
    EXPECT_TRUE(job.has_value()) << job.error().full_text();
    return *job;
  }
  // Picks the n-th base offer of a job, counting from 0 in id order. A base offer has no
  // template_offer_id, while a draft carries its base offer's id there. The tests rely on base
  // offers following the order of ids given to create_job().
  std::int64_t base_of(std::int64_t job, std::int64_t n) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, fmt::format("SELECT id FROM offers WHERE job_id = {} AND template_offer_id IS NULL "
                                                "ORDER BY id LIMIT 1 OFFSET {}",
                                                job, n));
  }
  // "assets_ready|thumbnail_url|has_images_listed" of an offer.
  std::string state(std::string_view where) {
    // In SQLite, joining NULL to text gives NULL, so the two columns that may be NULL are replaced
    // by a dash. A ready offer with neither value reads "1|-|-". The condition should match a
    // single row, since one text value is returned.
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(
        **c, fmt::format("SELECT assets_ready || '|' || coalesce(thumbnail_url, '-') || '|' || "
                         "coalesce(has_images_listed, '-') FROM offers WHERE {}",
                         where));
  }
  // Builds a new run each time and blocks the calling thread until it ends. A test that must act
  // during the run therefore needs a second thread.
  std::expected<void, std::string> run(std::int64_t job) {
    JobAssetsRun r;
    r.db = db_;
    r.runtime = &rt_;
    r.http = http_;
    r.images_dir = images_;
    r.owner = kOwner;
    r.job_id = job;
    r.loopback_downloads = true;  // the picture host is the loopback server
    return block_on(rt_.io(), run_job_assets(std::move(r)));
  }
  // The path alone decides the answer: /held.jpg waits for hold_, paths starting with /missing get
  // a 404, and others get a body naming their path, so two pictures differ in content.
  fakes::FakeResponse serve(const fakes::FakeRequest& request) {
    if (request.path() == "/held.jpg") return {.body = "held", .hold = hold_};
    if (request.path().starts_with("/missing")) return {.status = 404, .body = "nie ma"};
    return {.body = "obraz " + request.path()};
  }
  std::string url(std::string_view path) { return server_->origin() + std::string(path); }

  // Members are destroyed in reverse order, so the folder outlives the database pool opened inside
  // it, and hold_ outlives the server whose handler uses it.
  db::testing::TempDir dir_;
  std::filesystem::path images_ = dir_.path() / "offer-images";
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  std::shared_ptr<fakes::ReplyHold> hold_ = std::make_shared<fakes::ReplyHold>();
  std::unique_ptr<fakes::LoopbackServer> server_ =
      std::make_unique<fakes::LoopbackServer>([this](const fakes::FakeRequest& r) { return serve(r); });
  Runtime rt_;
  db::Db db_;
  int offers_ = 0;
};

TEST_F(JobAssetsRunTest, GalleriesWrittenAndBaseOffersWithTheirDraftsReady) {
  // The thumbnail is the second picture: no thumb file, the first picture is it.
  const auto a = add_offer({url("/a.PNG"), url("/b.jpeg?x=1"), url("/c")}, url("/b.jpeg?x=1"));
  // A thumbnail of its own: downloaded as thumb.<ext>.
  const auto b = add_offer({url("/p.jpg")}, url("/t.png"));
  // No picture at all: ready at once.
  const auto c = add_offer({}, std::nullopt);
  const auto job = create_job({a, b, c});
  // The base ids are needed for the checks because galleries are stored in folders named after the
  // base offer, not the source offer.
  const auto base_a = base_of(job, 0), base_b = base_of(job, 1), base_c = base_of(job, 2);

  ASSERT_TRUE(run(job).has_value());
  const auto gallery_a = images_ / std::to_string(base_a);
  // The extension comes from the URL path: PNG keeps its case, "/b.jpeg?x=1" loses its query and
  // becomes jpg, and "/c", which has none, falls back to jpg.
  EXPECT_TRUE(std::filesystem::exists(gallery_a / "0.PNG"));
  EXPECT_TRUE(std::filesystem::exists(gallery_a / "1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(gallery_a / "2.jpg"));
  EXPECT_FALSE(std::filesystem::exists(gallery_a / "thumb.jpg"));
  const auto thumb_a = (gallery_a / "0.PNG").string();
  EXPECT_EQ(state(fmt::format("id = {}", base_a)), "1|" + thumb_a + "|-");
  // The draft shares the base offer's thumbnail path, and its has_images_listed becomes 0, while
  // on the base offer it stays NULL and shows as a dash.
  EXPECT_EQ(state(fmt::format("template_offer_id = {}", base_a)), "1|" + thumb_a + "|0");
  const auto thumb_b = (images_ / std::to_string(base_b) / "thumb.png").string();
  EXPECT_EQ(state(fmt::format("template_offer_id = {}", base_b)), "1|" + thumb_b + "|0");
  EXPECT_EQ(state(fmt::format("id = {}", base_c)), "1|-|-");
  // With no pictures the draft is ready too, but has_images_listed stays NULL instead of turning
  // 0.
  EXPECT_EQ(state(fmt::format("template_offer_id = {}", base_c)), "1|-|-");

  auto conn = db::get_pooled_connection(db_);
  auto status = read_job_assets_status(**conn, kOwner, job);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->jobId, job);
  // Progress counts base offers. This job has 3 of them, against 5 stored files and 3 further
  // draft rows.
  EXPECT_EQ(status->done, 3);
  EXPECT_EQ(status->total, 3);
  EXPECT_FALSE(status->running);
  // A later run has nothing left to fetch.
  EXPECT_TRUE(run(job).has_value());
}

TEST_F(JobAssetsRunTest, AFailingPictureLeavesOnlyItsOfferNotReady) {
  // The failing picture sits at index 2, with two good ones on each side, to show what happens
  // before and after a failure.
  const auto a = add_offer({url("/1.jpg"), url("/2.jpg"), url("/missing.jpg"), url("/4.jpg"), url("/5.jpg")}, url("/1.jpg"));
  const auto b = add_offer({url("/ok.jpg")}, url("/ok.jpg"));
  const auto job = create_job({a, b});
  const auto base_a = base_of(job, 0), base_b = base_of(job, 1);
  // A picture that cannot be fetched does not fail the run; it shows only in the offer's ready
  // flag.
  ASSERT_TRUE(run(job).has_value());
  const auto gallery_a = images_ / std::to_string(base_a);
  EXPECT_TRUE(std::filesystem::exists(gallery_a / "0.jpg"));
  EXPECT_TRUE(std::filesystem::exists(gallery_a / "1.jpg"));
  EXPECT_FALSE(std::filesystem::exists(gallery_a / "2.jpg"));
  // /4.jpg has index 3 and the server would answer it, yet no file is left for it after the
  // failure at index 2. The files at 0 and 1 stay.
  EXPECT_FALSE(std::filesystem::exists(gallery_a / "3.jpg"));
  EXPECT_EQ(state(fmt::format("id = {}", base_a)).substr(0, 2), "0|");
  EXPECT_EQ(state(fmt::format("id = {}", base_b)).substr(0, 2), "1|");
}

TEST_F(JobAssetsRunTest, ARunAlreadyGoingForTheJobMakesTheSecondReturnAtOnce) {
  const auto job = create_job({add_offer({url("/a.jpg")}, std::nullopt)});
  // Takes the job's place in the registry by hand, standing in for a run in progress without
  // needing a second thread.
  ASSERT_TRUE(register_running_job_assets(job));
  EXPECT_FALSE(register_running_job_assets(job));
  EXPECT_TRUE(run(job).has_value());
  EXPECT_EQ(state(fmt::format("id = {}", base_of(job, 0))).substr(0, 2), "0|");
  // The run that gave way must not clear an entry it did not make, so the job still counts as
  // running here.
  EXPECT_TRUE(is_job_assets_running(job));
  unregister_running_job_assets(job);
  EXPECT_FALSE(is_job_assets_running(job));
  // Once the entry is gone, the same job can be run normally and its offer becomes ready.
  ASSERT_TRUE(run(job).has_value());
  EXPECT_EQ(state(fmt::format("id = {}", base_of(job, 0))).substr(0, 2), "1|");
}

TEST_F(JobAssetsRunTest, AJobDeletedDuringItsRunLosesItsGalleries) {
  const auto job = create_job({add_offer({url("/quick.jpg")}, std::nullopt), add_offer({url("/held.jpg")}, std::nullopt)});
  // The ids are read before the run because the folder names are still needed after the job has
  // been deleted.
  const auto quick = base_of(job, 0), held = base_of(job, 1);
  // The deletion needs its own thread, as run() blocks this one. It starts first, then waits until
  // the held request has reached the server, which proves that the run is under way.
  std::thread deleter([&] {
    hold_->arrived().wait();
    // Until the quick gallery was stored, the job is still open.
    EXPECT_TRUE(vestrano::testing::wait_until_true([&] { return state(fmt::format("id = {}", quick)).starts_with("1|"); }))
        << "waited for the quick gallery to be stored";
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(db::offers::delete_multi_listing_job(**c, kOwner, job).has_value());
    // The reply is let go only after the deletion, so the held picture arrives for a job that no
    // longer exists. This line must be reached even when a check above fails, or the run would
    // keep waiting; the checks are EXPECT, which do not return early.
    hold_->release();
  });
  auto ran = run(job);
  deleter.join();
  EXPECT_TRUE(ran.has_value());
  // This gallery was complete and its offer marked ready before the deletion, so finished files
  // have to go as well as the unfinished ones.
  EXPECT_FALSE(std::filesystem::exists(images_ / std::to_string(quick)));
  EXPECT_FALSE(std::filesystem::exists(images_ / std::to_string(held)));
  EXPECT_FALSE(is_job_assets_running(job));
}

TEST_F(JobAssetsRunTest, ADoneOrMissingJobEndsWithoutDownloading) {
  const auto job = create_job({add_offer({url("/a.jpg")}, std::nullopt)});
  {
    // The inner block gives the connection back before the run starts.
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, fmt::format("UPDATE multi_listing_jobs SET status = 'done' WHERE id = {}", job));
  }
  EXPECT_TRUE(run(job).has_value());
  EXPECT_FALSE(std::filesystem::exists(images_ / std::to_string(base_of(job, 0))));
  // An id with no job behind it ends as success, the same as a job already done.
  EXPECT_TRUE(run(job + 100).has_value());
}

}  // namespace
}  // namespace vestrano::offers
