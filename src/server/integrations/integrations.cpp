#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/integrations/tokens.hpp"
#include "server/services.hpp"
#include "core/unicode_text.hpp"
#include "server/text.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string text_or_empty(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}


}  // namespace

std::optional<std::string> normalize_integration_status(const Json& element) {
  auto it = element.is_object() ? element.find("status") : element.end();
  if (!element.is_object() || it == element.end() || !it->is_string()) return "CONNECTED";
  auto word = ascii_lower(trim_unicode(it->get_ref<const std::string&>()));
  if (word == "connected") return "CONNECTED";
  if (word == "disconnected") return std::nullopt;
  return "ERROR";
}

std::optional<ServerIntegration> read_integration_list_item(const Json& element) {
  auto status = normalize_integration_status(element);
  if (!status || !element.is_object()) return std::nullopt;
  auto id = element.find("id");
  std::optional<std::int64_t> value = id == element.end() ? std::nullopt : read_i64(*id);
  if (!value) return std::nullopt;
  ServerIntegration out;
  out.id = *value;
  out.platform = lower_unicode(trim_unicode(text_or_empty(element, "platform")));
  out.account_name = text_or_empty(element, "accountName");
  out.store_url = platforms::trimmed_text_member(element, "storeUrl");
  out.external_account_id = platforms::trimmed_text_member(element, "externalAccountId");
  out.status = *status;
  return out;
}

Result<ServerIntegration> read_connected_integration(const Json& reply) {
  auto id = reply.is_object() ? reply.find("integrationId") : reply.end();
  std::optional<std::int64_t> value = (!reply.is_object() || id == reply.end()) ? std::nullopt : read_i64(*id);
  if (!value) {
    report_error_line("integrations", "connect: odpowiedz bez integrationId");
    return fail(err::code_error(err::server_generic));
  }
  ServerIntegration out;
  out.id = *value;
  out.platform = lower_unicode(trim_unicode(text_or_empty(reply, "platform")));
  out.account_name = text_or_empty(reply, "accountName");
  if (auto url = reply.find("storeUrl"); url != reply.end() && url->is_string()) out.store_url = url->get<std::string>();
  out.status = normalize_integration_status(reply).value_or("ERROR");
  return out;
}

namespace {

// The server's list as it stands, not mirrored.
ServiceTask<std::vector<ServerIntegration>> read_server_integration_list(VendorContext& ctx) {
  ServerRequest request{"GET", "/integrations", std::nullopt};
  auto body = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!body) co_return fail(body.error());
  if (!body->is_array()) {
    report_error_line("integrations", "lista: odpowiedz nie jest tablica");
    co_return fail(err::code_error(err::server_generic));
  }
  std::vector<ServerIntegration> list;
  for (const auto& element : *body)
    if (auto item = read_integration_list_item(element)) list.push_back(std::move(*item));
  co_return list;
}

}  // namespace

ServiceTask<void> refuse_repeated_connection(VendorContext& ctx, const ServerIntegration& created) {
  auto list = co_await read_server_integration_list(ctx);
  // Without the list nothing can be told: the connection stands, and a later
  // mirror skips it should it repeat an account.
  if (!list) co_return Status{};
  auto repeats = [&](const ServerIntegration& other) {
    return other.id != created.id && other.platform == created.platform && other.account_name == created.account_name;
  };
  auto working = std::find_if(list->begin(), list->end(),
                              [&](const ServerIntegration& other) { return repeats(other) && other.status == "CONNECTED"; });
  if (working != list->end()) {
    // The account works under its integration: the new one would only stand
    // beside it, refused by every local mirror, so it goes again at once.
    ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", created.id),
                          nlohmann::ordered_json::object()};
    auto undone = co_await send_server_request_expect_success(ctx, std::move(request));
    if (!undone)
      report_error_line("integrations", fmt::format("integracja {} powtarza konto {}/{} (integracja {}) i nie została "
                                                    "rozłączona: {}",
                                                    created.id, created.platform, created.account_name, working->id,
                                                    undone.error().full_text()));
    co_return fail(err::code_with_detail_error(err::integration_already_connected,
                                               {{"platform", created.platform}, {"account", created.account_name}}));
  }
  // The account's listed integration is broken (in error, its authorisation
  // expired): connecting again is how the seller mends it. The new
  // integration takes its place: the broken one goes on the server, and the
  // account's row here (its orders, offers, cursors) moves to the new one.
  std::vector<std::int64_t> broken;
  for (const auto& other : *list)
    if (repeats(other)) broken.push_back(other.id);
  if (broken.empty()) co_return Status{};
  for (auto id : broken) {
    ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", id), nlohmann::ordered_json::object()};
    auto removed = co_await send_server_request_expect_success(ctx, std::move(request));
    if (removed) continue;
    // The broken one stays: the new one would stand beside it without a row
    // here, so it goes, and the seller may try again.
    ServerRequest undo{"POST", fmt::format("/integrations/{}/disconnect", created.id), nlohmann::ordered_json::object()};
    auto undone = co_await send_server_request_expect_success(ctx, std::move(undo));
    report_error_line("integrations",
                      fmt::format("integracja {} konta {}/{} w błędzie nie została rozłączona ({}); nowa integracja {} "
                                  "{}",
                                  id, created.platform, created.account_name, removed.error().full_text(), created.id,
                                  undone ? "została rozłączona" : "nie została rozłączona: " + undone.error().full_text()));
    co_return fail(removed.error());
  }
  std::erase_if(*list, [&](const ServerIntegration& other) {
    return std::find(broken.begin(), broken.end(), other.id) != broken.end();
  });
  // The mirror of the list as it stands now hands the account's row to the
  // new integration; should it not run, the next list does the same.
  auto owner = co_await ctx.store->read_session_owner_id();
  if (owner && *owner) (void)co_await ctx.store->mirror_integration_accounts(std::move(*list), **owner);
  co_return Status{};
}

