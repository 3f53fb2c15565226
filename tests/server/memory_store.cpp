#include "server/memory_store.hpp"

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "server/integrations/tokens.hpp"

namespace vestrano::testing {
using server::StoreTask;

std::string test_encode_secret(std::string_view text) {
  if (text.empty() || text.starts_with("dpapi:v1:")) return std::string(text);
  std::string flipped(text);
  for (auto& c : flipped) c = static_cast<char>(~c);
  return "dpapi:v1:" + base64::encode(flipped);
}

std::string test_decode_secret(std::string_view text) {
  if (!text.starts_with("dpapi:v1:")) return std::string(text);
  auto bytes = base64::decode(text.substr(9));
  if (!bytes) return {};
  for (auto& c : *bytes) c = static_cast<char>(~c);
  return *bytes;
}

server::SessionServices test_session_services() {
  server::SessionServices s;
  s.encode_secret = test_encode_secret;
  s.decode_secret = test_decode_secret;
  return s;
}

Status MemoryConnection::execute(std::string_view statement) {
  if (statement == "BEGIN IMMEDIATE") {
    if (snapshot_) return fail_message("cannot start a transaction within a transaction");
    snapshot_ = Snapshot{settings, owners};
  } else if (statement == "COMMIT") {
    if (!snapshot_) return fail_message("no transaction is active");
    if (fail_commit) return fail(AppError::sqlite(5, "database is locked"));
    snapshot_.reset();
  } else if (statement == "ROLLBACK") {
    if (!snapshot_) return fail_message("no transaction is active");
    settings = std::move(snapshot_->settings);
    owners = std::move(snapshot_->owners);
    snapshot_.reset();
  }
  return {};
}

std::optional<std::string> MemoryConnection::read_app_setting(std::string_view key) {
  auto it = settings.find(key);
  if (it == settings.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

Status MemoryConnection::write_app_setting(std::string_view key, std::string_view value) {
  if (failing_writes.contains(key)) return fail(AppError::sqlite(13, "database or disk is full"));
  settings[std::string(key)] = std::string(value);
  return {};
}

Status MemoryConnection::upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email) {
  if (email)
    for (const auto& [id, other] : owners)
      if (id != owner_id && other == email) return fail(AppError::sqlite(19, "UNIQUE constraint failed: vestrano_accounts.email"));
  auto& row = owners[owner_id];
  if (email) row = email;
  return {};
}

#define LOCKED std::lock_guard lock(mutex)

StoreTask<std::optional<std::string>> MemoryStore::load_session_access_token() {
  LOCKED;
  co_return server::read_protected_app_setting(conn, services_, server::kAccessTokenKey);
}

StoreTask<std::optional<std::string>> MemoryStore::load_session_refresh_token() {
  LOCKED;
  co_return server::read_protected_app_setting(conn, services_, server::kRefreshTokenKey);
}

StoreTask<std::optional<std::int32_t>> MemoryStore::read_session_owner_id() {
  LOCKED;
  co_return server::load_current_owner_id(conn);
}

StoreTask<server::VendorStore::TakenSession> MemoryStore::take_session_refresh_token() {
  LOCKED;
  TakenSession taken;
  taken.refresh_token = server::read_protected_app_setting(conn, services_, server::kRefreshTokenKey);
  if (auto cleared = server::overwrite_session_keys(conn, services_); !cleared)
    taken.cleared = fail(server::report_session_db_error("session", cleared.error()));
  co_return taken;
}

StoreTask<void> MemoryStore::save_refreshed_session_tokens(std::string access, std::optional<std::string> refresh) {
  LOCKED;
  (void)conn.execute("BEGIN IMMEDIATE");
  if (refresh) (void)conn.write_app_setting(server::kRefreshTokenKey, test_encode_secret(*refresh));
  (void)conn.write_app_setting(server::kAccessTokenKey, test_encode_secret(access));
  (void)conn.execute("COMMIT");
  co_return Status{};
}

StoreTask<void> MemoryStore::clear_stored_session() {
  LOCKED;
  if (auto cleared = server::overwrite_session_keys(conn, services_); !cleared)
    co_return fail(server::report_session_db_error("session", cleared.error()));
  co_return Status{};
}

StoreTask<void> MemoryStore::clear_phone_verification_pending() {
  LOCKED;
  (void)conn.write_app_setting(server::kPhonePendingKey, "");
  co_return Status{};
}

StoreTask<server::CurrentUser> MemoryStore::save_stored_session(std::optional<std::string> email, std::string access,
                                                                std::string refresh, bool phone) {
  LOCKED;
  co_return server::save_stored_session_on(conn, services_, std::move(email), access, refresh, phone);
}

StoreTask<void> MemoryStore::store_owner_email(std::int32_t owner_id, std::string email) {
  LOCKED;
  (void)conn.upsert_owner_row(owner_id, email);
  co_return Status{};
}

std::optional<std::string> MemoryStore::usable_token(const Account& account) {
  if (!account.access_token) return std::nullopt;
  if (account.token_expires_at) {
    auto expiry = parse_rfc3339(*account.token_expires_at);
    if (!expiry || *expiry <= now_utc() + std::chrono::seconds(60)) return std::nullopt;
  }
  auto token = test_decode_secret(*account.access_token);
  if (token.empty()) return std::nullopt;
  return token;
}

StoreTask<std::optional<std::string>> MemoryStore::load_integration_token_for_account(std::int32_t owner,
                                                                                       std::int64_t id) {
  LOCKED;
  auto it = accounts.find(id);
  if (it == accounts.end() || it->second.owner_id != owner || it->second.disconnected_at)
    co_return fail(err::code_error(err::integration_unknown_account));
  co_return usable_token(it->second);
}

StoreTask<std::optional<std::string>> MemoryStore::load_cached_integration_token(std::int32_t owner, std::int64_t id) {
  LOCKED;
  auto it = accounts.find(id);
  if (it == accounts.end() || it->second.owner_id != owner) co_return std::optional<std::string>();
  co_return usable_token(it->second);
}

StoreTask<void> MemoryStore::clear_cached_integration_token(std::int32_t owner, std::int64_t id) {
  LOCKED;
  auto it = accounts.find(id);
  if (it != accounts.end() && it->second.owner_id == owner) {
    it->second.access_token.reset();
    it->second.token_expires_at.reset();
  }
  co_return Status{};
}

StoreTask<void> MemoryStore::store_integration_access_token(std::int32_t owner, std::int64_t id, std::string token,
                                                             nlohmann::json claims,
                                                             std::optional<std::string> expires_at) {
  LOCKED;
  auto it = accounts.find(id);
  if (it == accounts.end() || it->second.owner_id != owner || it->second.disconnected_at)
    co_return fail(err::code_error(err::integration_unknown_account));
  if (auto checked = server::check_eurohermes_token_package(it->second.platform, token, claims); !checked)
    co_return fail(checked.error());
  it->second.access_token = test_encode_secret(token);
  it->second.token_expires_at = std::move(expires_at);
  co_return Status{};
}

StoreTask<std::int64_t> MemoryStore::load_account_integration_id(std::int32_t owner, std::int64_t id) {
  LOCKED;
  auto it = accounts.find(id);
  if (it == accounts.end() || it->second.owner_id != owner || it->second.disconnected_at)
    co_return fail(err::code_error(err::integration_unknown_account));
  co_return it->second.integration_id;
}

StoreTask<void> MemoryStore::mirror_integration_accounts(std::vector<server::ServerIntegration> list,
                                                         std::int32_t owner) {
  LOCKED;
  std::set<std::int64_t> listed;
  for (const auto& item : list) {
    listed.insert(item.id);
    Account* row = nullptr;
    for (auto& [id, account] : accounts)
      if (account.owner_id == owner && account.integration_id == item.id) row = &account;
    if (!row) {
      Account account{next_account_++, owner, item.id, item.platform, item.account_name, {}, {}, {}};
      row = &(accounts[account.id] = account);
    }
    row->platform = item.platform;
    row->account = item.account_name;
    row->disconnected_at.reset();
  }
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && !listed.contains(account.integration_id)) {
      account.access_token.reset();
      account.token_expires_at.reset();
      if (!account.disconnected_at) account.disconnected_at = format_rfc3339(now_utc());
    }
  co_return Status{};
}

StoreTask<void> MemoryStore::mark_integration_disconnected(std::int32_t owner, std::int64_t integration) {
  LOCKED;
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == integration) {
      account.access_token.reset();
      account.token_expires_at.reset();
      if (!account.disconnected_at) account.disconnected_at = format_rfc3339(now_utc());
    }
  co_return Status{};
}

StoreTask<void> MemoryStore::save_connected_integration_account(std::int32_t owner, std::int64_t integration,
                                                                std::string platform, std::string name) {
  LOCKED;
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == integration) {
      account.platform = platform;
      account.account = name;
      account.disconnected_at.reset();
      account.access_token.reset();
      account.token_expires_at.reset();
      co_return Status{};
    }
  Account account{next_account_++, owner, integration, platform, name, {}, {}, {}};
  accounts[account.id] = account;
  co_return Status{};
}

std::int64_t MemoryStore::add_account(std::int32_t owner, std::int64_t integration, std::string platform) {
  LOCKED;
  Account account{next_account_++, owner, integration, platform, platform + " konto", {}, {}, {}};
  accounts[account.id] = account;
  return account.id;
}

}  // namespace vestrano::testing
