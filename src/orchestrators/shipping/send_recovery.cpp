#include "orchestrators/shipping/send_recovery.hpp"

#include <fmt/format.h>

#include "core/async.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "db/repository/shipping/sent_shipments.hpp"
#include "labels/label_files.hpp"
#include "orchestrators/shipping/allegro_send.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace repo = db::shipping;
namespace pa = platforms;
namespace sx = inpost_shipx;

namespace {

AsyncMutex& recovery_lock() {
  static AsyncMutex lock;
  return lock;
}

void print_recovery_line(std::string_view operation, std::string_view text) {
  print_error_line(fmt::format("[send-parcel] nadanie {}: {}", operation, text));
}

// ShipX writes its times with an offset; the listing takes whole seconds in UTC.
std::string shipx_listing_since(UtcTime since) {
  return format_db_time(since - std::chrono::hours(24)).substr(0, 19) + "Z";
}

// A send whose shipment is stored with it: its labels kept (again) from
// what the carrier gives now and printed when the send that found the row
// asked, the marketplace of its order told (again: the telling adds only
// what the marketplace lacks), and the row closed with the answer a send
// would give.
Task<Status> close_stored_send(const PendingSendEnv& env, std::string operation, const repo::PendingSend& row,
                               bool courier, std::vector<std::int64_t> parcels, CarrierSendOutcome outcome,
                               bool print, bool print_owed) {
  std::vector<labels::LabelItem> items;
  for (std::size_t i = 0; i < parcels.size() && i < outcome.parcels.size(); ++i)
    items.push_back({parcels[i], std::move(outcome.parcels[i].label)});
  if (courier && row.order_id && env.mark_order_sent) {
    auto mark = env.mark_order_sent(env.owner, *row.order_id);
    auto marked = co_await std::move(mark);
    if (!marked)
      print_recovery_line(operation, fmt::format("status wysyłki zamówienia {} na platformie: {}", *row.order_id,
                                                 marked.error().full_text()));
  }
  auto store_labels = store_shipment_labels(env.runtime, env.db, env.label_paths, std::move(items), print, print_owed,
                                            env.label_step, env.printer);
  const auto label_error = co_await std::move(store_labels);
  auto close = [db = env.db, owner = env.owner, operation, label_error]() -> Status {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::set_shipment_send_operation_state(**conn, owner, operation, true,
                                                   json::write_text(records::carrier_success(label_error)));
  };
  co_return co_await run_blocking(env.runtime->blocking(), std::move(close));
}

}  // namespace

Task<CarrierLookupResult> find_shipx_shipment_by_key(const sx::ShipxClient& client,
                                                     const records::SendParcelCarrierParams& params, std::string key,
                                                     UtcTime since) {
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) co_return sx::shipx_error_into_anyhow(organization.error());
  // The day's margin covers a clock that differs from the carrier's; the key
  // is unique to the one send, so a wider listing can only cost pages.
  const auto since_text = shipx_listing_since(since);
  std::optional<sx::InpostShipxV1GetShipmentResponse> found;
  // A full page of shipments read before ends the search as a failure, never
  // as a send the carrier does not know: that would send it again.
  platforms::PageWalk walk;
  for (std::int64_t page = 1; !found; ++page) {
    auto answer = co_await sx::fetch_shipx_shipments_page(client, organization->id, page, since_text);
    if (!answer) co_return sx::shipx_error_into_anyhow(answer.error());
    walk.begin_page();
    const std::size_t held = answer->items ? answer->items->size() : 0;
    for (std::size_t i = 0; i < held && !found; ++i) {
      const auto& listed = (*answer->items)[i];
      if (!sx::first_shipx_listing(walk, listed)) continue;
      if (listed.external_customer_id && *listed.external_customer_id == key) found = listed;
    }
    if (found || held < 100) break;
    if (answer->count && page * 100 >= std::max<std::int64_t>(*answer->count, 0)) break;
    if (walk.page_repeats())
      co_return sx::shipx_failure_error(platforms::repeated_page_text("v1/shipments", walk.pages()));
  }
  if (!found) co_return CarrierHasNoShipment{};
  if (!found->id) co_return sx::shipx_error_into_anyhow(sx::report_shipx_failure("przesyłka bez id"));

  auto state = std::move(*found);
  if (sx::shipx_shipment_pending(state)) {
    auto read = co_await sx::wait_for_shipx_tracking_number(client, std::to_string(*state.id),
                                                            std::chrono::milliseconds(1000));
    if (!read) co_return sx::shipx_error_into_anyhow(read.error());
    state = std::move(*read);
  }
  auto finished = co_await finish_shipx_shipment(client, organization->id, state, params, {});
  if (!finished) co_return std::move(finished.error());
  co_return std::move(*finished);
}

