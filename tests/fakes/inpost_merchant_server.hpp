#pragma once
// The fake InPost Merchant API (under /inpsa): the token's organizations,
// order pages and single orders, order acceptance and its command, offers
// with their attachment pages, returns
// (pages, one return, the order's returns, reject reasons, accept, reject)
// and refunds. Any bearer token is accepted unless refused.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/carrier_fake.hpp"

namespace vestrano::fakes {

class FakeInpostMerchantServer : public CarrierFake {
 public:
  explicit FakeInpostMerchantServer(std::uint16_t port = 0);
  ~FakeInpostMerchantServer();

  std::string origin() const;
  // The organization's id (lower case) and how many organizations the token reaches.
  std::string organization_id() const { return organization_id_; }
  void set_organization_count(int count);

  // An order whose id is known replaces the known one.
  void add_order(nlohmann::json order);
  nlohmann::json order(const std::string& id) const;
  std::vector<nlohmann::json> orders() const;
  void add_return(nlohmann::json item);
  // The reply of GET …/offers/{id}: {"metadata", "offer"}; an offer whose id is
  // known replaces the known one.
  void add_offer(nlohmann::json envelope);
  // An offer with one picture; none when `with_picture` is false.
  static nlohmann::json offer_envelope(const std::string& offer_id, const std::string& name, int weight_g,
                                       std::array<int, 3> sides_mm, bool with_picture = true);
  // The attachments of an offer (pages of GET …/offers/{id}/attachments).
  void set_attachments(const std::string& offer_id, std::vector<nlohmann::json> attachments);
  static nlohmann::json attachment(const std::string& id, const std::string& name, const std::string& type,
                                   std::optional<std::string> url, std::optional<int> priority);
  // Orders with returns on some of them, from a fixed seed.
  void seed_demo(int orders, unsigned seed = 14);
  std::size_t order_count() const;
  std::size_t return_count() const;
  nlohmann::json reject_reasons() const;

 private:
  FakeResponse handle(const FakeRequest& request);

  std::string organization_id_ = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
  int organization_count_ = 1;
  std::vector<nlohmann::json> orders_;
  std::vector<nlohmann::json> returns_;  // details records; list items are derived
  std::vector<nlohmann::json> refunds_;
  std::vector<nlohmann::json> offers_;  // offer envelopes
  std::map<std::string, std::vector<nlohmann::json>> attachments_;  // by offer id
  int commands_ = 0;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
