// The offer image upload against the fake vendor storage and the fake
// Allegro: names and storage keys of the files, the address checks per
// platform, one storage upload per unchanged file, Allegro's copies and the
// failures of both peers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_browser.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/loopback_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/offer_image_upload.hpp"
#include "orchestrators/offers/offer_photo_import.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using platforms::MarketplacePlatform;

TEST(OfferImageNames, SlugExtensionAndMediaType) {
  struct Case {
    std::string path;
    std::string slug;
    std::string extension;
    // Empty for an extension that is taken as it stands but has no media type here, such as gif,
    // so a name can give an extension without giving a type.
    std::optional<std::string> media_type;
  };
  // The slug comes from the last path part without its extension: lower case, Polish letters
  // turned to plain ones, other runs of characters turned to one dash and outer dashes dropped,
  // while an underscore stays. "Zdjęcie Główne (1)" gives "zdjecie-glowne-1". When nothing is
  // left, as with "!!!" or a path ending in a slash, the slug is "zdjecie". A slug of 70 letters
  // is cut to 60. The five characters of "tiff2" still count as an extension, while the seven of
  // "toolong" fall back to jpg.
  const std::vector<Case> cases = {
      {"/zdjęcia/IMG 01.JPG", "img-01", "jpg", "image/jpeg"},
      {"Zdjęcie Główne (1).png", "zdjecie-glowne-1", "png", "image/png"},
      {"ŻÓŁW_2.webp", "zolw_2", "webp", "image/webp"},
      {"!!!.jpeg", "zdjecie", "jpeg", "image/jpeg"},
      {"bez-rozszerzenia", "bez-rozszerzenia", "jpg", "image/jpeg"},
      {"kot.gif", "kot", "gif", std::nullopt},
      {"kot.tiff2", "kot", "tiff2", std::nullopt},
      {"kot.toolong", "kot", "jpg", "image/jpeg"},
      {"/katalog/", "zdjecie", "jpg", "image/jpeg"},
      {std::string(70, 'a') + ".png", std::string(60, 'a'), "png", "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(offer_image_slug(c.path), c.slug);
    EXPECT_EQ(offer_image_extension(c.path), c.extension);
    EXPECT_EQ(offer_image_media_type(c.path), c.media_type);
  }
}

// The key has the form offers/owner__slug/uuid/time. The time and the uuid are passed in, so the
// same arguments give the same key and the whole text can be compared.
TEST(OfferImageNames, StorageKeyKeepsOwnerAndSlugWithinForty) {
  // 3 hours, 4 minutes, 5 seconds and 678 milliseconds into 2 January 2025 must come out as
  // 20250102_030405_678, with every part padded to its full width and the milliseconds kept.
  const auto now = std::chrono::sys_days{std::chrono::year{2025} / 1 / 2} + std::chrono::hours{3} +
                   std::chrono::minutes{4} + std::chrono::seconds{5} + std::chrono::milliseconds{678};
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(build_offer_image_storage_key(12, "/x/IMG 01.JPG", now, uuid),
            "offers/12__img-01/0f8fad5b-d9cb-469f-a165-70867728950e/20250102_030405_678");
  // 21 characters of prefix leave 19 for the slug, whose cut ends in a dash that goes.
  EXPECT_EQ(build_offer_image_storage_key(1234567890123456789LL, "abcdefghijklmnopqr stuvwxyz.png", now, uuid),
            "offers/1234567890123456789__abcdefghijklmnopqr/0f8fad5b-d9cb-469f-a165-70867728950e/20250102_030405_678");
}

TEST(OfferImageAddresses, ChecksPerPlatform) {
  EXPECT_TRUE(check_allegro_image_url("https://img.example.pl/a.jpg"));
  // One case for each reason to refuse: an IPv4 host, an IPv6 host and a scheme other than HTTP or
  // HTTPS. They share one message, while text that can't be read as an address gets another.
  for (const char* bad : {"http://127.0.0.1/a.jpg", "https://[::1]/a.jpg", "ftp://img.example.pl/a.jpg"}) {
    SCOPED_TRACE(bad);
    auto checked = check_allegro_image_url(bad);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "Allegro wymaga adresu zdjęcia HTTP lub HTTPS z nazwą domeny");
  }
  EXPECT_EQ(check_allegro_image_url("nie adres").error().text(), "Niepoprawny adres zdjęcia dla Allegro");

  // ERLI's check takes a loopback address with a port, which Allegro's refuses, so the two can't
  // share one rule. The address serves as both the id and the url of the editor image.
  auto erli = check_erli_image_url("http://127.0.0.1:9/a.jpg");
  ASSERT_TRUE(erli);
  EXPECT_EQ(*erli, (offer_editor::OfferEditorImage{.id = "http://127.0.0.1:9/a.jpg", .url = "http://127.0.0.1:9/a.jpg"}));
  EXPECT_EQ(check_erli_image_url("mailto:a@b.pl").error().text(),
            "Zdjęcie dla ERLI musi mieć publiczny adres HTTP lub HTTPS");

  // The base is 23 characters long, so 2025 letters bring the address to exactly 2048, which
  // passes, and 2026 bring it to 2049, which does not. The limit itself is allowed.
  const std::string base = "https://img.example.pl/";
  EXPECT_TRUE(check_inpost_merchant_image_url(base + std::string(2048 - base.size(), 'a')));
  auto long_one = check_inpost_merchant_image_url(base + std::string(2049 - base.size(), 'a'));
  ASSERT_FALSE(long_one);
  EXPECT_EQ(long_one.error().text(), "Adres zdjęcia dla InPost Merchant jest dłuższy niż 2048 znaków");
  EXPECT_EQ(check_inpost_merchant_image_url("::").error().text(), "Niepoprawny adres zdjęcia dla InPost Merchant");

  // A default response carries no location. It must end in an error rather than an image with an
  // empty address.
  platforms::AllegroOfferImageUploadResponse without;
  EXPECT_EQ(take_allegro_image_location(without).error().text(), "Allegro nie oddało adresu wgranego zdjęcia");
}

