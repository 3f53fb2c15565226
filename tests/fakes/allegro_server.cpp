#include "fakes/allegro_server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <set>
#include <chrono>
#include <ctime>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "fakes/carrier_fake.hpp"

namespace vestrano::fakes {
using Json = nlohmann::json;

namespace {

constexpr std::string_view kPublic = "application/vnd.allegro.public.v1+json";
constexpr std::string_view kBeta = "application/vnd.allegro.beta.v1+json";
constexpr std::string_view kSellerId = "48211573";

std::string iso(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::string day(std::int64_t unix_seconds) { return iso(unix_seconds).substr(0, 10); }

std::string money(double amount) { return fmt::format("{:.2f}", amount); }

FakeResponse reply(int status, const Json& body, std::string_view media_type = kPublic) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::string(media_type));
  r.body = body.dump();
  return r;
}

FakeResponse errors(int status, std::string code, std::string message) {
  return reply(status, Json{{"errors", Json::array({Json{{"code", std::move(code)},
                                                          {"message", message},
                                                          {"path", nullptr},
                                                          {"userMessage", message}}})}});
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The raw segments of a path, each percent-decoded.
std::vector<std::string> segments_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(percent_decode(std::string_view(path).substr(start, slash - start)));
    start = slash + 1;
  }
  return parts;
}

// Every value of a query parameter, in order.
std::vector<std::string> query_values(const FakeRequest& request, std::string_view name) {
  std::vector<std::string> out;
  const auto mark = request.target.find('?');
  if (mark == std::string::npos) return out;
  std::string_view query = std::string_view(request.target).substr(mark + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name)
      out.push_back(eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// --- The demo seller's data -------------------------------------------------

constexpr std::array<std::string_view, 24> kFemaleFirst = {
    "Anna", "Maria", "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa", "Krystyna", "Magdalena", "Elżbieta",
    "Joanna", "Aleksandra", "Zofia", "Monika", "Teresa", "Danuta", "Natalia", "Julia", "Karolina", "Marta",
    "Beata", "Dorota", "Halina", "Jadwiga"};
constexpr std::array<std::string_view, 24> kMaleFirst = {
    "Piotr", "Krzysztof", "Andrzej", "Tomasz", "Paweł", "Jan", "Michał", "Marcin", "Stanisław", "Jakub",
    "Adam", "Marek", "Łukasz", "Grzegorz", "Mateusz", "Wojciech", "Mariusz", "Dariusz", "Zbigniew", "Jerzy",
    "Maciej", "Rafał", "Kamil", "Szymon"};
// Surnames as a man's and a woman's form.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kSurnames = {{
    {"Nowak", "Nowak"},          {"Kowalski", "Kowalska"},     {"Wiśniewski", "Wiśniewska"},
    {"Wójcik", "Wójcik"},        {"Kowalczyk", "Kowalczyk"},   {"Kamiński", "Kamińska"},
    {"Lewandowski", "Lewandowska"}, {"Zieliński", "Zielińska"}, {"Szymański", "Szymańska"},
    {"Woźniak", "Woźniak"},      {"Dąbrowski", "Dąbrowska"},   {"Kozłowski", "Kozłowska"},
    {"Jankowski", "Jankowska"},  {"Mazur", "Mazur"},           {"Kwiatkowski", "Kwiatkowska"},
    {"Krawczyk", "Krawczyk"},    {"Piotrowski", "Piotrowska"}, {"Grabowski", "Grabowska"},
    {"Nowakowski", "Nowakowska"}, {"Pawłowski", "Pawłowska"},  {"Michalski", "Michalska"},
    {"Król", "Król"},            {"Wieczorek", "Wieczorek"},   {"Jabłoński", "Jabłońska"},
    {"Wróbel", "Wróbel"},        {"Majewski", "Majewska"},     {"Olszewski", "Olszewska"},
    {"Stępień", "Stępień"},
}};

struct City {
  std::string_view name;
  std::string_view post_prefix;  // first two digits of the postal code
  std::string_view locker_prefix;
};
constexpr std::array<City, 16> kCities = {{
    {"Warszawa", "0", "WAW"},     {"Kraków", "3", "KRA"},      {"Łódź", "9", "LOD"},
    {"Wrocław", "5", "WRO"},      {"Poznań", "6", "POZ"},      {"Gdańsk", "8", "GDA"},
    {"Szczecin", "7", "SZC"},     {"Bydgoszcz", "8", "BYD"},   {"Lublin", "2", "LUB"},
    {"Białystok", "1", "BIA"},    {"Katowice", "4", "KAT"},    {"Gdynia", "8", "GDY"},
    {"Częstochowa", "4", "CZE"},  {"Radom", "2", "RAD"},       {"Toruń", "8", "TOR"},
    {"Rzeszów", "3", "RZE"},
}};
constexpr std::array<std::string_view, 20> kStreets = {
    "Marszałkowska", "Długa", "Polna", "Leśna", "Słoneczna", "Krótka", "Szkolna", "Ogrodowa", "Lipowa",
    "Brzozowa", "Łąkowa", "Kwiatowa", "Kościuszki", "Mickiewicza", "Sienkiewicza", "Piłsudskiego",
    "Jana Pawła II", "Wojska Polskiego", "3 Maja", "Kolejowa"};

struct Product {
  std::string_view name;
  double price_pln;
};
constexpr std::array<Product, 20> kProducts = {{
    {"Kubek ceramiczny 350 ml z uchem, biały", 24.99},
    {"Słuchawki bezprzewodowe douszne Bluetooth 5.3", 89.00},
    {"Ładowarka USB-C 65 W GaN", 119.90},
    {"Kabel USB-C – USB-C 2 m, oplot", 29.99},
    {"Etui na telefon silikonowe, czarne", 19.99},
    {"Lampka biurkowa LED z regulacją barwy", 74.50},
    {"Zestaw noży kuchennych 5 el. w bloku", 159.00},
    {"Patelnia granitowa 28 cm, indukcja", 99.99},
    {"Koc polarowy 150x200 cm, szary", 49.90},
    {"Poduszka ortopedyczna z pianki memory", 79.00},
    {"Plecak miejski 25 l, wodoodporny", 139.00},
    {"Bidon sportowy 750 ml, stal nierdzewna", 39.90},
    {"Mata do jogi 6 mm z paskiem", 59.99},
    {"Hantle winylowe 2 x 3 kg", 64.00},
    {"Klocki konstrukcyjne 500 el.", 119.00},
    {"Puzzle 1000 el. – Tatry", 44.99},
    {"Herbata liściasta czarna 250 g", 27.50},
    {"Kawa ziarnista 1 kg, 100% arabika", 84.90},
    {"Świeca sojowa zapachowa – las", 34.99},
    {"Organizer do szuflady, 8 przegródek", 22.00},
}};

