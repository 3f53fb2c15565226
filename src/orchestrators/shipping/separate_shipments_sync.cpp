#include "orchestrators/shipping/separate_shipments_sync.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/finished_queue.hpp"
#include "db/hooks.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace repo = db::shipping;
namespace sx = inpost_shipx;
using db::ParcelStage;
using db::StandaloneShipmentStatus;

namespace {

using db::print_line;

// How far back the first sync of an account looks for shipments made outside
// the program, and the furthest a later one goes back.
constexpr std::chrono::seconds kFirstSyncWindow{2'592'000};  // 30 days

std::string_view display_name(ShipmentSyncPlatform platform) {
  switch (platform) {
    case ShipmentSyncPlatform::Allegro: return "Allegro";
    case ShipmentSyncPlatform::Erli: return "ERLI";
    case ShipmentSyncPlatform::InpostShipx: return "InPost ShipX";
  }
  return "?";
}

std::optional<ShipmentSyncPlatform> sync_platform_of(std::string_view name) {
  if (auto marketplace = platforms::parse_marketplace_platform(name)) {
    if (*marketplace == platforms::MarketplacePlatform::Allegro) return ShipmentSyncPlatform::Allegro;
    if (*marketplace == platforms::MarketplacePlatform::Erli) return ShipmentSyncPlatform::Erli;
    return std::nullopt;
  }
  if (auto courier = platforms::parse_courier_integration(name)) {
    if (*courier == platforms::CourierIntegration::Inpost) return ShipmentSyncPlatform::InpostShipx;
  }
  return std::nullopt;
}

StandaloneShipmentStatus status_of_vote(StatusVote vote) {
  switch (vote) {
    case StatusVote::Sent: return StandaloneShipmentStatus::Sent;
    case StatusVote::InTransit: return StandaloneShipmentStatus::InTransit;
    case StatusVote::ReadyForPickup: return StandaloneShipmentStatus::ReadyForPickup;
    case StatusVote::Delivered: return StandaloneShipmentStatus::Delivered;
    case StatusVote::Problem: return StandaloneShipmentStatus::Problem;
  }
  return StandaloneShipmentStatus::Sent;
}

// The text of a plain message error, else err_server_generic.
std::string failure_message(const AppError& error) {
  if (error.is_message() && error.layers().size() == 1) return error.text();
  return std::string(err::server_generic);
}

// ---- Account tasks finishing in any order -------------------------------------

struct TaskOutcome {
  std::size_t index = 0;
  std::optional<Result<AccountSyncOutcome>> result;  // none: the task broke
  std::string broken;
};

using Collector = FinishedQueue<TaskOutcome>;

// ---- ShipX mapping ---------------------------------------------------------------

struct ShipxMapped {
  StatusVote vote;
  ParcelStage stage;
};

std::optional<ShipxMapped> map_shipx_status(std::string_view status) {
  if (status.empty()) return std::nullopt;
  static const std::set<std::string_view> sent{"created", "confirmed", "offer_selected", "offers_prepared"};
  static const std::set<std::string_view> moving{"collected_from_sender", "dispatched_by_sender",
                                                 "dispatched_by_sender_to_pok"};
  static const std::set<std::string_view> waiting{
      "avizo", "ready_to_pickup", "ready_to_pickup_from_pok", "ready_to_pickup_from_pok_registered",
      "ready_to_pickup_from_branch", "pickup_reminder_sent", "pickup_reminder_sent_address",
      "courier_avizo_in_customer_service_point"};
  static const std::set<std::string_view> problem{
      "other", "missing", "damaged", "claimed", "oversized", "undelivered", "returned_to_sender",
      "rejected_by_receiver", "pickup_time_expired", "stack_parcel_pickup_time_expired",
      "stack_parcel_in_box_machine_pickup_time_expired", "return_pickup_confirmation_to_sender",
      "undelivered_no_mailbox", "undelivered_wrong_address", "undelivered_unknown_receiver",
      "undelivered_not_live_address", "undelivered_cod_cash_receiver", "undelivered_incomplete_address",
      "undelivered_lack_of_access_letterbox"};
  if (sent.contains(status)) return ShipxMapped{StatusVote::Sent, ParcelStage::Created};
  if (moving.contains(status)) return ShipxMapped{StatusVote::InTransit, ParcelStage::Sent};
  if (waiting.contains(status)) return ShipxMapped{StatusVote::ReadyForPickup, ParcelStage::ReadyForPickup};
  if (status == "delivered") return ShipxMapped{StatusVote::Delivered, ParcelStage::Delivered};
  if (problem.contains(status)) return ShipxMapped{StatusVote::Problem, ParcelStage::InTransit};
  return ShipxMapped{StatusVote::InTransit, ParcelStage::InTransit};
}

bool is_shipx_status_cancellable(std::string_view status) { return status == "offers_prepared" || status == "created"; }

std::optional<std::string> non_empty(const sx::Present<std::string>& text) {
  if (text && !text->empty()) return *text;
  return std::nullopt;
}


struct ShipxFetched {
  std::string external_id;
  sx::InpostShipxV1GetShipmentResponse shipment;
  std::vector<sx::InpostShipxV1TrackingResponse> tracking;
};

Result<std::optional<repo::SeparateShipmentUpdate>> map_shipx_shipment_update(const repo::OpenSeparateShipment& stored,
                                                                              const ShipxFetched& fetched) {
  const auto& shipment = fetched.shipment;
  if (!shipment.id || *shipment.id <= 0) return fail(sx::shipx_failure_error("brak identyfikatora przesyłki"));
  if (std::to_string(*shipment.id) != stored.external_id.value_or(""))
    return fail(sx::shipx_failure_error("GET przesyłki zwrócił inną przesyłkę"));
  repo::SeparateShipmentUpdate update;
  update.id = stored.id;
  update.master_number = non_empty(shipment.tracking_number);
  const std::string status = shipment.status ? *shipment.status : std::string();
  if (shipment.status && status == "cancelled") {
    update.status = StandaloneShipmentStatus::Cancelled;
    return std::optional(std::move(update));
  }
  if (stored.parcels.empty()) return std::optional<repo::SeparateShipmentUpdate>();
  std::vector<StatusVote> votes;
  for (const auto& parcel : stored.parcels) {
    std::optional<std::string> parcel_status;
    for (const auto& record : fetched.tracking)
      if (record.tracking_number == parcel.tracking_number) {
        parcel_status = record.status;
        break;
      }
    if (!parcel_status && shipment.status) parcel_status = status;
    if (!parcel_status) return std::optional<repo::SeparateShipmentUpdate>();
    auto mapped = map_shipx_status(*parcel_status);
    if (!mapped) return std::optional<repo::SeparateShipmentUpdate>();
    votes.push_back(mapped->vote);
    update.parcels.push_back({parcel.id, mapped->stage, std::nullopt, std::nullopt});
  }
  update.status = aggregate_shipment_status(votes);
  update.cancellable = is_shipx_status_cancellable(status);
  return std::optional(std::move(update));
}

// The receiver's own name when ShipX gives one, else first and last name
// (absent parts as empty texts).
std::string format_shipx_receiver_name(const sx::Present<sx::InpostShipxV1PeerResponse>& receiver) {
  if (receiver && receiver->name) return *receiver->name;
  std::string first, last;
  if (receiver) {
    if (receiver->first_name) first = *receiver->first_name;
    if (receiver->last_name) last = *receiver->last_name;
  }
  return first + " " + last;
}

// The creation of a listed shipment passed over only because it has no
// number yet: made (in ShipX's panel, say) and not bought, it gets its
// numbers later, and must be listed again then. Cancelled, it never will.
std::optional<UtcTime> shipx_awaiting_number(const sx::InpostShipxV1GetShipmentResponse& listed, UtcTime since) {
  if (!listed.created_at || !listed.status || *listed.status == "cancelled" || !map_shipx_status(*listed.status))
    return std::nullopt;
  auto created = parse_rfc3339(*listed.created_at);
  if (!created || *created < since) return std::nullopt;
  bool numbered_parcel = false;
  if (listed.parcels)
    for (const auto& parcel : *listed.parcels) numbered_parcel |= non_empty(parcel.tracking_number).has_value();
  if (non_empty(listed.tracking_number) && numbered_parcel) return std::nullopt;
  return *created;
}

Result<std::optional<repo::NewSeparateShipment>> map_shipx_new_shipment(const sx::InpostShipxV1GetShipmentResponse& listed,
                                                                        UtcTime since) {
  using None = std::optional<repo::NewSeparateShipment>;
  if (!listed.created_at) return fail(sx::shipx_failure_error("przesyłka bez daty"));
  auto created = parse_rfc3339(*listed.created_at);
  if (!created) return fail(sx::shipx_failure_error("niepoprawna data przesyłki"));
  auto master = non_empty(listed.tracking_number);
  if (*created < since || !master) return None();
  if (!listed.status) return None();
  // A shipment cancelled in the carrier's panel is listed as cancelled, not
  // as one on its way.
  const bool cancelled = *listed.status == "cancelled";
  auto mapped = cancelled ? std::optional(ShipxMapped{StatusVote::Sent, ParcelStage::Created}) : map_shipx_status(*listed.status);
  if (!mapped) return None();
  repo::NewSeparateShipment shipment;
  if (listed.parcels)
    for (const auto& parcel : *listed.parcels)
      if (auto number = non_empty(parcel.tracking_number))
        shipment.parcels.push_back({*number, std::nullopt, mapped->stage});
  if (shipment.parcels.empty()) return None();
  if (!listed.id || *listed.id <= 0) return fail(sx::shipx_failure_error("brak identyfikatora przesyłki"));
  shipment.external_id = std::to_string(*listed.id);
  shipment.carrier = "inpost";
  shipment.service_name = listed.service ? *listed.service : std::string("InPost");
  shipment.master_number = master;
  shipment.recipient_name = format_shipx_receiver_name(listed.receiver);
  if (listed.receiver && listed.receiver->address && listed.receiver->address->city)
    shipment.recipient_city = *listed.receiver->address->city;
  shipment.status = cancelled ? StandaloneShipmentStatus::Cancelled : status_of_vote(mapped->vote);
  shipment.cancellable = is_shipx_status_cancellable(*listed.status);
  shipment.created_at = *listed.created_at;
  return std::optional(std::move(shipment));
}

// What the sync knows of the dispatch order on one ShipX shipment: the order
// holding it, none, or (outer none) nothing now: ShipX could not say, and
// what was stored stays.
using DispatchHoldRead = std::optional<std::optional<repo::DispatchOrderHold>>;

// The dispatch order on a shipment still with the seller, each order asked
// for once per sync (`asked`). A shipment the courier took, or one cancelled,
// is held by nothing: no pickup could take it anyway.
Task<DispatchHoldRead> read_dispatch_hold(const sx::ShipxClient& client, const sx::InpostShipxV1GetShipmentResponse& shipment,
                                          std::map<std::int64_t, DispatchHoldRead>& asked) {
  const DispatchHoldRead none(std::in_place);  // read: held by nothing
  if (!shipment.status) co_return DispatchHoldRead();
  const auto mapped = map_shipx_status(*shipment.status);
  if (*shipment.status == "cancelled" || !mapped || mapped->stage != ParcelStage::Created) co_return none;
  const auto& attributes = shipment.custom_attributes;
  if (!attributes || !attributes->dispatch_order_id) co_return none;
  const std::int64_t id = *attributes->dispatch_order_id;
  if (auto known = asked.find(id); known != asked.end()) co_return known->second;
  auto holding = co_await shipx_dispatch_order_holding(client, id);
  DispatchHoldRead read;
  if (holding) {
    read.emplace();
    if (*holding)
      read->emplace(repo::DispatchOrderHold{
          std::to_string(id), (*holding)->empty() ? std::nullopt : std::optional<std::string>(**holding)});
  } else {
    print_line(fmt::format("[separate-shipments] inpost_shipx zlecenie odbioru {}: {}", id,
                           sx::shipx_error_into_anyhow(holding.error()).text()));
  }
  asked.emplace(id, read);
  co_return read;
}

// "2026-12-17T10:00:00Z": whole seconds, as the listing's filter takes it.
std::string shipx_since_text(UtcTime since) {
  return format_db_time(since).substr(0, 19) + "Z";
}

// ---- Erli mapping ------------------------------------------------------------------

struct ErliMapped {
  ParcelStage stage;
  StandaloneShipmentStatus status;
};

// None for the statuses that say nothing about the parcel.
std::optional<ErliMapped> map_erli_status(erli::ErliParcelStatus status) {
  using S = erli::ErliParcelStatus;
  switch (status) {
    case S::Preparing:
    case S::ReadyToSend:
    case S::WaitingForCourier: return ErliMapped{ParcelStage::Created, StandaloneShipmentStatus::Sent};
    case S::Sent: return ErliMapped{ParcelStage::Sent, StandaloneShipmentStatus::InTransit};
    case S::OnTheWay:
    case S::ReadyToDeliver:
    case S::Redirected: return ErliMapped{ParcelStage::InTransit, StandaloneShipmentStatus::InTransit};
    case S::Delivered: return ErliMapped{ParcelStage::Delivered, StandaloneShipmentStatus::Delivered};
    case S::ReadyToPickup: return ErliMapped{ParcelStage::ReadyForPickup, StandaloneShipmentStatus::ReadyForPickup};
    case S::PickupTimeExpired:
    case S::Returned:
    case S::Claimed:
    case S::Error:
    case S::DeliveryUnsuccessful: return ErliMapped{ParcelStage::InTransit, StandaloneShipmentStatus::Problem};
    case S::Canceled: return ErliMapped{ParcelStage::Created, StandaloneShipmentStatus::Cancelled};
    case S::TrackingUnavailable:
    case S::Unknown:
    case S::Technical:
    case S::TrackingExpired: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::int32_t> parse_erli_parcel_id(std::string_view text) {
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || std::to_string(value) != text) return std::nullopt;
  return value;
}


// ---- Allegro mapping ---------------------------------------------------------------

using Candidate = std::pair<std::string, std::string>;  // (carrier id, waybill)

struct TrackingEntry {
  std::string carrier_id;
  platforms::AllegroParcelTrackingHistory history;
};

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool blank(const std::optional<std::string>& text) {
  return !text || platforms::trim_unicode(*text).empty();
}

std::vector<Candidate> allegro_tracking_candidates(const platforms::AllegroShipmentDto& shipment,
                                                   const platforms::AllegroPackageDto& package) {
  std::vector<Candidate> out;
  auto add = [&](Candidate c) {
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
  };
  if (package.waybill && !package.waybill->empty()) {
    if (shipment.carrier && !shipment.carrier->empty()) add({ascii_upper(*shipment.carrier), *package.waybill});
    add({"ALLEGRO", *package.waybill});
  }
  if (package.transportingInfo)
    for (const auto& info : *package.transportingInfo)
      if (info.carrierWaybill && !info.carrierWaybill->empty()) add({ascii_upper(info.carrierId), *info.carrierWaybill});
  return out;
}

std::optional<ShipxMapped> map_allegro_tracking_code(platforms::AllegroParcelTrackingStatusCode code) {
  using C = platforms::AllegroParcelTrackingStatusCode;
  switch (code) {
    case C::AvailableForPickup:
    case C::NoticeLeft: return ShipxMapped{StatusVote::ReadyForPickup, ParcelStage::ReadyForPickup};
    case C::Delivered: return ShipxMapped{StatusVote::Delivered, ParcelStage::Delivered};
    case C::InTransit:
    case C::ReleasedForDelivery: return ShipxMapped{StatusVote::InTransit, ParcelStage::InTransit};
    case C::Issue:
    case C::Returned: return ShipxMapped{StatusVote::Problem, ParcelStage::InTransit};
    case C::Pending: return ShipxMapped{StatusVote::Sent, ParcelStage::Created};
  }
  return std::nullopt;
}

std::optional<repo::SeparateShipmentUpdate> map_allegro_shipment_update(const repo::OpenSeparateShipment& stored,
                                                                       const platforms::AllegroShipmentDto& shipment,
                                                                       const std::vector<TrackingEntry>& entries) {
  if (stored.parcels.empty() || !shipment.packages) return std::nullopt;
  repo::SeparateShipmentUpdate update;
  update.id = stored.id;
  std::vector<StatusVote> votes;
  for (const auto& parcel : stored.parcels) {
    if (parcel.tracking_number.empty()) return std::nullopt;
    const platforms::AllegroPackageDto* match = nullptr;
    int matches = 0;
    for (const auto& package : *shipment.packages) {
      bool carries = package.waybill && *package.waybill == parcel.tracking_number;
      if (!carries && package.transportingInfo)
        for (const auto& info : *package.transportingInfo)
          if (info.carrierWaybill && *info.carrierWaybill == parcel.tracking_number) carries = true;
      if (carries) {
        match = &package;
        ++matches;
      }
    }
    if (matches != 1) return std::nullopt;
    const auto candidates = allegro_tracking_candidates(shipment, *match);
    const platforms::AllegroParcelTrackingStatus* latest = nullptr;
    for (const auto& entry : entries) {
      if (std::find(candidates.begin(), candidates.end(), Candidate{entry.carrier_id, entry.history.waybill}) ==
          candidates.end())
        continue;
      if (!entry.history.trackingDetails) continue;
      for (const auto& status : entry.history.trackingDetails->statuses)
        if (!latest || status.occurredAt.utc >= latest->occurredAt.utc) latest = &status;
    }
    if (!latest) return std::nullopt;
    auto mapped = map_allegro_tracking_code(latest->code);
    if (!mapped) return std::nullopt;
    votes.push_back(mapped->vote);
    update.parcels.push_back({parcel.id, mapped->stage, std::nullopt, std::nullopt});
  }
  update.status = aggregate_shipment_status(votes);
  update.cancellable = update.status == StandaloneShipmentStatus::Sent;
  return update;
}

// One stored shipment: its update (none: leave it) or the failure of the shipment.
Task<Result<std::optional<repo::SeparateShipmentUpdate>>> refresh_allegro_shipment(
    const platforms::AllegroApiClient& client, const repo::OpenSeparateShipment& stored) {
  const std::string& external_id = *stored.external_id;
  auto read = co_await platforms::get_allegro_shipment(client, external_id);
  if (!read) co_return fail(platforms::allegro_error_into_failure(read.error()));
  const auto& shipment = *read;
  if (!shipment.id || *shipment.id != external_id)
    co_return fail(report_separate_shipments_failure("Allegro zwróciło inną przesyłkę"));
  if (!blank(shipment.canceledDate)) {
    repo::SeparateShipmentUpdate cancelled;
    cancelled.id = stored.id;
    cancelled.status = StandaloneShipmentStatus::Cancelled;
    co_return std::optional(std::move(cancelled));
  }
  std::map<std::string, std::set<std::string>> by_carrier;
  if (shipment.packages)
    for (const auto& package : *shipment.packages)
      for (auto& [carrier, waybill] : allegro_tracking_candidates(shipment, package)) by_carrier[carrier].insert(waybill);
  const std::string own_carrier = shipment.carrier ? ascii_upper(*shipment.carrier) : std::string();
  std::vector<TrackingEntry> entries;
  for (const auto& [carrier, waybill_set] : by_carrier) {
    const std::vector<std::string> waybills(waybill_set.begin(), waybill_set.end());
    for (std::size_t start = 0; start < waybills.size(); start += 20) {
      const std::vector<std::string> run(waybills.begin() + start,
                                         waybills.begin() + std::min(start + 20, waybills.size()));
      auto answer = co_await platforms::get_allegro_carrier_tracking(client, carrier, run);
      std::optional<AppError> failed;
      if (!answer)
        failed = platforms::allegro_error_into_failure(answer.error());
      else if (ascii_upper(answer->carrierId) != carrier)
        failed = report_separate_shipments_failure("Allegro zwróciło tracking innego przewoźnika");
      if (failed) {
        if (!own_carrier.empty() && own_carrier == carrier) co_return fail(std::move(*failed));
        print_line(fmt::format("[separate-shipments] allegro tracking {}: {}", external_id, failed->full_text()));
        continue;
      }
      for (auto& history : answer->waybills) entries.push_back({carrier, std::move(history)});
    }
  }
  co_return map_allegro_shipment_update(stored, shipment, entries);
}

}  // namespace

db::StandaloneShipmentStatus aggregate_shipment_status(const std::vector<StatusVote>& votes) {
  auto any = [&](StatusVote v) { return std::find(votes.begin(), votes.end(), v) != votes.end(); };
  if (any(StatusVote::Problem)) return StandaloneShipmentStatus::Problem;
  if (!votes.empty() && std::all_of(votes.begin(), votes.end(), [](StatusVote v) { return v == StatusVote::Delivered; }))
    return StandaloneShipmentStatus::Delivered;
  if (any(StatusVote::ReadyForPickup)) return StandaloneShipmentStatus::ReadyForPickup;
  if (any(StatusVote::InTransit) || any(StatusVote::Delivered)) return StandaloneShipmentStatus::InTransit;
  return StandaloneShipmentStatus::Sent;
}

AppError report_separate_shipments_failure(std::string_view message) {
  print_line(fmt::format("[separate-shipments] {}", message));
  return err::code_error(err::server_generic);
}

bool shipx_dispatch_order_ended(std::string_view status) { return status == "canceled" || status == "rejected"; }

Task<sx::ShipxResult<std::optional<std::string>>> shipx_dispatch_order_holding(const sx::ShipxClient& client,
                                                                               std::int64_t id) {
  auto order = co_await sx::fetch_shipx_dispatch_order(client, id);
  if (!order) {
    if (const auto* api = order.error().api(); api && api->status == 404) co_return std::string();
    co_return std::unexpected(std::move(order.error()));
  }
  const auto status = order->status.value_or("");
  if (shipx_dispatch_order_ended(status)) co_return std::nullopt;
  co_return status;
}

Task<Result<AccountSyncOutcome>> sync_shipx_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job) {
  const auto client = sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                                           env.shipping->carriers.inpost_points_url, job.account_id);
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) co_return fail(sx::shipx_error_into_anyhow(organization.error()));

  std::vector<ShipxFetched> fetched;
  std::vector<repo::SeparateShipmentUpdate> gone;
  std::vector<std::pair<std::string, std::string>> fetch_failures;
  for (const auto& stored : job.shipments) {
    if (!stored.external_id) continue;
    auto read = co_await sx::fetch_shipx_shipment(client, *stored.external_id);
    if (!read) {
      // ShipX keeps no shipment it deleted: one still cancellable that it
      // does not know any more was cancelled (by a cancel whose answer was
      // lost, or in its panel). A shipment past that stage cannot have been
      // cancelled: a 404 there says only that this token does not see it
      // (another organization's), a failed read like any other.
      if (const auto* api = read.error().api(); api && api->status == 404 && stored.cancellable) {
        repo::SeparateShipmentUpdate cancelled;
        cancelled.id = stored.id;
        cancelled.status = StandaloneShipmentStatus::Cancelled;
        gone.push_back(std::move(cancelled));
        continue;
      }
      fetch_failures.emplace_back(*stored.external_id, sx::shipx_error_into_anyhow(read.error()).text());
      continue;
    }
    ShipxFetched result{*stored.external_id, std::move(read->value), {}};
    if (!(result.shipment.status && *result.shipment.status == "cancelled")) {
      for (const auto& parcel : stored.parcels) {
        if (parcel.tracking_number.empty()) continue;
        auto tracking = co_await sx::fetch_shipx_tracking(client, parcel.tracking_number);
        if (tracking) result.tracking.push_back(std::move(*tracking));
      }
    }
    fetched.push_back(std::move(result));
  }

  std::vector<sx::InpostShipxV1GetShipmentResponse> listed;
  const auto since_text = shipx_since_text(job.since);
  // Each shipment once, so that none is added twice; a full page of
  // shipments read before ends the listing as failed.
  platforms::PageWalk walk;
  for (std::int64_t page = 1;; ++page) {
    auto answer = co_await sx::fetch_shipx_shipments_page(client, organization->id, page, since_text);
    if (!answer) co_return fail(sx::shipx_error_into_anyhow(answer.error()));
    walk.begin_page();
    std::size_t held = 0;
    if (answer->items) {
      held = answer->items->size();
      for (auto& item : *answer->items) {
        if (!sx::first_shipx_listing(walk, item)) continue;
        if (item.created_at)
          if (auto created = parse_rfc3339(*item.created_at); created && *created < job.since) continue;
        listed.push_back(std::move(item));
      }
    }
    if (held < 100) break;
    if (answer->count && page * 100 >= std::max<std::int64_t>(*answer->count, 0)) break;
    if (walk.page_repeats())
      co_return fail(sx::shipx_failure_error(platforms::repeated_page_text("v1/shipments", walk.pages())));
  }

  for (const auto& [external_id, text] : fetch_failures)
    print_line(fmt::format("[separate-shipments] inpost_shipx {}: {}", external_id, text));
  if (fetched.empty() && gone.empty() && !fetch_failures.empty())
    co_return fail(AppError::message(fetch_failures.front().second));

  AccountSyncOutcome outcome;
  outcome.updates = std::move(gone);
  // A dispatch order made in ShipX's own panel takes its shipments off the
  // waiting list here; the write keeps only such orders (not this program's).
  std::map<std::int64_t, DispatchHoldRead> asked;
  for (const auto& stored : job.shipments) {
    if (!stored.external_id) continue;
    auto it = std::find_if(fetched.begin(), fetched.end(),
                           [&](const ShipxFetched& f) { return f.external_id == *stored.external_id; });
    if (it == fetched.end()) continue;
    auto update = map_shipx_shipment_update(stored, *it);
    if (!update) co_return fail(std::move(update.error()));
    if (*update) outcome.updates.push_back(std::move(**update));
    auto hold = co_await read_dispatch_hold(client, it->shipment, asked);
    if (hold) outcome.dispatch_reads.push_back({stored.id, std::move(*hold)});
  }
  // This program's own sends carry their journal key in
  // `external_customer_id`. One not settled yet is the journal's to store,
  // with its order: left here, it holds the mark at its creation as one not
  // bought yet does. The journal is read after the listing: a send's row is
  // written before its create, so every send the listing shows has its row by
  // then.
  std::set<std::string> unsettled_keys;
  if (!listed.empty()) {
    auto read_keys = [db = env.db, owner = job.owner, account = job.account_id]() -> Result<std::set<std::string>> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      // A send a restore left waiting for its order is the journal's too.
      auto rows = repo::list_pending_shipment_sends(**conn, owner, true);
      if (!rows) return fail(std::move(rows.error()));
      std::set<std::string> keys;
      for (auto& row : *rows)
        if (row.account_id == account && row.carrier_key && !row.carrier_key->empty())
          keys.insert(std::move(*row.carrier_key));
      return keys;
    };
    auto keys = co_await run_blocking(env.runtime->blocking(), std::move(read_keys));
    if (!keys) co_return fail(std::move(keys.error()));
    unsettled_keys = std::move(*keys);
  }
  for (const auto& shipment : listed) {
    if (const auto& key = shipment.external_customer_id; key && unsettled_keys.contains(*key)) {
      std::optional<UtcTime> created;
      if (shipment.created_at) created = parse_rfc3339(*shipment.created_at);
      const auto held = created ? std::max(*created, job.since) : job.since;
      outcome.listed_again_from = std::min(outcome.listed_again_from.value_or(held), held);
      continue;
    }
    auto added = map_shipx_new_shipment(shipment, job.since);
    if (!added) co_return fail(std::move(added.error()));
    if (!*added) {
      if (auto created = shipx_awaiting_number(shipment, job.since))
        outcome.listed_again_from = std::min(outcome.listed_again_from.value_or(*created), *created);
      continue;
    }
    auto hold = co_await read_dispatch_hold(client, shipment, asked);
    if (hold) (*added)->dispatch_hold = std::move(*hold);
    outcome.shipments.push_back(std::move(**added));
  }
  co_return outcome;
}