// The gallery of an offer is the folder under the root that is named by the offer's id. The import
// check uses the same listing, so the files made here also serve the "ready" case further down.
TEST(OfferPhotoGallery, NumberedFilesInOrderAndTheImportChecks) {
  db::testing::TempDir dir;
  const auto gallery = dir.path() / "70";
  std::filesystem::create_directories(gallery);
  // Only names whose stem is a number count as gallery photos. "thumb" and "notes" are not
  // numbers, and "+.png" has a sign but no digits, while "+3" reads as 3.
  for (const char* name : {"10.jpg", "2.jpg", "thumb.jpg", "notes.txt", "+3.png", "+.png"})
    std::ofstream(gallery / name) << "x";
  auto listed = list_offer_photo_files(dir.path(), 70);
  std::vector<std::string> names;
  for (const auto& file : listed.files) names.push_back(file.filename().string());
  // The order is by number, 2, 3, 10. Sorted as text, "+3.png" would come first and "10.jpg"
  // before "2.jpg", which would change the order of the offer's pictures.
  EXPECT_EQ(names, (std::vector<std::string>{"2.jpg", "+3.png", "10.jpg"}));
  EXPECT_EQ(listed.directory, gallery);
  // Offer 71 has no folder, which shows as an empty directory and not as an error. The import
  // check turns the same state into its own error below.
  EXPECT_FALSE(list_offer_photo_files(dir.path(), 71).directory);

  struct Case {
    std::string name;
    // Three states: true when the images were already imported, false when they still can be, and
    // empty for a draft that did not come from a job.
    std::optional<bool> listed;
    std::optional<std::int64_t> base;
    bool ready;
    std::string outcome;  // "" for the gallery
  };
  // Each refused case breaks one condition, so the expected code shows which check answered. The
  // third and fourth differ in what the base lacks: its download has not finished, or it has
  // finished and there is no gallery folder for offer 71.
  const std::vector<Case> cases = {
      {"imported", true, 70, true, "err_offer_photos_already_imported"},
      {"no job draft", std::nullopt, std::nullopt, true, "err_offer_not_from_job"},
      {"base downloading", false, 70, false, "err_offer_base_photos_pending"},
      {"base without gallery", false, 71, true, "err_offer_base_photos_missing"},
      {"ready", false, 70, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorOffer draft;
    draft.has_images_listed = c.listed;
    draft.template_offer_id = c.base;
    draft.assets_ready = c.ready;
    auto checked = check_offer_photo_import(dir.path(), draft);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.outcome);
    if (checked) {
      // The files 2, +3 and 10 from the gallery above; the other three names are left out here
      // too.
      EXPECT_EQ(checked->size(), 3u);
    }
  }

  EXPECT_EQ(*parse_offer_platform_name("inpost_merchant"), MarketplacePlatform::InpostMerchant);
  // Platform names are matched with their case, so "Allegro" is refused although the platform
  // exists under its lower case name. A platform that can't be used here and an unknown word get
  // the same code.
  for (const char* name : {"skyshop", "Allegro", "nieznana"})
    EXPECT_EQ(parse_offer_platform_name(name).error().text(), "err_not_available") << name;
}

