#pragma once
// The offer commands of long work over many offers: the bulk edit, the
// multi-listing jobs with their galleries, and new drafts.
#include "commands/dispatcher.hpp"

namespace vestrano::commands {

void register_offers_job_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
