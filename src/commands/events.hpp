#pragma once
// Front-end events of long operations. Every event carries the envelope
// {"ownerId", "operationId", "data"} and is sent only while the owner who
// started the operation is still the signed-in owner.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::commands {

// Reads the signed-in owner for the owner rule: fails when nobody is signed
// in or no pooled connection came in time (that failure writes its own line).
// Registered as managed state at set-up, beside the database.
struct SessionOwnerSource {
  std::function<Result<std::int64_t>()> require_owner;
};

// The next id of a background operation: one process-wide counter from 1.
std::uint64_t next_operation_id();

// {"ownerId":…,"operationId":…,"data":…} with `data_json` as the data.
std::string event_envelope(std::int64_t owner, std::uint64_t operation_id, std::string_view data_json);

// Sends `name` with the envelope when `owner` is still the signed-in owner;
// drops it silently otherwise. Never fails towards the caller: a failure of
// the shell writes "[db] emit <name>: <failure>" to the error output.
void emit_for_owner(shell::AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    std::string_view data_json);

}  // namespace vestrano::commands
