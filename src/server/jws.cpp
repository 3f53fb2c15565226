/*
 * Reads and verifies RS256-signed tokens with OpenSSL, and supplies the hashing and random bytes
 * used around them. Verification takes two steps: the token is first split and its header decoded,
 * so that the caller can check the header and load a key, and then the signature is checked before
 * the claims are decoded. Failures come back as short texts or empty optionals. Reading the owner
 * id from an access token is a separate path that checks no signature.
 */
#include "server/jws.hpp"

#include <array>

#include "core/base64.hpp"
#include "core/hex.hpp"
#include "core/integer.hpp"
#include "core/json/json.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace vestrano::server {
void PublicKeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Gives nothing when the generator fails, so a caller cannot mistake the zero-filled buffer for
// random bytes. A count of 0 gives an empty string without asking the generator.
std::optional<std::string> try_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return std::nullopt;
  return out;
}

Expected<PublicKey, std::string> load_rsa_public_key(std::string_view pem) {
  if (pem.empty()) return std::unexpected("no public key is configured");
  // The BIO reads the caller's bytes in place without copying them, so pem must stay alive until
  // the key has been parsed.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return std::unexpected("cannot read the public key");
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return std::unexpected("the public key is not a PEM SubjectPublicKeyInfo");
  // Ownership is taken before the type check, so that the early return for a non-RSA key frees it
  // too.
  PublicKey owned(key);
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) return std::unexpected("the public key is not an RSA key");
  return owned;
}

Expected<JwsParts, std::string> decode_jws_header(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::unexpected("InvalidToken: token has no segments");
  auto second = token.find('.', first + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both refused.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::unexpected("InvalidToken: token must have three segments");
  JwsParts parts;
  auto header_bytes = base64::decode_url(token.substr(0, first));
  if (!header_bytes) return std::unexpected("Base64: invalid header encoding");
  parts.header = json::parse_value_text(*header_bytes);
  if (parts.header.is_discarded() || !parts.header.is_object()) return std::unexpected("Json: header is not a JSON object");
  // The signature covers the encoded text as received, up to the second dot: for "aa.bb.cc" that
  // is "aa.bb". Encoding the decoded parts again could give other bytes and break verification.
  parts.signing_input = std::string(token.substr(0, second));
  // The claims stay encoded here; verify_rs256 decodes them once the signature has matched.
  parts.claims_b64 = std::string(token.substr(first + 1, second - first - 1));
  auto signature = base64::decode_url(token.substr(second + 1));
  if (!signature) return std::unexpected("Base64: invalid signature encoding");
  parts.signature = std::move(*signature);
  return parts;
}

Expected<nlohmann::json, std::string> verify_rs256(const JwsParts& parts, EVP_PKEY* key) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::unexpected("cannot create a digest context");
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so the result is compared with 1 and not used as a truth value. An RSA key with
  // SHA-256 and the default PKCS #1 v1.5 padding is what RS256 means.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(parts.signature.data()), parts.signature.size(),
                             reinterpret_cast<const unsigned char*>(parts.signing_input.data()),
                             parts.signing_input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::unexpected("InvalidSignature");
  auto claim_bytes = base64::decode_url(parts.claims_b64);
  if (!claim_bytes) return std::unexpected("Base64: invalid claims encoding");
  auto claims = json::parse_value_text(*claim_bytes);
  if (claims.is_discarded() || !claims.is_object()) return std::unexpected("Json: claims are not a JSON object");
  return claims;
}

// A claim may be one string or a list, as aud may be: "a" and ["b", "a"] both name "a". Non-string
// items are passed over.
bool claim_names(const nlohmann::json& claims, std::string_view name, std::string_view value) {
  auto it = claims.find(name);
  if (it == claims.end()) return false;
  if (it->is_string()) return it->get_ref<const std::string&>() == value;
  if (it->is_array()) {
    for (const auto& item : *it)
      if (item.is_string() && item.get_ref<const std::string&>() == value) return true;
  }
  return false;
}

// Takes the id from the second segment without verifying anything, so the result says whom the
// token names, not that it is genuine. Later segments are ignored.
std::optional<std::int32_t> owner_id_from_access_token(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto rest = token.substr(first + 1);
  auto part = rest.substr(0, rest.find('.'));
  auto decoded = base64::decode_url(part);
  if (!decoded) return std::nullopt;
  auto claims = json::parse_value_text(*decoded);
  if (claims.is_discarded() || !claims.is_object() || !claims.contains("sub")) return std::nullopt;
  const auto& sub = claims["sub"];
  std::int64_t value = 0;
  if (sub.is_number_unsigned()) {
    // Tested before the cast, because an unsigned value above INT64_MAX would turn negative in
    // value.
    if (sub.get<std::uint64_t>() > INT32_MAX) return std::nullopt;
    value = static_cast<std::int64_t>(sub.get<std::uint64_t>());
  } else if (sub.is_number_integer()) {
    value = sub.get<std::int64_t>();
  } else if (sub.is_string()) {
    auto parsed = parse_integer<std::int64_t>(sub.get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    value = *parsed;
  } else {
    return std::nullopt;
  }
  // Covers the signed and textual forms as well: 0, -5 and 2147483648 give nothing, and the
  // narrowing below cannot lose bits.
  if (value < 1 || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace vestrano::server