// Joins the fake vendor storage of the base fixture with a fake Allegro and a database in a
// temporary folder. Tests write a picture, call upload, and then look at the result, at the
// requests each fake counted and at the rows left in the database.
class OfferImageUpload : public vestrano::testing::VendorFixture {
 protected:
  OfferImageUpload() {
    sign_in();
    // Stored pictures get addresses with a domain name, because Allegro's address check refuses an
    // IP host. Without this line the Allegro uploads would stop before their request.
    server.set_public_image_origin("https://img.vestrano.test");
    // No fake answers at that address: Allegro is handed the stored bytes.
    allegro.set_picture_source([this](const std::string& url) { return server.stored_image_at(url); });
    // The account ids are kept by platform name so that context can find them. A test for another
    // platform needs its name added here, or its upload runs with account id 0.
    for (const char* platform : {"allegro", "erli", "kaufland"})
      accounts_[platform] = store->add_account(7, server.add_integration(7, platform, "konto"), platform);
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db_);
    // Owner 7 is the one that upload passes on, so the row and the setting must use the same
    // number. It shows up again in the storage keys, which start with "offers/7__".
    db::testing::exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (7);"
                           "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7')");
  }

  // A picture of the kind its extension names (JPEG, PNG, WebP), `size`
  // bytes long; any other extension gets no picture header.
  std::filesystem::path write_file(const std::string& name, std::size_t size = 64, char fill = 'x') {
    // The extension is compared as written: ".JPG" gets the JPEG header, but ".PNG" would get none
    // and the file would be refused as not being a picture.
    const auto extension = std::filesystem::path(name).extension().string();
    std::string head;
    if (extension == ".jpg" || extension == ".JPG" || extension == ".jpeg") head = "\xFF\xD8\xFF\xE0";
    if (extension == ".png") head = std::string("\x89PNG\r\n\x1A\n", 8);
    // The length 16 is needed because the header holds zero bytes. Built from the bare literal,
    // the string would end at the first of them.
    if (extension == ".webp") head = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    // The header counts towards the size: 64 bytes of JPEG are 4 of header and 60 of fill. Taking
    // the smaller of the two keeps the unsigned subtraction from wrapping when the size is below
    // the header's, in which case the file is just the header.
    return write_bytes(name, head + std::string(size - std::min(size, head.size()), fill));
  }
  // Writing to an existing name replaces its content. The stream is a temporary that closes at the
  // end of its statement, so the bytes are in the file before the path is returned.
  std::filesystem::path write_bytes(const std::string& name, const std::string& bytes) {
    auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  OfferImageUploadContext context(const std::string& platform) {
    OfferImageUploadContext upload;
    upload.db = db_;
    upload.runtime = &rt;
    upload.vendor = ctx.get();
    upload.account_id = accounts_.count(platform) ? accounts_.at(platform) : 0;
    // The upload asks for its Allegro client through this function, which points both origins at
    // the fake and puts the fake clock in place. It captures the fixture, so a context must not
    // outlive the test.
    upload.allegro = [this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      auto client = platforms::new_allegro_api_client(http_, *ctx, id, allegro.origin(), allegro.origin(),
                                                      "https://docs.example.test/allegro");
      client.clock = &clock_;
      return client;
    };
    return upload;
  }

  // Runs the whole upload to its end and hands back its result, so a test can look at the fakes
  // and the database right after the call. The platform name picks the account, and the code picks
  // what happens after storage; both must name the same platform.
  Result<std::vector<offer_editor::OfferEditorImage>> upload(const std::string& platform, MarketplacePlatform code,
                                                              std::vector<std::filesystem::path> paths) {
    return run(upload_offer_images(context(platform), 7, code, std::move(paths)));
  }

  std::int64_t scalar(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, sql);
  }

  db::testing::CapturedLines lines_;
  fakes::FakeClock clock_;
  db::testing::TempDir dir_;
  db::Db db_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  fakes::FakeAllegroServer allegro;
  std::map<std::string, std::int64_t> accounts_;
  // The initializer uses dir_, so this member must stay declared below it. Opening a FIFO to read
  // waits until someone writes, so an upload that opened the path before checking its kind would
  // hang the test.
  std::filesystem::path fifo_ = [this] {
    auto path = dir_.path() / "fifo.jpg";
    ::mkfifo(path.c_str(), 0600);
    return path;
  }();
};

