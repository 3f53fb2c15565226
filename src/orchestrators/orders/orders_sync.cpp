#include "orchestrators/orders/orders_sync.hpp"

#include <algorithm>
#include <deque>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "shell/owner_events.hpp"
#include "core/error_codes.hpp"
#include "core/finished_queue.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/fallback_images.hpp"
#include "db/repository/settings/orders_sync_interval.hpp"
#include "db/repository/warehouse/warehouse_stock_jobs.hpp"
#include "core/platform_names.hpp"
#include "server/services.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orders {

namespace {

constexpr std::string_view kProgressEvent = "orders-sync-progress";
constexpr std::string_view kEndEvent = "orders-sync-end";
constexpr std::string_view kErrorEvent = "orders-sync-error";
constexpr std::string_view kFetching = "orders.syncProgress.status.fetching";
constexpr std::string_view kSaving = "orders.syncProgress.status.saving";
constexpr std::string_view kRunTag = "orders/sync";

using db::print_line;

std::string account_label(const OrdersSyncAccount& account) {
  return account.platform + " / " + account.account;
}

// The outcome of one account's task, as the run collects it.
struct AccountOutcome {
  std::size_t index = 0;
  std::optional<Result<OrdersSyncBatch>> result;  // none: the task broke
  std::string broken;
};

using Collector = FinishedQueue<AccountOutcome>;

std::string error_with_causes(const AppError& error) { return error.full_text(); }

}  // namespace

void OrderSources::add(std::string platform, std::shared_ptr<PlatformOrderSource> source) {
  std::lock_guard lock(mutex_);
  sources_[std::move(platform)] = std::move(source);
}

std::shared_ptr<PlatformOrderSource> OrderSources::find(const std::string& platform) const {
  std::lock_guard lock(mutex_);
  auto it = sources_.find(platform);
  return it == sources_.end() ? nullptr : it->second;
}

Task<Result<std::vector<std::string>>> read_account_order_ids(const AccountContext& context, AccountOrderIdsRead read,
                                                              std::string_view lost_job) {
  if (!context.runtime) co_return fail(AppError::fixed(lost_job));
  auto job = [db = context.db, read = std::move(read)]() -> Result<std::vector<std::string>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return read(**conn);
  };
  std::optional<Result<std::vector<std::string>>> done;
  try {
    done = co_await run_blocking(context.runtime->blocking(), std::move(job));
  } catch (const std::exception&) {
  }
  if (!done) co_return fail(AppError::fixed(lost_job));
  co_return std::move(*done);
}

Task<Result<std::map<std::string, std::string>>> PlatformOrderSource::fetch_offer_pictures(
    const OrdersSyncAccount&, const AccountContext&, const std::vector<std::string>&) {
  co_return fail(err::code_error(err::not_available));
}

namespace {

// A database step of the pictures on a pooled connection; a job that ends
// without a result is "zadanie bazy synchronizacji zamówień".
template <class T>
Task<Result<T>> run_picture_job(const AccountContext& context, std::function<Result<T>(db::Connection&)> work) {
  constexpr std::string_view kLostJob = "zadanie bazy synchronizacji zamówień";
  if (!context.runtime) co_return fail(AppError::fixed(kLostJob));
  auto job = [db = context.db, work = std::move(work)]() -> Result<T> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return work(**conn);
  };
  std::optional<Result<T>> done;
  try {
    done = co_await run_blocking(context.runtime->blocking(), std::move(job));
  } catch (const std::exception&) {
  }
  if (!done) co_return fail(AppError::fixed(kLostJob));
  co_return std::move(*done);
}

}  // namespace

