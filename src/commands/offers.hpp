#pragma once
// The offer commands: the Offers page and the deletion of offers.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offers_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
