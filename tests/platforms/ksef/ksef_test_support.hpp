#pragma once
// Test helpers of the KSeF client: a temporary folder, running the oracle
// programs (openssl, xmlsec1, zbarimg) and seller certificates made with
// `openssl req -x509`.
#include <expected>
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

}  // namespace vestrano::ksef::testing
