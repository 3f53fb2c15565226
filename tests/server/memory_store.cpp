/*
 * Keeps a signed-in session, connected accounts and unfinished connect or disconnect work in plain
 * containers, so that code written against the vendor store can run without a database. Session
 * calls go through MemoryConnection, whose transaction undoes a group of writes when one fails;
 * account and pending-work calls change their map or vectors directly. Tokens are encoded on the
 * way in and decoded on the way out. The store's methods share one mutex, held for the whole body,
 * so they lean on lock-free helpers and not on each other. Records are matched by owner as well as
 * by id.
 */
#include "server/memory_store.hpp"

#include <algorithm>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/integer.hpp"
#include "core/time.hpp"
#include "server/integrations/tokens.hpp"
#include "server/jws.hpp"

namespace vestrano::testing {
using server::StoreTask;

// Text that is empty or already carries the prefix comes back unchanged, so encoding twice equals
// encoding once. Otherwise each byte is inverted before Base64: 'A', 0x41, is encoded as the byte
// 0xBE.
std::string test_encode_secret(std::string_view text) {
  if (text.empty() || text.starts_with("dpapi:v1:")) return std::string(text);
  std::string flipped(text);
  for (auto& c : flipped) c = static_cast<char>(~c);
  return "dpapi:v1:" + base64::encode(flipped);
}

// Text without the prefix passes through as it is. Bytes that fail to decode give an empty string,
// which read_secret and usable_token both turn into none.
std::string test_decode_secret(std::string_view text) {
  if (!text.starts_with("dpapi:v1:")) return std::string(text);
  // 9 is the length of the prefix "dpapi:v1:".
  auto bytes = base64::decode(text.substr(9));
  if (!bytes) return {};
  for (auto& c : *bytes) c = static_cast<char>(~c);
  return *bytes;
}

// Because an empty value reads as none, a key can be cleared by writing "" to it and its map entry
// may stay.
std::optional<std::string> MemoryConnection::read_app_setting(std::string_view key) const {
  auto it = settings.find(key);
  if (it == settings.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<std::string> MemoryConnection::read_secret(std::string_view key) const {
  auto stored = read_app_setting(key);
  if (!stored) return std::nullopt;
  auto plain = test_decode_secret(*stored);
  if (plain.empty()) return std::nullopt;
  return plain;
}

std::optional<std::int32_t> MemoryConnection::owner_id() const {
  auto value = read_app_setting("srv_owner_id");
  if (!value) return std::nullopt;
  return parse_integer<std::int32_t>(*value);
}

// Copies both maps before running the writes and moves the copies back on failure. It takes no
// lock, so the caller must already hold the store's mutex. failing_writes is not part of what is
// restored.
Status MemoryConnection::transaction(const std::function<Status()>& writes) {
  auto saved_settings = settings;
  auto saved_owners = owners;
  auto done = writes();
  if (!done) {
    settings = std::move(saved_settings);
    owners = std::move(saved_owners);
  }
  return done;
}

Status MemoryConnection::write_app_setting(std::string_view key, std::string_view value) {
  // Checked before the map is touched, so a key listed in failing_writes keeps its old value.
  if (failing_writes.contains(key)) return fail(AppError::sqlite(13, "database or disk is full"));
  settings[std::string(key)] = std::string(value);
  return {};
}

// The search for a duplicate e-mail comes before operator[] creates a row, so a refused call
// leaves no new owner behind. Without an e-mail the search is skipped, and a new owner gets a row
// holding none.
Status MemoryConnection::upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email) {
  if (email)
    for (const auto& [id, other] : owners)
      if (id != owner_id && other == email) return fail(AppError::sqlite(19, "UNIQUE constraint failed: vestrano_accounts.email"));
  auto& row = owners[owner_id];
  if (email) row = email;
  return {};
}

namespace {

// The keys that make up a session; empty_session blanks them together.
constexpr std::string_view kSessionKeys[] = {"srv_access_token", "srv_refresh_token", "srv_owner_id",
                                             "srv_phone_pending"};

// Goes through write_app_setting so that injected failures apply here too. If the third key fails,
// the first two get their old values back. Owner rows are left alone.
Status empty_session(MemoryConnection& conn) {
  return conn.transaction([&]() -> Status {
    for (auto key : kSessionKeys)
      if (auto ok = conn.write_app_setting(key, ""); !ok) return ok;
    return {};
  });
}

}  // namespace

// The guard lives until the enclosing body ends. std::mutex is not recursive, so a method holding
// it must not call another that uses LOCKED. None of these bodies awaits anything, so the lock is
// not carried across a suspension.
#define LOCKED std::lock_guard lock(mutex)

StoreTask<std::optional<std::string>> MemoryStore::load_session_access_token() {
  LOCKED;
  co_return conn.read_secret("srv_access_token");
}

StoreTask<std::optional<std::string>> MemoryStore::load_session_refresh_token() {
  LOCKED;
  co_return conn.read_secret("srv_refresh_token");
}

StoreTask<std::optional<std::int32_t>> MemoryStore::read_session_owner_id() {
  LOCKED;
  co_return conn.owner_id();
}

// The token is read before the session is emptied, since afterwards it would be gone. When
// emptying fails, the caller still receives the token, with the failure in `cleared`, and the
// rollback leaves the session stored.
StoreTask<server::VendorStore::TakenSession> MemoryStore::take_session_refresh_token() {
  LOCKED;
  TakenSession taken;
  taken.refresh_token = conn.read_secret("srv_refresh_token");
  if (!empty_session(conn)) taken.cleared = fail(err::code_error(err::local_database));
  co_return taken;
}

// As the database step: both tokens or neither, and a failed write answers
// "err_local_database".
StoreTask<void> MemoryStore::save_refreshed_session_tokens(std::string access, std::optional<std::string> refresh) {
  LOCKED;
  auto saved = conn.transaction([&]() -> Status {
    // Without a new refresh token the stored one stays in use and only the access token is
    // replaced.
    if (refresh)
      if (auto ok = conn.write_app_setting("srv_refresh_token", test_encode_secret(*refresh)); !ok) return ok;
    return conn.write_app_setting("srv_access_token", test_encode_secret(access));
  });
  if (!saved) co_return fail(err::code_error(err::local_database));
  co_return Status{};
}

StoreTask<void> MemoryStore::clear_stored_session() {
  LOCKED;
  if (!empty_session(conn)) co_return fail(err::code_error(err::local_database));
  co_return Status{};
}

StoreTask<void> MemoryStore::clear_phone_verification_pending() {
  LOCKED;
  // As the real store: the write's outcome is not looked at.
  (void)conn.write_app_setting("srv_phone_pending", "");
  co_return Status{};
}

StoreTask<server::CurrentUser> MemoryStore::save_stored_session(std::optional<std::string> email, std::string access,
                                                                std::string refresh, bool phone) {
  LOCKED;
  // The owner comes from the access token itself, and a token that yields none is refused before
  // anything is written.
  auto owner = server::owner_id_from_access_token(access);
  if (!owner) co_return fail(err::code_error(err::server_generic));
  // The owner row and the four settings stand or fall together: an e-mail held by another owner,
  // or a failing key, undoes them all and is reported as the local database error.
  auto saved = conn.transaction([&]() -> Status {
    if (auto ok = conn.upsert_owner_row(*owner, email); !ok) return ok;
    const std::pair<std::string_view, std::string> writes[] = {
        {"srv_access_token", test_encode_secret(access)},
        {"srv_refresh_token", test_encode_secret(refresh)},
        {"srv_owner_id", std::to_string(*owner)},
        {"srv_phone_pending", phone ? "1" : ""},
    };
    for (const auto& [key, value] : writes)
      if (auto ok = conn.write_app_setting(key, value); !ok) return ok;
    return {};
  });
  if (!saved) co_return fail(err::code_error(err::local_database));
  // Carries the e-mail passed in, so it is empty when none was given, even if the owner row still
  // holds an earlier one.
  co_return server::CurrentUser{*owner, email.value_or(""), phone};
}

StoreTask<void> MemoryStore::store_owner_email(std::int32_t owner_id, std::string email) {
  LOCKED;
  // As the real store: a failed write is ignored.
  (void)conn.upsert_owner_row(owner_id, email);
  co_return Status{};
}

// Gives the plain token only if it will last more than 60 seconds. At 12:00:00 an expiry of
// 12:01:00 gives none, while 12:01:01 passes. An expiry that cannot be parsed counts as expired; a
// missing one sets no limit. Callers hold the mutex.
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

// An unknown id, another owner's account and a disconnected account all give the same error. A
// connected account without a usable token is a success holding none.
StoreTask<std::optional<std::string>> MemoryStore::load_integration_token_for_account(std::int32_t owner,
                                                                                       std::int64_t id) {
  LOCKED;
  auto it = accounts.find(id);
  if (it == accounts.end() || it->second.owner_id != owner || it->second.disconnected_at)
    co_return fail(err::code_error(err::integration_unknown_account));
  co_return usable_token(it->second);
}

// Here an unknown or foreign account is an empty success, not an error. disconnected_at needs no
// check of its own for rows disconnected by this store, as their tokens are dropped at the same
// moment.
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
  // Runs before the row changes, so a refused token leaves the previous token and expiry in place.
  if (auto checked = server::check_eurohermes_token_package(it->second.platform, token, claims); !checked)
    co_return fail(checked.error());
  it->second.access_token = test_encode_secret(token);
  // Overwrites the old expiry even with none; otherwise the new token would be judged by the time
  // of the one it replaced.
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

// Works in two passes: first each listed integration finds, takes over or creates a row, then the
// owner's remaining rows are disconnected unless held. An empty list with nothing held therefore
// disconnects all of the owner's rows.
StoreTask<void> MemoryStore::mirror_integration_accounts(std::vector<server::ServerIntegration> list,
                                                         std::int32_t owner, server::MirrorHold held) {
  LOCKED;
  // Held integrations count as listed, which protects their rows both from being taken over below
  // and from the final disconnect pass.
  std::set<std::int64_t> listed(held.integrations.begin(), held.integrations.end());
  for (const auto& item : list) listed.insert(item.id);
  const auto is_held = [&](const Account& account) {
    return std::find(held.platforms.begin(), held.platforms.end(), account.platform) != held.platforms.end();
  };
  for (const auto& item : list) {
    Account* row = nullptr;
    for (auto& [id, account] : accounts)
      if (account.owner_id == owner && account.integration_id == item.id) row = &account;
    // As the database's mirror: the row of the same account under an
    // integration no longer listed is the account connected again.
    if (!row)
      for (auto& [id, account] : accounts)
        if (account.owner_id == owner && account.platform == item.platform && account.account == item.account_name &&
            !listed.contains(account.integration_id)) {
          // The row keeps its local id: row 1 under integration 10 becomes row 1 under 20 when 20
          // has the same platform and name and 10 is gone. Its new integration is listed, so a
          // second item with the same name cannot take it again. The tokens belonged to the old
          // integration and are dropped.
          account.integration_id = item.id;
          account.access_token.reset();
          account.token_expires_at.reset();
          row = &account;
          break;
        }
    if (!row) {
      Account account{next_account_++, owner, item.id, item.platform, item.account_name, {}, {}, {}};
      // Pointers to std::map elements stay valid when others are inserted, so `row` can point
      // straight into the map.
      row = &(accounts[account.id] = account);
    }
    row->platform = item.platform;
    row->account = item.account_name;
    // Being listed is enough to make a disconnected row connected again.
    row->disconnected_at.reset();
  }
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && !listed.contains(account.integration_id) && !is_held(account)) {
      account.access_token.reset();
      account.token_expires_at.reset();
      // The first disconnect time is kept when later mirrors find the row still missing.
      if (!account.disconnected_at) account.disconnected_at = format_rfc3339(now_utc());
    }
  co_return Status{};
}

// The injected failure comes before any row is touched. Otherwise each row of the integration
// loses its tokens, and one already disconnected keeps its earlier time. No matching row is still
// a success.
StoreTask<void> MemoryStore::mark_integration_disconnected(std::int32_t owner, std::int64_t integration) {
  LOCKED;
  if (fail_mark_disconnected) co_return fail(err::code_error(err::local_database));
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == integration) {
      account.access_token.reset();
      account.token_expires_at.reset();
      if (!account.disconnected_at) account.disconnected_at = format_rfc3339(now_utc());
    }
  co_return Status{};
}

