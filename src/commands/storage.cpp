// The storage panel: usage, clearing a category, the automatic clean-up ages,
// the folders and the database optimisation.
#include <optional>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "commands/storage_commands.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/repository/session/session_store.hpp"
#include "shell/dirs.hpp"
#include "shell/plugins.hpp"
#include "storage/storage.hpp"

namespace vestrano::commands {
namespace {

using storage::StorageCategory;

// The "age" argument: a JSON number of months, 0, 1, 3, 6 or 12.
std::expected<std::uint32_t, std::string> read_age_arg(const CommandContext& ctx) {
  auto months = read_arg<std::uint32_t>(ctx, "age");
  if (!months) return std::unexpected(months.error());
  // Reading the argument only proves it is a uint32_t. A number outside the accepted ages is
  // refused here and worded as an invalid "age" argument of this command, so the caller stops
  // before any job starts.
  auto age = storage::auto_clean_age(*months);
  if (!age) return std::unexpected(invalid_args_text("age", ctx.command, age.error().text()));
  return *age;
}

// Two layers can fail: the outer one when the job's result never arrived, the inner one when the
// job itself reported an error. They are checked in that order, because the value may be read only
// once both hold one.
template <class T>
CommandOutcome record_outcome(const std::expected<db::JobResult<T>, std::string>& outer) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_text(json::write_text(**outer));
}

Task<CommandOutcome> get_app_storage_usage(CommandContext ctx) {
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  // The folders are captured by value, since a job can run on after the command stopped waiting
  // for it and must not refer to the coroutine's locals.
  auto work = [dirs = *dirs](db::Connection& c, std::int32_t owner) { return storage::measure_storage_usage(c, dirs, owner); };
  auto usage = co_await run_owner_job(ctx, "settings/storage/usage", std::move(work));
  co_return record_outcome(usage);
}

Task<CommandOutcome> clear_app_storage_category(CommandContext ctx) {
  auto category = read_arg<StorageCategory>(ctx, "category");
  if (!category) co_return failure(category.error());
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  // Clearing and measuring share one job, so the answer is the usage as it stands after the
  // clearing, for the same owner. If the clearing fails, nothing is measured and its error is the
  // answer.
  auto work = [dirs = *dirs, category = *category](db::Connection& c, std::int32_t owner) -> Result<storage::StorageUsage> {
    auto cleared = storage::clear_storage_category(c, dirs, owner, category, std::nullopt);
    if (!cleared) return fail(std::move(cleared.error()));
    return storage::measure_storage_usage(c, dirs, owner);
  };
  auto usage = co_await run_owner_job(ctx, "settings/storage/clear", std::move(work));
  co_return record_outcome(usage);
}

Task<CommandOutcome> get_app_storage_auto_cleanup(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t owner) -> Result<storage::StorageAutoCleanupAges> {
    storage::StorageAutoCleanupAges ages;
    // One job loads the age of each category in kCategories. The first that cannot be read fails
    // the whole command, so the panel never gets a partly filled record.
    for (auto category : storage::kCategories) {
      auto months = storage::load_storage_auto_cleanup_age(c, owner, category);
      if (!months) return fail(std::move(months.error()));
      ages.of(category) = *months;
    }
    return ages;
  };
  auto ages = co_await run_owner_job(ctx, "settings/storage/auto-load", std::move(work));
  co_return record_outcome(ages);
}

Task<CommandOutcome> set_app_storage_auto_cleanup(CommandContext ctx) {
  auto category = read_arg<StorageCategory>(ctx, "category");
  if (!category) co_return failure(category.error());
  // Both arguments are checked before the folders are resolved and the job starts, so a bad
  // category or age saves nothing.
  auto age = read_age_arg(ctx);
  if (!age) co_return failure(age.error());
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  auto work = [dirs = *dirs, category = *category, age = *age](db::Connection& c, std::int32_t owner) {
    return storage::save_storage_auto_cleanup_age(c, dirs, owner, category, age);
  };
  auto usage = co_await run_owner_job(ctx, "settings/storage/auto-save", std::move(work));
  co_return record_outcome(usage);
}

// Starts its job by hand instead of through run_owner_job, which is why it fetches the connection
// pool and the blocking runtime itself. The work still runs through run_owner_scoped_job, which
// supplies the connection and the owner.
Task<CommandOutcome> optimize_app_database(CommandContext ctx) {
  constexpr std::string_view kTag = "settings/storage/optimize";
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  // No time limit: a large database may take long to compact.
  auto job = [db = *database, dirs = *dirs]() {
    return db::run_owner_scoped_job(db, kTag, [&](db::Connection& c, std::int32_t owner) {
      return storage::vacuum_and_checkpoint_database(c, dirs, owner);
    });
  };
  // Empty until the job answers, and declared outside the try so that it can be read after it. The
  // catch returns, so past it the optional holds a value.
  std::optional<db::JobResult<storage::StorageOptimizeResult>> result;
  try {
    auto task = run_blocking((*jobs)->runtime->blocking(), std::move(job));
    result.emplace(co_await std::move(task));
  } catch (const std::exception& e) {
    // An exception means the job gave no result at all; an error the job returned itself is
    // answered below.
    co_return failure(db::report_db_error_join(kTag, e.what()));
  }
  if (!*result) co_return failure(result->error());
  co_return ok_text(json::write_text(**result));
}

Task<CommandOutcome> open_app_storage_folder(CommandContext ctx) {
  constexpr std::string_view kTag = "settings/storage/open";
  auto category = read_arg<std::optional<StorageCategory>>(ctx, "category");
  if (!category) co_return failure(category.error());
  auto dirs = shell::resolve_storage_dirs(*ctx.app);
  if (!dirs) co_return failure(dirs.error());
  // Without a category the database's own folder is opened: for a database at data/app.db that is
  // data.
  std::filesystem::path folder = dirs->database.parent_path();
  if (*category) {
    switch (**category) {
      case StorageCategory::ShipmentLabels: folder = dirs->shipment_labels; break;
      case StorageCategory::OfferImages: folder = dirs->offer_images; break;
      case StorageCategory::WarehouseImages: folder = dirs->warehouse_images; break;
      case StorageCategory::DiagnosticLogs: folder = dirs->logs; break;
      // A category without a case above keeps the database's folder chosen before the switch.
      default: break;
    }
  }
  std::error_code ec;
  // A folder that does not exist yet is created with its missing parents, so there is something to
  // open. One that already exists is no error.
  std::filesystem::create_directories(folder, ec);
  if (ec) co_return failure(db::report_db_error(kTag, AppError::io(folder.string() + ": " + ec.message())));
  if (auto opened = ctx.app->opener().open_path(folder.string()); !opened)
    co_return failure(db::report_db_error(kTag, opened.error()));
  co_return ok_null();
}

}  // namespace

// The strings are the names the commands are registered under, so changing one changes what
// callers must ask for, while renaming a handler does not.
void register_storage_commands(CommandRegistry& registry) {
  registry.add_task("get_app_storage_usage", get_app_storage_usage);
  registry.add_task("clear_app_storage_category", clear_app_storage_category);
  registry.add_task("get_app_storage_auto_cleanup", get_app_storage_auto_cleanup);
  registry.add_task("set_app_storage_auto_cleanup", set_app_storage_auto_cleanup);
  registry.add_task("optimize_app_database", optimize_app_database);
  registry.add_task("open_app_storage_folder", open_app_storage_folder);
}

}  // namespace vestrano::commands