ServiceTask<std::vector<ServerIntegration>> fetch_server_integrations(VendorContext& ctx) {
  auto read = co_await read_server_integration_list(ctx);
  if (!read) co_return fail(read.error());
  std::vector<ServerIntegration> list = std::move(*read);
  // The mirror of the local accounts never fails the fetch.
  auto owner = co_await ctx.store->read_session_owner_id();
  if (owner && *owner) {
    (void)co_await ctx.store->mirror_integration_accounts(list, **owner);
    co_await finish_pending_disconnect_cleanups(ctx, **owner);
  }
  co_return list;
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

ServiceTask<std::string> integration_oauth_url(VendorContext& ctx, std::string platform, std::string language) {
  auto path = oauth_start_path(platform);
  if (!path) {
    report_error_line("integrations", fmt::format("oauth: nieznana platforma {}", platform));
    co_return fail(err::code_error(err::server_generic));
  }
  ServerRequest request{"GET", *path + "?" + oauth_lang_query(language), std::nullopt};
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

AppError connect_result_rejected(std::string_view platform) {
  return reject_integration_token_value("connect", fmt::format("{}: niepoprawny wynik polaczenia", platform));
}

}  // namespace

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
    co_return co_await connect_eurohermes(ctx, value("login"), value("password"), args.optional_value);
  }
  ConnectBody body;
  for (const auto& m : spec->members) {
    auto it = args.required.find(std::string(m.argument));
    std::string value = it == args.required.end() ? std::string() : it->second;
    body[std::string(m.member)] = m.trimmed ? trim_unicode(value) : value;
  }
  if (!spec->optional.empty()) put_optional_text_field(body, std::string(spec->optional), args.optional_value);
  ServerRequest request{"POST", std::string(spec->path), body_json(body)};
  auto reply = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  auto record = read_connected_integration(*reply);
  if (!record) co_return fail(record.error());
  auto repeated = co_await refuse_repeated_connection(ctx, *record);
  if (!repeated) co_return fail(repeated.error());
  co_return *record;
}

ServiceTask<ServerIntegration> connect_eurohermes(VendorContext& ctx, std::string login, std::string password,
                                                  std::optional<std::string> account_name) {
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
  ServerRequest request{"POST", std::string(kEurohermesConnectPath), body_json(body)};
  auto reply = co_await send_authorized_server_request(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  if (reply->status < 200 || reply->status > 299)
    co_return fail(err::code_error(map_credentials_connect_error(reply->body, reply->status)));
  if (reply->status != 201)
    co_return fail(reject_integration_token_value("connect", "eurohermes: oczekiwano statusu 201"));
  auto record = read_connected_integration(reply->body);
  if (!record) co_return fail(record.error());
  const auto& b = reply->body;
  bool ok = record->id > 0 && record->platform == "eurohermes" && b.contains("status") && b["status"].is_string() &&
            b["status"].get<std::string>() == "CONNECTED" && b.contains("accountName") && b["accountName"].is_string();
  if (!ok) co_return fail(connect_result_rejected("eurohermes"));
  auto again = co_await ctx.store->read_session_owner_id();
  if (!again) co_return fail(again.error());
  if (!*again) co_return fail(err::code_error(err::server_unauthorized));
  if (**again != started_by) co_return fail(err::code_error(err::request_rejected));
  auto repeated = co_await refuse_repeated_connection(ctx, *record);
  if (!repeated) co_return fail(repeated.error());
  auto saved = co_await ctx.store->save_connected_integration_account(started_by, record->id, "eurohermes",
                                                                      record->account_name);
  if (!saved) co_return fail(saved.error());
  co_return *record;
}

namespace {

bool is_local_timeout(const AppError& error) { return error.text() == err::local_timeout; }

// The step is done: the kept clean-up forgets it. A failure leaves the step
// kept, and a later refresh repeats it, which changes nothing more.
boost::asio::awaitable<void> settle_step(VendorContext& ctx, const PendingDisconnectCleanup& cleanup,
                                         DisconnectStep step) {
  auto settled = co_await ctx.store->settle_disconnect_cleanup(cleanup.owner, cleanup.integration_id, step);
  if (!settled)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {}: {}", cleanup.integration_id,
                                                  settled.error().full_text()));
}

