/*
 * Exercises the secret store on real key files in throwaway directories, from creating a key to
 * refusing one whose mode, type, size or owner is wrong. encode turns a secret into a prefix and
 * the Base64 of a protect blob; decode reverses it, passing unprefixed text through and giving an
 * empty string for a blob it cannot open. protect and unprotect handle the raw bytes and signal
 * failure with an empty result. Stores opened on one directory share its key, while the last test
 * uses the process-wide functions after init_secret_store.
 */
#include "telemetry/secret_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/base64.hpp"

namespace vestrano::secrets {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and removes it with its contents on destruction.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the six X characters, so it needs a mutable string rather
    // than a literal.
    std::string pattern = (fs::temp_directory_path() / "vestrano-secrets-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A failed open is recorded as a test failure and yields a closed store, so the caller still gets
// an object; ASSERT_TRUE cannot be used in a function that returns a value.
SecretStore open_store(const fs::path& dir) {
  auto store = SecretStore::open(dir);
  EXPECT_TRUE(store) << store.error().full_text();
  return store ? *store : SecretStore();
}

mode_t mode_of(const fs::path& p) {
  struct stat info {};
  ::stat(p.c_str(), &info);
  // The mask drops the file type bits, leaving a number that compares directly with 0700 or 0600.
  return info.st_mode & 07777;
}

TEST(SecretStore, CreatesAPrivateKeyFileAndRoundTrips) {
  TempDir dir;
  // Neither "config" nor "keys" exists yet, so open has to create both levels.
  fs::path keys = dir.path() / "config" / "keys";
  SecretStore store = open_store(keys);
  EXPECT_EQ(mode_of(keys), 0700u);
  EXPECT_EQ(mode_of(keys / kKeyFileName), 0600u);
  EXPECT_EQ(fs::file_size(keys / kKeyFileName), 32u);

  // "dpapi:v1" lacks the prefix's last colon, so encode treats it as an ordinary secret and
  // encrypts it.
  for (std::string_view secret : {"a", "refresh-token-123", "zażółć gęślą jaźń", "dpapi:v1"}) {
    std::string stored = store.encode(secret);
    ASSERT_TRUE(stored.starts_with(kStoredSecretPrefix)) << stored;
    EXPECT_EQ(store.decode(stored), secret);
    // A fresh nonce each time: the same secret never stores the same way twice.
    EXPECT_NE(store.encode(secret), stored);
  }
  std::string big(100'000, 'x');
  EXPECT_EQ(store.decode(store.encode(big)), big);

  // Reopening reads the same key.
  SecretStore again = open_store(keys);
  EXPECT_EQ(again.decode(store.encode("kept")), "kept");
}

TEST(SecretStore, StoredTextRules) {
  TempDir dir;
  SecretStore store = open_store(dir.path() / "k");
  EXPECT_EQ(store.encode(""), "");
  EXPECT_EQ(store.decode(""), "");
  EXPECT_EQ(store.encode("dpapi:v1:abc"), "dpapi:v1:abc");        // never encrypted twice
  EXPECT_EQ(store.decode("plain-old-token"), "plain-old-token");  // written before encryption
  EXPECT_EQ(store.decode("dpapi:v1"), "dpapi:v1");                // eight characters: plain
  // Valid Base64 of three bytes that are no blob, then text that is not Base64: both read back as
  // no secret.
  EXPECT_EQ(store.decode("dpapi:v1:" + base64::encode("abc")), "");
  EXPECT_EQ(store.decode("dpapi:v1:!!!"), "");

  // A 12-byte secret makes a 41-byte blob, whose Base64 ends in one "=".
  std::string stored = store.encode("secret-value");
  // 41 bytes are 13 groups of three and 2 left over, giving 56 characters with one fill. The check
  // makes sure that the character cut off below is that fill.
  ASSERT_TRUE(stored.ends_with("=") && !stored.ends_with("=="));
  EXPECT_EQ(store.decode(stored), "secret-value");
  EXPECT_EQ(store.decode(stored.substr(0, stored.size() - 1)), "");  // fill missing
}

TEST(SecretStore, TamperedBlobsAndRawBytes) {
  TempDir dir;
  SecretStore store = open_store(dir.path() / "k");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  auto blob = store.protect(std::string("\x00\x01\xFFkey", 6));
  ASSERT_TRUE(blob);
  EXPECT_EQ(*store.unprotect(*blob), std::string("\x00\x01\xFFkey", 6));
  // Flipping the lowest bit of each byte in turn shows that no position in the blob can change
  // unnoticed.
  for (std::size_t i = 0; i < blob->size(); ++i) {
    std::string changed = *blob;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_FALSE(store.unprotect(changed)) << "byte " << i;
  }
  EXPECT_FALSE(store.unprotect(blob->substr(0, blob->size() - 1)));
  EXPECT_FALSE(store.unprotect(""));

  // A stored text whose blob was changed reads back as no secret.
  std::string stored = std::string(kStoredSecretPrefix) + base64::encode(*blob + "x");
  EXPECT_EQ(store.decode(stored), "");
  // Bytes that are not UTF-8 do not come back as a secret text.
  EXPECT_EQ(store.decode(std::string(kStoredSecretPrefix) + base64::encode(*store.protect("\xFF"))), "");
}

TEST(SecretStore, AnotherKeyCannotRead) {
  TempDir a, b;
  SecretStore first = open_store(a.path() / "k");
  SecretStore second = open_store(b.path() / "k");
  std::string stored = first.encode("owner-token");
  EXPECT_EQ(second.decode(stored), "");
  EXPECT_FALSE(second.unprotect(*first.protect("x")));
}

TEST(SecretStore, RefusesUnsafeKeyFiles) {
  TempDir dir;
  fs::path keys = dir.path() / "k";
  open_store(keys);
  fs::path file = keys / kKeyFileName;

  // Each mode keeps the owner's read and write bits and adds access for the group or for others,
  // which alone must cause the refusal.
  for (mode_t mode : {0640, 0604, 0660, 0602}) {
    ::chmod(file.c_str(), mode);
    EXPECT_FALSE(SecretStore::open(keys)) << std::oct << mode;
  }
  ::chmod(file.c_str(), 0600);
  // Opening again at 0600 shows that the mode was the reason and that the refusals left the key
  // file usable.
  EXPECT_TRUE(SecretStore::open(keys));

  ::chmod(keys.c_str(), 0770);
  EXPECT_FALSE(SecretStore::open(keys));
  ::chmod(keys.c_str(), 0700);

  // A symbolic link in place of the key file.
  fs::path linked = dir.path() / "linked";
  fs::create_directory(linked);
  ::chmod(linked.c_str(), 0700);
  // The link points to a key file that opens in its own directory, so only the link itself can be
  // the reason for the refusal.
  fs::create_symlink(file, linked / kKeyFileName);
  EXPECT_FALSE(SecretStore::open(linked));

  // A key file of the wrong size.
  fs::path short_dir = dir.path() / "short";
  fs::create_directory(short_dir);
  ::chmod(short_dir.c_str(), 0700);
  { std::ofstream(short_dir / kKeyFileName) << "short"; }
  ::chmod((short_dir / kKeyFileName).c_str(), 0600);
  EXPECT_FALSE(SecretStore::open(short_dir));

  // Giving a file to another user needs root, so other runs skip this case. The modes are back at
  // 0700 and 0600 here, leaving the owner as the only difference.
  if (::geteuid() == 0) {
    // Owned by another user.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(SecretStore::open(keys));
  }
}

TEST(SecretStore, ClosedStoreStoresNothingAndSaysSo) {
  // A default-constructed store has no key.
  SecretStore closed;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(closed.encode("token-abc"), "");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[secrets] ")) << err;
  EXPECT_EQ(err.find("token-abc"), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(closed.protect("x"));
  ::testing::internal::CaptureStderr();
  // try_encode reports the missing key through its empty result and prints nothing, while an empty
  // secret needs no key and still succeeds.
  EXPECT_FALSE(closed.try_encode("token-abc"));
  EXPECT_EQ(*closed.try_encode(""), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(closed.decode("dpapi:v1:" + base64::encode("abc")), "");
}

TEST(SecretStore, ConcurrentCreationAgreesOnOneKeyAndConcurrentUseIsSafe) {
  TempDir dir;
  fs::path keys = dir.path() / "k";
  // Each thread writes only its own slot and the vector keeps its size, so no lock is needed; a
  // failed open leaves the slot empty for the check after the joins.
  std::vector<std::optional<SecretStore>> stores(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < stores.size(); ++i)
    threads.emplace_back([&, i] {
      auto s = SecretStore::open(keys);
      if (s) stores[i] = *s;
    });
  for (auto& t : threads) t.join();
  threads.clear();
  for (const auto& s : stores) ASSERT_TRUE(s);
  std::string stored = stores[0]->encode("shared");
  // Every store must read what the first one wrote, which holds only if all eight ended up with
  // the same key.
  for (const auto& s : stores) EXPECT_EQ(s->decode(stored), "shared");
  EXPECT_EQ(std::distance(fs::directory_iterator(keys), fs::directory_iterator()), 1);  // no temp files left

  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string secret = "s" + std::to_string(t) + "-" + std::to_string(i);
        // All threads encrypt through the first store at once and decrypt through their own, 1,600
        // round trips in total. Failures are counted atomically and checked after the joins.
        if (stores[static_cast<std::size_t>(t)]->decode(stores[0]->encode(secret)) != secret) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ProcessSecretStore, ProtectsOnceInitialised) {
  TempDir dir;
  // The functions below take no store argument, so this call must come first.
  ASSERT_TRUE(init_secret_store(dir.path() / "keys"));
  std::string stored = encode_secret_for_storage("session");
  EXPECT_TRUE(stored.starts_with("dpapi:v1:"));
  EXPECT_EQ(decode_stored_secret(stored), "session");
  auto blob = dpapi_protect("raw");
  ASSERT_TRUE(blob);
  EXPECT_EQ(*dpapi_unprotect(*blob), "raw");
}

}  // namespace
}  // namespace vestrano::secrets
