// Whether the vendor server, or the network, can be reached.
#include "commands/vendor_commands.hpp"
#include "server/services.hpp"

namespace vestrano::commands {
namespace {

Task<CommandOutcome> ping_server(CommandContext ctx) {
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto status = co_await server::ping_server(**vendor);
  co_return ok_text(json::write_text(status));
}

}  // namespace

void register_health_commands(CommandRegistry& registry) { registry.add_task("ping_server", ping_server); }

}  // namespace vestrano::commands
