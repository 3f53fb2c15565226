#include "server/jws.hpp"

#include <array>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace vestrano::server {
namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int url_value(char c) {
  auto pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}
}  // namespace

void PublicKeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  if (bytes.size() - i == 1) {
    unsigned v = b(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = url_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;  // non-zero spare bits
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char d : digest) {
    out.push_back(kHex[d >> 4]);
    out.push_back(kHex[d & 15]);
  }
  return out;
}

std::optional<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return std::nullopt;
  return out;
}

std::expected<PublicKey, std::string> load_rsa_public_key(std::string_view pem) {
  if (pem.empty()) return std::unexpected("no public key is configured");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return std::unexpected("cannot read the public key");
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return std::unexpected("the public key is not a PEM SubjectPublicKeyInfo");
  PublicKey owned(key);
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) return std::unexpected("the public key is not an RSA key");
  return owned;
}

std::expected<JwsParts, std::string> decode_jws_header(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::unexpected("InvalidToken: token has no segments");
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::unexpected("InvalidToken: token must have three segments");
  JwsParts parts;
  auto header_bytes = base64url_decode(token.substr(0, first));
  if (!header_bytes) return std::unexpected("Base64: invalid header encoding");
  parts.header = nlohmann::json::parse(*header_bytes, nullptr, false);
  if (parts.header.is_discarded() || !parts.header.is_object()) return std::unexpected("Json: header is not a JSON object");
  parts.signing_input = std::string(token.substr(0, second));
  parts.claims_b64 = std::string(token.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(token.substr(second + 1));
  if (!signature) return std::unexpected("Base64: invalid signature encoding");
  parts.signature = std::move(*signature);
  return parts;
}

std::expected<nlohmann::json, std::string> verify_rs256(const JwsParts& parts, EVP_PKEY* key) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::unexpected("cannot create a digest context");
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(parts.signature.data()), parts.signature.size(),
                             reinterpret_cast<const unsigned char*>(parts.signing_input.data()),
                             parts.signing_input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::unexpected("InvalidSignature");
  auto claim_bytes = base64url_decode(parts.claims_b64);
  if (!claim_bytes) return std::unexpected("Base64: invalid claims encoding");
  auto claims = nlohmann::json::parse(*claim_bytes, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return std::unexpected("Json: claims are not a JSON object");
  return claims;
}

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

}  // namespace vestrano::server
