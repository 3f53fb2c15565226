// Whether a newer version of the program exists.
#include "commands/vendor_commands.hpp"
#include "core/json/json.hpp"
#include "server/services.hpp"

namespace vestrano::commands {
namespace {

// The managed VendorContext must be in place; without it the command fails before the server is
// asked. A failed check answers its error's text, a finished one its record as JSON.
Task<CommandOutcome> check_update(CommandContext ctx) {
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto result = co_await server::check_update(**vendor);
  if (!result) co_return failure(result.error().text());
  co_return ok_text(json::write_text(*result));
}

}  // namespace

void register_update_commands(CommandRegistry& registry) { registry.add_task("check_update", check_update); }

}  // namespace vestrano::commands
