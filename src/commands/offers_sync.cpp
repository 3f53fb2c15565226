// The commands that bring offers from the marketplaces into the local list:
// whole accounts with their scopes, pasted offer links, or offer ids of one
// account. One run at a time in the whole process, never during an offers
// bulk edit; the command answers when its run has ended, after the run's
// end or error event.
#include "commands/offers_sync.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "commands/args.hpp"
#include "commands/db_jobs.hpp"
#include "commands/events.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "records/event_names.hpp"
#include "records/event_records.hpp"
#include "records/offer_list.hpp"
#include "server/carrier_settings.hpp"

namespace vestrano::commands {

// The channel argument: the object (or its array form), or that object
// written as one JSON text.
struct ChannelArg {
  ShipmentChannel channel;
};

template <>
struct ArgDecoder<ChannelArg> {
  static Expected<ChannelArg, std::string> decode(const nlohmann::json& v) {
    auto read = v.is_string() ? json::read<ShipmentChannel>(v.get<std::string>()) : json::read<ShipmentChannel>(v);
    if (!read) return std::unexpected(std::move(read.error().message));
    return ChannelArg{std::move(*read)};
  }
};

namespace {

namespace flow = ::vestrano::offers;
namespace event_names = records::event_names;

std::string_view mode_of(const db::offers::OffersSyncSelection& selection) {
  if (std::holds_alternative<db::offers::SyncByAccounts>(selection)) return "accounts";
  if (std::holds_alternative<db::offers::SyncByLinks>(selection)) return "urls";
  return "ids";
}

// The run wrapper shared by the three commands.
Task<CommandOutcome> start_offers_sync(CommandContext& ctx, db::offers::OffersSyncSelection selection) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto& pool = jobs->runtime->blocking();
  auto read_owner = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(pool, std::move(read_owner));
  if (!owner) co_return failure(owner.error());
  if (!try_begin_offers_sync(*owner, std::string(mode_of(selection)))) co_return failure(std::string(err::local_busy));
  // The sync's claim is not held while the bulk edit's state is read.
  if (is_offers_bulk_edit_running()) {
    end_offers_sync_run();
    co_return failure(std::string(err::local_busy));
  }
  const std::uint64_t operation = next_operation_id();
  auto app = ctx.app;
  const std::int64_t run_owner = *owner;

  const flow::OffersSyncEnvironment env = offers_sync_environment(app, jobs->db, jobs->runtime);

  flow::OffersSyncReport report = [app, run_owner, operation, &pool](const records::SyncProgress& p) -> Task<void> {
    OffersSyncProgressReporter reporter;
    reporter.app = app;
    reporter.owner = run_owner;
    reporter.operation_id = operation;
    auto emit = [reporter, p] { reporter(p); };
    co_await run_blocking(pool, std::move(emit));
  };

  // The run is a task of its own; this command only waits for it.
  auto run = [&env, run_owner, selection = std::move(selection),
              report = std::move(report)]() mutable -> Task<Result<records::OffersSyncSummary>> {
    co_return co_await flow::sync_offers(env, run_owner, std::move(selection), std::move(report));
  };
  std::optional<Result<records::OffersSyncSummary>> result;
  std::string broken;
  try {
    result = co_await boost::asio::co_spawn(ctx.app->executor(), std::move(run), boost::asio::use_awaitable);
  } catch (const std::exception& e) {
    broken = e.what();
  } catch (...) {
    broken = "zadanie przerwane";
  }

  CommandOutcome outcome = ok_null();
  if (result && *result) {
    auto summary = std::move(**result);
    auto emit = [app, run_owner, operation, summary = std::move(summary)] {
      emit_for_owner(*app, run_owner, operation, event_names::kOffersSyncEnd, summary);
    };
    co_await run_blocking(pool, std::move(emit));
  } else {
    std::string text = result ? db::map_db_task_error(flow::kOffersSyncTag, result->error())
                              : db::report_db_error_join(flow::kOffersSyncTag, broken);
    auto emit = [app, run_owner, operation, text] {
      emit_for_owner(*app, run_owner, operation, event_names::kOffersSyncError, records::OperationErrorData{text});
    };
    co_await run_blocking(pool, std::move(emit));
    outcome = failure(std::move(text));
  }
  // After the event, so that a status read in answer to it may still see the run.
  end_offers_sync_run();
  co_return outcome;
}

Task<CommandOutcome> offers_sync_by_accounts(CommandContext ctx) {
  auto accounts = read_arg<std::vector<records::OffersSyncAccount>>(ctx, "accounts");
  if (!accounts) co_return failure(accounts.error());
  // g++ 12: the selection is named before the co_await (a temporary there is destroyed twice).
  db::offers::OffersSyncSelection selection = db::offers::SyncByAccounts{std::move(*accounts)};
  co_return co_await start_offers_sync(ctx, std::move(selection));
}

Task<CommandOutcome> offers_sync_by_urls(CommandContext ctx) {
  auto urls = read_arg<std::vector<std::string>>(ctx, "urls");
  if (!urls) co_return failure(urls.error());
  db::offers::OffersSyncSelection selection = db::offers::SyncByLinks{std::move(*urls)};
  co_return co_await start_offers_sync(ctx, std::move(selection));
}

Task<CommandOutcome> offers_sync_by_ids(CommandContext ctx) {
  auto channel = read_arg<ChannelArg>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto ids = read_arg<std::vector<std::string>>(ctx, "offerIds");
  if (!ids) co_return failure(ids.error());
  db::offers::OffersSyncSelection selection = db::offers::SyncByIds{std::move(channel->channel), std::move(*ids)};
  co_return co_await start_offers_sync(ctx, std::move(selection));
}

}  // namespace

flow::OffersSyncEnvironment offers_sync_environment(shell::AppHandlePtr app, db::Db db, Runtime* runtime) {
  flow::OffersSyncEnvironment env;
  env.db = std::move(db);
  env.runtime = runtime;
  env.clients = stock_sync::make_marketplace_clients(app);
  auto allegro = platforms::allegro_settings_from_env();
  env.allegro_offer_site = allegro ? allegro->offer_site_url : platforms::default_allegro_settings().offer_site_url;
  auto carriers = server::carrier_settings_from_env();
  env.erli_shop_site = carriers ? carriers->erli_web_url : server::default_carrier_settings().erli_web_url;
  return env;
}

void register_offers_sync_commands(CommandRegistry& registry) {
  registry.add_task("offers_sync_by_accounts", offers_sync_by_accounts);
  registry.add_task("offers_sync_by_urls", offers_sync_by_urls);
  registry.add_task("offers_sync_by_ids", offers_sync_by_ids);
}

}  // namespace vestrano::commands
