// Connects with keys and credentials: the one list of the connect commands,
// the body each sends, and the create sent once under its record, its lost
// answer (or a 2xx that does not name what it made) settled from the list.
#include <fmt/format.h>

#include "server/error_mapping.hpp"
#include "server/integrations/tokens.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

using Json = nlohmann::json;

void put_optional_text_field(ConnectBody& body, const std::string& name, const std::optional<std::string>& value) {
  if (!value) return;
  auto t = trim_unicode(*value);
  if (!t.empty()) body[name] = std::move(t);
}

bool is_acceptable_credential_text(std::string_view text, std::size_t max_chars) {
  if (trim_unicode(text).empty()) return false;
  if (!is_valid_utf8(text) || count_scalars(text) > max_chars) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string map_credentials_connect_error(const Json& body, std::uint16_t status) {
  if (status == 400 && body.is_object() && body.contains("message") && body["message"].is_string() &&
      trim_unicode(body["message"].get<std::string>()) == "Nieprawidłowe poświadczenia dostawcy")
    return std::string(err::integration_invalid_credentials);
  if (status == 401) return std::string(err::request_rejected);
  return map_server_error_response(body, status);
}

namespace {

nlohmann::ordered_json body_json(const ConnectBody& body) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : body) out[k] = v;  // std::map: ascending key order
  return out;
}

constexpr std::string_view kEurohermesConnectPath = "/integrations/eurohermes/connect";

// The platform a connect path names, as the server lists its integrations:
// "/integrations/dhl-ecommerce/connect" -> "dhl-ecommerce".
std::string platform_of_connect_path(std::string_view path) {
  constexpr std::string_view kPrefix = "/integrations/";
  auto rest = path.substr(kPrefix.size());
  return std::string(rest.substr(0, rest.find('/')));
}

AppError connect_result_rejected(std::string_view platform) {
  return reject_integration_token_value("connect", fmt::format("{}: niepoprawny wynik polaczenia", platform));
}

// A verified 2xx whose body is not what a connect answers (no integration
// named, another status): the vendor did the connect, so this is no refusal,
// only an answer that does not tell which integration it made. It takes the
// road of a lost answer, settled from the list; what the body lacked stays
// in the chain beneath.
AppError unusable_connect_answer(AppError why) {
  return std::move(why).context(std::string(err::server_unavailable), TextOrigin::Built);
}

}  // namespace

