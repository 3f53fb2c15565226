/*
 * Answers the courier pickup commands: which accounts can order a pickup, which carriers and
 * shipments wait, which slots are offered, and the ordering or releasing of a pickup. A command
 * handler reads its arguments and passes them to an inner task that returns a Result; the handler
 * then turns that into JSON text or a tagged failure. The account-bound commands start in
 * resolve_pickup_account, which finds the signed-in owner and the account and picks Allegro or
 * ShipX. Database reads run on the blocking pool, while platform calls are awaited on the
 * command's own task. The account list and the planned table need no channel and run as plain
 * owner jobs.
 */
#include "commands/courier_pickups.hpp"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "db/repository/shipping/senders.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "core/platform_names.hpp"
#include "records/courier_pickups.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

namespace repo = db::shipping;
// These tags go with a command's error into map_db_task_error; the options and shipments tags are
// also handed to still_signed_in. The two owner jobs further down carry their tags inline.
constexpr std::string_view kOrderTag = "roruz-ivudivi/courier-pickups/order";
constexpr std::string_view kDatesTag = "roruz-ivudivi/courier-pickups/dates";
constexpr std::string_view kOptionsTag = "roruz-ivudivi/courier-pickups/options";
constexpr std::string_view kShipmentsTag = "roruz-ivudivi/courier-pickups/shipments-input";
constexpr std::string_view kReleaseTag = "roruz-ivudivi/courier-pickups/release";

// Decides which family of shipping functions a command calls. Code that tests for one value treats
// the other as the remaining case, so a third value would need every such test revisited.
enum class PickupPlatform { Allegro, Shipx };

// Allegro among the marketplaces and InPost among the courier integrations order pickups.
Result<PickupPlatform> pickup_platform(std::string_view name) {
  // Marketplace names are tried before courier names. A known name that orders no pickups ends as
  // not_available, while a name neither parser knows falls through to the message that quotes it.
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

// The signed-in owner's pickup account of a channel, with what the
// platform calls need.
struct PickupAccount {
  // The fields are filled by position in resolve_pickup_account, so their order here must match
  // the braces there.
  db::Db db;
  Runtime* runtime = nullptr;
  // Built from raw pointers to the vendor and shipping contexts. It may be used only while the two
  // shared pointers below are held, so copying env alone out of this struct does not keep them
  // alive.
  shipping::SeparateShipmentsEnv env;
  std::int32_t owner = 0;
  PickupPlatform platform = PickupPlatform::Allegro;
  std::int64_t account_id = 0;
  // Today by the local calendar of the command's clock: the pickups of an
  // earlier day are over.
  std::string today = local_date(now_utc());
  // What `env` points at, for work that outlives the command.
  std::shared_ptr<server::VendorContext> vendor;
  // Moving the whole struct into another task carries this ownership along, which is what lets
  // order_pickup leave work running after it has answered.
  std::shared_ptr<shipping::ShippingContext> shipping;
};

// Checks run in a fixed order and the first failure is the answer: managed states, signed-in
// owner, empty selection, platform, then the account. So an empty shipment list on an unknown
// platform is told as pickup_no_shipments, not as an unsupported platform. Callers pass ctx by
// reference and must keep it alive until the task ends.
Task<Result<PickupAccount>> resolve_pickup_account(const CommandContext& ctx, const ShipmentChannel& channel,
                                                   const records::PickupDatesParams* selection = nullptr) {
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

  // The session is read from the database, so it goes to the blocking pool and does not hold up
  // the task's executor.
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(pool, std::move(read_owner));
  if (!owner) co_return fail(AppError::message(owner.error()));
  // Only ordering passes a selection; the other callers leave it null and skip this check. A
  // selection of another kind than a shipment list passes here whatever it holds.
  if (selection) {
    if (const auto* list = std::get_if<records::PickupSelectionShipments>(&selection->input.selection.value);
        list && list->shipmentIds.empty())
      co_return fail(err::code_error(err::pickup_no_shipments));
  }
  auto platform = pickup_platform(channel.platform);
  if (!platform) co_return fail(std::move(platform.error()));
  // The job owns copies of the owner and the channel, since it runs on another thread. The lookup
  // takes the owner as well as the channel, so the account is sought among that seller's own.
  auto find = [db, owner = *owner, channel]() -> Result<std::int64_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::find_platform_account_id(**conn, owner, channel);
  };
  auto account = co_await run_blocking(pool, std::move(find));
  if (!account) co_return fail(std::move(account.error()));
  // env gets the raw pointers while the last two values hand over the shared pointers behind them;
  // both must come from the same states.
  co_return PickupAccount{db,     runtime,   shipping::SeparateShipmentsEnv{db, runtime, vendor->get(), shipping_state->get()},
                          *owner, *platform, *account, local_date(now_utc()), *vendor, *shipping_state};
}

