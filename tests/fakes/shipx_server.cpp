/*
 * Answers ShipX requests from memory over two loopback servers, one for the shipping API and one
 * for the parcel-locker points. Both handlers and the test-side setters work on the same state
 * under mutex_, and each request holds the lock from its first check to its built answer. A
 * shipment made by POST starts as "created" and becomes confirmed, with numbers, after enough
 * single reads. Changes made through the API are handed to a save function as one JSON object,
 * which keep_shipments lays back over freshly seeded data in a later run.
 */
#include "fakes/shipx_server.hpp"

#include <cctype>
#include <cmath>
#include <optional>
#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "core/time.hpp"

namespace vestrano::fakes {
using Json = nlohmann::json;

namespace {

// The fake's times are its own clock's, as a carrier's are.
std::string fake_now_text() {
  // The cast is needed because system_clock may tick finer than a microsecond, and chrono does not
  // convert to a coarser unit implicitly.
  return format_db_time(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

// The list is fixed: it does not depend on the token's organization or on any setter.
Json services() {
  return Json::array({
      {{"id", "inpost_locker_standard"}, {"name", "Paczkomat InPost"}, {"description", "Przesyłka paczkomatowa"},
       {"additional_services", Json::array({{{"id", "insurance"}, {"name", "Ubezpieczenie"}},
                                            {{"id", "cod"}, {"name", "Pobranie"}}})}},
      {{"id", "inpost_courier_standard"}, {"name", "Kurier InPost"}, {"description", "Przesyłka kurierska"},
       {"additional_services", Json::array({{{"id", "insurance"}, {"name", "Ubezpieczenie"}},
                                            {{"id", "cod"}, {"name", "Pobranie"}},
                                            {{"id", "saturday"}, {"name", "Doręczenie w sobotę"}}})}},
  });
}

}  // namespace

// Port numbers are passed on as given. The handlers capture `this`, which is why the object must
// outlive both servers.
FakeShipxServer::FakeShipxServer(std::uint16_t api_port, std::uint16_t points_port)
    : server_(std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle(r); }, api_port)),
      points_server_(std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle_points(r); },
                                                      points_port)) {}

// The servers are destroyed first, while mutex_ and the maps their handlers use still exist,
// whatever the order in which the members are declared.
FakeShipxServer::~FakeShipxServer() {
  server_.reset();
  points_server_.reset();
}

std::string FakeShipxServer::origin() const { return server_->origin(); }
std::string FakeShipxServer::points_origin() const { return points_server_->origin(); }

void FakeShipxServer::set_organization_count(int count) {
  std::lock_guard lock(mutex_);
  organization_count_ = count;
}

void FakeShipxServer::set_organization_of_token(std::function<std::int64_t(std::string_view)> organization_of) {
  std::lock_guard lock(mutex_);
  organization_of_token_ = std::move(organization_of);
}

// Reads organization_of_token_ without locking, so the caller must hold mutex_, as handle does.
// With no function set, every token belongs to kOrganizationId.
std::int64_t FakeShipxServer::organization_of(const FakeRequest& request) const {
  return organization_of_token_ ? organization_of_token_(bearer(request)) : kOrganizationId;
}

// The number of single reads that still show a new shipment without a tracking number; with 0 the
// first read already confirms it.
void FakeShipxServer::set_reads_before_tracking(int reads) {
  std::lock_guard lock(mutex_);
  reads_before_tracking_ = reads;
}

// While this is on, label requests still succeed with status 200 but carry an HTML page, so a
// client has to look at the content to notice.
void FakeShipxServer::set_label_junk(bool junk) {
  std::lock_guard lock(mutex_);
  label_junk_ = junk;
}

std::size_t FakeShipxServer::point_count() const {
  std::lock_guard lock(mutex_);
  return points_.size();
}

// The shipment must have an integer "id". One with the same id is replaced. Nothing is saved here,
// as shipments added this way are expected to be added again in each run.
void FakeShipxServer::add_shipment(nlohmann::json shipment, std::int64_t organization) {
  std::lock_guard lock(mutex_);
  // The id is taken out before the shipment is moved into the map below.
  const auto id = shipment["id"].get<std::int64_t>();
  // Only other organizations are written down; a shipment with no entry belongs to
  // kOrganizationId.
  if (organization != kOrganizationId) shipment_organization_[id] = organization;
  // Made in the carrier's panel: it keeps its status and number as given, as
  // ShipX answers a shipment nobody has bought yet ("created" stays "created").
  reads_.erase(id);
  shipments_[id] = std::move(shipment);
}

