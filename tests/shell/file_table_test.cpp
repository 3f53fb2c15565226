/*
 * Builds a table of six Brotli-compressed files in memory and checks which entry a request target
 * leads to, what body and content type come back, and when the lookup fails. The fixture keeps
 * paths, contents and packed bytes in parallel vectors and makes the table from them once all are
 * filled, so an index means the same file in each. A separate test guesses types from a name and
 * leading bytes, and the last one reads the table built into the program instead of the fixture's.
 */
#include <brotli/encode.h>

#include <gtest/gtest.h>

#include "shell/file_table.hpp"

namespace vestrano::shell {
namespace {

std::string compress(const std::string& data) {
  // The variable goes in as the room available and comes back as the length written, which is why
  // the string is cut to it afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table like the front end's: the boot page, a logo with a space in
// its name, a screen's folder page and a script.
class FileTableTest : public ::testing::Test {
 protected:
  void add(std::string path, std::string content) {
    contents_.push_back(std::move(content));
    // Compression reads the string just stored, so the content has to be pushed first.
    packed_.push_back(compress(contents_.back()));
    paths_.push_back(std::move(path));
  }
  void SetUp() override {
    // Six files fit in the reserved eight, so no vector reallocates and no string changes its
    // address after it is added. Raise these numbers when adding more than eight files.
    contents_.reserve(8);
    packed_.reserve(8);
    paths_.reserve(8);
    add("/index.html", "<!doctype html><p>boot</p>");
    add("/logos/allegro/logo_allegro (1).png", std::string("\x89PNG\r\n\x1a\nallegro", 15));
    add("/logos/vestrano.svg", "<svg/>");
    add("/docs/index.html", "<p>docs</p>");
    add("/assets/index-CY4qnpEF.js", "console.log(1)");
    add("/fonts/a.woff2", "wOF2....");
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      table_.push_back({paths_[i], packed_[i], contents_[i].size(), ""});
    }
  }
  std::string key_for(std::string_view target) {
    auto served = serve_file(table_, target);
    // Keys in the table begin with a slash, so a failed lookup can never be mistaken for an
    // expected key, and the mismatch prints the reason.
    return served ? served->key : "error: " + served.error().text();
  }

  std::vector<std::string> contents_, packed_, paths_;
  std::vector<EmbeddedFile> table_;
};

TEST_F(FileTableTest, FollowsTheLookupRules) {
  struct Case {
    std::string_view target;
    std::string_view key;
  };
  // Query and fragment are cut off, %20 is decoded and a trailing slash is ignored. A target
  // without an exact entry is tried with ".html" ("/index") and as a folder ("/docs"). Whatever
  // still finds nothing, including the broken escape "/%zz" and a name in the wrong case, gets the
  // boot page and not an error.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/logos/allegro/logo_allegro%20(1).png", "/logos/allegro/logo_allegro (1).png"},
      {"/logos/vestrano.svg?v=2#top", "/logos/vestrano.svg"},
      {"/logos/vestrano.svg/", "/logos/vestrano.svg"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/missing.png", "/index.html"},
      {"/oferty/edytuj/12", "/index.html"},
      {"/%zz", "/index.html"},
      {"/LOGOS/vestrano.svg", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_for(c.target), c.key) << c.target;
}

TEST_F(FileTableTest, DecompressesAndTypesTheAnswer) {
  auto logo = serve_file(table_, "/logos/allegro/logo_allegro%20(1).png");
  ASSERT_TRUE(logo);
  // Index 1 is the logo, the second file added in SetUp.
  EXPECT_EQ(logo->body, contents_[1]);
  EXPECT_EQ(logo->content_type, "image/png");
  EXPECT_EQ(serve_file(table_, "/assets/index-CY4qnpEF.js")->content_type, "text/javascript;charset=utf-8");
  EXPECT_EQ(serve_file(table_, "/logos/vestrano.svg")->content_type, "image/svg+xml;charset=utf-8");
  EXPECT_EQ(serve_file(table_, "/fonts/a.woff2")->content_type, "font/woff2");
}

TEST_F(FileTableTest, FailsOnlyWithoutABootPage) {
  // The first entry is the boot page, to which an unknown target would otherwise fall back.
  table_.erase(table_.begin());
  auto missing = serve_file(table_, "/nothing/here");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "asset not found: nothing/here");
}

TEST(ContentType, FallsBackToTheSignatureThenToOctetStream) {
  // The extension "bin" does not settle the type, so the leading bytes do; "README.md" is settled
  // by neither. The last case shows that an extension matches in capitals too.
  EXPECT_EQ(content_type_for("/x.bin", "%PDF-1.7"), "application/pdf");
  EXPECT_EQ(content_type_for("/x", "\xff\xd8\xff\xe0"), "image/jpeg");
  EXPECT_EQ(content_type_for("/README.md", "# notes"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/a.CSS", ""), "text/css;charset=utf-8");
}

TEST(EmbeddedFiles, HoldTheBootPageWithItsMessagesInOrder) {
  auto boot = serve_file(embedded_files(), "/");
  ASSERT_TRUE(boot);
  EXPECT_NE(boot->body.find("<html lang=\"pl\">"), std::string::npos);  // Polish first; the page follows the chosen language
  EXPECT_NE(boot->body.find("vestrano:theme"), std::string::npos);
  const char* polish[] = {"Uruchamiamy Vestrano…", "Zbieramy zamówienia…", "Śledzimy przesyłki…", "Przeglądamy oferty…",
                          "Liczymy paczki…",       "Budzimy kurierów…",    "Porządkujemy magazyn…", "Jeszcze chwilka…"};
  const char* english[] = {"Starting Vestrano…", "Gathering orders…",   "Tracking shipments…",    "Browsing offers…",
                           "Counting parcels…",  "Waking up couriers…", "Tidying the warehouse…", "Almost there…"};
  for (const auto* list : {polish, english}) {
    // Each search starts where the previous message was found, so a message that comes too early
    // in the page is missed and the test fails. Starting again from 0 for the second list leaves
    // the order of the two languages open.
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) {
      auto found = boot->body.find(list[i], at);
      ASSERT_NE(found, std::string::npos) << list[i];
      at = found;
    }
  }
}

}  // namespace
}  // namespace vestrano::shell
