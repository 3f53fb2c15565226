#pragma once
// The details refresh of one return: under the return's operation lock the
// stored identity and document are read, the platform is asked for the
// return's current state, every unsettled operation gets the platform's
// verdict, and the rebuilt document is stored with the version read before
// (a refresh computed from an older version is dropped). The return's latest
// operations are then replayed as returns operation events.
//
// The returns operation events: "returns-operation-progress" (pending),
// "-end" (done) and "-error" (failed), each with a ReturnOperationEvent, sent
// only while the owner who started the operation is signed in.
#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/returns/returns_context.hpp"
#include "records/returns.hpp"

namespace vestrano::orchestrators::returns {

// Sends one returns operation event by the operation's state. Must be called
// off the I/O threads (the owner check takes a pooled connection).
struct ReturnsOperationEventSink {
  std::weak_ptr<shell::AppHandle> app;
  std::int64_t owner = 0;
  std::uint64_t operation_id = 0;
  void operator()(const records::ReturnOperationEvent& event) const;
};

// The latest operation of each kind of the return, in operation id order,
// into the sink; the connection is given back before the first event.
Task<Status> replay_return_operation_events(const ReturnsAccountContext& context, std::int64_t return_id,
                                            const ReturnsOperationEventSink& sink);

// The platform refresh by the request's platform; "err_not_available" for a
// platform without one.
Task<Result<RefreshedReturn>> refresh_return_details(const RefreshRequest& request);

// What a refresh answers when the disk is too full to store what the
// platform said: the details command still shows the return as stored (the
// seller must see, say, that its refund is pending); the synchronisation
// counts it as a failure.
enum class OnFullDisk { Fail, AnswerStored };

// The whole refresh of one return as the details command and the returns
// synchronisation run it; `context` carries the owner (its account id is
// not used). Answers the stored details when the return cannot be refreshed.
Task<Result<records::ReturnDetails>> refresh_stored_return(const ReturnsAccountContext& context,
                                                           std::int64_t return_id, std::string return_id_text,
                                                           const ReturnsOperationEventSink& sink,
                                                           OnFullDisk on_full_disk = OnFullDisk::Fail);

// How long opening a return waits for its platform's read: the job limit.
inline constexpr std::chrono::steady_clock::duration kReturnOpenReadLimit = std::chrono::seconds(20);

// A return as the seller opens it: refreshed from its platform, or, when that
// read failed or was still running at the limit, as stored, with why.
struct OpenedReturn {
  records::ReturnDetails details;
  std::optional<AppError> read_failure;  // none: refreshed
  bool read_late = false;                // the limit passed before the read ended
};

// The refresh of refresh_stored_return (the stored details on a full disk),
// waited for at most `limit`: a read that outlives it goes on alone and stores
// what it brings. An id that names no return of the owner, or a failed read
// of the stored details, fails.
Task<Result<OpenedReturn>> open_stored_return(const ReturnsAccountContext& context, std::int64_t return_id,
                                              std::string return_id_text, const ReturnsOperationEventSink& sink,
                                              std::chrono::steady_clock::duration limit = kReturnOpenReadLimit);

}  // namespace vestrano::orchestrators::returns
