#pragma once
// The fake Allegro REST API on 127.0.0.1: order events and checkout forms,
// shipment management (create and cancel commands that pass IN_PROGRESS before
// SUCCESS or ERROR, shipments, PDF labels, courier pickups), carrier tracking,
// customer returns and refunds; offers (listing, product offers with the 202
// operation follow-up, categories and parameters, catalogue products and
// change proposals, the seller's editor lists, image upload). Replies can be scripted (401, 403, 429 with
// Retry-After, 5xx, 204, malformed JSON); bearer tokens are checked.
//
// `seed_demo_account` fills the account from a seeded generator: a few
// hundred orders of Polish buyers with home and parcel-locker deliveries,
// cash on delivery and prepaid, in several currencies, whose lines (and the
// returns of them) name the base offers of `seed_demo_offers`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/loopback_server.hpp"
#include "fakes/return_faults.hpp"

namespace vestrano::fakes {

// A product of the demo seller's Allegro shop as its warehouse keeps it. Its
// base offer among the demo offers carries this SKU (as its external id) and
// EAN, and the demo orders' lines name that offer.
struct AllegroDemoProduct {
  std::string name;
  std::string sku;
  std::string ean;
};
// Every product of the demo shop, in a fixed order.
std::vector<AllegroDemoProduct> allegro_demo_products();

class FakeAllegroServer {
 public:
  explicit FakeAllegroServer(std::uint16_t port = 0);
  ~FakeAllegroServer();

  std::string origin() const;

  // Which bearer tokens are valid (default: any non-empty token).
  void set_token_check(std::function<bool(std::string_view token)> check);
  // Every token seen so far is refused with 401 from now on, as after its expiry.
  void expire_seen_tokens();

  // The next replies to "METHOD /path" (path without query), or to any
  // request of the method ("GET *"), are these, in order.
  void script(const std::string& method_path, std::vector<FakeResponse> responses);
  // Drops the scripted replies to "METHOD /path" that were not given.
  void unscript(const std::string& method_path);

  // The sign-in page (GET /auth/oauth/authorize): the seller signed in as
  // this account (its user id and login) approves, and the browser goes back
  // to the redirect_uri with a code that `take_authorization_code` turns into
  // the account, once.
  struct SignedInUser {
    std::string id;
    std::string login;
  };
  void sign_in_as(SignedInUser user);
  std::optional<SignedInUser> take_authorization_code(const std::string& code);
  std::string authorize_url() const;
  int count(const std::string& method_path) const;
  std::vector<FakeRequest> requests() const;

  // --- Data -----------------------------------------------------------------
  // Adds orders of the demo seller made by a generator seeded with `seed`;
  // their purchase times run back from now over `days` days.
  void seed_demo_account(std::uint64_t seed, int orders, int days = 45);
  // A checkout form as Allegro writes it; its events BOUGHT, FILLED_IN and
  // READY_FOR_PROCESSING are added to the journal.
  void add_checkout_form(nlohmann::json form);
  // An order event for an existing checkout form id (none: an event without a form).
  std::string add_event(const std::string& type, const std::optional<std::string>& checkout_form_id);
  // A customer return as Allegro writes it; one with a known id replaces it.
  void add_customer_return(nlohmann::json customer_return);
  nlohmann::json customer_return(const std::string& id) const;  // null when unknown
  std::vector<std::string> customer_return_ids() const;         // in the order added
  // Changes a stored return in place (as the buyer or Allegro would); false when unknown.
  bool edit_customer_return(const std::string& id, const std::function<void(nlohmann::json&)>& edit);
  // Allegro no longer knows the return: reading it answers 404 and the
  // listing leaves it out. False when unknown.
  bool withdraw_customer_return(const std::string& id);
  // The refunds made through POST /payments/refunds (or added), oldest first.
  std::vector<nlohmann::json> refunds() const;
  void add_refund(nlohmann::json refund);
  // Allegro pays one command once: a repeated command id is answered with the
  // refund it made. New refunds get this status ("SUCCESS" by default).
  void set_refund_status(std::string status);
  // Allegro moves the refund `id` it made on to `status`; false when unknown.
  bool move_refund_to(const std::string& id, std::string status);
  // Replies to "METHOD /path" wait this long after the request was handled,
  // as a platform slow to answer.
  void hold_replies(const std::string& method_path, std::chrono::milliseconds delay);
  // Fault switches of return changes, and the hold of the next one-return read.
  void set_return_faults(ReturnFaults faults);
  // The next GET of one customer return is answered only once the hold is released.
  std::shared_ptr<ReplyHold> hold_next_return_read();
  std::size_t event_count() const;
  std::vector<std::string> checkout_form_ids() const;
  nlohmann::json checkout_form(const std::string& id) const;
  // Allegro stops giving out an order (an old one, or one it took down): its
  // checkout form answers 404 and leaves the listing. False when unknown.
  bool withdraw_checkout_form(const std::string& id);

