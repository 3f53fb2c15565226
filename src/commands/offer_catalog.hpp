#pragma once
// The offer editor's catalogue commands: the search of the offer's
// marketplace catalogue and the change proposal for an Allegro product.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offer_catalog_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
