/*
 * Works off a database queue of image releases against the vendor storage, and removes the offers
 * of a disconnected integration. A pass reads one batch for one owner, asks the storage for one
 * image after another, and dequeues a row once its release went through. Passes start detached
 * after the start-up sweep and after a successful offer removal, so neither waits for the storage.
 * Database steps run as blocking jobs that the coroutines await, and one process-wide lock keeps
 * passes from overlapping.
 */
#include "orchestrators/offers/offer_images.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/async.hpp"
#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/repository/integrations/disconnect_cleanups.hpp"
#include "db/repository/offers/offers_delete_operation.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "server/storage/image_storage.hpp"
#include "shell/dirs.hpp"

namespace vestrano::offers {

namespace {

// Created on first use and shared by the whole process, so passes of different owners also wait
// for each other.
AsyncMutex& photo_release_lock() {
  static AsyncMutex lock;
  return lock;
}

// Null until a BlockingRuntime is registered in the app state, so callers check it. The plain
// pointer keeps nothing alive: the Runtime has to outlast the coroutines that receive it.
Runtime* runtime_of(shell::AppHandle& app) {
  auto blocking = app.state().try_get<db::BlockingRuntime>();
  return blocking ? blocking->runtime : nullptr;
}

Task<void> photo_release_pass(db::Db db, Runtime* runtime, std::shared_ptr<server::VendorContext> vendor,
                              std::int64_t owner);

// The start-up sweep on the blocking pool, then a pass for the signed-in owner.
Task<void> startup_releases(shell::AppHandlePtr app, Runtime* runtime, db::Db db, std::filesystem::path images);

}  // namespace

// Returns how many rows were dequeued. With three ids, the first released, the second refused and
// the third postponed, the result is 1: the second row carries its refusal and the third is
// untouched. A database error ends the pass with that error, but rows dequeued before it stay
// gone. `runtime` and `vendor` are references and must live until the coroutine ends.
Task<Result<std::uint64_t>> run_photo_release_pass(db::Db db, Runtime& runtime, server::VendorContext& vendor,
                                                   std::int64_t owner) {
  // Held until the pass returns, storage requests included. The batch is read under the lock, so a
  // second pass lists what the first one left and does not send the same id alongside it.
  auto guard = co_await photo_release_lock().lock();
  auto list = [db, owner] {
    return on_connection(db, [owner](db::Connection& conn) {
      return db::offers::list_photo_releases(conn, owner, kPhotoReleaseBatch);
    });
  };
  auto ids = co_await run_blocking(runtime.blocking(), std::move(list));
  if (!ids) co_return fail(std::move(ids.error()));
  std::uint64_t released = 0;
  for (const auto& id : *ids) {
    // Read anew before each image, because the seller can sign out or change accounts while the
    // previous request is awaited.
    auto signed_in = [db]() -> Result<std::optional<std::int32_t>> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return db::load_current_owner_id(**conn);
    };
    auto current = co_await run_blocking(runtime.blocking(), std::move(signed_in));
    std::optional<std::string> postponed;
    std::optional<std::string> refused;
    if (!current) postponed = current.error().full_text();
    else if (!*current || **current != owner) postponed = "sesja innego właściciela";
    if (!postponed) {
      auto release = server::release_offer_image(vendor, id, **current);
      auto answer = co_await std::move(release);
      if (auto* refusal = std::get_if<server::ImageReleaseRefused>(&answer)) refused = refusal->text;
      if (auto* failed = std::get_if<AppError>(&answer))
        postponed = failed->message_text().value_or(failed->full_text());
    }
    // No answer, or one that stands in the way of every release (the
    // session, the pace, the storage down): the pass ends here. A request
    // whose answer was lost may still be worked on by the storage, and the
    // next removal of the owner leaves only with the next pass.
    if (postponed) {
      db::print_line("[storage] zwolnienie zdjęcia " + id + " odłożone: " + *postponed);
      // A postponement is not an error for the caller: it gets the count so far, and this row and
      // those after it stay queued.
      co_return released;
    }
    // The storage refused this image alone, and that answer ended its
    // request: the refusal stays on its row, which a later pass tries again
    // after what was queued before it, and the next image goes now.
    if (refused) {
      db::print_line("[storage] zwolnienie zdjęcia " + id + " odmówione: " + *refused);
      auto record = [db, owner, id, refusal = *refused] {
        return on_connection(db, [&](db::Connection& conn) {
          return db::offers::record_photo_release_refusal(conn, owner, id, refusal);
        });
      };
      auto recorded = co_await run_blocking(runtime.blocking(), std::move(record));
      if (!recorded) co_return fail(std::move(recorded.error()));
      continue;
    }
    // The row goes only after the storage has answered. If the process stops in between, the row
    // remains and a later pass asks for the same image again.
    auto dequeue = [db, owner, id] {
      return on_connection(db, [&](db::Connection& conn) { return db::offers::dequeue_photo_release(conn, owner, id); });
    };
    auto removed = co_await run_blocking(runtime.blocking(), std::move(dequeue));
    if (!removed) co_return fail(std::move(removed.error()));
    ++released;
  }
  co_return released;
}

// Returns at once and does nothing when the pool, the vendor context or the runtime is missing;
// queued rows then wait for a later pass.
void spawn_photo_release_pass(const shell::AppHandlePtr& app, std::int64_t owner) {
  auto db = app->state().try_get<db::PoolState>();
  auto vendor = app->state().try_get<server::VendorContext>();
  auto* runtime = runtime_of(*app);
  if (!db || !vendor || !runtime) return;
  boost::asio::co_spawn(app->executor(), photo_release_pass(db, runtime, vendor, owner), boost::asio::detached);
}