  // Shipment commands report IN_PROGRESS this many times before their result.
  void set_command_polls_in_progress(int polls);
  // The Retry-After of IN_PROGRESS command statuses (create, cancel, pickup);
  // none: no header.
  void set_command_retry_after(std::optional<std::string> value);
  // The next request to "METHOD /path" is applied, then its answer waits
  // until the hold is released (the test learns when it arrived).
  std::shared_ptr<ReplyHold> hold_next_reply(const std::string& method_path);
  // The next shipment create command ends in ERROR with this user message.
  void fail_next_create_command(std::string user_message);
  // The next shipment cancel command ends in ERROR with this user message.
  void fail_next_cancel_command(std::string user_message);
  // The next command (a shipment's create or cancel, a courier pickup's
  // create) is answered 504, as by a gateway that gave up while the request
  // went on: the command reaches Allegro only once its status was asked for,
  // and answered 404, `lookups` times.
  void land_next_command_late(int lookups);
  // Tracking replies name another carrier than the one asked for.
  void set_wrong_tracking_carrier(bool wrong);
  // A waybill of the checkout form's order, as GET …/checkout-forms/{id}/shipments
  // lists it ({"waybill", "carrierId", "carrierName"?, …}; an id is added when missing).
  void add_order_waybill(const std::string& checkout_form_id, nlohmann::json shipment);
  // A shipment of shipment management as if created earlier (its "id" is the key).
  void add_shipment(nlohmann::json shipment);
  std::vector<std::string> shipment_ids() const;

  // --- Offers -----------------------------------------------------------------
  // An offer as GET /sale/product-offers/{id} answers it (its "id" is the key);
  // /sale/offers lists it.
  void add_product_offer(nlohmann::json offer);
  nlohmann::json product_offer(const std::string& id) const;
  std::vector<std::string> product_offer_ids() const;
  // The reply to the next offer create (POST /sale/product-offers) is held
  // after the offer was made, until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_offer_create();
  // Creates and changes are answered 202 with an operation that answers 202
  // (with Retry-After) this many times before it ends; 0 answers them at once.
  void set_offer_operation_polls(int polls);
  // The Location of the next 202, instead of the operation's own address.
  void set_next_operation_location(std::string location);
  // The Retry-After of 202 replies and operation polls ("1" by default).
  void set_operation_retry_after(std::string value);
  // After a stock change, this many reads of the offer still show the old
  // stock (a lagging read-back).
  void set_stock_read_back_lag(int reads);
  // Catalogue change proposals by their "id": one as the catalogue answers it
  // (null when there is none), and one put in place (e.g. resolved).
  nlohmann::json change_proposal(const std::string& id) const;
  void put_change_proposal(nlohmann::json proposal);
  // `count` offers of the demo seller (generated from `seed`), each with a
  // picture; the first ones are the products' base offers, on sale, with
  // the EAN and SKU of allegro_demo_products.
  void seed_demo_offers(std::uint64_t seed, int count);
  // Offer pictures are served without a token under /offer-images/, as the
  // marketplace's image host does. POST /sale/images keeps a copy of the
  // picture it is given (the bytes of an upload, or the picture at the
  // address in its body) and answers the copy's address there, which serves
  // those bytes back. Any other name gives the same small PNG (the pictures
  // of seeded offers).
  static constexpr std::string_view kOfferPicturesPath = "/offer-images/";
  std::string offer_picture_url(std::string_view name) const;
  static std::string offer_picture_bytes();
  // Where the picture at an address handed to POST /sale/images comes from
  // (none: the address cannot be read, and the upload is refused). Addresses
  // on this fake are read from it; by default every other address on
  // 127.0.0.1 or localhost is downloaded. A test whose images live at an
  // address no fake serves hands the bytes over here. Called with the fake's
  // lock held: it must not call back into this fake.
  using PictureSource = std::function<std::optional<std::string>(const std::string& url)>;
  void set_picture_source(PictureSource source);

  // The label bytes served for every shipment (a small PDF document).
  static const std::string& label_pdf();

 private:
  std::optional<SignedInUser> signed_in_;
  std::map<std::string, SignedInUser> authorization_codes_;
  int authorization_counter_ = 0;
  struct Command {
    nlohmann::json body;
    int polls_left = 0;
    std::optional<std::string> error;
    std::string result_id;  // the shipment or pickup
  };

