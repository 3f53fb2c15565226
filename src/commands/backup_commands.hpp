#pragma once
// The backup commands. They need the managed states db::PoolState,
// backup::BackupContext and server::VendorContext.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_backup_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
