/*
 * Answers short questions of the front end: which platforms can be connected, who is signed in,
 * how the offers synchronisation stands and which offer groups it can fetch. It also passes on
 * requests to cancel a browser login or a bulk edit. The handlers are plain functions registered
 * inline, so each runs to its end without suspending. Those about the session read it through the
 * database state; the two that touch an offers run first require a signed-in owner and then act on
 * that owner's run alone.
 */
#include "commands/shell_commands.hpp"

#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "core/platform_codes.hpp"
#include "core/platform_names.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "server/auth/browser_login.hpp"

namespace vestrano::commands {
namespace {

// The platforms the front end can connect, in the order of the platform
// table (marketplaces, then courier integrations), and KSeF last.
CommandOutcome list_connectable_platforms(CommandContext&) {
  nlohmann::json codes = nlohmann::json::array();
  for (auto platform : json::enum_values<platforms::MarketplacePlatform>())
    if (platforms::connectable(platform)) codes.push_back(platforms::code(platform));
  for (auto courier : json::enum_values<platforms::CourierIntegration>())
    if (platforms::connectable(courier)) codes.push_back(platforms::code(courier));
  // Added by hand after both loops and without a connectable() test, so it is in every answer.
  codes.push_back("ksef");
  return ok_json(codes);
}

CommandOutcome cancel_browser_login(CommandContext&) {
  server::cancel_browser_login();
  return ok_null();
}

CommandOutcome get_current_user(CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return failure(database.error());
  return db::with_pooled_connection(*database, "session", [](db::Connection& conn) -> CommandOutcome {
    auto owner = db::load_current_owner_id32(conn);
    // Being signed out is a normal state and gives null, not a failure. Both an owner id and a
    // usable refresh token are needed to count as signed in.
    if (!owner || !db::session::has_usable_refresh_token(conn)) return ok_null();
    auto email = db::query_optional_row(conn, "SELECT email FROM vestrano_accounts WHERE id = ?1", {db::Param(*owner)},
                                        [](const db::Row& row) { return row.column_optional_text(0); });
    // Three layers are tested before the triple dereference: the query's result, the row and the
    // nullable column. A failed query, a missing row and a NULL all give an empty address, and the
    // user is still returned.
    std::string address = email && *email && **email ? ***email : std::string();
    bool phone_pending = db::session::phone_verification_pending(conn);
    // ordered_json keeps the keys in the order they are set; plain json would sort them by name.
    nlohmann::ordered_json user;
    user["ownerId"] = *owner;
    user["email"] = address;
    user["requiresPhoneVerification"] = phone_pending;
    return ok_json(user);
  });
}

CommandOutcome server_is_logged_in(CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return failure(database.error());
  return db::with_pooled_connection(*database, "session", [](db::Connection& conn) -> CommandOutcome {
    // Looks at the refresh token alone, while get_current_user also needs an owner id.
    return ok_json(nlohmann::json(db::session::has_usable_refresh_token(conn)));
  });
}

CommandOutcome offers_sync_status(CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return failure(database.error());
  auto owner = db::session::require_session_owner_id(*database);
  if (!owner) return failure(owner.error());
  return ok_text(json::write_text(read_offers_sync_status_for(*owner)));
}

CommandOutcome offers_bulk_edit_cancel(CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return failure(database.error());
  auto owner = db::session::require_session_owner_id(*database);
  if (!owner) return failure(owner.error());
  request_offers_bulk_edit_cancel_for(*owner);
  // The answer is null whether or not a bulk edit was running.
  return ok_null();
}

// The offer groups a synchronisation can fetch per platform (the name in any
// case). A name that is no marketplace, and a marketplace whose offers the
// program does not synchronise, are both "err_not_available".
CommandOutcome offers_sync_scopes(CommandContext& ctx) {
  auto platform = read_arg<std::string>(ctx, "platform");
  if (!platform) return failure(platform.error());
  auto parsed = platforms::parse_marketplace_platform(*platform);
  if (!parsed) return failure(std::string(err::not_available));
  using platforms::MarketplacePlatform;
  switch (*parsed) {
    case MarketplacePlatform::Allegro:
      return ok_json(nlohmann::json::array({"active", "drafts", "ended"}));
    case MarketplacePlatform::Erli:
      // An empty list is not a refusal: the platform's offers can be synchronised, but there are
      // no groups to choose from.
      return ok_json(nlohmann::json::array());
    case MarketplacePlatform::InpostMerchant:
      return ok_json(nlohmann::json::array({"active", "pendingReview", "ended"}));
    default:
      return failure(std::string(err::not_available));
  }
}

}  // namespace

// Only handlers that return without awaiting fit add_inline; one that must wait for a job or a
// carrier needs to be a Task.
void register_shell_commands(CommandRegistry& registry) {
  registry.add_inline("list_connectable_platforms", list_connectable_platforms);
  registry.add_inline("cancel_browser_login", cancel_browser_login);
  registry.add_inline("offers_sync_scopes", offers_sync_scopes);
  registry.add_inline("get_current_user", get_current_user);
  registry.add_inline("server_is_logged_in", server_is_logged_in);
  registry.add_inline("offers_sync_status", offers_sync_status);
  registry.add_inline("offers_bulk_edit_cancel", offers_bulk_edit_cancel);
}

}  // namespace vestrano::commands
