// The send form's option commands: the accounts that send parcels from the
// form (InPost ShipX only), the services of one account, the form of one
// service, and the courier pickup dates, which no platform offers here.
#include "commands/send_parcel_options.hpp"

#include "commands/args.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "platforms/common/shipping_capabilities.hpp"
#include "net/http_client.hpp"
#include "records/shipping_options.hpp"
#include "server/carrier_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

using db::BlockingRuntime;
using db::PoolState;

// One tag per command. shipx_client_for takes no tag and returns the raw error, so each caller
// maps it under its own.
constexpr std::string_view kAccountsTag = "roruz-ivudivi/send-parcel/accounts";
constexpr std::string_view kOptionsTag = "roruz-ivudivi/send-parcel/options";
constexpr std::string_view kDetailsTag = "roruz-ivudivi/send-parcel/details";
constexpr std::string_view kPickupDatesTag = "roruz-ivudivi/send-parcel/pickup-dates";

// What a command needs to reach the database off the coroutine. The runtime is a borrowed pointer,
// not owned here.
struct Jobs {
  db::Db db;
  Runtime* runtime = nullptr;
};

// Both lookups use the name "database" and differ by type: one yields the pool, the other the
// runtime for blocking work. The first one missing supplies the error text.
Expected<Jobs, std::string> jobs_of(const CommandContext& ctx) {
  auto db = ctx.state<PoolState>("database");
  if (!db) return std::unexpected(db.error());
  auto runtime = ctx.state<BlockingRuntime>("database");
  if (!runtime) return std::unexpected(runtime.error());
  return Jobs{*db, (*runtime)->runtime};
}

// The ShipX client of the channel's account, after the owner check and the
// account's resolution; every other platform is "err_not_available".
Task<Result<inpost_shipx::ShipxClient>> shipx_client_for(const CommandContext& ctx, const Jobs& jobs,
                                                         const ShipmentChannel& channel) {
  // Runs on the blocking pool, so it captures copies of the handle and channel. The steps go from
  // session owner to connection, platform and account, and the first failure ends the job, so
  // without a signed-in owner no account is looked up.
  auto resolve = [db = jobs.db, channel]() -> Result<std::pair<platforms::ShippingPlatform, std::int64_t>> {
    auto owner = db::session::require_session_owner_id(db);
    if (!owner) return fail(AppError::message(owner.error()));
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto platform = platforms::parse_shipping_platform(channel.platform);
    // Platform text that cannot be parsed gives the same code as a known platform other than
    // InPost below.
    if (!platform) return fail(err::code_error(err::not_available));
    // The signed-in owner is part of the lookup, not just the channel sent by the caller.
    auto id = db::shipping::find_platform_account_id(**conn, *owner, channel);
    if (!id) return fail(std::move(id.error()));
    return std::pair{*platform, *id};
  };
  auto resolved = co_await run_blocking(jobs.runtime->blocking(), std::move(resolve));
  if (!resolved) co_return fail(std::move(resolved.error()));
  // get_if yields null when the platform is not a courier integration, so the null test must
  // precede the dereference. This runs after the account lookup: a parsable but unsupported
  // platform with no account reports the lookup's error, not err_not_available.
  const auto* courier = std::get_if<platforms::CourierIntegration>(&resolved->first);
  if (!courier || *courier != platforms::CourierIntegration::Inpost) co_return fail(err::code_error(err::not_available));
  auto vendor = ctx.app->state().try_get<server::VendorContext>();
  if (!vendor) co_return fail(err::code_error(err::server_unavailable));
  // The settings are read anew for each client, and a failure goes back to the caller unchanged.
  auto settings = server::carrier_settings_from_env();
  if (!settings) co_return fail(std::move(settings.error()));
  // The client is tied to the account id found above, the second half of the resolved pair.
  co_return inpost_shipx::new_shipx_client(*vendor, http::shared_platform_client(), settings->shipx_api_url,
                                           settings->inpost_points_url, resolved->second);
}