// Gives consecutive ids from first_id to the rows of one table, so adding or moving rows changes
// the ids of the rows after them. It does not hold mutex_ itself, because add_shipment and
// add_panel_dispatch_order each take it.
void FakeShipxServer::seed_demo_shipments(std::chrono::system_clock::time_point now, std::int64_t organization,
                                          std::int64_t first_id) {
  struct Demo {
    const char* status;
    const char* service;
    int parcels;
    int hours_ago;
    const char* company;  // empty: a private person
  };
  static const Demo kDemo[] = {
      {"confirmed", "inpost_courier_standard", 2, 3, "Hurtownia Bałtyk sp. z o.o."},
      {"confirmed", "inpost_courier_standard", 1, 5, ""},
      {"confirmed", "inpost_courier_standard", 1, 7, ""},
      {"confirmed", "inpost_locker_standard", 1, 9, ""},
      {"created", "inpost_locker_standard", 1, 2, ""},
      {"dispatched_by_sender", "inpost_courier_standard", 1, 30, "Pracownia Lipa s.c."},
      {"out_for_delivery", "inpost_locker_standard", 1, 52, ""},
      {"ready_to_pickup", "inpost_locker_standard", 1, 75, ""},
      {"delivered", "inpost_courier_standard", 3, 120, "Kawiarnia Pod Zegarem"},
      {"returned_to_sender", "inpost_locker_standard", 1, 160, ""},
      // Waiting, but the seller ordered its courier in ShipX's own panel.
      {"confirmed", "inpost_courier_standard", 1, 4, "Sklep Rowerowy Szprycha"},
  };
  // Another organization of the seller: a smaller warehouse.
  static const Demo kOther[] = {
      {"confirmed", "inpost_courier_standard", 1, 4, "Zielarnia Kłos"},
      {"confirmed", "inpost_courier_standard", 1, 6, ""},
      {"delivered", "inpost_locker_standard", 1, 96, ""},
  };
  // Seeded with the organization's number, so an organization gets the same random sequence in
  // each run.
  std::mt19937 random(static_cast<unsigned>(organization));
  std::int64_t id = first_id;
  // Every organization but kOrganizationId gets the short table. The first span is spelled out
  // because the two arrays differ in length and have no common type of their own.
  const std::span<const Demo> demos = organization == kOrganizationId ? std::span<const Demo>(kDemo) : kOther;
  for (const auto& demo : demos) {
    const auto person = demo_person(random);
    Json receiver = {{"first_name", person.first_name},
                     {"last_name", person.last_name},
                     {"email", person.email},
                     {"phone", person.phone},
                     {"address", {{"street", person.street}, {"building_number", person.building},
                                  {"city", person.city}, {"post_code", person.zip}, {"country_code", "PL"}}}};
    // ShipX names a company receiver in `name` as well as `company_name`.
    if (*demo.company) receiver["company_name"] = receiver["name"] = demo.company;
    Json parcels = Json::array();
    // Parcel numbers are padded with zeros to 24 digits. For shipment 5 the first parcel gets
    // 682000000000000050, written as 000000682000000000000050, and the second ends in 51. The
    // factor of ten keeps the parcels of neighbouring shipments apart for up to ten parcels each.
    for (int i = 0; i < demo.parcels; ++i)
      parcels.push_back({{"id", id * 10 + i},
                         {"template", "medium"},
                         {"tracking_number", fmt::format("{:024}", 682000000000000000LL + id * 10 + i)}});
    const auto created = std::chrono::time_point_cast<std::chrono::microseconds>(now - std::chrono::hours(demo.hours_ago));
    // The shipment's own tracking number repeats its first parcel's, so each row needs at least
    // one parcel.
    add_shipment({{"href", fmt::format("/v1/shipments/{}", id)},
                  {"id", id},
                  {"status", demo.status},
                  {"service", demo.service},
                  {"receiver", receiver},
                  {"parcels", parcels},
                  {"tracking_number", parcels[0]["tracking_number"]},
                  {"created_at", format_db_time(created)}},
                 organization);
    ++id;
  }
  // The loop has stepped id past the last row, so id - 1 is the shipment whose courier was ordered
  // in the panel. With first_id 100, the eleven rows take 100 to 110 and the order holds 110. That
  // row must stay last in kDemo.
  if (organization == kOrganizationId) add_panel_dispatch_order(kDemoPanelDispatchOrder, {id - 1}, "accepted");
}

