// The offer stock push engine.
#include "orchestrators/warehouse/stock_push.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/repository/warehouse/warehouse_stock_jobs.hpp"
#include "records/event_names.hpp"

namespace vestrano::stock_sync {

namespace wh = db::warehouse;

// Works off an owner's queued offer pushes until the queue gives nothing more. Each pass fetches
// one row, announces its event if this run has not yet done so, sends the quantity to the
// marketplace, records the outcome and reports progress. Database work goes through the job
// runner, which turns a thrown exception into an ordinary failure, so the loop deals only with
// results. A refused push becomes a stored error text, while a failed database job ends the run.
// Passes are strictly sequential, and the times of the last reports are local to one run.
template <class T>
Task<Result<T>> run_stock_job(Runtime& runtime, std::function<Result<T>()> job, std::string_view lost) {
  std::optional<Result<T>> done;
  std::string broken;
  try {
    auto value = co_await run_blocking(runtime.blocking(), std::move(job));
    done.emplace(std::move(value));
  } catch (const std::exception& e) {
    broken = e.what();
  } catch (...) {
    broken = "zadanie przerwane";
  }
  // Whatever the job returned, success or failure, passes through unchanged; only a thrown
  // exception reaches the Join failure below.
  if (done) co_return std::move(*done);
  // `lost` is a view read after the suspension, so its text must outlive the job; the callers pass
  // string literals.
  co_return fail(AppError::failure(ErrorKind::Join, broken).context(std::string(lost)));
}

// The template's body lives in this file, so each result type used elsewhere needs an
// instantiation here. A job with a new result type fails to link until its line is added.
template Task<Result<std::optional<wh::PendingOfferPush>>> run_stock_job(
    Runtime&, std::function<Result<std::optional<wh::PendingOfferPush>>()>, std::string_view);
template Task<Result<records::WarehouseEventProgress>> run_stock_job(
    Runtime&, std::function<Result<records::WarehouseEventProgress>()>, std::string_view);
template Task<Result<std::vector<std::int64_t>>> run_stock_job(Runtime&,
                                                                std::function<Result<std::vector<std::int64_t>>()>,
                                                                std::string_view);
template Task<Result<std::optional<std::int32_t>>> run_stock_job(Runtime&,
                                                                  std::function<Result<std::optional<std::int32_t>>()>,
                                                                  std::string_view);
template Task<Result<bool>> run_stock_job(Runtime&, std::function<Result<bool>()>, std::string_view);
template Task<Status> run_stock_job(Runtime&, std::function<Status()>, std::string_view);

// Every status other than Running counts as the end of the event.
std::string_view progress_event_name(records::WarehouseEventStatus status) {
  return status == records::WarehouseEventStatus::Running ? records::event_names::kWarehouseEventProgress
                                                          : records::event_names::kWarehouseEventEnd;
}

std::string offer_push_error_text(std::int64_t offer_id, const AppError& error) {
  // Only a failure that is nothing but a message carries a text for the seller.
  if (error.layers().size() == 1 && error.is_message()) return error.text();
  // The stored code drops the details, so the full text is printed here first.
  db::print_line(fmt::format("[warehouse/stock-sync] oferta {}: {}", offer_id, error.full_text()));
  return std::string(err::local_database);
}

// The checks run in a fixed order and the first that fails decides the stored code: missing
// account or external id, then missing quantity or permission, then platform. A quantity of 0 is
// present and is sent; only an absent one is refused.
Task<Status> push_queued_offer(OfferStockPlatforms& platforms, const wh::PendingOfferPush& job) {
  if (!job.account_id || !job.external_id) co_return fail(err::code_error(err::warehouse_offer_missing));
  if (!job.quantity || !job.push_allowed) co_return fail(err::code_error(err::warehouse_sync_disabled));
  std::string platform = job.platform;
  // The comparison below ignores case: "Erli" becomes "erli" and passes. The unsigned char
  // parameter matters because std::tolower is undefined for negative values.
  std::transform(platform.begin(), platform.end(), platform.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (platform != "allegro" && platform != "erli" && platform != "inpost_merchant")
    co_return fail(err::code_error(err::not_available));
  auto pushed = co_await platforms.push(std::move(platform), *job.account_id, *job.external_id, *job.quantity);
  co_return pushed;
}

Task<Status> push_offer_stocks(const StockPushEnv& env, std::int32_t owner, std::optional<std::int64_t> event_filter,
                               std::vector<std::int64_t> announced, bool bypass_sync_mode, ProgressSink sink) {
  using Clock = std::chrono::steady_clock;
  auto now = [&env] { return env.now ? env.now() : Clock::now(); };
  Runtime& runtime = *env.runtime;
  // When each event was last reported in this run; a missing key means it was not announced yet.
  std::map<std::int64_t, Clock::time_point> reported;
  for (auto id : announced) reported[id] = now();

  for (;;) {
    std::function<Result<std::optional<wh::PendingOfferPush>>()> next_job =
        [db = env.db, owner, event_filter, bypass_sync_mode] {
          return wh::next_push_job(db, owner, event_filter, bypass_sync_mode);
        };
    // The queue is asked again after every push, so the loop relies on the recorded result to move
    // it on to the next row.
    auto next = co_await run_stock_job(runtime, std::move(next_job), "kolejka wysyłki stanów ofert");
    if (!next) co_return fail(std::move(next.error()));
    if (!*next) co_return Status{};
    const wh::PendingOfferPush job = std::move(**next);

    if (!reported.contains(job.event_id)) {
      std::function<Result<records::WarehouseEventProgress>()> progress_job = [db = env.db, owner, id = job.event_id] {
        return wh::event_progress_job(db, owner, id);
      };
      auto progress = co_await run_stock_job(runtime, std::move(progress_job), "postęp synchronizacji magazynu");
      if (!progress) co_return fail(std::move(progress.error()));
      const auto announced_progress = *progress;
      co_await sink(progress_event_name(announced_progress.status), announced_progress);
      reported[job.event_id] = now();
    }

    auto pushed = co_await push_queued_offer(*env.platforms, job);
    // Left empty, this records the push as a success.
    std::optional<std::string> error;
    if (!pushed) {
      // The marketplace's token is read for whoever is signed in: once
      // another seller signed in (or nobody is), the failure tells nothing of
      // this offer. Its push stays queued for the seller's next run instead of
      // being shown to them as the offer's own error.
      std::function<Result<bool>()> still_signed_in = [db = env.db, owner] { return wh::is_signed_in_job(db, owner); };
      auto signed_in = co_await run_stock_job(runtime, std::move(still_signed_in), "odczyt zalogowanego właściciela");
      if (!signed_in) co_return fail(std::move(signed_in.error()));
      if (!*signed_in) co_return Status{};
      error = offer_push_error_text(job.offer_id, pushed.error());
    }

    std::function<Result<records::WarehouseEventProgress>()> record_job = [db = env.db, owner, job, error] {
      return wh::push_result_job(db, owner, job, error);
    };
    auto recorded = co_await run_stock_job(runtime, std::move(record_job), "zapis wyniku wysyłki stanu oferty");
    if (!recorded) co_return fail(std::move(recorded.error()));
    const auto progress = *recorded;
    // The reference stays valid across the awaits below, because std::map does not move its
    // elements.
    auto& last = reported[progress.eventId];
    // The end of an event is reported whatever the spacing, so the last state is not held back.
    if (progress.status != records::WarehouseEventStatus::Running) {
      co_await sink(records::event_names::kWarehouseEventEnd, progress);
      last = now();
    } else if (now() - last >= kProgressSpacing) {
      co_await sink(records::event_names::kWarehouseEventProgress, progress);
      last = now();
    }
  }
}

}  // namespace vestrano::stock_sync