Task<CarrierLookupResult> find_allegro_shipment_by_command(const pa::AllegroApiClient& client,
                                                           std::string command_id, std::string order_id,
                                                           bool create_left) {
  // Waited for as long as a send waits: a command the crash cut off may
  // still be running.
  auto waiting = wait_for_allegro_create_command(client, command_id, AllegroSendOptions{}.command_deadline);
  auto waited = co_await std::move(waiting);
  // Allegro knows no such command: one whose create left may still be on
  // its way there, so that says nothing yet; one whose create never left
  // made nothing.
  if (std::holds_alternative<AllegroCommandUnknown>(waited) && create_left)
    co_return AppError::message("Allegro nie zna (jeszcze) komendy, której żądanie wyszło")
        .context(fmt::format("komenda nadania {}: stan nieznany", command_id), TextOrigin::Built);
  // None made: the create never left, or Allegro refused the command.
  if (std::holds_alternative<AllegroCommandUnknown>(waited) || std::holds_alternative<CarrierRejected>(waited))
    co_return CarrierHasNoShipment{};
  if (auto* failed = std::get_if<AppError>(&waited)) co_return std::move(*failed);
  pa::AllegroCheckoutForm form;
  if (auto read = co_await pa::get_allegro_checkout_form(client, order_id)) {
    form = std::move(*read);
  } else {
    // Only the service name and the carrier hint come from the form.
    print_error_line(fmt::format("[allegro] zamówienie {}: {}", order_id,
                                 pa::allegro_error_into_failure(read.error()).full_text()));
  }
  auto outcome = co_await finish_allegro_shipment(client, std::get<AllegroCommandDone>(waited).shipment_id, order_id,
                                                  form, {});
  co_return std::move(outcome);
}