Task<void> store_fallback_order_pictures(PlatformOrderSource& source, const OrdersSyncAccount& account,
                                         const AccountContext& context, const OrdersSyncBatch& batch) {
  std::set<std::string> wanted;  // sorted, each offer once
  for (const auto& order : batch.orders)
    for (const auto& item : order.items)
      if ((!item.img_url || item.img_url->empty()) && !item.offer_id.empty()) wanted.insert(item.offer_id);
  if (wanted.empty()) co_return;

  std::vector<std::string> ids(wanted.begin(), wanted.end());
  const std::int64_t owner = context.owner;
  const std::int64_t account_id = context.account_id;
  // g++ 12: values named before co_await, never temporaries inside it.
  std::function<Result<std::set<std::string>>(db::Connection&)> check = [ids, owner, account_id](db::Connection& conn) {
    return db::orders::check_order_item_image_known(conn, owner, account_id, ids);
  };
  auto known = co_await run_picture_job(context, std::move(check));
  if (!known) {
    print_line(fmt::format("[orders-sync] konto {}: odczyt zdjęć ofert: {}", account.id, known.error().full_text()));
    co_return;
  }
  std::erase_if(ids, [&](const std::string& id) { return known->contains(id); });
  if (ids.empty()) co_return;

  auto pictures = co_await source.fetch_offer_pictures(account, context, ids);
  if (!pictures) {
    // A marketplace that cannot give pictures is no news worth a line.
    if (pictures.error().text() != err::not_available)
      print_line(fmt::format("[orders-sync] konto {}: pobranie zdjęć pozycji: {}", account.id,
                             pictures.error().full_text()));
    co_return;
  }
  if (pictures->empty()) co_return;
  auto map = std::move(*pictures);
  std::function<Result<bool>(db::Connection&)> save = [map, owner, account_id](db::Connection& conn) -> Result<bool> {
    auto done = db::orders::save_fallback_order_images(conn, owner, account_id, map);
    if (!done) return fail(std::move(done.error()));
    return true;
  };
  auto saved = co_await run_picture_job(context, std::move(save));
  if (!saved)
    print_line(fmt::format("[orders-sync] konto {}: zapis zdjęć pozycji: {}", account.id, saved.error().full_text()));
}

Task<Result<OrdersSyncBatch>> sync_account_orders(const SyncEnvironment& env, const OrdersSyncAccount& account,
                                                  std::int64_t owner) {
  auto platform = platforms::parse_marketplace_platform(account.platform);
  if (!platform) co_return fail(std::move(platform.error()));
  auto source = env.sources ? env.sources->find(account.platform) : nullptr;
  // No fetch and mapping for this marketplace in this version: a clear
  // failure of this account, never an empty success.
  if (!source) co_return fail(err::code_error(err::not_available));
  AccountContext context{env.db, account.id, owner, env.runtime};
  auto batch = co_await source->fetch(account, context);
  if (batch) co_await store_fallback_order_pictures(*source, account, context, *batch);
  co_return batch;
}

records::OrdersSyncFailure build_account_sync_failure(const OrdersSyncAccount& account, const AppError& error) {
  const std::string label = account_label(account);
  print_line(fmt::format("[orders-sync] {}: {}", label, error_with_causes(error)));
  for (const auto& layer : error.layers()) {
    if (layer.text == err::integration_token || layer.text == err::integration_reconnect ||
        layer.text == err::integration_unknown_account)
      return {label, records::SyncFailureKind::Disconnected, layer.text, {}};
  }
  std::string message = error.is_message() && error.layers().size() == 1 ? error.text()
                                                                          : std::string(err::server_generic);
  return {label, records::SyncFailureKind::Error, std::move(message), {}};
}

