/*
 * Wraps another store and answers for the session tokens from memory while a refreshed pair could
 * not be saved. A failed save puts the pair in held_, token reads look there before they ask the
 * inner store, and a later successful save, a stored sign-in, a sign-out or a refused session
 * empties it. Everything else goes straight to the inner store. The held pair lives in this object
 * alone, so it is lost when the object goes, and a mutex guards it because calls may overlap.
 */
#include "server/unsaved_session.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vestrano::server {

namespace {

// While held_ is set it takes precedence over the inner store, so each path that makes the stored
// session newer than the held pair, or ends it, has to empty held_. A path that forgot to would
// keep answering with old tokens.
class UnsavedSessionStore final : public VendorStore {
 public:
  explicit UnsavedSessionStore(std::shared_ptr<VendorStore> inner) : inner_(std::move(inner)) {}

  StoreTask<std::optional<std::string>> load_session_access_token() override {
    // An engaged optional is tested here, not the text, so a held token is returned even if it
    // were empty.
    if (auto access = held(&Held::access)) co_return access;
    co_return co_await inner_->load_session_access_token();
  }
  StoreTask<std::optional<std::string>> load_session_refresh_token() override {
    // None has two causes here: nothing is held, or a pair is held whose refresh token was not
    // replaced. In both the inner store has the token to use.
    if (auto refresh = held(&Held::refresh)) co_return refresh;
    co_return co_await inner_->load_session_refresh_token();
  }
  StoreTask<std::optional<std::int32_t>> read_session_owner_id() override {
    // The owner is not part of the held pair. A refresh renews the tokens of the same session, so
    // the stored owner stays right while tokens are held.
    co_return co_await inner_->read_session_owner_id();
  }
  StoreTask<TakenSession> take_session_refresh_token() override {
    // The inner store goes first. If it fails, the held pair is still in place, and a repeated
    // sign-out can still find the refresh token that the server knows.
    auto taken = co_await inner_->take_session_refresh_token();
    if (!taken) co_return taken;
    // Signing out ends the session that the server knows: the held one.
    if (auto refresh = held(&Held::refresh)) taken->refresh_token = std::move(refresh);
    // Must come after the held refresh token was read above, or the stored, already replaced token
    // would be handed out instead.
    forget();
    co_return taken;
  }
  StoreTask<void> save_refreshed_session_tokens(std::string access_token,
                                                std::optional<std::string> refresh_token) override {
    // A refresh that does not rotate the refresh token keeps the held one,
    // which the database does not have either.
    if (!refresh_token) refresh_token = held(&Held::refresh);
    // Both tokens are passed as copies, since the failure branch below still needs them. The mutex
    // is taken only after this wait: a std::mutex held across a suspension could block other
    // threads and be released on the wrong one.
    auto saved = co_await inner_->save_refreshed_session_tokens(access_token, refresh_token);
    std::lock_guard lock(mutex_);
    if (saved) {
      // The database is now the newest source. A pair left here from an earlier failed save would
      // hide the one just written.
      held_.reset();
    } else {
      // Replaces an earlier held pair as a whole. For example, if refresh 1 fails to save A1 and
      // R1, and refresh 2 brings A2 without a refresh token and fails too, the pair becomes A2 and
      // R1.
      held_ = Held{std::move(access_token), std::move(refresh_token)};
    }
    // Success is returned in both cases, because the caller can go on with the new tokens either
    // way.
    co_return Status{};
  }
  StoreTask<void> clear_stored_session() override {
    // The server refused the session: the held tokens are of no use either.
    forget();
    // The held pair is already gone at this point, so an error from the inner store does not bring
    // it back.
    co_return co_await inner_->clear_stored_session();
  }
  StoreTask<void> clear_phone_verification_pending() override {
    co_return co_await inner_->clear_phone_verification_pending();
  }
  StoreTask<CurrentUser> save_stored_session(std::optional<std::string> email, std::string access_token,
                                             std::string refresh_token, bool requires_phone_verification) override {
    // On failure the held pair stays, so the session from before the sign-in attempt keeps
    // working.
    auto saved = co_await inner_->save_stored_session(std::move(email), std::move(access_token),
                                                      std::move(refresh_token), requires_phone_verification);
    if (saved) forget();  // a new sign-in replaces the held session
    co_return saved;
  }
  StoreTask<void> store_owner_email(std::int32_t owner_id, std::string email) override {
    co_return co_await inner_->store_owner_email(owner_id, std::move(email));
  }

