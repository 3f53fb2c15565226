/*
 * Sends requests to the vendor API and turns signed replies into plain payloads. A request gets a
 * fresh nonce, and its reply counts only if the signature holds and its claims repeat that nonce,
 * the method, the target and the status; a short list of paths goes without. Authorised requests
 * add the session's access token and, after a first 401, refresh the session and try once more.
 * Refreshes run one at a time under a lock in the context, so requests refused together share one
 * new token. The store in the context holds the tokens and the signed-in owner.
 */
#include "server/vendor_client.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "server/error_mapping.hpp"
#include "server/jws.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

AppError unavailable() { return code(err::server_unavailable); }

// The reason goes to the error report while the caller gets the same error as for an unreachable
// server, so callers need no separate case for a refused reply.
Result<Json> rejected(std::string_view reason) {
  report_error_line("http", fmt::format("rejected signed response: {}", reason));
  return fail(unavailable());
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> as_i64(const Json& value) {
  // The unsigned test has to come first, because is_number_integer is true for unsigned values
  // too. Without it 9223372036854775808, one past the largest signed value, would turn negative
  // instead of giving none.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// A missing key or a value of another type counts as not equal: the number 42 does not match the
// text "42".
bool is_string_equal(const Json& claims, std::string_view key, std::string_view expected) {
  auto it = claims.find(key);
  return it != claims.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

std::optional<std::string> url_path(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) return std::nullopt;
  // Percent escapes are left as they are, so the path is compared in the form in which it is sent.
  return std::string(parsed->encoded_path());
}

}  // namespace

AppError code(std::string_view code_text) { return err::code_error(code_text); }

// "health" and "/health" give the same URL. The base URL is expected without a slash at its end,
// as one is always put between the two.
std::string VendorContext::url(std::string_view path) const {
  if (!path.empty() && path.front() == '/') return settings.api_base_url + std::string(path);
  return settings.api_base_url + "/" + std::string(path);
}

http::HttpClientOptions vendor_http_client_options() {
  http::HttpClientOptions options;
  options.default_timeout = std::chrono::seconds(20);
  options.connect_timeout = std::chrono::seconds(10);
  options.tcp_keepalive_idle = std::chrono::seconds(30);
  options.extra_ca_file = http::extra_ca_file_from_env();
  return options;
}

std::shared_ptr<http::HttpClient> vendor_http_client() {
  // A function-local static is initialised once even when several threads arrive together, so all
  // callers share one client.
  static std::shared_ptr<http::HttpClient> client = http::make_curl_client(vendor_http_client_options());
  return client;
}

// Matches whole paths with exact case: GET "/integrations/allegro/start" is exempt, the same path
// with POST or with a slash at the end is not. A path added here has its reply returned without
// the signature check.
bool is_signature_exempt(std::string_view method, std::string_view path) {
  if (method == "GET") {
    if (path == "/" || path == "/health" || path == "/update/manifest" || path == "/downloads/latest/windows-x64")
      return true;
    for (std::string_view provider : {"allegro", "inpost-merchant"})
      for (std::string_view step : {"start", "callback"})
        if (path == fmt::format("/integrations/{}/{}", provider, step)) return true;
    return false;
  }
  if (method == "POST") return path == "/integrations/inpost-merchant/select-organization";
  return false;
}

std::optional<std::string> request_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  std::string target(parsed->encoded_path());
  if (parsed->has_query()) {
    target += '?';
    target += parsed->encoded_query();
  }
  return target;
}

