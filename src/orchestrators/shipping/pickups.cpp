#include "orchestrators/shipping/pickups.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/ids.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "orchestrators/shipping/allegro_pickup.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/unicode_text.hpp"
#include "net/http_policy.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace pa = platforms;
namespace sx = inpost_shipx;

namespace {

std::optional<std::string> trimmed_or_none(std::string_view text) {
  auto t = platforms::trim_unicode(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// One step on a pooled connection of its own, off the caller's task.
template <class Work>
auto on_pooled_connection(const SeparateShipmentsEnv& env, Work work) {
  using Answer = std::invoke_result_t<Work&, db::Connection&>;
  auto job = [db = env.db, work = std::move(work)]() mutable -> Answer {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return work(**conn);
  };
  return run_blocking(env.runtime->blocking(), std::move(job));
}

// How the screens name the chosen shipments (db::shipping::list_shipment_numbers);
// a failed read names them by their ids.
Task<std::map<std::string, std::string>> shipment_numbers(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                          std::int64_t account_id, std::vector<std::string> ids) {
  auto read = [owner, account_id, ids = std::move(ids)](db::Connection& conn) {
    return db::shipping::list_shipment_numbers(conn, owner, account_id, ids);
  };
  auto numbers = co_await on_pooled_connection(env, std::move(read));
  if (numbers) co_return std::move(*numbers);
  db::db_hooks().print_error_line(
      fmt::format("[courier-pickups] odczyt numerów przesyłek nieudany: {}", numbers.error().full_text()));
  co_return std::map<std::string, std::string>{};
}

const records::PickupSelectionShipments* shipment_list(const records::PickupDatesParams& params) {
  return std::get_if<records::PickupSelectionShipments>(&params.input.selection.value);
}

std::string pickup_rejection(const std::vector<pa::AllegroError400>& errors) {
  std::vector<std::string> texts;
  for (const auto& e : errors) {
    std::optional<std::string> text = e.userMessage ? std::optional(*e.userMessage) : std::nullopt;
    if (!text && e.message) text = *e.message;
    if (text && !platforms::trim_unicode(*text).empty()) texts.push_back(*text);
  }
  if (texts.empty()) return std::string(err::pickup_not_accepted);
  return fmt::format("Allegro: {}", fmt::join(texts, "; "));
}

// A decimal above zero, one optional "+".
std::optional<std::int64_t> positive_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}


// Where the courier comes: the sender's name and company trimmed (left out
// when empty), the country code upper-cased ("PL" when empty), the phone in
// international form for that country.
pa::AllegroPickupAddressDto build_allegro_pickup_address(const records::PickupDatesParams& params) {
  pa::AllegroPickupAddressDto address;
  const auto& sender = params.sender.party.value;
  if (auto name = trimmed_or_none(sender.name)) address.name = *name;
  if (auto company = trimmed_or_none(sender.company)) address.company = *company;
  address.street = params.address.street;
  address.postalCode = params.address.postalCode.value_or("");
  address.city = params.address.city;
  if (params.address.province) address.state = *params.address.province;
  std::string country = platforms::trim_unicode(params.address.country);
  for (char& c : country)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  address.countryCode = country.empty() ? "PL" : country;
  address.email = sender.email;
  address.phone = pa::normalize_phone_number(sender.phone, address.countryCode);
  return address;
}

}  // namespace

std::uint64_t pickup_carrier_option_id(std::string_view carrier) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto mix = [&hash](std::string_view text) {
    for (const unsigned char byte : text) {
      hash ^= byte;
      hash *= 0x100000001b3ULL;
    }
  };
  mix("pickup|");
  mix(carrier);
  return hash & 0x1FFFFFFFFFFFFFULL;
}

std::vector<records::PickupCarrierOption> build_allegro_pickup_carrier_options(const WaitingCounts& by_carrier) {
  std::vector<records::PickupCarrierOption> options;
  for (const auto& [carrier, waiting] : by_carrier) {
    records::PickupCarrierOption option;
    option.id = pickup_carrier_option_id(carrier);
    option.courier = carrier;
    option.name = fmt::format("Wysyłam z Allegro — {}", orders::carrier_display_name(carrier));
    option.waiting = waiting;
    options.push_back(std::move(option));
  }
  return options;
}

std::optional<std::string> find_pickup_carrier_by_option_id(const WaitingCounts& by_carrier, std::uint64_t option_id) {
  for (const auto& [carrier, waiting] : by_carrier)
    if (pickup_carrier_option_id(carrier) == option_id) return carrier;
  return std::nullopt;
}

std::optional<std::string_view> shipx_pickup_service(std::int64_t option_id) {
  if (option_id == 1) return "inpost_locker_standard";
  if (option_id == 2) return "inpost_courier_standard";
  return std::nullopt;
}

Task<Result<std::vector<records::PickupCarrierOption>>> shipx_pickup_carrier_options(const SeparateShipmentsEnv& env,
                                                                                    std::int64_t account_id,
                                                                                    const WaitingCounts& by_service) {
  const auto client = sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                                           env.shipping->carriers.inpost_points_url, account_id);
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) co_return fail(sx::shipx_error_into_anyhow(organization.error()));
  const auto& offered = organization->services.value;
  std::vector<records::PickupCarrierOption> options;
  for (const std::int64_t id : {1, 2}) {
    const auto service = *shipx_pickup_service(id);
    if (std::find(offered.begin(), offered.end(), service) == offered.end()) continue;
    std::int64_t waiting = 0;
    for (const auto& [name, count] : by_service)
      if (name == service) waiting += count;
    records::PickupCarrierOption option;
    option.id = static_cast<std::uint64_t>(id);
    option.courier = "inpost";
    option.name = id == 1 ? "InPost Paczkomat" : "InPost Kurier";
    option.waiting = waiting;
    options.push_back(std::move(option));
  }
  co_return options;
}

Task<Result<PickupOutcome>> order_allegro_courier_pickup_with(const pa::AllegroApiClient& allegro,
                                                              const records::OrderCourierPickupParams& order,
                                                              std::chrono::seconds deadline_after) {
  auto sent = co_await send_allegro_pickup_command(allegro, order, new_uuid_v4(), deadline_after);
  if (!sent.outcome) co_return fail(std::move(sent.outcome.error()));
  co_return std::move(*sent.outcome);
}

