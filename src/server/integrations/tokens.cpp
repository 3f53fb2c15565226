/*
 * Gets a marketplace access token for an account, from the store when one is cached and otherwise
 * from the vendor server as a signed package. A fetch finds the signed-in owner and the account's
 * integration, sends a fresh nonce, and stores the token once the package's signature and claims
 * match that owner, integration and nonce. The getter then reads the token back from the store.
 * Two further coroutines clear a cached token and tell the server that a token is invalid.
 * Failures travel as AppError values, while the details of a rejected package go to the error
 * output.
 */
#include "server/integrations/tokens.hpp"

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_line.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/jws.hpp"
#include "server/text.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Json = nlohmann::json;

AppError reject_integration_token(std::string_view field, std::string_view detail) {
  report_error_line("integrations", fmt::format("{}: {}", field, detail));
  return err::code_error(err::integration_token);
}

AppError reject_integration_token_value(std::string_view field, std::string value) {
  return reject_integration_token(field, value);
}

namespace {

AppError reject_integration_public_key(std::string_view error) { return reject_integration_token("klucz publiczny", error); }

// The same line of two fixed texts, kept as written: a field named like a
// token is followed by no secret here, only by the program's own words.
AppError reject_integration_token_fixed(LinePiece field, LinePiece detail) {
  report_error_line_of("integrations", {field, ": ", detail});
  return err::code_error(err::integration_token);
}

// A JSON number's text form as the reader gives it.
std::string number_text(const Json& value) { return value.dump(); }

// Takes an unsigned JSON integer alone: 1 passes, while 1.0 and the text "1" do not.
bool is_integer_one(const Json& value) { return value.is_number_unsigned() && value.get<std::uint64_t>() == 1; }

}  // namespace