struct Market {
  std::string_view id;
  std::string_view currency;
  double rate;  // units of the currency per 1 PLN
  std::string_view country;
};
constexpr std::array<Market, 4> kMarkets = {{
    {"allegro-pl", "PLN", 1.0, "PL"},
    {"allegro-cz", "CZK", 5.8, "CZ"},
    {"allegro-sk", "EUR", 0.23, "SK"},
    {"allegro-hu", "HUF", 91.0, "HU"},
}};

struct Method {
  std::string_view id;
  std::string_view name;
  bool locker;
  bool cod;
  double cost_pln;
};
constexpr std::array<Method, 6> kMethods = {{
    {"2488f7b7-5d1c-4d65-b85c-4cbcf253fd93", "Allegro Paczkomaty InPost", true, false, 8.99},
    {"b20ef9e1-faa2-4f25-9032-adbea23e5cb9", "Allegro Paczkomaty InPost pobranie", true, true, 12.99},
    {"7203cb90-864c-4cab-b0a3-4a5b4a31c9f2", "Allegro Kurier DPD", false, false, 13.99},
    {"9081532b-5ad3-467d-80bc-9252982e9dd8", "Allegro Kurier DPD pobranie", false, true, 17.99},
    {"845efe05-0c96-47a2-a2a6-49b9b9bbc3be", "Allegro One Box, DPD", true, false, 7.99},
    {"98f86f81-0018-41c5-ac83-073a56fc7021", "Allegro Odbiór w Punkcie ORLEN Paczka", true, false, 6.99},
}};

const std::string kLabelPdf =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 298 420] /Contents 4 0 R "
    "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
    "4 0 obj << /Length 44 >> stream\nBT /F1 18 Tf 20 380 Td (Etykieta) Tj ET\nendstream endobj\n"
    "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

}  // namespace

FakeAllegroServer::FakeAllegroServer(std::uint16_t port) : started_at_(unix_now()) {
  token_check_ = [](std::string_view token) { return !token.empty(); };
  server_ = std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle(r); }, port);
}

FakeAllegroServer::~FakeAllegroServer() { server_.reset(); }

std::string FakeAllegroServer::origin() const { return server_->origin(); }

const std::string& FakeAllegroServer::label_pdf() { return kLabelPdf; }

void FakeAllegroServer::set_token_check(std::function<bool(std::string_view)> check) {
  std::lock_guard lock(mutex_);
  token_check_ = std::move(check);
}

void FakeAllegroServer::expire_seen_tokens() {
  std::lock_guard lock(mutex_);
  expired_tokens_.insert(seen_tokens_.begin(), seen_tokens_.end());
}

void FakeAllegroServer::script(const std::string& method_path, std::vector<FakeResponse> responses) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[method_path];
  queue.insert(queue.end(), responses.begin(), responses.end());
}

int FakeAllegroServer::count(const std::string& method_path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(method_path);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<FakeRequest> FakeAllegroServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeAllegroServer::set_command_polls_in_progress(int polls) {
  std::lock_guard lock(mutex_);
  polls_in_progress_ = polls;
}

void FakeAllegroServer::fail_next_create_command(std::string user_message) {
  std::lock_guard lock(mutex_);
  fail_next_create_ = std::move(user_message);
}

void FakeAllegroServer::add_shipment(nlohmann::json shipment) {
  std::lock_guard lock(mutex_);
  const std::string id = shipment["id"];
  shipments_[id] = std::move(shipment);
}

void FakeAllegroServer::add_order_waybill(const std::string& checkout_form_id, nlohmann::json shipment) {
  std::lock_guard lock(mutex_);
  if (!shipment.contains("id")) shipment["id"] = next_uuid();
  if (!waybills_.contains(checkout_form_id)) waybills_[checkout_form_id] = Json::array();
  waybills_[checkout_form_id].push_back(std::move(shipment));
}

void FakeAllegroServer::set_wrong_tracking_carrier(bool wrong) {
  std::lock_guard lock(mutex_);
  wrong_tracking_carrier_ = wrong;
}

std::vector<std::string> FakeAllegroServer::shipment_ids() const {
  std::lock_guard lock(mutex_);
  return shipment_order_;
}

std::size_t FakeAllegroServer::event_count() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::vector<std::string> FakeAllegroServer::checkout_form_ids() const {
  std::lock_guard lock(mutex_);
  return form_order_;
}

Json FakeAllegroServer::checkout_form(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = forms_.find(id);
  return it == forms_.end() ? Json() : it->second;
}

std::string FakeAllegroServer::next_uuid() {
  // Deterministic version 4 texts: the same run hands out the same ids.
  std::mt19937_64 rng(0x5eed0000ULL + ++uuid_counter_);
  const std::uint64_t a = rng();
  const std::uint64_t b = rng();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                     0x8000 | (b >> 48 & 0x3fff), b & 0xffffffffffffULL);
}

std::string FakeAllegroServer::now_text(int offset_seconds) const { return iso(unix_now() + offset_seconds); }

