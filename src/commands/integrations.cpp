// The seller's integrations: list, authorisation links, connect, disconnect.
#include "commands/args.hpp"
#include "commands/vendor_commands.hpp"
#include "core/error_codes.hpp"
#include "server/services.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace vestrano::commands {
namespace {

using server::VendorContext;

Task<CommandOutcome> list_integrations(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto list = co_await server::fetch_server_integrations(**vendor);
  if (!list) co_return failure(list.error().text());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : *list) out.push_back(server::to_json(item));
  co_return ok_json(out);
}

Task<CommandOutcome> integration_oauth_url(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto platform = read_arg<std::string>(ctx, "platform");
  if (!platform) co_return failure(platform.error());
  auto language = read_arg<std::string>(ctx, "language");
  if (!language) co_return failure(language.error());
  auto repair = read_arg<std::optional<std::int64_t>>(ctx, "repairIntegrationId");
  if (!repair) co_return failure(repair.error());
  auto url = co_await server::integration_oauth_url(**vendor, std::move(*platform), std::move(*language), *repair);
  if (!url) co_return failure(url.error().text());
  co_return ok_json(nlohmann::json(*url));
}

Task<CommandOutcome> connect(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  const server::ConnectCommand* spec = nullptr;
  for (const auto& c : server::connect_commands())
    if (c.name == ctx.command) spec = &c;
  if (!spec) co_return failure(std::string(err::not_available));
  server::ConnectArgs args;
  for (const auto& member : spec->members) {
    auto value = read_arg<std::string>(ctx, member.argument);
    if (!value) co_return failure(value.error());
    args.required[std::string(member.argument)] = std::move(*value);
  }
  if (!spec->optional.empty()) {
    auto value = read_arg<std::optional<std::string>>(ctx, spec->optional);
    if (!value) co_return failure(value.error());
    args.optional_value = std::move(*value);
  }
  // "Połącz ponownie" names the integration it was pressed on.
  auto repair = read_arg<std::optional<std::int64_t>>(ctx, "repairIntegrationId");
  if (!repair) co_return failure(repair.error());
  args.repair = *repair;
  auto connected = co_await server::connect_platform(**vendor, ctx.command, args);
  if (!connected) co_return failure(connected.error().text());
  co_return ok_json(server::to_json(*connected));
}

// The browser repair of a platform as the screen tells it: null (none),
// {"repairIntegrationId"} while the sign-in is awaited, with "refusal" (an
// error code text) once its result was refused or it was not finished, and
// with "questionIntegrationId" while the integration it made waits for the
// seller's answer.
Task<CommandOutcome> integration_connect_state(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto platform = read_arg<std::string>(ctx, "platform");
  if (!platform) co_return failure(platform.error());
  auto state = co_await server::browser_connect_state(**vendor, std::move(*platform));
  if (!state) co_return failure(state.error().text());
  if (!*state) co_return ok_null();
  nlohmann::json out = {{"repairIntegrationId", (*state)->repair}};
  if ((*state)->refusal) out["refusal"] = *(*state)->refusal;
  if ((*state)->question) out["questionIntegrationId"] = *(*state)->question;
  co_return ok_json(out);
}

// The seller's answer to that question: "useForRow" true moves the row onto
// the new integration (the broken one goes at the vendor), false keeps the
// new one as another account.
Task<CommandOutcome> answer_integration_sign_in(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto repair = read_arg<std::int64_t>(ctx, "repairIntegrationId");
  if (!repair) co_return failure(repair.error());
  auto use = read_arg<bool>(ctx, "useForRow");
  if (!use) co_return failure(use.error());
  auto done = co_await server::answer_sign_in_question(**vendor, *repair, *use);
  if (!done) co_return failure(done.error().text());
  co_return ok_null();
}

Task<CommandOutcome> disconnect_integration(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto id = read_arg<std::int64_t>(ctx, "integrationId");
  if (!id) co_return failure(id.error());
  auto remove = read_arg<bool>(ctx, "removeOffers");
  if (!remove) co_return failure(remove.error());
  // Once the server has disconnected the integration the answer is success;
  // a local clean-up still pending is said in the answer, kept in the
  // database and finished by a later refresh of the integrations list. A
  // removal of the offers that outlives its 20-second wait answers
  // "err_local_timeout" and is rolled back; its step stays kept for that
  // refresh.
  auto done = co_await server::disconnect_integration(**vendor, *id, *remove, (*vendor)->offer_removal);
  if (!done) co_return failure(done.error().text());
  if (!done->cleanup_pending) co_return ok_null();
  co_return ok_json(nlohmann::json{{"cleanupPending", true}});
}

}  // namespace

void start_integration_connect_settling(shell::AppHandlePtr app) {
  auto vendor = app->state().try_get<VendorContext>();
  if (!vendor) return;
  boost::asio::co_spawn(
      app->executor(),
      [vendor]() -> boost::asio::awaitable<void> { co_await server::settle_connects_at_start(*vendor); },
      boost::asio::detached);
}

void register_integrations_commands(CommandRegistry& registry) {
  registry.add_task("list_integrations", list_integrations);
  registry.add_task("integration_connect_state", integration_connect_state);
  registry.add_task("answer_integration_sign_in", answer_integration_sign_in);
  registry.add_task("integration_oauth_url", integration_oauth_url);
  for (const auto& c : server::connect_commands()) registry.add_task(c.name, connect);
  registry.add_task("disconnect_integration", disconnect_integration);
}

}  // namespace vestrano::commands