namespace {
// What of the kept records belongs to `owner`, in the order kept.
template <class T>
std::vector<T> of_owner(const std::vector<T>& kept, std::int32_t owner) {
  // Returns copies, so callers can go on using them after the mutex is released.
  std::vector<T> mine;
  for (const auto& one : kept)
    if (one.owner == owner) mine.push_back(one);
  return mine;
}
}  // namespace

// Holds one record per owner and integration, merging a repeat into it. A request with neither
// step is dropped, as there would be nothing to settle.
StoreTask<void> MemoryStore::keep_disconnect_cleanup(server::PendingDisconnectCleanup cleanup) {
  LOCKED;
  if (!cleanup.mark_rows && !cleanup.remove_offers) co_return Status{};
  for (auto& kept : cleanups)
    if (kept.owner == cleanup.owner && kept.integration_id == cleanup.integration_id) {
      kept.mark_rows = kept.mark_rows || cleanup.mark_rows;
      kept.remove_offers = kept.remove_offers || cleanup.remove_offers;
      // Steps add up, but one confirmed request makes the record confirmed: unconfirmed with
      // mark_rows, merged with confirmed and remove_offers, leaves both steps due and unconfirmed
      // false.
      kept.unconfirmed = kept.unconfirmed && cleanup.unconfirmed;
      co_return Status{};
    }
  cleanups.push_back(cleanup);
  co_return Status{};
}

