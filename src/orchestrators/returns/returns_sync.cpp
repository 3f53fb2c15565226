#include "orchestrators/returns/returns_sync.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/finished_queue.hpp"
#include "core/platform_names.hpp"
#include "core/runtime.hpp"
#include "db/helpers/command_queries.hpp"
#include "db/hooks.hpp"
#include "db/repository/returns/returns_sync.hpp"
#include "orchestrators/returns/operation_lock.hpp"
#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"

namespace vestrano::orchestrators::returns {

namespace {

using db::print_line;
using db::returns::ReturnsSyncAccount;
using records::ReturnsSyncAccountFailure;

constexpr std::string_view kKindError = "error";
constexpr std::string_view kKindDisconnected = "disconnected";
// An account whose platform has no returns function: not asked, so neither
// synchronised nor failed.
constexpr std::string_view kKindSkipped = "skipped";

std::string account_label(const ReturnsSyncAccount& account) { return account.platform + " / " + account.account; }

// The text a failure entry carries: an error code or a message made at run
// time as it is; a fixed text of the program as the generic code.
std::string failure_message(const AppError& error) {
  auto message = error.message_text();
  if (message && *message == error.text()) return *message;
  return std::string(err::server_generic);
}

struct AccountOutcome {
  std::size_t index = 0;
  std::optional<Result<AccountReturnsFetch>> result;  // none: the task broke off
  std::string broken;
};

Task<Result<AccountReturnsFetch>> sync_account_returns(ReturnsAccountContext context, ReturnsSyncAccount account,
                                                       db::returns::KnownAccountReturns known) {
  auto platform = platforms::parse_marketplace_platform(account.platform);
  if (!platform) co_return fail(err::code_error(err::not_available));
  co_return co_await fetch_account_returns(context, account.returns_cursor, known, *platform);
}

// Sends a progress record from the blocking pool (the owner check of an event
// takes a pooled connection).
Task<void> report(const ReturnsAccountContext& context, const ReturnsSyncProgressSink& sink,
                  records::SyncProgress progress) {
  if (!sink || !context.runtime) co_return;
  auto send = [&sink, progress = std::move(progress)] { sink(progress); };
  try {
    co_await run_blocking(context.runtime->blocking(), std::move(send));
  } catch (const std::exception& e) {
    print_line(std::string("[returns-sync] postęp: ") + e.what());
  }
}

records::SyncProgress progress_of(std::uint64_t current, std::uint64_t total, std::optional<std::string> account = {}) {
  records::SyncProgress progress;
  progress.current = current;
  progress.total = total;
  if (account) progress.account = std::move(*account);
  return progress;
}

}  // namespace

bool platform_has_returns(platforms::MarketplacePlatform platform) {
  using P = platforms::MarketplacePlatform;
  return platform == P::Allegro || platform == P::InpostMerchant;
}

Task<Result<AccountReturnsFetch>> fetch_account_returns(const ReturnsAccountContext& context,
                                                        std::optional<std::string> cursor,
                                                        const db::returns::KnownAccountReturns& known,
                                                        platforms::MarketplacePlatform platform) {
  using P = platforms::MarketplacePlatform;
  switch (platform) {
    case P::Allegro: co_return co_await fetch_allegro_account_returns(context, std::move(cursor), known);
    case P::InpostMerchant: co_return co_await fetch_inpost_merchant_account_returns(context, known);
    default: co_return fail(err::code_error(err::not_available));  // Erli and the shops have no returns
  }
}

Task<Result<records::ReturnsSyncSummary>> sync_returns(const ReturnsAccountContext& context,
                                                       ReturnsSyncProgressSink progress,
                                                       ReturnsOperationEventSink operations) {
  const std::int64_t owner = context.owner;
  std::function<Result<std::vector<ReturnsSyncAccount>>(db::Connection&)> read_accounts =
      [owner](db::Connection& conn) { return db::returns::list_returns_sync_accounts(conn, owner); };
  auto listed = co_await run_returns_db_read(context, std::move(read_accounts));
  if (!listed) co_return fail(std::move(listed.error()));
  // Only accounts whose platform has returns are asked; the others become
  // "skipped" entries, so Erli or a carrier account is not reported as a
  // failure on every run.
  Result<std::vector<ReturnsSyncAccount>> accounts{std::in_place};
  std::vector<ReturnsSyncAccountFailure> skipped;
  for (auto& account : *listed) {
    auto platform = platforms::parse_marketplace_platform(account.platform);
    if (platform && platform_has_returns(*platform)) accounts->push_back(std::move(account));
    else skipped.push_back({account_label(account), std::string(kKindSkipped), std::string(err::not_available)});
  }
  const std::uint64_t total = accounts->size();
  co_await report(context, progress, progress_of(0, total));

  auto collector = std::make_shared<FinishedQueue<AccountOutcome>>();
  auto executor = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < accounts->size(); ++i) {
    const auto account_id = (*accounts)[i].id;
    std::function<Result<db::returns::KnownAccountReturns>(db::Connection&)> read_known =
        [owner, account_id](db::Connection& conn) {
          return db::returns::load_known_account_returns(conn, owner, account_id);
        };
    auto known = co_await run_returns_db_read(context, std::move(read_known));
    if (!known) co_return fail(std::move(known.error()));
    ReturnsAccountContext account_context = context;
    account_context.account_id = account_id;
    auto task = [account_context, account = (*accounts)[i], known = std::move(*known), i,
                 collector]() -> Task<void> {
      AccountOutcome outcome;
      outcome.index = i;
      try {
        outcome.result = co_await sync_account_returns(account_context, account, known);
      } catch (const std::exception& e) {
        outcome.broken = e.what();
      } catch (...) {
        outcome.broken = "nieznany wyjątek";
      }
      collector->push(std::move(outcome));
    };
    asio::co_spawn(executor, std::move(task), asio::detached);
  }

