// The orders commands: the synchronisation (start, status, interval), the
// list page, the order details, the manual status change, marking an order
// as sent and the ways of shipping an order.
#include "commands/orders.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/order_details.hpp"
#include "db/repository/orders/orders_list.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/settings/orders_sync_interval.hpp"
#include "orchestrators/orders/order_details/mark_sent.hpp"
#include "orchestrators/orders/order_details/order_labels.hpp"
#include "orchestrators/orders/order_details/shipment_option_details.hpp"
#include "orchestrators/orders/order_details/shipments_refresh.hpp"
#include "orchestrators/shipping/label_refetch.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "orchestrators/orders/order_details/shipment_options.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "net/http_client.hpp"
#include "server/carrier_settings.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_client.hpp"
#include "db/hooks.hpp"
#include <fmt/format.h>
#include "core/platform_names.hpp"
#include "records/order_records.hpp"

namespace vestrano::commands {
namespace {

using db::BlockingRuntime;
using db::PoolState;
namespace repo = db::orders;

// The managed pool and the runtime of its jobs.
struct DbJobs {
  db::Db db;
  // Not owned here: this is the pointer held by the BlockingRuntime state, and the commands
  // dereference it without a check of their own.
  Runtime* runtime = nullptr;
};

// Looks up both states and stops at the first that is missing, with its error text. The commands
// call this before they read their arguments, so an unavailable database is reported ahead of a
// bad argument.
Expected<DbJobs, std::string> db_jobs(const CommandContext& ctx) {
  auto db = ctx.state<PoolState>("database");
  if (!db) return std::unexpected(db.error());
  auto runtime = ctx.state<BlockingRuntime>("database");
  if (!runtime) return std::unexpected(runtime.error());
  return DbJobs{*db, (*runtime)->runtime};
}

// Turns a finished job into the command's answer: an error passes on as its text, a value is
// written as JSON. Commands that answer null or a bare number build their outcome themselves.
template <class T>
CommandOutcome record_outcome(const db::JobResult<T>& result) {
  if (!result) return failure(result.error());
  return ok_text(json::write_text(*result));
}

// The arguments are read on the coroutine, the query runs as a job on the runtime, and the
// coroutine resumes with the page or an error text.
Task<CommandOutcome> fetch_orders_page_data_by_filters(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<records::GetOrdersParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  constexpr std::string_view tag = "orders/query";
  // A broad search reads its found orders in parts on the pool's idle
  // connections, each on a thread of the blocking pool.
  repo::FoundIdsHelpers helpers{jobs->db, [runtime = jobs->runtime](std::function<void()> part) {
                                  // Posting only queues the part and returns at once, so a part
                                  // must own, or keep alive, what it uses.
                                  boost::asio::post(runtime->blocking(), std::move(part));
                                }};
  // The job owns its pool handle, filters and helpers, because it runs apart from this coroutine's
  // own steps. The inner lambda may borrow them by reference: they live in the job's closure.
  auto job = [db = jobs->db, params = std::move(*params), helpers = std::move(helpers)] {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) {
      return repo::query_orders_page(conn, owner, params, repo::kSearchScanThreshold, &helpers);
    });
  };
  co_return record_outcome(co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job)));
}

// Waits for the whole synchronisation and answers null on success. The seller is read first and
// handed to the run, which therefore works for the one who was signed in when the command began.
Task<CommandOutcome> orders_sync(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  // Reading the session is a blocking database call, so it goes to the blocking pool and does not
  // hold up the executor that runs the coroutines.
  auto read_owner = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(read_owner));
  if (!owner) co_return failure(owner.error());
  auto ran = co_await orders::run_orders_sync(ctx.app, *owner);
  if (!ran) co_return failure(ran.error());
  co_return ok_null();
}

