#pragma once
// The fake vendor server: signs its replies with its own TEST-ONLY keys,
// runs the desktop sign-in with PKCE, hands out token packages and can be
// scripted to answer 401, 404, 429 and 503.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/loopback_server.hpp"
#include "server/settings.hpp"

namespace vestrano::fakes {

class FakeVendorServer {
 public:
  enum class Tamper { None, Nonce, Target, Status, Signature, Owner, Unsigned };

  struct User {
    std::int32_t owner_id = 0;
    std::string email;
    std::string password = "haslo";
    std::string name = "Jan";
    std::string surname = "Kowalski";
    std::optional<std::string> phone;
    bool requires_phone_verification = false;
  };

  struct Integration {
    std::int64_t id = 0;
    std::int32_t owner_id = 0;
    std::string platform;
    std::string account_name;
    std::string status = "connected";
    nlohmann::json connect_body;
    // The account's identity at the platform, listed as "externalAccountId".
    std::optional<std::string> external_account_id;
  };

  // The account a connect's credentials (or a browser sign-in) reach at the
  // platform: its name and identity.
  struct PlatformAccount {
    std::string name;
    std::optional<std::string> external_account_id;
  };

  explicit FakeVendorServer(std::uint16_t port = 0);
  ~FakeVendorServer();

  std::string origin() const;
  std::chrono::nanoseconds cpu_time() const;
  // Client settings pointing at this server with its public keys.
  server::VendorSettings settings() const;

  void add_user(User user);
  // The user that the sign-in page signs in.
  void set_login_user(std::int32_t owner_id);
  // The next sign-in page answers with an error instead of a code.
  void refuse_next_login(bool refuse);

  // A session made directly (as after a sign-in): {access, refresh}.
  std::pair<std::string, std::string> issue_session(std::int32_t owner_id);
  // Makes every access token issued so far invalid (the next use gets 401).
  void expire_access_tokens();
  // The sessions and the marketplace tokens handed out, as a demo keeps them
  // across restarts: `state` (from an earlier run, or null) is taken in now,
  // and `save` gets the new state after every change.
  void keep_sessions(const nlohmann::json& state, std::function<void(const nlohmann::json&)> save);
  void revoke_refresh_tokens();
  // Refresh tokens that still open a session: neither used by a refresh nor
  // revoked by a sign-out.
  std::size_t live_refresh_tokens() const;

  // The next replies to "METHOD /path" get these statuses, in order, and
  // change nothing (a refusal).
  void script(const std::string& method_path, std::vector<int> statuses);
  // The next reply to "METHOD /path" is a refusal with this status whose
  // message `message` makes from the request (quoting back what it carried,
  // or what this server issued); it changes nothing.
  void echo_next(const std::string& method_path, int status,
                 std::function<std::string(const FakeRequest&)> message);
  // The next request to "METHOD /path" does what it asks, and its answer is
  // lost: this status (a 503) goes back instead.
  void lose_next(const std::string& method_path, int status = 503);
  // Once a request to `trigger` arrives, the next request to "METHOD /path"
  // after it is lost as by `lose_next` (the list read after a create, say).
  void lose_after(const std::string& trigger, const std::string& method_path, int status = 503);
  // Delay of the replies to "METHOD /path".
  void set_delay(const std::string& method_path, std::chrono::milliseconds delay);
  // The next request to "METHOD /path" does what it asks, and its answer
  // waits until the hold is released (or the caller is gone).
  std::shared_ptr<ReplyHold> hold_next_reply(const std::string& method_path);
  // The next request to "METHOD /path" waits before it is handled (nothing
  // of it is done yet) until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_request(const std::string& method_path);
  // Requests to "/__faults/…" go to `control` first (outside the fake's
  // lock, so that it may change the fake); none answered there are unknown.
  void set_control(std::function<std::optional<FakeResponse>(const FakeRequest&)> control);
  // The next signed reply is spoiled in this way.
  void tamper_next(Tamper tamper);
  int count(const std::string& method_path) const;
  std::vector<FakeRequest> requests() const;