// What ShipX told of the account's waiting shipments goes only to the
// seller who asked: ShipX may have answered after another seller signed in,
// who is told nothing of them ("err_server_unauthorized").
Task<Status> still_asking_seller(const CommandContext& ctx, std::string_view tag, std::int32_t owner) {
  // The check is made after the ShipX answer has arrived. Made before the call, it would miss a
  // change of seller during the wait.
  auto checked = co_await still_signed_in(ctx, tag, owner);
  if (!checked) co_return fail(AppError::message(std::move(checked.error())));
  co_return Status{};
}

// The owner's kept commands asked about in the background, holding what
// their asking needs.
Task<void> keep_asking_about_kept_pickups(PickupAccount account) {
  // The account is a by-value parameter and so lives in this coroutine's frame until the settling
  // ends. Nobody awaits this task, so nothing it finds reaches the command that started it.
  co_await shipping::settle_kept_courier_pickups(account.env, account.owner, true);
}

// Resolves the account, orders on its platform and, on failure, starts the background asking.
// params is held in this frame because args, and the ordering task, refer to it across the awaits.
Task<Result<shipping::PickupOrdered>> order_pickup(const CommandContext& ctx, records::OrderCourierPickupParams params) {
  const auto& args = params.params.value;
  auto resolved = co_await resolve_pickup_account(ctx, args.channel, &args);
  if (!resolved) co_return fail(std::move(resolved.error()));
  // env, account and owner point into resolved, so resolved must stay in place until the ordering
  // has been awaited.
  const auto& env = resolved->env;
  const auto platform = resolved->platform;
  const auto* account = &resolved->account_id;
  const auto* owner = &resolved->owner;
  Result<shipping::PickupOrdered> ordered;
  if (platform == PickupPlatform::Allegro) {
    // Both branches pass the same arguments, including the day fixed when the account was
    // resolved, so an order that runs past midnight keeps the day it began with.
    auto ordering = shipping::order_and_keep_allegro_courier_pickup(env, *owner, *account, params, resolved->today);
    ordered = co_await std::move(ordering);
  } else {
    auto ordering = shipping::order_and_keep_shipx_courier_pickup(env, *owner, *account, params, resolved->today);
    ordered = co_await std::move(ordering);
  }
  // An order that failed may have left its command kept with its end unknown.
  if (!ordered && ctx.app) {
    // Moving resolved away is allowed only here, after the ordering that borrowed from it has
    // finished. Nothing below may use env, owner or account again.
    auto asking = keep_asking_about_kept_pickups(std::move(*resolved));
    // Detached, so the seller gets the failure at once and does not wait for the asking to end. It
    // runs on the app's executor because the command's own task is about to finish.
    boost::asio::co_spawn(ctx.app->executor(), std::move(asking), boost::asio::detached);
  }
  // The failure is still returned as it was; the background task does not change this answer.
  co_return ordered;
}

// The seller lets the shipments of a pickup whose end the carrier does not
// tell be ordered again.
Task<CommandOutcome> release_pending_courier_pickup(CommandContext ctx) {
  // Both arguments are read before any state or database is touched, so a malformed call costs no
  // connection.
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto ids = read_arg<std::vector<std::string>>(ctx, "shipmentIds");
  if (!ids) co_return failure(ids.error());
  // No selection is passed, so the empty-list refusal of ordering does not apply; the ids go to
  // the release as they came.
  auto resolving = resolve_pickup_account(ctx, *channel);
  auto resolved = co_await std::move(resolving);
  if (!resolved) co_return failure(db::map_db_task_error(kReleaseTag, resolved.error()));
  // The last argument is true for a ShipX account and false for an Allegro one. The kept pickups
  // are looked up by owner and account together with the ids.
  auto releasing = shipping::release_kept_courier_pickups(resolved->env, resolved->owner, resolved->account_id, *ids,
                                                         resolved->today,
                                                         resolved->platform == PickupPlatform::Shipx);
  auto released = co_await std::move(releasing);
  if (!released) co_return failure(db::map_db_task_error(kReleaseTag, released.error()));
  co_return ok_null();
}

