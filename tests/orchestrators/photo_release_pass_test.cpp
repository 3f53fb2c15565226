// A release pass over three queued photos against the fake vendor storage:
// an image the storage refuses keeps its row with the refusal and the pass
// goes on with the others; a release whose outcome is unknown ends the pass
// before any other request leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/dropping_proxy.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "server/storage/image_storage.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

class PhotoReleasePass : public vestrano::testing::VendorFixture {
 protected:
  PhotoReleasePass() {
    sign_in();
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    exec("INSERT INTO vestrano_accounts (id) VALUES (7);"
         "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7')");
    file_ = dir_.path() / "kubek.jpg";
    std::ofstream(file_, std::ios::binary) << "\xFF\xD8\xFF" << std::string(100, 'x');
  }

  // Three newly stored images, queued in this order (on three days).
  std::vector<std::string> queue_three() {
    std::vector<std::string> ids;
    for (int day = 1; day <= 3; ++day) {
      auto stored = run(server::upload_offer_image(
          *ctx, {"offers/7/" + std::to_string(++uploads_), file_, "kubek.jpg", "image/jpeg"}));
      EXPECT_TRUE(stored) << stored.error().full_text();
      if (!stored) continue;
      ids.push_back(stored->id);
      exec("INSERT INTO photo_releases (owner_id, image_id, queued_at) VALUES (7, '" + stored->id +
           "', '2026-05-0" + std::to_string(day) + "T10:00:00.000Z')");
    }
    return ids;
  }
  Result<std::uint64_t> pass() { return run(run_photo_release_pass(db_, rt, *ctx, 7)); }
  void exec(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  // The rows still queued, oldest first, each with its refusal ("-": none).
  std::string queue() {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(
        **c, "SELECT coalesce(group_concat(image_id || ' ' || coalesce(refusal, '-'), ', '), '') FROM "
             "(SELECT * FROM photo_releases ORDER BY queued_at)");
  }
  int deletes(const std::string& id) const { return server.count("DELETE /images/" + id); }
  // Whether a line written since the last look holds `part`.
  bool printed(std::string_view part) {
    for (const auto& line : lines_.take())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  db::testing::CapturedLines lines_;
  db::testing::TempDir dir_;
  db::Db db_;
  std::filesystem::path file_;
  int uploads_ = 0;
};

// The storage refuses the first image (the oldest in the queue): the two
// queued after it are released in the same pass, and the refused one keeps
// its row with the refusal. The next pass tries it again, and once the
// storage takes it the queue is empty.
TEST_F(PhotoReleasePass, ARefusedImageKeepsItsRowAndTheOthersAreReleasedInTheSamePass) {
  for (int status : {403, 400}) {
    SCOPED_TRACE(status);
    const auto ids = queue_three();
    ASSERT_EQ(ids.size(), 3u);
    server.script("DELETE /images/" + ids[0], {status});
    auto released = pass();
    ASSERT_TRUE(released) << released.error().full_text();
    EXPECT_EQ(*released, 2u);
    EXPECT_EQ(queue(), ids[0] + " scripted " + std::to_string(status));
    const auto stored = server.stored_images();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, ids[0]);
    EXPECT_EQ(deletes(ids[1]), 1);
    EXPECT_EQ(deletes(ids[2]), 1);
    EXPECT_TRUE(printed("zwolnienie zdjęcia " + ids[0] + " odmówione: scripted " + std::to_string(status)));

    auto next = pass();
    ASSERT_TRUE(next) << next.error().full_text();
    EXPECT_EQ(*next, 1u);
    EXPECT_EQ(deletes(ids[0]), 2);
    EXPECT_EQ(queue(), "");
    EXPECT_TRUE(server.stored_images().empty());
  }
}

// A release whose outcome is unknown (the storage down, the answer lost
// after the storage applied it, the connection gone before any answer) ends
// the pass as before: nothing else leaves, every row stays queued without a
// refusal, and the next pass starts from the same image.
TEST_F(PhotoReleasePass, AnUnknownOutcomeOfTheFirstReleaseEndsThePassBeforeAnyOtherLeaves) {
  enum class Fault { Unavailable, AnswerLost, ConnectionDropped };
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {{"503", Fault::Unavailable},
                        {"answer lost", Fault::AnswerLost},
                        {"connection dropped", Fault::ConnectionDropped}};
  const auto ids = queue_three();
  ASSERT_EQ(ids.size(), 3u);
  const auto direct = ctx->settings.api_base_url;
  fakes::DroppingProxy proxy{direct};
  int first_deletes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx->settings.api_base_url = direct;
    if (c.fault == Fault::Unavailable) server.script("DELETE /images/" + ids[0], {503});
    if (c.fault == Fault::AnswerLost) server.lose_next("DELETE /images/" + ids[0]);
    if (c.fault == Fault::ConnectionDropped) {
      ctx->settings.api_base_url = proxy.origin();
      proxy.drop_next_answer("DELETE /images/" + ids[0]);
    }
    auto released = pass();
    ASSERT_TRUE(released) << released.error().full_text();
    EXPECT_EQ(*released, 0u);
    EXPECT_EQ(deletes(ids[0]), ++first_deletes);
    EXPECT_EQ(deletes(ids[1]), 0);
    EXPECT_EQ(deletes(ids[2]), 0);
    EXPECT_EQ(queue(), ids[0] + " -, " + ids[1] + " -, " + ids[2] + " -");
    EXPECT_TRUE(printed("zwolnienie zdjęcia " + ids[0] + " odłożone"));
  }
  EXPECT_EQ(proxy.dropped(), 1);
  // With the storage answering again the next pass starts from the same
  // image (gone already after the lost answer: its 404 counts as released).
  ctx->settings.api_base_url = direct;
  auto next = pass();
  ASSERT_TRUE(next) << next.error().full_text();
  EXPECT_EQ(*next, 3u);
  EXPECT_EQ(queue(), "");
  EXPECT_TRUE(server.stored_images().empty());
}

// Another seller signed in after the pass saw its own seller's session (the
// seller changed between that look and the request): the storage would not
// know the first seller's image under the other's session and answer 404,
// which reads as released. The release does not leave under that session;
// the images stay queued and stored, and the pass after the seller's
// sign-in releases them.
TEST_F(PhotoReleasePass, AReleaseNeverLeavesUnderTheSessionOfAnotherSeller) {
  const auto ids = queue_three();
  ASSERT_EQ(ids.size(), 3u);
  fakes::FakeVendorServer::User other;
  other.owner_id = 8;
  other.email = "anna.nowak@example.test";
  server.add_user(other);
  sign_in(8);
  auto released = pass();
  ASSERT_TRUE(released) << released.error().full_text();
  EXPECT_EQ(*released, 0u);
  for (const auto& id : ids) EXPECT_EQ(deletes(id), 0) << id;
  EXPECT_EQ(queue(), ids[0] + " -, " + ids[1] + " -, " + ids[2] + " -");
  EXPECT_EQ(server.stored_images().size(), 3u);
  EXPECT_TRUE(printed("zwolnienie zdjęcia " + ids[0] + " odłożone"));

  sign_in(7);
  auto next = pass();
  ASSERT_TRUE(next) << next.error().full_text();
  EXPECT_EQ(*next, 3u);
  EXPECT_EQ(queue(), "");
  EXPECT_TRUE(server.stored_images().empty());
}

}  // namespace
}  // namespace vestrano::offers
