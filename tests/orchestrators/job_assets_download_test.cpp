// The download of one gallery picture of a multi-listing job against a
// loopback server: file names from the address, the failures of each step,
// and the limits on what an address from marketplace data may reach: only
// http and https, no loopback (unless allowed), private or link-local
// address on any hop, at most five redirects and at most the upload limit of
// a picture.
#include <gtest/gtest.h>

#include <atomic>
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

  // The path written, or the failure's full text. The loopback server
  // stands in for a marketplace's picture host, so loopback addresses are
  // allowed unless a case says otherwise.
  std::string download(const std::string& url, const std::string& base = "0", bool loopback = true) {
    auto done = block_on(rt_.io(), download_offer_photo(http_, rt_.blocking(), images_, 42, base, url, loopback));
    return done ? done->string() : "!" + done.error().full_text();
  }
  fakes::FakeResponse serve(const fakes::FakeRequest& request) {
    const auto path = request.path();
    ++served_;
    if (path == "/loop") return fakes::FakeResponse::redirect(server_->origin() + "/loop");
    if (path == "/to-private") return fakes::FakeResponse::redirect("http://10.1.2.3/a.jpg");
    if (path == "/to-link-local") return fakes::FakeResponse::redirect("http://169.254.169.254/latest/meta-data");
    if (path == "/to-localhost") return fakes::FakeResponse::redirect("http://localhost:" + port() + "/a.jpg");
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
  std::atomic<int> served_{0};
  std::string port() const { return server_->origin().substr(server_->origin().rfind(':') + 1); }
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

// Every hop is checked: a redirect to a private, link-local or (unless the
// setting allows it) loopback address is never followed, and a redirect loop
// ends after five.
TEST_F(JobAssetsDownload, RedirectsReachNoInsideAddressAndAreBounded) {
  const auto origin = server_->origin();
  struct Case {
    std::string url;
    bool loopback;
    std::string failure_start;
    int requests;  // at the loopback server
  };
  const Case cases[] = {
      {origin + "/a.jpg", false, "!Nie udało się pobrać zdjęcia " + origin + "/a.jpg", 0},
      {"http://localhost:" + port() + "/a.jpg", false, "!Nie udało się pobrać zdjęcia http://localhost:", 0},
      {origin + "/to-localhost", true, "", 2},
      {origin + "/to-private", true, "!Nie udało się pobrać zdjęcia " + origin + "/to-private", 1},
      {origin + "/to-link-local", true, "!Nie udało się pobrać zdjęcia " + origin + "/to-link-local", 1},
      {origin + "/loop", true, "!Nie udało się pobrać zdjęcia " + origin + "/loop: więcej niż 5 przekierowań", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    served_ = 0;
    const auto got = download(c.url, "5", c.loopback);
    if (c.failure_start.empty()) {
      EXPECT_EQ(got, (images_ / "42" / "5.jpg").string());
    } else {
      EXPECT_TRUE(got.starts_with(c.failure_start)) << got;
    }
    EXPECT_EQ(served_.load(), c.requests);
  }
}

}  // namespace
}  // namespace vestrano::offers
