// A program that sets up error reports with the crash watcher and then ends
// as told: "crash" (abort), "crash-off" (reports switched off, then abort) or
// "crash-off-on" (switched off and on again, then abort) or "exit" (normal end). It writes the watcher's process id to the given file.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "telemetry/reports.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string_view mode = argv[2];
  vestrano::telemetry::TelemetryOptions options;
  options.dsn = argv[1];
  options.release = "Vestrano@test";
  auto guard = vestrano::telemetry::init_telemetry(options);
  auto pid = vestrano::telemetry::report_client().crash_watcher_pid();
  if (!pid) return 3;
  if (FILE* out = std::fopen(argv[3], "w")) {
    std::fprintf(out, "%d\n", *pid);
    std::fclose(out);
  }
  vestrano::telemetry::set_report_user(7);
  vestrano::telemetry::record_command_breadcrumb("orders_sync");
  vestrano::telemetry::record_command_breadcrumb("token=abc");
  if (mode == "crash-off" || mode == "crash-off-on") vestrano::telemetry::apply_error_report_consent(false);
  if (mode == "crash-off-on") vestrano::telemetry::apply_error_report_consent(true);
  if (mode == "exit") return 0;
  std::abort();
}
