#pragma once
// Hands the database layer its journal, error reports and secret store.
// Start-up calls this once, after init_telemetry and before opening the pool.
namespace vestrano::diagnostics {

void install_diagnostics_db_hooks();

}  // namespace vestrano::diagnostics
