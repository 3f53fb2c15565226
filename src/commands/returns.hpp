#pragma once
// The returns area's commands.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_returns_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
