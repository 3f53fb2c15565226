#pragma once
// The returns commands that change a return: receiving it (with a rejection)
// and refunding its buyer.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_returns_action_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