// The second upload must find the first one's record and send nothing, and the third must notice
// that the file changed although its path did not.
TEST_F(OfferImageUpload, AnUnchangedFileIsStoredOnceAndAChangedOneAgain) {
  auto photo = write_file("IMG 01.JPG");
  auto first = upload("erli", MarketplacePlatform::Erli, {photo});
  // The text after the arrows is built only when the check fails, so asking a good result for its
  // error does not happen here.
  ASSERT_TRUE(first) << first.error().full_text();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].id, (*first)[0].url);
  EXPECT_TRUE((*first)[0].url.starts_with("https://img.vestrano.test/images/"));

  auto second = upload("erli", MarketplacePlatform::Erli, {photo});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(server.count("POST /images"), 1);

  const auto stored = server.stored_images();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored.begin()->second.path.starts_with("offers/7__img-01/"));
  // The second upload stored nothing, so the last request on record is still the first one's. The
  // file name sent is built from the slug and the kind, not copied from "IMG 01.JPG".
  const auto request = server.requests().back();
  EXPECT_NE(request.body.find("filename=\"img-01.jpg\""), std::string::npos);
  EXPECT_NE(request.body.find("image/jpeg"), std::string::npos);

  // The same path now holds 128 bytes instead of 64, with the same header and fill.
  write_file("IMG 01.JPG", 128);
  auto third = upload("erli", MarketplacePlatform::Erli, {photo});
  ASSERT_TRUE(third);
  EXPECT_NE((*third)[0].url, (*first)[0].url);
  EXPECT_EQ(server.count("POST /images"), 2);
  // Three uploads with one replaced picture leave one row. The repeated upload of the unchanged
  // file must not add another.
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_releases"), 1);
}

// A refused file must cost no request, so the count of storage uploads is checked once after the
// whole loop.
TEST_F(OfferImageUpload, FilesRefusedBeforeAnyRequest) {
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string text;
  };
  // Explicit lengths keep the zero bytes inside the literals. The AVIF bytes are split into two
  // literals because the f of "ftyp" is a hex digit and would otherwise be read as part of the
  // escape before it. Reading /dev/zero would not come to an end, so the kind of file has to be
  // checked before its content.
  const std::vector<Case> cases = {
      {"gif", write_file("kot.gif"), R"(err_offer_photo_format:{"photo":"kot.gif"})"},
      // A real GIF is a picture, but not one an offer takes, whatever its name.
      {"real gif", write_bytes("kot2.gif", "GIF89a" + std::string(40, 'x')), R"(err_offer_photo_format:{"photo":"kot2.gif"})"},
      {"gif named .jpg", write_bytes("kot3.jpg", "GIF87a" + std::string(40, 'x')), R"(err_offer_photo_format:{"photo":"kot3.jpg"})"},
      {"too large", write_file("duzy.png", kOfferImageMaxBytes + 1), R"(err_offer_photo_too_large:{"photo":"duzy.png"})"},
      {"missing", dir_.path() / "brak.jpg", "Nie ma pliku zdjęcia " + (dir_.path() / "brak.jpg").string()},
      // The first bytes decide, never the name.
      {"text named .jpg", write_bytes("passwd.jpg", "root:x:0:0:root:/root:/bin/bash\n"),
       R"(err_offer_photo_format:{"photo":"passwd.jpg"})"},
      {"database named .png", write_bytes("baza.png", std::string("SQLite format 3\0", 16) + std::string(100, '\0')),
       R"(err_offer_photo_format:{"photo":"baza.png"})"},
      {"AVIF", write_bytes("a.jpg", std::string("\0\0\0\x1C" "ftypavif", 12) + "xxxx"),
       R"(err_offer_photo_format:{"photo":"a.jpg"})"},
      {"fifo", fifo_, "Zdjęcie " + fifo_.string() + " nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)"},
      {"folder", dir_.path(), "Zdjęcie " + dir_.path().string() + " nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)"},
      {"device", "/dev/zero", "Zdjęcie /dev/zero nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = upload("erli", MarketplacePlatform::Erli, {c.path});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), c.text);
  }
  EXPECT_EQ(server.count("POST /images"), 0);
  // A file of exactly the largest size passes, while the "too large" case above is one byte
  // longer.
  auto exact = upload("erli", MarketplacePlatform::Erli, {write_file("rowny.png", kOfferImageMaxBytes)});
  EXPECT_TRUE(exact) << exact.error().full_text();
  // No paths is a success with no images, not an error.
  EXPECT_TRUE(*upload("erli", MarketplacePlatform::Erli, {}) == std::vector<offer_editor::OfferEditorImage>{});
}