std::string FakeAllegroServer::add_event(const std::string& type, const std::optional<std::string>& checkout_form_id) {
  std::lock_guard lock(mutex_);
  Json order = {{"seller", {{"id", kSellerId}}},
                {"buyer", {{"id", "1000"}, {"email", "kupujacy@example.test"}, {"login", "kupujacy"}, {"guest", false}}},
                {"lineItems", Json::array()}};
  std::string occurred = now_text();
  if (checkout_form_id) {
    order["checkoutForm"] = {{"id", *checkout_form_id}, {"revision", "r1"}};
    if (auto it = forms_.find(*checkout_form_id); it != forms_.end()) {
      const auto& form = it->second;
      order["buyer"] = {{"id", form["buyer"]["id"]}, {"email", form["buyer"]["email"]},
                        {"login", form["buyer"]["login"]}, {"guest", form["buyer"]["guest"]}};
      order["marketplace"] = form["marketplace"];
    }
  }
  const std::string id = std::to_string(++next_event_id_);
  events_.push_back({{"id", id}, {"type", type}, {"occurredAt", occurred}, {"order", std::move(order)}});
  return id;
}

void FakeAllegroServer::add_checkout_form(Json form) {
  std::lock_guard lock(mutex_);
  const std::string id = form.at("id").get<std::string>();
  const std::string bought_at = form["lineItems"].empty() ? now_text() : form["lineItems"][0].value("boughtAt", now_text());
  Json items = Json::array();
  for (const auto& item : form["lineItems"])
    items.push_back({{"id", item["id"]},
                     {"offer", {{"id", item["offer"]["id"]}, {"name", item["offer"]["name"]}}},
                     {"quantity", item["quantity"]},
                     {"originalPrice", item["originalPrice"]},
                     {"price", item["price"]},
                     {"boughtAt", item.value("boughtAt", bought_at)}});
  Json order = {{"seller", {{"id", kSellerId}}},
                {"buyer",
                 {{"id", form["buyer"]["id"]}, {"email", form["buyer"]["email"]}, {"login", form["buyer"]["login"]},
                  {"guest", form["buyer"]["guest"]}}},
                {"lineItems", items},
                {"checkoutForm", {{"id", id}, {"revision", form.value("revision", "r1")}}}};
  if (form.contains("marketplace")) order["marketplace"] = form["marketplace"];
  std::vector<std::string> types = {"BOUGHT", "FILLED_IN"};
  const std::string status = form.value("status", "READY_FOR_PROCESSING");
  if (status == "READY_FOR_PROCESSING") types.push_back("READY_FOR_PROCESSING");
  if (status == "CANCELLED") types.push_back("BUYER_CANCELLED");
  for (const auto& type : types)
    events_.push_back({{"id", std::to_string(++next_event_id_)}, {"type", type}, {"occurredAt", bought_at},
                       {"order", order}});
  if (!forms_.contains(id)) form_order_.push_back(id);
  forms_[id] = std::move(form);
}

void FakeAllegroServer::add_customer_return(Json customer_return) {
  std::lock_guard lock(mutex_);
  const std::string id = customer_return.at("id").get<std::string>();
  if (!returns_.contains(id)) return_order_.push_back(id);
  returns_[id] = std::move(customer_return);
}

