#pragma once
// The fake InPost ShipX API and the public points host: the account's
// organization, services, shipments whose tracking number appears only after
// a few reads, labels (PDF bytes, or junk when asked), tracking, dispatch
// orders, deleting a shipment, and a few hundred pick-up points around Polish
// cities. Any bearer token is accepted unless refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
  // Reads of a new shipment before its tracking number appears.
  void set_reads_before_tracking(int reads);
  void set_label_junk(bool junk);
  // `count` points spread around the demo cities, from a fixed seed.
  void seed_points(int count, unsigned seed = 12);
  std::size_t point_count() const;
  std::size_t shipment_count() const;
  // A shipment as if created in the carrier's own panel; its "id", "status",
  // "tracking_number" and "created_at" are kept as given.
  void add_shipment(nlohmann::json shipment);
  // The demo seller's shipments created in the carrier's panel over the last
  // days before `now`: some waiting for a courier, some on their way, one
  // still cancellable, one delivered and one returned.
  void seed_demo_shipments(std::chrono::system_clock::time_point now);
  void set_shipment_status(std::int64_t id, std::string status);
  // The shipments made through the API and their numbering, as a demo keeps
  // them across restarts: `state` (from an earlier run, or null) is taken in
  // now, and `save` gets the new state after every shipment made.
  void keep_shipments(const nlohmann::json& state, std::function<void(const nlohmann::json&)> save);
  // Listing pages asked for so far.
  int listing_requests() const;

  static const std::string& label_pdf();

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse handle_points(const FakeRequest& request);

  int organization_count_ = 1;
  int listing_requests_ = 0;
  int reads_before_tracking_ = 2;
  bool label_junk_ = false;
  std::map<std::int64_t, nlohmann::json> shipments_;
  std::map<std::int64_t, int> reads_;
  std::int64_t next_shipment_ = 9000001;
  std::function<void(const nlohmann::json&)> save_shipments_;
  std::int64_t next_dispatch_ = 700;
  std::vector<nlohmann::json> points_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<LoopbackServer> points_server_;
};

}  // namespace vestrano::fakes
