#pragma once
// The shipping commands: sending a parcel (through a carrier account, or a
// tracking number typed in by hand) and the saved sender profiles.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_shipping_commands(CommandRegistry& registry);

// Once at start: every send the journal still holds as pending for the
// signed-in owner is settled by asking its carrier, and so is every kept
// courier pickup order.
void start_pending_send_recovery(shell::AppHandlePtr app);

}  // namespace vestrano::commands