void FakeAllegroServer::seed_demo_account(std::uint64_t seed, int orders, int days) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto uuid = [&] {
    const std::uint64_t a = rng();
    const std::uint64_t b = rng();
    return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                       0x8000 | (b >> 48 & 0x3fff), b & 0xffffffffffffULL);
  };
  const std::int64_t now = unix_now();
  struct Planned {
    std::int64_t at;
    Json form;
  };
  std::vector<Planned> planned;
  for (int n = 0; n < orders; ++n) {
    const bool woman = chance(55);
    const std::string_view first = woman ? kFemaleFirst[pick(kFemaleFirst.size())] : kMaleFirst[pick(kMaleFirst.size())];
    const auto& surname = kSurnames[pick(kSurnames.size())];
    const std::string_view last = woman ? surname.second : surname.first;
    const City& city = kCities[pick(kCities.size())];
    const int roll = static_cast<int>(rng() % 100);
    const Market& market = roll < 85 ? kMarkets[0] : roll < 93 ? kMarkets[1] : roll < 98 ? kMarkets[2] : kMarkets[3];
    const Method& method = kMethods[pick(kMethods.size())];
    const std::int64_t at = now - static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(days * 86400));
    const std::string login = fmt::format("{}{}_{}", std::string(first.substr(0, 1)), n * 7 + 13, pick(900) + 100);
    std::string ascii_login;
    for (char c : login)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') ascii_login += c;
    const std::string phone = fmt::format("{}{:02} {:03} {:03}", 5 + pick(3), pick(100), pick(1000), pick(1000));
    const std::string street = fmt::format("{} {}{}", kStreets[pick(kStreets.size())], 1 + pick(120),
                                           chance(40) ? fmt::format("/{}", 1 + pick(60)) : std::string());
    const std::string zip = fmt::format("{}{}-{:03}", city.post_prefix, pick(10), pick(1000));

    Json buyer = {{"id", std::to_string(30000000 + rng() % 9000000)},
                  {"email", fmt::format("{}+{}@allegromail.pl", ascii_login, pick(100000))},
                  {"login", ascii_login},
                  {"firstName", first},
                  {"lastName", last},
                  {"guest", chance(5)},
                  {"phoneNumber", "+48" + phone},
                  {"preferences", {{"language", market.id == "allegro-pl" ? "pl-PL" : "cs-CZ"}}},
                  {"address", {{"street", street}, {"city", city.name}, {"postCode", zip}, {"countryCode", "PL"}}}};
    if (chance(10)) buyer["companyName"] = fmt::format("{} {} Sp. z o.o.", last, city.name);

    Json line_items = Json::array();
    double total = 0;
    const std::size_t count = 1 + pick(chance(30) ? 3 : 1);
    for (std::size_t i = 0; i < count; ++i) {
      const Product& product = kProducts[pick(kProducts.size())];
      const double price = product.price_pln * market.rate;
      const int quantity = chance(80) ? 1 : 2 + static_cast<int>(pick(2));
      total += price * quantity;
      Json item = {{"id", uuid()},
                   {"offer",
                    {{"id", std::to_string(14000000000ULL + rng() % 900000000ULL)},
                     {"name", product.name},
                     {"external", {{"id", fmt::format("SKU-{:05}", pick(100000))}}}}},
                   {"quantity", quantity},
                   {"originalPrice", {{"amount", money(price)}, {"currency", market.currency}}},
                   {"price", {{"amount", money(price)}, {"currency", market.currency}}},
                   {"selectedAdditionalServices", Json::array()},
                   {"vouchers", Json::array()},
                   {"tax", {{"rate", "23.00"}, {"subject", "GOODS"}}},
                   {"boughtAt", iso(at)}};
      line_items.push_back(std::move(item));
    }
    const double delivery_cost = method.cost_pln * market.rate;
    total += delivery_cost;

    Json delivery = {{"method", {{"id", method.id}, {"name", method.name}}},
                     {"cost", {{"amount", money(delivery_cost)}, {"currency", market.currency}}},
                     {"smart", chance(40)},
                     {"calculatedNumberOfPackages", 1},
                     {"time",
                      {{"dispatch", {{"from", iso(at + 86400)}, {"to", iso(at + 2 * 86400)}}},
                       {"from", iso(at + 2 * 86400)},
                       {"to", iso(at + 4 * 86400)}}}};
    Json address = {{"firstName", first}, {"lastName", last},         {"street", street},
                    {"city", city.name},  {"zipCode", zip},            {"countryCode", market.country},
                    {"phoneNumber", "+48" + phone}};
    delivery["address"] = address;
    if (method.locker) {
      const std::string point = fmt::format("{}{:02}{}", city.locker_prefix, 1 + pick(99), "MAP"[pick(3)]);
      delivery["pickupPoint"] = {{"id", point},
                                 {"name", fmt::format("Paczkomat {}", point)},
                                 {"description", "Przy sklepie spożywczym, dostępny 24/7"},
                                 {"address",
                                  {{"street", fmt::format("{} {}", kStreets[pick(kStreets.size())], 1 + pick(80))},
                                   {"zipCode", zip},
                                   {"city", city.name},
                                   {"countryCode", "PL"}}}};
    }

    const int status_roll = static_cast<int>(rng() % 100);
    const std::string status = status_roll < 4   ? "BOUGHT"
                               : status_roll < 9 ? "FILLED_IN"
                               : status_roll < 13 ? "CANCELLED"
                                                  : "READY_FOR_PROCESSING";
    const std::int64_t age_days = (now - at) / 86400;
    std::string fulfillment = "NEW";
    if (status == "READY_FOR_PROCESSING") {
      if (age_days > 7) fulfillment = chance(85) ? "PICKED_UP" : "RETURNED";
      else if (age_days > 2) fulfillment = "SENT";
      else if (age_days > 0) fulfillment = chance(50) ? "PROCESSING" : "READY_FOR_SHIPMENT";
    } else if (status == "CANCELLED") {
      fulfillment = "CANCELLED";
    }

    Json payment = {{"id", uuid()}};
    if (method.cod) {
      payment["type"] = "CASH_ON_DELIVERY";
    } else {
      payment["type"] = chance(10) ? "WIRE_TRANSFER" : "ONLINE";
      payment["provider"] = chance(60) ? "P24" : "PAYU";
      if (status == "READY_FOR_PROCESSING") {
        payment["finishedAt"] = iso(at + 45);
        payment["paidAmount"] = {{"amount", money(total)}, {"currency", market.currency}};
      }
    }

    Json form = {{"id", uuid()},
                 {"buyer", buyer},
                 {"payment", payment},
                 {"status", status},
                 {"fulfillment", {{"status", fulfillment}, {"shipmentSummary", {{"lineItemsSent",
                                    fulfillment == "SENT" || fulfillment == "PICKED_UP" ? "ALL" : "NONE"}}}}},
                 {"delivery", delivery},
                 {"lineItems", line_items},
                 {"surcharges", Json::array()},
                 {"discounts", Json::array()},
                 {"marketplace", {{"id", market.id}}},
                 {"summary", {{"totalToPay", {{"amount", money(total)}, {"currency", market.currency}}}}},
                 {"updatedAt", iso(at + 120)},
                 {"revision", fmt::format("{:08x}", rng() & 0xffffffff)}};
    if (chance(12)) form["messageToSeller"] = "Proszę o staranne zapakowanie, to prezent.";
    if (chance(15)) {
      Json invoice_address = {{"street", street}, {"city", city.name}, {"zipCode", zip}, {"countryCode", "PL"}};
      if (chance(60))
        invoice_address["company"] = {{"name", fmt::format("{} {} Sp. z o.o.", last, city.name)},
                                      {"ids", Json::array({{{"type", "PL_NIP"}, {"value", fmt::format("{:010}", rng() % 10000000000ULL)}}})},
                                      {"vatPayerStatus", "ACTIVE"},
                                      {"taxId", fmt::format("PL{:010}", rng() % 10000000000ULL)}};
      else
        invoice_address["naturalPerson"] = {{"firstName", first}, {"lastName", last}};
      form["invoice"] = {{"required", true}, {"address", invoice_address}, {"features", Json::array()}};
    } else {
      form["invoice"] = {{"required", false}};
    }
    if (method.cod && status == "READY_FOR_PROCESSING" && (fulfillment == "PICKED_UP"))
      form["codBookedPayments"] = Json::array({{{"paymentId", payment["id"]},
                                                {"paidAmount", {{"amount", money(total)}, {"currency", market.currency}}},
                                                {"paidAt", iso(at + 5 * 86400)}}});
    planned.push_back({at, std::move(form)});
  }
  std::sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) { return a.at < b.at; });
  for (auto& p : planned) {
    const Json form = p.form;
    add_checkout_form(p.form);
    const std::string fulfillment = form["fulfillment"]["status"];
    if (fulfillment == "SENT" || fulfillment == "PICKED_UP" || fulfillment == "RETURNED") {
      std::lock_guard lock(mutex_);
      const std::string id = form["id"];
      const bool locker = form["delivery"].contains("pickupPoint");
      Json shipment = {{"id", next_uuid()},
                       {"waybill", fmt::format("{}{:012}", locker ? "6" : "0", rng() % 1000000000000ULL)},
                       {"carrierId", locker ? "INPOST" : "DPD"},
                       {"carrierName", locker ? "InPost" : "DPD"},
                       {"createdAt", iso(p.at + 86400)}};
      // Allegro's own delivery programme names itself, not the carrier.
      if (form["delivery"]["method"]["name"].get<std::string>().starts_with("Allegro One")) {
        shipment["carrierId"] = "ALLEGRO";
        shipment.erase("carrierName");
      }
      waybills_[id] = Json::array({std::move(shipment)});
    }
    if (fulfillment == "RETURNED" || (fulfillment == "PICKED_UP" && chance(5))) {
      const auto& item = form["lineItems"][0];
      add_customer_return(
          {{"id", next_uuid()},
           {"createdAt", iso(p.at + 9 * 86400)},
           {"referenceNumber", fmt::format("RET-{:06}", rng() % 1000000)},
           {"orderId", form["id"]},
           {"buyer", {{"email", form["buyer"]["email"]}, {"login", form["buyer"]["login"]}}},
           {"items", Json::array({{{"offerId", item["offer"]["id"]},
                                   {"quantity", item["quantity"]},
                                   {"name", item["offer"]["name"]},
                                   {"price", item["price"]},
                                   {"reason", {{"type", chance(50) ? "DONT_LIKE_IT" : "DAMAGED"},
                                               {"userComment", "Produkt nie spełnił oczekiwań."}}}}})},
           {"refund",
            {{"bankAccount",
              {{"owner", fmt::format("{} {}", form["buyer"]["firstName"].get<std::string>(),
                                     form["buyer"]["lastName"].get<std::string>())},
               {"iban", fmt::format("PL61109010140000071219812{:03}", rng() % 1000)}}}}},
           {"parcels", Json::array({{{"createdAt", iso(p.at + 9 * 86400 + 3600)},
                                     {"waybill", fmt::format("6{:012}", rng() % 1000000000000ULL)},
                                     {"transportingWaybill", nullptr},
                                     {"carrierId", "INPOST"},
                                     {"sender", {{"phoneNumber", form["buyer"]["phoneNumber"]}}}}})},
           {"marketplaceId", form["marketplace"]["id"]},
           {"status", fulfillment == "RETURNED" ? "DELIVERED" : "WAITING_FOR_PARCEL"}});
    }
  }
}

