#pragma once
// The small commands of the shell itself.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

// Registers the shell's inline commands.
void register_shell_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
