// The seller's notifications on the vendor server.
#include "commands/args.hpp"
#include "commands/vendor_commands.hpp"
#include "core/json/json.hpp"
#include "server/services.hpp"

namespace vestrano::commands {
namespace {

using server::VendorContext;

// Both mark commands answer through this: a count of 3 becomes the bare JSON number 3, and a
// failure keeps the server call's own error text with no tag added.
CommandOutcome count_outcome(const Result<std::uint32_t>& count) {
  if (!count) return failure(count.error().text());
  return ok_json(nlohmann::json(*count));
}

// The vendor context is looked up first, so its absence is answered before anything is sent.
Task<CommandOutcome> get_notifications(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto page = co_await server::get_notifications(**vendor);
  if (!page) co_return failure(page.error().text());
  co_return ok_text(json::write_text(*page));
}

// The context is checked before the argument: when both are bad, the caller gets the context's
// error.
Task<CommandOutcome> mark_notification_read(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  // An id that does not read as an unsigned 32-bit number ends the command here, before the server
  // is asked.
  auto id = read_arg<std::uint32_t>(ctx, "id");
  if (!id) co_return failure(id.error());
  co_return count_outcome(co_await server::mark_notification_read(**vendor, *id));
}

Task<CommandOutcome> mark_all_notifications_read(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  co_return count_outcome(co_await server::mark_all_notifications_read(**vendor));
}

}  // namespace

void register_notifications_commands(CommandRegistry& registry) {
  registry.add_task("get_notifications", get_notifications);
  registry.add_task("mark_notification_read", mark_notification_read);
  registry.add_task("mark_all_notifications_read", mark_all_notifications_read);
}

}  // namespace vestrano::commands
