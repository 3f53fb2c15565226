#pragma once
// The offers synchronisation commands: by accounts, by links and by ids.
#include "commands/dispatcher.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "orchestrators/offers/offers_sync.hpp"

namespace vestrano::commands {

void register_offers_sync_commands(CommandRegistry& registry);

// What a synchronisation of the program `app` works with: its marketplace
// clients and the public sites of Allegro and Erli from the settings.
offers::OffersSyncEnvironment offers_sync_environment(shell::AppHandlePtr app, db::Db db, Runtime* runtime);

}  // namespace vestrano::commands
