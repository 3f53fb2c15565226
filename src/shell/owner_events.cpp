/*
 * Wraps an operation's data in an envelope and emits it after comparing the operation's owner with
 * the one signed in now. A missing owner source aborts the process, while a failed owner read or a
 * different owner just drops the event.
 */
#include "shell/owner_events.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/error_report.hpp"

namespace vestrano::shell {

namespace {
std::atomic<std::uint64_t> operation_counter{1};
}

// fetch_add returns the value before the increment, so the first caller gets 1 and concurrent
// callers get different ids.
std::uint64_t next_operation_id() { return operation_counter.fetch_add(1); }

std::string event_envelope(std::int64_t owner, std::uint64_t operation_id, std::string_view data_json) {
  // Doubled braces print as single ones. The data is inserted as it stands, so it must already be
  // valid JSON.
  return fmt::format(R"({{"ownerId":{},"operationId":{},"data":{}}})", owner, operation_id, data_json);
}

void emit_for_owner(AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    std::string_view data_json) {
  auto source = app.state().try_get<SessionOwnerSource>();
  if (!source || !source->require_owner) {
    // The session store is registered before any command runs.
    std::fputs("[db] emit: the session store is not registered\n", stderr);
    std::abort();
  }
  auto signed_in = source->require_owner();
  if (!signed_in || *signed_in != owner) return;
  auto sent = app.emit(name, event_envelope(owner, operation_id, data_json));
  if (!sent) print_error_line(fmt::format("[db] emit {}: {}", name, sent.error().text()));
}

}  // namespace vestrano::shell
