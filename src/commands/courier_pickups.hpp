#pragma once
// The courier pickup commands: ordering a courier for shipments already sent
// from one account, and the table of planned pickups.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_courier_pickup_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
