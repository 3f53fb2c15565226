#pragma once
// The shipping commands: sending a parcel (through a carrier account, or a
// tracking number typed in by hand) and the saved sender profiles.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_shipping_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