Task<CommandOutcome> orders_sync_status(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto state = ctx.state<orders::OrdersSyncState>("state");
  if (!state) co_return failure(state.error());
  constexpr std::string_view tag = "orders/sync-status";
  // The job takes its own copy of the state handle and dereferences it only when it runs.
  auto job = [db = jobs->db, state = *state] { return orders::load_orders_sync_status(db, *state, tag); };
  co_return record_outcome(co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job)));
}

// Answers with a bare JSON number instead of a record: an interval of 15 minutes would be sent as
// the text 15.
Task<CommandOutcome> get_orders_sync_interval(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  constexpr std::string_view tag = "orders/sync-interval/load";
  auto job = [db = jobs->db] {
    // The return type is written out because the two returns differ in type, an error and a
    // number, and the compiler could not deduce one from both.
    return db::run_owner_scoped_job(db, tag, [](db::Connection& conn, std::int32_t owner) -> Result<std::uint32_t> {
      auto interval = db::settings::load_orders_sync_interval(conn, owner);
      if (!interval) return fail(std::move(interval.error()));
      return db::settings::interval_minutes(*interval);
    });
  };
  auto minutes = co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job));
  if (!minutes) co_return failure(minutes.error());
  co_return ok_text(std::to_string(*minutes));
}

Task<CommandOutcome> set_orders_sync_interval(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto minutes = read_arg<std::int64_t>(ctx, "interval");
  if (!minutes) co_return failure(minutes.error());
  // The number is turned into an interval before any job starts, so a value that is refused never
  // reaches the database. The refusal is worded as an invalid "interval" argument of this command.
  auto interval = db::settings::interval_from_minutes(*minutes);
  if (!interval) co_return failure(invalid_args_text("interval", ctx.command, interval.error().text()));
  constexpr std::string_view tag = "orders/sync-interval/save";
  auto job = [db = jobs->db, value = *interval] {
    // The true inside the result only means that the save went through. The command drops it and
    // answers null.
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<bool> {
      if (auto saved = db::settings::save_orders_sync_interval(conn, owner, value); !saved)
        return fail(std::move(saved.error()));
      return true;
    });
  };
  auto saved = co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job));
  if (!saved) co_return failure(saved.error());
  co_return ok_null();
}

// Declared ahead because the order details command below builds its clients with these two, while
// their definitions come later in this namespace.
orders::AllegroClientFactory allegro_clients(shell::AppHandlePtr app);
orders::ErliClientFactory erli_clients(shell::AppHandlePtr app);