// The steps run from the outside in: envelope, token header, signature, then claims. No claim is
// read before the signature has been verified. The first failing step ends the check through
// rejected().
Result<Json> verify_signed_response(const VendorSettings& settings, SignedRequestContext context,
                                    std::string_view body, std::uint16_t status) {
  const Json envelope = json::parse_value_text(body);
  if (envelope.is_discarded()) return rejected("unreadable envelope");
  if (!envelope.is_object()) return rejected("missing envelope");
  // The envelope may hold the token and nothing beside it, so no unsigned field can travel along
  // with the signed one.
  if (envelope.size() != 1) return rejected("unexpected envelope fields");
  auto token_it = envelope.find("signedResponse");
  if (token_it == envelope.end() || !token_it->is_string()) return rejected("missing signedResponse");
  auto parts = decode_jws_header(token_it->get_ref<const std::string&>());
  if (!parts) return rejected(parts.error());
  // The algorithm is fixed here rather than taken from the token, and the key id has to be this
  // client's name, before any key is loaded.
  if (!is_string_equal(parts->header, "alg", "RS256") || !is_string_equal(parts->header, "kid", settings.client_name))
    return rejected("untrusted signing key or algorithm");
  auto key = load_rsa_public_key(settings.response_key_pem);
  if (!key) return rejected(key.error());
  auto verified = verify_rs256(*parts, key->get());
  if (!verified) return rejected(verified.error());
  const Json& claims = *verified;
  {
    auto exp = claims.find("exp");
    // exp must be present and a non-negative integer. This also makes the at("exp") further down
    // unable to throw.
    if (exp == claims.end() || !exp->is_number_integer() || (exp->is_number_integer() && !exp->is_number_unsigned() &&
                                                             exp->get<std::int64_t>() < 0))
      return rejected("MissingRequiredClaim: exp");
    if (!claims.contains("iss") || !claim_names(claims, "iss", settings.api_name)) return rejected("InvalidIssuer");
    if (!claims.contains("aud") || !claim_names(claims, "aud", settings.client_name)) return rejected("InvalidAudience");
  }
  auto iat_it = claims.find("iat");
  std::optional<std::int64_t> iat = iat_it == claims.end() ? std::nullopt : as_i64(*iat_it);
  if (!iat) return rejected("invalid iat");
  std::optional<std::int64_t> exp = as_i64(claims.at("exp"));
  if (!exp) return rejected("invalid exp");
  std::int64_t lifetime = 0;
  // A reply has to be issued for a lifetime of exactly 120: iat 1000 with exp 1120 passes, exp
  // 1121 does not. The subtraction is checked because signed overflow is undefined in C++.
  if (*iat < 0 || __builtin_sub_overflow(*exp, *iat, &lifetime) || lifetime != 120)
    return rejected("response context mismatch");
  auto schema = claims.find("schemaVersion");
  // Only a JSON integer passes; 1.0 and "1" are refused.
  bool schema_ok = schema != claims.end() && schema->is_number_unsigned() && schema->get<std::uint64_t>() == 1;
  auto status_claim = claims.find("statusCode");
  bool status_ok = status_claim != claims.end() && status_claim->is_number_unsigned() &&
                   status_claim->get<std::uint64_t>() == status;
  // These claims tie the reply to this one request, so a correctly signed reply to another request
  // fails on the nonce. Issuer and audience are compared again as plain strings, so a list fails
  // here whatever claim_names accepts.
  if (!is_string_equal(claims, "type", "api_response") || !schema_ok ||
      !is_string_equal(claims, "iss", settings.api_name) || !is_string_equal(claims, "aud", settings.client_name) ||
      !is_string_equal(claims, "nonce", context.nonce) || !is_string_equal(claims, "method", context.method) ||
      !is_string_equal(claims, "requestTargetHash", context.request_target_hash) || !status_ok)
    return rejected("response context mismatch");
  // The owner is compared only on success. An error such as a 401 may come without a matching sub
  // and still has to reach the caller, which refreshes the session on it. For owner 42 the claim
  // has to be the text "42".
  if (status >= 200 && status <= 299 && context.expected_owner) {
    if (!is_string_equal(claims, "sub", std::to_string(*context.expected_owner))) return rejected("user mismatch");
  }
  auto data = claims.find("data");
  // A data member that is null is present and is returned as JSON null; only a missing one is
  // refused.
  if (data == claims.end()) return rejected("missing data");
  return *data;
}

// Returns the manifest digest that the seal vouches for, or none on any failure. Key, issuer and
// audience are those of signed replies, so the type claim is what keeps a reply from passing as a
// seal. Comparing the digest with the manifest is left to the caller.
std::optional<std::string> verify_backup_seal(const VendorSettings& settings, std::string_view seal,
                                              std::int64_t owner_id) {
  auto parts = decode_jws_header(seal);
  if (!parts) return std::nullopt;
  if (!is_string_equal(parts->header, "alg", "RS256") || !is_string_equal(parts->header, "kid", settings.client_name))
    return std::nullopt;
  auto key = load_rsa_public_key(settings.response_key_pem);
  if (!key) return std::nullopt;
  auto claims = verify_rs256(*parts, key->get());
  if (!claims) return std::nullopt;
  if (!claim_names(*claims, "iss", settings.api_name) || !claim_names(*claims, "aud", settings.client_name))
    return std::nullopt;
  auto digest = claims->find("manifestSha256");
  if (digest == claims->end() || !digest->is_string()) return std::nullopt;
  auto schema = claims->find("schemaVersion");
  if (!is_string_equal(*claims, "type", "backup_seal") || schema == claims->end() || !schema->is_number_unsigned() ||
      schema->get<std::uint64_t>() != 1 || !is_string_equal(*claims, "sub", std::to_string(owner_id)))
    return std::nullopt;
  const auto& text = digest->get_ref<const std::string&>();
  // 64 lower-case hex digits are the 32 bytes of a SHA-256. Upper case is refused, so the text has
  // one spelling and can be compared directly.
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return text;
}