// One attempt at the local clean-up; what is still to do is returned, and
// stays kept in the database. `timed_out` tells that the removal of the
// offers outlived its wait (then nothing of it holds and its step stays kept).
boost::asio::awaitable<PendingDisconnectCleanup> run_disconnect_cleanup(VendorContext& ctx,
                                                                        PendingDisconnectCleanup cleanup,
                                                                        const OfferRemoval& removal,
                                                                        std::optional<AppError>* timed_out = nullptr) {
  if (cleanup.mark_rows) {
    auto marked = co_await ctx.store->mark_integration_disconnected(cleanup.owner, cleanup.integration_id);
    if (marked) {
      cleanup.mark_rows = false;
      co_await settle_step(ctx, cleanup, DisconnectStep::MarkRows);
    } else {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, konta lokalne nie zostały "
                                                    "oznaczone ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                    cleanup.integration_id, marked.error().full_text()));
    }
  }
  if (cleanup.remove_offers) {
    if (!removal) {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, usuwanie jej ofert jest "
                                                    "jeszcze niedostępne; zostanie dokończone później",
                                                    cleanup.integration_id));
    } else {
      auto removed = co_await removal(cleanup.owner, cleanup.integration_id);
      if (removed) {
        cleanup.remove_offers = false;
        co_await settle_step(ctx, cleanup, DisconnectStep::RemoveOffers);
      } else if (is_local_timeout(removed.error()) && timed_out) {
        *timed_out = removed.error();
      } else {
        report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, jej oferty nie zostały "
                                                      "usunięte ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                      cleanup.integration_id, removed.error().full_text()));
      }
    }
  }
  co_return cleanup;
}

}  // namespace

ServiceTask<DisconnectOutcome> disconnect_integration(VendorContext& ctx, std::int64_t integration_id,
                                                      bool remove_offers, const OfferRemoval& removal) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", integration_id), nlohmann::ordered_json::object()};
  auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!sent) co_return fail(sent.error());
  // From here on the integration is gone on the server: a local step that
  // fails must not tell the seller that the platform is still connected. The
  // clean-up is kept before its steps run, so that a failure or a restart
  // halfway leaves it to the next refresh of the integrations list.
  PendingDisconnectCleanup cleanup{**owner, integration_id, true, remove_offers};
  if (auto kept = co_await ctx.store->keep_disconnect_cleanup(cleanup); !kept)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {} nie zostały zapisane: {}",
                                                  integration_id, kept.error().full_text()));
  std::optional<AppError> timed_out;
  auto left = co_await run_disconnect_cleanup(ctx, cleanup, removal, &timed_out);
  // A removal that outlived its wait is rolled back and its step stays kept
  // for the next refresh; the seller is told that it did not finish in time.
  if (timed_out) co_return fail(std::move(*timed_out));
  if (!left.mark_rows && !left.remove_offers) co_return DisconnectOutcome{};
  co_return DisconnectOutcome{.cleanup_pending = true};
}

boost::asio::awaitable<void> finish_pending_disconnect_cleanups(VendorContext& ctx, std::int32_t owner) {
  auto kept = co_await ctx.store->load_disconnect_cleanups(owner);
  if (!kept) {
    report_error_line("integrations", "porządki po rozłączeniu integracji: " + kept.error().full_text());
    co_return;
  }
  for (const auto& cleanup : *kept) {
    // Until the offers area wires the removal there is nothing to try again
    // (and nothing new to report at every refresh).
    if (!cleanup.mark_rows && !ctx.offer_removal) continue;
    (void)co_await run_disconnect_cleanup(ctx, cleanup, ctx.offer_removal);  // what fails stays kept
  }
}

}  // namespace vestrano::server
