// The browser sign-in: where the vendor sends the browser, the press
// recorded before the address is asked for, and the state of a repair's
// sign-in for the screen.
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "server/error_mapping.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

using Json = nlohmann::json;

namespace {

// Where the vendor sends the browser to sign in to the platform.
ServiceTask<std::string> oauth_location(VendorContext& ctx, std::string target) {
  ServerRequest request{"GET", std::move(target), std::nullopt};
  auto reply = co_await send_authorized_server_request_raw(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  if (reply->status >= 300 && reply->status <= 399) {
    auto location = http::find_header(reply->headers, "Location");
    bool visible = location.has_value();
    if (location)
      for (char ch : *location) {
        auto c = static_cast<unsigned char>(ch);
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) visible = false;
      }
    std::string value = visible ? trim_unicode(*location) : std::string();
    if (value.empty()) {
      report_error_line("integrations", "oauth: przekierowanie bez naglowka Location");
      co_return fail(err::code_error(err::server_generic));
    }
    auto url = checked_https_url(value);
    if (!url) {
      report_error_line("integrations", "oauth: Location nie jest adresem https");
      co_return fail(err::code_error(err::server_generic));
    }
    co_return *url;
  }
  auto body = read_server_json_or(*reply, Json::object());
  co_return fail(err::code_error(map_server_error_response(body, reply->status)));
}

}  // namespace

ServiceTask<std::optional<ConnectState>> browser_connect_state(VendorContext& ctx, std::string platform) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto recorded = co_await ctx.store->load_pending_connects(**owner);
  if (!recorded) co_return fail(recorded.error());
  const auto name = lower_unicode(trim_unicode(platform));
  for (const auto& connect : *recorded)
    if (connect.browser && connect.platform == name && connect.repair)
      co_return std::optional<ConnectState>(ConnectState{*connect.repair, connect.refusal, connect.question});
  co_return std::optional<ConnectState>{};
}

namespace {

// The owner's repair (a sign-in, or a key whose answer was lost) that waits
// for the seller's answer about the row `repair`.
std::optional<PendingConnect> waiting_question(const std::vector<PendingConnect>& recorded,
                                               std::optional<std::int64_t> repair, std::string_view platform) {
  for (const auto& connect : recorded)
    if (connect.question && connect.repair &&
        (repair ? *connect.repair == *repair : connect.platform == platform))
      return connect;
  return std::nullopt;
}

}  // namespace

ServiceTask<void> answer_sign_in_question(VendorContext& ctx, std::int64_t repair, bool use) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto recorded = co_await ctx.store->load_pending_connects(**owner);
  if (!recorded) co_return fail(recorded.error());
  auto asked = waiting_question(*recorded, repair, "");
  if (!asked) co_return Status{};
  // One answer at a time, and none while a press of the platform runs.
  auto slot = ctx.connects->slot(**owner, asked->platform);
  auto guard = co_await slot->lock.lock();
  recorded = co_await ctx.store->load_pending_connects(**owner);
  if (!recorded) co_return fail(recorded.error());
  asked = waiting_question(*recorded, repair, "");
  if (!asked) co_return Status{};  // answered meanwhile
  auto list = co_await read_server_integration_list(ctx, **owner);
  if (!list) co_return fail(list.error());
  const ServerIntegration* offered = find_listed(*list, *asked->question);
  const ServerIntegration* pressed = find_listed(*list, repair);
  if (offered && pressed && pressed->status == "CONNECTED" && !use) {
    // The pressed one works again, and the seller keeps it: the new one is
    // theirs to take back, so that no integration of the account stands
    // at the vendor without a row.
    (void)co_await take_off_server(ctx, **owner, *offered,
                                   fmt::format("zostaje działająca integracja {}", pressed->id));
  } else if (offered && use) {
    // As a repair: the broken one goes (now, or at a later list, which
    // hides it meanwhile), and its row with its orders moves onto the new one.
    if (pressed)
      (void)co_await take_off_server(ctx, **owner, *pressed, fmt::format("zastąpiona przez integrację {}", offered->id));
    auto handed = co_await ctx.store->hand_over_integration_account(**owner, repair, offered->id);
    if (!handed) co_return fail(handed.error());
  } else if (offered) {
    auto kept = co_await ctx.store->keep_integration_account_apart(**owner, *offered);
    if (!kept) co_return fail(kept.error());
  }
  co_await end_recorded(ctx, *asked);
  if (auto now = co_await read_server_integration_list(ctx, **owner)) co_await mirror_shown(ctx, **owner, std::move(*now));
  co_return Status{};
}

std::optional<std::string> oauth_start_path(std::string_view platform) {
  static constexpr std::pair<std::string_view, std::string_view> kProviders[] = {
      {"allegro", "/integrations/allegro/start"},       {"inpost_merchant", "/integrations/inpost-merchant/start"},
      {"amazon", "/integrations/amazon/start"},         {"ebay", "/integrations/ebay/start"},
      {"etsy", "/integrations/etsy/start"},             {"olx", "/integrations/olx/start"},
      {"furgonetka", "/integrations/furgonetka/start"}};
  auto name = lower_unicode(trim_unicode(platform));
  for (auto [key, path] : kProviders)
    if (name == key) return std::string(path);
  return std::nullopt;
}

std::string oauth_lang_query(std::string_view language) {
  auto t = trim_unicode(language);
  return std::string("lang=") + (t.size() == 2 && ascii_lower(t) == "en" ? "en" : "pl");
}

std::optional<std::string> checked_https_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return std::nullopt;
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  if (url.scheme() != "https" || !url.has_authority() || url.host().empty() || url.has_userinfo()) return std::nullopt;
  url.normalize_authority();
  if (url.encoded_path().empty()) url.set_encoded_path("/");
  return std::string(url.buffer());
}

ServiceTask<std::string> integration_oauth_url(VendorContext& ctx, std::string platform, std::string language,
                                               std::optional<std::int64_t> repair) {
  auto path = oauth_start_path(platform);
  if (!path) {
    report_error_line("integrations", fmt::format("oauth: nieznana platforma {}", platform));
    co_return fail(err::code_error(err::server_generic));
  }
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  // The vendor server finishes the sign-in on its own; what it makes is
  // found on a later list by what was listed now. The press is recorded
  // first, in place of an earlier sign-in of the platform, which ends.
  const std::string name = lower_unicode(trim_unicode(platform));
  auto slot = ctx.connects->slot(**owner, name);
  auto guard = co_await slot->lock.lock();
  auto press = co_await record_press(ctx, **owner, name, repair, true);
  if (!press) co_return fail(press.error());
  auto url = co_await oauth_location(ctx, *path + "?" + oauth_lang_query(language));
  if (!url) co_await end_recorded(ctx, press->recorded);  // no sign-in started
  co_return url;
}

}  // namespace vestrano::server
