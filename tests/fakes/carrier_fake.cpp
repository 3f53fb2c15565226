#include "fakes/carrier_fake.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "fakes/map_servers.hpp"

namespace vestrano::fakes {

void CarrierFake::script(const std::string& method_path, std::vector<FakeResponse> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[method_path];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

void CarrierFake::fail_every(const std::string& method_path, std::optional<FakeResponse> reply) {
  std::lock_guard lock(mutex_);
  if (reply) failing_.insert_or_assign(method_path, std::move(*reply));
  else failing_.erase(method_path);
}

void CarrierFake::refuse_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  refused_.insert(token);
}

void CarrierFake::set_token_check(std::function<bool(std::string_view token)> check) {
  std::lock_guard lock(mutex_);
  token_check_ = std::move(check);
}

int CarrierFake::count(const std::string& method_path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& r : requests_)
    if (r.method + " " + r.path() == method_path) ++n;
  return n;
}

std::vector<FakeRequest> CarrierFake::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

FakeResponse CarrierFake::status(int code, std::string body) { return FakeResponse::json(code, std::move(body)); }

FakeResponse CarrierFake::rate_limited(int retry_after_seconds) {
  auto r = FakeResponse::json(429, R"({"message":"too many requests"})");
  r.headers.emplace_back("Retry-After", std::to_string(retry_after_seconds));
  return r;
}

FakeResponse CarrierFake::malformed_json() { return FakeResponse::json(200, R"({"id": "x", "broken": [1, 2)"); }

std::string CarrierFake::bearer(const FakeRequest& request) {
  auto value = request.header("Authorization");
  if (!value.starts_with("Bearer ")) return {};
  return value.substr(7);
}

std::shared_ptr<ReplyHold> CarrierFake::hold_next_reply(const std::string& method_path) {
  std::lock_guard lock(mutex_);
  auto hold = std::make_shared<ReplyHold>();
  reply_holds_[method_path] = hold;
  return hold;
}

void CarrierFake::enable_fault_control() {
  std::lock_guard lock(mutex_);
  fault_control_ = true;
}

std::optional<FakeResponse> CarrierFake::fault_control(const FakeRequest& request) {
  const auto path = request.path();
  if (!fault_control_ || !path.starts_with("/__faults/")) return std::nullopt;
  if (request.method == "GET" && path == "/__faults/holds") {
    nlohmann::json holds = nlohmann::json::object();
    for (const auto& [key, hold] : standing_holds_)
      holds[key] = {{"arrived", hold->arrived().wait_for(std::chrono::seconds(0)) == std::future_status::ready}};
    return FakeResponse::json(200, holds.dump());
  }
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  const auto key = body.is_object() ? body.value("request", std::string()) : std::string();
  if (request.method != "POST" || key.empty()) return status(400, R"({"message":"POST {\"request\": \"METHOD /path\"}"})");
  if (path == "/__faults/hold") {
    standing_holds_.try_emplace(key, std::make_shared<ReplyHold>());
    return status(200);
  }
  if (path == "/__faults/release") {
    auto held = standing_holds_.find(key);
    if (held == standing_holds_.end()) return status(404, R"({"message":"no such hold"})");
    held->second->release();
    standing_holds_.erase(held);
    return status(200);
  }
  return status(404, R"({"message":"not found"})");
}

std::shared_ptr<ReplyHold> CarrierFake::take_reply_hold(const FakeRequest& request) {
  const auto key = request.method + " " + request.path();
  if (auto standing = standing_holds_.find(key); standing != standing_holds_.end()) return standing->second;
  auto held = reply_holds_.find(key);
  if (held == reply_holds_.end()) return nullptr;
  auto hold = std::move(held->second);
  reply_holds_.erase(held);
  return hold;
}

std::optional<FakeResponse> CarrierFake::intercept(const FakeRequest& request, const FakeResponse& refused) {
  requests_.push_back(request);
  for (const auto& key : {request.method + " " + request.path(), request.method + " *"}) {
    auto it = scripts_.find(key);
    if (it != scripts_.end() && !it->second.empty()) {
      FakeResponse reply = it->second.front();
      it->second.erase(it->second.begin());
      return reply;
    }
  }
  if (auto failing = failing_.find(request.method + " " + request.path()); failing != failing_.end())
    return failing->second;
  const auto token = bearer(request);
  if (token.empty() || refused_.contains(token) || (token_check_ && !token_check_(token))) return refused;
  return std::nullopt;
}

std::vector<std::string> path_segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!piece.empty()) out.push_back(form_decode(piece));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

const std::vector<DemoCity>& demo_cities() {
  static const std::vector<DemoCity> cities = {
      {"Warszawa", "WAW", "mazowieckie", "00", 52.2297, 21.0122},     {"Kraków", "KRA", "małopolskie", "30", 50.0647, 19.9450},
      {"Łódź", "LOD", "łódzkie", "90", 51.7592, 19.4560},             {"Wrocław", "WRO", "dolnośląskie", "50", 51.1079, 17.0385},
      {"Poznań", "POZ", "wielkopolskie", "60", 52.4064, 16.9252},     {"Gdańsk", "GDA", "pomorskie", "80", 54.3520, 18.6466},
      {"Szczecin", "SZC", "zachodniopomorskie", "70", 53.4285, 14.5528}, {"Lublin", "LUB", "lubelskie", "20", 51.2465, 22.5684},
      {"Białystok", "BIA", "podlaskie", "15", 53.1325, 23.1688},      {"Katowice", "KAT", "śląskie", "40", 50.2649, 19.0238},
      {"Rzeszów", "RZE", "podkarpackie", "35", 50.0412, 21.9991},     {"Olsztyn", "OLS", "warmińsko-mazurskie", "10", 53.7784, 20.4801},
  };
  return cities;
}

