#pragma once
// The fake InPost Merchant API (under /inpsa): the token's organizations,
// order pages and single orders, order acceptance and its command, offers
// with their attachment pages and writes (new offers, merge patches,
// attributes, close and reopen, with their commands), returns
// (pages, one return, the order's returns, reject reasons, accept, reject)
// and refunds. Any bearer token is accepted unless refused.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/carrier_fake.hpp"
#include "fakes/return_faults.hpp"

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
  // InPost stops giving out an order: reading it answers 404 and the orders
  // list leaves it out. False when unknown.
  bool withdraw_order(const std::string& id);
  // A return as GET …/returns/{id} answers it (list items are derived from
  // it); one with a known id replaces it.
  void add_return(nlohmann::json item);
  nlohmann::json return_details(const std::string& id) const;  // null when unknown
  std::vector<std::string> return_ids() const;                  // in the order added
  // Changes a stored return in place; false when unknown.
  bool edit_return(const std::string& id, const std::function<void(nlohmann::json&)>& edit);
  // Refunds made by accepting returns (or added), oldest first.
  std::vector<nlohmann::json> refunds() const;
  void add_refund(nlohmann::json refund);
  // The payment of a refund as the platform makes it ("NEW" while paying,
  // "REFUNDED", "DECLINED"), on the refund and on its return.
  void set_refund_payment(const std::string& refund_id, const std::string& status);
  // The payment of the refunds that accepts make from now on ("REFUNDED" by
  // default; "NEW" while InPost Merchant pays them).
  void set_new_refund_payment(std::string status);
  // Fault switches of return changes (accept, reject, refunds).
  void set_return_faults(ReturnFaults faults);
  // The next GET of one return is answered only once the hold is released.
  std::shared_ptr<ReplyHold> hold_next_return_read();
  // The reply of GET …/offers/{id}: {"metadata", "offer"}; an offer whose id is
  // known replaces the known one.
  void add_offer(nlohmann::json envelope);
  // An offer with one picture; none when `with_picture` is false. The picture
  // lives at `picture_origin` (the demo passes the fake's own origin).
  static nlohmann::json offer_envelope(const std::string& offer_id, const std::string& name, int weight_g,
                                       std::array<int, 3> sides_mm, bool with_picture = true,
                                       std::string_view picture_origin = "https://img.example.test");
  // The reply to the next new offer (POST …/offers) is held after the offer
  // was made, until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_offer_create();
  // The attachments of an offer (pages of GET …/offers/{id}/attachments).
  void set_attachments(const std::string& offer_id, std::vector<nlohmann::json> attachments);
  static nlohmann::json attachment(const std::string& id, const std::string& name, const std::string& type,
                                   std::optional<std::string> url, std::optional<int> priority);
  // Orders with returns on some of them, from a fixed seed.
  // An offer command whose status reads give these statuses in turn (the last
  // one stays); FAILURE replies carry `errors`. Unknown commands read SUCCESS.
  void set_offer_command(const std::string& command_id, std::vector<std::string> statuses,
                         nlohmann::json errors = nlohmann::json::array());
  // The command of each new offer (POST …/offers): its status reads give these
  // statuses in turn (PENDING, then SUCCESS by default). A create whose
  // command reads FAILURE leaves nothing: the offer is gone from then on, as
  // InPost keeps no offer of a failed create.
  void set_create_commands(std::vector<std::string> statuses, nlohmann::json errors = nlohmann::json::array());
  // The command of each attributes change (PATCH …/offers/{id}/attributes):
  // its status reads give these statuses in turn (PENDING, then SUCCESS by default).
  void set_attribute_commands(std::vector<std::string> statuses, nlohmann::json errors = nlohmann::json::array());
  // The stock command (PATCH …/offers/stocks): each update of a known offer
  // gets a command whose reply and status reads give these statuses in turn
  // (the last one stays; SUCCESS by default); the offer takes the quantity
  // once a read or the reply says SUCCESS. With `foreign_reply` the reply
  // names another offer than the one asked for.
  void set_stock_commands(std::vector<std::string> statuses, nlohmann::json errors = nlohmann::json::array(),
                          bool foreign_reply = false);
  // The offer's current stock quantity (-1 when the offer is unknown).
  std::int64_t offer_stock(const std::string& offer_id) const;
  // Catalog hints served by the hint search (matched by name, EAN or MPN).
  void add_hint(nlohmann::json product);
  // The category tree (four levels; ids are the tree's texts) and the
  // attribute definitions of a leaf.
  static nlohmann::json category_tree();
  static nlohmann::json category_attributes(const std::string& category_id);
  // The offer envelopes as the fake holds them now.
  std::vector<nlohmann::json> offers() const;
  void seed_demo(int orders, unsigned seed = 14);
  std::size_t order_count() const;
  std::size_t return_count() const;
  nlohmann::json reject_reasons() const;

 private:
  FakeResponse handle(const FakeRequest& request);

  std::string organization_id_ = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
  int organization_count_ = 1;
  std::vector<nlohmann::json> orders_;
  // Returns and refunds: the routes and accessors of both read and change only this.
  struct ReturnsState {
    std::vector<nlohmann::json> returns;  // details records; list items are derived
    std::vector<nlohmann::json> refunds;
    std::string new_refund_payment = "REFUNDED";
    ReturnFaults faults;
    nlohmann::json* find(const std::string& id);
    nlohmann::json* find_refund(const std::string& id);
  };
  ReturnsState returns_;
  std::optional<FakeResponse> return_routes(const FakeRequest& request, const std::vector<std::string>& parts);
  std::vector<nlohmann::json> offers_;  // offer envelopes
  std::shared_ptr<ReplyHold> offer_create_hold_;
  std::map<std::string, std::vector<nlohmann::json>> attachments_;  // by offer id
  struct OfferCommand {
    std::vector<std::string> statuses;
    nlohmann::json errors;
  };
  std::map<std::string, OfferCommand> offer_commands_;
  std::optional<OfferCommand> attribute_command_;
  std::optional<OfferCommand> create_command_;
  std::map<std::string, std::string> created_by_command_;  // offer id by its create's command id
  FakeResponse offer_write_routes(const FakeRequest& request, const std::vector<std::string>& parts);
  std::string new_offer_command(const std::string& first_status);
  // Quantities a stock command applies on its SUCCESS, by command id.
  std::map<std::string, std::pair<std::string, std::int64_t>> stock_changes_;
  std::vector<std::string> stock_statuses_{"SUCCESS"};
  nlohmann::json stock_errors_ = nlohmann::json::array();
  bool foreign_stock_reply_ = false;
  // Called with the lock held: the offer takes the command's quantity.
  void apply_stock_change(const std::string& command_id);
  std::vector<nlohmann::json> hints_;
  int commands_ = 0;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
