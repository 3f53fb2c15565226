#pragma once
// The offer editor's commands: its images, and the load and refresh of its form.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offer_editor_commands(CommandRegistry& registry);
void register_offer_editor_load_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