Task<Result<records::OrdersSyncSummary>> sync_orders(const SyncEnvironment& env, std::int64_t owner,
                                                     ProgressReport progress) {
  auto& pool = env.runtime->blocking();
  std::vector<OrdersSyncAccount> rows;
  try {
    auto load = [db = env.db, owner]() -> Result<std::vector<OrdersSyncAccount>> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return db::orders::load_accounts_for_orders_sync(**conn, owner);
    };
    auto loaded = co_await run_blocking(pool, std::move(load));
    if (!loaded) co_return fail(std::move(loaded.error()));
    rows = std::move(*loaded);
  } catch (const std::exception& e) {
    co_return fail(AppError::failure(ErrorKind::Join, e.what())
                       .context("zadanie bazy synchronizacji zamówień", TextOrigin::Fixed));
  }
  // Only marketplace accounts take part; carrier accounts are left alone.
  std::erase_if(rows, [](const OrdersSyncAccount& row) { return !platforms::parse_marketplace_platform(row.platform); });

  const std::uint64_t total = rows.size();
  // g++ 12: a temporary inside a co_await expression is destroyed twice;
  // every reported value is named first.
  records::SyncProgress started{0, total, {}, std::string(kFetching)};
  co_await progress(started);

  auto collector = std::make_shared<Collector>();
  auto executor = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto task = [env, row = rows[i], owner, i, collector]() -> Task<void> {
      AccountOutcome outcome;
      outcome.index = i;
      try {
        outcome.result = co_await sync_account_orders(env, row, owner);
      } catch (const std::exception& e) {
        outcome.broken = e.what();
      } catch (...) {
        outcome.broken = "nieznany wyjątek";
      }
      collector->push(std::move(outcome));
    };
    asio::co_spawn(executor, std::move(task), asio::detached);
  }

  std::vector<std::pair<std::int64_t, SyncedOrder>> to_save;
  std::vector<db::orders::OrdersSyncCursorUpdate> cursors;
  std::vector<db::orders::SyncedOrderFailure> not_saved;
  std::map<std::int64_t, std::string> labels_by_account;
  std::vector<records::OrdersSyncFailure> failures;
  for (std::uint64_t finished = 0; finished < total;) {
    auto outcome = co_await next_finished(collector);
    ++finished;
    const auto& row = rows[outcome.index];
    const std::string label = account_label(row);
    if (!outcome.result) {
      print_line(fmt::format("[orders-sync] zadanie konta {} padło: {}", label, outcome.broken));
      failures.push_back({label, records::SyncFailureKind::Error, std::string(err::server_generic), {}});
    } else if (!*outcome.result) {
      failures.push_back(build_account_sync_failure(row, outcome.result->error()));
    } else {
      auto& batch = **outcome.result;
      labels_by_account[row.id] = label;
      for (auto& order : batch.orders) to_save.emplace_back(row.id, std::move(order));
      if (batch.skipped.empty()) {
        cursors.push_back({row.id, batch.next_cursor});
      } else {
        // The cursor stays, so that the next run fetches the skipped orders again.
        for (auto& skipped : batch.skipped) not_saved.push_back({skipped.external_id, skipped.message, row.id});
      }
    }
    records::SyncProgress fetched{finished, total, label, std::string(kFetching)};
    co_await progress(fetched);
  }

  records::SyncProgress saving{total, total, {}, std::string(kSaving)};
  co_await progress(saving);

  records::OrdersSyncSummary summary;
  if (!to_save.empty() || !cursors.empty()) {
    try {
      auto save = [db = env.db, owner, &to_save, &cursors]() -> Result<db::orders::SyncedOrdersSaveResult> {
        auto conn = db::get_pooled_connection(db);
        if (!conn) return fail(std::move(conn.error()));
        return db::orders::upsert_synced_orders(**conn, owner, to_save, cursors);
      };
      auto saved = co_await run_blocking(pool, std::move(save));
      if (!saved) co_return fail(std::move(saved.error()));
      summary.added = saved->inserted;
      summary.updated = saved->updated;
      for (auto& failed : saved->failed) not_saved.push_back(std::move(failed));
    } catch (const std::exception& e) {
      co_return fail(AppError::failure(ErrorKind::Join, e.what())
                         .context("zadanie bazy synchronizacji zamówień", TextOrigin::Fixed));
    }
  }
  summary.syncedAccounts = labels_by_account.size();

  // One "err_orders_not_saved" entry per account, accounts by id, the
  // mapping's skipped orders before the save's failed ones.
  std::map<std::int64_t, std::vector<std::string>> unsaved;
  for (const auto& entry : not_saved) unsaved[entry.account_id].push_back(entry.external_id);
  for (auto& [account_id, ids] : unsaved) {
    auto label = labels_by_account.contains(account_id) ? labels_by_account[account_id] : std::to_string(account_id);
    records::OrdersSyncFailure failure{std::move(label), records::SyncFailureKind::Error, std::string(err::orders_not_saved), {}};
    static_cast<std::vector<std::string>&>(failure.orders) = std::move(ids);
    failures.push_back(std::move(failure));
  }
  std::stable_sort(failures.begin(), failures.end(),
                   [](const auto& a, const auto& b) { return a.account < b.account; });
  summary.failures = std::move(failures);
  co_return summary;
}

