/*
 * Makes RSA key pairs as PEM text, keeps one set of vendor keys for the life of the process, and
 * signs compact JWS tokens with a private key given as PEM. The vendor keys are settled by the
 * first fake_vendor_keys() call; the keys_made() flag records that call, and a preset counts only
 * if it came earlier.
 */
#include "fakes/test_keys.hpp"

#include <memory>
#include <optional>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/base64.hpp"

namespace vestrano::fakes {
namespace {
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The BIO still owns `data`, which has no closing zero, so the text is copied by its length
  // before the caller frees the BIO.
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}
}  // namespace

KeyPair generate_rsa_key(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (!key) throw std::runtime_error("RSA key generation failed");
  KeyPair pair;
  BIO* priv = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
  pair.private_pem = bio_text(priv);
  BIO_free(priv);
  BIO* pub = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(pub, key);
  pair.public_pem = bio_text(pub);
  BIO_free(pub);
  EVP_PKEY_free(key);
  return pair;
}

namespace {
std::optional<FakeVendorKeys>& preset_keys() {
  static std::optional<FakeVendorKeys> preset;
  return preset;
}
bool& keys_made() {
  static bool made = false;
  return made;
}
}  // namespace

bool preset_fake_vendor_keys(FakeVendorKeys keys) {
  if (keys_made()) return false;
  preset_keys() = std::move(keys);
  return true;
}

const FakeVendorKeys& fake_vendor_keys() {
  static const FakeVendorKeys keys = [] {
    // Set before the preset is read, so that a preset arriving later is refused.
    keys_made() = true;
    if (auto& preset = preset_keys()) return std::move(*preset);
    return FakeVendorKeys{generate_rsa_key(3072), generate_rsa_key(2048)};
  }();
  return keys;
}

std::string sign_jws(const std::string& private_pem, std::string_view header_json, std::string_view claims_json) {
  std::string input = base64::encode_url(header_json) + "." + base64::encode_url(claims_json);
  BIO* bio = BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) throw std::runtime_error("cannot read the private key");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t len = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  // This call has no buffer and only asks for the largest signature size; the next one signs and
  // sets the true length. A 2048-bit key gives 256 bytes.
  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  std::string signature(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                 reinterpret_cast<const unsigned char*>(input.data()), input.size());
  signature.resize(len);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return input + "." + base64::encode_url(signature);
}

}  // namespace vestrano::fakes
