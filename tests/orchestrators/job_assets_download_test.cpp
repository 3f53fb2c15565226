// The download of one gallery picture of a multi-listing job against a
// loopback server: file names from the address, the failures of each step,
// and the limits on what an address from marketplace data may reach: only
// http and https (redirects included) and at most the upload limit of a
// picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/runtime.hpp"
#include "fakes/loopback_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/job_assets.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class JobAssetsDownload : public ::testing::Test {
 protected:
  JobAssetsDownload() : rt_(1, 1) {
    rt_.start();
    std::ofstream(secret_) << "tajne";
  }
  ~JobAssetsDownload() override { rt_.stop(); }

  // The path written, or the failure's full text.
  std::string download(const std::string& url, const std::string& base = "0") {
    auto done = block_on(rt_.io(), download_offer_photo(http_, rt_.blocking(), images_, 42, base, url));
    return done ? done->string() : "!" + done.error().full_text();
  }
  fakes::FakeResponse serve(const fakes::FakeRequest& request) {
    const auto path = request.path();
    if (path == "/missing.jpg") return {.status = 404, .body = "nie ma"};
    if (path == "/to-file") return fakes::FakeResponse::redirect("file://" + secret_.string());
    if (path == "/to-photo") return fakes::FakeResponse::redirect(server_->origin() + "/b.jpeg?x=1");
    if (path == "/exact.jpg") return {.body = std::string(kOfferPhotoMaxBytes, 'x')};
    if (path == "/huge.jpg") return {.body = std::string(kOfferPhotoMaxBytes + 1, 'x')};
    return {.body = "obraz " + path};
  }

  db::testing::TempDir dir_;
  std::filesystem::path images_ = dir_.path() / "offer-images";
  std::filesystem::path secret_ = dir_.path() / "secret.txt";
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  std::unique_ptr<fakes::LoopbackServer> server_ =
      std::make_unique<fakes::LoopbackServer>([this](const fakes::FakeRequest& r) { return serve(r); });
  Runtime rt_;
};

TEST(OfferPhotoExtension, TakesTheAddressesOwnShortAlphanumericExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://img.example/a.PNG", "PNG"},   {"https://img.example/b.jpeg?x=1", "jpg"},
      {"https://img.example/c", "jpg"},       {"https://img.example/d.webp", "webp"},
      {"https://img.example/e.toolong", "jpg"}, {"https://img.example/f.", "jpg"},
      {"no-slash.png", "jpg"},
  };
  for (const auto& [url, ext] : cases) EXPECT_EQ(offer_photo_extension(url), ext) << url;
}

TEST_F(JobAssetsDownload, WritesThePictureUnderItsPositionAndReplacesAnOlderOne) {
  const auto origin = server_->origin();
  EXPECT_EQ(download(origin + "/a.PNG", "0"), (images_ / "42" / "0.PNG").string());
  EXPECT_EQ(read_file(images_ / "42" / "0.PNG"), "obraz /a.PNG");
  EXPECT_EQ(download(origin + "/x.PNG", "0"), (images_ / "42" / "0.PNG").string());
  EXPECT_EQ(read_file(images_ / "42" / "0.PNG"), "obraz /x.PNG");
  // A redirect to another http address is followed.
  EXPECT_EQ(download(origin + "/to-photo", "thumb"), (images_ / "42" / "thumb.jpg").string());
  EXPECT_EQ(read_file(images_ / "42" / "thumb.jpg"), "obraz /b.jpeg");
  // Exactly the limit is still a picture.
  EXPECT_EQ(download(origin + "/exact.jpg", "1"), (images_ / "42" / "1.jpg").string());
  EXPECT_EQ(std::filesystem::file_size(images_ / "42" / "1.jpg"), kOfferPhotoMaxBytes);
}

TEST_F(JobAssetsDownload, RefusesWhatAMarketplaceAddressMustNotReach) {
  const auto origin = server_->origin();
  struct Case {
    std::string url;
    std::string failure_start;
  };
  const Case cases[] = {
      {"file://" + secret_.string(), "!Nie udało się pobrać zdjęcia file://"},
      {"FILE://" + secret_.string(), "!Nie udało się pobrać zdjęcia FILE://"},
      {secret_.string(), "!Nie udało się pobrać zdjęcia /"},
      {"ftp://127.0.0.1/a.jpg", "!Nie udało się pobrać zdjęcia ftp://"},
      {origin + "/to-file", "!Nie udało się pobrać zdjęcia " + origin + "/to-file"},
      {origin + "/huge.jpg", "!Nie udało się odczytać zdjęcia " + origin + "/huge.jpg: zdjęcie większe niż"},
      {origin + "/missing.jpg", "!Serwer odrzucił pobranie zdjęcia " + origin + "/missing.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto got = download(c.url, "3");
    EXPECT_TRUE(got.starts_with(c.failure_start)) << got;
  }
  // Nothing was written: no copy of the local file, no cut-off picture.
  EXPECT_FALSE(std::filesystem::exists(images_ / "42"));
}

}  // namespace
}  // namespace vestrano::offers
