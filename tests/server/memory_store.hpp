#pragma once
// An in-memory stand-in for the database steps of the vendor client, with
// the session statements run through the real session code and failures that
// tests can inject.
#include <map>
#include <mutex>
#include <set>

#include "server/auth/session.hpp"
#include "server/store.hpp"

namespace vestrano::testing {

// Test secret store: "dpapi:v1:" and the Base64 of the text with each byte
// flipped; the clear text never appears in what is stored.
std::string test_encode_secret(std::string_view text);
std::string test_decode_secret(std::string_view text);
server::SessionServices test_session_services();

class MemoryConnection final : public server::SessionConnection {
 public:
  Status execute(std::string_view statement) override;
  bool in_transaction() override { return snapshot_.has_value(); }
  std::optional<std::string> read_app_setting(std::string_view key) override;
  Status write_app_setting(std::string_view key, std::string_view value) override;
  Status upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email) override;
  std::optional<bool> load_error_reports_enabled(std::int32_t) override { return true; }

  std::map<std::string, std::string, std::less<>> settings;
  std::map<std::int32_t, std::optional<std::string>> owners;
  std::set<std::string, std::less<>> failing_writes;  // keys whose writes fail
  bool fail_commit = false;

 private:
  struct Snapshot {
    std::map<std::string, std::string, std::less<>> settings;
    std::map<std::int32_t, std::optional<std::string>> owners;
  };
  std::optional<Snapshot> snapshot_;
};

struct Account {
  std::int64_t id = 0;
  std::int32_t owner_id = 0;
  std::int64_t integration_id = 0;
  std::string platform;
  std::string account;
  std::optional<std::string> access_token;
  std::optional<std::string> token_expires_at;
  std::optional<std::string> disconnected_at;
};

class MemoryStore final : public server::VendorStore {
 public:
  MemoryStore() : services_(test_session_services()) {}

  server::StoreTask<std::optional<std::string>> load_session_access_token() override;
  server::StoreTask<std::optional<std::string>> load_session_refresh_token() override;
  server::StoreTask<std::optional<std::int32_t>> read_session_owner_id() override;
  server::StoreTask<TakenSession> take_session_refresh_token() override;
  server::StoreTask<void> save_refreshed_session_tokens(std::string access, std::optional<std::string> refresh) override;
  server::StoreTask<void> clear_stored_session() override;
  server::StoreTask<void> clear_phone_verification_pending() override;
  server::StoreTask<server::CurrentUser> save_stored_session(std::optional<std::string> email, std::string access,
                                                             std::string refresh, bool phone) override;
  server::StoreTask<void> store_owner_email(std::int32_t owner_id, std::string email) override;
  server::StoreTask<std::optional<std::string>> load_integration_token_for_account(std::int32_t owner,
                                                                                    std::int64_t account) override;
  server::StoreTask<std::optional<std::string>> load_cached_integration_token(std::int32_t owner,
                                                                               std::int64_t account) override;
  server::StoreTask<void> store_integration_access_token(std::int32_t owner, std::int64_t account, std::string token,
                                                          nlohmann::json claims,
                                                          std::optional<std::string> expires_at) override;
  server::StoreTask<void> clear_cached_integration_token(std::int32_t owner, std::int64_t account) override;
  server::StoreTask<std::int64_t> load_account_integration_id(std::int32_t owner, std::int64_t account) override;
  server::StoreTask<void> mirror_integration_accounts(std::vector<server::ServerIntegration> list,
                                                      std::int32_t owner) override;
  server::StoreTask<void> mark_integration_disconnected(std::int32_t owner, std::int64_t integration) override;
  server::StoreTask<void> save_connected_integration_account(std::int32_t owner, std::int64_t integration,
                                                             std::string platform, std::string account) override;

  std::int64_t add_account(std::int32_t owner, std::int64_t integration, std::string platform);

  std::mutex mutex;
  MemoryConnection conn;
  std::map<std::int64_t, Account> accounts;

 private:
  std::optional<std::string> usable_token(const Account& account);
  server::SessionServices services_;
  std::int64_t next_account_ = 1;
};

}  // namespace vestrano::testing