namespace {

// The outcome of a command that Allegro finished: the pickup read for its
// carrier (a failed read is only logged), the carrier's number, else
// Allegro's pickup id.
Task<Result<PickupOutcome>> finished_pickup(const pa::AllegroApiClient& client,
                                            const pa::AllegroCreatePickupCommandStatusDto& status,
                                            const records::PickupSelectionShipments& list) {
  PickupOutcome outcome;
  outcome.carrier = "other";
  if (status.pickupId) {
    auto pickup = co_await pa::get_allegro_pickup(client, *status.pickupId);
    if (!pickup) {
      db::db_hooks().print_error_line(fmt::format("[allegro] podjazd {} zamówiony, odczyt nieudany: {}",
                                                  *status.pickupId,
                                                  pa::allegro_error_into_failure(pickup.error()).full_text()));
    } else if (pickup->carrier) {
      outcome.carrier = allegro_pickup_carrier_code(*pickup->carrier).value_or("other");
    }
  }
  if (status.carrierPickupId) outcome.external_id = *status.carrierPickupId;
  else if (status.pickupId) outcome.external_id = *status.pickupId;
  outcome.shipment_count = static_cast<std::int64_t>(list.shipmentIds.size());
  co_return outcome;
}

PickupAttempt refused(AppError failure) { return {fail(std::move(failure)), false}; }
PickupAttempt unsettled(AppError failure) { return {fail(std::move(failure)), true}; }

}  // namespace

Task<AllegroPickupAttempt> send_allegro_pickup_command(const pa::AllegroApiClient& client,
                                                       const records::OrderCourierPickupParams& order,
                                                       std::string command_id, std::chrono::seconds deadline_after) {
  const auto& params = order.params.value;
  const auto* list = shipment_list(params);
  if (!list) co_return refused(err::code_error(err::not_available));

  pa::AllegroPickupCreateCommandDto command;
  command.commandId = command_id;
  command.input.shipmentIds = list->shipmentIds;
  pa::AllegroPickupTimeDto time;
  time.date = order.slot.date;
  if (order.slot.from) time.minTime = *order.slot.from;
  if (order.slot.to) time.maxTime = *order.slot.to;
  command.input.pickupTime = time;
  command.input.address = build_allegro_pickup_address(params);

  auto created = co_await pa::post_allegro_pickup_create_command(client, command);
  if (!created) {
    // An error reply refused the command; without a reply it may have arrived.
    auto failure = pa::allegro_error_into_failure(created.error());
    co_return created.error().http() ? refused(std::move(failure)) : unsettled(std::move(failure));
  }
  const std::string polled_id = created->commandId ? *created->commandId : command_id;

  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  const auto deadline = clock.now() + deadline_after;
  for (;;) {
    auto polled = co_await pa::get_allegro_pickup_create_command_status(client, polled_id);
    if (!polled) co_return unsettled(pa::allegro_error_into_failure(polled.error()));
    const auto& status = polled->record;
    if (status.status == pa::AllegroCommandStatus::Success) {
      auto finished = co_await finished_pickup(client, status, *list);
      co_return AllegroPickupAttempt{std::move(finished), true};
    }
    if (status.status == pa::AllegroCommandStatus::Error)
      co_return refused(AppError::message(pickup_rejection(status.errors.value_or(std::vector<pa::AllegroError400>{}))));
    // The next poll waits as the reply's Retry-After asks; one that would
    // reach the deadline leaves the pickup pending at once.
    const auto delay = pa::allegro_operation_poll_delay(polled->headers, deadline - clock.now());
    if (!delay) co_return unsettled(err::code_error(err::pickup_pending));
    co_await clock.sleep_until(clock.now() + *delay);
    if (clock.now() >= deadline) co_return unsettled(err::code_error(err::pickup_pending));
  }
}

Task<AllegroPickupAttempt> settle_allegro_pickup_command(const pa::AllegroApiClient& client,
                                                         const records::OrderCourierPickupParams& order,
                                                         std::string command_id, bool create_left) {
  const auto* list = shipment_list(order.params.value);
  if (!list) co_return refused(err::code_error(err::not_available));
  auto polled = co_await pa::get_allegro_pickup_create_command_status(client, command_id);
  if (!polled) {
    // Allegro does not know the command: one whose create never left made
    // nothing; one whose create left may still be on its way there, and its
    // end stays unknown.
    if (polled.error().is_http_status(404) && !create_left)
      co_return refused(pa::allegro_error_into_failure(polled.error()));
    co_return unsettled(pa::allegro_error_into_failure(polled.error()));
  }
  const auto& status = polled->record;
  if (status.status == pa::AllegroCommandStatus::Success) {
    auto finished = co_await finished_pickup(client, status, *list);
    co_return AllegroPickupAttempt{std::move(finished), true};
  }
  if (status.status == pa::AllegroCommandStatus::Error)
    co_return refused(AppError::message(pickup_rejection(status.errors.value_or(std::vector<pa::AllegroError400>{}))));
  auto running = unsettled(err::code_error(err::pickup_pending));
  if (http::find_header(polled->headers, "Retry-After"))
    running.retry_after = pa::allegro_operation_poll_delay(polled->headers, kKeptRecheckLongest)
                              .value_or(kKeptRecheckLongest);
  co_return running;
}

Task<std::vector<records::HeldPickupShipment>> take_out_shipx_held_shipments(
    const SeparateShipmentsEnv& env, std::int64_t account_id, std::vector<platforms::PickupShipmentRow>& rows) {
  std::vector<records::HeldPickupShipment> held;
  if (std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row.after_earlier_pickup; })) co_return held;
  const auto client = sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                                           env.shipping->carriers.inpost_points_url, account_id);
  std::vector<platforms::PickupShipmentRow> free;
  for (auto& row : rows) {
    std::optional<records::HeldPickupShipment> holding;
    if (row.after_earlier_pickup) {
      auto shipment = co_await sx::fetch_shipx_shipment(client, row.external_id);
      const auto* attributes = shipment ? &shipment->value.custom_attributes : nullptr;
      if (attributes && *attributes && (*attributes)->dispatch_order_id) {
        const auto dispatch = *(*attributes)->dispatch_order_id;
        auto status = co_await shipx_dispatch_order_holding(client, dispatch);
        if (status && *status)
          holding = records::HeldPickupShipment{row.external_id, fmt::format("{}", fmt::join(row.tracking_numbers, ", ")),
                                                std::to_string(dispatch), **status};
      }
    }
    if (holding) held.push_back(std::move(*holding));
    else free.push_back(std::move(row));
  }
  rows = std::move(free);
  co_return held;
}

