#pragma once
// Front-end events of long operations. Every event carries the envelope
// {"ownerId", "operationId", "data"} and is sent only while the owner who
// started the operation is still the signed-in owner.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "records/event_records.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::shell {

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
// drops it silently otherwise. The owner check takes a pooled connection (up
// to 20 s when all are busy): call it from the operation's blocking job, not
// from an I/O thread. Never fails towards the caller: a failure of
// the shell writes "[db] emit <name>: <failure>" to the error output.
void emit_for_owner(AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    std::string_view data_json);

// The same for a declared record (records/event_records.hpp) as the data.
template <class Data>
  requires(!std::is_convertible_v<const Data&, std::string_view>)
void emit_for_owner(AppHandle& app, std::int64_t owner, std::uint64_t operation_id, std::string_view name,
                    const Data& data) {
  emit_for_owner(app, owner, operation_id, name, std::string_view(json::write_text(data)));
}

// "offers-bulk-edit-end" and "warehouse-event-recovered": the data is null.
inline void emit_completion_event_for_owner(AppHandle& app, std::int64_t owner, std::uint64_t operation_id,
                                            std::string_view name) {
  emit_for_owner(app, owner, operation_id, name, std::string_view("null"));
}

// "-error" events: {"message": the run's failure text}.
inline void emit_error_event_for_owner(AppHandle& app, std::int64_t owner, std::uint64_t operation_id,
                                       std::string_view name, std::string message) {
  emit_for_owner(app, owner, operation_id, name, records::OperationErrorData{std::move(message)});
}

}  // namespace vestrano::shell
