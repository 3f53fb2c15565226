#pragma once
// What the returns orchestration hands to a platform step: the database, the
// runtime whose blocking pool runs database steps, the application (for the
// account's token and the platforms' addresses), the owner and the account;
// and the request and result of the details refresh of one return.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "db/pool.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_recovery.hpp"
#include "records/returns.hpp"
#include "shell/app_handle.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::orchestrators::returns {

struct ReturnsAccountContext {
  db::Db db;
  Runtime* runtime = nullptr;
  std::weak_ptr<shell::AppHandle> app;
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
};

// A database step on a pooled connection of its own, run on the blocking
// pool; the connection is back before the caller goes on. A step that breaks
// off fails with "zadanie bazy zwrotów".
Task<Result<void>> run_returns_db_step(const ReturnsAccountContext& context,
                                       std::function<Status(db::Connection&)> step);

template <class T>
Task<Result<T>> run_returns_db_read(const ReturnsAccountContext& context,
                                    std::function<Result<T>(db::Connection&)> read) {
  std::optional<Result<T>> value;
  auto step = [&value, read = std::move(read)](db::Connection& conn) -> Status {
    value.emplace(read(conn));
    return {};
  };
  auto done = co_await run_returns_db_step(context, std::move(step));
  if (!done) co_return fail(std::move(done.error()));
  co_return std::move(*value);
}

// The stored request of one unsettled operation of a return of the context's
// account: its reject decision, else its refund request, else neither. Each
// lookup takes a pooled connection of its own.
struct UnsettledRequest {
  std::optional<records::ReturnDecisionReject> reject;
  std::optional<db::returns::StoredRefundRequest> refund;
};
Task<Result<UnsettledRequest>> load_unsettled_request(const ReturnsAccountContext& context,
                                                      const std::string& return_external_id,
                                                      const std::string& operation_external_id);

// The input of the refresh of one return from its platform.
struct RefreshRequest {
  std::string external_id;
  std::vector<std::string> unsettled_operation_ids;  // in operation id order
  ReturnsAccountContext context;                     // its account id is the return's account
  platforms::MarketplacePlatform platform = platforms::MarketplacePlatform::Allegro;
};

struct RefreshedReturn {
  std::string platform_return_id;
  records::ReturnDetails details;  // returnId filled in by the caller
  std::vector<db::returns::PlatformOperationOutcome> outcomes;
};

}  // namespace vestrano::orchestrators::returns