Task<Result<std::vector<std::int64_t>>> check_shipx_shipments_ready_for_pickup(const SeparateShipmentsEnv& env,
                                                                              std::int32_t owner,
                                                                              std::int64_t account_id,
                                                                              const records::PickupDatesParams& params) {
  const auto* list = shipment_list(params);
  if (!list) co_return fail(err::code_error(err::not_available));
  if (list->shipmentIds.empty()) co_return fail(err::code_error(err::pickup_no_shipments));
  const auto chosen = shipx_pickup_service(params.serviceId);
  if (!chosen) co_return fail(err::code_error(err::not_available));
  const std::string_view service = *chosen;
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& text : list->shipmentIds) {
    auto id = positive_id(text);
    if (!id || !seen.insert(*id).second)
      co_return fail(sx::shipx_failure_error("niepoprawne lub powtórzone ID przesyłki w zleceniu odbioru"));
    ids.push_back(*id);
  }
  const auto client = sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                                           env.shipping->carriers.inpost_points_url, account_id);
  std::vector<sx::InpostShipxV1GetShipmentResponse> read;
  for (const auto id : ids) {
    auto shipment = co_await sx::fetch_shipx_shipment(client, std::to_string(id));
    if (!shipment) co_return fail(sx::shipx_error_into_anyhow(shipment.error()));
    read.push_back(std::move(shipment->value));
  }
  if (read.size() != ids.size()) co_return fail(sx::shipx_failure_error("GET przesyłek zwrócił inną liczbę przesyłek"));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& s = read[i];
    if (!s.id || *s.id != ids[i]) co_return fail(sx::shipx_failure_error("GET przesyłki zwrócił inną przesyłkę"));
    // The failure names the first shipment that is not ready, by the number
    // the seller sees on the screens (else ShipX's number, else its id), and why.
    const char* why = nullptr;
    std::optional<std::int64_t> earlier_dispatch;
    if (!s.service || *s.service != service) {
      why = "service";
    } else if (!s.status || *s.status != "confirmed") {
      why = "status";
    } else if (s.custom_attributes && s.custom_attributes->dispatch_order_id) {
      // An earlier dispatch order on it: a new one takes it only once ShipX
      // ended that one without a courier.
      auto held = co_await shipx_dispatch_order_holding(client, *s.custom_attributes->dispatch_order_id);
      if (!held) co_return fail(sx::shipx_error_into_anyhow(held.error()));
      if (*held) {
        why = "dispatch";
        earlier_dispatch = *s.custom_attributes->dispatch_order_id;
      }
    }
    if (why) {
      std::vector<std::string> named_id{list->shipmentIds[i]};
      const auto numbers = co_await shipment_numbers(env, owner, account_id, std::move(named_id));
      const auto local = numbers.find(list->shipmentIds[i]);
      const auto named = local != numbers.end()                                 ? local->second
                         : s.tracking_number && !s.tracking_number->empty() ? *s.tracking_number
                                                                              : std::to_string(ids[i]);
      nlohmann::json detail{{"shipment", named}, {"notReady", why}};
      if (earlier_dispatch) detail["dispatchOrder"] = std::to_string(*earlier_dispatch);
      co_return fail(err::code_with_detail_error(err::pickup_shipment_not_ready, std::move(detail)));
    }
  }
  co_return ids;
}

Task<Result<std::vector<records::PickupSlot>>> allegro_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                           std::int64_t account_id,
                                                                           const records::PickupDatesParams& params) {
  const auto* list = shipment_list(params);
  if (!list) co_return fail(err::code_error(err::not_available));
  std::vector<records::PickupSlot> slots;
  if (list->shipmentIds.empty()) co_return slots;
  auto client = pa::new_default_allegro_api_client(*env.vendor, account_id);
  if (!client) co_return fail(std::move(client.error()));
  pa::AllegroPickupProposalsRequestDto request;
  request.address = build_allegro_pickup_address(params);
  // Allegro takes at most 100 shipments a request; batches go one after another.
  constexpr std::size_t kBatch = 100;
  std::vector<pa::AllegroPickupProposalsResponseDto> replies;
  const auto& ids = list->shipmentIds;
  for (std::size_t start = 0; start < ids.size(); start += kBatch) {
    const auto end = std::min(ids.size(), start + kBatch);
    request.shipmentIds.assign(ids.begin() + static_cast<std::ptrdiff_t>(start),
                               ids.begin() + static_cast<std::ptrdiff_t>(end));
    auto reply = co_await pa::get_allegro_pickup_proposals(*client, request);
    if (!reply) co_return fail(pa::allegro_error_into_failure(reply.error()));
    for (auto& r : *reply) replies.push_back(std::move(r));
  }
  co_return common_allegro_pickup_slots(ids, replies);
}

Task<Result<std::vector<records::PickupSlot>>> shipx_courier_pickup_dates(const SeparateShipmentsEnv& env,
                                                                         std::int32_t owner, std::int64_t account_id,
                                                                         const records::PickupDatesParams& params,
                                                                         std::string today) {
  auto ready = co_await check_shipx_shipments_ready_for_pickup(env, owner, account_id, params);
  if (!ready) co_return fail(std::move(ready.error()));
  records::PickupSlot slot;
  slot.id = std::string(kShipxDispatchSlot);
  slot.date = std::move(today);
  slot.fee = records::PickupFeeContract{};
  slot.noExactDate = true;
  co_return std::vector<records::PickupSlot>{std::move(slot)};
}

db::shipping::NewCourierPickup build_new_courier_pickup(std::int64_t account_id,
                                                        const records::OrderCourierPickupParams& order,
                                                        const PickupOutcome& outcome) {
  const auto& params = order.params.value;
  db::shipping::NewCourierPickup pickup;
  pickup.account_id = account_id;
  pickup.external_id = outcome.external_id;
  pickup.service_id = params.serviceId;
  pickup.carrier = outcome.carrier;
  pickup.pickup_date = outcome.date.value_or(order.slot.date);
  pickup.time_from = order.slot.from;
  pickup.time_to = order.slot.to;
  pickup.shipment_count = outcome.shipment_count;
  pickup.fee = order.slot.fee;
  pickup.address = params.address;
  if (const auto* list = shipment_list(params)) pickup.shipment_external_ids = list->shipmentIds;
  return pickup;
}