StoreTask<std::vector<server::PendingDisconnectCleanup>> MemoryStore::load_disconnect_cleanups(std::int32_t owner) {
  LOCKED;
  co_return of_owner(cleanups, owner);
}

// Clears one step and keeps the record while the other is still due; it goes once both are done.
StoreTask<void> MemoryStore::settle_disconnect_cleanup(std::int32_t owner, std::int64_t integration,
                                                       server::DisconnectStep step) {
  LOCKED;
  for (auto& kept : cleanups)
    if (kept.owner == owner && kept.integration_id == integration)
      (step == server::DisconnectStep::MarkRows ? kept.mark_rows : kept.remove_offers) = false;
  std::erase_if(cleanups, [](const auto& kept) { return !kept.mark_rows && !kept.remove_offers; });
  co_return Status{};
}

// A record that has since merged with a confirmed request is no longer unconfirmed and so
// survives.
StoreTask<void> MemoryStore::forget_unconfirmed_disconnect_cleanup(std::int32_t owner, std::int64_t integration) {
  LOCKED;
  std::erase_if(cleanups, [&](const auto& kept) {
    return kept.owner == owner && kept.integration_id == integration && kept.unconfirmed;
  });
  co_return Status{};
}

// A new connect replaces the owner's earlier one for the same platform. The id is assigned here,
// whatever the caller passed, and counts upwards, so a late call using the replaced id matches
// nothing.
StoreTask<std::int64_t> MemoryStore::record_pending_connect(server::PendingConnect connect) {
  LOCKED;
  std::erase_if(connects, [&](const auto& kept) { return kept.owner == connect.owner && kept.platform == connect.platform; });
  connect.id = next_connect++;
  connect.refusal.reset();
  connects.push_back(connect);
  co_return connect.id;
}

