// The dashboard: its settings, its six figure commands and the NBP rates.
// Each figure command reads its argument, then runs one job on the blocking
// pool: a pooled connection, the signed-in owner, the argument checks (the
// first refusal answers "err_dashboard_invalid_range"), then the query.
#include "commands/args.hpp"
#include "commands/dashboard_context.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/jobs.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "orchestrators/dashboard/exchange_rates_refresh.hpp"

namespace vestrano::commands {
namespace {

namespace dash = db::dashboard;
using records::DashboardMonthlyParams;
using records::DashboardOrderHoursParams;
using records::DashboardRangeParams;
using records::DashboardSettings;
using records::DashboardTopOffersParams;

// Held by value in the command's frame. The shared pointer keeps the dashboard context, and the
// runtime reference inside it, reachable while the command waits.
struct States {
  db::Db db;
  std::shared_ptr<DashboardContext> dashboard;
};

// The first state that is not there ends the lookup with its error text, which the commands answer
// as it is.
std::expected<States, std::string> states(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return std::unexpected(database.error());
  auto dashboard = ctx.state<DashboardContext>("dashboard");
  if (!dashboard) return std::unexpected(dashboard.error());
  return States{*database, *dashboard};
}

// Returned as a bare unexpected value, so one function serves jobs whose results hold different
// record types.
std::unexpected<AppError> refused_range() { return fail_message(std::string(err::dashboard_invalid_range)); }

// Only tells whether the two texts parse as a range. The parsed range is dropped and the queries
// receive the original params.
bool range_ok(const std::string& from, const std::string& to) {
  return dash::parse_dashboard_range(from, to).has_value();
}

// Runs `work` (connection, owner -> Result<record>) as the command's job and
// answers with the record written as JSON.
template <class Work>
Task<CommandOutcome> answer(const States& s, std::string_view tag_text, Work work) {
  // The tag is copied into a string that the job captures too, so the job does not depend on the
  // caller's view.
  std::string tag(tag_text);
  auto job = [db = s.db, tag, work = std::move(work)]() mutable {
    // The owner comes from the job runner and not from an argument, so a caller cannot ask for
    // another seller's figures. It is widened because the dashboard queries take a 64-bit id.
    return db::run_owner_scoped_job(db, tag, [&](db::Connection& conn, std::int32_t owner) {
      return work(conn, static_cast<std::int64_t>(owner));
    });
  };
  // s is a reference into the calling command's frame; callers must await this task before that
  // frame ends.
  auto result = co_await db::run_local_db_task(s.dashboard->runtime, tag, std::move(job));
  if (!result) co_return failure(std::move(result.error()));
  co_return ok_text(json::write_text(*result));
}

Task<CommandOutcome> get_dashboard_settings(CommandContext ctx) {
  // The states are looked up before the argument is read, so a missing state is reported ahead of
  // a malformed argument.
  auto s = states(ctx);
  if (!s) co_return failure(s.error());
  auto work = [](db::Connection& conn, std::int64_t owner) { return db::load_dashboard_settings(conn, owner); };
  co_return co_await answer(*s, "dashboard/settings/load", std::move(work));
}

Task<CommandOutcome> save_dashboard_settings(CommandContext ctx) {
  auto s = states(ctx);
  if (!s) co_return failure(s.error());
  auto settings = read_arg<DashboardSettings>(ctx, "settings");
  if (!settings) co_return failure(settings.error());
  auto work = [settings = std::move(*settings)](db::Connection& conn, std::int64_t owner) -> Result<DashboardSettings> {
    // Checked before the store, so refused settings leave the stored ones untouched.
    if (!db::validate_dashboard_settings(settings)) return fail_message(std::string(err::dashboard_invalid_settings));
    if (auto stored = db::store_dashboard_settings(conn, owner, settings); !stored)
      return fail(std::move(stored.error()));
    // Answers with the settings that were sent in, not with a fresh read of the stored row.
    return settings;
  };
  co_return co_await answer(*s, "dashboard/settings/save", std::move(work));
}

// A figure command: its one argument under `key`, the value checks inside the
// job (the first refusal answers "err_dashboard_invalid_range"), then the query.
template <class Arg, class Check, class Query>
Task<CommandOutcome> figure_command(CommandContext ctx, std::string_view key, std::string_view tag, Check check,
                                    Query query) {
  auto s = states(ctx);
  if (!s) co_return failure(s.error());
  auto arg = read_arg<Arg>(ctx, key);
  if (!arg) co_return failure(arg.error());
  using R = std::invoke_result_t<Query&, db::Connection&, std::int64_t, const Arg&>;
  // The return type is spelled out because the two returns differ in type: a bare refusal and the
  // query's own result. The lambda owns the argument, since it runs after being handed to the
  // pool.
  auto work = [a = std::move(*arg), check, query](db::Connection& conn, std::int64_t owner) -> R {
    // The check stands before the query, so the query can rely on checked values.
    if (!check(a)) return refused_range();
    return query(conn, owner, a);
  };
  co_return co_await answer(*s, tag, std::move(work));
}

// Shared by sales, regions and top offers; the currency is tested first, and either failure gives
// the same refusal.
bool range_params_ok(const DashboardRangeParams& p) {
  return db::is_dashboard_currency(p.currency) && range_ok(p.from, p.to);
}

Task<CommandOutcome> get_dashboard_today(CommandContext ctx) {
  // This is a plain function, not a coroutine: it moves ctx into figure_command's frame and
  // returns that task. The key and tag are views kept across awaits, so they must be literals or
  // otherwise outlive the task.
  return figure_command<std::string>(
      std::move(ctx), "currency", "dashboard/today", [](const std::string& c) { return db::is_dashboard_currency(c); },
      [](db::Connection& conn, std::int64_t owner, const std::string& currency) {
        // The clock is read when the query runs, not when the command arrives.
        return dash::query_dashboard_today(conn, owner, currency, dash::local_now());
      });
}

Task<CommandOutcome> get_dashboard_sales(CommandContext ctx) {
  return figure_command<DashboardRangeParams>(std::move(ctx), "params", "dashboard/sales", range_params_ok,
                                              dash::query_dashboard_sales);
}

Task<CommandOutcome> get_dashboard_monthly(CommandContext ctx) {
  return figure_command<DashboardMonthlyParams>(
      std::move(ctx), "params", "dashboard/monthly",
      [](const DashboardMonthlyParams& p) {
        // Both ends are included: 1 and 36 months pass, 0 and 37 are refused as an invalid range.
        return p.months >= 1 && p.months <= 36 && db::is_dashboard_currency(p.currency);
      },
      [](db::Connection& conn, std::int64_t owner, const DashboardMonthlyParams& p) {
        // Only the date of the local clock is passed on; the hour plays no part.
        return dash::query_dashboard_monthly(conn, owner, p, dash::local_now().date);
      });
}

Task<CommandOutcome> get_dashboard_regions(CommandContext ctx) {
  return figure_command<DashboardRangeParams>(std::move(ctx), "params", "dashboard/regions", range_params_ok,
                                              dash::query_dashboard_regions);
}

Task<CommandOutcome> get_dashboard_top_offers(CommandContext ctx) {
  // The limit may be 1 to 50. With 51 the check stops there, before the range is looked at.
  return figure_command<DashboardTopOffersParams>(
      std::move(ctx), "params", "dashboard/top-offers",
      [](const DashboardTopOffersParams& p) { return p.limit >= 1 && p.limit <= 50 && range_params_ok(*p.range); },
      dash::query_dashboard_top_offers);
}

// Checks the range alone: this check involves no currency.
Task<CommandOutcome> get_dashboard_order_hours(CommandContext ctx) {
  return figure_command<DashboardOrderHoursParams>(
      std::move(ctx), "params", "dashboard/order-hours",
      [](const DashboardOrderHoursParams& p) { return range_ok(p.from, p.to); }, dash::query_dashboard_order_hours);
}

Task<CommandOutcome> get_dashboard_exchange_rates(CommandContext ctx) {
  auto s = states(ctx);
  if (!s) co_return failure(s.error());
  // The client is built from the dashboard context's parts, and s keeps that context alive until
  // the await below has ended.
  nbp::NbpClient client{*s->dashboard->http, s->dashboard->nbp.origin};
  // Does not go through answer, so this command looks up no owner itself and writes its own JSON.
  auto result = co_await dashboard::get_dashboard_exchange_rates(s->dashboard->runtime, s->db, client);
  if (!result) co_return failure(std::move(result.error()));
  co_return ok_text(json::write_text(*result));
}

}  // namespace

// Each name must be catalogued as a task and registered once, or add_task aborts at startup.
void register_dashboard_commands(CommandRegistry& registry) {
  registry.add_task("get_dashboard_settings", get_dashboard_settings);
  registry.add_task("save_dashboard_settings", save_dashboard_settings);
  registry.add_task("get_dashboard_today", get_dashboard_today);
  registry.add_task("get_dashboard_sales", get_dashboard_sales);
  registry.add_task("get_dashboard_monthly", get_dashboard_monthly);
  registry.add_task("get_dashboard_regions", get_dashboard_regions);
  registry.add_task("get_dashboard_top_offers", get_dashboard_top_offers);
  registry.add_task("get_dashboard_order_hours", get_dashboard_order_hours);
  registry.add_task("get_dashboard_exchange_rates", get_dashboard_exchange_rates);
}

}  // namespace vestrano::commands