DemoPerson demo_person(std::mt19937& random) {
  static const std::array<std::pair<const char*, const char*>, 12> names = {{
      {"Anna", "Nowak"}, {"Piotr", "Kowalski"}, {"Katarzyna", "Wiśniewska"}, {"Tomasz", "Wójcik"},
      {"Magdalena", "Kowalczyk"}, {"Michał", "Kamiński"}, {"Agnieszka", "Lewandowska"}, {"Krzysztof", "Zieliński"},
      {"Joanna", "Szymańska"}, {"Paweł", "Woźniak"}, {"Ewa", "Dąbrowska"}, {"Marcin", "Kozłowski"},
  }};
  static const std::array<const char*, 10> streets = {"Marszałkowska", "Długa",     "Polna",  "Lipowa",  "Ogrodowa",
                                                      "Słoneczna",     "Kościuszki", "Leśna", "Kwiatowa", "Mickiewicza"};
  const auto& [first, last] = names[random() % names.size()];
  const auto& city = demo_cities()[random() % demo_cities().size()];
  DemoPerson p;
  p.first_name = first;
  p.last_name = last;
  p.email = fmt::format("klient{}@example.test", random() % 100000);
  p.phone = fmt::format("+48{}", 500000000 + random() % 299999999);
  p.street = streets[random() % streets.size()];
  p.building = std::to_string(1 + random() % 120);
  p.zip = fmt::format("{}-{:03}", city.zip_prefix, random() % 1000);
  p.city = city.name;
  p.city_code = city.code;
  return p;
}

const std::vector<DemoProduct>& demo_products() {
  static const std::vector<DemoProduct> products = {
      {"Kubek ceramiczny 350 ml", "5901234123457", 2999, 400},
      {"Koc bawełniany 150x200", "5901234123464", 8999, 1200},
      {"Lampka biurkowa LED", "5901234123471", 12900, 900},
      {"Zestaw noży kuchennych", "5901234123488", 15900, 1500},
      {"Poduszka dekoracyjna", "5901234123495", 4900, 600},
      {"Ręcznik kąpielowy 70x140", "5901234123501", 3900, 500},
      {"Świeca zapachowa wanilia", "5901234123518", 2499, 300},
      {"Organizer na biurko", "5901234123525", 5999, 700},
      {"Termos stalowy 1 l", "5901234123532", 7499, 800},
      {"Deska do krojenia bambus", "5901234123549", 3499, 650},
  };
  return products;
}

std::string demo_product_sku(const DemoProduct& product) {
  const auto& products = demo_products();
  const auto found = std::find_if(products.begin(), products.end(), [&](const DemoProduct& p) { return p.ean == product.ean; });
  return fmt::format("DEMO-{:03}", (found - products.begin()) + 1);
}

DemoProduct demo_product(std::mt19937& random) {
  const auto& products = demo_products();
  return products[random() % products.size()];
}

UtcTime demo_now() {
  using namespace std::chrono;
  static const UtcTime start = floor<std::chrono::minutes>(now_utc());
  return start;
}

std::string demo_time(int days_ago, int minutes) {
  using namespace std::chrono;
  // The demo's days count back from demo_now() less a few hours, so that a
  // time some minutes after it is not yet to come: its orders stay inside
  // the windows the program reads, whatever the day.
  return format_db_time(demo_now() - hours{8} - days{days_ago} + std::chrono::minutes{minutes});
}

std::string demo_uuid(std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> d;
  const std::uint32_t a = d(random), b = d(random), c = d(random), e = d(random);
  return fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:04x}{:08x}", a, b & 0xffff, (b >> 16) & 0xfff, c & 0xfff,
                     c >> 16, e);
}

namespace {

// The tints of the demo pictures, picked by the name's hash.
constexpr std::array<std::array<std::uint8_t, 3>, 6> kDemoTints = {{
    {0xf4, 0xb8, 0x60}, {0x79, 0xa8, 0xf0}, {0x86, 0xd0, 0xa8}, {0xe5, 0x8f, 0x8f}, {0xb5, 0x9a, 0xe8}, {0xe8, 0xc4, 0x6f}}};
constexpr int kDemoPictureSide = 48;

}  // namespace

std::string demo_picture(std::string_view origin, std::string_view name) {
  const auto hash = std::hash<std::string_view>{}(name);
  return fmt::format("{}{}{}-{:016x}.png", origin, kDemoPicturesPath, hash % kDemoTints.size(), hash);
}

std::optional<FakeResponse> demo_picture_response(const FakeRequest& request) {
  const std::string path = request.path();
  if (request.method != "GET" || !path.starts_with(kDemoPicturesPath)) return std::nullopt;
  const std::string_view file = std::string_view(path).substr(kDemoPicturesPath.size());
  const bool named = file.size() == 22 && file[1] == '-' && file.ends_with(".png") && file[0] >= '0' &&
                     static_cast<std::size_t>(file[0] - '0') < kDemoTints.size();
  if (!named) return FakeResponse::json(404, R"({"message":"Nie ma takiego zdjęcia"})");
  FakeResponse picture;
  picture.headers.emplace_back("Content-Type", "image/png");
  picture.headers.emplace_back("Cache-Control", "public, max-age=86400");
  const auto& tint = kDemoTints[static_cast<std::size_t>(file[0] - '0')];
  picture.body = plain_png(kDemoPictureSide, kDemoPictureSide, tint[0], tint[1], tint[2]);
  return picture;
}

}  // namespace vestrano::fakes