Task<CommandOutcome> get_send_parcel_service_account_list(CommandContext ctx) {
  auto jobs = jobs_of(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto job = [db = jobs->db] {
    // The owner and connection come from run_owner_scoped_job, so the command takes no owner from
    // its arguments. The inner lambda is handed straight to that call.
    return db::run_owner_scoped_job(db, kAccountsTag,
                                    [&](db::Connection& conn, std::int32_t owner) -> Result<std::vector<ShipmentChannel>> {
                                      auto rows = db::shipping::list_owner_accounts(conn, owner);
                                      if (!rows) return fail(std::move(rows.error()));
                                      // The query loads the owner's accounts first, and the choice
                                      // of those usable in the send form is made here in memory.
                                      return platforms::filter_accounts_for_send_parcel(*rows);
                                    });
  };
  auto rows = co_await db::run_local_db_task(*jobs->runtime, std::string(kAccountsTag), std::move(job));
  // The tag was already given to the task runner, so the error is passed on without the
  // map_db_task_error step used by the other commands.
  if (!rows) co_return failure(rows.error());
  co_return ok_text(json::write_text(*rows));
}

Task<CommandOutcome> get_send_parcel_service_account_options(CommandContext ctx) {
  auto jobs = jobs_of(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  // shipx_client_for takes references and suspends. Awaiting it directly keeps ctx, jobs and
  // channel alive in this coroutine's frame until it finishes.
  auto client = co_await shipx_client_for(ctx, *jobs, *channel);
  if (!client) co_return failure(db::map_db_task_error(kOptionsTag, client.error()));
  auto groups = co_await orders::load_shipx_send_parcel_options(std::move(*client));
  if (!groups) co_return failure(db::map_db_task_error(kOptionsTag, groups.error()));
  co_return ok_text(json::write_text(*groups));
}

// Both arguments are read before any account work, so a malformed service fails without a database
// or carrier call. Only the service's id goes into the form request; the client is moved because
// it is not needed afterwards.
Task<CommandOutcome> get_send_parcel_service_account_detail_options(CommandContext ctx) {
  auto jobs = jobs_of(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto service = read_arg<records::SendParcelServiceOption>(ctx, "service");
  if (!service) co_return failure(service.error());
  auto client = co_await shipx_client_for(ctx, *jobs, *channel);
  if (!client) co_return failure(db::map_db_task_error(kDetailsTag, client.error()));
  auto form = co_await orders::load_shipx_send_parcel_form(std::move(*client), service->id);
  if (!form) co_return failure(db::map_db_task_error(kDetailsTag, form.error()));
  co_return ok_text(json::write_text(*form));
}

// Every path ends in failure. A client that cannot be built reports its own mapped error, and a
// valid InPost account gets the plain not_available code.
Task<CommandOutcome> get_send_parcel_service_courier_pickup_dates(CommandContext ctx) {
  auto jobs = jobs_of(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<records::SendParcelPickupDatesParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  // The account must exist; no platform offers pickup dates from this form.
  auto client = co_await shipx_client_for(ctx, *jobs, params->channel);
  if (!client) co_return failure(db::map_db_task_error(kPickupDatesTag, client.error()));
  co_return failure(std::string(err::not_available));
}

}  // namespace

// The handlers are local to this file, so this registration is how the dispatcher gets them. The
// strings are the names they are registered under, so renaming a function does not change its
// command.
void register_send_parcel_option_commands(CommandRegistry& registry) {
  registry.add_task("get_send_parcel_service_account_detail_options", get_send_parcel_service_account_detail_options);
  registry.add_task("get_send_parcel_service_account_list", get_send_parcel_service_account_list);
  registry.add_task("get_send_parcel_service_account_options", get_send_parcel_service_account_options);
  registry.add_task("get_send_parcel_service_courier_pickup_dates", get_send_parcel_service_courier_pickup_dates);
}

}  // namespace vestrano::commands
