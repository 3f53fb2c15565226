#pragma once
// The outcome of one account whose orders or returns synchronisation task
// failed as a whole, as it appears in the run's summary.
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "records/event_records.hpp"

namespace vestrano::diagnostics {

using records::SyncFailureKind;

struct OrdersSyncAccountFailure {
  std::string account;  // "<platform> / <account name>"
  SyncFailureKind kind = SyncFailureKind::Error;
  std::string message;
  std::vector<std::string> orders;  // always empty for a failed account
  // An ordinary error (true) or a lost integration (false).
  bool failed() const { return kind == SyncFailureKind::Error; }
};
JSON_RECORD(OrdersSyncAccountFailure, account, kind, message, orders)

struct ReturnsSyncAccountFailure {
  std::string account;
  SyncFailureKind kind = SyncFailureKind::Error;
  std::string message;
};
JSON_RECORD(ReturnsSyncAccountFailure, account, kind, message)

// Each writes "[orders-sync] " / "[returns-sync] ", the label, ": " and the
// error's full text to the error output. The failure text is the first layer
// that is exactly one of the three integration codes (a lost integration),
// else the error's message, else "err_server_generic".
OrdersSyncAccountFailure make_orders_sync_account_failure(std::string_view platform, std::string_view account,
                                                          const AppError& error);
ReturnsSyncAccountFailure make_returns_sync_account_failure(std::string_view platform, std::string_view account,
                                                            const AppError& error);

}  // namespace vestrano::diagnostics
