#pragma once
// The shipments tab of the courier screen: the table of shipments sent
// without an order, their refresh from the carriers, and their cancellation.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_separate_shipment_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
