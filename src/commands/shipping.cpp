// The shipping commands: send_parcel and the sender profiles.
#include "commands/shipping.hpp"

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>
#include <boost/asio/detached.hpp>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/repository/shipping/sent_shipments.hpp"
#include "labels/label_files.hpp"
#include "orchestrators/orders/order_details/mark_sent.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "records/parcel_send.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

namespace repo = db::shipping;
// Tags under which errors are mapped, so that a failed send and a failed wait for its outcome can
// be told apart.
constexpr std::string_view kSendTag = "roruz-ivudivi/send-parcel";
constexpr std::string_view kSendOutcomeTag = "roruz-ivudivi/send-parcel/outcome";
// How long one wait for another send's outcome lasts; the page asks again after.
constexpr std::chrono::milliseconds kSendOutcomeWait{45'000};

// Calls no carrier: it only records the courier and tracking number that the user typed for the
// order. The `true` from the job carries no meaning beyond success.
Task<CommandOutcome> send_manual_parcel(const CommandContext& ctx, records::SendParcelManualParams params) {
  auto work = [params = std::move(params)](db::Connection& conn, std::int32_t owner) -> Result<bool> {
    if (auto stored = repo::record_manual_shipment(conn, owner, params.orderId, params.courier, params.trackingNumber);
        !stored)
      return fail(std::move(stored.error()));
    return true;
  };
  auto done = co_await run_owner_job(ctx, kSendTag, std::move(work));
  if (!done) co_return failure(done.error());
  if (!*done) co_return failure(done->error());
  co_return ok_text(json::write_text(records::carrier_success()));
}

// After a courier-integration send the order's marketplace learns the
// tracking number and that the order was sent (Allegro; Erli needs nothing).
shipping::MarkOrderSent mark_order_sent(db::Db db, Runtime* runtime, std::weak_ptr<shell::AppHandle> app) {
  // Captures the app handle weakly, so a send or a recovery that holds this callback does not keep
  // the program's handle alive.
  return [db, runtime, app](std::int64_t owner, std::int64_t order) {
    orders::AllegroClientFactory clients = [app](std::int64_t account_id) -> Result<platforms::AllegroApiClient> {
      // The handle is locked when a client is asked for, not when the callback is made. If the app
      // is gone by then, or has no vendor context, the factory answers err_server_unavailable.
      auto running = app.lock();
      auto vendor = running ? running->state().try_get<server::VendorContext>() : nullptr;
      if (!vendor) return fail(err::code_error(err::server_unavailable));
      return platforms::new_default_allegro_api_client(*vendor, account_id);
    };
    // The callback's signature has a 64-bit owner, while owner ids are 32-bit elsewhere in this
    // code; the cast goes back to that width.
    return orders::mark_allegro_order_sent(db, *runtime, static_cast<std::int32_t>(owner), order, std::move(clients));
  };
}

// The database, its blocking runtime and the signed-in owner of a command.
struct SignedIn {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int32_t owner = 0;
};

// Yields the first missing state's error text unchanged. The owner is read on the blocking pool
// because it is a database call.
Task<Expected<SignedIn, std::string>> signed_in(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  co_return SignedIn{db, runtime, *owner};
}

// `params` is taken by value because it travels: into the prepare job, back out as `checked`, and
// at last into the send job. The reference to ctx holds because send_parcel keeps the context in
// its frame while it awaits this.
Task<CommandOutcome> send_carrier_parcel(const CommandContext& ctx, records::SendParcelCarrierParams params,
                                         bool print, bool release_unconfirmed) {
  // 1. The signed-in owner.
  auto who = co_await signed_in(ctx);
  if (!who) co_return failure(who.error());
  const db::Db db = who->db;
  Runtime* runtime = who->runtime;
  const std::int32_t owner = who->owner;
  // 2. The label folder.
  auto paths = ctx.app->paths();
  if (!paths) co_return failure(db::map_db_task_error(kSendTag, paths.error()));
  const auto label_paths = labels::resolve_label_paths(paths->local_data);
  // 3. The platform of the sending account.
  auto platform = repo::read_sending_platform(params.channel.platform);
  if (!platform) co_return failure(std::string(err::not_available));
  auto shipping = ctx.state<shipping::ShippingContext>("shipping");
  if (!shipping) co_return failure(shipping.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());

  // 4. The sender and the order, on the blocking pool.
  auto prepare = [db, owner, params = std::move(params), platform = *platform]() mutable
      -> Result<std::pair<repo::SendParcelContext, records::SendParcelCarrierParams>> {
    auto context = repo::read_account_sender(db, owner, params, platform);
    if (!context) return fail(std::move(context.error()));
    // Gives the parameters back, and later steps must use this returned value, since the captured
    // one has been moved from.
    auto checked = repo::check_shipment_sender(std::move(params), *context, platform);
    if (!checked) return fail(std::move(checked.error()));
    return std::pair{std::move(*context), std::move(*checked)};
  };
  auto prepared = co_await run_blocking(runtime->blocking(), std::move(prepare));
  if (!prepared) co_return failure(db::map_db_task_error(kSendTag, prepared.error()));
  // References into `prepared`, which stays in the coroutine's frame until the send has ended.
  auto& [context, checked] = *prepared;

  // 5. The operation id: the same order and parcels give the same id.
  std::optional<std::int64_t> order_id;
  // Stays empty when the request names no order; the operation id then rests on the parcel ids
  // alone.
  if (checked.orderId) order_id = context.order_id;
  std::vector<std::string> parcel_ids;
  // Ids are collected in the order of the request, and that sequence is what
  // shipment_send_operation_id receives.
  for (const auto& parcel : checked.parcels) parcel_ids.push_back(parcel.id);

  // 6. The send under the journal.
  shipping::SendParcelJob job;
  job.db = db;
  job.runtime = runtime;
  job.owner = owner;
  job.account_id = context.account_id;
  job.order_id = order_id;
  job.operation_id = repo::shipment_send_operation_id(order_id, parcel_ids);
  job.platform = *platform;
  job.print = print;
  job.label_paths = label_paths;
  job.mark_order_sent = mark_order_sent(db, runtime, ctx.app);
  // Empty unless the context has an order part; it goes both to the job and to the carrier call.
  std::optional<std::string> marketplace_order;
  if (context.order_part) marketplace_order = *context.order_part;
  // The key goes into the journal row before the carrier is called; a pending
  // row that stands in the way is first settled by asking its carrier.
  job.carrier_key = shipping::new_carrier_key();
  // A copy, taken before the next statement moves marketplace_order into the carrier call; with
  // the two swapped the job would get a moved-from value.
  job.marketplace_order_id = marketplace_order;
  // Gets the same key that the job carries, so carrier_key must be set before this call is built.
  // It also reads `checked`, which is still whole here.
  job.carrier = shipping::route_carrier_send(**shipping, **vendor, *platform, context.account_id, checked,
                                             std::move(marketplace_order), job.carrier_key);
  // The resolver gets its own copy of mark_order_sent, so settling an earlier send can inform the
  // marketplace just as this send does.
  job.resolve_pending = shipping::pending_send_resolver(
      shipping::pending_send_env(**shipping, **vendor, db, runtime, owner, label_paths, job.mark_order_sent));
  job.release_unconfirmed = release_unconfirmed;
  // Moved last, because the parcel ids and the carrier call above are taken from `checked`.
  job.params = std::move(checked);
  auto send = shipping::send_parcel_with_operation_journal(std::move(job));
  auto result = co_await std::move(send);
  if (!result) co_return failure(db::map_db_task_error(kSendTag, result.error()));
  co_return ok_text(json::write_text(*result));
}

// All three arguments are read before any work starts, so a malformed one fails the command with
// nothing sent. `print` is required for a manual parcel too, though only the carrier path uses it.
Task<CommandOutcome> send_parcel(CommandContext ctx) {
  auto params = read_arg<records::SendParcelParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto print = read_arg<bool>(ctx, "print");
  if (!print) co_return failure(print.error());
  // May be left out, which counts as false: an unconfirmed send is released only when the page
  // asks for it.
  auto release = read_arg<std::optional<bool>>(ctx, "releaseUnconfirmed");
  if (!release) co_return failure(release.error());
  if (auto* manual = std::get_if<records::SendParcelManualParams>(&*params))
    co_return co_await send_manual_parcel(ctx, std::move(*manual));
  // std::get throws if the variant holds some other type. A further kind of parcel would need its
  // own branch before this line.
  co_return co_await send_carrier_parcel(ctx, std::move(std::get<records::SendParcelCarrierParams>(*params)), *print,
                                         release->value_or(false));
}

// After "err_shipment_send_running": the page waits here for the other
// send of the order to end, and shows its outcome.
Task<CommandOutcome> get_shipment_send_outcome(CommandContext ctx) {
  auto operation = read_arg<std::string>(ctx, "operationId");
  if (!operation) co_return failure(operation.error());
  auto who = co_await signed_in(ctx);
  if (!who) co_return failure(who.error());
  // Returns when the send ends or the wait runs out, whichever is first. In the second case
  // `running` tells the page to ask again.
  auto waiting = shipping::wait_for_shipment_send(who->db, who->runtime, who->owner, std::move(*operation),
                                                  kSendOutcomeWait);
  auto outcome = co_await std::move(waiting);
  if (!outcome) co_return failure(db::map_db_task_error(kSendOutcomeTag, outcome.error()));
  // The doubled braces are fmt's escapes for single ones, and the result is inserted as finished
  // JSON. A send that is still running without a result gives {"running":true,"result":null}.
  co_return ok_text(fmt::format(R"({{"running":{},"result":{}}})", outcome->running,
                                outcome->result ? json::write_text(*outcome->result) : std::string("null")));
}

Task<CommandOutcome> get_vestrano_account_senders_data(CommandContext ctx) {
  auto work = [](db::Connection& conn, std::int32_t owner) { return repo::list_senders(conn, owner); };
  auto listed = co_await run_owner_job(ctx, "roruz-ivudivi/senders/load", std::move(work));
  if (!listed) co_return failure(listed.error());
  // The work's own Result, one layer inside that of run_owner_job checked above.
  if (!*listed) co_return failure(listed->error());
  co_return ok_text(json::write_text(**listed));
}

Task<CommandOutcome> vestrano_account_sender_add(CommandContext ctx) {
  auto sender = read_arg<records::Sender>(ctx, "sender");
  if (!sender) co_return failure(sender.error());
  // The form marks these fields as required; a profile without them cannot send.
  if (auto refused = repo::sender_profile_refusal(*sender)) co_return failure(refused->text());
  auto work = [sender = std::move(*sender)](db::Connection& conn, std::int32_t owner) {
    return repo::add_sender(conn, owner, sender);
  };
  auto added = co_await run_owner_job(ctx, "roruz-ivudivi/senders/add", std::move(work));
  if (!added) co_return failure(added.error());
  if (!*added) co_return failure(added->error());
  // The answer holds what add_sender returned, unlike edit and delete, which send back only
  // success.
  co_return ok_text(json::write_text(**added));
}

Task<CommandOutcome> vestrano_account_sender_edit(CommandContext ctx) {
  auto sender = read_arg<records::Sender>(ctx, "sender");
  if (!sender) co_return failure(sender.error());
  // The same refusal as when adding, and also before the job, so an edit cannot blank a field that
  // a new profile must have.
  if (auto refused = repo::sender_profile_refusal(*sender)) co_return failure(refused->text());
  auto work = [sender = std::move(*sender)](db::Connection& conn, std::int32_t owner) -> Result<bool> {
    // The value of a successful update is dropped; the page learns only that it went through.
    if (auto changed = repo::update_sender(conn, owner, sender); !changed) return fail(std::move(changed.error()));
    return true;
  };
  auto changed = co_await run_owner_job(ctx, "roruz-ivudivi/senders/edit", std::move(work));
  co_return null_outcome(changed);
}

Task<CommandOutcome> vestrano_account_sender_delete(CommandContext ctx) {
  auto id = read_arg<std::string>(ctx, "senderId");
  if (!id) co_return failure(id.error());
  auto work = [id = std::move(*id)](db::Connection& conn, std::int32_t owner) -> Result<bool> {
    if (auto deleted = repo::delete_sender(conn, owner, id); !deleted) return fail(std::move(deleted.error()));
    return true;
  };
  auto deleted = co_await run_owner_job(ctx, "roruz-ivudivi/senders/delete", std::move(work));
  co_return null_outcome(deleted);
}

// Runs once in the background with nobody to report to, so each missing piece ends it quietly.
// Pending parcel sends are settled first, and the courier pickups follow only when that is done.
Task<void> resolve_pending_sends_at_startup(shell::AppHandlePtr app, db::Db db, Runtime* runtime) {
  auto read_owner = [db]() -> std::optional<std::int32_t> {
    auto conn = db::get_pooled_connection(db);
    // A connection that cannot be had is treated like a missing owner: the recovery does not
    // start.
    if (!conn) return std::nullopt;
    return db::load_current_owner_id32(**conn);
  };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return;
  auto shipping = app->state().try_get<shipping::ShippingContext>();
  auto vendor = app->state().try_get<server::VendorContext>();
  auto paths = app->paths();
  // All three are needed: the contexts to ask the carriers and the paths for the label folder.
  if (!shipping || !vendor || !paths) co_return;
  // mark_order_sent takes the handle as a weak pointer, so this environment does not extend the
  // app's life through it.
  auto env = shipping::pending_send_env(*shipping, *vendor, db, runtime, *owner,
                                        labels::resolve_label_paths(paths->local_data),
                                        mark_order_sent(db, runtime, app));
  co_await shipping::resolve_pending_sends(std::move(env));
  // The courier pickups whose end was not known: the pickups they made are
  // recorded, and those still running are asked about again for as long as
  // it takes, which must not hold the program's handle.
  app.reset();
  // Holds plain pointers. The local `vendor` and `shipping` still own both contexts, which is what
  // keeps them valid after the app handle has been released.
  const shipping::SeparateShipmentsEnv pickups{db, runtime, vendor.get(), shipping.get()};
  co_await shipping::settle_kept_courier_pickups(pickups, *owner);
}

}  // namespace