  // From here on the calls do not touch the session tokens and are forwarded with their arguments
  // and results unchanged. A method that reads or writes session tokens must not be added in this
  // way, as it would bypass held_.
  StoreTask<std::optional<std::string>> load_integration_token_for_account(std::int32_t owner,
                                                                          std::int64_t account_id) override {
    co_return co_await inner_->load_integration_token_for_account(owner, account_id);
  }
  StoreTask<std::optional<std::string>> load_cached_integration_token(std::int32_t owner,
                                                                     std::int64_t account_id) override {
    co_return co_await inner_->load_cached_integration_token(owner, account_id);
  }
  StoreTask<void> store_integration_access_token(std::int32_t owner, std::int64_t account_id, std::string token,
                                                 nlohmann::json claims, std::optional<std::string> expires_at) override {
    co_return co_await inner_->store_integration_access_token(owner, account_id, std::move(token), std::move(claims),
                                                              std::move(expires_at));
  }
  StoreTask<void> clear_cached_integration_token(std::int32_t owner, std::int64_t account_id) override {
    co_return co_await inner_->clear_cached_integration_token(owner, account_id);
  }
  StoreTask<std::int64_t> load_account_integration_id(std::int32_t owner, std::int64_t account_id) override {
    co_return co_await inner_->load_account_integration_id(owner, account_id);
  }
  StoreTask<void> mirror_integration_accounts(std::vector<ServerIntegration> list, std::int32_t owner,
                                              MirrorHold held) override {
    co_return co_await inner_->mirror_integration_accounts(std::move(list), owner, std::move(held));
  }
  StoreTask<std::vector<std::int64_t>> load_account_integration_ids(std::int32_t owner) override {
    co_return co_await inner_->load_account_integration_ids(owner);
  }
  StoreTask<void> hand_over_integration_account(std::int32_t owner, std::int64_t from, std::int64_t to) override {
    co_return co_await inner_->hand_over_integration_account(owner, from, to);
  }
  StoreTask<void> mark_integration_disconnected(std::int32_t owner, std::int64_t integration_id) override {
    co_return co_await inner_->mark_integration_disconnected(owner, integration_id);
  }
  StoreTask<void> save_connected_integration_account(std::int32_t owner, std::int64_t integration_id,
                                                     std::string platform, std::string account) override {
    co_return co_await inner_->save_connected_integration_account(owner, integration_id, std::move(platform),
                                                                  std::move(account));
  }
  StoreTask<void> keep_disconnect_cleanup(PendingDisconnectCleanup cleanup) override {
    co_return co_await inner_->keep_disconnect_cleanup(cleanup);
  }
  StoreTask<std::vector<PendingDisconnectCleanup>> load_disconnect_cleanups(std::int32_t owner) override {
    co_return co_await inner_->load_disconnect_cleanups(owner);
  }
  StoreTask<void> settle_disconnect_cleanup(std::int32_t owner, std::int64_t integration_id,
                                            DisconnectStep step) override {
    co_return co_await inner_->settle_disconnect_cleanup(owner, integration_id, step);
  }
  StoreTask<void> forget_unconfirmed_disconnect_cleanup(std::int32_t owner, std::int64_t integration_id) override {
    co_return co_await inner_->forget_unconfirmed_disconnect_cleanup(owner, integration_id);
  }
  StoreTask<std::int64_t> record_pending_connect(PendingConnect connect) override {
    co_return co_await inner_->record_pending_connect(std::move(connect));
  }
  StoreTask<std::vector<PendingConnect>> load_pending_connects(std::int32_t owner) override {
    co_return co_await inner_->load_pending_connects(owner);
  }
  StoreTask<void> settle_pending_connect(std::int32_t owner, std::int64_t id,
                                         std::optional<std::string> refusal) override {
    co_return co_await inner_->settle_pending_connect(owner, id, std::move(refusal));
  }
  StoreTask<void> note_known_integrations(std::int32_t owner, std::int64_t id,
                                          std::vector<std::int64_t> known) override {
    co_return co_await inner_->note_known_integrations(owner, id, std::move(known));
  }
  StoreTask<void> set_sign_in_question(std::int32_t owner, std::int64_t id,
                                       std::optional<std::int64_t> question) override {
    co_return co_await inner_->set_sign_in_question(owner, id, question);
  }
  StoreTask<void> set_connect_created(std::int32_t owner, std::int64_t id, std::int64_t created) override {
    co_return co_await inner_->set_connect_created(owner, id, created);
  }
  StoreTask<void> keep_integration_account_apart(std::int32_t owner, ServerIntegration integration) override {
    co_return co_await inner_->keep_integration_account_apart(owner, std::move(integration));
  }
  StoreTask<void> keep_integration_removal(IntegrationRemoval removal) override {
    co_return co_await inner_->keep_integration_removal(std::move(removal));
  }
  StoreTask<std::vector<IntegrationRemoval>> load_integration_removals(std::int32_t owner) override {
    co_return co_await inner_->load_integration_removals(owner);
  }
  StoreTask<void> settle_integration_removal(std::int32_t owner, std::int64_t integration_id) override {
    co_return co_await inner_->settle_integration_removal(owner, integration_id);
  }

 private:
  // Access and refresh token are set together under the mutex, so a reader never sees one half of
  // a new pair.
  struct Held {
    std::string access;
    std::optional<std::string> refresh;  // none: the stored refresh token still holds
  };

  // Returns a copy made under the lock, since another call may reset held_ as soon as the lock is
  // released. The two overloads differ in the type of the member pointer, which picks the access
  // or the refresh token.
  std::optional<std::string> held(std::string Held::*member) {
    std::lock_guard lock(mutex_);
    if (!held_) return std::nullopt;
    return (*held_).*member;
  }
  std::optional<std::string> held(std::optional<std::string> Held::*member) {
    std::lock_guard lock(mutex_);
    if (!held_) return std::nullopt;
    return (*held_).*member;
  }
  // Takes the mutex itself, and the mutex is not recursive, so it must not be called with the lock
  // already held.
  void forget() {
    std::lock_guard lock(mutex_);
    held_.reset();
  }

  std::shared_ptr<VendorStore> inner_;
  std::mutex mutex_;
  // Empty in the normal state, when the stored tokens are the valid ones.
  std::optional<Held> held_;
};

}  // namespace

// The inner store must not be null, as the forwarding methods dereference it unchecked. Each call
// creates a separate memory, so users of one session have to share the same returned store to see
// a held pair.
std::shared_ptr<VendorStore> keep_unsaved_session_tokens(std::shared_ptr<VendorStore> inner) {
  return std::make_shared<UnsavedSessionStore>(std::move(inner));
}

}  // namespace vestrano::server
