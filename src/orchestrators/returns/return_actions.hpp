#pragma once
// What receiving and refunding a return share: the job that carries the
// database, the runtime, the signed-in owner and the event sink; the clients
// of the platforms that take rejections and refunds; the replay of the
// return's latest operations as front-end events; and the mark on a platform
// step's failure that nothing changing the return had been sent yet.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "records/returns.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::orchestrators::returns {

// Sends one returns operation event ("returns-operation-progress", "-end" or
// "-error") with its data. Called on a blocking thread.
using ReturnOperationEmit = std::function<void(std::string_view name, const records::ReturnOperationEvent& data)>;

// The clients of one account on the platforms that take rejections and refunds.
struct ReturnsPlatformClients {
  std::function<Result<platforms::AllegroApiClient>(std::int64_t account_id)> allegro;
  std::function<Task<Result<inpost_merchant::InpostMerchantOrganizationContext>>(std::int64_t account_id)>
      inpost_merchant;
};
// The clients of the settings' addresses, with tokens from the vendor server.
ReturnsPlatformClients default_returns_platform_clients(server::VendorContext& vendor);

struct ReturnsActionJob {
  db::Db db;
  Runtime* runtime = nullptr;  // its blocking pool runs the database steps
  std::int64_t owner = 0;
  ReturnOperationEmit emit;  // none: no events
  ReturnsPlatformClients clients;
  // Observes the steps of the operation (the crash tests stop the process at
  // one): "recorded" once the pending operation is committed, "requested"
  // once the platform answered the changing request, "answered" once the
  // platform step is over and before its verdict is stored.
  std::function<void(std::string_view step)> on_step;

  void step(std::string_view name) const {
    if (on_step) on_step(name);
  }
};

// One database step on its own pooled connection, given back before the
// caller waits for anything else.
template <class F>
auto on_pooled_connection(const db::Db& db, F step) {
  return [db, step = std::move(step)]() -> decltype(step(std::declval<db::Connection&>())) {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return step(**conn);
  };
}

// The event name of an operation in this state.
std::string_view return_operation_event_name(records::ReturnOperationState state);

// Reads the latest operation of each kind of the return and emits one event
// for each (nothing when the job has no sink).
Task<Status> replay_return_operation_events(const ReturnsActionJob& job, std::int64_t return_id);

// A platform step's failure known to come before any request that changes
// the return was sent: the operation may be closed as failed.
AppError before_platform_change(AppError error);
bool is_before_platform_change(const AppError& error);
// The failure's own text, without that mark.
std::string platform_failure_text(const AppError& error);
// The failure as it was before it was marked.
AppError without_before_change(const AppError& error);

// The language of the InPost Merchant reads of returns and refunds.
inline const std::optional<std::string> kInpostMerchantLanguage = std::string("pl");

// "[returns] <tag>: <text>" on the error output.
void print_returns_line(std::string_view tag, std::string_view text);

}  // namespace vestrano::orchestrators::returns