// Restores what an earlier run saved and takes the function for later saves. Call it after
// seeding: dispatch marks are applied only to shipments already present, and a deleted demo
// shipment seeded afterwards would be back. A state that is not an object restores nothing, but
// the save function is still set.
void FakeShipxServer::keep_shipments(const Json& state, std::function<void(const Json&)> save) {
  std::lock_guard lock(mutex_);
  if (state.is_object()) {
    const Json kept = state.value("shipments", Json::array());
    const Json reads = state.value("reads", Json::object());
    for (const auto& shipment : kept) {
      // Entries without an integer id are skipped, as the id is the map's key.
      if (!shipment.is_object() || !shipment.contains("id") || !shipment["id"].is_number_integer()) continue;
      const auto id = shipment["id"].get<std::int64_t>();
      shipments_[id] = shipment;
      // One still being bought goes on counting its reads (from the start
      // when an earlier run did not keep them).
      if (!shipment.contains("tracking_number")) {
        // JSON object keys are text, so the counts are looked up by the id's decimal form.
        const auto counted = reads.find(std::to_string(id));
        reads_[id] = counted != reads.end() && counted->is_number_integer() ? counted->get<int>() : 0;
      }
    }
    // Held in a named variable because items() only refers to its object; a temporary inside the
    // loop header could be gone before the first step.
    const Json organizations = state.value("organizations", Json::object());
    for (const auto& [text, organization] : organizations.items())
      if (organization.is_number_integer() && organization.get<std::int64_t>() != kOrganizationId)
        shipment_organization_[std::atoll(text.c_str())] = organization.get<std::int64_t>();
    // The panel's shipments are seeded anew each run; what the API did to
    // them is laid over.
    const Json dispatched = state.value("dispatched", Json::object());
    // A mark for a shipment that is no longer seeded is ignored.
    for (const auto& [text, dispatch] : dispatched.items())
      if (auto it = shipments_.find(std::atoll(text.c_str())); it != shipments_.end() && dispatch.is_number_integer())
        it->second["custom_attributes"]["dispatch_order_id"] = dispatch;
    // Deletions matter only below kFirstApiShipment, since a deleted API shipment is simply absent
    // from the saved list. The ids go into deleted_ again so that the next save repeats them.
    for (const auto& id : state.value("deleted", Json::array()))
      if (id.is_number_integer() && id.get<std::int64_t>() < kFirstApiShipment) {
        shipments_.erase(id.get<std::int64_t>());
        deleted_.insert(id.get<std::int64_t>());
      }
    // The counters only ever move forward here, so a restored number cannot be handed out twice.
    // The contains check comes first because reading a missing key of a const object is undefined.
    if (state.contains("next") && state["next"].is_number_integer())
      next_shipment_ = std::max(next_shipment_, state["next"].get<std::int64_t>());
    if (state.contains("nextDispatch") && state["nextDispatch"].is_number_integer())
      next_dispatch_ = std::max(next_dispatch_, state["nextDispatch"].get<std::int64_t>());
    const Json orders = state.value("dispatchOrders", Json::object());
    for (const auto& [text, order] : orders.items()) {
      if (!order.is_object()) continue;
      // Fields absent from the saved order fall back to a new order of kOrganizationId with no
      // shipments and an empty time.
      DispatchOrder kept{order.value("status", "new"), order.value("organization", kOrganizationId), {},
                         order.value("created_at", std::string())};
      for (const auto& id : order.value("shipments", Json::array()))
        if (id.is_number_integer()) kept.shipments.push_back(id.get<std::int64_t>());
      dispatch_orders_[std::atoll(text.c_str())] = std::move(kept);
    }
  }
  // Set last, so that restoring does not itself trigger a save.
  save_shipments_ = std::move(save);
}

