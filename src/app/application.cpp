#include "app/application.hpp"

#include <cstdio>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "app/restore_swap.hpp"
#include "backup/sealed.hpp"
#include "storage/storage.hpp"
#include "shell/dirs.hpp"
#include "shell/updater/updater.hpp"
#include "commands/dashboard_context.hpp"
#include "commands/events.hpp"
#include "commands/orders.hpp"
#include "commands/run_states.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/session/session_store.hpp"
#include "diagnostics/db_wiring.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orchestrators/orders/platforms/allegro_orders.hpp"
#include "diagnostics/http_journal.hpp"
#include "diagnostics/journal.hpp"
#include "platforms/http/http_client.hpp"
#include "server/sqlite_store.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::app {
namespace fs = std::filesystem;

namespace {

void print_line(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

}  // namespace

Status setup_app(shell::AppHandle& app) {
  // 1. The local-data directory and the diagnostics journal in its "logs".
  auto paths = app.paths();
  if (!paths) {
    print_line(fmt::format("[diagnostics] katalog lokalnych danych: {}", paths.error().full_text()));
  } else {
    diagnostics::init_diagnostics_journal(paths->local_data / "logs");
    diagnostics::install_http_journal();
  }

  // 2. The application data directory, created with its parents.
  if (!paths) return fail(std::move(paths.error()));
  std::error_code ec;
  fs::create_directories(paths->app_data, ec);
  if (ec || !fs::is_directory(paths->app_data)) {
    return fail(AppError::io(fmt::format("{}: {}", paths->app_data.string(),
                                         ec ? ec.message() : std::string("not a directory"))));
  }

  // The key of the secrets stored at rest (session tokens), in "keys" of the
  // local-data directory. Without it nothing secret is stored and sign-in
  // does not persist.
  if (auto secrets_ready = secrets::init_secret_store(paths->local_data / "keys"); !secrets_ready) {
    print_line(fmt::format("[secrets] magazyn sekretów: {}", secrets_ready.error().full_text()));
  }

  // 3. The database file.
  const auto database = paths->app_data / shell::database_file_name;

  // 4. A restore prepared earlier is put in place, always before the
  //    database is opened; whatever happens, the start goes on.
  if (auto restored = apply_pending_backup_restore(shell::backup_dirs_of(*paths)); !restored) {
    print_line("[backup] przywrócenie kopii: " + restored.error().full_text());
  }

  // 5. The pool: file, write-ahead log, migrations, four connections.
  auto pool = db::open_database_pool(database.string());
  if (!pool) return fail(AppError::message(pool.error().full_text()));
  db::Db db = *pool;

  // 6. The signed-in owner's error-report settings.
  {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    if (auto owner = db::load_current_owner_id(**conn)) {
      telemetry::set_report_user(*owner);
      auto consent = db::session::load_error_reports_enabled(**conn, *owner);
      telemetry::apply_error_report_consent(consent.value_or(true));
    }
  }

  // 7. The managed states, in their order.
  app.state().manage(db);
  app.state().manage(std::make_shared<orders::OrdersSyncState>());
  // The marketplaces' order fetches register here as they come.
  app.state().manage(std::make_shared<orders::OrderSources>());
  app.state().manage(std::make_shared<commands::ReturnsSyncState>());
  app.state().manage(std::make_shared<commands::InvoicesSyncState>());
  app.state().manage(std::make_shared<commands::InvoiceOperationLock>());
  // The owner rule of events reads the session through the pool.
  app.state().manage(std::make_shared<commands::SessionOwnerSource>(commands::SessionOwnerSource{
      [db]() -> Result<std::int64_t> {
        auto owner = db::session::require_session_owner_id(db);
        if (!owner) return fail_message(owner.error());
        return static_cast<std::int64_t>(*owner);
      }}));

  // 8. The background tasks (offer-image releases, storage clean-up, the
  //    orders and warehouse schedulers) join here with their areas.
  return {};
}

namespace {

// The updater plug-in, with the built-in endpoint and key; packages wait in
// the local data folder until they are installed.
shell::Shell::PluginHandler make_updater(Application& app, const AppOptions& options) {
  const auto& config = app.shell().config();
  shell::UpdaterSettings settings;
  settings.endpoint = config.updater.endpoint;
  settings.pubkey = config.updater.pubkey;
  settings.current_version = config.version;
  if (auto paths = app.shell().paths()) settings.download_dir = paths->local_data / "updates";
  settings.program_file = options.program_file;
  std::weak_ptr<shell::Shell> shell = app.handle();
  auto updater = std::make_shared<shell::Updater>(
      std::move(settings), app.runtime(), options.updater_client, [shell](std::string_view event, std::string payload) {
        // Progress events are best effort: a closed window simply misses one.
        if (auto s = shell.lock()) (void)s->emit(event, std::move(payload));
      });
  return [updater](std::string_view operation, const nlohmann::json& args, shell::Reply reply) {
    updater->call(operation, args, std::move(reply));
  };
}

}  // namespace

Result<std::unique_ptr<Application>> Application::start(AppOptions options) {
  std::unique_ptr<Application> app(new Application());
  app->runtime_ = std::make_unique<Runtime>(options.io_threads, options.blocking_threads);
  app->runtime_->start();

  shell::ShellOptions shell_options;
  shell_options.paths = options.data_root ? Result<shell::AppPaths>(shell::AppPaths{*options.data_root, *options.data_root})
                                          : shell::resolve_app_paths(options.config.identifier);
  shell_options.config = std::move(options.config);
  shell_options.files = shell::embedded_files();
  shell_options.dialogs = std::move(options.dialogs);
  shell_options.launcher = std::move(options.launcher);
  shell_options.report_envelope = [](std::string_view envelope) { telemetry::capture_bridge_envelope(envelope); };
  shell_options.report_breadcrumb = [](const nlohmann::json& crumb) { telemetry::record_bridge_breadcrumb(crumb); };
  app->shell_ = std::make_shared<shell::Shell>(app->runtime_->io(), app->runtime_->blocking().get_executor(),
                                               std::move(shell_options));

  app->shell_->set_updater(make_updater(*app, options));

  diagnostics::install_diagnostics_db_hooks();
  app->shell_->state().manage(std::make_shared<db::BlockingRuntime>(db::BlockingRuntime{app->runtime_.get()}));
  app->shell_->state().manage(
      std::make_shared<backup::BackupContext>(backup::BackupContext{app->runtime_.get(), app->shell_->config().version}));
  if (auto done = setup_app(*app->shell_); !done) return fail(std::move(done.error()));
  // The vendor server's client: its settings, the shared HTTP client and the
  // session store on the pool. Settings that do not pass their checks leave
  // the vendor commands without their state (they answer so).
  if (auto pool = app->shell_->state().try_get<db::PoolState>()) {
    auto vendor = server::make_vendor_context(*app->runtime_, pool);
    if (vendor) app->shell_->state().manage(*vendor);
    else print_line("[http] " + vendor.error().full_text());
  }
  // The automatic storage clean-up, once per start, on the blocking pool.
  if (auto pool = app->shell_->state().try_get<db::PoolState>()) {
    if (auto paths = app->shell_->paths(); !paths) {
      print_line("[storage] katalogi danych: " + paths.error().full_text());
    } else {
      boost::asio::post(app->runtime_->blocking(), [pool, dirs = shell::storage_dirs_of(*paths)]() {
        try {
          if (auto done = storage::run_storage_auto_cleanup(pool, dirs); !done)
            print_line("[storage] auto-czyszczenie: " + done.error().full_text());
        } catch (const std::exception& e) {
          print_line(std::string("[storage] auto-czyszczenie: ") + e.what());
        }
      });
    }
  }
  // The dashboard's database jobs and its NBP client.
  if (auto nbp = nbp::nbp_settings_from_env()) {
    app->shell_->state().manage(std::make_shared<commands::DashboardContext>(
        commands::DashboardContext{*app->runtime_, http::shared_platform_client(), std::move(*nbp)}));
  } else {
    print_line("[http] " + nbp.error().full_text());
  }
  // The marketplaces whose orders the synchronisation fetches.
  if (auto sources = app->shell_->state().try_get<orders::OrderSources>())
    sources->add("allegro", orders::make_allegro_order_source(app->shell_));
  if (options.after_setup) options.after_setup(*app->shell_);
  // The background tasks of the set-up step that need the running handle.
  commands::start_orders_sync_scheduler(app->shell_);

  auto registry = std::make_shared<commands::CommandRegistry>();
  register_all_commands(*registry);
  if (options.extra_commands) options.extra_commands(*registry);
  app->dispatcher_ = std::make_shared<commands::Dispatcher>(
      registry, app->shell_, app->runtime_->executor(), app->runtime_->blocking().get_executor(),
      [](std::string_view command) { telemetry::record_command_breadcrumb(command); });
  app->shell_->set_invoke_handler(
      [dispatcher = app->dispatcher_](shell::Invocation inv, shell::Reply reply) {
        dispatcher->invoke(std::move(inv), std::move(reply));
      });

  auto port = app->shell_->start();
  if (!port) return fail(std::move(port.error()));
  return app;
}

void Application::stop() {
  if (shell_) shell_->stop();
  if (runtime_) runtime_->stop();
}

Application::~Application() { stop(); }

}  // namespace vestrano::app
