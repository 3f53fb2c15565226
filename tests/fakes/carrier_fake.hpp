#pragma once
// What the Erli, InPost Merchant and ShipX fakes share: the bearer check,
// the record of requests, scripted failures for the next replies of one
// "METHOD /path" (statuses, 429 with Retry-After, redirects, malformed JSON)
// and the seeded demo names, streets and cities.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/time.hpp"
#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

class CarrierFake {
 public:
  // The next replies to `method_path` (for example "GET /v1/shipments/7", or
  // "GET *" for any request) are these, in order.
  void script(const std::string& method_path, std::vector<FakeResponse> replies);
  // Every reply to `method_path` is `reply`, after the scripted ones, until
  // this is called again with none: a peer that keeps failing.
  void fail_every(const std::string& method_path, std::optional<FakeResponse> reply);
  // Requests with this bearer token get 401.
  void refuse_token(const std::string& token);
  // Only bearer tokens that `check` accepts get through; the others get 401.
  void set_token_check(std::function<bool(std::string_view token)> check);
  int count(const std::string& method_path) const;
  std::vector<FakeRequest> requests() const;
  // The next request to `method_path` that changes something is applied,
  // then its answer waits until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_reply(const std::string& method_path);
  // Lets a run that cannot reach the fake in-process (the end-to-end walk)
  // hold its replies over HTTP: POST /__faults/hold {"request": "GET /path"}
  // holds every reply to that request until POST /__faults/release with the
  // same body; GET /__faults/holds answers {"GET /path": {"arrived": bool}}.
  // Off unless asked for, as the demo's fakes serve the seller.
  void enable_fault_control();

  static FakeResponse status(int code, std::string body = "{}");
  static FakeResponse rate_limited(int retry_after_seconds);
  static FakeResponse malformed_json();

 protected:
  // Records the request and answers a scripted or refused one; none: the
  // fake's own handler answers, with `mutex_` held.
  std::optional<FakeResponse> intercept(const FakeRequest& request, const FakeResponse& refused);
  static std::string bearer(const FakeRequest& request);
  // The hold set for this request, if any (used once); with `mutex_` held.
  std::shared_ptr<ReplyHold> take_reply_hold(const FakeRequest& request);
  // The answer to a /__faults/ request when fault control is on; with
  // `mutex_` held.
  std::optional<FakeResponse> fault_control(const FakeRequest& request);

  mutable std::mutex mutex_;

 private:
  std::map<std::string, std::vector<FakeResponse>> scripts_;
  std::map<std::string, FakeResponse> failing_;
  std::set<std::string> refused_;
  std::function<bool(std::string_view)> token_check_;
  std::vector<FakeRequest> requests_;
  std::map<std::string, std::shared_ptr<ReplyHold>> reply_holds_;
  bool fault_control_ = false;
  // Holds set over HTTP, kept for every request to them until released.
  std::map<std::string, std::shared_ptr<ReplyHold>> standing_holds_;
};

// The decoded, non-empty segments of a request path.
std::vector<std::string> path_segments(std::string_view path);

// Seeded Polish demo data.
struct DemoPerson {
  std::string first_name;
  std::string last_name;
  std::string email;
  std::string phone;
  std::string street;
  std::string building;
  std::string zip;
  std::string city;
  std::string city_code;  // three ASCII letters, as in point codes
};
struct DemoCity {
  std::string name;
  std::string code;
  std::string province;
  std::string zip_prefix;
  double latitude;
  double longitude;
};
const std::vector<DemoCity>& demo_cities();
DemoPerson demo_person(std::mt19937& random);
struct DemoProduct {
  std::string name;
  std::string ean;
  std::int32_t price_minor;  // gross, grosze
  std::int32_t weight_g;
};
DemoProduct demo_product(std::mt19937& random);
// Every product that demo_product picks from, in a fixed order.
const std::vector<DemoProduct>& demo_products();
// The SKU the demo warehouse keeps the product under ("DEMO-001" for the
// first of demo_products), which the demo's marketplace offers carry too.
std::string demo_product_sku(const DemoProduct& product);
// The moment the demo's days count back from: when the fakes first dated a
// demo record (to the minute). A test that counts a window of days over demo
// records reads its "now" here, so the window and the records share one clock
// however long the run has lasted.
UtcTime demo_now();
// A time such as "2026-11-03T10:15:00.000Z": `days_ago` days before
// demo_now(), less eight hours, plus `minutes`.
std::string demo_time(int days_ago, int minutes);
std::string demo_uuid(std::mt19937& random);
// A small picture of a product on the fake at `origin`, served over HTTP like
// a marketplace's picture host: a square PNG tinted by the name. The address
// ends in ".png" and names its tint and the name's hash.
std::string demo_picture(std::string_view origin, std::string_view name);
// The path under which every fake serves its demo pictures, without asking
// for a token (picture hosts are public).
inline constexpr std::string_view kDemoPicturesPath = "/demo-pictures/";
// The picture's bytes when `request` is a GET of a demo picture's address,
// else none (404 for an unknown name under the path).
std::optional<FakeResponse> demo_picture_response(const FakeRequest& request);

}  // namespace vestrano::fakes
