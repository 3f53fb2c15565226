/*
 * Keeps secrets unreadable at rest: it encrypts them with AES-256-GCM under a key read from a file
 * and gives back text that can be stored. Opening a store checks the directory, reads the key file
 * (creating it first when it is absent) and puts the key in an immutable object that copies of the
 * store share. Raw blobs come from protect and go back through unprotect; the encode and decode
 * pair adds the prefix and Base64 around them. The free functions at the end use one process-wide
 * slot, which holds a closed store until init_secret_store replaces it, so set-up must come before
 * the first secret is saved.
 */
#include "telemetry/secret_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "core/base64.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"
#include "telemetry/error_output.hpp"
#include "core/utf8_check.hpp"

namespace vestrano::secrets {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// First byte of a blob, followed by nonce, ciphertext and tag: a 20-byte secret gives 1 + 12 + 20
// + 16 = 49 bytes. unprotect refuses any other version, so a changed layout needs a new number and
// a branch for the old one.
constexpr unsigned char kBlobVersion = 1;

// The error number comes in as an argument, so it is fixed before the formatting here can change
// errno.
AppError io_error(std::string_view what, const fs::path& path, int code) {
  return AppError::io(fmt::format("{} {}: {}", what, path.string(), std::system_category().message(code)));
}

AppError crypto_error(std::string text) { return AppError::failure(ErrorKind::Crypto, std::move(text)); }

// Closes a descriptor when it leaves scope.
struct Fd {
  // Negative means nothing to close, which also covers a failed open. Do not copy an Fd: both
  // copies would close the same descriptor.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The allocation may fail and leave ctx null; the users test it first in their call chains, and
// freeing null does nothing.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

Status check_directory(const fs::path& directory) {
  struct stat info {};
  // lstat does not follow a link in the last component, so a symbolic link to a directory fails
  // the directory test below.
  if (::lstat(directory.c_str(), &info) != 0) return fail(io_error("katalog klucza", directory, errno));
  if (!S_ISDIR(info.st_mode)) return fail(AppError::io(fmt::format("katalog klucza {}: to nie katalog", directory.string())));
  if (info.st_uid != ::geteuid())
    return fail(AppError::io(fmt::format("katalog klucza {}: należy do innego użytkownika", directory.string())));
  // Only write permission counts here: mode 0755 passes, 0775 is refused.
  if (info.st_mode & (S_IWGRP | S_IWOTH))
    return fail(AppError::io(fmt::format("katalog klucza {}: zapisywalny dla innych", directory.string())));
  return {};
}

// Reads an existing key file; ENOENT comes back as the io error's code.
Result<std::string> read_key_file(const fs::path& file, int& missing) {
  // Reset on entry, because open calls this twice with the same variable and the second result
  // must not inherit ENOENT.
  missing = 0;
  // With O_NOFOLLOW a symbolic link fails with ELOOP, not ENOENT, so open reports it and creates
  // no key.
  Fd fd{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (fd.fd < 0) {
    if (errno == ENOENT) missing = ENOENT;
    return fail(io_error("plik klucza", file, errno));
  }
  // Checks the opened descriptor, not the path, so the file examined is the file read even if the
  // name changes meanwhile.
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0) return fail(io_error("plik klucza", file, errno));
  if (!S_ISREG(info.st_mode)) return fail(AppError::io(fmt::format("plik klucza {}: to nie zwykły plik", file.string())));
  if (info.st_uid != ::geteuid())
    return fail(AppError::io(fmt::format("plik klucza {}: należy do innego użytkownika", file.string())));
  // Modes 0600 and 0400 pass; 0640 is refused.
  if (info.st_mode & (S_IRWXG | S_IRWXO))
    return fail(AppError::io(fmt::format("plik klucza {}: dostępny dla grupy lub innych", file.string())));
  if (info.st_size != static_cast<off_t>(kKeySize))
    return fail(AppError::io(fmt::format("plik klucza {}: zły rozmiar", file.string())));
  std::string key(kKeySize, '\0');
  std::size_t got = 0;
  while (got < kKeySize) {
    ssize_t n = ::read(fd.fd, key.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early although its size was right a moment ago. End of file sets
    // no errno, so EIO stands in for it.
    if (n <= 0) {
      OPENSSL_cleanse(key.data(), key.size());
      return fail(io_error("plik klucza", file, n < 0 ? errno : EIO));
    }
    got += static_cast<std::size_t>(n);
  }
  return key;
}

// Writes a new random key beside the final name and links it into place, so
// the key file appears whole or not at all; a concurrent creator that wins
// the link leaves its key for everyone.
Status create_key_file(const fs::path& directory, const fs::path& file) {
  // The temporary name is in the same directory because a hard link cannot cross file systems.
  fs::path temp = directory / fmt::format(".{}.{}", kKeyFileName, to_hex(random_bytes(8)));
  std::string key = random_bytes(kKeySize);
  Status result;
  {
    Fd fd{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (fd.fd < 0) {
      OPENSSL_cleanse(key.data(), key.size());
      return fail(io_error("plik klucza", temp, errno));
    }
    ssize_t n = ::write(fd.fd, key.data(), key.size());
    if (n != static_cast<ssize_t>(key.size()) || ::fsync(fd.fd) != 0) result = fail(io_error("plik klucza", temp, errno ? errno : EIO));
  }
  OPENSSL_cleanse(key.data(), key.size());
  // The bytes were synced before this point, so the final name never refers to an unwritten key.
  // link refuses an existing name where rename would replace it, and replacing a key would make
  // every blob under it undecryptable. EEXIST therefore counts as success.
  if (result && ::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST)
    result = fail(io_error("plik klucza", file, errno));
  ::unlink(temp.c_str());
  if (result) {
    // Syncs the directory so that the new name survives a power loss; the result is ignored, since
    // the key is already in place.
    Fd dir{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
  }
  return result;
}

}  // namespace

// Wiped when the last store sharing it goes away.
struct SecretStore::Key {
  std::array<unsigned char, kKeySize> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

Result<SecretStore> SecretStore::open(const fs::path& directory) {
  std::error_code ec;
  if (!fs::exists(directory, ec)) {
    if (directory.has_parent_path()) fs::create_directories(directory.parent_path(), ec);
    // mkdir sets 0700 at creation, while parents made above get default permissions. EEXIST is
    // accepted because check_directory judges the directory either way.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return fail(io_error("katalog klucza", directory, errno));
  }
  if (auto ok = check_directory(directory); !ok) return fail(std::move(ok.error()));
  fs::path file = directory / kKeyFileName;
  int missing = 0;
  auto key = read_key_file(file, missing);
  // Only an absent file leads to a new key; any other refusal is returned, as a fresh key could
  // not open secrets already stored. The file is read back because a concurrent creator's key may
  // be the one in place.
  if (!key && missing) {
    if (auto created = create_key_file(directory, file); !created) return fail(std::move(created.error()));
    key = read_key_file(file, missing);
  }
  if (!key) return fail(std::move(key.error()));
  auto material = std::make_shared<Key>();
  std::copy(key->begin(), key->end(), material->bytes.begin());
  OPENSSL_cleanse(key->data(), key->size());
  SecretStore store;
  store.key_ = std::move(material);
  return store;
}

Result<std::string> SecretStore::protect(std::string_view bytes) const {
  if (!key_) return fail(crypto_error("magazyn sekretów nie jest otwarty"));
  // A fresh nonce per call, since GCM must not reuse one under the same key. Equal secrets
  // therefore give different blobs.
  std::string nonce = random_bytes(kNonceSize);
  std::string blob;
  blob.reserve(1 + kNonceSize + bytes.size() + kTagSize);
  blob.push_back(static_cast<char>(kBlobVersion));
  blob += nonce;
  // Full size before taking the pointer below; growing the string later could leave it dangling.
  blob.resize(1 + kNonceSize + bytes.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(blob.data()) + 1 + kNonceSize;
  CipherCtx c;
  int len = 0;
  // The order matters: cipher, nonce length, key and nonce, associated data (null output), text,
  // final step, tag. The key id is authenticated but not stored, so changing kSecretKeyId makes
  // existing blobs fail.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key_->bytes.data(),
                               reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kSecretKeyId.data()),
                              static_cast<int>(kSecretKeyId.size())) == 1 &&
            EVP_EncryptUpdate(c.ctx, out, &len, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size())) == 1 &&
            EVP_EncryptFinal_ex(c.ctx, out + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out + bytes.size()) == 1;
  if (!ok) return fail(crypto_error("szyfrowanie AES-GCM nie powiodło się"));
  return blob;
}

Result<std::string> SecretStore::unprotect(std::string_view blob) const {
  if (!key_) return fail(crypto_error("magazyn sekretów nie jest otwarty"));
  // The smallest blob is 29 bytes, an empty secret. This test must precede the subtraction below,
  // which is unsigned and would wrap.
  if (blob.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(blob[0]) != kBlobVersion)
    return fail(crypto_error("nieznany format zaszyfrowanego sekretu"));
  auto* data = reinterpret_cast<const unsigned char*>(blob.data());
  std::size_t text_size = blob.size() - 1 - kNonceSize - kTagSize;
  std::string plain(text_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  std::array<unsigned char, kTagSize> tag{};
  std::copy_n(data + 1 + kNonceSize + text_size, kTagSize, tag.begin());
  CipherCtx c;
  int len = 0;
  // Text is written to plain before it is authenticated; only the final call compares the tag, so
  // plain must not be used until the whole chain has succeeded.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key_->bytes.data(), data + 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kSecretKeyId.data()),
                              static_cast<int>(kSecretKeyId.size())) == 1 &&
            EVP_DecryptUpdate(c.ctx, out, &len, data + 1 + kNonceSize, static_cast<int>(text_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, out + len, &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail(crypto_error("odszyfrowanie sekretu nie powiodło się"));
  }
  return plain;
}

Result<std::string> SecretStore::try_encode(std::string_view secret) const {
  // Empty and already prefixed texts return before the key is needed, so they work on a closed
  // store, and encoding a stored text again changes nothing.
  if (secret.empty()) return std::string();
  if (secret.starts_with(kStoredSecretPrefix)) return std::string(secret);
  auto blob = protect(secret);
  if (!blob) return fail(std::move(blob.error()));
  return std::string(kStoredSecretPrefix) + base64::encode(*blob);
}

std::string SecretStore::encode(std::string_view secret) const {
  auto stored = try_encode(secret);
  if (!stored) {
    // Fail closed, but visibly: the secret is not stored and sign-in will not persist.
    telemetry::print_error_line(
        fmt::format("[secrets] sekret nie został zapisany: {}", stored.error().full_text()));
    return {};
  }
  return std::move(*stored);
}

std::string SecretStore::decode(std::string_view stored) const {
  if (stored.empty()) return {};
  if (stored.size() <= 8 || !stored.starts_with(kStoredSecretPrefix)) return std::string(stored);
  auto blob = base64::decode(stored.substr(kStoredSecretPrefix.size()));
  if (!blob) return {};
  auto plain = unprotect(*blob);
  if (!plain) return {};
  // protect accepts any bytes, but this path returns text: a secret that is not valid UTF-8 comes
  // back empty.
  if (!check_utf8(*plain).valid) return {};
  return std::move(*plain);
}

namespace {
// Never holds null, so callers dereference load() unchecked. Being a local static, it is built on
// first use.
std::atomic<std::shared_ptr<const SecretStore>>& store_slot() {
  static std::atomic<std::shared_ptr<const SecretStore>> slot{std::make_shared<const SecretStore>()};
  return slot;
}
}  // namespace

Status init_secret_store(const fs::path& directory) {
  auto store = SecretStore::open(directory);
  if (!store) return fail(std::move(store.error()));
  // Swapped in only after a successful open; a failure leaves the earlier store in use.
  store_slot().store(std::make_shared<const SecretStore>(std::move(*store)));
  return {};
}

// The pointer from load() lives until the call ends, so a store replaced meanwhile stays valid for
// it.
Result<std::string> dpapi_protect(std::string_view bytes) { return store_slot().load()->protect(bytes); }
Result<std::string> dpapi_unprotect(std::string_view blob) { return store_slot().load()->unprotect(blob); }
std::string encode_secret_for_storage(std::string_view secret) { return store_slot().load()->encode(secret); }
Result<std::string> try_encode_secret_for_storage(std::string_view secret) {
  return store_slot().load()->try_encode(secret);
}
std::string decode_stored_secret(std::string_view stored) { return store_slot().load()->decode(stored); }

}  // namespace vestrano::secrets
