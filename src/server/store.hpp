#pragma once
// What the vendor client needs of the local database: the stored session and
// the seller's connected accounts. Every call is one job on one pooled
// connection run on the blocking pool; failures carry an error code text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "db/repository/integrations/disconnect_cleanups.hpp"
#include "db/repository/integrations/pending_connects.hpp"

namespace vestrano::server {

template <class T>
using StoreTask = boost::asio::awaitable<Result<T>>;

struct CurrentUser {
  std::int32_t owner_id = 0;
  std::string email;
  bool requires_phone_verification = false;
};
nlohmann::ordered_json to_json(const CurrentUser& user);

struct ServerIntegration {
  std::int64_t id = 0;
  std::string platform;
  std::string account_name;
  std::optional<std::string> external_account_id;
  std::optional<std::string> store_url;
  std::string status;
  // Not the vendor's: a key connect of this program is repairing it now.
  bool repairing = false;
  // Not the vendor's: a repair's sign-in made this integration of the
  // account's name, which waits for the seller's answer (use it for this
  // row, or keep it as another account).
  std::optional<std::int64_t> sign_in_offer;
};
nlohmann::ordered_json to_json(const ServerIntegration& integration);

// What a mirror leaves as it stands while a connect of this program runs:
// the rows of these integrations (neither written nor taken over by another
// entry) and of these platforms (never marked disconnected), so that a row
// under repair keeps its state and its token until the repair settles.
struct MirrorHold {
  std::vector<std::int64_t> integrations;
  std::vector<std::string> platforms;
};

// Local clean-up left after the vendor server disconnected an integration:
// the account rows still to be marked, the offers still to be removed. Kept in
// the database until each step is done; kept before the disconnect leaves,
// unconfirmed until the vendor's list shows the integration gone.
using PendingDisconnectCleanup = db::integrations::DisconnectCleanup;
using db::integrations::DisconnectStep;
// A connect recorded before its request left, until it is settled.
using PendingConnect = db::integrations::PendingConnect;
// An integration to take off the vendor server again, until it is gone.
using IntegrationRemoval = db::integrations::IntegrationRemoval;

class VendorStore {
 public:
  virtual ~VendorStore() = default;

  // Session (the four app settings).
  virtual StoreTask<std::optional<std::string>> load_session_access_token() = 0;
  virtual StoreTask<std::optional<std::string>> load_session_refresh_token() = 0;
  virtual StoreTask<std::optional<std::int32_t>> read_session_owner_id() = 0;
  // Reads the refresh token, then empties the session. Fails only when no
  // connection frees up; a failed emptying is reported in `cleared`.
  struct TakenSession {
    std::optional<std::string> refresh_token;
    Status cleared;
  };
  virtual StoreTask<TakenSession> take_session_refresh_token() = 0;
  virtual StoreTask<void> save_refreshed_session_tokens(std::string access_token,
                                                   std::optional<std::string> refresh_token) = 0;
  virtual StoreTask<void> clear_stored_session() = 0;
  virtual StoreTask<void> clear_phone_verification_pending() = 0;
  // Stores the session of a signed-in seller (owner row and the four keys).
  virtual StoreTask<CurrentUser> save_stored_session(std::optional<std::string> email, std::string access_token,
                                                std::string refresh_token, bool requires_phone_verification) = 0;
  // The e-mail of the owner row; failures are ignored.
  virtual StoreTask<void> store_owner_email(std::int32_t owner_id, std::string email) = 0;

  // Connected accounts and their cached marketplace tokens.
  virtual StoreTask<std::optional<std::string>> load_integration_token_for_account(std::int32_t owner,
                                                                              std::int64_t account_id) = 0;
  virtual StoreTask<std::optional<std::string>> load_cached_integration_token(std::int32_t owner,
                                                                         std::int64_t account_id) = 0;
  virtual StoreTask<void> store_integration_access_token(std::int32_t owner, std::int64_t account_id, std::string token,
                                                    nlohmann::json claims, std::optional<std::string> expires_at) = 0;
  virtual StoreTask<void> clear_cached_integration_token(std::int32_t owner, std::int64_t account_id) = 0;
  virtual StoreTask<std::int64_t> load_account_integration_id(std::int32_t owner, std::int64_t account_id) = 0;
  virtual StoreTask<void> mirror_integration_accounts(std::vector<ServerIntegration> list, std::int32_t owner,
                                                      MirrorHold held) = 0;
  virtual StoreTask<void> mark_integration_disconnected(std::int32_t owner, std::int64_t integration_id) = 0;
  virtual StoreTask<void> save_connected_integration_account(std::int32_t owner, std::int64_t integration_id,
                                                        std::string platform, std::string account) = 0;
  // The integrations that have an account row of the owner here.
  virtual StoreTask<std::vector<std::int64_t>> load_account_integration_ids(std::int32_t owner) = 0;
  // The account row of integration `from` goes to integration `to` (its local
  // id, orders, offers and cursors stay), unless `to` has a row already.
  virtual StoreTask<void> hand_over_integration_account(std::int32_t owner, std::int64_t from, std::int64_t to) = 0;
  // The seller told this integration's account apart from another of its
  // name: it gets its own row, matched by its integration or identity only.
  virtual StoreTask<void> keep_integration_account_apart(std::int32_t owner, ServerIntegration integration) = 0;

  // The clean-ups left after disconnects: kept merged with one already kept,
  // read per owner, and settled step by step (a clean-up with no step left
  // goes); an unconfirmed one is forgotten once the vendor lists its
  // integration still.
  virtual StoreTask<void> keep_disconnect_cleanup(PendingDisconnectCleanup cleanup) = 0;
  virtual StoreTask<std::vector<PendingDisconnectCleanup>> load_disconnect_cleanups(std::int32_t owner) = 0;
  virtual StoreTask<void> settle_disconnect_cleanup(std::int32_t owner, std::int64_t integration_id,
                                                    DisconnectStep step) = 0;
  virtual StoreTask<void> forget_unconfirmed_disconnect_cleanup(std::int32_t owner, std::int64_t integration_id) = 0;

  // The connects recorded before they left: one per owner and platform (a
  // new one takes the place of the earlier), read per owner, and settled
  // (gone, or kept with the refusal the screen tells).
  virtual StoreTask<std::int64_t> record_pending_connect(PendingConnect connect) = 0;
  virtual StoreTask<std::vector<PendingConnect>> load_pending_connects(std::int32_t owner) = 0;
  virtual StoreTask<void> settle_pending_connect(std::int32_t owner, std::int64_t id,
                                                 std::optional<std::string> refusal) = 0;
  virtual StoreTask<void> note_known_integrations(std::int32_t owner, std::int64_t id,
                                                  std::vector<std::int64_t> known) = 0;
  virtual StoreTask<void> set_sign_in_question(std::int32_t owner, std::int64_t id,
                                               std::optional<std::int64_t> question) = 0;
  // The integration the create's own answer named, kept with the connect.
  virtual StoreTask<void> set_connect_created(std::int32_t owner, std::int64_t id, std::int64_t created) = 0;

  // The integrations to take off the vendor server again: kept before the
  // removal leaves, read per owner, settled once the vendor lists them no more.
  virtual StoreTask<void> keep_integration_removal(IntegrationRemoval removal) = 0;
  virtual StoreTask<std::vector<IntegrationRemoval>> load_integration_removals(std::int32_t owner) = 0;
  virtual StoreTask<void> settle_integration_removal(std::int32_t owner, std::int64_t integration_id) = 0;
};

}  // namespace vestrano::server