// An absent claim and one of another type both read as empty text, so comparing the result with a
// non-empty expected value rejects them as well.
std::string read_text_claim(const Json& claims, std::string_view name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The subject may be a string or a number and is compared as text: 42 and "42" both give "42",
// while 42.0 gives "42.0" and matches no owner id.
std::string read_subject_claim_text(const Json& claims) {
  auto it = claims.find("sub");
  if (it == claims.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return number_text(*it);
  return {};
}

// "token_expired" in any letter case gives TOKEN_EXPIRED; any other reason, an empty one included,
// gives TOKEN_INVALID.
std::string integration_error_reason_code(std::string_view reason) {
  return lower_unicode(reason) == "token_expired" ? "TOKEN_EXPIRED" : "TOKEN_INVALID";
}

// Other platforms pass unchecked. For this one the claims must carry a textual expiresAt, and the
// token must have no surrounding whitespace, which shows as trimming leaving it unchanged.
Status check_eurohermes_token_package(std::string_view platform, std::string_view token, const Json& claims) {
  if (platform != "eurohermes") return {};
  auto expires = claims.is_object() ? claims.find("expiresAt") : claims.end();
  bool ok = claims.is_object() && expires != claims.end() && expires->is_string() && trim_unicode(token) == token;
  if (!ok) return fail(reject_integration_token_fixed("eurohermes credentials", "niepoprawna paczka tokenu"));
  return {};
}

// Checks run from the outside in: header, configured key, signature, then claims. The first
// mismatch ends the call with a line on the error output, and the claims are handed back only
// after all checks have passed.
Result<Json> verify_integration_token_package(const VendorSettings& settings, std::string_view package,
                                              std::string_view nonce, std::int32_t owner_id,
                                              std::string_view expected_type,
                                              std::chrono::system_clock::time_point now) {
  auto parts = decode_jws_header(package);
  if (!parts) return fail(reject_integration_token("naglowek", parts.error()));
  auto alg = parts->header.find("alg");
  // A missing alg becomes empty text and a non-string one its JSON form (5 gives "5"), so the
  // error line shows what came. Neither equals RS256, the one algorithm verified below.
  std::string alg_text = alg != parts->header.end() && alg->is_string() ? alg->get<std::string>() : alg == parts->header.end() ? "" : alg->dump();
  if (alg_text != "RS256") return fail(reject_integration_token("alg", alg_text));
  auto kid = parts->header.find("kid");
  std::string kid_text = kid != parts->header.end() && kid->is_string() ? kid->get<std::string>() : "";
  // The kid does not select a key: one key is configured, and a package naming another is turned
  // away before the PEM is parsed.
  if (kid_text != settings.token_key_id) return fail(reject_integration_token("kid", kid_text));
  auto key = load_rsa_public_key(settings.token_key_pem);
  if (!key) return fail(reject_integration_public_key(key.error()));
  // The claims are decoded inside this call after the signature has matched, so the checks below
  // work on signed data.
  auto claims = verify_rs256(*parts, key->get());
  if (!claims) return fail(reject_integration_token("podpis", claims.error()));
  // Registered claims: exp with a leeway of 60 s, audience and issuer when present.
  auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number() || exp->get<double>() < 0)
    return fail(reject_integration_token("podpis", "MissingRequiredClaim: exp"));
  std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With now at 1000, an exp of 940 still passes and 939 does not. Expiry has its own error code,
  // apart from the one for a rejected package. The comparison is in double because exp may be
  // fractional.
  if (exp->get<double>() < static_cast<double>(now_s - 60)) {
    report_error_line("integrations", "termin paczki: ExpiredSignature");
    return fail(err::code_error(err::integration_clock));
  }
  if (claims->contains("aud") && !claim_names(*claims, "aud", settings.client_name))
    return fail(reject_integration_token("podpis", "InvalidAudience"));
  if (claims->contains("iss") && !claim_names(*claims, "iss", settings.api_name))
    return fail(reject_integration_token("podpis", "InvalidIssuer"));
  auto type = read_text_claim(*claims, "type");
  if (type != expected_type) return fail(reject_integration_token_value("type", type));
  if (!claims->contains("schemaVersion") || !is_integer_one(claims->at("schemaVersion")))
    return fail(reject_integration_token("schemaVersion", "inna wersja schematu payloadu"));
  // The nonce ties the package to the request that asked for it, so a correctly signed package
  // from an earlier request does not pass.
  if (read_text_claim(*claims, "nonce") != nonce)
    return fail(reject_integration_token("nonce", "paczka nie odpowiada na to zadanie"));
  if (read_subject_claim_text(*claims) != std::to_string(owner_id))
    return fail(reject_integration_token("sub", "paczka nalezy do innego uzytkownika"));
  return *claims;
}

// Fetches a package, verifies it and stores its token; the caller gets a status, not the token. A
// failed session read and a session without an owner are separate cases: the first passes its
// error on, the second gives server_unauthorized.
asio::awaitable<Status> fetch_integration_access_token(VendorContext& ctx, std::int64_t account_id) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto integration_id = co_await ctx.store->load_account_integration_id(**owner, account_id);
  if (!integration_id) co_return fail(integration_id.error());

  Json body;
  std::string nonce;
  {
    // The guard lives to the end of this block, so the lock is held through the retry waits as
    // well and another fetch on this context waits behind them. Verifying and storing happen after
    // its release.
    auto guard = co_await ctx.integration_token_fetch_lock.lock();
    std::size_t waits_used = 0;
    for (;;) {
      // Each attempt draws a new nonce. The variable is declared outside the loop because the
      // nonce of the answered request is needed again when the package is verified.
      auto random = try_random_bytes(32);
      if (!random) co_return fail(err::code_error(err::server_generic));
      nonce = base64::encode_url(*random);
      ServerRequest request{"GET", fmt::format("/integrations/{}/access-token?nonce={}", *integration_id, nonce),
                            std::nullopt};
      auto reply = co_await send_authorized_server_request(ctx, std::move(request));
      if (!reply) co_return fail(reply.error());
      if (reply->status >= 200 && reply->status <= 299) {
        body = std::move(reply->body);
        break;
      }
      if (waits_used < kTokenFetchRetryDelays.size()) {
        auto wait = kTokenFetchRetryDelays[waits_used++];
        // Only a 503 is tried again. The six delays allow at most seven requests and 9.75 s of
        // waiting in total; after that a 503 is mapped like any other failed status.
        if (reply->status == 503) {
          auto& clock = ctx.policy_clock();
          co_await clock.sleep_until(clock.now() + wait);
          continue;
        }
      }
      if (reply->status == 401) co_return fail(err::code_error(err::request_rejected));
      co_return fail(err::code_error(map_server_error_response(reply->body, reply->status)));
    }
  }
  auto payload = body.is_object() ? body.find("signedPayload") : body.end();
  // The object test comes first: for a body that is not an object, payload is just the end
  // iterator and must not be dereferenced.
  if (!body.is_object() || payload == body.end() || !payload->is_string() || payload->get_ref<const std::string&>().empty()) {
    report_error_line("integrations", "odpowiedz bez signedPayload");
    co_return fail(err::code_error(err::server_generic));
  }
  // Expiry is judged by wall time, as exp counts seconds since the epoch, while the retry waits
  // above use the policy clock's now().
  auto claims = verify_integration_token_package(ctx.settings, payload->get<std::string>(), nonce, **owner,
                                                 "integration_access_token", ctx.policy_clock().wall_now());
  if (!claims) co_return fail(claims.error());
  auto claimed_integration = claims->find("integrationId");
  bool integration_ok = false;
  if (claimed_integration != claims->end()) {
    // The unsigned case must come first, since is_number_integer() is also true for unsigned
    // values. The bound is tested before the cast: 18446744073709551615 would otherwise turn into
    // -1. A missing, textual or fractional id leaves integration_ok false.
    if (claimed_integration->is_number_unsigned())
      integration_ok = claimed_integration->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX) &&
                       static_cast<std::int64_t>(claimed_integration->get<std::uint64_t>()) == *integration_id;
    else if (claimed_integration->is_number_integer())
      integration_ok = claimed_integration->get<std::int64_t>() == *integration_id;
  }
  if (!integration_ok) co_return fail(reject_integration_token("integrationId", "paczka dotyczy innej integracji"));
  auto token = read_text_claim(*claims, "accessToken");
  if (token.empty()) co_return fail(reject_integration_token_fixed("accessToken", "paczka bez tokenu"));
  std::optional<std::string> expires_at;
  // An expiresAt that is absent or not text does not fail the fetch; the token is then stored
  // without an expiry.
  if (auto e = claims->find("expiresAt"); e != claims->end() && e->is_string()) expires_at = e->get<std::string>();
  co_return co_await ctx.store->store_integration_access_token(**owner, account_id, std::move(token), *claims,
                                                               std::move(expires_at));
}

