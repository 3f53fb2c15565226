// A process that imports a warehouse backup file as the import command does
// and, when the import first reaches the named step, either kills itself
// (SIGKILL: no clean-up of any kind) or is asked to stop (SIGTERM, whose
// handler cancels the run and marks the stop, as the program's stop does).
// The crash tests
// start it, then run the start's sweep in their own process.
//
//   warehouse_import_crash_child <database> <images folder> <file> <step> <kill|term>
//
// Steps: those of set_backup_import_steps_for_testing. Exit status 3: the
// import went through; 4: it failed (the failure printed).
#include <csignal>
#include <cstdio>
#include <string>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"

using namespace vestrano;

namespace {
volatile std::sig_atomic_t stop_asked = 0;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string step = argv[4];
  const bool kill = std::string(argv[5]) == "kill";
  struct sigaction term {};
  term.sa_handler = [](int) { stop_asked = 1; };
  ::sigaction(SIGTERM, &term, nullptr);

  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;
  auto conn = db::get_pooled_connection(*pool);
  if (!conn) return 6;
  bool reached = false;
  db::warehouse::set_backup_import_steps_for_testing([&](std::string_view now) {
    if (reached || now != step) return;
    reached = true;
    std::raise(kill ? SIGKILL : SIGTERM);
  });
  db::warehouse::BackupRunControl control;
  control.cancelled = [] { return stop_asked != 0; };
  control.stopping = [] { return stop_asked != 0; };
  auto imported = db::warehouse::import_warehouse_backup_file(**conn, 1, argv[2], argv[3], control);
  if (!reached) std::printf("the step \"%s\" was never reached\n", step.c_str());
  if (!imported) {
    std::printf("%s\n", imported.error().full_text().c_str());
    return 4;
  }
  return 3;
}
