#pragma once
// The commands of the vendor server's areas: sign-in and account,
// integrations, notifications, announcements, health and update checks.
// They need the managed state server::VendorContext.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_auth_commands(CommandRegistry& registry);
void register_integrations_commands(CommandRegistry& registry);
void register_notifications_commands(CommandRegistry& registry);
void register_announcements_commands(CommandRegistry& registry);
void register_health_commands(CommandRegistry& registry);
void register_update_commands(CommandRegistry& registry);

// Settles, once the program has started, the connects of accounts its last
// run left between a create and its answer.
void start_integration_connect_settling(shell::AppHandlePtr app);

inline void register_vendor_commands(CommandRegistry& registry) {
  register_auth_commands(registry);
  register_integrations_commands(registry);
  register_notifications_commands(registry);
  register_announcements_commands(registry);
  register_health_commands(registry);
  register_update_commands(registry);
}

}  // namespace vestrano::commands