// --- Requests ---------------------------------------------------------------

FakeResponse FakeAllegroServer::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  const std::string key = request.method + " " + request.path();
  ++counts_[key];
  if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
    FakeResponse scripted = it->second.front();
    it->second.erase(it->second.begin());
    return scripted;
  }
  const std::string auth = request.header("Authorization");
  const std::string token = auth.starts_with("Bearer ") ? auth.substr(7) : std::string();
  if (!token.empty()) seen_tokens_.insert(token);
  if (token.empty() || expired_tokens_.contains(token) || !token_check_(token))
    return reply(401, Json{{"error", "invalid_token"}, {"error_description", "Invalid access token"}});
  return route(request, segments_of(request.path()));
}

FakeResponse FakeAllegroServer::route(const FakeRequest& request, const std::vector<std::string>& parts) {
  const std::string& m = request.method;
  const std::string accept = request.header("Accept");
  const auto n = parts.size();
  // The path begins with these segments; an empty one stands for any id.
  auto is = [&](std::initializer_list<std::string_view> prefix) {
    if (parts.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (auto p : prefix) {
      if (!p.empty() && parts[i] != p) return false;
      ++i;
    }
    return true;
  };
  const bool customer_returns = is({"order", "customer-returns"});
  const bool label = is({"shipment-management", "label"});
  const std::string_view wanted = customer_returns ? kBeta : label ? std::string_view("application/octet-stream") : kPublic;
  if (accept != wanted) return errors(406, "NotAcceptableException", "Nieobsługiwany typ odpowiedzi: " + accept);

  Json body;
  if (!request.body.empty()) {
    body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return errors(400, "MalformedJsonException", "Niepoprawny JSON w treści żądania");
  }

  if (m == "GET" && n == 2 && is({"order", "event-stats"})) {
    Json stats = Json::object();
    if (!events_.empty())
      stats["latestEvent"] = {{"id", events_.back()["id"]}, {"occurredAt", events_.back()["occurredAt"]}};
    return reply(200, stats);
  }
  if (m == "GET" && n == 2 && is({"order", "events"})) return order_events(request);
  if (m == "GET" && n == 2 && is({"order", "checkout-forms"})) return checkout_forms(request);
  if (m == "GET" && n == 2 && is({"sale", "offers"})) return offer_listing(request);
  if (n >= 3 && is({"order", "checkout-forms"})) {
    const std::string& id = parts[2];
    auto form = forms_.find(id);
    if (form == forms_.end())
      return errors(404, "NotFoundException", fmt::format("Nie znaleziono zamówienia {}", id));
    if (m == "GET" && n == 3) return reply(200, form->second);
    if (m == "GET" && n == 4 && parts[3] == "shipments")
      return reply(200, Json{{"shipments", waybills_.contains(id) ? waybills_[id] : Json::array()}});
    if (m == "POST" && n == 4 && parts[3] == "shipments") {
      if (!body.is_object() || !body.contains("carrierId") || !body.contains("waybill"))
        return errors(422, "ValidationException", "Brak przewoźnika lub numeru przesyłki");
      Json created = {{"id", next_uuid()}, {"waybill", body["waybill"]}, {"carrierId", body["carrierId"]},
                      {"createdAt", now_text()}};
      if (body.contains("carrierName")) created["carrierName"] = body["carrierName"];
      if (!waybills_.contains(id)) waybills_[id] = Json::array();
      waybills_[id].push_back(created);
      return reply(201, created);
    }
    if (m == "PUT" && n == 4 && parts[3] == "fulfillment") {
      if (!body.is_object() || !body.contains("status"))
        return errors(422, "ValidationException", "Brak statusu realizacji");
      form->second["fulfillment"]["status"] = body["status"];
      return FakeResponse{204, {}, {}, {}};
    }
  }
  if (m == "GET" && n == 3 && is({"shipment-management", "delivery-proposals"})) {
    auto form = forms_.find(parts[2]);
    if (form == forms_.end()) return errors(404, "NotFoundException", "Nie znaleziono zamówienia");
    const Json& f = form->second;
    const Json& delivery = f["delivery"];
    Json receiver = {{"name", fmt::format("{} {}", delivery["address"]["firstName"].get<std::string>(),
                                          delivery["address"]["lastName"].get<std::string>())},
                     {"street", delivery["address"]["street"]},
                     {"postalCode", delivery["address"]["zipCode"]},
                     {"city", delivery["address"]["city"]},
                     {"countryCode", delivery["address"]["countryCode"]},
                     {"email", f["buyer"]["email"]},
                     {"phone", delivery["address"].value("phoneNumber", "")}};
    if (delivery.contains("pickupPoint")) receiver["point"] = delivery["pickupPoint"]["id"];
    const bool locker = delivery.contains("pickupPoint");
    return reply(200,
                 Json{{"orderId", f["id"]},
                      {"suggestedInput",
                       {{"deliveryMethodId", delivery["method"]["id"]},
                        {"credentialsId", "c3b1b4f0-0d1e-4a55-9f7e-5a2c1d7b9e10"},
                        {"sender",
                         {{"name", "Sklep Demo"}, {"company", "Demo Sp. z o.o."}, {"street", "Prosta 20"},
                          {"postalCode", "00-850"}, {"city", "Warszawa"}, {"countryCode", "PL"},
                          {"email", "demo@example.test"}, {"phone", "+48500600700"}}},
                        {"receiver", receiver},
                        {"packages", Json::array()}}},
                      {"deliveryOptions",
                       Json::array({{{"deliveryType", locker ? "APM" : "DOOR"},
                                     {"paymentType", "PREPAID"},
                                     {"packageType", "PACKAGE"},
                                     {"originCountry", "PL"},
                                     {"destinationCountry", "PL"},
                                     {"limits",
                                      {{"weight", {{"value", 25.0}, {"unit", "KILOGRAMS"}}},
                                       {"dimensions",
                                        {{"length", {{"value", 64}, {"unit", "CENTIMETER"}}},
                                         {"width", {{"value", 38}, {"unit", "CENTIMETER"}}},
                                         {"height", {{"value", 41}, {"unit", "CENTIMETER"}}}}},
                                       {"cashOnDelivery", {{"amount", "5000.00"}, {"currency", "PLN"}}}}},
                                     {"additionalServices", Json::array()},
                                     {"additionalProperties", Json::array()}}})}});
  }
  if (is({"shipment-management", "shipments", "create-commands"})) {
    if (m == "POST" && n == 3) return create_shipment(body);
    if (m == "GET" && n == 4) return command_status(create_commands_, parts[3], "shipmentId");
  }
  if (is({"shipment-management", "shipments", "cancel-commands"})) {
    if (m == "POST" && n == 3) {
      if (!body.is_object() || !body.contains("input") || !body["input"].contains("shipmentId"))
        return errors(422, "ValidationException", "Brak identyfikatora przesyłki");
      const std::string shipment = body["input"]["shipmentId"];
      if (!shipments_.contains(shipment)) return errors(404, "NotFoundException", "Nie znaleziono przesyłki");
      if (!body.contains("commandId")) body["commandId"] = next_uuid();
      Command command{body, polls_in_progress_, std::nullopt, shipment};
      cancel_commands_[body["commandId"]] = command;
      shipments_[shipment]["canceledDate"] = now_text();
      return reply(201, body);
    }
    if (m == "GET" && n == 4) return command_status(cancel_commands_, parts[3], "shipmentId");
  }
  if (m == "GET" && n == 3 && is({"shipment-management", "shipments"})) {
    auto it = shipments_.find(parts[2]);
    if (it == shipments_.end()) return errors(404, "NotFoundException", "Nie znaleziono przesyłki");
    return reply(200, it->second);
  }
  if (m == "POST" && n == 2 && label) {
    if (!body.is_object() || !body.contains("shipmentIds") || !body["shipmentIds"].is_array() ||
        body["shipmentIds"].empty())
      return errors(422, "ValidationException", "Brak przesyłek do etykiety");
    for (const auto& id : body["shipmentIds"])
      if (!id.is_string() || !shipments_.contains(id.get<std::string>()))
        return errors(422, "ValidationException", "Nieznana przesyłka w żądaniu etykiety");
    FakeResponse r;
    r.status = 200;
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.body = kLabelPdf;
    return r;
  }
  if (m == "POST" && n == 2 && is({"shipment-management", "pickup-proposals"})) {
    if (!body.is_object() || !body.contains("shipmentIds") || !body.contains("address"))
      return errors(422, "ValidationException", "Brak przesyłek lub adresu odbioru");
    Json proposals = Json::array();
    for (const auto& id : body["shipmentIds"]) {
      Json times = Json::array();
      for (int d = 1; d <= 3; ++d)
        times.push_back({{"date", day(unix_now() + d * 86400)}, {"minTime", "10:00"}, {"maxTime", "16:00"}});
      proposals.push_back({{"shipmentId", id}, {"pickupTimes", times}});
    }
    return reply(200, Json::array({{{"proposals", proposals}, {"address", body["address"]}}}));
  }
  if (is({"shipment-management", "pickups", "create-commands"})) {
    if (m == "POST" && n == 3) {
      if (!body.is_object() || !body.contains("input")) return errors(422, "ValidationException", "Brak danych odbioru");
      if (!body.contains("commandId")) body["commandId"] = next_uuid();
      const std::string pickup = next_uuid();
      for (const auto& id : body["input"].value("shipmentIds", Json::array()))
        if (auto shipment = shipments_.find(id.is_string() ? id.get<std::string>() : std::string()); shipment != shipments_.end())
          for (const auto& package : shipment->second.value("packages", Json::array()))
            with_seller_.erase(package.value("waybill", std::string()));
      pickups_[pickup] = {{"id", pickup},
                          {"carrierPickupId", fmt::format("ODB{:08}", uuid_counter_ * 7919 % 100000000)},
                          {"carrier", "DPD"},
                          {"pickupCarrier", "DPD"},
                          {"address", body["input"]["address"]},
                          {"shipmentIds", body["input"]["shipmentIds"]},
                          {"waybills", Json::array()}};
      pickup_commands_[body["commandId"]] = Command{body, polls_in_progress_, std::nullopt, pickup};
      return reply(201, body);
    }
    if (m == "GET" && n == 4) return command_status(pickup_commands_, parts[3], "pickupId");
  }
  if (m == "GET" && n == 3 && is({"shipment-management", "pickups"})) {
    auto it = pickups_.find(parts[2]);
    if (it == pickups_.end()) return errors(404, "NotFoundException", "Nie znaleziono odbioru");
    return reply(200, it->second);
  }
  if (m == "GET" && n == 4 && is({"order", "carriers", "", "tracking"})) return tracking(request, parts[2]);
  if (customer_returns) {
    if (m == "GET" && n == 2) {
      const std::size_t offset = std::stoul(request.query_param("offset").empty() ? "0" : request.query_param("offset"));
      const std::size_t limit = std::stoul(request.query_param("limit").empty() ? "100" : request.query_param("limit"));
      Json page = Json::array();
      for (std::size_t i = offset; i < return_order_.size() && page.size() < limit; ++i)
        page.push_back(returns_[return_order_[i]]);
      return reply(200, Json{{"count", page.size()}, {"customerReturns", page}}, kBeta);
    }
    if (n >= 3) {
      auto it = returns_.find(parts[2]);
      if (it == returns_.end()) return errors(404, "NotFoundException", "Nie znaleziono zwrotu");
      if (m == "GET" && n == 3) return reply(200, it->second, kBeta);
      if (m == "POST" && n == 4 && parts[3] == "rejection") {
        if (!body.is_object() || !body.contains("rejection"))
          return errors(422, "ValidationException", "Brak powodu odrzucenia");
        Json rejection = body["rejection"];
        rejection["createdAt"] = now_text();
        it->second["rejection"] = rejection;
        it->second["status"] = "REJECTED";
        return reply(200, it->second, kBeta);
      }
    }
  }
  if (n == 2 && is({"payments", "refunds"})) {
    if (m == "POST") {
      if (!body.is_object() || !body.contains("payment") || !body.contains("reason") || !body.contains("commandId"))
        return errors(422, "ValidationException", "Niepełne żądanie zwrotu płatności");
      double total = 0;
      std::string currency = "PLN";
      for (const char* part : {"delivery", "overpaid", "additionalServices"})
        if (body.contains(part) && body[part].contains("value")) {
          total += std::stod(body[part]["value"]["amount"].get<std::string>());
          currency = body[part]["value"]["currency"];
        }
      if (body.contains("lineItems"))
        for (const auto& item : body["lineItems"])
          if (item.contains("value")) {
            total += std::stod(item["value"]["amount"].get<std::string>());
            currency = item["value"]["currency"];
          }
      Json refund = body;
      refund.erase("commandId");
      refund["id"] = next_uuid();
      refund["status"] = "SUCCESS";
      refund["createdAt"] = now_text();
      refund["totalValue"] = {{"amount", money(total)}, {"currency", currency}};
      refunds_.push_back(refund);
      return reply(201, refund);
    }
    if (m == "GET") return reply(200, Json{{"refunds", refunds_}, {"count", refunds_.size()}, {"totalCount", refunds_.size()}});
  }
  return errors(404, "NotFoundException", "Nie znaleziono zasobu " + request.path());
}

FakeResponse FakeAllegroServer::order_events(const FakeRequest& request) {
  const std::string from = request.query_param("from");
  const std::string limit_text = request.query_param("limit");
  std::size_t limit = 100;
  if (!limit_text.empty()) limit = std::stoul(limit_text);
  if (limit < 1 || limit > 1000) return errors(422, "ValidationException", "limit poza zakresem 1–1000");
  std::uint64_t after = 0;
  if (!from.empty()) {
    const bool numeric = std::all_of(from.begin(), from.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric) return errors(400, "InvalidEventIdException", "Niepoprawny identyfikator zdarzenia: " + from);
    after = std::stoull(from);
  }
  const auto types = query_values(request, "type");
  Json page = Json::array();
  for (const auto& event : events_) {
    if (std::stoull(event["id"].get<std::string>()) <= after) continue;
    if (!types.empty() && std::find(types.begin(), types.end(), event["type"].get<std::string>()) == types.end())
      continue;
    page.push_back(event);
    if (page.size() >= limit) break;
  }
  return reply(200, Json{{"events", page}});
}


// The seller's offer listing, for the offers named by "offer.id": the offers
// of the demo orders' lines, each with its primary picture.
FakeResponse FakeAllegroServer::offer_listing(const FakeRequest& request) {
  // Called from handle(), which holds the lock.
  const auto ids = request.query_params("offer.id");
  Json offers = Json::array();
  std::set<std::string> listed;
  for (const auto& id : ids) {
    if (listed.contains(id)) continue;
    for (const auto& [form_id, form] : forms_) {
      bool found = false;
      for (const auto& item : form.value("lineItems", Json::array())) {
        if (item["offer"].value("id", "") != id) continue;
        const std::string name = item["offer"].value("name", "");
        offers.push_back({{"id", id},
                          {"name", name},
                          {"primaryImage", {{"url", demo_picture(name)}}},
                          {"publication", {{"status", "ACTIVE"}}}});
        listed.insert(id);
        found = true;
        break;
      }
      if (found) break;
    }
  }
  const auto limit_text = request.query_param("limit");
  const auto offset_text = request.query_param("offset");
  const std::size_t limit = limit_text.empty() ? 40 : static_cast<std::size_t>(std::atoi(limit_text.c_str()));
  const std::size_t offset = offset_text.empty() ? 0 : static_cast<std::size_t>(std::atoi(offset_text.c_str()));
  Json page = Json::array();
  for (std::size_t i = offset; i < offers.size() && page.size() < limit; ++i) page.push_back(offers[i]);
  return reply(200, Json{{"offers", page}, {"count", page.size()}, {"totalCount", offers.size()}});
}

FakeResponse FakeAllegroServer::checkout_forms(const FakeRequest& request) {
  const std::string since = request.query_param("lineItems.boughtAt.gte");
  const std::string offset_text = request.query_param("offset");
  const std::string limit_text = request.query_param("limit");
  const std::size_t offset = offset_text.empty() ? 0 : std::stoul(offset_text);
  const std::size_t limit = limit_text.empty() ? 100 : std::stoul(limit_text);
  if (limit < 1 || limit > 100) return errors(422, "ValidationException", "limit poza zakresem 1–100");
  std::vector<const Json*> matching;
  for (const auto& id : form_order_) {
    const Json& form = forms_.at(id);
    std::string bought;
    for (const auto& item : form["lineItems"]) bought = std::max(bought, item.value("boughtAt", std::string()));
    if (since.empty() || bought >= since) matching.push_back(&form);
  }
  // Newest first, as the marketplace lists them.
  std::reverse(matching.begin(), matching.end());
  Json page = Json::array();
  for (std::size_t i = offset; i < matching.size() && page.size() < limit; ++i) page.push_back(*matching[i]);
  return reply(200, Json{{"checkoutForms", page}, {"count", page.size()}, {"totalCount", matching.size()}});
}

Json FakeAllegroServer::new_shipment(const Json& input) {
  const std::string id = next_uuid();
  Json packages = Json::array();
  const bool locker = input.contains("receiver") && input["receiver"].contains("point");
  for (const auto& package : input.value("packages", Json::array())) {
    Json p = package;
    p["waybill"] = fmt::format("{}{:012}", locker ? "6" : "0", uuid_counter_ * 104729 % 1000000000000ULL);
    // A courier collects door shipments; locker ones are dropped off at once.
    if (!locker) with_seller_.insert(p["waybill"].get<std::string>());
    packages.push_back(std::move(p));
  }
  Json shipment = {{"id", id},
                   {"sender", input.value("sender", Json::object())},
                   {"receiver", input.value("receiver", Json::object())},
                   {"packages", packages},
                   {"createdDate", now_text()},
                   {"carrier", locker ? "INPOST" : "DPD"},
                   {"labelFormat", input.value("labelFormat", "PDF")},
                   {"transport", Json::array({locker ? "INPOST" : "DPD"})},
                   {"pickupAvailable", !locker}};
  for (const char* key : {"deliveryMethodId", "credentialsId", "referenceNumber", "insurance", "cashOnDelivery",
                          "additionalServices", "additionalProperties"})
    if (input.contains(key)) shipment[key] = input[key];
  shipments_[id] = shipment;
  shipment_order_.push_back(id);
  return shipment;
}

FakeResponse FakeAllegroServer::create_shipment(const Json& body) {
  if (!body.is_object() || !body.contains("input") || !body["input"].is_object())
    return errors(422, "ValidationException", "Brak danych przesyłki");
  const Json& input = body["input"];
  if (!input.contains("sender") || !input.contains("receiver") || !input.contains("packages"))
    return errors(422, "ValidationException", "Brak nadawcy, odbiorcy lub paczek");
  Json echoed = body;
  if (!echoed.contains("commandId")) echoed["commandId"] = next_uuid();
  Command command{echoed, polls_in_progress_, std::nullopt, {}};
  if (fail_next_create_) {
    command.error = std::exchange(fail_next_create_, std::nullopt);
  } else {
    command.result_id = new_shipment(input)["id"];
  }
  create_commands_[echoed["commandId"]] = std::move(command);
  return reply(201, echoed);
}

FakeResponse FakeAllegroServer::command_status(std::map<std::string, Command>& commands, const std::string& id,
                                               const char* id_key) {
  auto it = commands.find(id);
  if (it == commands.end()) return errors(404, "NotFoundException", "Nie znaleziono komendy " + id);
  Command& command = it->second;
  Json status = {{"commandId", id}};
  if (command.polls_left > 0) {
    --command.polls_left;
    status["status"] = "IN_PROGRESS";
    return reply(200, status);
  }
  if (command.error) {
    status["status"] = "ERROR";
    status["errors"] = Json::array({{{"code", "VALIDATION_ERROR"},
                                     {"message", *command.error},
                                     {"userMessage", *command.error},
                                     {"path", nullptr}}});
    return reply(200, status);
  }
  status["status"] = "SUCCESS";
  status[id_key] = command.result_id;
  return reply(200, status);
}

FakeResponse FakeAllegroServer::tracking(const FakeRequest& request, const std::string& carrier) {
  Json waybills = Json::array();
  const std::int64_t now = unix_now();
  for (const auto& waybill : query_values(request, "waybill")) {
    Json statuses = Json::array({{{"occurredAt", iso(now - 3 * 86400)}, {"code", "PENDING"},
                                  {"description", "Przesyłka przygotowana przez nadawcę"}},
                                 {{"occurredAt", iso(now - 2 * 86400)}, {"code", "IN_TRANSIT"},
                                  {"description", "Przesyłka w drodze"}},
                                 {{"occurredAt", iso(now - 86400)}, {"code", "RELEASED_FOR_DELIVERY"},
                                  {"description", "Wydana do doręczenia"}}});
    // A parcel still with the seller: only its first status.
    if (waybill.starts_with("NEW") || with_seller_.contains(waybill)) statuses.erase(statuses.begin() + 1, statuses.end());
    else if (!waybill.empty() && (waybill.back() - '0') % 2 == 0)
      statuses.push_back({{"occurredAt", iso(now - 3600)}, {"code", "DELIVERED"}, {"description", "Doręczona"}});
    waybills.push_back({{"waybill", waybill},
                        {"trackingDetails",
                         {{"statuses", statuses}, {"createdAt", iso(now - 3 * 86400)}, {"updatedAt", iso(now - 3600)}}}});
  }
  return reply(200, Json{{"carrierId", wrong_tracking_carrier_ ? (carrier == "DPD" ? "INPOST" : "DPD") : carrier},
                         {"waybills", waybills}});
}

}  // namespace vestrano::fakes
