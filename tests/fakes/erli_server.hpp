#pragma once
// The fake Erli shop API (under /svc/shop-api): the orders search with its
// cursor, single orders, the products search (paged by external id), the
// shipping-method dictionary and parcels whose tracking number appears after
// a few reads. Any bearer key is accepted
// unless refused; failures are scripted through CarrierFake.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/carrier_fake.hpp"

namespace vestrano::fakes {

class FakeErliServer : public CarrierFake {
 public:
  explicit FakeErliServer(std::uint16_t port = 0);
  ~FakeErliServer();

  std::string origin() const;
  std::chrono::nanoseconds cpu_time() const;

  // Orders are kept in the order of their `updated` time; each gets the cursor
  // "<updated>|<id>". An order whose id is known replaces the known one.
  void add_order(nlohmann::json order);
  void add_orders(std::vector<nlohmann::json> orders);
  // `count` orders with returns on some of them, from a fixed seed, and the
  // product of every line, with its picture.
  void seed_demo_orders(int count, unsigned seed = 15);
  // `count` products of a home-goods shop from a fixed seed: names with
  // variants, SKUs and EANs, one to three pictures, prices, stock (some sold
  // out), switched-off and archived ones, tax rates, descriptions, dispatch
  // times, weights and price lists. Known external ids are kept.
  void seed_demo_offers(int count, unsigned seed = 31);
  // Products are kept in the order of their external ids; a product whose
  // external id is known replaces the known one.
  void add_product(nlohmann::json product);
  // The reply to the next new product (POST products/{id}) is held after the
  // product was made, until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_product_create();
  // The products as the fake holds them now, by external id.
  std::vector<nlohmann::json> products() const;
  static nlohmann::json product(const std::string& external_id, std::int64_t marketplace_id, const std::string& name,
                                std::vector<std::string> image_urls);
  std::size_t order_count() const;
  nlohmann::json order(const std::string& id) const;
  std::vector<nlohmann::json> orders() const;
  // Reads of a new parcel before its tracking number and waybill appear.
  void set_parcel_reads_before_tracking(int reads);
  // A parcel as if sent earlier, with its number and status; answers its id.
  int add_parcel(std::string order_id, std::string status, std::string tracking_number,
                 std::string type_id = "inpost_paczkomat");
  void set_parcel_status(int id, std::string status);
  // The parcel's status as Erli keeps it now.
  std::string parcel_status(int id) const;
  // A stock change (PATCH products/{id} with "stock") shows in the product's
  // reads only after this many reads have shown the old stock (0: at once).
  void set_stock_reads_before_change(int reads);
  // The product's "stock" as the reads show it now (null when unknown).
  nlohmann::json product_stock(const std::string& external_id) const;

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse search(const nlohmann::json& body) const;
  FakeResponse search_products(const nlohmann::json& body) const;
  void add_product_locked(nlohmann::json product);

  std::vector<nlohmann::json> orders_;
  std::vector<nlohmann::json> products_;
  std::vector<nlohmann::json> parcels_;
  std::vector<int> parcel_reads_;
  int reads_before_tracking_ = 2;
  int stock_reads_before_change_ = 0;
  struct PendingStock {
    nlohmann::json stock;
    int reads_left = 0;
  };
  std::map<std::string, PendingStock> pending_stock_;  // by external id
  std::shared_ptr<ReplyHold> product_create_hold_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