namespace {

namespace repo = db::shipping;

// The shipments of the pickup orders running in this process, per account.
// A kept command of a running order is not yet known to Allegro, so it must
// never be settled by asking; a second order of the same shipments waits
// for the first one's end instead.
class RunningPickupOrders {
 public:
  bool claim(std::int64_t account_id, const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    auto& running = running_[account_id];
    for (const auto& id : ids)
      if (running.contains(id)) return false;
    running.insert(ids.begin(), ids.end());
    return true;
  }
  void release(std::int64_t account_id, const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    auto& running = running_[account_id];
    for (const auto& id : ids) running.erase(id);
  }

 private:
  std::mutex mutex_;
  std::map<std::int64_t, std::multiset<std::string>> running_;
};

RunningPickupOrders& running_pickup_orders() {
  static RunningPickupOrders orders;
  return orders;
}

class RunningPickupClaim {
 public:
  RunningPickupClaim(std::int64_t account_id, std::vector<std::string> ids)
      : account_id_(account_id), ids_(std::move(ids)), held_(running_pickup_orders().claim(account_id_, ids_)) {}
  ~RunningPickupClaim() {
    if (held_) running_pickup_orders().release(account_id_, ids_);
  }
  RunningPickupClaim(const RunningPickupClaim&) = delete;
  RunningPickupClaim& operator=(const RunningPickupClaim&) = delete;
  bool held() const { return held_; }

 private:
  std::int64_t account_id_;
  std::vector<std::string> ids_;
  bool held_;
};

// A kept command that is known to have made no pickup goes; a failed drop
// only leaves it to be asked about again.
Task<void> drop_kept(const SeparateShipmentsEnv& env, std::int32_t owner, std::int64_t kept) {
  auto drop = [owner, kept](db::Connection& conn) { return repo::drop_kept_pickup_command(conn, owner, kept); };
  auto dropped = co_await on_pooled_connection(env, std::move(drop));
  if (!dropped)
    db::db_hooks().print_error_line(
        fmt::format("[courier-pickups] komenda podjazdu bez skutku nieusunięta: {}", dropped.error().full_text()));
}

}  // namespace

Task<Result<std::monostate>> save_ordered_courier_pickup(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                         std::int64_t account_id,
                                                         const records::OrderCourierPickupParams& params,
                                                         const PickupOutcome& outcome, const std::string& today,
                                                         std::optional<std::int64_t> settles) {
  auto save = [owner, settles, today, pickup = build_new_courier_pickup(account_id, params, outcome)](
                  db::Connection& conn) { return repo::save_courier_pickup(conn, owner, pickup, today, settles); };
  auto saved = co_await on_pooled_connection(env, std::move(save));
  if (saved) co_return std::monostate{};
  // Ordered at the carrier, not recorded here: say so, with the carrier's number.
  db::db_hooks().print_error_line(fmt::format("[courier-pickups] zamówiony ({}), ale niezapisany: {}",
                                              outcome.external_id.value_or("bez numeru"), saved.error().full_text()));
  if (outcome.external_id)
    co_return fail(
        err::code_with_detail_error(err::pickup_ordered_not_saved, nlohmann::json{{"number", *outcome.external_id}}));
  co_return fail(err::code_error(err::pickup_ordered_not_saved_no_number));
}

Task<PickupAttempt> settle_shipx_dispatch_order(const sx::ShipxClient& client, records::OrderCourierPickupParams& order) {
  auto* list = std::get_if<records::PickupSelectionShipments>(&order.params.value.input.selection.value);
  if (!list) co_return refused(err::code_error(err::not_available));
  std::optional<std::int64_t> dispatch;
  std::vector<std::string> taken;
  for (const auto& text : list->shipmentIds) {
    const auto id = positive_id(text);
    if (!id) continue;
    auto read = co_await sx::fetch_shipx_shipment(client, std::to_string(*id));
    if (!read) {
      // A shipment deleted since is in no dispatch order.
      if (const auto* api = read.error().api(); api && api->status == 404) continue;
      co_return unsettled(sx::shipx_error_into_anyhow(read.error()));
    }
    const auto& attributes = read->value.custom_attributes;
    if (!attributes || !attributes->dispatch_order_id) continue;
    const std::int64_t found = *attributes->dispatch_order_id;
    // An earlier dispatch order that ShipX ended without a courier is what
    // let this one be sent, not what it made.
    if (!dispatch) {
      auto holding = co_await shipx_dispatch_order_holding(client, found);
      if (!holding) co_return unsettled(sx::shipx_error_into_anyhow(holding.error()));
      if (!*holding) continue;
    }
    if (!dispatch) dispatch = found;
    if (found == *dispatch) taken.push_back(text);
  }
  if (!dispatch) co_return refused(err::code_error(err::pickup_not_accepted));
  list->shipmentIds = taken;
  co_return PickupAttempt{PickupOutcome{"inpost", std::to_string(*dispatch), std::nullopt,
                                        static_cast<std::int64_t>(taken.size())},
                          true};
}

namespace {

sx::ShipxClient shipx_client_of(const SeparateShipmentsEnv& env, std::int64_t account_id) {
  return sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                              env.shipping->carriers.inpost_points_url, account_id);
}

// The carrier a kept command is asked at: the account's Allegro client, or
// its ShipX client.
struct PickupPeer {
  std::optional<pa::AllegroApiClient> allegro;
  std::optional<sx::ShipxClient> shipx;
};

Result<PickupPeer> pickup_peer(const SeparateShipmentsEnv& env, std::string_view platform, std::int64_t account_id) {
  PickupPeer peer;
  if (platform == "allegro") {
    auto client = pa::new_default_allegro_api_client(*env.vendor, account_id);
    if (!client) return fail(std::move(client.error()));
    peer.allegro = std::move(*client);
  } else {
    peer.shipx = shipx_client_of(env, account_id);
  }
  return peer;
}

Task<PickupAttempt> ask_kept(const PickupPeer& peer, records::OrderCourierPickupParams& order,
                             const repo::KeptPickupCommand& kept) {
  if (peer.allegro)
    co_return co_await settle_allegro_pickup_command(*peer.allegro, order, kept.command_id, kept.create_left);
  co_return co_await settle_shipx_dispatch_order(*peer.shipx, order);
}

