#pragma once
// The vendor client's database steps on the program's SQLite pool.
#include <memory>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "server/auth/session.hpp"
#include "server/store.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {

// The secret store and error-report user of the program.
SessionServices program_session_services();

// The session statements on one pooled connection.
class DbSessionConnection final : public SessionConnection {
 public:
  explicit DbSessionConnection(db::Connection& conn) : conn_(conn) {}
  Status execute(std::string_view statement) override;
  bool in_transaction() override;
  std::optional<std::string> read_app_setting(std::string_view key) override;
  Status write_app_setting(std::string_view key, std::string_view value) override;
  Status upsert_owner_row(std::int32_t owner_id, const std::optional<std::string>& email) override;
  std::optional<bool> load_error_reports_enabled(std::int32_t owner_id) override;

 private:
  db::Connection& conn_;
};

std::shared_ptr<VendorStore> make_sqlite_vendor_store(Runtime& runtime, db::Db db);

// The vendor client of the program: settings from the environment (checked),
// the shared vendor HTTP client and the SQLite store. Start-up manages it as
// the commands' state.
Result<std::shared_ptr<VendorContext>> make_vendor_context(Runtime& runtime, db::Db db);

}  // namespace vestrano::server
