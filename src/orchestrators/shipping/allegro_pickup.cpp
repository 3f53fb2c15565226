#include "orchestrators/shipping/allegro_pickup.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "orchestrators/orders/platforms/carrier_codes.hpp"

namespace vestrano::shipping {

namespace {

// (date, from, to); an absent time sorts before any present one, as
// std::optional orders.
using PickupTime = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>;

}  // namespace

std::vector<records::PickupSlot> common_allegro_pickup_slots(
    const std::vector<std::string>& shipment_ids, const std::vector<platforms::AllegroPickupProposalsResponseDto>& replies) {
  std::map<std::string, std::set<PickupTime>> times;
  for (const auto& id : shipment_ids) times[id];
  for (const auto& reply : replies) {
    if (!reply.proposals) continue;
    for (const auto& proposal : *reply.proposals) {
      if (!proposal.shipmentId) continue;
      auto found = times.find(*proposal.shipmentId);
      if (found == times.end() || !proposal.pickupTimes) continue;
      for (const auto& t : *proposal.pickupTimes) {
        std::optional<std::string> from, to;
        if (t.minTime) from = *t.minTime;
        if (t.maxTime) to = *t.maxTime;
        found->second.insert({t.date, from, to});
      }
    }
  }
  std::vector<records::PickupSlot> slots;
  if (times.empty()) return slots;
  std::set<PickupTime> common = times.begin()->second;
  for (auto it = std::next(times.begin()); it != times.end(); ++it) {
    std::set<PickupTime> kept;
    std::set_intersection(common.begin(), common.end(), it->second.begin(), it->second.end(),
                          std::inserter(kept, kept.end()));
    common = std::move(kept);
  }
  for (const auto& [date, from, to] : common) {
    records::PickupSlot slot;
    slot.id = date + "|" + from.value_or("") + "|" + to.value_or("");
    slot.date = date;
    slot.from = from;
    slot.to = to;
    slot.fee = records::PickupFeeContract{};
    slots.push_back(std::move(slot));
  }
  return slots;
}

std::optional<std::string> allegro_pickup_carrier_code(std::string_view carrier) {
  std::string text(carrier);
  std::replace(text.begin(), text.end(), '_', ' ');
  const auto codes = orders::normalize_carrier_code(text);
  if (codes.carrier == "other") return std::nullopt;
  return std::string(codes.carrier);
}

}  // namespace vestrano::shipping