Task<Result<AccountSyncOutcome>> sync_erli_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job) {
  const auto client =
      erli::new_erli_client(*env.vendor, env.shipping->http, env.shipping->carriers.erli_api_url, job.account_id);
  AccountSyncOutcome outcome;
  for (const auto& stored : job.shipments) {
    if (!stored.external_id) continue;
    // Erli parcels have whole-number ids; any other stored id names no parcel.
    const auto parcel_id = parse_erli_parcel_id(*stored.external_id);
    if (!parcel_id) co_return fail(report_separate_shipments_failure("ERLI zwróciło inną paczkę"));
    auto answer = co_await erli::fetch_erli_parcel(client, *parcel_id);
    if (!answer) co_return fail(answer.error().to_app_error());
    if (!answer->id || std::to_string(*answer->id) != *stored.external_id)
      co_return fail(report_separate_shipments_failure("ERLI zwróciło inną paczkę"));
    auto mapped = map_erli_status(answer->status);
    if (!mapped) continue;
    repo::SeparateShipmentUpdate update;
    update.id = stored.id;
    update.status = mapped->status;
    if (mapped->status != StandaloneShipmentStatus::Cancelled) {
      update.cancellable =
          answer->status == erli::ErliParcelStatus::Preparing || answer->status == erli::ErliParcelStatus::ReadyToSend;
      std::optional<std::string> number;
      if (answer->trackingNumber && !platforms::trim_unicode(*answer->trackingNumber).empty())
        number = *answer->trackingNumber;
      for (const auto& parcel : stored.parcels) update.parcels.push_back({parcel.id, mapped->stage, std::nullopt, number});
    }
    outcome.updates.push_back(std::move(update));
  }
  co_return outcome;
}