// The caller must hold mutex_, and the save function runs while it is held. Until keep_shipments
// has given a function this does nothing. Each call passes the whole state, not a difference,
// under the same keys that keep_shipments reads.
void FakeShipxServer::save_locked() {
  if (!save_shipments_) return;
  Json made = Json::array();
  Json reads = Json::object();
  Json dispatched = Json::object();
  Json organizations = Json::object();
  for (const auto& [number, kept] : shipments_) {
    // Shipments from kFirstApiShipment on are saved whole, with their read count and organization.
    // Smaller numbers are seeded anew, so only their dispatch order is kept.
    if (number >= kFirstApiShipment) {
      made.push_back(kept);
      if (auto counted = reads_.find(number); counted != reads_.end()) reads[std::to_string(number)] = counted->second;
      if (auto other = shipment_organization_.find(number); other != shipment_organization_.end())
        organizations[std::to_string(number)] = other->second;
    } else if (kept.contains("custom_attributes") && kept["custom_attributes"].contains("dispatch_order_id")) {
      dispatched[std::to_string(number)] = kept["custom_attributes"]["dispatch_order_id"];
    }
  }
  Json orders = Json::object();
  for (const auto& [id, order] : dispatch_orders_)
    orders[std::to_string(id)] = {{"status", order.status}, {"organization", order.organization},
                                  {"shipments", order.shipments}, {"created_at", order.created_at}};
  save_shipments_(Json{{"next", next_shipment_},
                       {"nextDispatch", next_dispatch_},
                       {"dispatchOrders", orders},
                       {"shipments", made},
                       {"reads", reads},
                       {"dispatched", dispatched},
                       {"organizations", organizations},
                       {"deleted", Json(deleted_)}});
}

// The id must exist, otherwise at() throws std::out_of_range. Nothing is saved here: an API
// shipment carries the new status in the next save, while a seeded one loses it with the run.
void FakeShipxServer::set_shipment_status(std::int64_t id, std::string status) {
  std::lock_guard lock(mutex_);
  shipments_.at(id)["status"] = std::move(status);
}

// Marks both sides: the order lists its shipments and each shipment names the order in its custom
// attributes, which the check for new dispatch orders reads. An unknown shipment throws
// std::out_of_range before the order is stored.
void FakeShipxServer::add_panel_dispatch_order(std::int64_t id, const std::vector<std::int64_t>& shipments,
                                               std::string status, std::int64_t organization) {
  std::lock_guard lock(mutex_);
  DispatchOrder made{std::move(status), organization, shipments, fake_now_text()};
  for (const auto shipment : shipments) shipments_.at(shipment)["custom_attributes"]["dispatch_order_id"] = id;
  dispatch_orders_[id] = std::move(made);
  save_locked();
}

// Removes only the shipment's side of the link; the order still lists it. The shipment can then go
// into a new dispatch order, since that check looks at the attribute alone.
void FakeShipxServer::forget_shipment_dispatch_order(std::int64_t id) {
  std::lock_guard lock(mutex_);
  auto& shipment = shipments_.at(id);
  if (shipment.contains("custom_attributes")) shipment["custom_attributes"].erase("dispatch_order_id");
  save_locked();
}

// With "canceled" or "rejected" the order stops holding its shipments, and they may be put in
// another one.
void FakeShipxServer::set_dispatch_order_status(std::int64_t id, std::string status) {
  std::lock_guard lock(mutex_);
  dispatch_orders_.at(id).status = std::move(status);
  save_locked();
}

// Counts each page of a shipment listing that handle answers itself; a request answered by
// intercept is not counted.
int FakeShipxServer::listing_requests() const {
  std::lock_guard lock(mutex_);
  return listing_requests_;
}

std::size_t FakeShipxServer::shipment_count() const {
  std::lock_guard lock(mutex_);
  return shipments_.size();
}

// One page of 288 by 432 points, which is 4 by 6 inches at 72 points to the inch. The reference
// stays valid for the whole run, so a test can compare a downloaded label with it.
const std::string& FakeShipxServer::label_pdf() {
  static const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 288 432]>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n";
  return pdf;
}

