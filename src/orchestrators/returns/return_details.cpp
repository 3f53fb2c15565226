/*
 * Opens a stored return, refreshes it from its platform and stores what came back, falling back to
 * the stored details when the platform can't be read in time. Opening first proves the return is
 * the owner's, then runs the refresh under a time limit. The refresh holds the return's operation
 * lock while it reads the stored state, asks the platform, saves and replays the operations as
 * events. Database work runs on the runtime's blocking pool, with a pooled connection held only
 * for the one step.
 */
#include "orchestrators/returns/return_details.hpp"

#include <array>

#include "core/error_codes.hpp"
#include "core/platform_names.hpp"
#include "core/runtime.hpp"
#include "db/helpers/command_queries.hpp"
#include "orchestrators/returns/operation_lock.hpp"
#include "orchestrators/returns/platforms/allegro_returns.hpp"
#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"
#include "records/event_names.hpp"
#include "shell/owner_events.hpp"

namespace vestrano::orchestrators::returns {

namespace event_names = records::event_names;

// Runs one step on the blocking pool and turns the ways it can fail into one status: no runtime,
// no connection, the step's own failure, or an exception thrown while it ran.
Task<Result<void>> run_returns_db_step(const ReturnsAccountContext& context,
                                       std::function<Status(db::Connection&)> step) {
  constexpr std::string_view kLostJob = "zadanie bazy zwrotów";
  if (!context.runtime) co_return fail(AppError::fixed(kLostJob));
  // The connection is taken inside the job and given back when the job ends, so none is held while
  // the coroutine waits for a platform.
  auto job = [db = context.db, step = std::move(step)]() -> Status {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return step(**conn);
  };
  std::optional<Status> done;
  try {
    done = co_await run_blocking(context.runtime->blocking(), std::move(job));
  } catch (const std::exception& e) {
    co_return fail(AppError::failure(ErrorKind::Join, e.what()).context(std::string(kLostJob)));
  }
  co_return std::move(*done);
}

// Looks for a pending reject first and for a pending refund only when there is none, so at most
// one of the two is set. Both are empty when neither is pending under this operation id, which is
// not a failure.
Task<Result<UnsettledRequest>> load_unsettled_request(const ReturnsAccountContext& context,
                                                      const std::string& return_external_id,
                                                      const std::string& operation_external_id) {
  const auto account_id = context.account_id;
  std::function<Result<std::optional<records::ReturnDecisionReject>>(db::Connection&)> read_reject =
      [account_id, return_external_id, operation_external_id](db::Connection& conn) {
        return db::returns::load_pending_reject_request(conn, account_id, return_external_id, operation_external_id);
      };
  auto reject = co_await run_returns_db_read(context, std::move(read_reject));
  if (!reject) co_return fail(std::move(reject.error()));
  if (*reject) co_return UnsettledRequest{std::move(*reject), std::nullopt};
  std::function<Result<std::optional<db::returns::StoredRefundRequest>>(db::Connection&)> read_refund =
      [account_id, return_external_id, operation_external_id](db::Connection& conn) {
        return db::returns::load_pending_refund_request(conn, account_id, return_external_id, operation_external_id);
      };
  auto refund = co_await run_returns_db_read(context, std::move(read_refund));
  if (!refund) co_return fail(std::move(refund.error()));
  co_return UnsettledRequest{std::nullopt, std::move(*refund)};
}

void ReturnsOperationEventSink::operator()(const records::ReturnOperationEvent& event) const {
  // Indexed by the numeric value of the state, so the names must stay in the enum's order:
  // pending, done, failed.
  static constexpr std::array<std::string_view, 3> kNames = {
      event_names::kReturnsOperationProgress, event_names::kReturnsOperationEnd, event_names::kReturnsOperationError};
  auto running = app.lock();
  // The sink does not keep the application alive. Once it is gone, events are dropped without an
  // error.
  if (!running) return;
  shell::emit_for_owner(*running, owner, operation_id, kNames[static_cast<std::size_t>(event.state)], event);
}

Task<Status> replay_return_operation_events(const ReturnsAccountContext& context, std::int64_t return_id,
                                            const ReturnsOperationEventSink& sink) {
  if (!context.runtime) co_return fail(AppError::fixed("zadanie bazy zwrotów"));
  auto job = [db = context.db, owner = context.owner, return_id, sink]() -> Status {
    return db::replay_return_operations(db, owner, return_id,
                                        [&sink](const std::string& id, const db::ReturnOperationRow& op) {
                                          records::ReturnOperationEvent event;
                                          event.returnId = id;
                                          event.operationId = op.operation_id;
                                          // An unknown kind or state does not stop this replay:
                                          // the event goes out as a refund, or as pending, with
                                          // the row's other fields unchanged.
                                          event.kind = json::enum_from_text<records::ReturnOperationKind>(op.kind)
                                                           .value_or(records::ReturnOperationKind::Refund);
                                          event.state = json::enum_from_text<records::ReturnOperationState>(op.state)
                                                            .value_or(records::ReturnOperationState::Pending);
                                          event.createdAt = op.created_at;
                                          event.error = op.error;
                                          sink(event);
                                        });
  };
  try {
    co_return co_await run_blocking(context.runtime->blocking(), std::move(job));
  } catch (const std::exception& e) {
    co_return fail(AppError::failure(ErrorKind::Join, e.what()).context("zadanie bazy zwrotów"));
  }
}

Task<Result<RefreshedReturn>> refresh_return_details(const RefreshRequest& request) {
  using P = platforms::MarketplacePlatform;
  switch (request.platform) {
    case P::Allegro: co_return co_await refresh_allegro_return_details(request);
    case P::InpostMerchant: co_return co_await refresh_inpost_merchant_return_details(request);
    // refresh_stored_return recognises this bare code and answers with the stored details, so a
    // platform without a refresh can still be opened.
    default: co_return fail(err::code_error(err::not_available));
  }
}

Task<Result<records::ReturnDetails>> refresh_stored_return(const ReturnsAccountContext& context,
                                                           std::int64_t return_id, std::string return_id_text,
                                                           const ReturnsOperationEventSink& sink,
                                                           OnFullDisk on_full_disk) {
  const std::int64_t owner = context.owner;
  // Held until this coroutine ends, through the platform's answer, the save and the replay, so
  // other work under the same lock can't change the return between the read and the save.
  auto guard = co_await operation_lock(owner, return_id);

  struct Stored {
    db::returns::ReturnIdentity identity;
    records::ReturnDetails details;
  };
  // Reads identity and details over one connection. Both are looked up with the owner, so another
  // owner's return fails here before its platform is asked.
  std::function<Result<Stored>(db::Connection&)> read = [owner, return_id_text](db::Connection& conn) -> Result<Stored> {
    auto id = db::returns::parse_request_id(return_id_text);
    if (!id) return fail(std::move(id.error()));
    auto identity = db::returns::load_return_identity(conn, owner, *id);
    if (!identity) return fail(std::move(identity.error()));
    auto details = db::returns::load_return_details_json(conn, owner, *id);
    if (!details) return fail(std::move(details.error()));
    return Stored{std::move(*identity), std::move(*details)};
  };
  auto stored = co_await run_returns_db_read(context, std::move(read));
  if (!stored) co_return fail(std::move(stored.error()));
  // Without a platform id there is nothing to ask for, so the stored details are the answer.
  if (!stored->identity.external_id) co_return std::move(stored->details);

  // The platform step is given the external ids of operations still without a verdict, so that its
  // answer can settle them. The outcomes it returns are saved together with the details.
  std::function<Result<std::vector<std::string>>(db::Connection&)> read_unsettled =
      [owner, return_id](db::Connection& conn) {
        return db::returns::list_unsettled_operation_external_ids(conn, owner, return_id);
      };
  auto unsettled = co_await run_returns_db_read(context, std::move(read_unsettled));
  if (!unsettled) co_return fail(std::move(unsettled.error()));

  auto platform = platforms::parse_marketplace_platform(stored->identity.platform);
  if (!platform) co_return std::move(stored->details);

  RefreshRequest request{*stored->identity.external_id, std::move(*unsettled), context, *platform};
  // The caller's context is copied into the request, and the account is replaced by the one the
  // return is stored under.
  request.context.account_id = stored->identity.account_id;
  auto refreshed = co_await refresh_return_details(request);
  if (!refreshed) {
    // Only the bare code counts: one message layer with no context or cause around it. The same
    // code wrapped in a context is returned as a failure.
    const auto& error = refreshed.error();
    if (error.is_message() && error.layers().size() == 1 && error.text() == err::not_available)
      co_return std::move(stored->details);
    co_return fail(std::move(refreshed.error()));
  }
  // An answer about another return is refused before anything is saved, so its details can't
  // overwrite this one.
  if (refreshed->platform_return_id != *stored->identity.external_id)
    co_return fail(err::code_error(err::request_rejected));
  // Callers know the return by its local id, so that id is set whatever the platform step filled
  // in.
  refreshed->details.returnId = std::to_string(return_id);

  // This is the version read before the platform was asked, not a fresh one, so the save is told
  // which stored state the answer was based on.
  const std::int64_t version = stored->identity.version;
  std::function<Result<records::ReturnDetails>(db::Connection&)> save =
      [owner, return_id_text, version, refreshed = std::move(*refreshed)](db::Connection& conn) {
        return db::returns::save_refreshed_return_details(conn, owner, return_id_text, version, refreshed.details,
                                                          refreshed.outcomes);
      };
  auto saved = co_await run_returns_db_read(context, std::move(save));
  if (!saved) {
    // Nothing was stored (the store rolled back): the return as read before.
    if (on_full_disk == OnFullDisk::AnswerStored && err::is_disk_full(saved.error()))
      co_return std::move(stored->details);
    co_return fail(std::move(saved.error()));
  }
  // Runs after the save so the events carry the operation states just stored. If it fails, the
  // call fails although the new details stay saved.
  auto replayed = co_await replay_return_operation_events(context, return_id, sink);
  if (!replayed) co_return fail(std::move(replayed.error()));
  co_return std::move(*saved);
}

namespace {

// The refresh with its own copies of what it is given: it may outlive the
// command that started it.
Task<Result<records::ReturnDetails>> refresh_on_its_own(ReturnsAccountContext context, std::int64_t return_id,
                                                        std::string return_id_text, ReturnsOperationEventSink sink) {
  // The parameters live in this coroutine's frame, so the references passed on stay valid until
  // the refresh ends, even after the caller has returned.
  co_return co_await refresh_stored_return(context, return_id, std::move(return_id_text), sink,
                                           OnFullDisk::AnswerStored);
}

// Takes no operation lock, so it does not wait for a refresh that is still running on the same
// return.
Task<Result<records::ReturnDetails>> read_stored_details(const ReturnsAccountContext& context,
                                                         std::string return_id_text) {
  std::function<Result<records::ReturnDetails>(db::Connection&)> read =
      [owner = context.owner, return_id_text](db::Connection& conn) -> Result<records::ReturnDetails> {
    auto id = db::returns::parse_request_id(return_id_text);
    if (!id) return fail(std::move(id.error()));
    return db::returns::load_return_details_json(conn, owner, *id);
  };
  co_return co_await run_returns_db_read(context, std::move(read));
}

}  // namespace

// Answers in one of three ways: fresh details, stored details with the failure of a refresh that
// ended in time, or stored details marked late. It fails only when the stored details themselves
// can't be read.
Task<Result<OpenedReturn>> open_stored_return(const ReturnsAccountContext& context, std::int64_t return_id,
                                              std::string return_id_text, const ReturnsOperationEventSink& sink,
                                              std::chrono::steady_clock::duration limit) {
  // Only a return of the owner is read from its platform.
  auto known = co_await read_stored_details(context, return_id_text);
  if (!known) co_return fail(std::move(known.error()));

  auto refresh = refresh_on_its_own(context, return_id, return_id_text, sink);
  // The result is empty when the limit passed first, and otherwise holds the refresh's own result.
  // A late refresh goes on and keeps the operation lock until it ends.
  auto within = co_await wait_within(limit, std::move(refresh));
  // Both levels must hold: the refresh ended in time, and it succeeded.
  if (within && *within) co_return OpenedReturn{std::move(**within), std::nullopt, false};

  // The stored details as they are now (a late read may have stored news).
  OpenedReturn opened;
  opened.read_late = !within;
  // The failure travels beside the details instead of replacing them. A refresh that ran past the
  // limit has no error of its own yet, so the local timeout code stands in.
  if (within) opened.read_failure = std::move(within->error());
  else opened.read_failure = err::code_error(err::local_timeout);
  auto stored = co_await read_stored_details(context, std::move(return_id_text));
  if (!stored) co_return fail(std::move(stored.error()));
  opened.details = std::move(*stored);
  co_return opened;
}

}  // namespace vestrano::orchestrators::returns