StoreTask<std::vector<server::PendingConnect>> MemoryStore::load_pending_connects(std::int32_t owner) {
  LOCKED;
  co_return of_owner(connects, owner);
}

// With a refusal the record stays and carries it, to be seen by load_pending_connects; without one
// the connect is finished and removed.
StoreTask<void> MemoryStore::settle_pending_connect(std::int32_t owner, std::int64_t id,
                                                    std::optional<std::string> refusal) {
  LOCKED;
  for (auto& kept : connects)
    if (kept.owner == owner && kept.id == id) kept.refusal = refusal;
  if (!refusal) std::erase_if(connects, [&](const auto& kept) { return kept.owner == owner && kept.id == id; });
  co_return Status{};
}

// Passing none takes the question away again. An id no longer recorded is ignored and still
// succeeds.
StoreTask<void> MemoryStore::set_sign_in_question(std::int32_t owner, std::int64_t id,
                                                  std::optional<std::int64_t> question) {
  LOCKED;
  for (auto& kept : connects)
    if (kept.owner == owner && kept.id == id) kept.question = question;
  co_return Status{};
}

// Adds a row unless the integration has one, without looking for an older row of the same platform
// and name. A later mirror then finds this row by its integration and does not take over the older
// one.
StoreTask<void> MemoryStore::keep_integration_account_apart(std::int32_t owner,
                                                            server::ServerIntegration integration) {
  LOCKED;
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == integration.id) co_return Status{};
  Account account{next_account_++, owner, integration.id, integration.platform, integration.account_name, {}, {}, {}};
  accounts[account.id] = account;
  co_return Status{};
}

