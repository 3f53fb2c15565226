#include "app/application.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "app/restore_swap.hpp"
#include "app/start_sweep.hpp"
#include "backup/archive.hpp"
#include "core/error_report.hpp"
#include "backup/sealed.hpp"
#include "storage/storage.hpp"
#include "shell/dirs.hpp"
#include "shell/moved_paths.hpp"
#include "shell/transfers.hpp"
#include "shell/updater/updater.hpp"
#include "commands/dashboard_context.hpp"
#include "commands/events.hpp"
#include "commands/invoices.hpp"
#include "commands/offer_editor.hpp"
#include "commands/orders.hpp"
#include "commands/points.hpp"
#include "commands/run_states.hpp"
#include "commands/shipping.hpp"
#include "commands/vendor_commands.hpp"
#include "commands/warehouse_commands.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "diagnostics/db_wiring.hpp"
#include "orchestrators/offers/offer_images.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orchestrators/orders/platforms/allegro_orders.hpp"
#include "orchestrators/orders/platforms/erli_orders.hpp"
#include "orchestrators/orders/platforms/inpost_merchant_orders.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"
#include "diagnostics/http_journal.hpp"
#include "diagnostics/journal.hpp"
#include "net/http_client.hpp"
#include "platforms/ksef/ksef_settings.hpp"
#include "core/async.hpp"
#include "server/carrier_settings.hpp"
#include "server/map_tiles.hpp"
#include "server/sqlite_store.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::app {
namespace fs = std::filesystem;

namespace {

// The allocator's own starting threshold (128 KiB), kept fixed.
constexpr int kMallocMapThreshold = 128 * 1024;

void print_line(const std::string& line) { print_error_line(line); }

// Creates an empty file owner-only when it does not exist yet.
Status create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(AppError::io(fmt::format("{}: {}", file.string(), std::strerror(errno))));
  ::close(fd);
  return {};
}

}  // namespace