// "YYYY-MM-DD HH:MM" of the local clock, for a stored time; as stored when
// it cannot be read.
std::string local_minute(const std::string& stored) {
  std::string since = stored;
  if (const auto at = parse_rfc3339(stored)) since = format_local_rfc3339(*at).substr(0, 16);
  if (since.size() > 10 && since[10] == 'T') since[10] = ' ';
  return since;
}

// What is known of a kept command whose end its carrier does not tell: when
// it was sent, the day and hours it asked for, and, when the carrier could
// not be asked, why (the failure of that ask, as its own failure text).

nlohmann::json kept_pending_detail(const repo::KeptPickupCommand& kept, const records::OrderCourierPickupParams& order,
                                   const AppError& asked) {
  nlohmann::json detail{{"since", local_minute(kept.created_at)}, {"date", order.slot.date}};
  if (order.slot.from) detail["from"] = *order.slot.from;
  if (order.slot.to) detail["to"] = *order.slot.to;
  if (asked.text() != err::pickup_pending) detail["failure"] = asked.text();
  return detail;
}

// A courier comes on the day the command asked for; once that day is over
// by the local calendar, a command still running can make no pickup.
bool pickup_day_over(const records::OrderCourierPickupParams& order, const std::string& today) {
  return !order.slot.date.empty() && order.slot.date < today;
}

enum class StillRunning { Refuse, Release };

// Asks about every kept command naming any of `ids`: a pickup it made is recorded, one that made none is dropped, and
// one still unknown refuses the caller, unless the seller releases it or its
// pickup day is over.
// `retry_after` gets the Retry-After of a command still running.
Task<Status> settle_kept(const SeparateShipmentsEnv& env, std::int32_t owner, std::int64_t account_id,
                         const std::vector<std::string>& ids, StillRunning running, const std::string& today,
                         std::optional<std::chrono::seconds>* retry_after = nullptr) {
  auto read_kept = [owner, account_id, ids](db::Connection& conn) {
    return repo::list_kept_pickup_commands(conn, owner, account_id, ids);
  };
  auto kept = co_await on_pooled_connection(env, std::move(read_kept));
  if (!kept) co_return fail(std::move(kept.error()));
  std::map<std::int64_t, PickupPeer> peers;
  for (const auto& earlier : *kept) {
    auto earlier_order = json::read<records::OrderCourierPickupParams>(earlier.params);
    if (!earlier_order) co_return fail(AppError::message(earlier_order.error().message));
    auto peer = peers.find(earlier.account_id);
    if (peer == peers.end()) {
      auto made = pickup_peer(env, earlier.platform, earlier.account_id);
      if (!made) co_return fail(std::move(made.error()));
      peer = peers.emplace(earlier.account_id, std::move(*made)).first;
    }
    auto settled = co_await ask_kept(peer->second, *earlier_order, earlier);
    if (!settled.outcome && settled.may_exist) {
      const auto& unknown = settled.outcome.error();
      // An ask that failed tells nothing of the command: it is as unsettled
      // as one its carrier reports running, and the seller may release it
      // the same way (a ShipX dispatch order has no day that ends it).
      if (unknown.text() != err::pickup_pending)
        db::db_hooks().print_error_line(fmt::format("[courier-pickups] komenda podjazdu {} nierozliczona: {}",
                                                    earlier.command_id, unknown.full_text()));
      const bool day_over = peer->second.allegro && pickup_day_over(*earlier_order, today);
      if (running == StillRunning::Refuse && !day_over) {
        if (retry_after) *retry_after = settled.retry_after;
        co_return fail(
            err::code_with_detail_error(err::pickup_pending, kept_pending_detail(earlier, *earlier_order, unknown)));
      }
      db::db_hooks().print_error_line(fmt::format(
          "[courier-pickups] komenda podjazdu {} z {} na {} bez znanego końca ({}), przesyłki zwolnione: {}",
          earlier.command_id, earlier.created_at, earlier_order->slot.date,
          day_over ? "dzień odbioru minął" : "zwolniona przez sprzedawcę", unknown.full_text()));
      co_await drop_kept(env, owner, earlier.id);
      continue;
    }
    if (!settled.outcome) {
      co_await drop_kept(env, owner, earlier.id);
      continue;
    }
    auto recorded = co_await save_ordered_courier_pickup(env, owner, earlier.account_id, *earlier_order,
                                                         *settled.outcome, today, earlier.id);
    if (!recorded) co_return fail(std::move(recorded.error()));
  }
  co_return Status{};
}

enum class UnreadDispatch { Refuse, Release };

// The ShipX dispatch orders recorded here for today or later that take any
// of `ids`, each read at ShipX once. One ShipX ended without a courier
// ("canceled", "rejected") no longer counts: its record goes and its
// shipments wait again, so a new dispatch order may take them. One still
// held counts as before. One that cannot be read now tells nothing: it
// refuses the caller as unsettled ("err_pickup_pending" with the failure),
// never read as ended, unless the seller releases it.
Task<Status> drop_ended_dispatch_orders(const SeparateShipmentsEnv& env, std::int32_t owner, std::int64_t account_id,
                                        const std::vector<std::string>& ids, const std::string& today,
                                        UnreadDispatch unread) {
  auto read = [owner, account_id, ids, today](db::Connection& conn) {
    return repo::list_recorded_pickups_of_shipments(conn, owner, account_id, ids, today);
  };
  auto recorded = co_await on_pooled_connection(env, std::move(read));
  if (!recorded) co_return fail(std::move(recorded.error()));
  std::set<std::int64_t> asked;
  std::optional<sx::ShipxClient> client;
  for (const auto& pickup : *recorded) {
    if (!asked.insert(pickup.pickup_id).second) continue;
    const auto dispatch = pickup.external_id ? positive_id(*pickup.external_id) : std::nullopt;
    if (!dispatch) continue;
    if (!client) client = shipx_client_of(env, account_id);
    auto holding = co_await shipx_dispatch_order_holding(*client, *dispatch);
    if (holding && *holding) continue;
    if (!holding) {
      const auto failure = sx::shipx_error_into_anyhow(holding.error());
      db::db_hooks().print_error_line(fmt::format("[courier-pickups] zlecenie odbioru {} nieodczytane: {}", *dispatch,
                                                  failure.full_text()));
      if (unread == UnreadDispatch::Refuse) {
        nlohmann::json detail{{"since", local_minute(pickup.created_at)}, {"date", pickup.pickup_date},
                              {"failure", failure.text()}};
        co_return fail(err::code_with_detail_error(err::pickup_pending, std::move(detail)));
      }
    }
    db::db_hooks().print_error_line(fmt::format(
        "[courier-pickups] zlecenie odbioru {} {}, przesyłki czekają ponownie", *dispatch,
        holding ? "zakończone w ShipX bez kuriera" : "bez znanego stanu zwolnione przez sprzedawcę"));
    auto drop = [owner, account_id, id = pickup.pickup_id](db::Connection& conn) {
      return repo::drop_courier_pickup(conn, owner, account_id, id);
    };
    auto dropped = co_await on_pooled_connection(env, std::move(drop));
    if (!dropped) co_return fail(std::move(dropped.error()));
  }
  co_return Status{};
}

