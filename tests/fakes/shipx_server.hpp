#pragma once
// The fake InPost ShipX API and the public points host: the account's
// organization, services, shipments whose tracking number appears only after
// a few reads, labels (PDF bytes, or junk when asked), tracking, dispatch
// orders, deleting a shipment, and a few hundred pick-up points around Polish
// cities. Any bearer token is accepted unless refused; each token belongs to
// one organization (kOrganizationId unless set_organization_of_token says
// otherwise), which sees only its own shipments.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/carrier_fake.hpp"

namespace vestrano::fakes {

class FakeShipxServer : public CarrierFake {
 public:
  explicit FakeShipxServer(std::uint16_t api_port = 0, std::uint16_t points_port = 0);
  ~FakeShipxServer();

  std::string origin() const;
  std::string points_origin() const;
  static constexpr std::int64_t kOrganizationId = 48213;

  void set_organization_count(int count);
  // The organization of the account a bearer token belongs to.
  void set_organization_of_token(std::function<std::int64_t(std::string_view token)> organization_of);
  // Reads of a new shipment before its tracking number appears.
  void set_reads_before_tracking(int reads);
  void set_label_junk(bool junk);
  // `count` points spread around the demo cities, from a fixed seed.
  void seed_points(int count, unsigned seed = 12);
  std::size_t point_count() const;
  std::size_t shipment_count() const;
  // A shipment as if created in the carrier's own panel; its "id", "status",
  // "tracking_number" and "created_at" are kept as given.
  void add_shipment(nlohmann::json shipment, std::int64_t organization = kOrganizationId);
  // The demo seller's shipments created in the carrier's panel over the last
  // days before `now`: some waiting for a courier, some on their way, one
  // still cancellable, one delivered and one returned.
  // Another organization gets three, numbered from `first_id`.
  void seed_demo_shipments(std::chrono::system_clock::time_point now, std::int64_t organization = kOrganizationId,
                           std::int64_t first_id = 8100001);
  void set_shipment_status(std::int64_t id, std::string status);
  // A dispatch order the seller made in ShipX's own panel, numbered `id`
  // (below kFirstApiDispatchOrder), for shipments of `organization`: it holds
  // them as one made through the API does, and its status moves on the same.
  void add_panel_dispatch_order(std::int64_t id, const std::vector<std::int64_t>& shipments,
                                std::string status = "sent", std::int64_t organization = kOrganizationId);
  // Dispatch orders made through the API are numbered from here.
  static constexpr std::int64_t kFirstApiDispatchOrder = 700;
  // The demo's panel dispatch order, on its last waiting courier shipment.
  static constexpr std::int64_t kDemoPanelDispatchOrder = 650;
  // A dispatch order moves on at InPost: "sent", "accepted", "done", or ends
  // without a courier ("rejected", "canceled"). A new dispatch order takes a
  // shipment that an earlier one names only once that one has ended so; one
  // naming a shipment still held is refused whole.
  void set_dispatch_order_status(std::int64_t id, std::string status);
  // The shipment `id` names no dispatch order any more, as one never ordered.
  void forget_shipment_dispatch_order(std::int64_t id);
  // What the API changed, as a demo keeps it across restarts: the shipments
  // made through it (with their confirmation and numbers, and how far their
  // buying got), the dispatch orders on the panel's shipments, the panel's
  // shipments deleted, and the numbering of both. `state` (from an earlier
  // run, or null) is taken in now, over the seeded shipments, and `save`
  // gets the new state after every change.
  void keep_shipments(const nlohmann::json& state, std::function<void(const nlohmann::json&)> save);
  // Listing pages asked for so far.
  int listing_requests() const;

  static const std::string& label_pdf();
  // Shipments made through the API are numbered from here; lower numbers are
  // the panel's.
  static constexpr std::int64_t kFirstApiShipment = 9000001;

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse handle_points(const FakeRequest& request);
  // Hands the kept state to `save_shipments_` (under mutex_).
  void save_locked();

  int organization_count_ = 1;
  int listing_requests_ = 0;
  int reads_before_tracking_ = 2;
  bool label_junk_ = false;
  std::int64_t organization_of(const FakeRequest& request) const;

  std::function<std::int64_t(std::string_view token)> organization_of_token_;
  std::map<std::int64_t, nlohmann::json> shipments_;
  std::map<std::int64_t, std::int64_t> shipment_organization_;  // the other organizations' shipments
  std::map<std::int64_t, int> reads_;
  std::int64_t next_shipment_ = kFirstApiShipment;
  std::set<std::int64_t> deleted_;  // of the panel's shipments
  std::function<void(const nlohmann::json&)> save_shipments_;
  std::int64_t next_dispatch_ = kFirstApiDispatchOrder;
  struct DispatchOrder {
    std::string status;
    std::int64_t organization = kOrganizationId;
    std::vector<std::int64_t> shipments;
    std::string created_at;
  };
  std::map<std::int64_t, DispatchOrder> dispatch_orders_;
  std::vector<nlohmann::json> points_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<LoopbackServer> points_server_;
};

}  // namespace vestrano::fakes
