// The program's entry: configuration, one instance per data directory, the
// set-up, the loopback server and the window (or the system browser).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/signal_set.hpp>
#include <fmt/format.h>

#include "app/application.hpp"
#include "core/error_report.hpp"
#include "core/running_jobs.hpp"
#include "core/signal_stack.hpp"
#include "core/time.hpp"
#include "shell/dirs.hpp"
#include "shell/plugins.hpp"
#include "app/instance.hpp"
#include "shell/window.hpp"
#include "telemetry/reports.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only, for the run with the window up. The leak check's
// tracer reads each thread's dynamic TLS as it saw __tls_get_addr hand it
// out, and on WebKit's threads that record is wrong: the check crashed at
// exit ("Tracer caught signal 11"). The program's own code is linked at start
// and keeps nothing in dynamic TLS (the window module, loaded later, has no
// thread-local state), so the record is not kept. The desktop libraries
// keep their caches until the process ends; the check does not count those
// as leaks.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n";
}
#endif

namespace {

using namespace vestrano;

struct Flags {
  bool no_window = false;
  bool no_browser = false;
};

Flags parse_flags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-window") flags.no_window = true;
    else if (arg == "--no-browser") flags.no_window = flags.no_browser = true;
    else print_error_line(fmt::format("vestrano: nieznana opcja {} (znane: --no-window, --no-browser)", arg));
  }
  return flags;
}

// Creates the configuration on its own thread with an 8 MiB stack.
Result<shell::AppConfig> create_config_on_thread() {
  struct Job {
    Result<shell::AppConfig> result = fail_message("not run");
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "config");
        ensure_alternate_signal_stack();
        static_cast<Job*>(data)->result = shell::create_app_config();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fputs("vestrano: nie można utworzyć wątku ze stosem 8 MiB\n", stderr);
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  return job.result;
}

// Where the start address goes: the window, or the system browser, or only
// the terminal.
class StartAddress {
 public:
  StartAddress(Flags flags, bool window, const shell::Opener& opener) : flags_(flags), window_(window), opener_(opener) {}

  void open(const std::string& url) const {
    std::printf("Vestrano: %s\n", url.c_str());
    std::fflush(stdout);
    if (window_) {
      shell::present_window(url);
      return;
    }
    // Whoever reads the terminal learns that nothing opened, and what to do.
    const char* not_opened = nullptr;
    if (flags_.no_browser) {
      not_opened = "uruchomiono z --no-browser";
    } else if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      not_opened = "brak ekranu (nie ustawiono DISPLAY ani WAYLAND_DISPLAY)";
    } else if (auto opened = opener_.open_url(url); !opened) {
      print_error_line("[shell] przeglądarka: " + opened.error().text());
      not_opened = "system nie otworzył przeglądarki";
    }
    if (not_opened) {
      std::printf("Vestrano: nie otwarto przeglądarki: %s. Otwórz powyższy adres w przeglądarce na tym komputerze "
                  "(jest jednorazowy i ważny 2 minuty).\n",
                  not_opened);
      std::fflush(stdout);
    }
  }

 private:
  Flags flags_;
  bool window_;
  const shell::Opener& opener_;
};

// Once the program is asked to end, it ends: a job that never returns (a
// read that waits forever, a peer that never answers) would otherwise hold
// the orderly stop, which waits for every job. The database and the files
// are written crash-safe, so leaving without that wait loses nothing stored.
constexpr auto kStopGrace = std::chrono::seconds(10);

