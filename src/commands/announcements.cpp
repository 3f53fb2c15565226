// Announcements of the vendor server for all users.
#include "commands/vendor_commands.hpp"
#include "core/json/json.hpp"
#include "server/services.hpp"

namespace vestrano::commands {
namespace {

// Takes no arguments from the invocation. The state lookup fails with a ready message, the fetch
// with an error object whose text() is sent.
Task<CommandOutcome> get_announcements(CommandContext ctx) {
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto list = co_await server::fetch_announcements(**vendor, "general");
  if (!list) co_return failure(list.error().text());
  // The list leaves as JSON already written out, hence ok_text.
  co_return ok_text(json::write_text(*list));
}

}  // namespace

void register_announcements_commands(CommandRegistry& registry) {
  registry.add_task("get_announcements", get_announcements);
}

}  // namespace vestrano::commands