// The order's details with the platform flag and the label marks. Unless
// `syncShipments` is false, the shipments the order's marketplace knows are
// stored first and the labels of its marketplace parcels that have none are
// fetched; only a database failure of that refresh fails the command.
Task<CommandOutcome> get_single_order_details(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  // Three inputs, two outcomes: a missing or null value reads as an empty optional and counts as
  // true further down, so only an explicit false skips the refresh.
  auto sync_shipments = read_arg<std::optional<bool>>(ctx, "syncShipments");
  if (!sync_shipments) co_return failure(sync_shipments.error());
  constexpr std::string_view tag = "order-details/load";

  // Resolved before the session is read and before any marketplace is asked, so a missing data
  // directory ends the command with nothing fetched or stored.
  auto paths = ctx.app->paths();
  if (!paths) co_return failure(db::map_db_task_error(tag, paths.error()));
  const auto labels = paths->local_data / "shipment_labels";

  // This one seller id is used for the refresh, the label download and the final read, so all
  // three work on the same seller's data even if the session changes in between.
  auto read_owner = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(read_owner));
  if (!owner) co_return failure(owner.error());
  // A malformed id is answered as an order not found, before any marketplace call.
  const auto order_id = repo::parse_order_id_text(*order_text);
  if (!order_id) co_return failure(std::string(err::order_not_found));
  if (sync_shipments->value_or(true)) {
    // These are factories, not clients: a client is made when a factory is called with an account
    // id, so building this set opens nothing.
    const orders::MarketplaceClients marketplaces{allegro_clients(ctx.app), erli_clients(ctx.app),
                                                  orders::inpost_merchant_organizations(ctx.app)};
    // The order of steps matters: the refresh stores the shipments first, the download then looks
    // for parcels without a label, and the read at the end sees the results of both.
    auto refreshed = co_await orders::refresh_order_shipments(jobs->db, *jobs->runtime, *owner, *order_id, marketplaces);
    if (!refreshed) co_return failure(db::map_db_task_error(tag, refreshed.error()));
    // A fresh pair of factories, since this set is moved into the download. The label origin
    // starts empty and stays so when no shipping context can be built from the environment; the
    // download still goes ahead.
    orders::LabelSources sources{allegro_clients(ctx.app), erli_clients(ctx.app), std::nullopt};
    if (auto shipping = shipping::shipping_context_from_env(http::shared_platform_client()))
      sources.erli_label_origin = shipping->erli_label_origin;
    // A label that could not be fetched does not stop the command here. The file check below
    // simply finds no file for that parcel.
    co_await orders::download_missing_order_labels(jobs->db, *jobs->runtime, *owner, *order_id, labels,
                                                   std::move(sources));
  }

  // Read for the seller who asked, whoever signed in while the marketplace
  // answered; that seller's details go to nobody else.
  auto work = [text = *order_text, labels](db::Connection& conn, std::int32_t seller)
      -> Result<records::OrderDetails> {
    auto order_id = repo::parse_order_id_text(text);
    if (!order_id) return fail(err::code_error(err::order_not_found));
    auto details = repo::load_order_details(conn, seller, *order_id);
    if (!details) return fail(std::move(details.error()));
    auto platform = platforms::parse_marketplace_platform(details->channel.platform);
    // Platform text that is not recognised gives an empty optional, and the email then stays
    // unlocked.
    details->customer.emailLocked = platform && *platform == platforms::MarketplacePlatform::InpostMerchant;
    // A parcel without its file whose carrier keeps the label gets it again
    // when the label is opened or printed.
    std::vector<std::int64_t> missing;
    for (auto& parcel : details->parcels) {
      // With an error code the file check does not throw: a path that cannot be examined counts as
      // having no label.
      std::error_code ec;
      // The id must parse before it becomes part of a file name. Parcel id "42" is looked up as
      // 42.pdf in the label directory; an id that does not parse gets false without the disk being
      // touched.
      parcel.hasLabel = repo::parse_order_id_text(parcel.id) &&
                        std::filesystem::is_regular_file(labels / (parcel.id + ".pdf"), ec);
      // A parcel whose id does not parse is left out of this list although it has no label, since
      // the lookup below works with numeric ids only.
      if (auto id = repo::parse_order_id_text(parcel.id); id && !parcel.hasLabel) missing.push_back(*id);
    }
    // With nothing missing, which includes an order without parcels, the second query is skipped
    // and labelFetchable keeps its default.
    if (missing.empty()) return details;
    auto fetchable = shipping::list_refetchable_label_sources(conn, seller, missing);
    if (!fetchable) return fail(std::move(fetchable.error()));
    // If parcels 7 and 8 lack files and only 8 has a source, 8 becomes true and 7 false. An id
    // that does not parse gives an empty optional, which equals no parcel id.
    for (auto& parcel : details->parcels)
      parcel.labelFetchable = std::ranges::any_of(
          *fetchable, [&](const auto& source) { return repo::parse_order_id_text(parcel.id) == source.parcel_id; });
    return details;
  };
  // The result has two layers: the outer one fails when the job could not be carried out for this
  // seller, the inner one carries the job's own result, which record_outcome unwraps.
  auto loaded = co_await run_owner_job_for(ctx, tag, *owner, std::move(work));
  if (!loaded) co_return failure(loaded.error());
  co_return record_outcome(*loaded);
}

