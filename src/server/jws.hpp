#pragma once
// Compact JWS (RS256) reading and verification with OpenSSL.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/expected.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace vestrano::server {

std::string sha256_hex(std::string_view bytes);
// `count` bytes from the system's cryptographic random source; none when it fails.
std::optional<std::string> try_random_bytes(std::size_t count);

struct PublicKeyDeleter {
  void operator()(EVP_PKEY* key) const;
};
using PublicKey = std::unique_ptr<EVP_PKEY, PublicKeyDeleter>;

// Reads a PEM SubjectPublicKeyInfo holding an RSA key.
Expected<PublicKey, std::string> load_rsa_public_key(std::string_view pem);

struct JwsParts {
  std::string signing_input;  // header "." claims, as received
  nlohmann::json header;
  std::string claims_b64;
  std::string signature;
};

// Splits the token and decodes its header.
Expected<JwsParts, std::string> decode_jws_header(std::string_view token);

// Checks the RS256 signature and decodes the claims as a JSON object.
Expected<nlohmann::json, std::string> verify_rs256(const JwsParts& parts, EVP_PKEY* key);

// Whether a claim names `value`: a string equal to it, or an array holding it.
bool claim_names(const nlohmann::json& claims, std::string_view name, std::string_view value);

// The owner of a session from its access token's (unverified) claims: "sub"
// as a JSON integer or a decimal text, 1 to 2^31-1.
std::optional<std::int32_t> owner_id_from_access_token(std::string_view token);

}  // namespace vestrano::server