  std::int64_t add_integration(std::int32_t owner_id, std::string platform, std::string account_name,
                               std::string status = "connected",
                               std::optional<std::string> external_account_id = std::nullopt);
  // Which account a connect reaches, from its platform and body; none (or
  // unset): the body's "accountName" or "<platform> konto", with no identity.
  void set_connect_account(
      std::function<std::optional<PlatformAccount>(const std::string& platform, const nlohmann::json& body)> account);
  // The browser sign-in of OAuth platforms: "/integrations/<platform>/start"
  // sends the browser to `authorize_url` (the platform's sign-in page) with
  // a redirect_uri back to this server's callback, and the callback makes the
  // integration of the account `exchange` gives for the code (none: the
  // sign-in fails). Unset: the start sends to a page that is not on the
  // loopback.
  void set_oauth_platform(std::string platform, std::string authorize_url,
                          std::function<std::optional<PlatformAccount>(const std::string& code)> exchange);
  std::vector<Integration> integrations() const;
  // The status the list gives the integration from now on ("error", "expired",
  // "disconnected", …), as when its authorisation broke on the server.
  void set_integration_status(std::int64_t id, std::string status);
  // Backups uploaded so far, with their archive bytes.
  struct StoredBackup {
    std::int32_t owner = 0;
    std::optional<std::string> name;
    std::string archive;
    nlohmann::json record;
  };
  std::vector<StoredBackup> stored_backups() const;
  // The next POST /backups answers this status and body instead of storing.
  void answer_next_upload(int status, nlohmann::json body);
  // The next POST /backups/{id}/download answers this status and body.
  void answer_next_download(int status, nlohmann::json body);
  // The next GET /backups/files/{token} sends these bytes after the archive
  // (or, negative, that many bytes fewer), or this status instead.
  void spoil_next_file(int extra_bytes, int status = 200);
  static std::map<std::string, std::string> parse_multipart(const FakeRequest& request);
  // Offer images stored by POST /images, by id; served publicly at /images/{id}.
  struct StoredImageFile {
    std::int32_t owner = 0;
    std::string path;
    std::string bytes;
  };
  std::map<std::string, StoredImageFile> stored_images() const;
  // The bytes of the stored image at `url`, an address POST /images answered.
  std::optional<std::string> stored_image_at(std::string_view url) const;
  // The next POST /images answers this status and body instead of storing.
  void answer_next_image_upload(int status, nlohmann::json body);
  // The origin of the addresses POST /images answers ("" by default: this
  // server's own origin, whose host is an IP address), as a storage behind a
  // domain name would give.
  void set_public_image_origin(std::string origin);
  // The manifest digests sealed so far, in order.
  std::vector<std::string> sealed_digests() const;
  // Seals from now on are exactly this many bytes long, their claims and
  // header grown by a member "note" (none: as short as they come).
  void set_seal_length(std::optional<std::size_t> length);
  // Platforms authorised by a static key (Erli): with this on, the access
  // token handed out for an integration is the "apiKey" its connect sent, as
  // the vendor keeps it; off, a token of the vendor's own.
  void hand_out_connect_keys(bool on);
  // The connects the platform refuses, from the platform and the body: the
  // status and the message the vendor relays (none: the connect is made).
  void set_connect_refusal(std::function<std::optional<std::pair<int, std::string>>(
                               const std::string& platform, const nlohmann::json& body)>
                               refusal);
  // The next connect is made as any other, and its signed answer is first
  // reshaped: another 2xx status, a member of its data taken out or changed.
  void reshape_next_connect(std::function<void(int& status, nlohmann::json& data)> reshape);
  // Lifetime of issued marketplace tokens; none: packages carry no expiresAt.
  void set_token_lifetime(std::optional<std::chrono::seconds> lifetime);
  int token_reports() const;
  // Whether this server handed out the marketplace access token.
  bool issued_integration_token(std::string_view token) const;
  // The integration a handed-out access token belongs to; none for a token
  // this server did not hand out.
  std::optional<std::int64_t> integration_of_token(std::string_view token) const;

