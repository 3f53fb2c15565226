#pragma once
// The commands of the settings screen (label printer, consent to error
// reports, parcel presets). They need the managed states db::PoolState and
// db::BlockingRuntime.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_settings_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