Status setup_app(shell::AppHandle& app, StartLeftovers& leftovers) {
  // 1. The local-data directory and the diagnostics journal in its "logs".
  //    Both directories are made owner-only first, and the folders of the
  //    earlier single-folder layout move into the local-data directory.
  auto paths = app.paths();
  bool folders_moved = false;
  if (!paths) {
    print_line(fmt::format("[diagnostics] katalog lokalnych danych: {}", paths.error().full_text()));
  } else if (auto prepared = shell::prepare_app_dirs(*paths); !prepared) {
    print_line(fmt::format("[diagnostics] katalog lokalnych danych: {}", prepared.error().full_text()));
  } else {
    diagnostics::init_diagnostics_journal(paths->local_data / "logs");
    diagnostics::install_http_journal();
    folders_moved = !prepared->moved.empty();
    for (const auto& [from, to] : prepared->moved) {
      print_line(fmt::format("[storage] przeniesiono {} do {}", from.string(), to.string()));
    }
    for (const auto& left : prepared->left_behind) {
      print_line(fmt::format("[storage] nie przeniesiono {}: ta nazwa jest już w {}", left.string(),
                             paths->local_data.string()));
    }
  }

  // 2. The application data directory, created owner-only with its parents.
  if (!paths) return fail(std::move(paths.error()));
  if (auto created = shell::create_private_dir(paths->app_data); !created) return fail(std::move(created.error()));

  // The key of the secrets stored at rest (session tokens), in "keys" of the
  // application data directory, out of the asset route's reach. Without it
  // nothing secret is stored and sign-in does not persist.
  if (auto secrets_ready = secrets::init_secret_store(shell::key_store_dir(*paths)); !secrets_ready) {
    print_line(fmt::format("[secrets] magazyn sekretów: {}", secrets_ready.error().full_text()));
  }

  // 3. The database file.
  const auto database = paths->app_data / shell::database_file_name;

  // 4. A restore prepared earlier is put in place, always before the
  //    database is opened; whatever happens, the start goes on.
  if (auto restored = apply_pending_backup_restore(shell::backup_dirs_of(*paths)); !restored) {
    print_line("[backup] przywrócenie kopii: " + restored.error().full_text());
  }

  // 5. The pool: file, write-ahead log, migrations, four connections. The
  //    file is created owner-only first: SQLite gives its "-wal" and "-shm"
  //    the mode of the database file.
  if (auto created = create_private_file(database); !created) return fail(std::move(created.error()));
  auto pool = db::open_database_pool(database.string());
  if (!pool) return fail(AppError::message(pool.error().full_text()));
  db::Db db = *pool;

  //    What the runs before this start left (an upload of gigabytes, an
  //    import's staged photos) is listed now, while nothing can own it, and
  //    removed once the address answers (start_sweep.hpp).
  {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    leftovers = collect_start_leftovers(*paths, **conn);
  }

  // 6. The signed-in owner's error-report settings.
  {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    // Paths stored before the local-data folders moved point to the new place.
    if (auto moved = shell::update_moved_paths(**conn, *paths, folders_moved); !moved) {
      print_line(fmt::format("[storage] ścieżki plików: {}", moved.error().full_text()));
    }
    if (auto owner = db::load_current_owner_id32(**conn)) {
      telemetry::set_report_user(*owner);
      auto consent = db::session::load_error_reports_enabled(**conn, *owner);
      telemetry::apply_error_report_consent(consent.value_or(true));
    }
  }

  // 7. The managed states, in their order.
  app.state().manage(db);
  app.state().manage(std::make_shared<orders::OrdersSyncState>());
  // A successful orders sync hands its new orders to the warehouse's stock session.
  app.state().manage(std::make_shared<orders::OrdersSyncFollowUp>(orders::OrdersSyncFollowUp{
      [](const shell::AppHandlePtr& handle, std::int64_t owner) {
        if (auto narrow = db::narrow_owner_id(owner)) stock_sync::spawn_warehouse_stock_sync_session(handle, *narrow);
      }}));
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
  // Whatever the umask, the seller's files are the seller's alone.
  shell::make_new_files_private();
  // Buffers of megabytes (a backup's record, a photo, a file's block) are
  // mapped on their own and go back to the system when freed. Left to
  // itself the allocator raises this threshold to the largest such buffer
  // freed, from then on carves them out of the arena of the thread that
  // asked (every thread of the blocking pool has one) and keeps the freed
  // room there: a few backup reads left hundreds of megabytes held. A fixed
  // setting keeps the threshold (and the trimming of the arenas) where it
  // starts.
  ::mallopt(M_MMAP_THRESHOLD, kMallocMapThreshold);
  std::unique_ptr<Application> app(new Application());
  app->runtime_ = std::make_unique<Runtime>(options.io_threads, options.blocking_threads);
  app->runtime_->start();

  shell::ShellOptions shell_options;
  shell_options.paths = options.data_root ? Result<shell::AppPaths>(shell::app_paths_of(*options.data_root))
                                          : shell::resolve_app_paths(options.config.identifier);
  // The port this data folder used last comes first, so that the origin and
  // the page's stored state stay the same.
  const std::optional<std::uint16_t> remembered =
      shell_options.paths ? shell::remembered_port(*shell_options.paths) : std::nullopt;
  shell_options.ports = shell::port_candidates(options.config.port, options.config.port_count, remembered);
  shell_options.config = std::move(options.config);
  shell_options.files = shell::embedded_files();
  shell_options.dialogs = std::move(options.dialogs);
  shell_options.launcher = std::move(options.launcher);
  shell_options.report_envelope = [](std::string_view envelope) { telemetry::capture_bridge_envelope(envelope); };
  shell_options.report_breadcrumb = [](const nlohmann::json& crumb) { telemetry::record_bridge_breadcrumb(crumb); };
  // A warehouse export or a backup archive offered for download (gigabytes)
  // lies in the backup work folder, which every start empties (setup_app, as
  // it does the uploads'): the program's end leaves it there rather than
  // wait for its removal.
  if (shell_options.paths)
    shell_options.transfers_left_at_end.folders.push_back(shell::backup_dirs_of(*shell_options.paths).backup_work);
  if (options.transfers_left_at_end_from_bytes)
    shell_options.transfers_left_at_end.from_bytes = *options.transfers_left_at_end_from_bytes;
  // The pick-up point map's tiles; a setting that does not pass its check
  // leaves the map without tiles.
  if (auto tiles = server::map_tile_settings_from_env()) {
    shell_options.map_config_json = json::write_text(*tiles);
  } else {
    print_line("[http] " + tiles.error().full_text());
    shell_options.map_config_json = json::write_text(server::MapTileSettings{"", std::string(server::kOsmAttribution)});
  }
  app->shell_ = std::make_shared<shell::Shell>(app->runtime_->io(), app->runtime_->blocking().get_executor(),
                                               std::move(shell_options));

  app->shell_->set_updater(make_updater(*app, options));

  diagnostics::install_diagnostics_db_hooks();
  db::BlockingRuntime jobs{app->runtime_.get()};
  if (options.command_wait_limit) jobs.command_limit = *options.command_wait_limit;
  app->shell_->state().manage(std::make_shared<db::BlockingRuntime>(jobs));
  app->shell_->state().manage(
      std::make_shared<backup::BackupContext>(backup::BackupContext{app->runtime_.get(), app->shell_->config().version}));
  StartLeftovers leftovers;
  if (auto done = setup_app(*app->shell_, leftovers); !done) return fail(std::move(done.error()));
  // The vendor server's client: its settings, the shared HTTP client and the
  // session store on the pool. Settings that do not pass their checks leave
  // the vendor commands without their state (they answer so).
  if (auto pool = app->shell_->state().try_get<db::PoolState>()) {
    auto vendor = server::make_vendor_context(*app->runtime_, pool);
    if (vendor) (*vendor)->offer_removal = offers::make_offer_removal(app->shell_);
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
  // The invoice commands: their database jobs, the NBP client of order
  // invoices, the KSeF verification links' base and the order invoice lock.
  {
    auto nbp = nbp::nbp_settings_from_env();
    auto ksef = ksef::ksef_settings_from_env();
    if (nbp && ksef) {
      app->shell_->state().manage(std::make_shared<commands::InvoicesContext>(
          commands::InvoicesContext{*app->runtime_, http::shared_platform_client(), std::move(*nbp),
                                    std::move(ksef->qr_base_url), std::make_shared<AsyncMutex>()}));
    } else {
      print_line("[http] " + (nbp ? ksef.error() : nbp.error()).full_text());
    }
  }
  // The carriers' addresses and the shared client of the send commands.
  if (auto shipping = shipping::shipping_context_from_env(http::shared_platform_client())) {
    app->shell_->state().manage(std::make_shared<shipping::ShippingContext>(std::move(*shipping)));
  } else {
    print_line("[http] " + shipping.error().full_text());
  }
  // The pick-up point search and the map place search.
  {
    auto carriers = server::carrier_settings_from_env();
    auto geocoder = nominatim::nominatim_settings_from_env();
    if (carriers && geocoder) {
      app->shell_->state().manage(std::make_shared<commands::PointsContext>(
          commands::PointsContext{std::move(*carriers), std::move(*geocoder), http::shared_platform_client()}));
    } else {
      print_line("[http] " + (carriers ? geocoder.error() : carriers.error()).full_text());
    }
  }
  // The marketplaces whose orders the synchronisation fetches.
  if (auto sources = app->shell_->state().try_get<orders::OrderSources>())
  {
    sources->add("allegro", orders::make_allegro_order_source(app->shell_));
    sources->add("erli", orders::make_erli_order_source(app->shell_));
    sources->add("inpost_merchant", orders::make_inpost_merchant_order_source(app->shell_));
  }
  if (options.after_setup) options.after_setup(*app->shell_);
  // The background tasks of the set-up step that need the running handle.
  commands::start_orders_sync_scheduler(app->shell_);
  commands::start_ksef_settle_at_startup(app->shell_);
  commands::start_pending_send_recovery(app->shell_);
  commands::start_integration_connect_settling(app->shell_);
  commands::start_offer_create_settling(app->shell_);
  offers::start_photo_releases_at_startup(app->shell_);
  stock_sync::start_warehouse_stock_scheduler(app->shell_);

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
  // The address answers: what the runs before left goes now, beside the
  // seller's work; a stop ends it between two entries.
  if (auto pool = app->shell_->state().try_get<db::PoolState>()) {
    boost::asio::post(app->runtime_->blocking(), [leftovers = std::move(leftovers), db = db::Db(pool),
                                                  stopping = app->stopping_]() {
      try {
        sweep_start_leftovers(leftovers, db, [stopping] { return stopping->load(); });
      } catch (const std::exception& e) {
        print_line(std::string("[storage] pozostałości przerwanych prac: ") + e.what());
      }
    });
  }
  if (auto paths = app->shell_->paths(); paths && app->shell_->config().port_count > 1 && remembered != *port) {
    if (auto kept = shell::remember_port(*paths, *port); !kept) {
      print_line(fmt::format("[shell] zapamiętanie portu: {}", kept.error().full_text()));
    }
  }
  return app;
}

void Application::begin_stop() {
  stopping_->store(true);
  // The uploads first: a run that stops releases its upload (gigabytes), and
  // removing it would outlast the stop's grace.
  if (shell_) shell_->transfers().program_ends();
  // A backup run stops then: it ends within the stop's grace, and what it
  // staged (or its swap replaced) is left to the next start's sweep.
  commands::stop_warehouse_backup_runs();
}

void Application::stop() {
  begin_stop();
  if (shell_) shell_->stop();
  if (runtime_) runtime_->stop();
}

Application::~Application() { stop(); }

}  // namespace vestrano::app
