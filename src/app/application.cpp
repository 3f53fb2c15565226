#include "app/application.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/dirs.hpp"
#include "commands/run_states.hpp"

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
  }

  // 2. The application data directory, created with its parents.
  if (!paths) return fail(std::move(paths.error()));
  std::error_code ec;
  fs::create_directories(paths->app_data, ec);
  if (ec || !fs::is_directory(paths->app_data)) {
    return fail(AppError::io(fmt::format("{}: {}", paths->app_data.string(),
                                         ec ? ec.message() : std::string("not a directory"))));
  }

  // 3.-6. The database path, the pending restore, the pool and the signed-in
  // owner's report settings join here with the database layer.

  // 7. The managed states, in their order.
  app.state().manage(std::make_shared<commands::ReturnsSyncState>());
  app.state().manage(std::make_shared<commands::InvoicesSyncState>());
  app.state().manage(std::make_shared<commands::InvoiceOperationLock>());

  // 8. The background tasks join here with their areas.
  return {};
}

Result<std::unique_ptr<Application>> Application::start(AppOptions options) {
  std::unique_ptr<Application> app(new Application());
  app->runtime_ = std::make_unique<Runtime>(options.io_threads, options.blocking_threads);
  app->runtime_->start();

  shell::ShellOptions shell_options;
  shell_options.paths = options.data_root ? Result<shell::AppPaths>(shell::AppPaths{*options.data_root, *options.data_root})
                                          : resolve_app_paths(options.config.identifier);
  shell_options.config = std::move(options.config);
  shell_options.files = shell::embedded_files();
  shell_options.dialogs = std::move(options.dialogs);
  shell_options.launcher = std::move(options.launcher);
  app->shell_ = std::make_shared<shell::Shell>(app->runtime_->io(), app->runtime_->blocking().get_executor(),
                                               std::move(shell_options));

  if (auto done = setup_app(*app->shell_); !done) return fail(std::move(done.error()));
  if (options.after_setup) options.after_setup(*app->shell_);

  auto registry = std::make_shared<commands::CommandRegistry>();
  register_all_commands(*registry);
  if (options.extra_commands) options.extra_commands(*registry);
  app->dispatcher_ = std::make_shared<commands::Dispatcher>(registry, app->shell_, app->runtime_->executor(),
                                                            app->runtime_->blocking().get_executor());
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