Task<Result<AccountSyncOutcome>> sync_allegro_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job) {
  auto client = platforms::new_default_allegro_api_client(*env.vendor, job.account_id);
  if (!client) co_return fail(std::move(client.error()));
  AccountSyncOutcome outcome;
  std::size_t attempted = 0, failed = 0;
  std::optional<AppError> first_error;
  for (const auto& stored : job.shipments) {
    if (!stored.external_id || stored.external_id->empty()) continue;
    ++attempted;
    auto update = co_await refresh_allegro_shipment(*client, stored);
    if (!update) {
      print_line(fmt::format("[separate-shipments] allegro {}: {}", *stored.external_id, update.error().full_text()));
      ++failed;
      if (!first_error) first_error = std::move(update.error());
      continue;
    }
    if (*update) outcome.updates.push_back(std::move(**update));
  }
  if (failed > 0 && failed == attempted) co_return fail(std::move(*first_error));
  co_return outcome;
}

Task<Result<AccountSyncOutcome>> sync_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job) {
  switch (job.platform) {
    case ShipmentSyncPlatform::Allegro: co_return co_await sync_allegro_separate_shipments(env, std::move(job));
    case ShipmentSyncPlatform::Erli: co_return co_await sync_erli_separate_shipments(env, std::move(job));
    case ShipmentSyncPlatform::InpostShipx: co_return co_await sync_shipx_separate_shipments(env, std::move(job));
  }
  co_return fail(err::code_error(err::server_generic));
}