asio::awaitable<Result<ServerResponse>> send_signed_request(const VendorSettings& settings, http::HttpClient& client,
                                                            http::HttpRequest request,
                                                            std::optional<std::int32_t> expected_owner) {
  auto path = url_path(request.url);
  auto target = request_target(request.url);
  // Without a parsed path and target there is nothing to bind the reply to, so the request is not
  // sent.
  if (!path || !target) co_return fail(unavailable());
  std::optional<SignedRequestContext> context;
  if (!is_signature_exempt(request.method, *path)) {
    // If no random bytes can be had the request fails here, rather than going out with a nonce
    // that could be guessed.
    auto nonce_bytes = try_random_bytes(32);
    if (!nonce_bytes) co_return fail(unavailable());
    SignedRequestContext c;
    c.nonce = base64::encode_url(*nonce_bytes);
    // Method and target are copied now, because the request is moved into the client before the
    // reply is checked.
    c.method = request.method;
    c.request_target_hash = sha256_hex(*target);
    c.expected_owner = expected_owner;
    request.set_header("X-Vestrano-Nonce", c.nonce);
    context = std::move(c);
  }
  auto outcome = co_await client.send(std::move(request));
  if (!outcome) {
    // A request that could not be built never reached the network and is not reported as a
    // communication failure; the caller gets the same error for both.
    if (outcome.error().kind != http::HttpError::Kind::Build)
      report_error_line("http", fmt::format("communication failed: {}", outcome.error().message));
    co_return fail(unavailable());
  }
  ServerResponse response{outcome->status, std::move(outcome->headers), std::move(outcome->body)};
  if (!context) co_return response;
  auto payload = verify_signed_response(settings, std::move(*context), response.body, response.status);
  if (!payload) co_return fail(payload.error());
  // The envelope is replaced by its verified data, so later readers parse the payload the same way
  // for signed and exempt paths.
  response.body = payload->dump();
  co_return response;
}

Json read_server_json_or(const ServerResponse& response, Json fallback) {
  auto parsed = json::parse_value_text(response.body);
  if (parsed.is_discarded()) return fallback;
  return parsed;
}

namespace {

http::HttpRequest build_authorized(VendorContext& ctx, const ServerRequest& request, const std::string& token) {
  http::HttpRequest http_request;
  http_request.method = request.method;
  http_request.url = ctx.url(request.path);
  http_request.set_header("Authorization", "Bearer " + token);
  if (request.body) http_request.set_json_body(request.body->dump());
  return http_request;
}

// The signed-in owner an attempt goes out for. Every attempt of one request
// goes out for the same seller: the one it was made for, else the first
// attempt's, so that a retry after a refresh never carries a request of one
// seller under the session of another who signed in meanwhile.
asio::awaitable<Result<std::int32_t>> sending_owner(VendorContext& ctx, std::optional<std::int32_t>& pinned) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  // A session without an owner ends the request before it is sent.
  if (!*owner) co_return fail(code(err::server_no_session));
  // If the first attempt went out for owner 7 and owner 9 has signed in since, the retry is
  // refused here. The first call without a pinned owner sets it for the later ones.
  if (pinned && *pinned != **owner) co_return fail(code(err::request_rejected));
  pinned = **owner;
  co_return **owner;
}

}  // namespace

asio::awaitable<Result<ServerResponse>> send_authorized_server_request_raw(VendorContext& ctx, ServerRequest request) {
  auto stored = co_await ctx.store->load_session_access_token();
  if (!stored) co_return fail(stored.error());
  // Without a stored token the request still goes out with an empty bearer value; a 401 to it
  // leads to the refresh below.
  std::string token = stored->value_or("");
  std::optional<std::int32_t> pinned = request.owner;
  for (int attempt = 0;; ++attempt) {
    auto http_request = build_authorized(ctx, request, token);
    // Read again for every attempt, since the wait for a reply or a refresh leaves time for
    // another sign-in.
    auto owner = co_await sending_owner(ctx, pinned);
    if (!owner) co_return fail(owner.error());
    auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(http_request), *owner);
    if (!response) co_return fail(response.error());
    // At most two requests are sent. A 401 to the second is returned as it is, so a server that
    // keeps refusing cannot cause an endless loop.
    if (response->status != 401 || attempt != 0) co_return response;
    auto refreshed = co_await refresh_server_session(ctx, token);
    if (!refreshed) co_return fail(refreshed.error());
    token = std::move(*refreshed);
  }
}

