#pragma once
// The orders area's commands and its background scheduler.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_orders_commands(CommandRegistry& registry);

// Starts the orders synchronisation scheduler as a task of its own.
void start_orders_sync_scheduler(shell::AppHandlePtr app);

}  // namespace vestrano::commands
