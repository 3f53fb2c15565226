/*
 * Reads and edits the signed-in seller's account on the server: profile, phone verification,
 * password and sign-out. Profile calls go through one authorised request and end in
 * store_profile_response, which turns the reply into an AccountProfile and keeps the local store
 * in step with it. The phone calls normalise the number first, so resending and confirming name it
 * in the same form. Sign-out empties the local session under the refresh lock and leaves the
 * server call to a detached coroutine. Failures come back as error codes in the task's result.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "server/error_mapping.hpp"
#include "server/services.hpp"
#include "core/unicode_text.hpp"
#include "server/text.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Json = nlohmann::json;

// Keeps ASCII digits and a plus sign that comes before the first digit, and drops everything else.
// " +48 (600) 700-800" becomes "+48600700800", while "48+600" becomes "48600". Text without digits
// gives an empty string or a lone "+", so callers can't take the result for a complete number.
std::string normalize_login_phone_number(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size();) {
    std::string_view rest = std::string_view(trimmed).substr(i);
    if (rest.starts_with("\xC2\xA0")) {  // U+00A0
      i += 2;
      continue;
    }
    char c = trimmed[i];
    // The full-width plus takes three bytes in UTF-8, so it is read as one sign and stepped over
    // whole. Other multi-byte characters go through byte by byte, and none of their bytes can
    // match a digit or a plus.
    if (rest.starts_with("\xEF\xBC\x8B")) {  // U+FF0B
      c = '+';
      i += 3;
    } else {
      ++i;
    }
    if (c >= '0' && c <= '9') out.push_back(c);
    else if (c == '+' && out.empty()) out.push_back(c);
  }
  return out;
}

namespace {

// A missing key and a value of another type both read as empty, so an odd reply doesn't throw from
// get.
std::string string_or_empty(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}


bool bool_or_false(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Reading and updating share this path, so the reply to an update also refreshes the stored owner
// email.
ServiceTask<AccountProfile> profile_request(VendorContext& ctx, ServerRequest request) {
  auto reply = co_await send_authorized_server_request(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  co_return co_await store_profile_response(ctx, reply->status, reply->body);
}

}  // namespace

ServiceTask<AccountProfile> store_profile_response(VendorContext& ctx, std::uint16_t status, const Json& body) {
  // A 404 here means the account is gone, so the local session is cleared and the caller sees an
  // unauthorised error. A database timeout while clearing is returned instead; other clearing
  // failures are ignored.
  if (status == 404) {
    auto cleared = co_await ctx.store->clear_stored_session();
    if (!cleared && err::is_db_timeout(cleared.error())) co_return fail(cleared.error());
    co_return fail(err::code_error(err::server_unauthorized));
  }
  if (status < 200 || status > 299) {
    if (status == 401) co_return fail(err::code_error(err::request_rejected));
    co_return fail(err::code_error(map_server_error_response(body, status)));
  }
  if (!body.is_object()) co_return fail(err::code_error(err::server_generic));
  auto id = body.find("id");
  // The id must be an integer that fits in 32 bits. The parser stores non-negative numbers as
  // unsigned and negative ones as signed, so each kind is compared in its own type before the
  // cast: 3000000000 is refused, -5 is accepted, and 12.0 is refused as a float.
  std::optional<std::int32_t> owner;
  if (id != body.end() && id->is_number_unsigned() && id->get<std::uint64_t>() <= INT32_MAX)
    owner = static_cast<std::int32_t>(id->get<std::uint64_t>());
  else if (id != body.end() && id->is_number_integer() && !id->is_number_unsigned() && id->get<std::int64_t>() >= INT32_MIN)
    owner = static_cast<std::int32_t>(id->get<std::int64_t>());
  if (!owner) co_return fail(err::code_error(err::server_generic));
  AccountProfile profile;
  profile.id = *owner;
  profile.email = string_or_empty(body, "email");
  profile.name = string_or_empty(body, "name");
  profile.surname = string_or_empty(body, "surname");
  profile.companyName = platforms::trimmed_text_member(body, "companyName");
  profile.taxId = platforms::trimmed_text_member(body, "taxId");
  profile.phone = platforms::trimmed_text_member(body, "phone");
  profile.emailVerified = bool_or_false(body, "emailVerified");
  profile.phoneVerified = bool_or_false(body, "phoneVerified");
  // Only the stored copy is trimmed; the returned profile keeps the email as the server sent it. A
  // blank email leaves the store untouched, and a store failure other than a timeout doesn't cost
  // the caller the profile.
  auto email = trim_unicode(profile.email);
  if (!email.empty()) {
    auto stored = co_await ctx.store->store_owner_email(profile.id, email);
    if (!stored && err::is_db_timeout(stored.error())) co_return fail(stored.error());
  }
  co_return profile;
}

ServiceTask<AccountProfile> get_profile(VendorContext& ctx) {
  ServerRequest request{"GET", "/auth/me", std::nullopt};
  co_return co_await profile_request(ctx, std::move(request));
}

ServiceTask<AccountProfile> update_profile(VendorContext& ctx, std::string name, std::string surname,
                                           std::string company_name, std::string tax_id) {
  // All four fields are sent each time, so an empty argument goes out as an empty string and not
  // as a field left out.
  nlohmann::ordered_json body;
  body["name"] = trim_unicode(name);
  body["surname"] = trim_unicode(surname);
  body["companyName"] = trim_unicode(company_name);
  body["taxId"] = trim_unicode(tax_id);
  ServerRequest request{"PATCH", "/auth/me", std::move(body)};
  co_return co_await profile_request(ctx, std::move(request));
}

ServiceTask<void> resend_phone_code(VendorContext& ctx, std::string phone) {
  ServerRequest request{"POST", "/auth/verification/phone/resend", nlohmann::ordered_json{{"phone", normalize_login_phone_number(phone)}}};
  auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!sent) co_return fail(sent.error());
  co_return Status{};
}

ServiceTask<void> verify_phone_code(VendorContext& ctx, std::string phone, std::string code) {
  ServerRequest request{"POST", "/auth/verification/phone/confirm",
                        nlohmann::ordered_json{{"phone", normalize_login_phone_number(phone)}, {"code", trim_unicode(code)}}};
  auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!sent) co_return fail(sent.error());
  // The pending mark goes only after the server has accepted the code. If clearing it fails, that
  // failure is the result although the phone is already confirmed on the server.
  co_return co_await ctx.store->clear_phone_verification_pending();
}

ServiceTask<void> change_password(VendorContext& ctx, std::string old_password, std::string new_password) {
  // Passwords are sent exactly as given, without trimming, because spaces may be part of them.
  ServerRequest request{"POST", "/auth/change-password",
                        nlohmann::ordered_json{{"oldPassword", std::move(old_password)}, {"newPassword", std::move(new_password)}}};
  auto reply = co_await send_authorized_server_request(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  if (reply->status >= 200 && reply->status <= 299) co_return Status{};
  if (reply->status == 401) co_return fail(err::code_error(err::request_rejected));
  // On this endpoint a 400 is reported as a wrong password, so it is caught before the general
  // mapping.
  if (reply->status == 400) co_return fail(err::code_error(err::password_incorrect));
  co_return fail(err::code_error(map_server_error_response(reply->body, reply->status)));
}

// The token is taken by value because this coroutine outlives its caller. ctx is only referenced
// and must live until the request ends.
asio::awaitable<void> send_logout_request(VendorContext& ctx, std::string refresh_token) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = ctx.url("/auth/logout");
  request.set_json_body(Json{{"refreshToken", std::move(refresh_token)}}.dump());
  // Sent in the background after the local session was taken (see
  // server_logout); nobody waits for the answer.
  (void)co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), std::nullopt);
}

ServiceTask<void> server_logout(VendorContext& ctx) {
  // A refresh under way ends first: its tokens are then the ones taken and
  // revoked here, never written into the session after it was emptied.
  auto refreshing = co_await ctx.session_refresh_lock.lock();
  // The result carries the token and the outcome of clearing separately, so a token can be revoked
  // even when clearing failed.
  auto taken = co_await ctx.store->take_session_refresh_token();
  if (!taken) co_return fail(taken.error());
  // The server is told even when emptying the local session failed: the
  // refresh token read here must stop working either way.
  if (taken->refresh_token)
    asio::co_spawn(co_await asio::this_coro::executor, send_logout_request(ctx, std::move(*taken->refresh_token)),
                   asio::detached);
  if (!taken->cleared) co_return fail(taken->cleared.error());
  co_return Status{};
}

}  // namespace vestrano::server
