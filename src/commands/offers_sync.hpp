#pragma once
// The offers synchronisation commands: by accounts, by links and by ids.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offers_sync_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
