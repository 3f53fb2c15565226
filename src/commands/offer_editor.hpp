#pragma once
// The offer editor's commands: its images, and the load and refresh of its
// form; and the start's settling of the creates a killed run left open.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offer_editor_commands(CommandRegistry& registry);
void register_offer_editor_load_commands(CommandRegistry& registry);

// Once at start: every offer create the signed-in owner's last run recorded
// and never saw answered is asked of its marketplace, and the offer linked
// to the listing found; nothing is created.
void start_offer_create_settling(shell::AppHandlePtr app);

}  // namespace vestrano::commands
