/*
 * Serves the table of separate shipments: it loads a page, refreshes the rows from the carriers
 * and cancels a shipment. Loading runs as an owner job that hands back either the page's text or a
 * signal to wait for, and repeats until it has text. The sync and cancel commands collect an Env
 * through command_env, then run their database work on the runtime's blocking pool and await
 * carrier calls outside those jobs. A cancel holds a lock for its owner and shipment from before
 * the row is read until the cancelled mark is written. Errors leave as failure outcomes, most of
 * them mapped under the command's tag.
 */
#include "commands/separate_shipments.hpp"

#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "labels/label_files.hpp"
#include "orchestrators/shipping/separate_shipment_cancel.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "core/platform_names.hpp"
#include "records/separate_shipments.hpp"
#include "records/parcel_send.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

namespace repo = db::shipping;
// Operation tags, one per command, handed to run_owner_job and map_db_task_error. run_sync takes
// its tag as a parameter because two commands share that code.
constexpr std::string_view kLoadTag = "roruz-ivudivi/separate-shipments/load";
constexpr std::string_view kSyncTag = "roruz-ivudivi/separate-shipments/sync";
constexpr std::string_view kCancelTag = "roruz-ivudivi/separate-shipments/cancel";
constexpr std::string_view kCancelParcelTag = "roruz-ivudivi/separate-shipments/cancel-parcel";
constexpr std::string_view kPickupSyncTag = "roruz-ivudivi/courier-pickups/sync";

// The cancels on their way in this process, one per shipment at a time: a
// second press waits for the first and then reads the row it left, so that a
// shipment is cancelled at its platform once, whoever presses.
std::shared_ptr<AsyncMutex> cancel_lock(std::int32_t owner, std::int64_t shipment) {
  // Guards the map only for the length of this lookup. The wait for another cancel happens later,
  // on the returned AsyncMutex, so this thread mutex is not held across a co_await.
  static std::mutex mutex;
  // Weak pointers, so the map alone keeps no lock alive: a lock lives as long as some cancel
  // command holds the pointer returned below.
  static std::map<std::pair<std::int32_t, std::int64_t>, std::weak_ptr<AsyncMutex>> locks;
  std::lock_guard guard(mutex);
  // Drops the locks whose commands have ended, so the map does not grow with each shipment ever
  // cancelled. If owner 3 cancels shipment 10 and, once that is over, shipment 11, the entry {3,
  // 10} goes here before {3, 11} is made.
  std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = locks[{owner, shipment}];
  auto held = slot.lock();
  // While a first cancel runs, slot.lock() above yields its mutex and the second caller shares it.
  // Otherwise a new one is made; `held` must own it, because the slot refers to it only weakly and
  // would expire at once.
  if (!held) slot = held = std::make_shared<AsyncMutex>();
  return held;
}

// The database, the runtime and the carriers' clients of a command.
struct Env {
  shipping::SeparateShipmentsEnv env;
  std::int32_t owner = 0;
  std::shared_ptr<server::VendorContext> vendor;  // kept alive while `env` points at them
  std::shared_ptr<shipping::ShippingContext> shipping;
};

