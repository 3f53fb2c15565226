#pragma once
// The warehouse commands. They need the managed states db::PoolState and
// db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_warehouse_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