// Sends the connect once and settles it. It is recorded before the request
// leaves, under the list read then, which tells afterwards which integration
// it made should its answer be lost (or the program stop before it comes);
// what the create's own answer named is kept with it at once, before
// anything else can be lost. The next list or start settles what nothing
// here could, and a repair is answered success only once its row is on the
// integration that works: until then it answers
// "err_integration_repair_unsettled", and its row tells the rest.
ServiceTask<ServerIntegration> integration_flow::send_recorded(VendorContext& ctx, std::int32_t owner,
                                                               const std::string& platform,
                                                               std::optional<std::int64_t> repair,
                                                               const ConnectSend& send) {
  auto press = co_await record_press(ctx, owner, platform, repair, false);
  if (!press) co_return fail(press.error());
  const PendingConnect recorded = press->recorded;
  const ServerIntegration* pressed = recorded.repair ? find_listed(press->before, *recorded.repair) : nullptr;
  ctx.connects->begin(recorded.id, pressed ? std::optional(*pressed) : std::nullopt);
  struct NotRunning {
    VendorContext& ctx;
    std::int64_t id;
    ~NotRunning() { ctx.connects->end(id); }
  } not_running{ctx, recorded.id};

  Result<ServerIntegration> reply = co_await send(owner);
  // Only an integration the create's own answer names is provably this
  // press's: one found on the list after a lost answer may be anyone's.
  const bool named = reply.has_value();
  if (named) {
    auto kept = co_await ctx.store->set_connect_created(owner, recorded.id, reply->id);
    if (!kept)
      report_error_line("integrations", fmt::format("połączenie konta {} ({}) nie zapisało integracji {}: {}",
                                                    recorded.id, platform, reply->id, kept.error().full_text()));
  } else if (reply.error().text() != err::server_unavailable) {
    // A refusal: nothing was made. A lost answer, or a 2xx that names
    // nothing usable, goes on to the list below.
    co_await end_recorded(ctx, recorded);
    co_return fail(reply.error());
  }
  auto read = co_await read_server_integration_list(ctx, owner);
  if (!read) {
    // Nothing can be told without the list: the connect stays recorded, and
    // the next list settles it (with what the answer named, when it came).
    if (pressed) co_return fail(repair_unsettled(*pressed, false));
    if (named) co_return *reply;  // the connection stands
    co_return fail(reply.error());
  }
  std::vector<ServerIntegration> list = std::move(*read);
  if (!named) {
    // The answer was lost: the list tells whether an integration was made
    // since it left, the newest one. None: nothing was connected, and
    // pressing again connects.
    const auto made = newly_listed(list, platform, recorded.known);
    if (made.empty()) {
      co_await end_recorded(ctx, recorded);
      co_return fail(reply.error());
    }
    if (only_the_seller_can_tell(recorded, list, made.back())) {
      // Nothing here tells it from an account connected elsewhere: the
      // seller is asked on the row, and nothing is told done meanwhile.
      std::vector<std::int64_t> known = recorded.known;
      for (const auto& item : made) known.push_back(item.id);
      const bool asked = co_await ask_on_row(ctx, recorded, known, made.back().id);
      ctx.connects->end(recorded.id);
      if (auto now = co_await read_server_integration_list(ctx, owner)) co_await mirror_shown(ctx, owner, std::move(*now));
      co_return fail(repair_unsettled(*pressed, asked));
    }
    reply = made.back();
  }
  auto settled = co_await settle_connection(ctx, *reply, recorded.repair, std::move(list), named);
  co_await end_recorded(ctx, recorded);
  // Settled: what it made comes out on the lists.
  ctx.connects->end(recorded.id);
  if (auto now = co_await read_server_integration_list(ctx, owner)) co_await mirror_shown(ctx, owner, std::move(*now));
  if (!settled) co_return fail(settled.error());
  // One found after a lost answer that the vendor does not tie to the pressed
  // row is another account's: it stands on its own, and the press repaired
  // nothing.
  if (!*settled) co_return fail(err::code_error(err::server_unavailable));
  co_return *reply;
}

const std::vector<ConnectCommand>& connect_commands() {
  static const std::vector<ConnectCommand> commands = {
      {"connect_erli", "/integrations/erli/connect", {{"apiKey", "apiKey"}}, ""},
      {"connect_inpost", "/integrations/inpost/connect", {{"apiKey", "apiKey"}}, "organizationId"},
      {"connect_woocommerce",
       "/integrations/woocommerce/connect",
       {{"storeUrl", "storeUrl"}, {"consumerKey", "consumer_key"}, {"consumerSecret", "consumer_secret"}},
       "accountName"},
      {"connect_apaczka", "/integrations/apaczka/connect", {{"appId", "app_id"}, {"appSecret", "app_secret"}},
       "accountName"},
      {"connect_empikplace", "/integrations/empikplace/connect", {{"apiKey", "apiKey"}}, "shopId"},
      {"connect_prestashop", "/integrations/prestashop/connect", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}},
       "accountName"},
      {"connect_kaufland", "/integrations/kaufland/connect", {{"clientKey", "clientKey"}, {"secretKey", "secretKey"}},
       "accountName"},
      {"connect_idosell", "/integrations/idosell/connect", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}},
       "accountName"},
      {"connect_dpd",
       "/integrations/dpd/connect",
       {{"login", "login"}, {"password", "password", false}, {"masterFid", "masterFid"}},
       "accountName"},
      {"connect_dhl_ecommerce", "/integrations/dhl-ecommerce/connect",
       {{"login", "login"}, {"password", "password", false}}, "accountName"},
      {"connect_gls", "/integrations/gls/connect", {{"login", "login"}, {"password", "password", false}},
       "accountName"},
      {"connect_orlen_paczka", "/integrations/orlen-paczka/connect",
       {{"partnerId", "partnerId"}, {"partnerKey", "partnerKey"}}, "accountName"},
      // Checked and answered by rules of its own (connect_eurohermes).
      {"connect_eurohermes", kEurohermesConnectPath, {{"login", "login"}, {"password", "password", false}},
       "accountName"},
      {"connect_shoper", "", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}}, "accountName"},
      {"connect_skyshop", "", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}}, "accountName"},
  };
  return commands;
}