// Tries the store first and contacts the server only when it holds no token. As the fetch returns
// a mere status, the token is read back afterwards, and finding none there is an error even though
// the fetch succeeded.
asio::awaitable<Result<std::string>> get_integration_access_token(VendorContext& ctx, std::int64_t account_id) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto cached = co_await ctx.store->load_integration_token_for_account(**owner, account_id);
  if (!cached) co_return fail(cached.error());
  if (*cached) co_return std::move(**cached);
  auto fetched = co_await fetch_integration_access_token(ctx, account_id);
  if (!fetched) co_return fail(fetched.error());
  auto stored = co_await ctx.store->load_cached_integration_token(**owner, account_id);
  if (!stored) co_return fail(stored.error());
  if (*stored) co_return std::move(**stored);
  co_return fail(reject_integration_token_fixed("access_token", "serwer nie wydal tokenu dla tego konta"));
}

asio::awaitable<void> drop_integration_access_token(VendorContext& ctx, std::int64_t account_id) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner || !*owner) co_return;  // nobody signed in: nothing is cached for anybody
  auto cleared = co_await ctx.store->clear_cached_integration_token(**owner, account_id);
  if (!cleared)
    report_error_line("integrations",
                      fmt::format("czyszczenie tokenu konta {}: {}", account_id, cleared.error().text()));
}

// Returns nothing to the caller: a failure to find the integration or to send the report ends as a
// line on the error output.
asio::awaitable<void> report_integration_token_invalid(VendorContext& ctx, std::int64_t account_id, std::string message) {
  auto owner = co_await ctx.store->read_session_owner_id();
  // Starts as a failure, so that a session with nobody signed in takes the same error path below
  // as a failed read or lookup.
  Result<std::int64_t> integration_id = fail(err::code_error(err::server_unauthorized));
  if (!owner) integration_id = fail(owner.error());
  else if (*owner) integration_id = co_await ctx.store->load_account_integration_id(**owner, account_id);
  if (!integration_id) {
    report_error_line("integrations",
                      fmt::format("zgloszenie dla konta {}: {}", account_id, integration_id.error().text()));
    co_return;
  }
  nlohmann::ordered_json body;
  body["message"] = message;
  // The reason sent from here is always TOKEN_INVALID; what distinguishes one case from another is
  // the message.
  body["reason"] = integration_error_reason_code("TOKEN_INVALID");
  // Requests are built as named values: GCC 12 destroys braced temporaries
  // of a co_await operand twice.
  ServerRequest request{"POST", fmt::format("/integrations/{}/error", *integration_id), std::move(body)};
  auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!sent)
    report_error_line("integrations",
                      fmt::format("zgloszenie bledu integracji {}: {}", *integration_id, sent.error().text()));
}

}  // namespace vestrano::server
