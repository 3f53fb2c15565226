// The updater's pieces: minisign signatures, versions, the manifest and the
// installation of a package.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "fakes/update_server.hpp"
#include "shell/config.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/package.hpp"

namespace vestrano::shell {
namespace {
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vestrano-updater-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Replaces one line of a text (lines counted from 0).
std::string with_line(std::string text, std::size_t index, std::string_view line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  auto end = text.find('\n', start);
  return text.replace(start, end - start, line);
}

TEST(Minisign, VerifiesBothSignatureKindsAndRefusesEveryAlteration) {
  fakes::TestSigningKey key, other;
  auto public_key = minisign::parse_public_key_base64(key.public_key_base64());
  ASSERT_TRUE(public_key) << public_key.error().full_text();
  const std::string data = "the update package\n";

  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const std::string good = key.sign(data, prehashed);
    auto signature = minisign::parse_signature(good);
    ASSERT_TRUE(signature) << signature.error().full_text();
    EXPECT_EQ(signature->prehashed, prehashed);
    EXPECT_TRUE(minisign::verify(*public_key, *signature, data));
    EXPECT_FALSE(minisign::verify(*public_key, *signature, data + "x"));
    EXPECT_FALSE(minisign::verify(*public_key, *signature, ""));

    // Another key: refused by its key id, and by the signature itself when
    // the id is made to match.
    auto foreign = minisign::parse_signature(other.sign(data, prehashed));
    ASSERT_TRUE(foreign);
    auto refused = minisign::verify(*public_key, *foreign, data);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().full_text().find("another key"), std::string::npos);
    foreign->key_id = signature->key_id;
    EXPECT_FALSE(minisign::verify(*public_key, *foreign, data));

    // A changed trusted comment breaks the second signature.
    auto changed = minisign::parse_signature(with_line(good, 2, "trusted comment: timestamp:0\tfile:evil.zip"));
    ASSERT_TRUE(changed);
    EXPECT_FALSE(minisign::verify(*public_key, *changed, data));
  }
}

TEST(Minisign, ReadsKeyAndSignatureFilesStrictly) {
  fakes::TestSigningKey key;
  const std::string signature = key.sign("x");
  std::string crlf;
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(minisign::parse_signature(crlf));
  EXPECT_TRUE(minisign::parse_public_key(key.public_key_file()));

  struct Case {
    const char* what;
    std::string text;
  };
  const auto key_line = key.public_key_file().substr(key.public_key_file().find('\n') + 1);
  const std::vector<Case> bad_signatures = {
      {"empty", ""},
      {"three lines", signature.substr(0, signature.rfind('\n', signature.size() - 2))},
      {"no untrusted comment", with_line(signature, 0, "comment")},
      {"no trusted comment", with_line(signature, 2, "comment: x")},
      {"not Base64", with_line(signature, 1, "not base64!")},
      {"short signature", with_line(signature, 1, base64::encode("ED12345678"))},
      {"unknown algorithm", with_line(signature, 1, base64::encode("XX" + std::string(72, 'a')))},
      {"short global signature", with_line(signature, 3, base64::encode("abc"))},
  };
  for (const auto& c : bad_signatures) EXPECT_FALSE(minisign::parse_signature(c.text)) << c.what;
  const std::vector<Case> bad_keys = {
      {"empty", ""},
      {"comment only", "untrusted comment: x\n"},
      {"short key", "untrusted comment: x\n" + base64::encode("Ed1234")},
      {"other algorithm", "untrusted comment: x\n" + base64::encode("Xx" + std::string(40, 'k'))},
  };
  for (const auto& c : bad_keys) EXPECT_FALSE(minisign::parse_public_key(c.text)) << c.what;
  EXPECT_FALSE(minisign::parse_public_key_base64("not base64"));
}

TEST(Minisign, VerifiesFilesSignedByTheMinisignTool) {
  // The minisign tool is a test dependency (scripts/packages): missing, it fails the test.
  ASSERT_EQ(std::system("minisign -v >/dev/null 2>&1"), 0) << "minisign is not installed; scripts/setup installs it";
  TempDir dir;
  const auto pub = dir.path / "key.pub", sec = dir.path / "key.sec", file = dir.path / "vestrano.zip";
  std::string data(3 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  write_file(file, data);
  auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); };
  ASSERT_EQ(run(fmt::format("minisign -G -W -p {} -s {}", pub.string(), sec.string())), 0);
  ASSERT_EQ(run(fmt::format("minisign -S -s {} -m {} -t 'tested'", sec.string(), file.string())), 0);
  auto key = minisign::parse_public_key(read_file(pub));
  auto signature = minisign::parse_signature(read_file(fs::path(file.string() + ".minisig")));
  ASSERT_TRUE(key && signature);
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(signature->trusted_comment, "tested");
  EXPECT_TRUE(minisign::verify_file(*key, *signature, file));
  // The key id as the tool prints it at the end of the public key's comment.
  const auto comment = read_file(pub).substr(0, read_file(pub).find('\n'));
  EXPECT_TRUE(comment.ends_with(" " + minisign::key_id_text(key->key_id))) << comment;
  data[data.size() / 2] ^= 1;
  write_file(file, data);
  EXPECT_FALSE(minisign::verify_file(*key, *signature, file));
}

