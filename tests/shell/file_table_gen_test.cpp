// The build-time generator of the file table.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "integration/harness.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives the hash in the form a Content-Security-Policy lists it, single quotes included. The 32
// bytes of the digest become 44 base64 characters and a closing NUL, which fit in the 64 of the
// buffer; the returned length leaves the NUL out.
std::string csp_of(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

int run_generator(const fs::path& input, const fs::path& output) {
  // The single quotes let a path hold spaces, but a path must not hold a single quote itself. The
  // result is the raw status from std::system, so callers compare it only with zero.
  std::string command = std::string(FILE_TABLE_GEN) + " --input '" + input.string() + "' --output '" + output.string() +
                        "' --quality 5 2>/dev/null";
  return std::system(command.c_str());
}

TEST(FileTableGen, StoresEveryFileWithTheHashOfEachScript) {
  auto dir = vestrano::testing::make_temp_dir("vestrano-gen");
  fs::create_directories(dir / "dist" / "assets");
  fs::create_directories(dir / "dist" / "logos" / "allegro");
  std::ofstream(dir / "dist" / "index.html") << "<!doctype html>";
  // The literal is split so that the two question marks and the equals sign never stand together
  // in this source, where they could be read as a trigraph. The written script does hold them
  // together, beside quotes and backslashes.
  const std::string script = "export const a = \"?\\\\\"; // ?" "?=\n";
  std::ofstream(dir / "dist" / "assets" / "index-CY4qnpEF.js") << script;
  std::ofstream(dir / "dist" / "logos" / "allegro" / "logo_allegro (1).png") << "\x89PNG";
  ASSERT_EQ(run_generator(dir / "dist", dir / "table.cpp"), 0);
  auto text = read_all(dir / "table.cpp");
  EXPECT_NE(text.find("\"/index.html\""), std::string::npos);
  EXPECT_NE(text.find("\"/logos/allegro/logo_allegro (1).png\""), std::string::npos);
  EXPECT_NE(text.find("\"/assets/index-CY4qnpEF.js\""), std::string::npos);
  EXPECT_NE(text.find(csp_of(script)), std::string::npos);

  // Without a boot page there is no table.
  fs::remove(dir / "dist" / "index.html");
  // The script and the logo are still in the folder, so the failure comes from the absent
  // index.html alone.
  EXPECT_NE(run_generator(dir / "dist", dir / "other.cpp"), 0);
  fs::remove_all(dir);
}

}  // namespace