// "YYYY-MM-DD" or "YYYY-MM-DD, HH:MM–HH:MM": a pickup's day and hours.
std::string pickup_when(const repo::RecordedPickupOfShipment& pickup) {
  if (!pickup.time_from || !pickup.time_to) return pickup.pickup_date;
  return fmt::format("{}, {}–{}", pickup.pickup_date, *pickup.time_from, *pickup.time_to);
}

// The new order against the pickups already recorded for today or later: it
// is answered as the one that takes every chosen shipment, and refused when
// one takes only some, naming the first such shipment as the screens name
// it, with that pickup's day and hours; none when none takes any.
Task<std::optional<Result<PickupOrdered>>> answered_by_recorded(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& chosen,
                                                                 const std::string& today) {
  using Recorded = std::pair<std::vector<repo::RecordedPickupOfShipment>, std::map<std::string, std::string>>;
  auto read = [owner, account_id, chosen, today](db::Connection& conn) -> Result<Recorded> {
    auto recorded = repo::list_recorded_pickups_of_shipments(conn, owner, account_id, chosen, today);
    if (!recorded) return fail(std::move(recorded.error()));
    if (recorded->empty()) return Recorded{};
    auto numbers = repo::list_shipment_numbers(conn, owner, account_id, chosen);
    if (!numbers) return fail(std::move(numbers.error()));
    return Recorded{std::move(*recorded), std::move(*numbers)};
  };
  auto found = co_await on_pooled_connection(env, std::move(read));
  if (!found) co_return Result<PickupOrdered>{fail(std::move(found.error()))};
  const auto& [recorded, numbers] = *found;
  if (recorded.empty()) co_return std::nullopt;
  std::map<std::int64_t, std::set<std::string>> by_pickup;
  for (const auto& row : recorded) by_pickup[row.pickup_id].insert(row.shipment_external_id);
  // The first such pickup by day and hour (the rows' order).
  for (const auto& row : recorded) {
    const auto& takes = by_pickup[row.pickup_id];
    if (std::all_of(chosen.begin(), chosen.end(), [&](const auto& id) { return takes.contains(id); }))
      co_return Result<PickupOrdered>{records::PickupAlreadyOrdered{row.pickup_date, row.time_from, row.time_to}};
  }
  for (const auto& id : chosen) {
    const auto row = std::find_if(recorded.begin(), recorded.end(),
                                  [&](const auto& r) { return r.shipment_external_id == id; });
    if (row == recorded.end()) continue;
    const auto number = numbers.find(id);
    co_return Result<PickupOrdered>{fail(err::code_with_detail_error(
        err::pickup_shipment_taken,
        nlohmann::json{{"shipment", number != numbers.end() ? number->second : id},
                       {"date", row->pickup_date},
                       {"when", pickup_when(*row)}}))};
  }
  co_return std::nullopt;
}

// Before a new order: the kept commands naming its shipments settled, then
// the pickups recorded for them; an answer when that ends the order.
// On ShipX the recorded dispatch orders are read in between
// (drop_ended_dispatch_orders).
Task<std::optional<Result<PickupOrdered>>> settled_before_order(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& ids,
                                                                 const std::string& today, bool shipx) {
  auto settled = co_await settle_kept(env, owner, account_id, ids, StillRunning::Refuse, today);
  if (!settled) co_return Result<PickupOrdered>{fail(std::move(settled.error()))};
  if (shipx) {
    auto read = co_await drop_ended_dispatch_orders(env, owner, account_id, ids, today, UnreadDispatch::Refuse);
    if (!read) co_return Result<PickupOrdered>{fail(std::move(read.error()))};
  }
  co_return co_await answered_by_recorded(env, owner, account_id, ids, today);
}

// The end of a sent order: recorded when made, its kept command dropped
// when it is known to have made nothing, kept otherwise.
Task<Result<PickupOrdered>> record_sent(const SeparateShipmentsEnv& env, std::int32_t owner, std::int64_t account_id,
                                        const records::OrderCourierPickupParams& order, PickupAttempt sent,
                                        std::int64_t kept_id, const std::string& today) {
  if (!sent.outcome) {
    if (!sent.may_exist) co_await drop_kept(env, owner, kept_id);
    // Sent, with no answer: the order is kept and asked about until its end
    // is known, and the planned pickups show it as waiting for the carrier.
    if (sent.may_exist && err::is_unanswered_write(sent.outcome.error())) co_return fail(err::code_error(err::pickup_pending));
    co_return fail(std::move(sent.outcome.error()));
  }
  auto saved = co_await save_ordered_courier_pickup(env, owner, account_id, order, *sent.outcome, today, kept_id);
  if (!saved) co_return fail(std::move(saved.error()));
  co_return PickupOrdered{};
}

Task<Result<std::int64_t>> keep_command(const SeparateShipmentsEnv& env, std::int32_t owner, std::int64_t account_id,
                                        const std::string& command_id, const records::OrderCourierPickupParams& order,
                                        const std::vector<std::string>& ids) {
  auto keep = [owner, account_id, command_id, params = json::write_text(order), ids](db::Connection& conn) {
    return repo::keep_pickup_command(conn, owner, account_id, command_id, params, ids);
  };
  co_return co_await on_pooled_connection(env, std::move(keep));
}