namespace {

constexpr std::string_view kWarehouseInitTag = "warehouse/stock-sync/initialize";

// The warehouse's initialise step on the blocking pool: the checkpoint when
// the owner's stock sync mode is on, nothing when it is off.
Task<Status> prepare_warehouse_stock(asio::thread_pool& pool, db::Db db, std::int64_t owner) {
  auto narrow = db::narrow_owner_id(owner);
  if (!narrow) co_return fail(AppError::fixed(err::server_unauthorized));
  std::optional<Status> done;
  std::string broken;
  try {
    auto job = [db, owner = *narrow] { return db::warehouse::order_stock_checkpoint_job(db, owner); };
    auto value = co_await run_blocking(pool, std::move(job));
    done.emplace(std::move(value));
  } catch (const std::exception& e) {
    broken = e.what();
  } catch (...) {
    broken = "zadanie przerwane";
  }
  if (!done) co_return fail(AppError::failure(ErrorKind::Join, broken).context("inicjalizacja synchronizacji magazynu"));
  co_return std::move(*done);
}

}  // namespace

Task<Expected<void, std::string>> run_orders_sync(shell::AppHandlePtr app, std::int64_t owner) {
  auto db = app->state().try_get<db::PoolState>();
  auto state = app->state().try_get<OrdersSyncState>();
  auto runtime = app->state().try_get<db::BlockingRuntime>();
  if (!db || !state || !runtime || !runtime->runtime)
    co_return std::unexpected(std::string("state not managed for the orders synchronisation"));
  auto guard = try_mark_orders_sync_running(state, owner);
  if (!guard) co_return std::unexpected(std::string(err::local_busy));
  const std::uint64_t operation = shell::next_operation_id();
  auto& pool = runtime->runtime->blocking();

  // The order stock checkpoint must exist before new orders are saved, or
  // the ledger would take them as older than the switch-on and skip them.
  if (auto prepared = co_await prepare_warehouse_stock(pool, db, owner); !prepared) {
    std::string text = db::map_db_task_error(kWarehouseInitTag, prepared.error());
    auto emit = [app, owner, operation, text] { shell::emit_error_event_for_owner(*app, owner, operation, kErrorEvent, text); };
    co_await run_blocking(pool, std::move(emit));
    guard->release();
    co_return std::unexpected(std::move(text));
  }

  // The accounts connected or removed on the vendor server become current
  // before the run reads them; a failure only costs a line.
  if (auto vendor = app->state().try_get<server::VendorContext>()) {
    auto refreshed = co_await server::fetch_server_integrations(*vendor);
    if (!refreshed)
      print_line(fmt::format("[{}] odświeżenie kont przed synchronizacją: {}", kRunTag, refreshed.error().text()));
  }

  SyncEnvironment env{db, runtime->runtime, app->state().try_get<OrderSources>()};
  ProgressReport report = [app, state, owner, operation, &pool](const records::SyncProgress& p) -> Task<void> {
    store_orders_sync_progress(*state, owner, p);
    auto emit = [app, owner, operation, p] { shell::emit_for_owner(*app, owner, operation, kProgressEvent, p); };
    co_await run_blocking(pool, std::move(emit));
  };

  std::optional<Result<records::OrdersSyncSummary>> result;
  std::string broken;
  try {
    result = co_await sync_orders(env, owner, report);
  } catch (const std::exception& e) {
    broken = e.what();
  }

  if (result && *result) {
    auto summary = std::move(**result);
    auto emit = [app, owner, operation, summary = std::move(summary)] {
      shell::emit_for_owner(*app, owner, operation, kEndEvent, summary);
    };
    co_await run_blocking(pool, std::move(emit));
    guard->release();
    if (auto follow = app->state().try_get<OrdersSyncFollowUp>(); follow && follow->after_success)
      follow->after_success(app, owner);
    co_return Expected<void, std::string>();
  }
  std::string text = result ? db::map_db_task_error(kRunTag, result->error()) : db::report_db_error_join(kRunTag, broken);
  auto emit = [app, owner, operation, text] { shell::emit_error_event_for_owner(*app, owner, operation, kErrorEvent, text); };
  co_await run_blocking(pool, std::move(emit));
  guard->release();
  co_return std::unexpected(std::move(text));
}