// The vendor context is not needed for the sweep, so it is looked up only when the pass is
// spawned. Without an images directory nothing starts, not even a pass for rows already queued.
void start_photo_releases_at_startup(const shell::AppHandlePtr& app) {
  auto db = app->state().try_get<db::PoolState>();
  auto* runtime = runtime_of(*app);
  auto images = shell::resolve_offer_images_dir(*app);
  if (!db || !runtime || !images) return;
  boost::asio::co_spawn(app->executor(), startup_releases(app, runtime, db, *images), boost::asio::detached);
}

namespace {

// Takes its parameters by value because it runs detached and outlives its caller; the shared
// pointer in this frame keeps the `vendor` reference valid for the inner pass. Nobody awaits the
// result, so an error can only be logged.
Task<void> photo_release_pass(db::Db db, Runtime* runtime, std::shared_ptr<server::VendorContext> vendor,
                              std::int64_t owner) {
  auto done = co_await run_photo_release_pass(db, *runtime, *vendor, owner);
  if (!done) db::print_line("[storage] zwolnienie zdjęć: " + done.error().full_text());
}

Task<void> startup_releases(shell::AppHandlePtr app, Runtime* runtime, db::Db db, std::filesystem::path images) {
  auto sweep = [db, images]() -> std::optional<std::int32_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) {
      db::print_line("[storage] start aplikacji: " + conn.error().full_text());
      return std::nullopt;
    }
    // A failed sweep is logged and the owner still loaded, since rows queued earlier can be
    // released regardless.
    if (auto queued = db::offers::queue_unreferenced_photo_releases(**conn, images); !queued)
      db::print_line("[storage] kolejkowanie zwolnień (start aplikacji): " + queued.error().full_text());
    return db::load_current_owner_id(**conn);
  };
  auto owner = co_await run_blocking(runtime->blocking(), std::move(sweep));
  if (owner) spawn_photo_release_pass(app, *owner);
}

}  // namespace

// Deletes the integration's offers and their photo directories, and returns the owner for the
// release pass that follows. `limit` bounds the wait for the job. The job owns copies of its
// inputs, so it does not depend on this frame if the wait ends first.
Task<Result<std::int32_t>> remove_integration_offers(db::Db db, Runtime& runtime, std::filesystem::path images,
                                                     std::int32_t owner, std::int64_t integration_id,
                                                     std::chrono::nanoseconds limit) {
  // Static, so the job can use it without capturing it, even after this coroutine has ended.
  static constexpr std::string_view kTag = "integrations/remove-offers";
  auto job = [db, owner, integration_id, images = std::move(images)]() -> db::JobResult<std::int32_t> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(kTag, conn.error()));
    // The session is read again here: the seller may have signed out, or in
    // as someone else, while the disconnect waited for the server.
    auto current = db::load_current_owner_id32(**conn);
    if (!current || *current != owner) return std::unexpected(std::string(err::server_unauthorized));
    auto ids = db::offers::list_account_offer_ids(**conn, owner, integration_id);
    if (!ids) return std::unexpected(db::map_db_task_error(kTag, ids.error()));
    auto released = db::offers::delete_offers(**conn, owner, *ids);
    if (!released) return std::unexpected(db::map_db_task_error(kTag, released.error()));
    // Files go after the rows: had the deletion failed, the return above would have left the
    // photos of still existing offers in place.
    db::offers::remove_offer_photo_directories(images, *released);
    db::offers::queue_job_directory_releases(**conn, owner, images, *released);
    // Settled here and not by the waiter, which may have given up already.
    auto settled = db::integrations::settle_disconnect_cleanup(**conn, owner, integration_id,
                                                               db::integrations::DisconnectStep::RemoveOffers);
    if (!settled) db::report_db_error(kTag, settled.error());  // kept: a later refresh finds no offers left
    return owner;
  };
  auto done = co_await db::run_local_db_task_for(runtime, std::string(kTag), limit, std::move(job));
  if (!done) co_return fail(err::code_error(done.error()));
  co_return *done;
}

// The callback holds the app weakly, so storing it does not keep the app alive; after shutdown a
// call answers err::not_available. During a call `running` keeps the app alive across the awaits.
server::OfferRemoval make_offer_removal(std::weak_ptr<shell::AppHandle> app) {
  return [app](std::int32_t owner, std::int64_t integration_id) -> boost::asio::awaitable<Status> {
    auto running = app.lock();
    if (!running) co_return fail(err::code_error(err::not_available));
    auto db = running->state().try_get<db::PoolState>();
    auto* runtime = runtime_of(*running);
    auto images = shell::resolve_offer_images_dir(*running);
    if (!db || !runtime) co_return fail(err::code_error(err::not_available));
    if (!images) co_return fail(AppError::message(images.error()));
    auto removal = remove_integration_offers(db, *runtime, *images, owner, integration_id);
    auto removed = co_await std::move(removal);
    if (!removed) co_return fail(std::move(removed.error()));
    // Reached only after a successful removal. The caller gets its answer without waiting for the
    // pass, whose failures therefore never turn a finished removal into an error.
    spawn_photo_release_pass(running, *removed);
    co_return Status{};
  };
}

}  // namespace vestrano::offers
