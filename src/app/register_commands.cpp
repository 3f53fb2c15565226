// Every area's commands join the dispatcher here, once their bodies exist.
#include "app/application.hpp"
#include "commands/backup_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/dashboard_context.hpp"
#include "commands/courier_pickups.hpp"
#include "commands/invoices.hpp"
#include "commands/label_commands.hpp"
#include "commands/offer_catalog.hpp"
#include "commands/offer_editor.hpp"
#include "commands/offers.hpp"
#include "commands/offers_jobs.hpp"
#include "commands/offers_sync.hpp"
#include "commands/orders.hpp"
#include "commands/points.hpp"
#include "commands/returns.hpp"
#include "commands/returns_actions.hpp"
#include "commands/separate_shipments.hpp"
#include "commands/shell_commands.hpp"
#include "commands/send_parcel_options.hpp"
#include "commands/shipping.hpp"
#include "commands/storage_commands.hpp"
#include "commands/vendor_commands.hpp"
#include "commands/warehouse_commands.hpp"

namespace vestrano::app {

// Fills one command registry by handing the same reference to each area's register function in
// turn, so a caller gets a complete registry only after this returns. It returns nothing and
// checks no result, and an exception from one call would skip the groups after it while leaving
// the earlier calls' effects in place. A new area needs both its header above and a call here.
void register_all_commands(commands::CommandRegistry& registry) {
  commands::register_shell_commands(registry);
  commands::register_vendor_commands(registry);
  commands::register_settings_commands(registry);
  commands::register_label_commands(registry);
  commands::register_backup_commands(registry);
  commands::register_storage_commands(registry);
  commands::register_warehouse_commands(registry);
  commands::register_dashboard_commands(registry);
  commands::register_orders_commands(registry);
  commands::register_returns_commands(registry);
  commands::register_points_commands(registry);
  commands::register_shipping_commands(registry);
  commands::register_separate_shipment_commands(registry);
  commands::register_courier_pickup_commands(registry);
  commands::register_send_parcel_option_commands(registry);
  commands::register_invoice_commands(registry);
  // Separate from the register_returns_commands call above: the two are independent calls, so
  // dropping or moving one does not carry the other along.
  commands::register_returns_action_commands(registry);
  commands::register_offers_commands(registry);
  commands::register_offer_editor_commands(registry);
  commands::register_offer_catalog_commands(registry);
  // The offer editor is registered through two calls, this one and register_offer_editor_commands;
  // keep both when reordering the list.
  commands::register_offer_editor_load_commands(registry);
  commands::register_offers_job_commands(registry);
  commands::register_offers_sync_commands(registry);
}

}  // namespace vestrano::app
