#pragma once
// The shipments tab: its filter, its rows (shipments that belong to no order)
// with their parcels, the counters by status, the page the tab loads, and the
// failure summary of the two carrier synchronisation commands.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::records {

using db::ParcelStage;
using db::StandaloneShipmentStatus;

struct SeparateShipmentsFilters {
  std::vector<StandaloneShipmentStatus> status;  // empty: every status
  SearchText search;                             // blank: no search
};
JSON_RECORD(SeparateShipmentsFilters, status, search)

// The page of the tab's order shipments view (the shipments sent for orders):
// given, the tab answers that view, one page of it; absent, the shipments
// without an order, every one of them.
struct OrderShipmentsPageParams {
  std::uint32_t pageIndex = 0;
  std::uint32_t pageSize = 0;  // taken between 1 and 100
};
JSON_RECORD(OrderShipmentsPageParams, pageIndex, pageSize)

struct ShipmentParcelTracking {
  std::string trackingNumber;
  std::optional<std::string> trackingUrl;
  ParcelStage stage = ParcelStage::Sent;  // created is reported as sent
  bool hasLabel = false;
  bool cancelled = false;
  std::int64_t parcel_id = 0;  // the stored parcel; not part of the JSON
};
JSON_RECORD(ShipmentParcelTracking, trackingNumber, trackingUrl, stage, hasLabel, cancelled)

struct StandaloneShipment {
  std::string id;
  std::string createdAt;
  std::string recipientName;
  std::string recipientCity;
  ShipmentChannel channel;
  std::string carrier;
  std::string serviceName;
  std::optional<std::string> masterNumber;
  std::vector<ShipmentParcelTracking> parcels;
  StandaloneShipmentStatus status = StandaloneShipmentStatus::Sent;
  bool cancellable = false;
  bool parcelsCancellable = false;
  json::Opt<std::string, json::OmitNone> orderId;  // the order's own number; order shipments only
};
JSON_RECORD(StandaloneShipment, id, createdAt, recipientName, recipientCity, channel, carrier, serviceName,
            masterNumber, parcels, status, cancellable, parcelsCancellable, orderId)

struct SeparateShipmentsCounts {
  std::int64_t all = 0;
  std::map<std::string, std::int64_t> byStatus;  // only statuses with shipments
};
JSON_RECORD(SeparateShipmentsCounts, all, byStatus)

struct SeparateShipmentsPage {
  std::vector<StandaloneShipment> rows;
  SeparateShipmentsCounts counts;
  // The order shipments view only: the shipments matching its search and
  // status filter, of which `rows` is one page.
  json::Opt<std::int64_t, json::OmitNone> total;
};
JSON_RECORD(SeparateShipmentsPage, rows, counts, total)

struct ShippingSyncFailure {
  std::string account;
  std::string message;
  friend bool operator==(const ShippingSyncFailure&, const ShippingSyncFailure&) = default;
};
JSON_RECORD(ShippingSyncFailure, account, message)

struct ShippingSyncSummary {
  std::vector<ShippingSyncFailure> failures;
};
JSON_RECORD(ShippingSyncSummary, failures)

}  // namespace vestrano::records
