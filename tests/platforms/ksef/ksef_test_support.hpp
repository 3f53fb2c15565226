#pragma once
// Test helpers of the KSeF client: a temporary folder, running the oracle
// programs (openssl, xmlsec1, zbarimg) and seller certificates made with
// `openssl req -x509`, certificates built field by field, and DER taken
// apart and put together (over OpenSSL's own element reader) for fixtures.
#include <cstdint>
#include <expected>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>

namespace vestrano::ksef::testing {

// The error of a failed result; empty on success.
template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and error together
};
// Runs a shell command; the program must exist (a missing one fails the test).
CommandResult run_command(const std::string& command);
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

enum class KeyKind { Rsa, Ec };

struct SellerCredentials {
  std::string certificate_pem;
  std::string key_pem;  // unencrypted PKCS#8
  std::string certificate_path;
  std::string key_path;
};

// A self-signed seller certificate for `nip`; `extensions` are extra
// `-addext` arguments (for example keyUsage).
SellerCredentials make_seller_credentials(const TempFolder& dir, std::string_view name, KeyKind kind,
                                          std::string_view extensions = "", int days = 365);

// A self-signed EC certificate (CN=Jan Kowalski, no extensions) whose
// notAfter is `not_after` as written, a GeneralizedTime or a UTCTime, and
// whose serial number is `serial`; its DER.
std::string make_certificate_der(std::string_view not_after, bool generalized, std::uint64_t serial,
                                 std::string_view common_name = "Jan Kowalski");

// The subject public key bits of a DER certificate (for an EC key, the point
// as stored); empty when it does not read.
std::string certificate_public_key_bytes(std::string_view der);

// One DER element (a one-byte tag) at the start of `cursor`, which moves past
// it; none when it does not read.
struct DerElement {
  std::uint8_t tag = 0;
  std::string_view content;
  std::string_view encoding;
};
std::optional<DerElement> next_der_element(std::string_view& cursor);
// A DER element of the tag and content.
std::string der_element(std::uint8_t tag, std::string_view content);

}  // namespace vestrano::ksef::testing
