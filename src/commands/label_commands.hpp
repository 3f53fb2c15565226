#pragma once
// The label commands (open or print the stored label of a parcel or of a
// shipment). They need the managed states db::PoolState and
// db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_label_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