// Adds count points to those already there. The same seed repeats the sequence of draws, so an
// extra draw anywhere in the loop changes every later point.
void FakeShipxServer::seed_points(int count, unsigned seed) {
  std::mt19937 random(seed);
  // In degrees: a deviation of 0.04 is about 4.5 km from north to south, so most points land in or
  // near their city.
  std::normal_distribution<double> spread(0.0, 0.04);
  static const char* const kStreets[] = {"Piłsudskiego", "Grunwaldzka", "Wojska Polskiego", "Sienkiewicza",
                                         "Jana Pawła II", "Konopnickiej", "Batorego", "Reymonta"};
  std::lock_guard lock(mutex_);
  const auto& cities = demo_cities();
  for (int i = 0; i < count; ++i) {
    // Cities take turns and the number grows once per round. With 20 cities, point 43 would go to
    // the city at index 3 and get the number 02 after its code.
    const auto& city = cities[static_cast<std::size_t>(i) % cities.size()];
    const std::string upper = fmt::format("{}{:02}M", city.code, i / static_cast<int>(cities.size()));
    // The divisor must match the length of kStreets.
    const std::string street = kStreets[random() % 8];
    const std::string building = std::to_string(1 + random() % 90);
    const std::string zip = fmt::format("{}-{:03}", city.zip_prefix, random() % 1000);
    points_.push_back({{"name", upper},
                       {"type", Json::array({"parcel_locker"})},
                       {"status", "Operating"},
                       {"location", {{"latitude", city.latitude + spread(random)}, {"longitude", city.longitude + spread(random)}}},
                       {"location_description", "Przy wejściu do sklepu"},
                       {"opening_hours", "24/7"},
                       {"address", {{"line1", street + " " + building}, {"line2", zip + " " + city.name}}},
                       {"address_details", {{"city", city.name}, {"province", city.province}, {"post_code", zip},
                                            {"street", street}, {"building_number", building}}},
                       {"functions", Json::array({"parcel_collect", "parcel_send"})}});
  }
}

// Filters the points by city, code and distance, all of which must hold, and then cuts out one
// page. A filter left out of the query lets every point through.
FakeResponse FakeShipxServer::handle_points(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (auto scripted = intercept(request, status(401, R"({"error":"unauthorized"})"))) return *scripted;
  if (request.method != "GET" || request.path() != "/v1/points") return status(404, R"({"error":"not_found"})");
  const auto page_text = request.query_param("page");
  const auto per_page_text = request.query_param("per_page");
  // Text that is not a number reads as 0 and is raised to 1, which keeps the start index from
  // going negative and total_pages from dividing by zero.
  const int page = std::max(1, page_text.empty() ? 1 : std::atoi(page_text.c_str()));
  const int per_page = std::max(1, per_page_text.empty() ? 25 : std::atoi(per_page_text.c_str()));
  const auto city = request.query_param("city");
  // `name`: the point code, matched from its start without letter case;
  // `relative_point` and `max_distance`: only points within that many metres.
  std::string name = request.query_param("name");
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which bytes of non-ASCII text can have.
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto relative = request.query_param("relative_point");
  const auto max_distance = request.query_param("max_distance");
  std::optional<std::pair<double, double>> centre;
  // The value is read as "latitude,longitude"; without a comma there is no centre and the distance
  // is not checked.
  if (auto comma = relative.find(','); comma != std::string::npos)
    centre = {std::atof(relative.substr(0, comma).c_str()), std::atof(relative.substr(comma + 1).c_str())};
  const double radius_km = max_distance.empty() ? 0 : std::atof(max_distance.c_str()) / 1000;
  // A flat-map distance, close enough over a city. One degree of latitude is taken as 111.32 km,
  // and a degree of longitude shrinks with the cosine of the latitude, whose factor turns degrees
  // into radians. At latitude 52, a difference of 0.01 in longitude gives about 0.69 km, so a
  // max_distance of 700 includes the point and 600 does not.
  auto within = [&](const Json& p) {
    if (!centre || max_distance.empty()) return true;
    const double lat = p["location"]["latitude"], lng = p["location"]["longitude"];
    const double d_lat = (lat - centre->first) * 111.32;
    const double d_lng = (lng - centre->second) * 111.32 * std::cos(centre->first * 0.017453292519943295);
    return std::sqrt(d_lat * d_lat + d_lng * d_lng) <= radius_km;
  };
  // The pointers refer into points_, so they hold only while the lock keeps the vector unchanged;
  // the page is copied into items before that ends.
  std::vector<const Json*> matching;
  for (const auto& p : points_) {
    if (!city.empty() && p["address_details"]["city"] != city) continue;
    if (!name.empty() && !p["name"].get<std::string>().starts_with(name)) continue;
    if (!within(p)) continue;
    matching.push_back(&p);
  }
  Json items = Json::array();
  // Page 2 of 25 starts at index 25. A page past the end gives an empty list, not an error.
  for (std::size_t i = static_cast<std::size_t>((page - 1) * per_page); i < matching.size() && items.size() < static_cast<std::size_t>(per_page); ++i)
    items.push_back(*matching[i]);
  // count is the number of matches before paging, and total_pages rounds up: 51 matches at 25 a
  // page give (51 + 24) / 25 = 3, and no matches give 0.
  Json body = {{"href", "https://api-pl-points.easypack24.net/v1/points"},
               {"count", matching.size()},
               {"page", page},
               {"per_page", per_page},
               {"total_pages", (matching.size() + per_page - 1) / per_page},
               {"items", items}};
  return FakeResponse::json(200, body.dump());
}