// A "YYYY-MM-DD" day of the calendar.
bool is_calendar_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    const char* first = text.data() + spans[i].first;
    const char* last = first + spans[i].second;
    const auto read = std::from_chars(first, last, parts[i]);
    if (read.ec != std::errc() || read.ptr != last || *first == '+' || *first == '-') return false;
  }
  const std::chrono::year_month_day day{std::chrono::year(parts[0]), std::chrono::month(static_cast<unsigned>(parts[1])),
                                        std::chrono::day(static_cast<unsigned>(parts[2]))};
  return day.ok();
}

// One dispatch order at ShipX; an answer that came refuses it, none leaves
// it to be asked about.
Task<PickupAttempt> send_shipx_dispatch_order(const sx::ShipxClient& client, std::int64_t organization_id,
                                              const records::PickupDatesParams& params,
                                              const std::vector<std::int64_t>& ids) {
  sx::InpostShipxV1DispatchOrderRequest request;
  request.shipments = ids;
  const auto& sender = params.sender.party.value;
  request.name = sender.name;
  request.phone = sender.phone;
  request.email = sender.email;
  request.address.line1 = params.address.street;
  request.address.city = params.address.city;
  if (params.address.postalCode) request.address.post_code = *params.address.postalCode;
  request.address.country_code = params.address.country;
  auto reply = co_await sx::create_shipx_dispatch_order(client, organization_id, request);
  if (!reply) {
    auto failure = sx::shipx_error_into_anyhow(reply.error());
    co_return reply.error().api() ? refused(std::move(failure)) : unsettled(std::move(failure));
  }
  const auto status = reply->status.value_or("");
  // A dispatch order ShipX ended at once made no pickup.
  if (shipx_dispatch_order_ended(status)) co_return refused(err::code_error(err::pickup_not_accepted));
  bool accepted = status == "new" || status == "sent" || status == "confirmed";
  for (const auto id : ids)
    accepted = accepted && std::any_of(reply->shipments->begin(), reply->shipments->end(),
                                       [&](const auto& s) { return s.id == id; });
  // Any other answer is a dispatch order ShipX made, in a form not known
  // here (another status, not every chosen shipment named): what it took is
  // read from the shipments, as after a lost answer.
  if (!accepted) co_return unsettled(err::code_error(err::pickup_pending));
  co_return PickupAttempt{PickupOutcome{"inpost", std::to_string(reply->id), std::nullopt,
                                        static_cast<std::int64_t>(ids.size())},
                          true};
}

}  // namespace

Task<Result<PickupOrdered>> order_and_keep_allegro_courier_pickup(const SeparateShipmentsEnv& env,
                                                                  std::int32_t owner, std::int64_t account_id,
                                                                  const records::OrderCourierPickupParams& order,
                                                                  const std::string& today,
                                                                  std::chrono::seconds deadline_after,
                                                                  PickupStepObserver on_step) {
  const auto* list = shipment_list(order.params.value);
  if (!list) co_return fail(err::code_error(err::not_available));
  const RunningPickupClaim claim(account_id, list->shipmentIds);
  if (!claim.held()) co_return fail(err::code_error(err::pickup_pending));
  auto client = pa::new_default_allegro_api_client(*env.vendor, account_id);
  if (!client) co_return fail(std::move(client.error()));
  if (auto answered = co_await settled_before_order(env, owner, account_id, list->shipmentIds, today, false))
    co_return std::move(*answered);

  const std::string command_id = new_uuid_v4();
  auto kept_id = co_await keep_command(env, owner, account_id, command_id, order, list->shipmentIds);
  if (!kept_id) co_return fail(std::move(kept_id.error()));
  if (on_step) on_step("kept");
  // Marked before it leaves: from here on Allegro not knowing the command
  // may only mean that it has not arrived yet.
  auto mark = [owner, id = *kept_id](db::Connection& conn) { return repo::mark_pickup_command_leaving(conn, owner, id); };
  auto marked = co_await on_pooled_connection(env, std::move(mark));
  if (!marked) {
    co_await drop_kept(env, owner, *kept_id);
    co_return fail(std::move(marked.error()));
  }
  auto sent = co_await send_allegro_pickup_command(*client, order, command_id, deadline_after);
  if (on_step) on_step("answered");
  co_return co_await record_sent(env, owner, account_id, order, std::move(sent), *kept_id, today);
}

Task<Result<PickupOrdered>> order_and_keep_shipx_courier_pickup(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                                std::int64_t account_id,
                                                                const records::OrderCourierPickupParams& order,
                                                                const std::string& today,
                                                                PickupStepObserver on_step) {
  const auto& slot = order.slot;
  if (slot.id != kShipxDispatchSlot || slot.from || slot.to ||
      !std::holds_alternative<records::PickupFeeContract>(slot.fee) || !is_calendar_day(slot.date))
    co_return fail(err::code_error(err::pickup_slot_invalid));
  // ShipX takes a dispatch order for now, and it is recorded for the slot's
  // day: a day already over here (a slot offered before midnight) would
  // record a pickup that the waiting list takes as past. Refused, naming the
  // day, before anything is asked of ShipX.
  if (slot.date < today)
    co_return fail(err::code_with_detail_error(err::pickup_slot_invalid, nlohmann::json{{"date", slot.date}}));
  const auto& params = order.params.value;
  const auto* list = shipment_list(params);
  if (!list) co_return fail(err::code_error(err::not_available));
  const RunningPickupClaim claim(account_id, list->shipmentIds);
  if (!claim.held()) co_return fail(err::code_error(err::pickup_pending));
  if (auto answered = co_await settled_before_order(env, owner, account_id, list->shipmentIds, today, true))
    co_return std::move(*answered);

  auto ids = co_await check_shipx_shipments_ready_for_pickup(env, owner, account_id, params);
  if (!ids) co_return fail(std::move(ids.error()));
  const auto client = shipx_client_of(env, account_id);
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) co_return fail(sx::shipx_error_into_anyhow(organization.error()));

  // From the keep on, a dispatch order may exist at ShipX.
  auto kept_id = co_await keep_command(env, owner, account_id, new_uuid_v4(), order, list->shipmentIds);
  if (!kept_id) co_return fail(std::move(kept_id.error()));
  if (on_step) on_step("kept");
  auto sent = co_await send_shipx_dispatch_order(client, organization->id, params, *ids);
  if (on_step) on_step("answered");
  co_return co_await record_sent(env, owner, account_id, order, std::move(sent), *kept_id, today);
}