StoreTask<void> MemoryStore::set_connect_created(std::int32_t owner, std::int64_t id, std::int64_t created) {
  LOCKED;
  for (auto& kept : connects)
    if (kept.owner == owner && kept.id == id) kept.created = created;
  co_return Status{};
}

// Replaces the whole noted list; it does not add to it.
StoreTask<void> MemoryStore::note_known_integrations(std::int32_t owner, std::int64_t id,
                                                     std::vector<std::int64_t> known) {
  LOCKED;
  for (auto& kept : connects)
    if (kept.owner == owner && kept.id == id) kept.known = known;
  co_return Status{};
}

// The first removal kept for an owner and integration wins, and a repeat is dropped without
// merging.
StoreTask<void> MemoryStore::keep_integration_removal(server::IntegrationRemoval removal) {
  LOCKED;
  if (std::none_of(removals.begin(), removals.end(), [&](const auto& kept) {
        return kept.owner == removal.owner && kept.integration_id == removal.integration_id;
      }))
    removals.push_back(std::move(removal));
  co_return Status{};
}

StoreTask<std::vector<server::IntegrationRemoval>> MemoryStore::load_integration_removals(std::int32_t owner) {
  LOCKED;
  co_return of_owner(removals, owner);
}

StoreTask<void> MemoryStore::settle_integration_removal(std::int32_t owner, std::int64_t integration) {
  LOCKED;
  std::erase_if(removals, [&](const auto& kept) { return kept.owner == owner && kept.integration_id == integration; });
  co_return Status{};
}

// An existing row for the integration keeps its local id but is renamed, reconnected and stripped
// of its tokens, so a fresh token must be stored before one can be loaded.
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

// Includes disconnected accounts, in order of local account id.
StoreTask<std::vector<std::int64_t>> MemoryStore::load_account_integration_ids(std::int32_t owner) {
  LOCKED;
  std::vector<std::int64_t> ids;
  for (const auto& [id, account] : accounts)
    if (account.owner_id == owner) ids.push_back(account.integration_id);
  co_return ids;
}

// Does nothing if the owner already has a row under `to`, which avoids two rows for one
// integration; the `from` row then stays as it was. Otherwise the row moves with its local id,
// platform and name, is marked connected and loses its tokens.
StoreTask<void> MemoryStore::hand_over_integration_account(std::int32_t owner, std::int64_t from, std::int64_t to) {
  LOCKED;
  for (const auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == to) co_return Status{};
  for (auto& [id, account] : accounts)
    if (account.owner_id == owner && account.integration_id == from) {
      account.integration_id = to;
      account.access_token.reset();
      account.token_expires_at.reset();
      account.disconnected_at.reset();
    }
  co_return Status{};
}

// Takes the mutex itself, so it must not be called while holding it. The new account is connected
// but has no token, and the returned local id is what the token methods expect, not the
// integration id.
std::int64_t MemoryStore::add_account(std::int32_t owner, std::int64_t integration, std::string platform) {
  LOCKED;
  Account account{next_account_++, owner, integration, platform, platform + " konto", {}, {}, {}};
  accounts[account.id] = account;
  return account.id;
}

}  // namespace vestrano::testing