  std::vector<db::returns::SyncedReturn> fetched;
  std::vector<db::returns::ReturnSyncSkip> skips;
  std::vector<records::ReturnsSyncSkippedReturn> to_handle;  // the skipped returns no sync brings, named
  std::vector<db::returns::GoneReturn> gone;
  std::vector<db::returns::ReturnsCursorUpdate> cursors;
  std::map<std::int64_t, std::string> labels;
  std::vector<ReturnsSyncAccountFailure> failures;
  bool any_succeeded = false;
  for (std::uint64_t finished = 0; finished < total;) {
    auto outcome = co_await next_finished(collector);
    ++finished;
    const auto& account = (*accounts)[outcome.index];
    const std::string label = account_label(account);
    if (!outcome.result) {
      print_line(fmt::format("[returns-sync] zadanie konta {} padło: {}", label, outcome.broken));
      failures.push_back({label, std::string(kKindError), std::string(err::server_generic)});
    } else if (!*outcome.result) {
      const AppError& error = outcome.result->error();
      print_line(fmt::format("[returns-sync] {}: {}", label, error.full_text()));
      std::optional<std::string> disconnected;
      for (const auto& layer : error.layers())
        if (layer.text == err::integration_unknown_account || layer.text == err::integration_reconnect ||
            layer.text == err::integration_token) {
          disconnected = layer.text;
          break;
        }
      if (disconnected) failures.push_back({label, std::string(kKindDisconnected), *disconnected});
      else failures.push_back({label, std::string(kKindError), failure_message(error)});
    } else {
      any_succeeded = true;
      auto& batch = **outcome.result;
      for (auto& r : batch.returns) {
        r.account_id = account.id;
        fetched.push_back(std::move(r));
      }
      for (const auto& skip : batch.skips)
        if (auto named = skipped_return_to_handle(label, skip)) to_handle.push_back(std::move(*named));
      for (auto& skip : batch.skips)
        skips.push_back(
            {std::move(skip.external_id), std::move(skip.order_external_id), account.id, skip.reason, skip.ended});
      for (auto& id : batch.gone) gone.push_back({account.id, std::move(id)});
      cursors.push_back({account.id, std::move(batch.next_cursor)});
      labels[account.id] = label;
    }
    co_await report(context, progress, progress_of(finished, total, label));
  }
  co_await report(context, progress, progress_of(total, total));

