#pragma once
// The vendor client's database steps on the program's SQLite pool.
#include <memory>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "server/store.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {

// The vendor client's store on the program's database: every call is one
// job of db::session or db::integrations on the blocking pool.
std::shared_ptr<VendorStore> make_sqlite_vendor_store(Runtime& runtime, db::Db db);

// The vendor client of the program: settings from the environment (checked),
// the shared vendor HTTP client and the SQLite store. Start-up manages it as
// the commands' state.
Result<std::shared_ptr<VendorContext>> make_vendor_context(Runtime& runtime, db::Db db);

}  // namespace vestrano::server