TEST(SemVer, OrdersVersionsByPrecedence) {
  // Each version is lower than the next.
  const std::vector<std::string> ascending = {"0.9.9",         "1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",    "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",
                                              "1.0.0",         "1.2.21",           "1.2.22",        "1.10.0",
                                              "2.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto a = parse_semver(ascending[i]), b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  auto with_build = parse_semver("1.2.21+build.7"), plain = parse_semver("1.2.21");
  ASSERT_TRUE(with_build && plain);
  EXPECT_TRUE(compare_semver(*with_build, *plain) == 0);
  for (auto bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "v1.2.3", "1.2.x", "1.2.3-a..b"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

TEST(UpdateManifest, PicksThePackageOfThisPlatform) {
  const std::string per_platform = R"({"version":"1.3.0","notes":"Nowości","pub_date":"2026-12-01T12:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u/x.zip","signature":"c2ln"},
                 "linux-aarch64":{"url":"https://u/a.zip","signature":"c2lh"}}})";
  auto release = read_update_manifest(per_platform, "linux-aarch64");
  ASSERT_TRUE(release) << release.error().full_text();
  EXPECT_EQ(release->version, "1.3.0");
  EXPECT_EQ(release->notes, "Nowości");
  EXPECT_EQ(release->package.url, "https://u/a.zip");
  EXPECT_EQ(release->package.signature, "c2lh");

  auto flat = read_update_manifest(R"({"version":"1.3.0","notes":null,"url":"https://u/f.zip","signature":"cw=="})",
                                   "linux-x86_64");
  ASSERT_TRUE(flat) << flat.error().full_text();
  EXPECT_EQ(flat->package.url, "https://u/f.zip");
  EXPECT_FALSE(flat->notes);

  struct Case {
    const char* body;
    const char* message;
  };
  const std::vector<Case> bad = {
      {R"({"version":"1.3.0","platforms":{"windows-x86_64":{"url":"https://u","signature":"s"}}})", "no package for"},
      {R"({"version":"1.3.0"})", "neither"},
      {R"({"version":"1.3","url":"https://u","signature":"s"})", "not a semantic version"},
      {R"({"notes":"x"})", "version"},
      {R"({"version":"1.3.0","platforms":{"linux-x86_64":{"url":"https://u"}}})", "signature"},
      {"not json", "update manifest"},
  };
  for (const auto& c : bad) {
    auto read = read_update_manifest(c.body, "linux-x86_64");
    ASSERT_FALSE(read) << c.body;
    EXPECT_NE(read.error().full_text().find(c.message), std::string::npos) << read.error().full_text();
  }
}

TEST(UpdateAddresses, AreHttpsOrLoopbackHttp) {
  for (auto url : {"https://api.vestrano.pl/update/manifest", "http://127.0.0.1:8080/p.zip", "http://localhost:1/x"}) {
    EXPECT_TRUE(is_allowed_update_url(url)) << url;
  }
  for (auto url : {"http://api.vestrano.pl/update/manifest", "http://127.0.0.1:80@evil.example/p.zip",
                   "https://user@api.vestrano.pl/x", "ftp://127.0.0.1/x", "file:///tmp/p.zip", "127.0.0.1:80/x", ""}) {
    EXPECT_FALSE(is_allowed_update_url(url)) << url;
  }
}

struct InstallFixture : ::testing::Test {
  TempDir program_dir, work;
  fs::path program = program_dir.path / "vestrano";
  fs::path module = program_dir.path / "libvestrano_window_gtk.so";

  void SetUp() override {
    write_file(program, "old program");
    write_file(module, "old module");
  }
  fs::path package(const std::map<std::string, std::string>& files) {
    auto path = work.path / "update.zip";
    write_file(path, fakes::make_zip(files));
    return path;
  }
  // The folder is exactly as it was, without leftovers.
  void expect_untouched() {
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(read_file(module), "old module");
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir.path), fs::directory_iterator()), 2);
  }
};

TEST_F(InstallFixture, ReplacesTheProgramsFiles) {
  auto installed = install_update_package(
      package({{"vestrano", "new program"}, {"libvestrano_window_gtk.so", "new module"}, {"README", "notes"}}), program);
  ASSERT_TRUE(installed) << installed.error().full_text();
  EXPECT_EQ(read_file(program), "new program");
  EXPECT_EQ(read_file(module), "new module");
  EXPECT_EQ(read_file(program_dir.path / "README"), "notes");
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(program_dir.path), fs::directory_iterator()), 3);
}

TEST_F(InstallFixture, RefusesPackagesThatDoNotFitAndInstallsNothing) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no program file", {{"libvestrano_window_gtk.so", "new module"}}, "no program file"},
      {"parent step", {{"vestrano", "new"}, {"../escape", "x"}}, "not a plain file name"},
      {"sub-folder", {{"vestrano", "new"}, {"lib/x.so", "x"}}, "not a plain file name"},
      {"hidden file", {{"vestrano", "new"}, {".vestrano.update-000000", "x"}}, "not a plain file name"},
      {"empty", {}, ""},  // libzip writes no file for an archive without entries
  };
  for (const auto& c : cases) {
    auto installed = install_update_package(package(c.files), program);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().full_text().find(c.message), std::string::npos) << installed.error().full_text();
    expect_untouched();
  }
  EXPECT_FALSE(fs::exists(program_dir.path.parent_path() / "escape"));

  write_file(work.path / "garbage.zip", "PK\x03\x04 this is not an archive");
  EXPECT_FALSE(install_update_package(work.path / "garbage.zip", program));
  expect_untouched();
}

TEST_F(InstallFixture, ADamagedEntryInstallsNothing) {
  // Data that does not compress, so that the archive's middle lies inside
  // the first entry ("libvestrano_window_gtk.so" sorts first).
  std::string noise(64 * 1024, '\0');
  std::uint32_t x = 12345;
  for (auto& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  auto bytes = fakes::make_zip({{"libvestrano_window_gtk.so", noise}, {"vestrano", "new program"}});
  bytes[20000] ^= 0x55;
  write_file(work.path / "damaged.zip", bytes);
  EXPECT_FALSE(install_update_package(work.path / "damaged.zip", program));
  expect_untouched();
}

}  // namespace
}  // namespace vestrano::shell