void start_pending_send_recovery(shell::AppHandlePtr app) {
  auto db = app->state().try_get<db::PoolState>();
  auto jobs = app->state().try_get<db::BlockingRuntime>();
  // Without a database or a runtime there is nothing to recover with, so the start goes on without
  // this work and without an error.
  if (!db || !jobs || !jobs->runtime) return;
  // Taken before the call below, because `app` is moved in one of its arguments and the order in
  // which arguments are evaluated is not fixed.
  auto executor = app->executor();
  // The coroutine owns its handle and is detached: the caller returns at once and no one awaits
  // the result.
  boost::asio::co_spawn(executor, resolve_pending_sends_at_startup(std::move(app), db, jobs->runtime),
                        boost::asio::detached);
}

// start_pending_send_recovery is no command and has no entry here; it has to be called on its own.
void register_shipping_commands(CommandRegistry& registry) {
  registry.add_task("get_shipment_send_outcome", get_shipment_send_outcome);
  registry.add_task("get_vestrano_account_senders_data", get_vestrano_account_senders_data);
  registry.add_task("send_parcel", send_parcel);
  registry.add_task("vestrano_account_sender_add", vestrano_account_sender_add);
  registry.add_task("vestrano_account_sender_delete", vestrano_account_sender_delete);
  registry.add_task("vestrano_account_sender_edit", vestrano_account_sender_edit);
}

}  // namespace vestrano::commands