// There are three endings: a failure, a JSON record when order_pickup gives a value, and null when
// it succeeds without one. A caller must not take null for a failure.
Task<CommandOutcome> order_courier_pickup(CommandContext ctx) {
  auto params = read_arg<records::OrderCourierPickupParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  // The task refers to ctx, which lives in this frame; it is awaited here before the frame ends.
  auto ordered = order_pickup(ctx, std::move(*params));
  auto done = co_await std::move(ordered);
  if (!done) co_return failure(db::map_db_task_error(kOrderTag, done.error()));
  // A pickup recorded earlier takes the chosen shipments: its day and window,
  // so that the screen says for when it is ordered.
  if (*done) co_return ok_text(json::write_text(records::OrderCourierPickupAnswer{**done}));
  co_return ok_null();
}

// Resolves the account and asks its platform for slots. Unlike ordering, it passes no selection to
// the resolver, so an empty shipment list is left to the platform functions.
Task<Result<std::vector<records::PickupSlot>>> pickup_dates(const CommandContext& ctx,
                                                           records::PickupDatesParams params) {
  auto resolving = resolve_pickup_account(ctx, params.channel);
  auto resolved = co_await std::move(resolving);
  if (!resolved) co_return fail(std::move(resolved.error()));
  // Only the chosen branch is evaluated, so one platform is asked. ShipX also needs the owner and
  // the day; Allegro takes the account and the params.
  auto offered = resolved->platform == PickupPlatform::Shipx
                     ? shipping::shipx_courier_pickup_dates(resolved->env, resolved->owner, resolved->account_id, params,
                                                            resolved->today)
                     : shipping::allegro_courier_pickup_dates(resolved->env, resolved->account_id, params);
  co_return co_await std::move(offered);
}

// An empty slot list is a success and is written as an empty JSON array; only an error becomes a
// failure.
Task<CommandOutcome> get_courier_pickup_service_pickup_dates(CommandContext ctx) {
  auto params = read_arg<records::PickupDatesParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto offering = pickup_dates(ctx, std::move(*params));
  auto slots = co_await std::move(offering);
  if (!slots) co_return failure(db::map_db_task_error(kDatesTag, slots.error()));
  co_return ok_text(json::write_text(*slots));
}

// One short read on a pooled connection of its own, off the command's task.
template <class Read>
Task<Result<shipping::WaitingCounts>> read_counts(const PickupAccount& account, Read read) {
  // The job takes its own copy of the database handle and the reader, and the connection is
  // fetched on the pool thread, held for the one read and given back when the job returns.
  auto job = [db = account.db, read = std::move(read)]() -> Result<shipping::WaitingCounts> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return read(**conn);
  };
  co_return co_await run_blocking(account.runtime->blocking(), std::move(job));
}

// Offers the carriers or services that have waiting shipments. Allegro is answered from database
// counts alone, while ShipX first has its held shipments taken out and its services looked up.
Task<Result<std::vector<records::PickupCarrierOption>>> pickup_options(const CommandContext& ctx,
                                                                      ShipmentChannel channel) {
  auto resolving = resolve_pickup_account(ctx, channel);
  auto account = co_await std::move(resolving);
  if (!account) co_return fail(std::move(account.error()));
  // Copied out as plain values so that the reader lambdas capture them and not the account itself.
  const auto owner = account->owner;
  const auto id = account->account_id;
  const auto today = account->today;
  if (account->platform == PickupPlatform::Allegro) {
    // today is part of the count because a pickup of an earlier day no longer holds its shipments
    // back.
    auto read = [owner, id, today](db::Connection& conn) {
      return repo::count_waiting_shipments_by_carrier(conn, owner, id, today);
    };
    auto counting = read_counts(*account, std::move(read));
    auto counts = co_await std::move(counting);
    if (!counts) co_return fail(std::move(counts.error()));
    co_return shipping::build_allegro_pickup_carrier_options(*counts);
  }
  // ShipX: the waiting shipments counted per service, without those an
  // earlier dispatch order still holds at ShipX.
  auto list = [db = account->db, owner, id, today]() -> Result<std::vector<platforms::PickupShipmentRow>> {
    // Only the list is read under this connection; it is returned before ShipX is asked, so a slow
    // answer does not tie up a pooled connection.
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::list_shipments_waiting_for_pickup(**conn, owner, id, "inpost", today);
  };
  auto reading = run_blocking(account->runtime->blocking(), std::move(list));
  auto rows = co_await std::move(reading);
  if (!rows) co_return fail(std::move(rows.error()));
  // This changes rows in place and must come before the counting, or held shipments would be
  // offered as waiting. The held ones it returns are not needed here; pickup_shipments shows them.
  auto taking_out = shipping::take_out_shipx_held_shipments(account->env, id, *rows);
  co_await std::move(taking_out);
  shipping::WaitingCounts counts;
  for (const auto& row : *rows) {
    // Services stay in the order they are first met. Rows of services A, B, A give (A, 2), (B, 1).
    // The linear search relies on there being few different services.
    auto same = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == row.service_name; });
    if (same == counts.end()) counts.emplace_back(row.service_name, 1);
    else ++same->second;
  }
  auto building = shipping::shipx_pickup_carrier_options(account->env, id, counts);
  auto options = co_await std::move(building);
  if (!options) co_return options;
  // Asked last, after every ShipX call, so that no wait lies between the check and the answer.
  auto asking = co_await still_asking_seller(ctx, kOptionsTag, owner);
  if (!asking) co_return fail(std::move(asking.error()));
  co_return options;
}