  FakeResponse handle(const FakeRequest& request);
  // Keeps a command for later (see land_next_command_late) and
  // answers the gateway's 504.
  FakeResponse land_late(const std::string& command_id, std::function<void()> land);
  FakeResponse route(const FakeRequest& request, const std::vector<std::string>& parts);
  FakeResponse order_events(const FakeRequest& request);
  FakeResponse checkout_forms(const FakeRequest& request);
  FakeResponse offer_listing(const FakeRequest& request);
  std::optional<FakeResponse> offer_routes(const FakeRequest& request, const std::vector<std::string>& parts,
                                           const nlohmann::json& body);
  FakeResponse offer_write_reply(const std::string& offer_id, int status);
  std::optional<FakeResponse> change_publication(nlohmann::json& offer, const nlohmann::json& asked);
  FakeResponse create_shipment(const nlohmann::json& body);
  FakeResponse command_status(std::map<std::string, Command>& commands, const std::string& id, const char* id_key);
  FakeResponse tracking(const FakeRequest& request, const std::string& carrier);
  nlohmann::json new_shipment(const nlohmann::json& input);
  std::string next_uuid();
  std::string now_text(int offset_seconds = 0) const;
  FakeResponse upload_offer_picture(const FakeRequest& request);
  std::optional<std::string> picture_at(const std::string& url) const;

  mutable std::mutex mutex_;
  struct OfferPicture {
    std::string type;  // the Content-Type it is served with
    std::string bytes;
  };
  std::map<std::string, OfferPicture> offer_pictures_;  // copies by name under /offer-images/
  PictureSource picture_source_;
  std::function<bool(std::string_view)> token_check_;
  std::set<std::string> seen_tokens_;
  std::set<std::string> expired_tokens_;
  std::map<std::string, std::vector<FakeResponse>> scripts_;
  std::map<std::string, int> counts_;
  std::vector<FakeRequest> requests_;

  std::vector<std::string> form_order_;  // checkout form ids in the order added
  std::map<std::string, nlohmann::json> forms_;
  std::map<std::string, nlohmann::json> waybills_;  // checkout form id -> list of waybills
  std::vector<nlohmann::json> events_;
  std::uint64_t next_event_id_ = 1000;
  // Customer returns and payment refunds: the routes and accessors of both
  // read and change only this.
  struct ReturnsState {
    std::vector<std::string> order;  // return ids in the order added
    std::map<std::string, nlohmann::json> by_id;
    std::vector<nlohmann::json> refunds;
    ReturnFaults faults;
    nlohmann::json* find(const std::string& id);
    void put(nlohmann::json customer_return);
  };
  ReturnsState returns_;
  std::map<std::string, std::size_t> refund_commands_;  // command id -> index in returns_.refunds
  std::string refund_status_ = "SUCCESS";
  std::map<std::string, std::chrono::milliseconds> holds_;
  std::map<std::string, std::shared_ptr<ReplyHold>> reply_holds_;
  std::optional<std::string> command_retry_after_;
  FakeResponse customer_returns(const FakeRequest& request, const std::vector<std::string>& parts,
                                const nlohmann::json& body);
  FakeResponse payment_refunds(const FakeRequest& request, const nlohmann::json& body);
  std::map<std::string, nlohmann::json> shipments_;
  std::vector<std::string> shipment_order_;
  std::map<std::string, Command> create_commands_;
  std::map<std::string, Command> cancel_commands_;
  std::map<std::string, Command> pickup_commands_;
  std::map<std::string, nlohmann::json> pickups_;
  // Waybills of shipments created here and not yet given to a pickup: the
  // parcels are still with the seller.
  std::set<std::string> with_seller_;
  int polls_in_progress_ = 1;
  std::optional<std::string> fail_next_create_;
  std::optional<std::string> fail_next_cancel_;
  int late_command_lookups_ = 0;
  struct LateCommand {
    int lookups_left = 0;
    std::function<void()> land;  // called under the lock
  };
  std::map<std::string, LateCommand> late_commands_;  // by command id
  bool wrong_tracking_carrier_ = false;
  std::uint64_t uuid_counter_ = 0;
  std::int64_t started_at_ = 0;  // unix seconds
  std::map<std::string, nlohmann::json> offers_;  // product offers by id
  std::vector<std::string> offer_order_;
  struct Operation {
    std::string offer_id;
    int polls_left = 0;
  };
  std::map<std::string, Operation> operations_;
  int offer_operation_polls_ = 0;
  std::optional<std::string> next_operation_location_;
  std::string operation_retry_after_ = "1";
  int stock_read_back_lag_ = 0;
  struct StaleStock {
    nlohmann::json stock;
    int reads_left = 0;
  };
  std::map<std::string, StaleStock> stale_stock_;  // by offer id
  std::map<std::string, nlohmann::json> proposals_;
  std::uint64_t next_offer_id_ = 17000000000ULL;
  std::shared_ptr<ReplyHold> offer_create_hold_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
