#pragma once
// TEST-ONLY RSA keys of the fake vendor server, generated once per process.
#include <string>
#include <string_view>

namespace vestrano::fakes {

struct KeyPair {
  std::string private_pem;
  std::string public_pem;
};

struct FakeVendorKeys {
  KeyPair response;  // RSA-3072: signed replies and backup seals
  KeyPair token;     // RSA-2048: marketplace token packages
};

const FakeVendorKeys& fake_vendor_keys();
// Makes `keys` the ones fake_vendor_keys() gives (a demo that keeps its keys
// across restarts); only before its first call, else false.
bool preset_fake_vendor_keys(FakeVendorKeys keys);
KeyPair generate_rsa_key(int bits);

// A compact JWS signed RS256 with the private key.
std::string sign_jws(const std::string& private_pem, std::string_view header_json, std::string_view claims_json);

}  // namespace vestrano::fakes