// Tries the routes in turn and ends in not_found for whatever none of them takes, a wrong method
// included. intercept comes first, so its answer replaces the route and leaves the shipments
// untouched.
FakeResponse FakeShipxServer::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (auto scripted = intercept(request, status(401, R"({"status":401,"error":"unauthorized","message":"Brak autoryzacji"})")))
    return *scripted;
  const auto parts = path_segments(request.path());
  const std::string& m = request.method;
  const auto not_found = status(404, R"({"status":404,"error":"resource_not_found","message":"Nie znaleziono zasobu"})");
  if (parts.empty() || parts[0] != "v1") return not_found;
  // Parsed without exceptions: an empty or broken body becomes a discarded value, which is_object
  // refuses, so requests without a body pass through here too.
  const auto body = Json::parse(request.body, nullptr, false);
  if (m == "GET" && parts.size() == 2 && parts[1] == "organizations") {
    Json items = Json::array();
    // Lists organization_count_ consecutive ids from the token's own: 3 gives first, first + 1 and
    // first + 2. The other routes accept only the first of them.
    const auto first = organization_of(request);
    for (int i = 0; i < organization_count_; ++i)
      items.push_back({{"id", first + i},
                       {"owner_id", 33001},
                       {"name", "Sklep Demo sp. z o.o."},
                       {"tax_id", "5261234567"},
                       {"services", Json::array({"inpost_locker_standard", "inpost_courier_standard"})},
                       {"carriers", Json::array({"inpost_locker", "inpost_courier"})},
                       {"address", {{"street", "Marszałkowska"}, {"building_number", "10"}, {"city", "Warszawa"},
                                    {"post_code", "00-590"}, {"country_code", "PL"}}},
                       {"created_at", "2024-03-01T10:00:00.000+01:00"}});
    return FakeResponse::json(200, Json{{"href", "/v1/organizations"}, {"count", items.size()}, {"page", 1},
                                        {"per_page", 100}, {"items", items}}.dump());
  }
  if (m == "GET" && parts.size() == 2 && parts[1] == "services") return FakeResponse::json(200, services().dump());
  const auto organization = organization_of(request);
  // The number in the path must be the token's organization. Any other falls through to not_found,
  // as if it did not exist.
  const bool in_organization = parts.size() >= 4 && parts[1] == "organizations" &&
                               parts[2] == std::to_string(organization);
  // Another organization's shipment is none of this one's business.
  const auto own = [&](std::int64_t id) {
    // No entry means kOrganizationId, the same convention that add_shipment and the POST below
    // follow when storing.
    const auto other = shipment_organization_.find(id);
    return shipments_.contains(id) &&
           (other == shipment_organization_.end() ? kOrganizationId : other->second) == organization;
  };
  if (in_organization && parts[3] == "shipments" && parts.size() == 4 && m == "POST") {
    // Only the presence of receiver and parcels is checked; their contents are stored as sent.
    if (!body.is_object() || !body.contains("receiver") || !body.contains("parcels"))
      return status(400, R"({"status":400,"error":"validation_failed","message":"Niepoprawne dane przesyłki"})");
    const auto id = next_shipment_++;
    Json shipment = {{"href", fmt::format("/v1/shipments/{}", id)},
                     {"id", id},
                     {"status", "created"},
                     {"service", body.value("service", "inpost_locker_standard")},
                     {"receiver", body["receiver"]},
                     {"parcels", body["parcels"]},
                     {"created_at", fake_now_text()}};
    // Optional fields are copied only when given, so an absent one stays absent in replies and
    // does not turn into null.
    if (body.contains("reference")) shipment["reference"] = body["reference"];
    if (body.contains("external_customer_id")) shipment["external_customer_id"] = body["external_customer_id"];
    if (body.contains("custom_attributes")) shipment["custom_attributes"] = body["custom_attributes"];
    shipments_[id] = shipment;
    if (organization != kOrganizationId) shipment_organization_[id] = organization;
    // This entry is what makes later reads buy the shipment; without it the status would stay
    // "created", as with panel shipments.
    reads_[id] = 0;
    save_locked();
    auto created = FakeResponse::json(201, shipment.dump());
    // The hold is attached after the shipment is stored and saved, so a held reply belongs to a
    // change that has already happened.
    created.hold = take_reply_hold(request);
    return created;
  }
  if (in_organization && parts[3] == "shipments" && parts.size() == 4 && m == "GET") {
    // Newest first, from `created_at_gteq` on (compared as moments where
    // both read as dates, else as the texts ShipX writes, all in one zone
    // here), `per_page` to a page.
    ++listing_requests_;
    const auto since = request.query_param("created_at_gteq");
    // Comparing moments matters when the zones differ. With since 12:00+02:00 and a shipment
    // created at 10:30Z on the same day, the shipment is half an hour later and is listed, though
    // its text sorts before.
    const auto since_at = parse_rfc3339(since);
    const auto listed_from = [&](const Json& s) {
      const auto created = s.value("created_at", std::string());
      if (since.empty()) return true;
      const auto created_at = parse_rfc3339(created);
      if (since_at && created_at) return *created_at >= *since_at;
      return created >= since;
    };
    std::vector<Json> matching;
    for (const auto& [id, s] : shipments_)
      if (own(id) && listed_from(s)) matching.push_back(s);
    // Sorts the texts in descending order. The stable sort keeps shipments with equal times in the
    // map's order, so they do not change places between pages.
    std::stable_sort(matching.begin(), matching.end(), [](const Json& a, const Json& b) {
      return a.value("created_at", std::string()) > b.value("created_at", std::string());
    });
    const auto page_text = request.query_param("page");
    const auto per_text = request.query_param("per_page");
    const std::size_t page = page_text.empty() ? 1 : std::max(1, std::atoi(page_text.c_str()));
    const std::size_t per_page = per_text.empty() ? 100 : std::max(1, std::atoi(per_text.c_str()));
    Json items = Json::array();
    // With 100 to a page, page 2 covers indexes 100 to 199.
    for (std::size_t i = (page - 1) * per_page; i < matching.size() && i < page * per_page; ++i)
      items.push_back(matching[i]);
    return FakeResponse::json(200, Json{{"href", "/v1/shipments"}, {"count", matching.size()}, {"page", page},
                                        {"per_page", per_page}, {"items", items}}.dump());
  }
  if (in_organization && parts.size() == 5 && parts[3] == "shipments" && parts[4] == "labels" && m == "POST") {
    // One unknown or foreign id refuses the whole request. Otherwise a single fixed label comes
    // back, however many shipments were asked for.
    for (const auto& id : body.value("shipment_ids", Json::array()))
      if (!id.is_number_integer() || !own(id.get<std::int64_t>())) return not_found;
    FakeResponse r;
    r.status = 200;
    r.headers.emplace_back("Content-Type", label_junk_ ? "text/html" : "application/pdf");
    r.body = label_junk_ ? "<html>Błąd generowania etykiety</html>" : label_pdf();
    return r;
  }
  if (in_organization && parts.size() == 4 && parts[3] == "dispatch_orders" && m == "POST") {
    Json shipments = Json::array();
    DispatchOrder made{"new", organization, {}, fake_now_text()};
    // This loop only checks and collects. The shipments are marked after all of them have passed,
    // so a refused request changes nothing.
    for (const auto& id : body.value("shipments", Json::array())) {
      if (!id.is_number_integer() || !own(id.get<std::int64_t>()))
        return status(400, R"({"status":400,"error":"invalid_shipments","message":"Nieznana przesyłka"})");
      // A shipment an earlier dispatch order still holds goes in no other.
      const auto& attributes = shipments_[id.get<std::int64_t>()].value("custom_attributes", Json::object());
      if (attributes.contains("dispatch_order_id") && attributes["dispatch_order_id"].is_number_integer()) {
        // Only an order known to be canceled or rejected lets go of its shipment. A mark naming an
        // order that is not in the map still counts as held.
        const auto earlier = dispatch_orders_.find(attributes["dispatch_order_id"].get<std::int64_t>());
        const bool ended = earlier != dispatch_orders_.end() &&
                           (earlier->second.status == "canceled" || earlier->second.status == "rejected");
        if (!ended)
          return status(400, R"({"status":400,"error":"validation_failed","message":"Przesyłka jest już w zleceniu odbioru"})");
      }
      made.shipments.push_back(id.get<std::int64_t>());
      shipments.push_back({{"id", id}});
    }
    // next_dispatch_ must keep its value until the order is stored: the marks, the reply and the
    // map key all use it, and only the map line steps it on.
    for (const auto id : made.shipments) shipments_[id]["custom_attributes"]["dispatch_order_id"] = next_dispatch_;
    Json order = {{"id", next_dispatch_}, {"status", "new"}, {"created_at", made.created_at},
                  {"shipments", shipments}};
    dispatch_orders_[next_dispatch_++] = std::move(made);
    save_locked();
    auto created = FakeResponse::json(201, order.dump());
    created.hold = take_reply_hold(request);
    return created;
  }
  if (m == "GET" && parts.size() == 3 && parts[1] == "dispatch_orders") {
    const auto found = dispatch_orders_.find(std::atoll(parts[2].c_str()));
    // This path names no organization, so the order's own is compared with the token's.
    if (found == dispatch_orders_.end() || found->second.organization != organization) return not_found;
    Json shipments = Json::array();
    for (const auto id : found->second.shipments) shipments.push_back({{"id", id}});
    return FakeResponse::json(200, Json{{"id", found->first}, {"status", found->second.status},
                                        {"created_at", found->second.created_at}, {"shipments", shipments}}
                                       .dump());
  }
  if (parts.size() == 3 && parts[1] == "shipments") {
    const auto id = std::atoll(parts[2].c_str());
    auto it = shipments_.find(id);
    if (it == shipments_.end() || !own(id)) return not_found;
    if (m == "DELETE") {
      // Dispatch orders that list the shipment keep its number. A number below kFirstApiShipment
      // is remembered in deleted_, because the next run seeds it again and has to remove it.
      shipments_.erase(it);
      reads_.erase(id);
      if (id < kFirstApiShipment) deleted_.insert(id);
      save_locked();
      FakeResponse r;
      r.status = 204;
      r.hold = take_reply_hold(request);
      return r;
    }
    if (m == "GET") {
      // A reference, so what this read changes stays in the map for later reads and listings.
      auto& s = it->second;
      // A shipment made through the API is bought at once: it is confirmed
      // and gets its numbers after a few reads, the first parcel's being the
      // shipment's.
      const auto bought = reads_.find(id);
      if (bought != reads_.end()) {
        // The count rises before the comparison: with reads_before_tracking_ at 2, the first two
        // reads show "created" and the third answers with the confirmed shipment. Listings do not
        // count as reads.
        if (++bought->second > reads_before_tracking_ && !s.contains("tracking_number")) {
          s["status"] = "confirmed";
          // For shipment 1234 the shipment and its first parcel get the number ending in 1234, and
          // the second parcel gets the one ending in 12341. Parcels that are not objects are left
          // alone.
          s["tracking_number"] = fmt::format("{:024}", 602000000000000000LL + id);
          if (s.contains("parcels") && s["parcels"].is_array())
            for (std::size_t i = 0; i < s["parcels"].size(); ++i)
              if (s["parcels"][i].is_object())
                s["parcels"][i]["tracking_number"] =
                    i == 0 ? s["tracking_number"] : Json(fmt::format("{:024}", 602000000000000000LL + id * 10 + i));
          // Ends the counting, so later reads leave the shipment as it is, even if a test has
          // since changed its status.
          reads_.erase(bought);
        }
        // Saved on each counted read, so a restart goes on from the same count.
        save_locked();
      }
      return FakeResponse::json(200, s.dump());
    }
  }
  // Searches the shipments of all organizations by the shipment's own number, so a second parcel's
  // number is not found. service is read without a default, so a shipment with a tracking number
  // must have it.
  if (m == "GET" && parts.size() == 3 && parts[1] == "tracking") {
    for (const auto& [id, s] : shipments_)
      if (s.value("tracking_number", std::string()) == parts[2])
        return FakeResponse::json(
            200, Json{{"tracking_number", parts[2]},
                      {"type", "inpost_locker_standard"},
                      {"service", s["service"]},
                      {"status", s.value("status", "confirmed")},
                      {"created_at", s.value("created_at", fake_now_text())},
                      {"tracking_details", Json::array({{{"status", "confirmed"}, {"origin_status", "PRZYG"},
                                                          {"datetime", s.value("created_at", fake_now_text())}}})},
                      {"expected_flow", Json::array({"adopted_at_source_branch", "out_for_delivery", "delivered"})}}
                     .dump());
    return not_found;
  }
  return not_found;
}

}  // namespace vestrano::fakes
