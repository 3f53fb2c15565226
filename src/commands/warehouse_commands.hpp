#pragma once
// The warehouse commands. They need the managed states db::PoolState and
// db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_warehouse_commands(CommandRegistry& registry);

// Asks every running warehouse backup run (export, inspect, import) to stop,
// as warehouse_backup_cancel does: a sign-out, so that none outlives it and
// each leaves nothing behind.
void cancel_warehouse_backup_runs();
// The same for the program's stop: a run ends within the stop's grace and
// leaves what it staged (or its swap replaced) to the next start's sweep.
void stop_warehouse_backup_runs();

}  // namespace vestrano::commands