  nlohmann::json update_policy = nlohmann::json::object();
  nlohmann::json announcements = nlohmann::json::array();
  nlohmann::json notifications = nlohmann::json::array();

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse answer_locked(const FakeRequest& request, const std::string& key);
  FakeResponse handle_locked(const FakeRequest& request);
  FakeResponse sign(const FakeRequest& request, int status, const nlohmann::json& data,
                    std::optional<std::int32_t> owner);
  std::optional<std::int32_t> bearer_owner(const FakeRequest& request) const;
  std::string new_token(std::string_view kind, std::int32_t owner);
  void sessions_changed_locked();
  std::function<void(const nlohmann::json&)> save_sessions_;

  mutable std::mutex mutex_;

  std::function<std::optional<FakeResponse>(const FakeRequest&)> control_;
  std::map<std::int32_t, User> users_;
  std::int32_t login_user_ = 0;
  bool refuse_login_ = false;
  struct PendingCode {
    std::string challenge;
    std::string redirect_uri;
    std::int32_t owner_id;
  };
  std::map<std::string, PendingCode> codes_;
  std::map<std::string, std::int32_t> access_tokens_;
  std::map<std::string, std::int32_t> refresh_tokens_;
  std::map<std::string, std::vector<int>> scripts_;
  std::map<std::string, std::vector<int>> lost_;
  std::map<std::string, std::vector<std::pair<std::string, int>>> lose_after_;
  std::map<std::string, std::vector<std::pair<int, std::function<std::string(const FakeRequest&)>>>> echoes_;
  std::function<std::optional<PlatformAccount>(const std::string&, const nlohmann::json&)> connect_account_;
  struct OauthPlatform {
    std::string authorize_url;
    std::function<std::optional<PlatformAccount>(const std::string&)> exchange;
  };
  std::map<std::string, OauthPlatform> oauth_platforms_;
  std::map<std::string, std::pair<std::int32_t, std::string>> oauth_states_;  // state -> owner, platform
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, std::shared_ptr<ReplyHold>> holds_;
  std::map<std::string, std::shared_ptr<ReplyHold>> request_holds_;
  std::map<std::string, int> counts_;
  std::vector<FakeRequest> requests_;
  Tamper tamper_ = Tamper::None;
  std::map<std::int64_t, Integration> integrations_;
  std::vector<std::string> sealed_digests_;
  std::optional<std::size_t> seal_length_;
  std::vector<StoredBackup> backups_;
  // KSeF credential backups: the envelope of each (owner, NIP), with its time.
  std::map<std::pair<std::int32_t, std::string>, std::pair<nlohmann::json, std::string>> ksef_backups_;
  std::optional<std::pair<int, nlohmann::json>> next_upload_;
  std::map<std::string, StoredImageFile> images_;
  std::string public_image_origin_;
  std::optional<std::pair<int, nlohmann::json>> next_image_upload_;
  int image_counter_ = 0;
  std::optional<std::pair<int, nlohmann::json>> next_download_;
  std::optional<std::pair<int, int>> next_file_;
  std::map<std::string, std::size_t> file_tokens_;  // token -> index into backups_
  std::int64_t next_integration_id_ = 100;
  std::optional<std::chrono::seconds> token_lifetime_ = std::chrono::seconds(3600);
  bool hand_out_connect_keys_ = false;
  std::function<std::optional<std::pair<int, std::string>>(const std::string&, const nlohmann::json&)>
      connect_refusal_;
  std::vector<std::function<void(int&, nlohmann::json&)>> connect_reshapes_;
  int token_counter_ = 0;
  int token_reports_ = 0;
  std::set<std::string, std::less<>> issued_integration_tokens_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