// Collects the states in turn and stops at the first one that cannot be had, passing its error
// text on unchanged. The owner comes last because reading it is a database call, which goes to the
// blocking pool.
Task<std::expected<Env, std::string>> command_env(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  auto shipping = ctx.state<shipping::ShippingContext>("shipping");
  if (!shipping) co_return std::unexpected(shipping.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return std::unexpected(vendor.error());
  const db::Db db = *database;
  Runtime* runtime = (*jobs)->runtime;
  auto read_owner = [db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  // The two plain pointers in the inner env come from the same shared pointers that fill the last
  // two members, so an Env can be moved or copied without leaving them dangling.
  co_return Env{{db, runtime, vendor->get(), shipping->get()}, *owner, *vendor, *shipping};
}

// A signed 64-bit decimal with one optional sign; anything else names no shipment.
std::optional<std::int64_t> parse_shipment_id(std::string_view text) {
  // Skips at most one sign. Empty text and a lone "+" or "-" both leave start equal to the size
  // and are refused on the next line.
  std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t value = 0;
  // std::from_chars reads a leading minus but not a plus, so only the plus is stepped over: "+42"
  // is parsed from "42", "-7" as it stands.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  // Digits alone do not make a valid id: 9223372036854775808 is one above the largest signed
  // 64-bit value, so from_chars reports it out of range and the result is nullopt, not a clipped
  // number.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the arguments and finds the label folder once, then runs the loop below. Without `orders`
// the first round answers or fails; with it, a round may end in a wait and be followed by another.
Task<CommandOutcome> load_separate_shipments_table(CommandContext ctx) {
  auto filters = read_arg<records::SeparateShipmentsFilters>(ctx, "filters");
  if (!filters) co_return failure(filters.error());
  // Given, the tab shows the shipments of orders, one page of them.
  auto orders = read_arg<std::optional<records::OrderShipmentsPageParams>>(ctx, "orders");
  if (!orders) co_return failure(orders.error());
  auto paths = ctx.app->paths();
  if (!paths) co_return failure(db::map_db_task_error(kLoadTag, paths.error()));
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  const auto folder = labels::resolve_label_paths(paths->local_data).label_folder;
  // A first call of a search that another connection of the pool counts
  // now waits for that count here, its connection given back to the pool,
  // then asks again; past the tunings' wait it counts on its own.
  const auto wait = std::chrono::milliseconds(db::list_tunings(*database).shipments_shared_wait_ms);
  // The deadline is set once, before the loop, so that all waits share one budget. With a limit of
  // 500 ms, a first wait of 300 ms leaves at most 200 ms for a second.
  const auto waited_until = std::chrono::steady_clock::now() + wait;
  auto others = repo::OthersCount::Wait;
  // The page's text, or the signal of another connection's count to wait for.
  struct Loaded {
    std::string text;
    // Null when `text` holds the finished page. The loop tells the two cases apart by this pointer
    // alone, so a page must be returned without a signal.
    std::shared_ptr<CancelSignal> counting;
  };
  for (;;) {
    // Filters and orders are copied into the job, not moved, because a later round builds it again
    // from the same values. `others` is copied too, so each job carries the choice made at the end
    // of the round before.
    auto work = [filters = *filters, orders = *orders, folder, others](db::Connection& conn,
                                                                       std::int32_t owner) -> Result<Loaded> {
      // No platform cancels single parcels: the separate view's rows are
      // read so, an order's rows are set so below. The label folder is read
      // only for a page that is sent, not while another count is waited for.
      if (!orders) {
        const labels::LabelPresence labels(folder);
        auto text = repo::write_separate_shipments_page(conn, owner, filters,
                                                        [&](std::int64_t parcel) { return labels.has(parcel); });
        if (!text) return fail(std::move(text.error()));
        return Loaded{std::move(*text), nullptr};
      }
      auto read = repo::read_order_shipments_page(conn, owner, filters, *orders, others);
      if (!read) return fail(std::move(read.error()));
      // No page means that another connection is counting. The job ends here with that count's
      // signal, and the waiting is done outside it.
      if (!read->page) return Loaded{{}, std::move(read->counting)};
      const labels::LabelPresence labels(folder);
      for (auto& row : read->page->rows) {
        // read_order_shipments_page is not given the label folder, so hasLabel is filled in here,
        // before the page is written as JSON.
        for (auto& parcel : row.parcels) parcel.hasLabel = labels.has(parcel.parcel_id);
        row.parcelsCancellable = false;
      }
      return Loaded{json::write_text(*read->page), nullptr};
    };
    auto loaded = co_await run_owner_job(ctx, kLoadTag, std::move(work));
    // The outer layer is the result of run_owner_job, the inner one the Result of the work itself.
    // Both must be checked before the double dereference below.
    if (!loaded) co_return failure(loaded.error());
    if (!*loaded) co_return failure(loaded->error());
    auto& read = **loaded;
    if (!read.counting) co_return ok_text(std::move(read.text));
    const auto left = waited_until - std::chrono::steady_clock::now();
    bool counted = false;
    // Once the budget is spent no wait starts; `counted` stays false and the next round counts
    // here.
    if (left > std::chrono::steady_clock::duration::zero()) {
      auto waiting = wait_signal_for(read.counting, left);
      counted = co_await std::move(waiting);
    }
    // After a signal in time `others` stays Wait, so the next job asks again and may meet yet
    // another count. After a timeout it becomes CountHere and is not set back.
    if (!counted) others = repo::OthersCount::CountHere;
  }
}

// The shared body of both syncs. Without a channel `account` stays empty and the sync is started
// with no account; with one, the account is resolved first and a failure there ends the command
// before any sync. Taking ctx by reference holds because both callers keep it in their own frame
// while they await this.
Task<CommandOutcome> run_sync(const CommandContext& ctx, std::string_view tag,
                              std::optional<ShipmentChannel> channel) {
  auto env = co_await command_env(ctx);
  if (!env) co_return failure(env.error());
  std::optional<std::int64_t> account;
  if (channel) {
    auto resolve = [db = env->env.db, owner = env->owner, channel = *channel] {
      return repo::resolve_shipping_account(db, owner, channel);
    };
    auto resolved = co_await run_blocking(env->env.runtime->blocking(), std::move(resolve));
    if (!resolved) co_return failure(db::map_db_task_error(tag, resolved.error()));
    account = resolved->account_id;
  }
  auto sync = shipping::run_separate_shipments_sync(env->env, env->owner, account);
  auto failures = co_await std::move(sync);
  if (!failures) co_return failure(db::map_db_task_error(tag, failures.error()));
  // Failures that the sync returns as its value are part of a successful answer. Only an error of
  // the sync as a whole fails the command, on the line above.
  co_return ok_text(json::write_text(records::ShippingSyncSummary{std::move(*failures)}));
}

Task<CommandOutcome> sync_separate_shipments_table(CommandContext ctx) {
  co_return co_await run_sync(ctx, kSyncTag, std::nullopt);
}

Task<CommandOutcome> sync_courier_pickup_service_shipments(CommandContext ctx) {
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  // Passing a channel is what narrows the sync to the single account resolved for it.
  co_return co_await run_sync(ctx, kPickupSyncTag, std::move(*channel));
}

// The carrier's answer for the shipment, before anything is written.
Task<Result<shipping::CancelOutcome>> cancel_at_platform(const shipping::SeparateShipmentsEnv& env,
                                                         const repo::SeparateShipmentCancelInfo& info) {
  // Both carrier calls dereference info.external_id, so the caller must have checked that it is
  // set, as cancel_separate_shipment does. Marketplace names are tried before courier names.
  if (auto marketplace = platforms::parse_marketplace_platform(info.platform))
    co_return co_await shipping::cancel_separate_shipment_on_platform(env, *marketplace, info.account_id,
                                                                      *info.external_id);
  auto courier = platforms::parse_courier_integration(info.platform);
  if (!courier)
    co_return fail(AppError::message(fmt::format("Nieobsługiwana platforma nadania: {}", info.platform)));
  // A courier that is known but is not InPost gets the plain "not available" code; a name that
  // neither parser knows got the message with the name in it above.
  if (*courier != platforms::CourierIntegration::Inpost) co_return fail(err::code_error(err::not_available));
  co_return co_await shipping::cancel_shipx_separate_shipment(env, info.account_id, *info.external_id);
}

Task<CommandOutcome> cancel_separate_shipment(CommandContext ctx) {
  auto id_text = read_arg<std::string>(ctx, "shipmentId");
  if (!id_text) co_return failure(id_text.error());
  const auto id = parse_shipment_id(*id_text);
  // An id that cannot be read is answered like one that does not exist, before any database work.
  if (!id) co_return failure(std::string(err::shipment_not_found));
  auto env = co_await command_env(ctx);
  if (!env) co_return failure(env.error());
  const auto lock = cancel_lock(env->owner, *id);
  // Kept in the coroutine's frame to the end of the command, so the row read below already shows
  // what an earlier cancel wrote. `lock` is declared first and so destroyed last, which lets the
  // mutex outlive the hold on it.
  const auto held = co_await lock->lock();
  auto& pool = env->env.runtime->blocking();
  // The pooled connection belongs to this job alone, so none is held while the carrier is asked.
  auto read = [db = env->env.db, owner = env->owner, id = *id]() -> Result<repo::SeparateShipmentCancelInfo> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto info = repo::read_separate_shipment_for_cancel(**conn, owner, id);
    if (!info) return fail(std::move(info.error()));
    if (!*info) return fail(err::code_error(err::shipment_not_found));
    return std::move(**info);
  };
  auto info = co_await run_blocking(pool, std::move(read));
  if (!info) co_return failure(db::map_db_task_error(kCancelTag, info.error()));
  // Tested before `cancellable`, so that a repeated press gets success whatever that flag says by
  // now, and the carrier is not called again.
  if (info->status == db::StandaloneShipmentStatus::Cancelled) co_return ok_text(json::write_text(records::carrier_success()));
  if (!info->cancellable) co_return failure(std::string(err::shipment_not_cancellable));
  if (!info->external_id) co_return failure(std::string(err::shipment_no_external_id));

  auto cancel = cancel_at_platform(env->env, *info);
  auto outcome = co_await std::move(cancel);
  if (!outcome) co_return failure(db::map_db_task_error(kCancelTag, outcome.error()));
  // A carrier's refusal is an ok outcome that carries an error record, unlike a failed call above.
  // The row is left as it was.
  if (auto* rejected = std::get_if<shipping::CancelRejected>(&*outcome))
    co_return ok_text(json::write_text(records::carrier_error(rejected->message)));
  // Reached only when the carrier has not refused, so the stored status follows the platform's
  // answer and does not run ahead of it.
  auto mark = [db = env->env.db, owner = env->owner, id = *id]() -> Result<bool> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    if (auto marked = repo::mark_separate_shipment_cancelled(**conn, owner, id); !marked)
      return fail(std::move(marked.error()));
    return true;
  };
  auto marked = co_await run_blocking(pool, std::move(mark));
  if (!marked) co_return failure(db::map_db_task_error(kCancelTag, marked.error()));
  co_return ok_text(json::write_text(records::carrier_success()));
}

// Calls no carrier. It answers success if the parcel or its whole shipment is already cancelled,
// and otherwise an error that says why it cannot be.
Task<CommandOutcome> cancel_separate_shipment_parcel(CommandContext ctx) {
  auto id_text = read_arg<std::string>(ctx, "shipmentId");
  if (!id_text) co_return failure(id_text.error());
  auto index = read_arg<std::uint64_t>(ctx, "parcelIndex");
  if (!index) co_return failure(index.error());
  const auto id = parse_shipment_id(*id_text);
  // The index arrives unsigned and is cast to a signed 64-bit value below. Anything above
  // 9223372036854775807 would not fit, so it is refused as not found.
  if (!id || *index > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    co_return failure(std::string(err::shipment_not_found));
  auto env = co_await command_env(ctx);
  if (!env) co_return failure(env.error());
  auto check = [db = env->env.db, owner = env->owner, id = *id, index = static_cast<std::int64_t>(*index)]() -> Result<bool> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto info = repo::read_separate_shipment_for_cancel(**conn, owner, id);
    if (!info) return fail(std::move(info.error()));
    auto parcel = repo::read_separate_shipment_parcel_for_cancel(**conn, owner, id, index);
    if (!parcel) return fail(std::move(parcel.error()));
    if (!*info || !*parcel) return fail(err::code_error(err::shipment_not_found));
    if ((*parcel)->cancelled || (*info)->status == db::StandaloneShipmentStatus::Cancelled) return true;
    // From here on every path fails, and the order of the checks picks the reason: a cancellable
    // shipment without an external id gives shipment_no_external_id even if its platform is
    // unknown too.
    if (!(*info)->cancellable) return fail(err::code_error(err::shipment_not_cancellable));
    if (!(*info)->external_id) return fail(err::code_error(err::shipment_no_external_id));
    if (!platforms::parse_shipping_platform((*info)->platform))
      return fail(AppError::message(fmt::format("Nieobsługiwana platforma nadania: {}", (*info)->platform)));
    // No platform cancels a single parcel.
    return fail(err::code_error(err::shipment_not_cancellable));
  };
  auto checked = co_await run_blocking(env->env.runtime->blocking(), std::move(check));
  if (!checked) co_return failure(db::map_db_task_error(kCancelParcelTag, checked.error()));
  co_return ok_text(json::write_text(records::carrier_success()));
}

}  // namespace

// The handlers have internal linkage, so these entries are how the dispatcher reaches them; a new
// handler above needs its own entry here.
void register_separate_shipment_commands(CommandRegistry& registry) {
  registry.add_task("cancel_separate_shipment", cancel_separate_shipment);
  registry.add_task("cancel_separate_shipment_parcel", cancel_separate_shipment_parcel);
  registry.add_task("load_separate_shipments_table", load_separate_shipments_table);
  registry.add_task("sync_courier_pickup_service_shipments", sync_courier_pickup_service_shipments);
  registry.add_task("sync_separate_shipments_table", sync_separate_shipments_table);
}

}  // namespace vestrano::commands