db::JobResult<records::OrdersSyncStatus> load_orders_sync_status(const db::Db& db,
                                                                             OrdersSyncState& state,
                                                                             std::string_view tag) {
  auto conn = db::get_pooled_connection(db);
  if (!conn) return std::unexpected(db::report_pool_timeout(tag, conn.error()));
  auto owner = db::load_current_owner_id32(**conn);
  if (!owner) return std::unexpected(std::string(err::server_unauthorized));
  auto progress = read_orders_sync_progress(state, *owner);
  auto last = db::orders::read_last_orders_sync_time(**conn, *owner);
  if (!last) return std::unexpected(db::map_db_task_error(tag, last.error()));
  return records::OrdersSyncStatus{progress.running, std::move(progress.progress), std::move(*last)};
}

namespace {

struct Schedule {
  std::int64_t owner = 0;
  db::settings::OrdersSyncInterval interval = db::settings::OrdersSyncInterval::Minutes10;
};

Result<std::optional<Schedule>> read_orders_sync_schedule(const db::Db& db) {
  auto conn = db::get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  auto owner = db::load_current_owner_id32(**conn);
  if (!owner) return std::optional<Schedule>();
  auto interval = db::settings::load_orders_sync_interval(**conn, *owner);
  if (!interval) return fail(std::move(interval.error()));
  return std::optional<Schedule>(Schedule{*owner, *interval});
}

}  // namespace

Task<void> run_orders_sync_scheduler(shell::AppHandlePtr app, std::chrono::steady_clock::duration period) {
  using Clock = std::chrono::steady_clock;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  auto next = Clock::now();
  for (;;) {
    timer.expires_at(next);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;  // the runtime stops
    // A late tick is taken at once; missed ticks are not made up.
    const auto now = Clock::now();
    next = std::max(next, now) + period;

    auto db = app->state().try_get<db::PoolState>();
    auto state = app->state().try_get<OrdersSyncState>();
    auto runtime = app->state().try_get<db::BlockingRuntime>();
    if (!db || !state || !runtime || !runtime->runtime) continue;

    std::optional<Result<std::optional<Schedule>>> read;
    std::string failure;
    try {
      auto job = [db] { return read_orders_sync_schedule(db); };
      auto done = co_await run_blocking_for(runtime->runtime->blocking(), std::chrono::seconds(20), std::move(job));
      if (!done) failure = "odczyt ustawień przekroczył limit czasu";
      else read = std::move(*done);
    } catch (const std::exception& e) {
      failure = std::string("zadanie odczytu ustawień padło: ") + e.what();
    }
    if (read && !*read) failure = read->error().full_text();
    if (!failure.empty()) {
      print_line("[orders-sync] harmonogram: " + failure);
      continue;
    }
    if (!**read) continue;  // nobody signed in
    const Schedule schedule = ***read;
    auto check = check_orders_sync_baseline(*state, schedule.owner, Clock::now());
    const auto minutes = db::settings::interval_minutes(schedule.interval);
    if (minutes == 0) continue;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(check.elapsed).count();
    if (check.running || elapsed < static_cast<std::int64_t>(minutes) * 60) continue;
    auto ran = co_await run_orders_sync(app, schedule.owner);
    if (!ran) print_line("[orders-sync] harmonogram: " + ran.error());
  }
}

}  // namespace vestrano::orders