Task<CommandOutcome> get_courier_pickup_service_account_options(CommandContext ctx) {
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto listing = pickup_options(ctx, std::move(*channel));
  auto options = co_await std::move(listing);
  if (!options) co_return failure(db::map_db_task_error(kOptionsTag, options.error()));
  co_return ok_text(json::write_text(*options));
}

// Lists the shipments behind one option id. The id means different things per platform: for ShipX
// it names a service, for Allegro it is matched against the carriers waiting now.
Task<Result<records::PickupShipmentsInput>> pickup_shipments(const CommandContext& ctx, ShipmentChannel channel,
                                                             std::uint64_t service_id) {
  auto resolving = resolve_pickup_account(ctx, channel);
  auto account = co_await std::move(resolving);
  if (!account) co_return fail(std::move(account.error()));
  const auto owner = account->owner;
  const auto id = account->account_id;
  // Set for ShipX only, so the steps below use it both as the service name and as the sign of
  // which platform this is.
  std::optional<std::string_view> shipx_service;
  if (account->platform == PickupPlatform::Shipx) {
    // The bound comes before the cast to a signed number: 18446744073709551615 would turn into -1.
    // An id of 0 to 2 must still map to a service on the next lines.
    if (service_id > 2) co_return fail(err::code_error(err::not_available));
    shipx_service = shipping::shipx_pickup_service(static_cast<std::int64_t>(service_id));
    if (!shipx_service) co_return fail(err::code_error(err::not_available));
  }
  // Allegro: the carrier behind the option id, then its waiting shipments,
  // on one connection; ShipX: the "inpost" shipments of the chosen service,
  // and those of it that a dispatch order made in ShipX's panel holds.
  struct Read {
    std::vector<platforms::PickupShipmentRow> rows;
    // Filled for ShipX alone; the Allegro path leaves it empty.
    std::vector<records::HeldPickupShipment> held_outside;
  };
  auto job = [db = account->db, owner, id, service_id, shipx_service, today = account->today]() -> Result<Read> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    // Any read that fails ends the job, so a partial list is never answered.
    if (shipx_service) {
      auto rows = repo::list_shipments_waiting_for_pickup(**conn, owner, id, "inpost", today);
      if (!rows) return fail(std::move(rows.error()));
      // The query selects by carrier, so it brings every InPost service. With services A, B, A and
      // A chosen, two rows stay.
      std::erase_if(*rows, [&](const auto& row) { return row.service_name != *shipx_service; });
      for (auto& row : *rows) row.carrier = "inpost";
      auto held = repo::list_shipments_held_outside(**conn, owner, id, "inpost", *shipx_service, today);
      if (!held) return fail(std::move(held.error()));
      return Read{std::move(*rows), std::move(*held)};
    }
    // The counts are read again so that the id is resolved against what waits now.
    auto counts = repo::count_waiting_shipments_by_carrier(**conn, owner, id, today);
    if (!counts) return fail(std::move(counts.error()));
    auto carrier = shipping::find_pickup_carrier_by_option_id(*counts, service_id);
    // An id that matches no waiting carrier is not an error: the answer is an empty list, as when
    // the last shipment was taken since the options were shown.
    if (!carrier) return Read{};
    auto rows = repo::list_shipments_waiting_for_pickup(**conn, owner, id, *carrier, today);
    if (!rows) return fail(std::move(rows.error()));
    return Read{std::move(*rows), {}};
  };
  auto reading = run_blocking(account->runtime->blocking(), std::move(job));
  auto read = co_await std::move(reading);
  if (!read) co_return fail(std::move(read.error()));
  // Points into read, which must not be moved or reassigned before the rows are converted below.
  auto* rows = &read->rows;
  records::PickupShipmentsInput input;
  if (shipx_service) {
    // The shipments ShipX holds leave rows and become the start of the held list; those held
    // outside are added after them. This must precede the conversion, or a held shipment would
    // also be listed as free to order.
    auto taking_out = shipping::take_out_shipx_held_shipments(account->env, id, *rows);
    input.held.value = co_await std::move(taking_out);
    for (auto& held : read->held_outside) input.held.value.push_back(std::move(held));
  }
  for (auto& row : *rows) input.shipments.push_back(platforms::pickup_shipment_from_row(std::move(row)));
  // Allegro's list came from this owner's database rows without a platform call, so the second
  // sign-in check is for ShipX only.
  if (shipx_service) {
    auto asking = co_await still_asking_seller(ctx, kShipmentsTag, owner);
    if (!asking) co_return fail(std::move(asking.error()));
  }
  co_return input;
}

