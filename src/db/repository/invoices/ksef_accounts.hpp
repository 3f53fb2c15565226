#pragma once
// The KSeF accounts of an owner (ksef_credentials): connecting (insert or
// refresh by NIP), the Offline certificate, the account list and the
// disconnection. Keys and tokens are protected by the secret store before any
// statement runs and never leave this file in the clear except to the caller;
// nothing here logs them. Every statement is bound to the owner.
//
// The session reads and token writes of the KSeF client live in
// db/repository/session/session_store.hpp; the Offline material of offline
// issue in issued_invoices.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::invoices {

// Stored as "connected" / "error"; shown to the front end as below.
enum class KsefAccountStatus : std::uint8_t { Connected, Error };
JSON_ENUM(KsefAccountStatus, (Connected, "CONNECTED"), (Error, "ERROR"))

// "nieznany status konta KSeF w bazie danych: <text>" for any other text.
Result<KsefAccountStatus> parse_ksef_account_status(std::string_view stored);

struct KsefAccountRow {
  std::int64_t id = 0;
  std::string nip;
  KsefAccountStatus status = KsefAccountStatus::Connected;
  std::string certificate_expires_at;
  friend bool operator==(const KsefAccountRow&, const KsefAccountRow&) = default;
};

// What a connection stores; keys and tokens plain, protected here.
struct NewKsefAccount {
  std::string nip;
  std::string certificate_der;
  std::string certificate_serial;
  std::string certificate_expires_at;
  std::string private_key;
  std::string refresh_token;
  std::string refresh_token_expires_at;
  std::string access_token;
  std::string access_token_expires_at;
};

struct KsefOfflineCertificate {
  std::string certificate_der;
  std::string serial;
  std::string expires_at;
  std::string private_key;  // plain
};

struct KsefCertificateRow {
  std::int64_t id = 0;
  std::string nip;
  std::string certificate_der;
  std::optional<std::string> offline_certificate_der;
};

// What a credentials backup holds; keys plain, only in memory.
struct KsefBackupMaterial {
  std::string nip;
  std::string certificate_der;
  std::string private_key;
  struct Offline {
    std::string certificate_der;
    std::string private_key;
  };
  std::optional<Offline> offline;
};

// The owner's connected accounts with their certificates, by id.
Result<std::vector<KsefCertificateRow>> load_ksef_certificates(Connection& conn, std::int64_t owner);
// None for an account that is not a connected account of the owner.
Result<std::optional<KsefBackupMaterial>> load_ksef_backup_material(Connection& conn, std::int64_t account_id,
                                                                    std::int64_t owner);

// The owner's connected accounts by id.
Result<std::vector<KsefAccountRow>> load_ksef_accounts(Connection& conn, std::int64_t owner);

// Inserts the account, or refreshes the owner's row of that NIP (connected or
// disconnected): status back to "connected", certificate, key and tokens
// replaced; the Offline columns and the sync cursors stay. Gives the row id.
// Runs inside the caller's transaction.
Result<std::int64_t> upsert_ksef_account(Connection& conn, std::int64_t owner, const NewKsefAccount& account);

// Whether a row of the owner was updated.
Result<bool> store_ksef_offline_certificate(Connection& conn, std::int64_t account_id, std::int64_t owner,
                                            const KsefOfflineCertificate& offline);

// Invoices of the account still waiting for KSeF ("pending" or "processing").
Result<std::int64_t> count_unresolved_ksef_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id);

// One immediate transaction: refuses an account with unresolved invoices
// ("err_ksef_account_has_unsent") and an unknown, foreign or already
// disconnected one ("err_integration_unknown_account"); otherwise blanks the
// certificate, keys and tokens, stamps `disconnected_at = now` and deletes the
// account's drafts. Issued invoices stay linked to the kept row.
Status disconnect_ksef_account(Connection& conn, std::int64_t owner, std::int64_t account_id, std::string_view now);

}  // namespace vestrano::db::invoices