asio::awaitable<Result<ServerResponse>> send_authorized_server_multipart(
    VendorContext& ctx, std::string path, std::function<http::Multipart()> make_form,
    std::optional<std::chrono::milliseconds> timeout, std::optional<std::int32_t> pinned) {
  auto stored = co_await ctx.store->load_session_access_token();
  if (!stored) co_return fail(stored.error());
  std::string token = stored->value_or("");
  // Same course as the raw request above: at most two attempts, with the owner checked before
  // each. The pinned parameter itself carries the owner from the first attempt to the second.
  for (int attempt = 0;; ++attempt) {
    auto owner = co_await sending_owner(ctx, pinned);
    if (!owner) co_return fail(owner.error());
    http::HttpRequest request;
    request.method = "POST";
    request.url = ctx.url(path);
    request.set_header("Authorization", "Bearer " + token);
    request.timeout = timeout;
    request.body = make_form();
    auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), *owner);
    if (!response) co_return fail(response.error());
    if (response->status != 401 || attempt != 0) co_return response;
    auto refreshed = co_await refresh_server_session(ctx, token);
    if (!refreshed) co_return fail(refreshed.error());
    token = std::move(*refreshed);
  }
}

asio::awaitable<Result<StatusAndBody>> send_authorized_server_request(VendorContext& ctx, ServerRequest request) {
  auto response = co_await send_authorized_server_request_raw(ctx, std::move(request));
  if (!response) co_return fail(response.error());
  // An unreadable body becomes an empty object, so callers can look up members without a check of
  // their own.
  co_return StatusAndBody{response->status, read_server_json_or(*response, Json::object())};
}

asio::awaitable<Result<Json>> send_server_request_expect_success(VendorContext& ctx, ServerRequest request) {
  auto reply = co_await send_authorized_server_request(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  if (reply->status >= 200 && reply->status <= 299) co_return std::move(reply->body);
  // A 401 that arrives here was given to a freshly obtained token, as the first one has already
  // led to a refresh. It is therefore reported as a refused request and not as a lost session.
  if (reply->status == 401) co_return fail(code(err::request_rejected));
  co_return fail(code(map_server_error_response(reply->body, reply->status)));
}

namespace {

std::string trimmed(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // For "  ab " the first kept index is 2 and the last 3, which gives a length of 2. Text of white
  // space alone has returned empty above.
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

}  // namespace

asio::awaitable<Result<std::string>> refresh_server_session(VendorContext& ctx, std::string refused_token) {
  // Held until the coroutine ends, so the new tokens are saved before the next waiter reads the
  // store.
  auto lock = co_await ctx.session_refresh_lock.lock();
  auto stored = co_await ctx.store->load_session_access_token();
  if (!stored) co_return fail(stored.error());
  // Two requests refused with token A both come here: the first fetches B, the second then finds B
  // stored and returns it without another call. Sending the refresh twice would present a refresh
  // token that may already be replaced.
  if (*stored && !(*stored)->empty() && **stored != refused_token) co_return std::move(**stored);
  auto refresh = co_await ctx.store->load_session_refresh_token();
  if (!refresh) co_return fail(refresh.error());
  if (!*refresh) co_return fail(code(err::server_no_session));
  http::HttpRequest request;
  request.method = "POST";
  request.url = ctx.url("/auth/refresh");
  request.set_json_body(Json{{"refreshToken", **refresh}}.dump());
  // Sent directly and not as an authorised request, whose own 401 handling would come back here
  // and wait for the lock this call holds. No owner is expected in the reply.
  auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), std::nullopt);
  if (!response) co_return fail(response.error());
  // A 401 alone ends the session. Other failures, such as a 503 or a lost connection, leave the
  // stored tokens in place for a later try.
  if (response->status == 401) {
    auto cleared = co_await ctx.store->clear_stored_session();
    if (!cleared) co_return fail(cleared.error());
    co_return fail(code(err::server_unauthorized));
  }
  Json body = read_server_json_or(*response, Json::object());
  if (response->status < 200 || response->status > 299)
    co_return fail(code(map_server_error_response(body, response->status)));
  // A body that is not an object gives end() and fails the check below, as does a token that is
  // missing, not a string or blank.
  auto access = body.is_object() ? body.find("accessToken") : body.end();
  if (!body.is_object() || access == body.end() || !access->is_string() ||
      trimmed(access->get_ref<const std::string&>()).empty())
    co_return fail(code(err::server_generic));
  std::string new_access = trimmed(access->get_ref<const std::string&>());
  // Stays none when the server sends no usable refresh token, which tells the store that the old
  // one was not replaced.
  std::optional<std::string> new_refresh;
  if (auto r = body.find("refreshToken"); r != body.end() && r->is_string()) {
    auto t = trimmed(r->get_ref<const std::string&>());
    if (!t.empty()) new_refresh = std::move(t);
  }
  // The access token is copied because it is also the result. It is returned only after the save
  // succeeded; a store from keep_unsaved_session_tokens reports success even when the database
  // write failed.
  auto saved = co_await ctx.store->save_refreshed_session_tokens(new_access, std::move(new_refresh));
  if (!saved) co_return fail(saved.error());
  co_return new_access;
}

}  // namespace vestrano::server