ServiceTask<ServerIntegration> connect_platform(VendorContext& ctx, std::string_view command, const ConnectArgs& args) {
  const ConnectCommand* spec = nullptr;
  for (const auto& c : connect_commands())
    if (c.name == command) spec = &c;
  if (!spec || spec->path.empty()) co_return fail(err::code_error(err::not_available));
  if (spec->name == "connect_eurohermes") {
    auto value = [&](std::string_view name) {
      auto it = args.required.find(std::string(name));
      return it == args.required.end() ? std::string() : it->second;
    };
    co_return co_await connect_eurohermes(ctx, value("login"), value("password"), args.optional_value, args.repair);
  }
  ConnectBody body;
  for (const auto& m : spec->members) {
    auto it = args.required.find(std::string(m.argument));
    std::string value = it == args.required.end() ? std::string() : it->second;
    body[std::string(m.member)] = m.trimmed ? trim_unicode(value) : value;
  }
  if (!spec->optional.empty()) put_optional_text_field(body, std::string(spec->optional), args.optional_value);
  auto send = [&ctx, request = ServerRequest{"POST", std::string(spec->path), body_json(body)}](
                  std::int32_t owner) -> ServiceTask<ServerIntegration> {
    ServerRequest pinned = request;
    pinned.owner = owner;
    auto reply = co_await send_server_request_expect_success(ctx, std::move(pinned));
    if (!reply) co_return fail(reply.error());
    auto read = read_connected_integration(*reply);
    if (!read) co_return fail(unusable_connect_answer(std::move(read.error())));
    co_return *read;
  };
  co_return co_await connect_once(ctx, platform_of_connect_path(spec->path), args.repair,
                                  press_digest(spec->path, body, args.repair), send);
}

ServiceTask<ServerIntegration> connect_eurohermes(VendorContext& ctx, std::string login, std::string password,
                                                  std::optional<std::string> account_name,
                                                  std::optional<std::int64_t> repair) {
  auto trimmed_login = trim_unicode(login);
  bool valid = is_acceptable_credential_text(trimmed_login, 200) && is_acceptable_credential_text(password, 16384) &&
               (!account_name || count_scalars(trim_unicode(*account_name)) <= 100);
  if (!valid) co_return fail(err::code_error(err::request_rejected));
  ConnectBody body;
  body["login"] = trimmed_login;
  body["password"] = password;
  put_optional_text_field(body, "accountName", account_name);
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  const std::int32_t started_by = **owner;
  auto send = [&ctx, started_by, request = ServerRequest{"POST", std::string(kEurohermesConnectPath), body_json(body)}](
                  std::int32_t owner) -> ServiceTask<ServerIntegration> {
    ServerRequest pinned = request;
    pinned.owner = owner;
    auto reply = co_await send_authorized_server_request(ctx, std::move(pinned));
    if (!reply) co_return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
      co_return fail(err::code_error(map_credentials_connect_error(reply->body, reply->status)));
    if (reply->status != 201)
      co_return fail(unusable_connect_answer(
          reject_integration_token_value("connect", "eurohermes: oczekiwano statusu 201")));
    auto record = read_connected_integration(reply->body);
    if (!record) co_return fail(unusable_connect_answer(std::move(record.error())));
    const auto& b = reply->body;
    bool ok = record->id > 0 && record->platform == "eurohermes" && b.contains("status") && b["status"].is_string() &&
              b["status"].get<std::string>() == "CONNECTED" && b.contains("accountName") && b["accountName"].is_string();
    if (!ok) co_return fail(unusable_connect_answer(connect_result_rejected("eurohermes")));
    auto again = co_await ctx.store->read_session_owner_id();
    if (!again) co_return fail(again.error());
    if (!*again) co_return fail(err::code_error(err::server_unauthorized));
    if (**again != started_by) co_return fail(err::code_error(err::request_rejected));
    co_return *record;
  };
  auto record = co_await connect_once(ctx, "eurohermes", repair, press_digest(kEurohermesConnectPath, body, repair), send);
  if (!record) co_return fail(record.error());
  auto saved = co_await ctx.store->save_connected_integration_account(started_by, record->id, "eurohermes",
                                                                      record->account_name);
  if (!saved) co_return fail(saved.error());
  co_return *record;
}

}  // namespace vestrano::server
