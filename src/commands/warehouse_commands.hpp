#pragma once
// The warehouse commands. They need the managed states db::PoolState and
// db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_warehouse_commands(CommandRegistry& registry);

// Asks every running warehouse backup run (export, inspect, import) to stop,
// as warehouse_backup_cancel does: the program's stop and a sign-out, so that
// none outlives them and each leaves nothing behind.
void cancel_warehouse_backup_runs();

}  // namespace vestrano::commands