Task<Result<std::vector<records::ShippingSyncFailure>>> run_separate_shipments_sync(
    const SeparateShipmentsEnv& env, std::int64_t owner, std::optional<std::int64_t> account_filter) {
  const UtcTime now = now_utc();
  auto& pool = env.runtime->blocking();
  struct Loaded {
    std::vector<repo::ShipmentSyncAccount> accounts;
    std::vector<repo::OpenSeparateShipment> shipments;
  };
  auto load = [db = env.db, owner]() -> Result<Loaded> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto accounts = repo::load_accounts_for_shipments_sync(**conn, owner);
    if (!accounts) return fail(std::move(accounts.error()));
    auto shipments = repo::load_open_separate_shipments(**conn, owner);
    if (!shipments) return fail(std::move(shipments.error()));
    return Loaded{std::move(*accounts), std::move(*shipments)};
  };
  auto loaded = co_await run_blocking(pool, std::move(load));
  if (!loaded) co_return fail(std::move(loaded.error()));
  if (account_filter) {
    std::erase_if(loaded->accounts, [&](const auto& a) { return a.id != *account_filter; });
    std::erase_if(loaded->shipments, [&](const auto& s) { return s.account_id != *account_filter; });
  }

  std::map<std::int64_t, ShipmentSyncJob> jobs;
  for (const auto& account : loaded->accounts) {
    auto platform = sync_platform_of(account.platform);
    if (!platform) continue;
    ShipmentSyncJob job;
    job.owner = owner;
    job.account_id = account.id;
    job.platform = *platform;
    job.label = fmt::format("{} ({})", display_name(*platform), account.account);
    std::optional<UtcTime> since;
    if (account.shipments_synced_at) since = parse_rfc3339(*account.shipments_synced_at);
    job.since = since ? *since : now - kFirstSyncWindow;
    jobs[account.id] = std::move(job);
  }
  for (auto& shipment : loaded->shipments)
    if (auto it = jobs.find(shipment.account_id); it != jobs.end()) it->second.shipments.push_back(std::move(shipment));
  std::vector<ShipmentSyncJob> started;
  for (auto& [id, job] : jobs)
    if (job.platform == ShipmentSyncPlatform::InpostShipx || !job.shipments.empty()) started.push_back(std::move(job));

  auto collector = std::make_shared<Collector>();
  auto executor = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < started.size(); ++i) {
    auto task = [env, job = started[i], i, collector]() mutable -> Task<void> {
      TaskOutcome outcome;
      outcome.index = i;
      try {
        outcome.result = co_await sync_separate_shipments(env, std::move(job));
      } catch (const std::exception& e) {
        outcome.broken = e.what();
      } catch (...) {
        outcome.broken = "nieznany wyjątek";
      }
      collector->push(std::move(outcome));
    };
    asio::co_spawn(executor, std::move(task), asio::detached);
  }

  std::vector<records::ShippingSyncFailure> failures;
  std::vector<repo::SeparateShipmentUpdate> updates;
  std::vector<repo::NewSeparateShipment> added;
  std::vector<repo::ShipmentSyncMark> marks;
  std::vector<repo::ShipmentDispatchRead> dispatch_reads;
  const std::string synced_at = format_db_time(now);
  for (std::size_t finished = 0; finished < started.size(); ++finished) {
    auto outcome = co_await next_finished(collector);
    const auto& job = started[outcome.index];
    if (!outcome.result) {
      print_line(fmt::format("[separate-shipments] zadanie konta {} padło: {}", job.label, outcome.broken));
      failures.push_back({job.label, std::string(err::server_generic)});
      continue;
    }
    if (!*outcome.result) {
      const auto& error = outcome.result->error();
      print_line(fmt::format("[separate-shipments] sync {}: {}", job.label, error.full_text()));
      failures.push_back({job.label, failure_message(error)});
      continue;
    }
    auto& result = **outcome.result;
    std::unordered_set<std::int64_t> shipment_ids, parcel_ids;
    for (const auto& s : job.shipments) {
      shipment_ids.insert(s.id);
      for (const auto& p : s.parcels) parcel_ids.insert(p.id);
    }
    for (auto& update : result.updates) {
      if (!shipment_ids.contains(update.id)) continue;
      std::erase_if(update.parcels, [&](const auto& p) { return !parcel_ids.contains(p.id); });
      updates.push_back(std::move(update));
    }
    for (auto& read : result.dispatch_reads)
      if (shipment_ids.contains(read.shipment_id)) dispatch_reads.push_back(std::move(read));
    std::unordered_set<std::string> taken;
    for (auto& shipment : result.shipments) {
      shipment.external_id = platforms::trim_unicode(shipment.external_id);
      if (shipment.external_id.empty() || shipment.parcels.empty() || !taken.insert(shipment.external_id).second)
        continue;
      shipment.account_id = job.account_id;
      added.push_back(std::move(shipment));
    }
    // A shipment left for its number, or for the send journal, holds the
    // mark at its creation, no further back than the first sync's window: one
    // never bought, or a send never settled, does not hold it for ever.
    std::string mark = synced_at;
    if (result.listed_again_from)
      mark = format_db_time(std::clamp(*result.listed_again_from, now - kFirstSyncWindow, now));
    marks.push_back({job.account_id, std::move(mark)});
  }

  if (!marks.empty()) {
    auto write = [db = env.db, owner, updates = std::move(updates), added = std::move(added), marks = std::move(marks),
                  dispatch_reads = std::move(dispatch_reads)]() -> Result<repo::ShipmentSyncApplied> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return repo::apply_separate_shipments_sync(**conn, owner, updates, added, marks, dispatch_reads);
    };
    auto written = co_await run_blocking(pool, std::move(write));
    if (!written) co_return fail(std::move(written.error()));
  }
  std::stable_sort(failures.begin(), failures.end(),
                   [](const auto& a, const auto& b) { return a.account < b.account; });
  co_return failures;
}

}  // namespace vestrano::shipping
