#pragma once
// The small commands of the shell itself and the pending browser sign-in slot.
#include <memory>

#include "commands/dispatcher.hpp"
#include "core/async.hpp"

namespace vestrano::commands {

// Registers the shell's inline commands whose bodies exist.
void register_shell_commands(CommandRegistry& registry);

// The pending browser sign-in: browser_login puts its cancel signal here
// (dropping any left over) while it waits; cancel_browser_login fires it.
void set_pending_browser_login(std::shared_ptr<CancelSignal> signal);
// Takes the signal out, leaving the slot empty.
std::shared_ptr<CancelSignal> take_pending_browser_login();

}  // namespace vestrano::commands
