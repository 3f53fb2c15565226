#pragma once
// Connecting a KSeF account: the credential files (regular files of 1 byte to
// 64 KiB), the authentication with the seller's certificate, and only after
// KSeF has handed out tokens the account stored in one immediate transaction
// (with its Offline certificate when one was given). Also the records of the
// account lists and the status they show.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "core/async.hpp"
#include "core/expected.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::invoices {

using db::invoices::KsefAccountStatus;

// One account of the integrations screen, and the answer of a connection.
struct KsefIntegration {
  std::int64_t id = 0;
  std::string platform = "ksef";
  std::string accountName;                      // the NIP
  std::optional<std::string> externalAccountId;  // always null
  KsefAccountStatus status = KsefAccountStatus::Connected;
  friend bool operator==(const KsefIntegration&, const KsefIntegration&) = default;
};
JSON_RECORD(KsefIntegration, id, platform, accountName, externalAccountId, status)

// One account of the invoice screens.
struct KsefAccountInfo {
  std::int64_t id = 0;
  std::string nip;
  KsefAccountStatus status = KsefAccountStatus::Connected;
  std::string certificateExpiresAt;
  friend bool operator==(const KsefAccountInfo&, const KsefAccountInfo&) = default;
};
JSON_RECORD(KsefAccountInfo, id, nip, status, certificateExpiresAt)

// "ERROR" for a stored "error", an unreadable end of validity or one that is
// not after `now` (equal counts as expired); "CONNECTED" otherwise.
KsefAccountStatus shown_ksef_account_status(KsefAccountStatus stored, std::string_view certificate_expires_at,
                                            UtcTime now);
KsefAccountInfo ksef_account_info(const db::invoices::KsefAccountRow& row, UtcTime now);
KsefIntegration ksef_integration(const db::invoices::KsefAccountRow& row, UtcTime now);

inline constexpr std::uintmax_t kCredentialFileLimit = 64 * 1024;

// The whole file; `code` for a path that is no regular file (links
// followed), an empty or larger than 64 KiB file, or any read failure.
// Blocking.
Expected<std::string, std::string> read_credential_file(const std::filesystem::path& path, std::string_view code);

// What connect_ksef hands over once the files are read and checked.
struct KsefConnectInput {
  std::string nip;  // normalised
  ksef::KsefCertificate certificate;
  ksef::KsefPrivateKey key;
  std::optional<db::invoices::KsefOfflineCertificate> offline;
};

// The connect command's arguments, empty optional texts already dropped.
struct KsefConnectFiles {
  std::string nip;  // as typed
  std::string certificate_path;
  std::string key_path;
  std::optional<std::string> key_password;
  std::optional<std::string> offline_certificate_path;
  std::optional<std::string> offline_key_path;
  std::optional<std::string> offline_key_password;
};

// The NIP normalised, the files read and the certificates and keys loaded
// and matched, in the order whose first failure code the command answers;
// the Offline certificate must still be valid at `now`. Blocking.
Expected<KsefConnectInput, std::string> prepare_ksef_connect(const KsefConnectFiles& files, UtcTime now);

// Authenticates with the certificate, then stores the account. The failure
// is the command's text: the authentication codes and KSeF refusal texts as
// they are, database failures mapped under "invoices/ksef/connect" (or the
// restore's tag).
Task<Expected<KsefIntegration, std::string>> connect_ksef_integration(const ksef::KsefApiClient& client, db::Db db,
                                                                      boost::asio::thread_pool& blocking,
                                                                      std::int64_t owner, KsefConnectInput input,
                                                                      std::string tag);

}  // namespace vestrano::invoices
