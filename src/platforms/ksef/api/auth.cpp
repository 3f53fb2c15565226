#include "platforms/ksef/api/auth.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <map>
#include <mutex>

#include "core/async.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/held_secrets.hpp"
#include "core/runtime.hpp"
#include "core/secret_mask.hpp"
#include "db/repository/session/session_store.hpp"
#include "platforms/ksef/crypto/xades.hpp"

namespace vestrano::ksef {

namespace {

KsefClientError auth_code_error(std::string_view code) { return KsefClientError::from_code(code); }

// A refusal of a call that carried the authentication token (an error
// reply, or a poll's status of refusal) may quote it, and it is read (shown,
// written down) only after the authentication let the token go: masked now,
// while the token is still held.
KsefClientError masked_while_held(KsefClientError error) {
  if (!error.http) return error;
  auto reply = std::make_shared<KsefResponse>(*error.http);
  reply->body = mask_held_secrets(reply->body, kSecretMarker);
  for (auto& field : reply->headers) field.second = mask_held_secrets(field.second, kSecretMarker);
  error.http = std::move(reply);
  return error;
}
KsefStatusInfo masked_while_held(KsefStatusInfo status) {
  status.description = mask_held_secrets(status.description, kSecretMarker);
  if (status.details)
    for (auto& detail : *status.details) detail = mask_held_secrets(detail, kSecretMarker);
  return status;
}

// One lock per credential, created on first use and kept for the process.
std::shared_ptr<AsyncMutex> ksef_refresh_lock(std::int64_t credential_id) {
  static std::mutex table_guard;
  static std::map<std::int64_t, std::shared_ptr<AsyncMutex>> table;
  std::lock_guard lock(table_guard);
  auto& entry = table[credential_id];
  if (!entry) entry = std::make_shared<AsyncMutex>();
  return entry;
}

// One call of the authentication, with its status check and decoder.
template <class T>
Task<KsefClientResult<T>> auth_call(const KsefApiClient& client, const KsefRequest& request,
                                    const std::optional<std::string>& bearer) {
  auto sent = co_await send_ksef_request(client, request, bearer);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return decode_ksef_json_response<T>(request.path, *checked);
}

KsefRequest post(std::string path, KsefRequestBody body = {}) {
  KsefRequest r;
  r.method = "POST";
  r.path = std::move(path);
  r.body = std::move(body);
  return r;
}

Task<void> wait_for(std::chrono::milliseconds interval) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, interval);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

Task<KsefAuthenticationOutcome> authenticate_with_ksef_certificate(const KsefApiClient& client, const std::string& nip,
                                                                  const KsefCertificate& certificate,
                                                                  const KsefPrivateKey& key) {
  const std::optional<std::string> no_token;
  const KsefRequest challenge_request = post("/auth/challenge");
  auto challenge = co_await auth_call<KsefAuthenticationChallengeResponse>(client, challenge_request, no_token);
  if (!challenge) co_return KsefAuthFailed{std::move(challenge.error())};

  auto document = build_auth_token_request(challenge->challenge, nip);
  const auto signing_time = std::chrono::system_clock::time_point(client.now());
  auto signed_xml = build_xades_signature(std::move(document), certificate, key, signing_time);
  if (!signed_xml) co_return KsefAuthFailed{auth_code_error(signed_xml.error())};

  const KsefRequest signed_request = post("/auth/xades-signature", KsefXmlBody{std::move(*signed_xml)});
  auto init = co_await auth_call<KsefAuthenticationInitResponse>(client, signed_request, no_token);
  if (!init) co_return KsefAuthFailed{std::move(init.error())};
  const std::optional<std::string> authentication_token = init->authenticationToken.token;
  // Bearer of the polls and the redeem, held for the masking meanwhile.
  const HeldSecret held_authentication_token(authentication_token.value_or(""));
  const KsefRequest redeem_request = post("/auth/token/redeem");
  KsefRequest status_request;
  status_request.path = "/auth/" + encode_ksef_path_segment(init->referenceNumber);

  for (int poll = 1; poll <= kAuthStatusPolls; ++poll) {
    if (poll > 1) co_await wait_for(client.poll_interval);
    auto status = co_await auth_call<KsefAuthenticationOperationStatusResponse>(client, status_request,
                                                                               authentication_token);
    if (!status) co_return KsefAuthFailed{masked_while_held(std::move(status.error()))};
    const int code = status->status.code;
    if (code == 100) continue;
    if (code != 200) co_return KsefAuthRefused{masked_while_held(std::move(status->status))};
    auto tokens = co_await auth_call<KsefAuthenticationTokensResponse>(client, redeem_request, authentication_token);
    if (!tokens) co_return KsefAuthFailed{masked_while_held(std::move(tokens.error()))};
    co_return KsefAuthTokens{std::move(*tokens)};
  }
  co_return KsefAuthTimedOut{};
}

Task<KsefClientResult<std::string>> authenticate_ksef_account(const KsefApiClient& client) {
  const auto& account = *client.account;
  const auto id = account.credential_id;
  auto load = [db = account.db, owner = account.owner, id] {
    return db::session::load_ksef_credentials(db, owner, id);
  };
  auto material = co_await run_blocking(*account.blocking, std::move(load));
  if (!material) co_return std::unexpected(KsefClientError{std::move(material.error()), nullptr});
  if (!*material) co_return std::unexpected(auth_code_error(err::integration_unknown_account));
  const std::string der((*material)->certificate_der.begin(), (*material)->certificate_der.end());
  const std::string stored_key((*material)->private_key.begin(), (*material)->private_key.end());

  auto certificate = load_ksef_certificate(der, kOnlineProfile);
  if (!certificate) {
    report_error_line("ksef", fmt::format("konto {}: zapisany certyfikat jest nieczytelny", id));
    {
      auto rejected = co_await ksef_session_rejected_error(client);
      co_return std::unexpected(std::move(rejected));
    }
  }
  if (!(std::chrono::sys_seconds(certificate->not_after) >
        std::chrono::floor<std::chrono::seconds>(client.now()))) {
    report_error_line("ksef", fmt::format("konto {}: certyfikat po terminie", id));
    {
      auto rejected = co_await ksef_session_rejected_error(client);
      co_return std::unexpected(std::move(rejected));
    }
  }
  auto key = load_ksef_private_key(stored_key, std::nullopt, *certificate);
  if (!key) {
    report_error_line("ksef", fmt::format("konto {}: zapisany klucz nie pasuje do certyfikatu", id));
    {
      auto rejected = co_await ksef_session_rejected_error(client);
      co_return std::unexpected(std::move(rejected));
    }
  }

  const std::string nip = (*material)->nip;
  auto outcome = co_await authenticate_with_ksef_certificate(client, nip, *certificate, *key);
  if (auto* refused = std::get_if<KsefAuthRefused>(&outcome)) {
    const int code = refused->status.code;
    if (code <= 499) {
      report_error_line("ksef",
                        fmt::format("konto {}: KSeF odrzucił uwierzytelnienie certyfikatem (status {})", id, code));
      {
      auto rejected = co_await ksef_session_rejected_error(client);
      co_return std::unexpected(std::move(rejected));
    }
    }
    report_error_line("ksef",
                      fmt::format("konto {}: KSeF przerwał uwierzytelnienie certyfikatem (status {})", id, code));
    co_return std::unexpected(auth_code_error(err::server_unavailable));
  }
  if (std::holds_alternative<KsefAuthTimedOut>(outcome)) co_return std::unexpected(auth_code_error(err::ksef_auth_timeout));
  if (auto* failed = std::get_if<KsefAuthFailed>(&outcome)) co_return std::unexpected(std::move(failed->error));

  auto& tokens = std::get<KsefAuthTokens>(outcome).tokens;
  db::session::KsefTokenPair pair{tokens.accessToken.token, format_ksef_expiry(tokens.accessToken.validUntil.utc),
                                  tokens.refreshToken.token, format_ksef_expiry(tokens.refreshToken.validUntil.utc)};
  auto save = [db = account.db, owner = account.owner, id, pair] {
    return db::session::save_ksef_session_tokens(db, owner, id, pair);
  };
  auto saved = co_await run_blocking(*account.blocking, std::move(save));
  if (!saved) co_return std::unexpected(KsefClientError{std::move(saved.error()), nullptr});
  if (!*saved) co_return std::unexpected(auth_code_error(err::integration_unknown_account));
  co_return std::move(tokens.accessToken.token);
}

Task<KsefClientResult<std::string>> ensure_ksef_access_token(const KsefApiClient& client) {
  auto stored = co_await load_ksef_session_tokens(client);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  if (stored->access_token && stored->access_expires_at && is_ksef_token_fresh(*stored->access_expires_at, client.now()))
    co_return std::move(*stored->access_token);
  const std::optional<std::string> no_rejected_token;
  co_return co_await refresh_ksef_access_token(client, no_rejected_token);
}

Task<KsefClientResult<std::string>> refresh_ksef_access_token(const KsefApiClient& client,
                                                              const std::optional<std::string>& rejected) {
  const auto id = client.account->credential_id;
  auto lock = ksef_refresh_lock(id);
  auto guard = co_await lock->lock();

  auto stored = co_await load_ksef_session_tokens(client);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  const auto now = client.now();
  if (stored->access_token && stored->access_expires_at && is_ksef_token_fresh(*stored->access_expires_at, now) &&
      (!rejected || *rejected != *stored->access_token))
    co_return std::move(*stored->access_token);

  if (stored->refresh_token && stored->refresh_expires_at && is_ksef_token_fresh(*stored->refresh_expires_at, now)) {
    const KsefRequest refresh_request = post("/auth/token/refresh");
    const std::optional<std::string> refresh_token = stored->refresh_token;
    auto refreshed = co_await auth_call<KsefAuthenticationTokenRefreshResponse>(client, refresh_request, refresh_token);
    if (refreshed) {
      const std::string access_token = refreshed->accessToken.token;
      const UtcTime access_expiry = refreshed->accessToken.validUntil.utc;
      auto saved = co_await store_ksef_access_token(client, access_token, access_expiry);
      if (!saved) co_return std::unexpected(std::move(saved.error()));
      co_return std::move(refreshed->accessToken.token);
    }
    const auto& error = refreshed.error();
    const int status = error.is_http() ? error.http->status : 0;
    if (status != 400 && status != 401 && status != 403) co_return std::unexpected(std::move(refreshed.error()));
    report_error_line("ksef", fmt::format("konto {}: KSeF odrzucił refreshToken (HTTP {})", id, status));
    co_return co_await authenticate_ksef_account(client);
  }
  report_error_line("ksef", fmt::format("konto {}: refreshToken po terminie", id));
  co_return co_await authenticate_ksef_account(client);
}

Task<KsefClientResult<KsefResponse>> send_ksef_authorized_request(const KsefApiClient& client,
                                                                  const KsefRequest& request) {
  if (!client.account) {
    report_error_line("ksef", fmt::format("{} {}: klient bez konta KSeF", request.method, request.path));
    co_return std::unexpected(auth_code_error(err::server_generic));
  }
  auto token = co_await ensure_ksef_access_token(client);
  if (!token) co_return std::unexpected(std::move(token.error()));
  const std::optional<std::string> bearer = *token;
  auto first = co_await send_ksef_request(client, request, bearer);
  if (!first || first->status != 401) co_return first;

  auto renewed = co_await refresh_ksef_access_token(client, bearer);
  if (!renewed) co_return std::unexpected(std::move(renewed.error()));
  const std::optional<std::string> renewed_bearer = *renewed;
  auto second = co_await send_ksef_request(client, request, renewed_bearer);
  if (second && second->status == 401) {
    report_error_line("ksef", fmt::format("{} {}: odrzucony odświeżony accessToken konta {}", request.method,
                                          request.path, client.account->credential_id));
    {
      auto rejected = co_await ksef_session_rejected_error(client);
      co_return std::unexpected(std::move(rejected));
    }
  }
  co_return second;
}

Task<KsefClientResult<KsefResponse>> send_ksef_xml_request(const KsefApiClient& client,
                                                           const KsefRequest& description) {
  KsefRequest request = description;
  request.accept = std::string(kAcceptXml);
  auto sent = co_await send_ksef_authorized_request(client, request);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return require_utf8_ksef_body(request.path, std::move(*checked));
}

}  // namespace vestrano::ksef
