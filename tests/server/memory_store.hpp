#pragma once
// An in-memory stand-in for the database steps of the vendor client, with
// failures that tests can inject. The session keeps the rules of the real
// store (db::session): protected tokens, writes that succeed or fail
// together, a missing or empty key read as none.
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "server/store.hpp"

namespace vestrano::testing {

// Test secret store: "dpapi:v1:" and the Base64 of the text with each byte
// flipped; the clear text never appears in what is stored.
std::string test_encode_secret(std::string_view text);
std::string test_decode_secret(std::string_view text);

// The session's app settings and owner rows.
struct MemoryConnection {
  // The value, or none when the key is missing or empty.
  std::optional<std::string> read_app_setting(std::string_view key) const;
  // The plain value of a protected key, or none.
  std::optional<std::string> read_secret(std::string_view key) const;
  std::optional<std::int32_t> owner_id() const;
  // Runs the writes as one transaction: a failure restores what was there.
  Status transaction(const std::function<Status()>& writes);
  Status write_app_setting(std::string_view key, std::string_view value);
  // Inserts the owner row, or updates its e-mail (kept when none is given);
  // an e-mail of another owner is refused.
  Status upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email);

  std::map<std::string, std::string, std::less<>> settings;
  std::map<std::int32_t, std::optional<std::string>> owners;
  std::set<std::string, std::less<>> failing_writes;  // keys whose writes fail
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
                                                      std::int32_t owner, server::MirrorHold held) override;
  server::StoreTask<void> mark_integration_disconnected(std::int32_t owner, std::int64_t integration) override;
  // While set, marking an integration's accounts disconnected fails as a database failure would.
  bool fail_mark_disconnected = false;
  server::StoreTask<void> save_connected_integration_account(std::int32_t owner, std::int64_t integration,
                                                             std::string platform, std::string account) override;

  server::StoreTask<std::vector<std::int64_t>> load_account_integration_ids(std::int32_t owner) override;
  server::StoreTask<void> hand_over_integration_account(std::int32_t owner, std::int64_t from,
                                                        std::int64_t to) override;

  server::StoreTask<void> keep_disconnect_cleanup(server::PendingDisconnectCleanup cleanup) override;
  server::StoreTask<std::vector<server::PendingDisconnectCleanup>> load_disconnect_cleanups(
      std::int32_t owner) override;
  server::StoreTask<void> settle_disconnect_cleanup(std::int32_t owner, std::int64_t integration,
                                                    server::DisconnectStep step) override;
  server::StoreTask<void> forget_unconfirmed_disconnect_cleanup(std::int32_t owner,
                                                                std::int64_t integration) override;
  server::StoreTask<std::int64_t> record_pending_connect(server::PendingConnect connect) override;
  server::StoreTask<std::vector<server::PendingConnect>> load_pending_connects(std::int32_t owner) override;
  server::StoreTask<void> settle_pending_connect(std::int32_t owner, std::int64_t id,
                                                 std::optional<std::string> refusal) override;
  server::StoreTask<void> note_known_integrations(std::int32_t owner, std::int64_t id,
                                                  std::vector<std::int64_t> known) override;
  server::StoreTask<void> set_connect_created(std::int32_t owner, std::int64_t id, std::int64_t created) override;
  server::StoreTask<void> set_sign_in_question(std::int32_t owner, std::int64_t id,
                                               std::optional<std::int64_t> question) override;
  server::StoreTask<void> keep_integration_account_apart(std::int32_t owner,
                                                         server::ServerIntegration integration) override;
  server::StoreTask<void> keep_integration_removal(server::IntegrationRemoval removal) override;
  server::StoreTask<std::vector<server::IntegrationRemoval>> load_integration_removals(std::int32_t owner) override;
  server::StoreTask<void> settle_integration_removal(std::int32_t owner, std::int64_t integration) override;

  std::int64_t add_account(std::int32_t owner, std::int64_t integration, std::string platform);

  std::mutex mutex;
  MemoryConnection conn;
  std::map<std::int64_t, Account> accounts;
  // The kept disconnect clean-ups, as the database table holds them.
  std::vector<server::PendingDisconnectCleanup> cleanups;
  // The recorded connects, as the database table holds them.
  std::vector<server::PendingConnect> connects;
  std::int64_t next_connect = 1;
  // The integrations to take off the vendor server again.
  std::vector<server::IntegrationRemoval> removals;

 private:
  std::optional<std::string> usable_token(const Account& account);
  std::int64_t next_account_ = 1;
};

}  // namespace vestrano::testing
