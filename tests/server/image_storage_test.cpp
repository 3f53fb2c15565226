// Offer images on the vendor server: the upload and the release against the fake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "server/storage/image_storage.hpp"
#include "vendor_fixture.hpp"

namespace vestrano::testing {
namespace {

using server::ImageRelease;

// Gives each test a small image file on disk and an upload request that names it, on top of the
// vendor fixture. Nobody is signed in until a test calls sign_in().
class ImageStorageTest : public VendorFixture {
 protected:
  ImageStorageTest() {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("vestrano-image-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = dir / "kubek.jpg";
    // 3 + 2000 bytes give the 2003 that the tests expect at the fake. The stream is a temporary,
    // so the file is flushed and closed at the end of this statement, before any upload reads it.
    std::ofstream(file, std::ios::binary) << "\xFF\xD8\xFF" << std::string(2000, 'x');
  }
  ~ImageStorageTest() override { std::filesystem::remove_all(dir); }

  server::ImageUpload upload() { return {"offer-images/12/kubek.jpg", file, "kubek.jpg", "image/jpeg"}; }

  std::filesystem::path dir;
  std::filesystem::path file;
};

TEST_F(ImageStorageTest, UploadStoresTheFileAndReleaseDeletesIt) {
  sign_in();
  auto stored = run(server::upload_offer_image(*ctx, upload()));
  ASSERT_TRUE(stored) << stored.error().full_text();
  EXPECT_EQ(stored->url, server.origin() + "/images/" + stored->id);
  auto images = server.stored_images();
  ASSERT_EQ(images.count(stored->id), 1u);
  EXPECT_EQ(images[stored->id].path, "offer-images/12/kubek.jpg");
  EXPECT_EQ(images[stored->id].bytes.size(), 2003u);
  EXPECT_EQ(images[stored->id].owner, 7);

  auto released = run(server::release_offer_image(*ctx, stored->id, 7));
  ASSERT_TRUE(std::holds_alternative<ImageRelease>(released)) << released.index();
  EXPECT_EQ(std::get<ImageRelease>(released), ImageRelease::Released);
  EXPECT_TRUE(server.stored_images().empty());
  // Already gone: a 404 counts as released.
  auto again = run(server::release_offer_image(*ctx, stored->id, 7));
  ASSERT_TRUE(std::holds_alternative<ImageRelease>(again));
  EXPECT_EQ(std::get<ImageRelease>(again), ImageRelease::Released);
  // Both releases reached the fake: the second result comes from its 404, not from something
  // remembered here.
  EXPECT_EQ(server.count("DELETE /images/" + stored->id), 2);
}

TEST_F(ImageStorageTest, AnExpiredSessionIsRefreshedOnceAndTheFileSentAgain) {
  sign_in();
  server.expire_access_tokens();
  auto stored = run(server::upload_offer_image(*ctx, upload()));
  ASSERT_TRUE(stored) << stored.error().full_text();
  // The first POST meets the expired token, one refresh follows, and the second POST carries the
  // new token.
  EXPECT_EQ(server.count("POST /images"), 2);
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);
  // The repeat must read the file from its start again; a body already used up by the first POST
  // would arrive short.
  EXPECT_EQ(server.stored_images().begin()->second.bytes.size(), 2003u);
}

TEST_F(ImageStorageTest, FailuresOfTheUploadAndRelease) {
  sign_in();
  // An image without an id could never be released later, so even a 201 counts as a failure.
  server.answer_next_image_upload(201, {{"id", ""}, {"url", "https://cdn.example/x.jpg"}});
  auto no_id = run(server::upload_offer_image(*ctx, upload()));
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error().text(), "err_server_generic");

  server.script("POST /images", {500});
  auto down = run(server::upload_offer_image(*ctx, upload()));
  EXPECT_FALSE(down);

  // A session refused after its refresh stands in the way of every release.
  server.script("DELETE /images/img-000009", {401, 401});
  auto refused = run(server::release_offer_image(*ctx, "img-000009", 7));
  ASSERT_TRUE(std::holds_alternative<AppError>(refused));
  EXPECT_EQ(std::get<AppError>(refused).text(), "err_request_rejected");

  // An id that could change the path is never sent.
  const auto before = server.requests().size();
  // Put into the request path, this id would lead from /images/ to another resource. The unchanged
  // request count shows that it was stopped before sending.
  auto skipped = run(server::release_offer_image(*ctx, "../backups", 7));
  ASSERT_TRUE(std::holds_alternative<ImageRelease>(skipped));
  EXPECT_EQ(std::get<ImageRelease>(skipped), ImageRelease::SkippedInvalidId);
  EXPECT_EQ(server.requests().size(), before);
}

// What the storage's answer to a release says: the image refused (this image
// only), or a failure that tells nothing about the image (no release goes on).
TEST_F(ImageStorageTest, ARefusalOfTheImageIsToldApartFromAnUnknownOutcome) {
  sign_in();
  struct Case {
    int status;
    bool refused;
  };
  // A 4xx speaks about the image, except 408 and 429, which concern timing and load and may pass.
  // 399 and 500 mark the two ends of the range.
  const Case cases[] = {{400, true},  {403, true},  {409, true},  {422, true},  {499, true},
                        {408, false}, {429, false}, {500, false}, {503, false}, {399, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(server::is_image_release_refusal(static_cast<std::uint16_t>(c.status)), c.refused);
  }
  server.script("DELETE /images/img-000001", {403});
  auto refused = run(server::release_offer_image(*ctx, "img-000001", 7));
  ASSERT_TRUE(std::holds_alternative<server::ImageReleaseRefused>(refused)) << refused.index();
  EXPECT_EQ(std::get<server::ImageReleaseRefused>(refused).text, "scripted 403");
  // Eight answers are queued so that repeated attempts also meet a 503 and not the fake's usual
  // reply.
  server.script("DELETE /images/img-000002", std::vector<int>(8, 503));
  auto unknown = run(server::release_offer_image(*ctx, "img-000002", 7));
  ASSERT_TRUE(std::holds_alternative<AppError>(unknown)) << unknown.index();
  EXPECT_EQ(std::get<AppError>(unknown).text(), "err_server_unavailable");
}

TEST_F(ImageStorageTest, NobodySignedInSendsNothing) {
  // Without sign_in() there is no session, so the upload has to fail before its POST.
  auto stored = run(server::upload_offer_image(*ctx, upload()));
  ASSERT_FALSE(stored);
  EXPECT_EQ(server.count("POST /images"), 0);
}

}  // namespace
}  // namespace vestrano::testing