Task<Result<std::monostate>> release_kept_courier_pickups(const SeparateShipmentsEnv& env, std::int32_t owner,
                                                          std::int64_t account_id,
                                                          const std::vector<std::string>& shipment_ids,
                                                          const std::string& today, bool shipx) {
  if (shipment_ids.empty()) co_return fail(err::code_error(err::pickup_no_shipments));
  const RunningPickupClaim claim(account_id, shipment_ids);
  if (!claim.held()) co_return fail(err::code_error(err::pickup_pending));
  auto settled = co_await settle_kept(env, owner, account_id, shipment_ids, StillRunning::Release, today);
  if (!settled) co_return fail(std::move(settled.error()));
  if (shipx) {
    auto read = co_await drop_ended_dispatch_orders(env, owner, account_id, shipment_ids, today, UnreadDispatch::Release);
    if (!read) co_return fail(std::move(read.error()));
  }
  co_return std::monostate{};
}

namespace {

// One pass over the owner's kept commands (see settle_kept_courier_pickups).
struct KeptPass {
  bool unknown_left = false;                       // a command whose end is still unknown
  std::optional<std::chrono::seconds> retry_after;  // the shortest its carrier asked for
};

Task<KeptPass> settle_kept_pass(const SeparateShipmentsEnv& env, std::int32_t owner, const std::string& today) {
  KeptPass pass;
  auto read_kept = [owner](db::Connection& conn) { return repo::list_all_kept_pickup_commands(conn, owner); };
  auto kept = co_await on_pooled_connection(env, std::move(read_kept));
  if (!kept) {
    db::db_hooks().print_error_line(
        fmt::format("[courier-pickups] odczyt komend podjazdów nieudany: {}", kept.error().full_text()));
    pass.unknown_left = true;
    co_return pass;
  }
  // One command at a time, under the claim an order of its shipments takes;
  // a command that an order is settling just now is left to that order.
  for (const auto& earlier : *kept) {
    auto order = json::read<records::OrderCourierPickupParams>(earlier.params);
    if (!order) continue;
    const auto* list = shipment_list(order->params.value);
    if (!list) continue;
    const RunningPickupClaim claim(earlier.account_id, list->shipmentIds);
    if (!claim.held()) {
      // Looked at again after that order, which may leave it kept.
      pass.unknown_left = true;
      continue;
    }
    std::optional<std::chrono::seconds> asked;
    auto settled =
        co_await settle_kept(env, owner, earlier.account_id, list->shipmentIds, StillRunning::Refuse, today, &asked);
    if (settled) continue;
    pass.unknown_left = true;
    if (asked && (!pass.retry_after || *asked < *pass.retry_after)) pass.retry_after = asked;
    // A command whose end is unknown is written out by settle_kept itself.
    if (!settled.error().text().starts_with(err::pickup_pending))
      db::db_hooks().print_error_line(
          fmt::format("[courier-pickups] komenda podjazdu {} nierozliczona: {}", earlier.command_id,
                      settled.error().full_text()));
  }
  co_return pass;
}

// The owners (of a database) whose kept commands are being asked about in
// the background: one asking at a time per owner; a second one asked for
// meanwhile makes the running one look once more before it ends.
class KeptRecheckers {
 public:
  using Key = std::pair<const void*, std::int32_t>;
  bool claim(const Key& key) {
    std::lock_guard lock(mutex_);
    if (running_.insert(key).second) return true;
    again_.insert(key);
    return false;
  }
  // Ends the asking unless another was asked for meanwhile.
  bool end(const Key& key) {
    std::lock_guard lock(mutex_);
    if (again_.erase(key) > 0) return false;
    running_.erase(key);
    return true;
  }
  void stop(const Key& key) {
    std::lock_guard lock(mutex_);
    again_.erase(key);
    running_.erase(key);
  }

 private:
  std::mutex mutex_;
  std::set<Key> running_;
  std::set<Key> again_;
};

KeptRecheckers& kept_recheckers() {
  static KeptRecheckers recheckers;
  return recheckers;
}

// The claimed asking, let go however its task ends (a stopped runtime
// destroys it without resuming it).
class KeptRecheckClaim {
 public:
  explicit KeptRecheckClaim(KeptRecheckers::Key key) : key_(key), held_(kept_recheckers().claim(key_)) {}
  ~KeptRecheckClaim() {
    if (held_) kept_recheckers().stop(key_);
  }
  KeptRecheckClaim(const KeptRecheckClaim&) = delete;
  KeptRecheckClaim& operator=(const KeptRecheckClaim&) = delete;
  bool held() const { return held_; }
  // True when the asking may end: nobody asked for another look meanwhile.
  bool end() {
    if (!kept_recheckers().end(key_)) return false;
    held_ = false;
    return true;
  }

 private:
  KeptRecheckers::Key key_;
  bool held_;
};

Task<bool> still_signed_in(const SeparateShipmentsEnv& env, std::int32_t owner) {
  auto read_owner = [](db::Connection& conn) -> Result<std::optional<std::int32_t>> {
    return db::load_current_owner_id32(conn);
  };
  auto current = co_await on_pooled_connection(env, std::move(read_owner));
  co_return current && *current == owner;
}

}  // namespace

std::chrono::seconds next_kept_recheck(std::optional<std::chrono::seconds> retry_after, std::chrono::seconds& backoff) {
  if (retry_after) return std::clamp(*retry_after, std::chrono::seconds(1), kKeptRecheckLongest);
  const auto wait = backoff;
  backoff = std::min(backoff * 2, kKeptRecheckLongest);
  return wait;
}

Task<void> settle_kept_courier_pickups(const SeparateShipmentsEnv& env, std::int32_t owner, bool wait_first) {
  KeptRecheckClaim claim({env.db.get(), owner});
  if (!claim.held()) co_return;
  auto backoff = kKeptRecheckFirst;
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  std::optional<std::chrono::seconds> retry_after;
  for (bool look = !wait_first;; look = true) {
    if (look) {
      const auto pass = co_await settle_kept_pass(env, owner, local_date(now_utc()));
      if (!pass.unknown_left && claim.end()) co_return;
      retry_after = pass.retry_after;
    }
    timer.expires_after(next_kept_recheck(retry_after, backoff));
    boost::system::error_code ec;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (ec) co_return;  // the runtime stops
    if (!co_await still_signed_in(env, owner)) co_return;
  }
}

}  // namespace vestrano::shipping
