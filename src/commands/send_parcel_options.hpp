#pragma once
// The send form's option commands.
namespace vestrano::commands {
class CommandRegistry;
void register_send_parcel_option_commands(CommandRegistry& registry);
}  // namespace vestrano::commands
