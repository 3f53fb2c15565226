#pragma once
// The storage panel's commands. They need the managed states db::PoolState
// and db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_storage_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