  records::ReturnsSyncSummary summary;
  if (any_succeeded) {
    std::vector<std::pair<std::int64_t, std::string>> keys;
    for (const auto& r : fetched) keys.emplace_back(r.account_id, r.external_id);
    std::function<Result<std::vector<std::int64_t>>(db::Connection&)> read_stored =
        [owner, keys = std::move(keys)](db::Connection& conn) {
          return db::returns::list_stored_return_ids(conn, owner, keys);
        };
    auto stored = co_await run_returns_db_read(context, std::move(read_stored));
    if (!stored) co_return fail(std::move(stored.error()));

    std::optional<Result<db::returns::SyncedReturnsSaveResult>> saved;
    {
      // Every stored return's lock, in ascending id, around the save only.
      std::vector<ReturnOperationGuard> guards;
      guards.reserve(stored->size());
      for (const auto id : *stored) {
        auto guard = co_await operation_lock(owner, id);
        guards.push_back(std::move(guard));
      }
      std::function<Result<db::returns::SyncedReturnsSaveResult>(db::Connection&)> save =
          [owner, &fetched, &skips, &cursors, &gone](db::Connection& conn) {
            return db::returns::upsert_synced_return(conn, owner, fetched, skips, cursors, gone);
          };
      saved = co_await run_returns_db_read(context, std::move(save));
    }
    if (!*saved) co_return fail(std::move(saved->error()));
    const auto& result = **saved;
    if (result.skipped > 0)
      print_line(fmt::format("[returns-sync] pominięto {} zwrotów: zamówienie niedostępne w API albo spoza "
                             "lokalnej bazy",
                             result.skipped));
    summary.added = result.added;
    summary.updated = result.updated;
    // Apart in the summary, by what the seller can do: an orders sync brings
    // the first kind; no sync brings a return whose order the platform
    // withdrew, or one the orders sync does not read any more.
    *summary.skipped = result.skipped - result.unavailable - result.out_of_reach;
    *summary.unavailable = result.unavailable;
    *summary.outOfReach = result.out_of_reach;
    tell_returns_to_handle(summary, std::move(to_handle), records::kToldSkippedReturns);
    std::set<std::int64_t> unsaved(result.unsaved_account_ids.begin(), result.unsaved_account_ids.end());
    for (const auto account_id : unsaved) {
      auto it = labels.find(account_id);
      failures.push_back({it != labels.end() ? it->second : std::to_string(account_id), std::string(kKindError),
                          std::string(err::returns_not_saved)});
    }
    for (const auto id : *stored) {
      auto replayed = co_await replay_return_operation_events(context, id, operations);
      if (!replayed) co_return fail(std::move(replayed.error()));
    }
  }

  // The refresh pass: every return with an unsettled refund or operation.
  std::function<Result<std::vector<db::ReturnNeedingAttention>>(db::Connection&)> read_refresh =
      [owner](db::Connection& conn) { return db::list_returns_needing_attention(conn, owner); };
  auto needing = co_await run_returns_db_read(context, std::move(read_refresh));
  if (!needing) co_return fail(std::move(needing.error()));
  const std::uint64_t all = total + needing->size();
  co_await report(context, progress, progress_of(total, all));
  for (std::size_t i = 0; i < needing->size(); ++i) {
    const auto& entry = (*needing)[i];
    const std::string label = fmt::format("{} / zwrot {}", entry.label, entry.return_id);
    co_await report(context, progress, progress_of(total + i, all, label));
    auto refreshed = co_await refresh_stored_return(context, entry.return_id, std::to_string(entry.return_id),
                                                    operations);
    if (!refreshed) {
      print_line(fmt::format("[returns-sync] odświeżenie zwrotu {} ({}) nie powiodło się: {}", entry.return_id,
                             entry.label, refreshed.error().full_text()));
      failures.push_back({label, std::string(kKindError), failure_message(refreshed.error())});
    }
    co_await report(context, progress, progress_of(total + i + 1, all));
  }

  std::stable_sort(failures.begin(), failures.end(),
                   [](const auto& a, const auto& b) { return a.account < b.account; });
  // The skipped accounts follow the failures, in the order the accounts were read.
  failures.insert(failures.end(), std::make_move_iterator(skipped.begin()), std::make_move_iterator(skipped.end()));
  summary.failures = std::move(failures);
  co_return summary;
}

}  // namespace vestrano::orchestrators::returns