// A picture goes out as what its bytes are, whatever its name says.
TEST_F(OfferImageUpload, APictureIsSentWithTheKindItsBytesShow) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string filename;
    std::string media_type;
  };
  // Each name disagrees with its bytes or says nothing. "pies.gif" holds a JPEG, so it is accepted
  // and sent as "pies.jpg", although a GIF of that name would be refused. "ryba.jpg" holds a WebP
  // and goes out as "ryba.webp".
  const std::vector<Case> cases = {
      {"pies.gif", "\xFF\xD8\xFF\xE0" + std::string(40, 'x'), "pies.jpg", "image/jpeg"},
      {"bez-rozszerzenia", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, 'x'), "bez-rozszerzenia.png", "image/png"},
      {"ryba.jpg", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(40, 'x'), "ryba.webp", "image/webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = upload("erli", MarketplacePlatform::Erli, {write_bytes(c.name, c.bytes)});
    ASSERT_TRUE(done) << done.error().full_text();
    const auto request = server.requests().back();
    // The file name and the type must stand on neighbouring lines of the same part, so a right
    // type elsewhere in the body would not do.
    EXPECT_NE(request.body.find("filename=\"" + c.filename + "\"\r\nContent-Type: " + c.media_type), std::string::npos)
        << request.body.substr(0, 400);
    // The search string knows its length, so the zero bytes of the WebP header are compared as
    // well.
    EXPECT_NE(request.body.find(c.bytes), std::string::npos);
  }
}

TEST_F(OfferImageUpload, StorageFailures) {
  auto photo = write_file("a.jpg");
  struct Case {
    std::string name;
    int status;
    Json body;
    std::string text;
  };
  // A code in the refusal is passed on with "err_" before it. A 201 alone is not enough: an
  // address of only spaces or a missing id makes the answer unusable and gives the general error.
  const std::vector<Case> cases = {
      {"quota", 403, {{"code", "image_quota_exceeded"}, {"message", "Limit"}}, "err_image_quota_exceeded"},
      {"empty url", 201, {{"id", "img-1"}, {"url", "  "}}, "err_server_generic"},
      {"no id", 201, {{"url", "https://img.vestrano.test/x"}}, "err_server_generic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer_next_image_upload(c.status, c.body);
    auto done = upload("erli", MarketplacePlatform::Erli, {photo});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), c.text);
  }
  // The loop uses one photo for all cases. A row left by a failure could make a later upload take
  // the file as already stored.
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_uploads"), 0);

  // A numeric id is accepted as well as a text one, and the spaces around the address are trimmed
  // before it is used.
  server.answer_next_image_upload(201, {{"id", 17}, {"url", " https://img.vestrano.test/17 "}});
  auto numbered = upload("erli", MarketplacePlatform::Erli, {photo});
  ASSERT_TRUE(numbered);
  EXPECT_EQ((*numbered)[0].url, "https://img.vestrano.test/17");

  server.expire_access_tokens();
  // This must be a new file. "a.jpg" is stored by now, so uploading it would not reach the storage
  // and the expired token would go unnoticed.
  auto refreshed = upload("erli", MarketplacePlatform::Erli, {write_file("b.jpg")});
  EXPECT_TRUE(refreshed) << refreshed.error().full_text();
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);
}

