/*
 * Turns the error that ended one account's synchronisation into a record for the run's summary.
 * Both factories pass their area tag to a shared classifier, which reports the error and picks
 * kind and text, then move its parts into their own record type.
 */
#include "diagnostics/sync_failures.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "telemetry/error_output.hpp"

namespace vestrano::diagnostics {
namespace {

struct Classified {
  std::string label;
  SyncFailureKind kind;
  std::string message;
};

// The line is printed before the layers are looked at, so a lost integration reaches the error
// output too, and each call prints once.
Classified classify(std::string_view area, std::string_view platform, std::string_view account,
                    const AppError& error) {
  Classified out{fmt::format("{} / {}", platform, account), SyncFailureKind::Error, {}};
  telemetry::print_error_line(fmt::format("[{}] {}: {}", area, out.label, error.full_text()));
  for (const auto& layer : error.layers()) {
    // Equality with the whole layer text is required; a layer that merely contains a code leaves
    // the kind at Error.
    if (layer.text == err::integration_token || layer.text == err::integration_reconnect ||
        layer.text == err::integration_unknown_account) {
      out.kind = SyncFailureKind::Disconnected;
      out.message = layer.text;
      return out;
    }
  }
  out.message = error.message_text().value_or(std::string(err::server_generic));
  return out;
}

}  // namespace

OrdersSyncAccountFailure make_orders_sync_account_failure(std::string_view platform, std::string_view account,
                                                          const AppError& error) {
  Classified c = classify("orders-sync", platform, account, error);
  // The last initialiser is the empty list of orders.
  return {std::move(c.label), c.kind, std::move(c.message), {}};
}

ReturnsSyncAccountFailure make_returns_sync_account_failure(std::string_view platform, std::string_view account,
                                                            const AppError& error) {
  Classified c = classify("returns-sync", platform, account, error);
  return {std::move(c.label), c.kind, std::move(c.message)};
}

}  // namespace vestrano::diagnostics