void end_after_grace(int code) {
  static std::atomic<bool> armed{false};
  if (armed.exchange(true)) return;
  std::thread([code] {
    std::this_thread::sleep_for(kStopGrace);
    print_error_line(fmt::format("[shell] zamykanie trwa ponad {} s: program kończy się bez czekania na zadania",
                                 kStopGrace.count()));
    if (const auto running = describe_running_jobs(); !running.empty()) {
      print_error_line("[shell] zadania w toku przy zamykaniu: " + running);
    }
    std::_Exit(code);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  // The seller's data is for the seller alone: whatever the umask, every file
  // and folder the program creates is owner-only.
  shell::make_new_files_private();
  // Every child is waited for by whoever started it (the opener reads its
  // program's exit status), so SIGCHLD keeps its default, even where the
  // parent left it ignored: an ignored SIGCHLD hides every exit status.
  ::signal(SIGCHLD, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  // One zone for every local time of the program (dashboard, program clock
  // of the page, SQLite's 'localtime', backup file names), set while the
  // process still has one thread.
  vestrano::use_warsaw_zone_unless_set();
  const Flags flags = parse_flags(argc, argv);
  // The launch code the previous run handed to the page that restarted it;
  // taken out of the environment while the process has one thread, so that
  // no child inherits it.
  std::optional<std::string> handover;
  if (const char* code = std::getenv(shell::kLaunchHandoverVariable)) {
    handover = code;
    ::unsetenv(shell::kLaunchHandoverVariable);
  }
  const std::vector<std::string> args(argv, argv + argc);

  // Error reports first, while the process still has one thread: the crash
  // watcher is forked here. The guard sends what is left when main returns.
  telemetry::TelemetryOptions report_options;
  report_options.dsn = std::string(telemetry::built_in_report_dsn());
  report_options.release = "Vestrano@" VESTRANO_VERSION;
  const auto telemetry_guard = telemetry::init_telemetry(report_options);

  auto config = create_config_on_thread();
  if (!config) {
    print_error_line("vestrano: tworzenie wygenerowanej konfiguracji nie powiodło się: " + config.error().full_text());
    return 101;
  }

  auto root = shell::resolve_data_root(config->identifier);
  if (!root) {
    print_error_line("vestrano: uruchomienie nie powiodło się: " + root.error().full_text());
    return 1;
  }
  auto lock = app::InstanceLock::acquire(*root);
  if (!lock) {
    print_error_line("vestrano: uruchomienie nie powiodło się: " + lock.error().full_text());
    return 1;
  }
  if (!*lock) {
    // Another launch holds this data directory. A launch that wants no window
    // gets a start address of its own, which it prints (or opens in the
    // browser) and which the running program's window never takes; any
    // other has the running program show itself with a new one.
    if (flags.no_window) {
      auto address = app::ask_running_instance_for_address(*root);
      if (!address) {
        print_error_line("vestrano: program już działa, ale nie odpowiada: " + address.error().text());
        return 1;
      }
      std::puts("Vestrano już działa: adres startowy dla przeglądarki wydał działający program.");
      const shell::Opener opener;
      StartAddress(flags, false, opener).open(*address);
      return 0;
    }
    if (auto handed = app::hand_over_to_running_instance(*root); !handed) {
      print_error_line("vestrano: program już działa, ale nie odpowiada: " + handed.error().text());
      return 1;
    }
    std::puts("Vestrano już działa: uruchomienie przekazano do działającego programu.");
    return 0;
  }

  const bool window = !flags.no_window && shell::display_available();
  const bool gtk = shell::display_available();

  // Read before anything can replace the file: an update installs over it,
  // and a restart then starts the new one.
  const auto program_file = shell::running_program_file();
  app::AppOptions options;
  options.config = *config;
  if (program_file) options.program_file = *program_file;
  options.dialogs = shell::make_native_dialogs();
  auto started = app::Application::start(std::move(options));
  if (!started) {
    print_error_line("vestrano: uruchomienie nie powiodło się: " + started.error().full_text());
    return 1;
  }
  auto& application = **started;
  auto& sh = application.shell();

  std::atomic<int> exit_code{0};
  std::mutex done_mutex;
  std::condition_variable done_cv;
  bool done = false;
  auto finish = [&](int code) {
    end_after_grace(code);
    exit_code = code;
    {
      std::lock_guard lk(done_mutex);
      done = true;
    }
    done_cv.notify_all();
    shell::quit_main_loop();
  };
  sh.process().install(finish, [&args, &sh, program = program_file]() {
    if (!program) return Status(fail(program.error()));
    return shell::reexec_self(*program, args, sh.process().take_handover());
  });
  if (handover) sh.adopt_launch_code(*handover);

  boost::asio::signal_set signals(application.runtime().io(), SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code ec, int) {
    if (!ec) finish(0);
  });

  StartAddress start(flags, window, sh.opener());
  if (auto listening = (*lock)->listen(
          application.runtime().io(), [&] { start.open(sh.issue_launch_url()); },
          [&] { return sh.issue_launch_url(); });
      !listening) {
    print_error_line("[shell] drugie uruchomienie: " + listening.error().text());
  }

  const std::string url = sh.issue_launch_url();
  if (window) {
    std::printf("Vestrano: %s\n", url.c_str());
    std::fflush(stdout);
    // The web view's storage and cookies stay out of the asset route's scope.
    auto web_data = sh.paths() ? sh.paths()->app_data / "webview" : std::filesystem::path();
    shell::WindowOptions window_options{sh.config().window, url, sh.origin(), web_data, &sh.opener()};
    shell::run_main_loop(&window_options, [&](std::shared_ptr<shell::WindowControl> control) { sh.set_window(control); });
    // The window closed (or the program was asked to end): the stop that
    // follows has the same grace as any other.
    finish(exit_code);
  } else {
    start.open(url);
    if (gtk) {
      // No window, but the file dialogs need the GTK loop.
      std::thread waiter([&] {
        std::unique_lock lk(done_mutex);
        done_cv.wait(lk, [&] { return done; });
        shell::quit_main_loop();
      });
      shell::run_main_loop(nullptr, {});
      finish(exit_code);
      waiter.join();
    } else {
      std::unique_lock lk(done_mutex);
      done_cv.wait(lk, [&] { return done; });
    }
  }
  signals.cancel();
  lock->reset();  // the instance socket closes while the runtime still exists
  application.stop();
  return exit_code;
}