// Two steps for each file: the vendor storage gives an address, then Allegro is given that address
// and answers with the address of its own copy. The caller gets the copy's address.
TEST_F(OfferImageUpload, AllegroCopiesEveryStoredAddress) {
  auto a = write_file("a.jpg");
  auto b = write_file("b.png");
  auto images = upload("allegro", MarketplacePlatform::Allegro, {a, b});
  ASSERT_TRUE(images) << images.error().full_text();
  ASSERT_EQ(images->size(), 2u);
  EXPECT_TRUE((*images)[0].url.starts_with(allegro.offer_picture_url(""))) << (*images)[0].url;
  EXPECT_NE((*images)[0].url, (*images)[1].url);
  std::vector<std::string> sent;
  for (const auto& r : allegro.requests())
    if (r.method == "POST" && r.path() == "/sale/images") sent.push_back(Json::parse(r.body)["url"]);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with("https://img.vestrano.test/images/"));
  // Each copy shows the seller's own picture, byte for byte.
  for (std::size_t i = 0; i < 2; ++i) {
    std::ifstream file(i == 0 ? a : b, std::ios::binary);
    EXPECT_EQ(fakes::fetch((*images)[i].url), std::string(std::istreambuf_iterator<char>(file), {})) << i;
  }

  // Known files are not stored again, but Allegro is asked again.
  auto again = upload("allegro", MarketplacePlatform::Allegro, {a});
  // Storage stays at two uploads for the two files, while Allegro goes from two requests to three.
  // The new copy has an address of its own, so the result differs from the first one.
  ASSERT_TRUE(again);
  EXPECT_EQ(server.count("POST /images"), 2);
  EXPECT_EQ(allegro.count("POST /sale/images"), 3);
  EXPECT_NE((*again)[0].url, (*images)[0].url);
}