Task<Result<PendingSendSettlement>> resolve_pending_send(PendingSendEnv env, repo::PendingSend row, bool print) {
  const std::string operation = row.operation_id;
  auto& pool = env.runtime->blocking();
  // One settle at a time: the start-up and a send may reach the same row.
  auto guard = co_await recovery_lock().lock();
  auto reread = [db = env.db, owner = env.owner, operation]() -> Result<std::optional<repo::PendingSend>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::read_pending_shipment_send(**conn, owner, operation);
  };
  auto current = co_await run_blocking(pool, std::move(reread));
  if (!current) co_return fail(std::move(current.error()));
  // Settled while this one waited: the journal answers for it now.
  if (!*current) co_return PendingSendSettlement::Recorded;
  row = std::move(**current);
  const bool accepted = row.state == "received";

  if (!row.carrier_key || !row.account_id || !row.send_json) {
    print_recovery_line(operation, "bez klucza przewoźnika, nie da się go sprawdzić");
    co_return PendingSendSettlement::Unanswered;
  }
  auto kept = json::read<KeptSend>(*row.send_json);
  if (!kept) {
    print_recovery_line(operation, fmt::format("nieczytelne argumenty: {}", kept.error().to_app_error().full_text()));
    co_return PendingSendSettlement::Unanswered;
  }
  // The send that made the row asked for printing, which this settling does
  // not do: its answer says so, and the seller prints from the shipment.
  const bool print_owed = !print && kept->print.value_or(false);
  auto platform = repo::read_sending_platform(kept->params.channel.platform);
  CarrierLookup lookup;
  if (platform && env.lookup) lookup = env.lookup(row, *kept, *platform);
  if (!lookup) {
    print_recovery_line(operation, "tego przewoźnika nie da się zapytać o wynik");
    co_return PendingSendSettlement::Unanswered;
  }

  auto ask = lookup();
  auto found = co_await std::move(ask);
  if (auto* failed = std::get_if<AppError>(&found)) {
    print_recovery_line(operation, fmt::format("przewoźnik nie potwierdził wyniku: {}", failed->full_text()));
    co_return PendingSendSettlement::Unanswered;
  }
  if (std::holds_alternative<CarrierHasNoShipment>(found) && accepted) {
    print_recovery_line(operation, "przewoźnik przyjął przesyłkę, a teraz jej nie pokazuje");
    co_return PendingSendSettlement::Unanswered;
  }
  if (std::holds_alternative<CarrierHasNoShipment>(found)) {
    auto release = [db = env.db, owner = env.owner, operation]() -> Status {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return repo::drop_pending_shipment_send_operation(**conn, owner, operation);
    };
    auto released = co_await run_blocking(pool, std::move(release));
    if (!released) co_return fail(std::move(released.error()));
    print_recovery_line(operation, "przewoźnik nie ma tej przesyłki, nadanie zwolnione");
    co_return PendingSendSettlement::Released;
  }

  auto outcome = std::move(std::get<CarrierSendOutcome>(found));
  const std::string found_id = outcome.external_id.value_or("");
  {
    // The shipment may already be stored: the acceptance was marked before
    // the crash, or the separate-shipments sync listed it meanwhile. Stored
    // with the order (or for a send without one), only its labels, the
    // marketplace and the closing mark may be missing. A copy the sync stored
    // without the order is taken for it by the record below, as a send does.
    auto stored_shipment = [db = env.db, owner = env.owner, account = *row.account_id,
                            found_id]() -> Result<repo::StoredShipment> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return repo::read_stored_shipment(**conn, owner, account, found_id);
    };
    auto stored = co_await run_blocking(pool, std::move(stored_shipment));
    if (!stored) co_return fail(std::move(stored.error()));
    const bool orderless_copy = row.order_id && !stored->order_id;
    if (!stored->parcel_ids.empty() && !orderless_copy) {
      auto closed = co_await close_stored_send(env, operation, row, platform->courier, std::move(stored->parcel_ids),
                                               std::move(outcome), print, print_owed);
      if (!closed) co_return fail(std::move(closed.error()));
      print_recovery_line(operation, fmt::format("przesyłka {} była zapisana, nadanie zamknięte", found_id));
      co_return PendingSendSettlement::Recorded;
    }
  }
  SendParcelJob job;
  job.db = env.db;
  job.runtime = env.runtime;
  job.owner = env.owner;
  job.account_id = *row.account_id;
  job.order_id = row.order_id;
  job.operation_id = operation;
  job.params = std::move(kept->params);
  job.platform = *platform;
  job.print = print;
  job.print_owed = print_owed;
  job.label_paths = env.label_paths;
  job.label_step = env.label_step;
  job.printer = env.printer;
  job.mark_order_sent = env.mark_order_sent;
  job.on_step = env.on_step;
  auto record = record_accepted_send(std::move(job), std::move(outcome), true);
  auto recorded = co_await std::move(record);
  if (!recorded) co_return fail(std::move(recorded.error()));
  print_recovery_line(operation, fmt::format("przesyłka {} odnaleziona u przewoźnika i zapisana", found_id));
  co_return PendingSendSettlement::Recorded;
}

PendingSendResolver pending_send_resolver(PendingSendEnv env) {
  return [env = std::move(env)](repo::PendingSend row, bool print) {
    return resolve_pending_send(env, std::move(row), print);
  };
}

Task<void> resolve_pending_sends(PendingSendEnv env) {
  auto list = [db = env.db, owner = env.owner]() -> Result<std::vector<repo::PendingSend>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    // Sends a restore carried over whose orders the sync has stored again
    // are settled with them now.
    if (auto tied = repo::tie_waiting_shipment_sends(**conn, owner); !tied) return fail(std::move(tied.error()));
    return repo::list_pending_shipment_sends(**conn, owner);
  };
  auto pending = co_await run_blocking(env.runtime->blocking(), std::move(list));
  if (!pending) {
    print_error_line(fmt::format("[send-parcel] nierozstrzygnięte nadania: {}", pending.error().full_text()));
    co_return;
  }
  for (auto& row : *pending) {
    const std::string operation = row.operation_id;
    // A send of this process is under way with it: that send settles it.
    if (send_running_here(env.db, env.owner, operation)) continue;
    auto settle = resolve_pending_send(env, std::move(row));
    auto settled = co_await std::move(settle);
    if (!settled) print_recovery_line(operation, settled.error().full_text());
  }
}

}  // namespace vestrano::shipping
