#include "commands/courier_pickups.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "db/repository/shipping/senders.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "platforms/common/platform_names.hpp"
#include "records/courier_pickups.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

namespace repo = db::shipping;
constexpr std::string_view kOrderTag = "roruz-ivudivi/courier-pickups/order";

enum class PickupPlatform { Allegro, Shipx };

// Allegro among the marketplaces and InPost among the courier integrations order pickups.
Result<PickupPlatform> pickup_platform(std::string_view name) {
  if (auto marketplace = platforms::parse_marketplace_platform(name)) {
    if (*marketplace == platforms::MarketplacePlatform::Allegro) return PickupPlatform::Allegro;
    return fail(err::code_error(err::not_available));
  }
  if (auto courier = platforms::parse_courier_integration(name)) {
    if (*courier == platforms::CourierIntegration::Inpost) return PickupPlatform::Shipx;
    return fail(err::code_error(err::not_available));
  }
  return fail(AppError::message(fmt::format("Nieobsługiwana platforma nadania: {}", name)));
}

Task<Result<std::monostate>> order_pickup(const CommandContext& ctx, records::OrderCourierPickupParams params) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return fail(AppError::message(database.error()));
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return fail(AppError::message(jobs.error()));
  auto shipping_state = ctx.state<shipping::ShippingContext>("shipping");
  if (!shipping_state) co_return fail(AppError::message(shipping_state.error()));
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return fail(AppError::message(vendor.error()));
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  auto& pool = runtime->blocking();

  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(pool, std::move(read_owner));
  if (!owner) co_return fail(AppError::message(owner.error()));
  const auto& args = params.params.value;
  if (const auto* list = std::get_if<records::PickupSelectionShipments>(&args.input.selection.value);
      list && list->shipmentIds.empty())
    co_return fail(err::code_error(err::pickup_no_shipments));
  auto platform = pickup_platform(args.channel.platform);
  if (!platform) co_return fail(std::move(platform.error()));
  auto find = [db, owner = *owner, channel = args.channel]() -> Result<std::int64_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::find_platform_account_id(**conn, owner, channel);
  };
  auto account = co_await run_blocking(pool, std::move(find));
  if (!account) co_return fail(std::move(account.error()));

  const shipping::SeparateShipmentsEnv env{db, runtime, vendor->get(), shipping_state->get()};
  auto ordered = *platform == PickupPlatform::Allegro ? shipping::order_allegro_courier_pickup(env, *account, params)
                                                      : shipping::order_shipx_courier_pickup(env, *account, params);
  auto outcome = co_await std::move(ordered);
  if (!outcome) co_return fail(std::move(outcome.error()));

  auto save = [db, owner = *owner, pickup = shipping::build_new_courier_pickup(*account, params, *outcome)]()
      -> Result<std::int64_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::save_courier_pickup(**conn, owner, pickup);
  };
  auto saved = co_await run_blocking(pool, std::move(save));
  if (!saved) {
    // Ordered at the carrier, not recorded here: say so, with the carrier's number.
    db::db_hooks().print_error_line(fmt::format("[courier-pickups] zamówiony ({}), ale niezapisany: {}",
                                                outcome->external_id.value_or("bez numeru"),
                                                saved.error().full_text()));
    if (outcome->external_id)
      co_return fail(err::code_with_detail_error(err::pickup_ordered_not_saved,
                                                 nlohmann::json{{"number", *outcome->external_id}}));
    co_return fail(err::code_error(err::pickup_ordered_not_saved_no_number));
  }
  co_return std::monostate{};
}

Task<CommandOutcome> order_courier_pickup(CommandContext ctx) {
  auto params = read_arg<records::OrderCourierPickupParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto ordered = order_pickup(ctx, std::move(*params));
  auto done = co_await std::move(ordered);
  if (!done) co_return failure(db::map_db_task_error(kOrderTag, done.error()));
  co_return ok_null();
}

Task<CommandOutcome> load_planned_courier_pickups_table(CommandContext ctx) {
  auto work = [](db::Connection& conn, std::int32_t owner) { return repo::list_scheduled_courier_pickups(conn, owner); };
  auto listed = co_await run_owner_job(ctx, "roruz-ivudivi/courier-pickups/load", std::move(work));
  if (!listed) co_return failure(listed.error());
  if (!*listed) co_return failure(listed->error());
  co_return ok_text(json::write_text(**listed));
}

}  // namespace

void register_courier_pickup_commands(CommandRegistry& registry) {
  registry.add_task("load_planned_courier_pickups_table", load_planned_courier_pickups_table);
  registry.add_task("order_courier_pickup", order_courier_pickup);
}

}  // namespace vestrano::commands