Task<CommandOutcome> get_courier_pickup_service_shipments_input(CommandContext ctx) {
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto service = read_arg<std::uint64_t>(ctx, "serviceId");
  if (!service) co_return failure(service.error());
  auto listing = pickup_shipments(ctx, std::move(*channel), *service);
  auto input = co_await std::move(listing);
  if (!input) co_return failure(db::map_db_task_error(kShipmentsTag, input.error()));
  co_return ok_text(json::write_text(*input));
}

// Lists the owner's accounts that can order pickups. The filter uses the same pickup_platform as
// the resolver, so an account offered here is not refused later for its platform.
Task<CommandOutcome> get_courier_pickup_service_account_list(CommandContext ctx) {
  auto work = [](db::Connection& conn, std::int32_t owner) -> Result<std::vector<ShipmentChannel>> {
    auto accounts = repo::list_owner_accounts(conn, owner);
    if (!accounts) return fail(std::move(accounts.error()));
    // Unknown and non-pickup platforms are simply not offered.
    std::erase_if(*accounts, [](const ShipmentChannel& c) { return !pickup_platform(c.platform).has_value(); });
    return accounts;
  };
  auto listed = co_await run_owner_job(ctx, "roruz-ivudivi/courier-pickups/accounts", std::move(work));
  // Two layers can fail: the outer one is the running of the job, the inner one the result of
  // work. The outer must be checked before the inner is opened.
  if (!listed) co_return failure(listed.error());
  if (!*listed) co_return failure(listed->error());
  co_return ok_text(json::write_text(**listed));
}

Task<CommandOutcome> load_planned_courier_pickups_table(CommandContext ctx) {
  // The same today as the waiting rule of the pickup commands: the command's clock.
  auto work = [today = local_date(now_utc())](db::Connection& conn, std::int32_t owner) {
    return repo::list_scheduled_courier_pickups(conn, owner, today);
  };
  auto listed = co_await run_owner_job(ctx, "roruz-ivudivi/courier-pickups/load", std::move(work));
  if (!listed) co_return failure(listed.error());
  if (!*listed) co_return failure(listed->error());
  co_return ok_text(json::write_text(**listed));
}

}  // namespace

// add_task ends the process when a name is not in the command catalogue, is catalogued as inline
// or is registered twice. A new command therefore needs its catalogue entry as well as a line
// here.
void register_courier_pickup_commands(CommandRegistry& registry) {
  registry.add_task("get_courier_pickup_service_account_list", get_courier_pickup_service_account_list);
  registry.add_task("get_courier_pickup_service_account_options", get_courier_pickup_service_account_options);
  registry.add_task("get_courier_pickup_service_shipments_input", get_courier_pickup_service_shipments_input);
  registry.add_task("get_courier_pickup_service_pickup_dates", get_courier_pickup_service_pickup_dates);
  registry.add_task("load_planned_courier_pickups_table", load_planned_courier_pickups_table);
  registry.add_task("order_courier_pickup", order_courier_pickup);
  registry.add_task("release_pending_courier_pickup", release_pending_courier_pickup);
}


}  // namespace vestrano::commands
