#pragma once
// The offer editor's image commands.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offer_editor_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