Task<CommandOutcome> set_order_status(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  // Decoded into the status type here, so text that names no known status is refused before the
  // database is used.
  auto status = read_arg<records::ShipmentStatus>(ctx, "status");
  if (!status) co_return failure(status.error());
  auto order_id = repo::parse_order_id_text(*order_text);
  if (!order_id) co_return failure(std::string(err::order_not_found));
  constexpr std::string_view tag = "order-details/set-status";
  auto job = [db = jobs->db, id = *order_id, value = *status] {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<bool> {
      // The owner is passed along with the order id, so the change is made in the name of the
      // signed-in seller.
      if (auto changed = repo::update_order_status_with_history(conn, owner, id, value); !changed)
        return fail(std::move(changed.error()));
      return true;
    });
  };
  auto changed = co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job));
  if (!changed) co_return failure(changed.error());
  co_return ok_null();
}

// The marketplace clients of an order's account, with the running vendor server's key road.
orders::AllegroClientFactory allegro_clients(shell::AppHandlePtr app) {
  // The vendor context is looked up at each call, not when the factory is made. A factory built
  // before the server is running can therefore succeed later, and until then it returns
  // server_unavailable. The captured handle keeps the program state reachable.
  return [app](std::int64_t account_id) -> Result<platforms::AllegroApiClient> {
    auto vendor = app ? app->state().try_get<server::VendorContext>() : nullptr;
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    return platforms::new_default_allegro_api_client(*vendor, account_id);
  };
}

orders::ErliClientFactory erli_clients(shell::AppHandlePtr app) {
  return [app](std::int64_t account_id) -> Result<erli::ErliClient> {
    auto vendor = app ? app->state().try_get<server::VendorContext>() : nullptr;
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    // The settings are read from the environment for each client, and a failure to read them is
    // returned to the caller instead of falling back to defaults.
    auto settings = server::carrier_settings_from_env();
    if (!settings) return fail(std::move(settings.error()));
    return erli::new_erli_client(*vendor, http::shared_platform_client(), settings->erli_api_url, account_id);
  };
}

// The order becomes shipped here first; the marketplace is then told, and
// its failure only costs a line.
Task<CommandOutcome> mark_as_sent(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  auto order_id = repo::parse_order_id_text(*order_text);
  if (!order_id) co_return failure(std::string(err::order_not_found));
  constexpr std::string_view tag = "order-details/mark-as-sent";
  auto job = [db = jobs->db, id = *order_id] {
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) -> Result<bool> {
      if (auto marked = repo::mark_order_shipped(conn, owner, id); !marked) return fail(std::move(marked.error()));
      return true;
    });
  };
  // Awaited before anything is sent out: if the order cannot be marked here, the command fails and
  // the marketplace hears nothing.
  auto marked = co_await db::run_local_db_task(*jobs->runtime, std::string(tag), std::move(job));
  if (!marked) co_return failure(marked.error());
  auto owner_job = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(owner_job));
  if (!owner) co_return failure(owner.error());

  auto told = co_await orders::mark_allegro_order_sent(jobs->db, *jobs->runtime, *owner, *order_id,
                                                       allegro_clients(ctx.app));
  if (!told)
    db::db_hooks().print_error_line(fmt::format("[order-details] status wysyłki zamówienia {} na platformie: {}",
                                                *order_id, told.error().full_text()));
  co_return ok_null();
}

// Follows the same pattern as the Allegro and Erli factories: the server is checked first, then
// the settings, and a client is made only when both are present.
orders::ShipxClientFactory shipx_clients(shell::AppHandlePtr app) {
  return [app](std::int64_t account_id) -> Result<inpost_shipx::ShipxClient> {
    auto vendor = app ? app->state().try_get<server::VendorContext>() : nullptr;
    if (!vendor) return fail(err::code_error(err::server_unavailable));
    auto settings = server::carrier_settings_from_env();
    if (!settings) return fail(std::move(settings.error()));
    return inpost_shipx::new_shipx_client(*vendor, http::shared_platform_client(), settings->shipx_api_url,
                                          settings->inpost_points_url, account_id);
  };
}

