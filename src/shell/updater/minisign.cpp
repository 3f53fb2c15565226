/*
 * Parses minisign public keys and signatures and checks data or a file against them with OpenSSL.
 * The parsers split the text into lines, decode each Base64 line to an exact length and cut it
 * into fixed arrays. Both verify functions choose by the prehashed flag whether the signed message
 * is the data itself or its BLAKE2b-512 digest, then hand it to verify_message for the key id and
 * signature checks.
 */
#include "shell/updater/minisign.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace vestrano::shell::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

AppError crypto_error(std::string text) { return AppError::failure(ErrorKind::Crypto, std::move(text)); }

// The lines of a text, without their "\r\n" or "\n" ends; a final line end
// adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Copies exactly N bytes without looking at the length of `bytes`, so callers pass slices whose
// size decode_line has already fixed.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

Result<std::string> decode_line(std::string_view line, std::size_t size, std::string_view what) {
  auto bytes = base64::decode(trim_spaces(line));
  if (!bytes) return fail(crypto_error(fmt::format("{}: not Base64", what)));
  if (bytes->size() != size) {
    return fail(crypto_error(fmt::format("{}: {} bytes instead of {}", what, bytes->size(), size)));
  }
  return std::move(*bytes);
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Ed25519 does its own hashing, so the digest type stays null and the message goes through in one
// call. Only a return of 1 counts as a match; a mismatch, an error code and a failed setup all end
// as false.
bool ed25519_verify(const PublicKey& key, const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// BLAKE2b-512 fed piece by piece.
class Blake2b {
 public:
  Blake2b() : ctx_(EVP_MD_CTX_new()) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_blake2b512(), nullptr) == 1;
  }
  void update(std::string_view bytes) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }
  std::optional<std::string> finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1) return std::nullopt;
    return std::string(reinterpret_cast<char*>(digest), size);
  }

 private:
  MdCtx ctx_;
  // Stays false once a step has failed: later updates do nothing and finish returns nullopt, so
  // callers check just once, at the end.
  bool ok_ = false;
};

// Checks the key id, the signature over `message` (the file or its hash) and
// the signature over the trusted comment.
Status verify_message(const PublicKey& key, const Signature& signature, std::string_view message) {
  // Comparing the ids first gives an error that names both keys instead of a plain mismatch.
  if (signature.key_id != key.key_id) {
    return fail(crypto_error(fmt::format("signed with another key ({}), not with the updater's key ({})",
                                         key_id_text(signature.key_id), key_id_text(key.key_id))));
  }
  if (!ed25519_verify(key, signature.signature, message)) {
    return fail(crypto_error("the signature does not match the file"));
  }
  // The second signature covers the 64 raw signature bytes followed by the comment. This ties the
  // comment to this signature: one taken from another signature file fails here.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(key, signature.global_signature, global)) {
    return fail(crypto_error("the signature of the trusted comment does not match"));
  }
  return {};
}

Result<std::string> decode_file_text(std::string_view base64_text, std::string_view what) {
  auto text = base64::decode(trim_spaces(base64_text));
  if (!text) return fail(crypto_error(fmt::format("{}: not Base64", what)));
  return std::move(*text);
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  std::size_t at = 0;
  // The comment line is optional here, so a bare Base64 key line is accepted too. Lines after the
  // key are ignored.
  if (at < lines.size() && lines[at].starts_with(untrusted_prefix)) ++at;
  if (at >= lines.size()) return fail(crypto_error("public key: no key line"));
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  auto bytes = decode_line(lines[at], 42, "public key");
  if (!bytes) return fail(std::move(bytes.error()));
  if (bytes->substr(0, 2) != "Ed") return fail(crypto_error("public key: not an Ed25519 key"));
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64_text) {
  auto text = decode_file_text(base64_text, "public key");
  if (!text) return fail(std::move(text.error()));
  return parse_public_key(*text);
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::uint64_t value = 0;
  // Starts at the last byte, the most significant one: an id of 34 12 (hexadecimal) followed by
  // six zero bytes becomes 0x1234 and prints as "1234".
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) value = value << 8 | *it;
  return fmt::format("{:X}", value);
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return fail(crypto_error("signature: not a signature file"));
  }
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  auto main = decode_line(lines[1], 74, "signature");
  if (!main) return fail(std::move(main.error()));
  Signature signature;
  auto algorithm = main->substr(0, 2);
  // The two markers differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (algorithm == "ED") signature.prehashed = true;
  else if (algorithm == "Ed") signature.prehashed = false;
  else return fail(crypto_error("signature: unknown algorithm"));
  copy_bytes(signature.key_id, std::string_view(*main).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*main).substr(10, 64));
  // Taken as it stands, without trimming, because the second signature covers these exact bytes.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = decode_line(lines[3], 64, "signature of the trusted comment");
  if (!global) return fail(std::move(global.error()));
  copy_bytes(signature.global_signature, *global);
  return signature;
}

Result<Signature> parse_signature_base64(std::string_view base64_text) {
  auto text = decode_file_text(base64_text, "signature");
  if (!text) return fail(std::move(text.error()));
  return parse_signature(*text);
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!signature.prehashed) return verify_message(key, signature, data);
  Blake2b hash;
  hash.update(data);
  auto digest = hash.finish();
  if (!digest) return fail(crypto_error("BLAKE2b-512 is not available"));
  return verify_message(key, signature, *digest);
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(AppError::io(fmt::format("cannot open {}", file.string())));
  auto read_failed = [&] { return fail(AppError::io(fmt::format("cannot read {}", file.string()))); };
  // The one-shot check needs the whole message at once, so the file is loaded into memory here;
  // the prehashed path below holds 1 MiB at a time.
  if (!signature.prehashed) {
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return read_failed();
    return verify_message(key, signature, data);
  }
  Blake2b hash;
  std::vector<char> buffer(1 << 20);
  // The last, short read sets the fail bit, yet gcount still tells how much arrived: a file of 2.5
  // MiB is hashed as 1, 1 and 0.5 MiB, and then the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end also sets the fail bit, so bad() is what tells a read error from a normal
  // finish. Without this test a partial digest would be reported as a signature mismatch.
  if (in.bad()) return read_failed();
  auto digest = hash.finish();
  if (!digest) return fail(crypto_error("BLAKE2b-512 is not available"));
  return verify_message(key, signature, *digest);
}

}  // namespace vestrano::shell::minisign