// The fake Allegro's picture host: what POST /sale/images was given, as bytes
// or at an address, is what its copy's address serves.
TEST(FakeAllegroPictures, ACopyServesTheBytesItWasGiven) {
  fakes::FakeAllegroServer allegro;
  // The zero bytes in the middle, followed by a word, show that the picture is carried whole and
  // not cut off as text would be.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, '\0') + "koniec";
  fakes::LoopbackServer host([&](const fakes::FakeRequest& r) {
    if (r.path() != "/zdjecie.jpg") return fakes::FakeResponse::json(404, "{}");
    fakes::FakeResponse picture;
    picture.body = jpeg;
    return picture;
  });
  const std::string port = allegro.origin().substr(allegro.origin().rfind(':') + 1);
  // Sends a raw request and returns the status with the copy's address. The address is empty when
  // the reply has no body, is not an object or names no location.
  auto post = [&](const std::string& type, const std::string& body) {
    const std::string answer = fakes::send_raw(
        static_cast<unsigned short>(std::stoi(port)),
        fmt::format("POST /sale/images HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer t\r\n"
                    "Accept: application/vnd.allegro.public.v1+json\r\nContent-Type: {}\r\n"
                    "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                    port, type, body.size(), body));
    const auto end = answer.find("\r\n\r\n");
    // "HTTP/1.1 " takes nine characters, so the three digits of the status start at position 9. A
    // reply too short to hold them counts as status 0.
    const int status = answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    const Json reply = end == std::string::npos ? Json() : Json::parse(answer.substr(end + 4), nullptr, false);
    return std::make_pair(status, reply.is_object() ? reply.value("location", std::string()) : std::string());
  };
  auto by_url = [](const std::string& url) { return Json{{"url", url}}.dump(); };
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(1000, '\x7f');
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "webp";

  // This copy is made before the table because one case gives its address back to Allegro, and the
  // end of the test checks that it still serves the same bytes.
  const auto [uploaded_status, uploaded] = post("image/png", png);
  ASSERT_EQ(uploaded_status, 201);
  struct Case {
    std::string name;
    std::string type;
    std::string body;
    int status;
    std::string bytes;  // served at the copy's address
  };
  // The content type decides how the body is read: a picture type means the bytes themselves, the
  // JSON type an address to fetch. An address that can't be fetched, a missing one and an empty
  // picture all end in 422.
  const std::vector<Case> cases = {
      {"uploaded bytes", "image/webp", webp, 201, webp},
      {"address on a loopback host", "application/vnd.allegro.public.v1+json",
       by_url(host.origin() + "/zdjecie.jpg"), 201, jpeg},
      {"address localhost", "application/vnd.allegro.public.v1+json",
       by_url("http://localhost:" + host.origin().substr(host.origin().rfind(':') + 1) + "/zdjecie.jpg"), 201, jpeg},
      {"an earlier copy", "application/vnd.allegro.public.v1+json", by_url(uploaded), 201, png},
      {"address that answers 404", "application/vnd.allegro.public.v1+json", by_url(host.origin() + "/brak.jpg"), 422,
       ""},
      {"address no fake serves", "application/vnd.allegro.public.v1+json", by_url("https://img.example.test/a.jpg"),
       422, ""},
      {"no address", "application/vnd.allegro.public.v1+json", "{}", 422, ""},
      {"empty upload", "image/jpeg", "", 422, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [status, location] = post(c.type, c.body);
    EXPECT_EQ(status, c.status);
    if (c.status != 201) continue;
    ASSERT_TRUE(location.starts_with(allegro.offer_picture_url(""))) << location;
    EXPECT_EQ(fakes::fetch(location), c.bytes);
  }
  EXPECT_EQ(fakes::fetch(uploaded), png);
  // Names it never handed out keep serving the seeded offers' small picture.
  EXPECT_EQ(fakes::fetch(allegro.offer_picture_url("seeded-1.png")), fakes::FakeAllegroServer::offer_picture_bytes());
}

TEST_F(OfferImageUpload, AllegroFailures) {
  auto photo = write_file("a.jpg");
  struct Case {
    std::string name;
    std::vector<fakes::FakeResponse> replies;
    std::string text;
  };
  // Each script holds one reply. The photo is stored once and then known, so each further case
  // still reaches Allegro and meets its own reply.
  const std::vector<Case> cases = {
      {"no location", {fakes::FakeResponse::json(201, R"({"expiresAt":"2026-01-01T00:00:00Z"})")},
       "Allegro nie oddało adresu wgranego zdjęcia"},
      {"unreadable body", {fakes::FakeResponse::json(201, "{nie json")}, "err_server_generic"},
      {"no content", {fakes::FakeResponse{.status = 204}}, "err_server_generic"},
      {"forbidden", {fakes::FakeResponse::json(403, "{}")}, "err_request_rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    allegro.script("POST /sale/images", c.replies);
    auto done = upload("allegro", MarketplacePlatform::Allegro, {photo});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), c.text);
  }

  allegro.script("POST /sale/images",
                 {fakes::FakeResponse::json(422, R"({"errors":[{"code":"VALIDATION","message":"Zły obraz","userMessage":"Zły obraz"}]})")});
  auto refused = upload("allegro", MarketplacePlatform::Allegro, {photo});
  ASSERT_FALSE(refused);
  // Only the presence of a message is checked here, not its wording.
  EXPECT_FALSE(refused.error().text().empty());

  // The token used so far stops working, and the upload must still succeed without the caller
  // doing anything.
  allegro.expire_seen_tokens();
  auto retried = upload("allegro", MarketplacePlatform::Allegro, {photo});
  EXPECT_TRUE(retried) << retried.error().full_text();
}

TEST_F(OfferImageUpload, AllegroRefusesAnIpAddressBeforeAnyRequest) {
  // Without a public origin the stored address has an IP host, which the address check refuses.
  // The address is known only after storage, so one storage upload is counted and only the request
  // to Allegro is held back.
  server.set_public_image_origin("");
  auto done = upload("allegro", MarketplacePlatform::Allegro, {write_file("a.jpg")});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "Allegro wymaga adresu zdjęcia HTTP lub HTTPS z nazwą domeny");
  EXPECT_EQ(allegro.count("POST /sale/images"), 0);
  EXPECT_EQ(server.count("POST /images"), 1);
}

TEST_F(OfferImageUpload, PlatformsWithoutAnImagePathKeepTheUploadsAndRefuse) {
  auto done = upload("kaufland", MarketplacePlatform::Kaufland, {write_file("a.jpg")});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "err_not_available");
  // The refusal comes after the file was stored, and its record stays marked as kept.
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_uploads WHERE kept = 1"), 1);
}

}  // namespace
}  // namespace vestrano::offers