Task<CommandOutcome> get_order_shipment_option_details(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  // Unlike the order id, which arrives as text and is parsed, the method id must already be a JSON
  // integer.
  auto method_id = read_arg<std::int64_t>(ctx, "methodId");
  if (!method_id) co_return failure(method_id.error());
  auto order_id = repo::parse_order_id_text(*order_text);
  if (!order_id) co_return failure(std::string(err::order_not_found));
  constexpr std::string_view tag = "order-details/shipment-option-details";
  auto owner_job = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(owner_job));
  if (!owner) co_return failure(owner.error());
  // Holds every client source the load may need; which of them are called is decided there, by
  // account.
  orders::ShipmentClients clients{allegro_clients(ctx.app), erli_clients(ctx.app), shipx_clients(ctx.app),
                                  orders::inpost_merchant_organizations(ctx.app)};
  auto details = co_await orders::load_order_shipment_option_details(jobs->db, *jobs->runtime, *owner, *order_id,
                                                                     *method_id, std::move(clients));
  if (!details) co_return failure(db::map_db_task_error(tag, details.error()));
  // Loading can take a while and the session may change meanwhile, so the check comes after the
  // load and directly before the answer. Moved earlier, it would miss a change of seller during
  // the load.
  auto checked = co_await still_signed_in(ctx, tag, *owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(*details));
}

Task<CommandOutcome> get_order_shipment_options(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  auto order_id = repo::parse_order_id_text(*order_text);
  if (!order_id) co_return failure(std::string(err::order_not_found));
  constexpr std::string_view tag = "order-details/shipment-options";
  auto owner_job = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(owner_job));
  if (!owner) co_return failure(owner.error());
  // The seller id read above goes in explicitly, so the load does not depend on who is signed in
  // by the time it runs.
  auto options = co_await orders::load_order_shipment_options(jobs->db, *jobs->runtime, *owner, *order_id,
                                                              allegro_clients(ctx.app), erli_clients(ctx.app));
  if (!options) co_return failure(db::map_db_task_error(tag, options.error()));
  // The order's marketplace may have answered after another seller signed
  // in: the ways of shipping the order (the seller's accounts) go to its
  // seller only.
  auto checked = co_await still_signed_in(ctx, tag, *owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(*options));
}

}  // namespace

// The strings are the names under which the commands are called, so changing one breaks its
// callers even though the code still compiles.
void register_orders_commands(CommandRegistry& registry) {
  registry.add_task("fetch_orders_page_data_by_filters", fetch_orders_page_data_by_filters);
  registry.add_task("get_order_shipment_option_details", get_order_shipment_option_details);
  registry.add_task("get_order_shipment_options", get_order_shipment_options);
  registry.add_task("get_orders_sync_interval", get_orders_sync_interval);
  registry.add_task("get_single_order_details", get_single_order_details);
  registry.add_task("mark_as_sent", mark_as_sent);
  registry.add_task("orders_sync", orders_sync);
  registry.add_task("orders_sync_status", orders_sync_status);
  registry.add_task("set_order_status", set_order_status);
  registry.add_task("set_orders_sync_interval", set_orders_sync_interval);
}

void start_orders_sync_scheduler(shell::AppHandlePtr app) {
  // Taken before the spawn because app is moved into the coroutine there. Arguments have no fixed
  // order of evaluation, so reading the executor inside that call could meet an emptied handle.
  auto executor = app->executor();
  // Returns at once while the scheduler runs on the executor and holds its own app handle. Being
  // detached, it has no one waiting for it: an exception that leaves the coroutine is dropped and
  // ends the scheduler without a report.
  boost::asio::co_spawn(executor, orders::run_orders_sync_scheduler(std::move(app), std::chrono::seconds(30)),
                        boost::asio::detached);
}

}  // namespace vestrano::commands
