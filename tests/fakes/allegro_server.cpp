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

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "fakes/carrier_fake.hpp"
#include "fakes/fake_browser.hpp"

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

std::string lower_ascii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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

// The shop's products. The base offer of each (the demo offers start with
// one per product, in this order) carries the product's EAN and its SKU
// (SKU-10000 for the first), the order lines name those offers, and the demo
// warehouse holds the products under the same EAN and SKU: the warehouse's
// import from offers links them, and a return of one goes back to stock.
struct Product {
  std::string_view name;
  double price_pln;
  std::string_view ean;
};
constexpr std::array<Product, 20> kProducts = {{
    {"Kubek ceramiczny 350 ml z uchem, biały", 24.99, "5907712400102"},
    {"Słuchawki bezprzewodowe douszne Bluetooth 5.3", 89.00, "5907712400119"},
    {"Ładowarka USB-C 65 W GaN", 119.90, "5907712400126"},
    {"Kabel USB-C – USB-C 2 m, oplot", 29.99, "5907712400133"},
    {"Etui na telefon silikonowe, czarne", 19.99, "5907712400140"},
    {"Lampka biurkowa LED z regulacją barwy", 74.50, "5907712400157"},
    {"Zestaw noży kuchennych 5 el. w bloku", 159.00, "5907712400164"},
    {"Patelnia granitowa 28 cm, indukcja", 99.99, "5907712400171"},
    {"Koc polarowy 150x200 cm, szary", 49.90, "5907712400188"},
    {"Poduszka ortopedyczna z pianki memory", 79.00, "5907712400195"},
    {"Plecak miejski 25 l, wodoodporny", 139.00, "5907712400201"},
    {"Bidon sportowy 750 ml, stal nierdzewna", 39.90, "5907712400218"},
    {"Mata do jogi 6 mm z paskiem", 59.99, "5907712400225"},
    {"Hantle winylowe 2 x 3 kg", 64.00, "5907712400232"},
    {"Klocki konstrukcyjne 500 el.", 119.00, "5907712400249"},
    {"Puzzle 1000 el. – Tatry", 44.99, "5907712400256"},
    {"Herbata liściasta czarna 250 g", 27.50, "5907712400263"},
    {"Kawa ziarnista 1 kg, 100% arabika", 84.90, "5907712400270"},
    {"Świeca sojowa zapachowa – las", 34.99, "5907712400287"},
    {"Organizer do szuflady, 8 przegródek", 22.00, "5907712400294"},
}};
constexpr std::uint64_t kFirstDemoOfferId = 15000000000ULL;
constexpr std::uint64_t kDemoOfferIdStep = 7919ULL;
std::string demo_offer_id(std::size_t index) { return std::to_string(kFirstDemoOfferId + index * kDemoOfferIdStep); }
std::string demo_offer_sku(std::size_t index) { return fmt::format("SKU-{:05}", 10000 + index); }
// The offer parameter "EAN (GTIN)".
constexpr std::string_view kAllegroEanParameter = "225693";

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

void FakeAllegroServer::unscript(const std::string& method_path) {
  std::lock_guard lock(mutex_);
  scripts_.erase(method_path);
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

void FakeAllegroServer::set_command_retry_after(std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  command_retry_after_ = std::move(value);
}

std::shared_ptr<ReplyHold> FakeAllegroServer::hold_next_reply(const std::string& method_path) {
  std::lock_guard lock(mutex_);
  auto hold = std::make_shared<ReplyHold>();
  reply_holds_[method_path] = hold;
  return hold;
}

void FakeAllegroServer::fail_next_create_command(std::string user_message) {
  std::lock_guard lock(mutex_);
  fail_next_create_ = std::move(user_message);
}

void FakeAllegroServer::fail_next_cancel_command(std::string user_message) {
  std::lock_guard lock(mutex_);
  fail_next_cancel_ = std::move(user_message);
}

void FakeAllegroServer::land_next_command_late(int lookups) {
  std::lock_guard lock(mutex_);
  late_command_lookups_ = lookups;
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

bool FakeAllegroServer::withdraw_customer_return(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (returns_.by_id.erase(id) == 0) return false;
  std::erase(returns_.order, id);
  return true;
}

bool FakeAllegroServer::withdraw_checkout_form(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (forms_.erase(id) == 0) return false;
  std::erase(form_order_, id);
  return true;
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

// --- Customer returns and refunds -------------------------------------------

Json* FakeAllegroServer::ReturnsState::find(const std::string& id) {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &it->second;
}

void FakeAllegroServer::ReturnsState::put(Json customer_return) {
  const std::string id = customer_return.at("id").get<std::string>();
  if (!by_id.contains(id)) order.push_back(id);
  by_id[id] = std::move(customer_return);
}

void FakeAllegroServer::add_customer_return(Json customer_return) {
  std::lock_guard lock(mutex_);
  returns_.put(std::move(customer_return));
}

Json FakeAllegroServer::customer_return(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = returns_.by_id.find(id);
  return it == returns_.by_id.end() ? Json() : it->second;
}

std::vector<std::string> FakeAllegroServer::customer_return_ids() const {
  std::lock_guard lock(mutex_);
  return returns_.order;
}

bool FakeAllegroServer::edit_customer_return(const std::string& id, const std::function<void(Json&)>& edit) {
  std::lock_guard lock(mutex_);
  Json* found = returns_.find(id);
  if (!found) return false;
  edit(*found);
  return true;
}

std::vector<Json> FakeAllegroServer::refunds() const {
  std::lock_guard lock(mutex_);
  return returns_.refunds;
}

void FakeAllegroServer::add_refund(Json refund) {
  std::lock_guard lock(mutex_);
  returns_.refunds.push_back(std::move(refund));
}

bool FakeAllegroServer::move_refund_to(const std::string& id, std::string status) {
  std::lock_guard lock(mutex_);
  for (auto& refund : returns_.refunds)
    if (refund.value("id", std::string()) == id) {
      refund["status"] = std::move(status);
      return true;
    }
  return false;
}

void FakeAllegroServer::set_return_faults(ReturnFaults faults) {
  std::lock_guard lock(mutex_);
  returns_.faults = std::move(faults);
}

std::shared_ptr<ReplyHold> FakeAllegroServer::hold_next_return_read() {
  std::lock_guard lock(mutex_);
  returns_.faults.hold_next_read = std::make_shared<ReplyHold>();
  return returns_.faults.hold_next_read;
}

FakeResponse FakeAllegroServer::customer_returns(const FakeRequest& request, const std::vector<std::string>& parts,
                                                 const Json& body) {
  const std::string& m = request.method;
  const auto n = parts.size();
  if (m == "GET" && n == 2) {
    const std::size_t offset = std::stoul(request.query_param("offset").empty() ? "0" : request.query_param("offset"));
    const std::size_t limit = std::stoul(request.query_param("limit").empty() ? "100" : request.query_param("limit"));
    if (limit < 1 || limit > 1000) return errors(422, "ValidationException", "limit poza zakresem 1–1000");
    // The window createdAt.gte … createdAt.lte (either end optional), then the page of it.
    const auto from = parse_rfc3339(request.query_param("createdAt.gte"));
    const auto to = parse_rfc3339(request.query_param("createdAt.lte"));
    std::vector<const Json*> window;
    for (const auto& id : returns_.order) {
      const Json& r = returns_.by_id.at(id);
      const auto created = parse_rfc3339(r.value("createdAt", std::string()));
      if ((from || to) && !created) continue;
      if ((from && *created < *from) || (to && *created > *to)) continue;
      window.push_back(&r);
    }
    Json page = Json::array();
    for (std::size_t i = offset; i < window.size() && page.size() < limit; ++i) page.push_back(*window[i]);
    return reply(200, Json{{"count", page.size()}, {"customerReturns", page}}, kBeta);
  }
  if (n < 3) return errors(404, "NotFoundException", "Nie znaleziono zasobu " + request.path());
  Json* found = returns_.find(parts[2]);
  if (!found) return errors(404, "NotFoundException", "Nie znaleziono zwrotu");
  if (m == "GET" && n == 3) {
    FakeResponse answer = reply(200, *found, kBeta);
    answer.hold = returns_.faults.take_read_hold();
    return answer;
  }
  if (m == "POST" && n == 4 && parts[3] == "rejection") {
    if (!body.is_object() || !body.contains("rejection"))
      return errors(422, "ValidationException", "Brak powodu odrzucenia");
    const auto change = returns_.faults.next_change();
    if (change == ReturnFaults::Change::Ignore) return reply(200, *found, kBeta);
    Json rejection = body["rejection"];
    rejection["createdAt"] = now_text();
    (*found)["rejection"] = rejection;
    (*found)["status"] = "REJECTED";
    FakeResponse answer = reply(200, *found, kBeta);
    answer.drop = change == ReturnFaults::Change::ApplyAndDrop;
    return answer;
  }
  return errors(404, "NotFoundException", "Nie znaleziono zasobu " + request.path());
}

FakeResponse FakeAllegroServer::payment_refunds(const FakeRequest& request, const Json& body) {
  if (request.method == "POST") {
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
    if (returns_.faults.refund_currency) currency = *returns_.faults.refund_currency;
    // Allegro pays one command once: a repeated command id gets the refund it made.
    const std::string command = body["commandId"].is_string() ? body["commandId"].get<std::string>() : "";
    if (auto done = refund_commands_.find(command); done != refund_commands_.end()) {
      FakeResponse again = reply(201, returns_.refunds[done->second]);
      again.drop = returns_.faults.next_change() == ReturnFaults::Change::ApplyAndDrop;
      return again;
    }
    Json refund = body;
    refund.erase("commandId");
    refund["id"] = next_uuid();
    refund["status"] = refund_status_;
    refund["createdAt"] = now_text();
    refund["totalValue"] = {{"amount", returns_.faults.refund_total.value_or(money(total))}, {"currency", currency}};
    const auto change = returns_.faults.next_change();
    if (change != ReturnFaults::Change::Ignore) {
      refund_commands_[command] = returns_.refunds.size();
      returns_.refunds.push_back(refund);
    }
    FakeResponse answer = reply(201, refund);
    answer.drop = change == ReturnFaults::Change::ApplyAndDrop;
    return answer;
  }
  if (request.method == "GET") {
    // Filtered by refund id when "id" is given.
    const std::string wanted = request.query_param("id");
    Json listed = Json::array();
    for (const auto& refund : returns_.refunds)
      if (wanted.empty() || refund.value("id", std::string()) == wanted) listed.push_back(refund);
    const auto count = listed.size();
    return reply(200, Json{{"refunds", std::move(listed)}, {"count", count}, {"totalCount", count}});
  }
  return errors(404, "NotFoundException", "Nie znaleziono zasobu " + request.path());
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
      const std::size_t index = pick(kProducts.size());
      const Product& product = kProducts[index];
      const double price = product.price_pln * market.rate;
      const int quantity = chance(80) ? 1 : 2 + static_cast<int>(pick(2));
      total += price * quantity;
      const std::string line_id = uuid();
      // The line names the product's base offer, as the seller listed it;
      // the two draws of its former random offer id and SKU are kept, so the
      // rest of the demo stays as it was.
      (void)rng();
      (void)pick(100000);
      Json item = {{"id", line_id},
                   {"offer",
                    {{"id", demo_offer_id(index)},
                     {"name", product.name},
                     {"external", {{"id", demo_offer_sku(index)}}}}},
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
      // The buyer paid the courier when the parcel was handed over: a parcel
      // that reached the buyer (and perhaps came back) was paid in full.
      if (fulfillment == "PICKED_UP" || fulfillment == "RETURNED") {
        payment["finishedAt"] = iso(at + 3 * 86400);
        payment["paidAmount"] = {{"amount", money(total)}, {"currency", market.currency}};
      }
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
    if (method.cod && status == "READY_FOR_PROCESSING" && (fulfillment == "PICKED_UP" || fulfillment == "RETURNED"))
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
      // Drawn in the order the record below always drew them, so the rest of
      // the demo stays as it was; the reference number also picks the status.
      const std::string return_id = next_uuid();
      const auto reference = rng() % 1000000;
      // Delivered returns end in each of the states a seller meets; the others
      // are still on their way.
      static constexpr std::array<std::string_view, 5> kDelivered = {"DELIVERED", "WAREHOUSE_DELIVERED", "FINISHED",
                                                                    "REJECTED", "FINISHED_APT"};
      static constexpr std::array<std::string_view, 3> kOnTheWay = {"WAITING_FOR_PARCEL", "CREATED", "DISPATCHED"};
      const std::string status(fulfillment == "RETURNED" ? kDelivered[reference % kDelivered.size()]
                                                         : kOnTheWay[reference % kOnTheWay.size()]);
      Json customer_return =
          {{"id", return_id},
           {"createdAt", iso(p.at + 9 * 86400)},
           {"referenceNumber", fmt::format("RET-{:06}", reference)},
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
           {"status", status}};
      if (status == "REJECTED")
        customer_return["rejection"] = {{"code", "ITEM_MISMATCH"},
                                        {"reason", "W paczce był inny produkt."},
                                        {"createdAt", iso(p.at + 12 * 86400)}};
      // A finished return of a prepaid order was refunded: its refund is on
      // the payments list, made without drawing from the generator.
      std::lock_guard lock(mutex_);
      if ((status == "FINISHED" || status == "FINISHED_APT") && form["payment"].value("type", "") != "CASH_ON_DELIVERY")
        returns_.refunds.push_back({{"id", fmt::format("0000f1d0-0000-4000-8000-{:012}", reference)},
                                    {"payment", {{"id", form["payment"]["id"]}}},
                                    {"order", {{"id", form["id"]}}},
                                    {"reason", "REFUND"},
                                    {"status", "SUCCESS"},
                                    {"createdAt", iso(p.at + 14 * 86400)},
                                    {"totalValue", {{"amount", item["price"]["amount"]},
                                                    {"currency", item["price"]["currency"]}}}});
      returns_.put(std::move(customer_return));
    }
  }
}

std::string FakeAllegroServer::offer_picture_url(std::string_view name) const {
  return origin() + std::string(kOfferPicturesPath) + std::string(name);
}

std::string FakeAllegroServer::offer_picture_bytes() {
  // A 1x1 PNG picture.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
      0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05,
      0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
      0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

void FakeAllegroServer::set_picture_source(PictureSource source) {
  std::lock_guard lock(mutex_);
  picture_source_ = std::move(source);
}

namespace {

// The type a picture host names for these bytes, by their first bytes.
std::string picture_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.starts_with("GIF8")) return "image/gif";
  return "application/octet-stream";
}

}  // namespace

std::optional<std::string> FakeAllegroServer::picture_at(const std::string& url) const {
  // An address on this fake is read here: the server that would answer the
  // download is the one busy with this request.
  if (auto parsed = boost::urls::parse_uri(url);
      parsed && parsed->scheme() == "http" && (parsed->host() == "127.0.0.1" || parsed->host() == "localhost") &&
      parsed->port_number() == server_->port()) {
    const std::string path(parsed->path());
    if (path.starts_with(kOfferPicturesPath)) {
      auto it = offer_pictures_.find(path.substr(kOfferPicturesPath.size()));
      return it == offer_pictures_.end() ? offer_picture_bytes() : it->second.bytes;
    }
    FakeRequest get;
    get.method = "GET";
    get.target = path;
    if (auto demo = demo_picture_response(get); demo && demo->status == 200) return demo->body;
    return std::nullopt;
  }
  return picture_source_ ? picture_source_(url) : fetch(url);
}

FakeResponse FakeAllegroServer::upload_offer_picture(const FakeRequest& request) {
  // Called from route(), which holds the lock.
  OfferPicture picture;
  if (const std::string type = request.header("Content-Type"); type.starts_with("image/")) {
    picture = {type, request.body};
  } else {
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("url") || !body["url"].is_string())
      return errors(422, "ValidationException", "Brak adresu zdjęcia");
    auto bytes = picture_at(body["url"].get<std::string>());
    if (!bytes) return errors(422, "ValidationException", "Nie udało się pobrać zdjęcia z podanego adresu");
    picture = {picture_type(*bytes), std::move(*bytes)};
  }
  if (picture.bytes.empty()) return errors(422, "ValidationException", "Zdjęcie jest puste");
  const std::string name = next_uuid();
  offer_pictures_[name] = std::move(picture);
  // The copy's address is on this fake's own picture host, which the
  // editor's page then loads it from.
  return reply(201, Json{{"location", offer_picture_url(name)}, {"expiresAt", now_text(86400)}});
}

// --- Requests ---------------------------------------------------------------

void FakeAllegroServer::sign_in_as(SignedInUser user) {
  std::lock_guard lock(mutex_);
  signed_in_ = std::move(user);
}

std::optional<FakeAllegroServer::SignedInUser> FakeAllegroServer::take_authorization_code(const std::string& code) {
  std::lock_guard lock(mutex_);
  auto it = authorization_codes_.find(code);
  if (it == authorization_codes_.end()) return std::nullopt;
  auto user = it->second;
  authorization_codes_.erase(it);
  return user;
}

std::string FakeAllegroServer::authorize_url() const { return origin() + "/auth/oauth/authorize"; }

FakeResponse FakeAllegroServer::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  const std::string key = request.method + " " + request.path();
  ++counts_[key];
  for (const auto& scripted_key : {key, request.method + " *"}) {
    if (auto it = scripts_.find(scripted_key); it != scripts_.end() && !it->second.empty()) {
      FakeResponse scripted = it->second.front();
      it->second.erase(it->second.begin());
      return scripted;
    }
  }
  if (request.method == "GET" && request.path() == "/auth/oauth/authorize") {
    const std::string redirect = request.query_param("redirect_uri");
    const std::string state = request.query_param("state");
    if (!redirect.starts_with("http://127.0.0.1:")) return FakeResponse::json(400, R"({"error":"invalid_request"})");
    if (!signed_in_) return FakeResponse::redirect(redirect + "?error=access_denied&state=" + state);
    const std::string code = fmt::format("kod-{}", ++authorization_counter_);
    authorization_codes_[code] = *signed_in_;
    return FakeResponse::redirect(redirect + "?code=" + code + "&state=" + state);
  }
  // The picture hosts: public, like the marketplace's image servers.
  if (auto picture = demo_picture_response(request)) return *picture;
  if (request.method == "GET" && request.path().starts_with(kOfferPicturesPath)) {
    FakeResponse picture;
    if (auto it = offer_pictures_.find(request.path().substr(kOfferPicturesPath.size())); it != offer_pictures_.end()) {
      picture.headers.emplace_back("Content-Type", it->second.type);
      picture.body = it->second.bytes;
    } else {
      picture.headers.emplace_back("Content-Type", "image/png");
      picture.body = offer_picture_bytes();
    }
    return picture;
  }
  const std::string auth = request.header("Authorization");
  const std::string token = auth.starts_with("Bearer ") ? auth.substr(7) : std::string();
  if (!token.empty()) seen_tokens_.insert(token);
  if (token.empty() || expired_tokens_.contains(token) || !token_check_(token))
    return reply(401, Json{{"error", "invalid_token"}, {"error_description", "Invalid access token"}});
  auto response = route(request, segments_of(request.path()));
  if (auto hold = holds_.find(key); hold != holds_.end()) response.delay = hold->second;
  // The change is applied; only its answer waits for the test.
  if (auto held = reply_holds_.find(key); held != reply_holds_.end()) {
    response.hold = std::move(held->second);
    reply_holds_.erase(held);
  }
  return response;
}

void FakeAllegroServer::set_refund_status(std::string status) {
  std::lock_guard lock(mutex_);
  refund_status_ = std::move(status);
}

void FakeAllegroServer::hold_replies(const std::string& method_path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  holds_[method_path] = delay;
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

  // A picture comes as its bytes or as a JSON body naming its address.
  if (m == "POST" && n == 2 && is({"sale", "images"})) return upload_offer_picture(request);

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
  if (auto offers = offer_routes(request, parts, body)) return *offers;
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
      // Allegro cancels in its own time: the shipment shows it cancelled
      // once the command has run, as its status says.
      auto land = [this, body, shipment] {
        Command command{body, polls_in_progress_, std::exchange(fail_next_cancel_, std::nullopt), shipment};
        cancel_commands_[body["commandId"]] = command;
        if (command.polls_left == 0 && !command.error) shipments_[shipment]["canceledDate"] = now_text();
      };
      if (late_command_lookups_ > 0) return land_late(body["commandId"].get<std::string>(), std::move(land));
      land();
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
      auto land = [this, body] {
        const std::string pickup = next_uuid();
        for (const auto& id : body["input"].value("shipmentIds", Json::array()))
          if (auto shipment = shipments_.find(id.is_string() ? id.get<std::string>() : std::string());
              shipment != shipments_.end())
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
      };
      if (late_command_lookups_ > 0) return land_late(body["commandId"].get<std::string>(), std::move(land));
      land();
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
  if (customer_returns) return this->customer_returns(request, parts, body);
  if (n == 2 && is({"payments", "refunds"})) return payment_refunds(request, body);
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
  const auto statuses = request.query_params("publication.status");
  // Allegro's own filters of the seller's list: the external id exactly, the
  // name as a phrase (any case), the category.
  const std::string external_id = request.query_param("external.id");
  const std::string name_phrase = lower_ascii(request.query_param("name"));
  const std::string category_id = request.query_param("category.id");
  Json offers = Json::array();
  std::set<std::string> listed;
  const std::set<std::string> wanted_ids(ids.begin(), ids.end());
  const std::set<std::string> wanted_statuses(statuses.begin(), statuses.end());
  for (const auto& id : offer_order_) {
    const Json& offer = offers_.at(id);
    const std::string status = offer.value("publication", Json::object()).value("status", "INACTIVE");
    if (!wanted_ids.empty() && !wanted_ids.contains(id)) continue;
    if (!wanted_statuses.empty() && !wanted_statuses.contains(status)) continue;
    if (!external_id.empty() && offer.value("external", Json::object()).value("id", "") != external_id) continue;
    if (!name_phrase.empty() && lower_ascii(offer.value("name", "")).find(name_phrase) == std::string::npos) continue;
    if (!category_id.empty() && offer.value("category", Json::object()).value("id", "") != category_id) continue;
    Json row = {{"id", id},
                {"name", offer.value("name", "")},
                {"sellingMode", offer.value("sellingMode", Json::object())},
                {"stock", {{"available", offer.value("stock", Json::object()).value("available", 0)},
                           {"sold", offer.value("sold", 0)}}},
                {"publication", {{"status", status}, {"marketplaces", {{"base", {{"id", "allegro-pl"}}}}}}},
                {"external", offer.value("external", Json::object())}};
    if (offer.contains("category")) row["category"] = offer["category"];
    if (!offer.value("images", Json::array()).empty()) row["primaryImage"] = {{"url", offer["images"][0]}};
    offers.push_back(std::move(row));
    listed.insert(id);
  }
  for (const auto& id : ids) {
    if (listed.contains(id)) continue;
    for (const auto& [form_id, form] : forms_) {
      bool found = false;
      for (const auto& item : form.value("lineItems", Json::array())) {
        if (item["offer"].value("id", "") != id) continue;
        const std::string name = item["offer"].value("name", "");
        offers.push_back({{"id", id},
                          {"name", name},
                          {"primaryImage", {{"url", demo_picture(origin(), name)}}},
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

// --- Offers -------------------------------------------------------------------

void FakeAllegroServer::add_product_offer(Json offer) {
  std::lock_guard lock(mutex_);
  const std::string id = offer.at("id");
  if (!offers_.contains(id)) offer_order_.push_back(id);
  offers_[id] = std::move(offer);
}

std::shared_ptr<ReplyHold> FakeAllegroServer::hold_next_offer_create() {
  std::lock_guard lock(mutex_);
  offer_create_hold_ = std::make_shared<ReplyHold>();
  return offer_create_hold_;
}

// A change of the publication as Allegro makes it: an offer that sells (or is
// about to) can be ended, an ended or never published one activated, and a
// published offer never becomes a draft (INACTIVE) again. The other members
// of the publication are taken as sent.
std::optional<FakeResponse> FakeAllegroServer::change_publication(Json& offer, const Json& asked) {
  // Called from route(), which holds the lock.
  if (!asked.is_object()) return errors(422, "ValidationException", "Niepoprawna publikacja oferty");
  Json& publication = offer["publication"];
  if (!publication.is_object()) publication = Json::object();
  const std::string from = publication.value("status", "INACTIVE");
  if (auto status = asked.find("status"); status != asked.end() && status->is_string() && *status != from) {
    const std::string to = *status;
    const bool selling = from == "ACTIVE" || from == "ACTIVATING";
    if (to == "INACTIVE")
      return errors(422, "ValidationException", "Wystawionej oferty nie można przywrócić do szkicu");
    if (to == "ENDED" && !selling)
      return errors(422, "ValidationException", "Zakończyć można tylko ofertę aktywną");
    if (to == "ACTIVE" && selling) return errors(422, "ValidationException", "Oferta jest już aktywna");
    publication["status"] = to;
    if (to == "ENDED") {
      publication["endedAt"] = now_text();
      publication["endedBy"] = "USER";
    } else {
      publication.erase("endedAt");
      publication.erase("endedBy");
      publication["startedAt"] = now_text();
    }
  }
  for (const auto& [key, value] : asked.items())
    if (key != "status") publication[key] = value;
  return std::nullopt;
}

Json FakeAllegroServer::change_proposal(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = proposals_.find(id);
  return it == proposals_.end() ? Json() : it->second;
}

void FakeAllegroServer::put_change_proposal(Json proposal) {
  std::lock_guard lock(mutex_);
  const std::string id = proposal.at("id");
  proposals_[id] = std::move(proposal);
}

Json FakeAllegroServer::product_offer(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(id);
  return it == offers_.end() ? Json() : it->second;
}

std::vector<std::string> FakeAllegroServer::product_offer_ids() const {
  std::lock_guard lock(mutex_);
  return offer_order_;
}

void FakeAllegroServer::set_operation_retry_after(std::string value) {
  std::lock_guard lock(mutex_);
  operation_retry_after_ = std::move(value);
}

void FakeAllegroServer::set_stock_read_back_lag(int reads) {
  std::lock_guard lock(mutex_);
  stock_read_back_lag_ = reads;
}

void FakeAllegroServer::set_offer_operation_polls(int polls) {
  std::lock_guard lock(mutex_);
  offer_operation_polls_ = polls;
}

void FakeAllegroServer::set_next_operation_location(std::string location) {
  std::lock_guard lock(mutex_);
  next_operation_location_ = std::move(location);
}

namespace {

// The category tree of the demo: a few top levels, each with leaf children.
struct DemoCategory {
  std::string_view id;
  std::string_view name;
  std::string_view parent;  // empty at the top
  bool leaf;
};
constexpr std::array<DemoCategory, 10> kDemoCategories = {{
    {"1", "Dom i ogród", "", false},
    {"2", "Elektronika", "", false},
    {"3", "Sport i turystyka", "", false},
    {"257", "Kubki i filiżanki", "1", true},
    {"258", "Tekstylia domowe", "1", true},
    {"259", "Naczynia kuchenne", "1", true},
    {"4", "Akcesoria GSM", "2", true},
    {"5", "Oświetlenie", "2", true},
    {"6", "Fitness", "3", true},
    {"7", "Turystyka", "3", true},
}};

std::string_view demo_category_of(std::string_view product) {
  if (product.starts_with("Kubek") || product.starts_with("Herbata") || product.starts_with("Kawa")) return "257";
  if (product.starts_with("Koc") || product.starts_with("Poduszka") || product.starts_with("Świeca")) return "258";
  if (product.starts_with("Zestaw noży") || product.starts_with("Patelnia") || product.starts_with("Organizer"))
    return "259";
  if (product.starts_with("Lampka")) return "5";
  if (product.starts_with("Mata") || product.starts_with("Hantle") || product.starts_with("Bidon")) return "6";
  if (product.starts_with("Plecak") || product.starts_with("Puzzle") || product.starts_with("Klocki")) return "7";
  return "4";
}

Json demo_category_parameters() {
  return Json{{"parameters",
               Json::array({
                   {{"id", "11323"},
                    {"name", "Stan"},
                    {"type", "dictionary"},
                    {"required", true},
                    {"unit", nullptr},
                    {"options", {{"describesProduct", false}, {"customValuesEnabled", false}}},
                    {"dictionary",
                     Json::array({{{"id", "11323_1"}, {"value", "Nowy"}}, {{"id", "11323_2"}, {"value", "Używany"}}})},
                    {"restrictions", {{"multipleChoices", false}}}},
                   {{"id", "225693"},
                    {"name", "EAN (GTIN)"},
                    {"type", "string"},
                    {"required", false},
                    {"restrictions", {{"minLength", 8}, {"maxLength", 14}, {"allowedNumberOfValues", 1}}}},
                   {{"id", "17448"},
                    {"name", "Waga produktu z opakowaniem jednostkowym"},
                    {"type", "float"},
                    {"unit", "kg"},
                    {"restrictions", {{"min", 0.0}, {"max", 1000.0}, {"precision", 3}, {"range", false}}}},
               })}};
}

}  // namespace

namespace {

// An EAN-13 of the demo's sets ("590765" and the offer's index), with its
// check digit.
std::string demo_set_ean(std::size_t index) {
  std::string digits = fmt::format("590765{:06}", index % 1000000);
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits;
}

}  // namespace

std::vector<AllegroDemoProduct> allegro_demo_products() {
  std::vector<AllegroDemoProduct> out;
  for (std::size_t i = 0; i < kProducts.size(); ++i)
    out.push_back({std::string(kProducts[i].name), demo_offer_sku(i), std::string(kProducts[i].ean)});
  return out;
}

void FakeAllegroServer::seed_demo_offers(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  constexpr std::array<std::string_view, 8> kVariants = {"", "– zestaw 2 szt.", "– wersja premium", "– czerwony",
                                                         "– niebieski", "– zielony", "– XL", "– outlet"};
  constexpr std::array<std::string_view, 4> kStatuses = {"ACTIVE", "ACTIVE", "INACTIVE", "ENDED"};
  const std::int64_t now = unix_now();
  for (int i = 0; i < count; ++i) {
    const Product& product = kProducts[static_cast<std::size_t>(i) % kProducts.size()];
    const std::string_view variant = kVariants[(static_cast<std::size_t>(i) / kProducts.size()) % kVariants.size()];
    const std::string name = variant.empty() ? std::string(product.name) : fmt::format("{} {}", product.name, variant);
    const auto index = static_cast<std::size_t>(i);
    const std::string id = demo_offer_id(index);
    const std::string_view drawn = kStatuses[rng() % kStatuses.size()];
    int stock = drawn == "ENDED" ? 0 : static_cast<int>(rng() % 120);
    // A product's base offer is on sale, as the orders that name it were;
    // the draws stay as they were so that the other offers do too.
    const bool base = index < kProducts.size();
    const std::string_view status = base ? "ACTIVE" : drawn;
    if (base && stock == 0) stock = 10 + i;
    const double price = product.price_pln * (1.0 + static_cast<double>(rng() % 30) / 100.0);
    Json offer = {
        {"id", id},
        {"name", name},
        {"category", {{"id", demo_category_of(product.name)}}},
        {"images", Json::array({demo_picture(origin(), name)})},
        {"external", {{"id", demo_offer_sku(index)}}},
        {"sellingMode", {{"format", "BUY_NOW"}, {"price", {{"amount", money(price)}, {"currency", "PLN"}}}}},
        {"stock", {{"available", stock}, {"unit", "UNIT"}}},
        {"sold", static_cast<int>(rng() % 40)},
        {"publication",
         {{"status", status}, {"republish", false}, {"marketplaces", {{"base", {{"id", "allegro-pl"}}}}}}},
        {"delivery", {{"handlingTime", "PT24H"}, {"shippingRates", {{"id", "c1a7f1a2-0000-4000-8000-000000000001"}}}}},
        {"payments", {{"invoice", "VAT"}}},
        {"location", {{"city", "Warszawa"}, {"countryCode", "PL"}, {"postCode", "00-850"}, {"province", "MAZOWIECKIE"}}},
        {"taxSettings", {{"rates", Json::array({{{"rate", "23.00"}, {"countryCode", "PL"}}})}, {"subject", "GOODS"}}},
        {"parameters", Json::array({{{"id", "11323"}, {"valuesIds", Json::array({"11323_1"})}}})},
        {"description",
         {{"sections",
           Json::array({{{"items", Json::array({{{"type", "TEXT"}, {"content", fmt::format("<p>{}</p>", name)}}})}}})}}},
        {"language", "pl-PL"},
        {"validation", {{"errors", Json::array()}, {"warnings", Json::array()}}},
        {"createdAt", iso(now - 86400 * static_cast<std::int64_t>(30 + rng() % 300))},
        {"updatedAt", iso(now - 3600 * static_cast<std::int64_t>(rng() % 500))}};
    if (status == "ENDED") offer["publication"]["endedBy"] = "EMPTY_STOCK";
    // Every offer names its product's EAN: a variant is the product in
    // another offer, so the warehouse's import from offers links it to the
    // product the base offer names; a set of two is a product of its own,
    // with the set's own EAN.
    const bool set = variant == kVariants[1];
    offer["parameters"].push_back({{"id", std::string(kAllegroEanParameter)},
                                   {"values", Json::array({set ? demo_set_ean(index) : std::string(product.ean)})}});
    add_product_offer(std::move(offer));
  }
}

FakeResponse FakeAllegroServer::offer_write_reply(const std::string& offer_id, int status) {
  // Called with the lock held.
  if (offer_operation_polls_ <= 0 && !next_operation_location_) return reply(status, offers_.at(offer_id));
  const std::string operation = next_uuid();
  operations_[operation] = Operation{offer_id, offer_operation_polls_};
  std::string location = next_operation_location_.value_or(
      fmt::format("{}/sale/product-offers/{}/operations/{}", origin(), offer_id, operation));
  next_operation_location_.reset();
  FakeResponse r = reply(202, offers_.at(offer_id));
  r.headers.emplace_back("Location", std::move(location));
  r.headers.emplace_back("Retry-After", operation_retry_after_);
  return r;
}

std::optional<FakeResponse> FakeAllegroServer::offer_routes(const FakeRequest& request,
                                                            const std::vector<std::string>& parts, const Json& body) {
  // Called from route(), which holds the lock.
  const std::string& m = request.method;
  const auto n = parts.size();
  auto at = [&](std::size_t i, std::string_view text) { return n > i && parts[i] == text; };

  if (at(0, "sale") && at(1, "product-offers")) {
    if (m == "POST" && n == 2) {
      if (!body.is_object() || !body.contains("name") || !body.contains("stock"))
        return errors(422, "ValidationException", "Oferta musi mieć nazwę i stan magazynowy");
      Json offer = body;
      const std::string id = std::to_string(next_offer_id_++);
      offer["id"] = id;
      if (!offer.contains("publication")) offer["publication"] = {{"status", "INACTIVE"}};
      offer["validation"] = {{"errors", Json::array()}, {"warnings", Json::array()}};
      offer["createdAt"] = now_text();
      offer["updatedAt"] = now_text();
      offers_[id] = std::move(offer);
      offer_order_.push_back(id);
      FakeResponse created = offer_write_reply(id, 201);
      // The offer exists now whatever becomes of this reply.
      created.hold = std::exchange(offer_create_hold_, nullptr);
      return created;
    }
    if (n < 3) return std::nullopt;
    auto it = offers_.find(parts[2]);
    if (it == offers_.end()) return errors(404, "NotFoundException", fmt::format("Nie znaleziono oferty {}", parts[2]));
    if (m == "GET" && n == 3) {
      Json offer = it->second;
      offer.erase("sold");
      if (auto stale = stale_stock_.find(parts[2]); stale != stale_stock_.end()) {
        offer["stock"] = stale->second.stock;
        if (--stale->second.reads_left <= 0) stale_stock_.erase(stale);
      }
      return reply(200, offer);
    }
    if (m == "PATCH" && n == 3) {
      if (!body.is_object()) return errors(400, "MalformedJsonException", "Treść zmiany nie jest obiektem");
      Json& offer = it->second;
      if (body.contains("publication")) {
        if (auto refused = change_publication(offer, body["publication"])) return *refused;
      }
      if (body.contains("stock") && stock_read_back_lag_ > 0)
        stale_stock_[parts[2]] = StaleStock{offer.value("stock", Json::object()), stock_read_back_lag_};
      // Allegro replaces each member sent as a whole (a member sent as null
      // goes); what is left out stays as it was.
      for (const auto& [key, value] : body.items()) {
        if (key == "publication") continue;
        if (value.is_null())
          offer.erase(key);
        else
          offer[key] = value;
      }
      offer["updatedAt"] = now_text();
      return offer_write_reply(parts[2], 200);
    }
    if (m == "GET" && n == 5 && parts[3] == "operations") {
      auto op = operations_.find(parts[4]);
      if (op == operations_.end() || op->second.offer_id != parts[2])
        return errors(404, "NotFoundException", "Nie znaleziono operacji");
      Json status = {{"offer", {{"id", parts[2]}}},
                     {"operation", {{"id", parts[4]}, {"status", "IN_PROGRESS"}, {"startedAt", now_text()}}}};
      if (op->second.polls_left > 0) {
        --op->second.polls_left;
        FakeResponse r = reply(202, status);
        r.headers.emplace_back("Retry-After", operation_retry_after_);
        return r;
      }
      status["operation"]["status"] = "COMPLETED";
      return reply(200, status);
    }
    return std::nullopt;
  }
  if (m == "GET" && at(0, "sale") && at(1, "categories")) {
    if (n == 2) {
      const std::string parent = request.query_param("parent.id");
      Json list = Json::array();
      for (const auto& c : kDemoCategories) {
        if (c.parent != parent) continue;
        Json entry = {{"id", c.id},
                      {"name", c.name},
                      {"leaf", c.leaf},
                      {"options",
                       {{"advertisement", false},
                        {"offersWithProductPublicationEnabled", true},
                        {"productCreationEnabled", true},
                        {"sellerCanRequirePurchaseComments", false}}}};
        if (!c.parent.empty()) entry["parent"] = {{"id", c.parent}};
        list.push_back(std::move(entry));
      }
      return reply(200, Json{{"categories", list}});
    }
    if (n == 4 && parts[3] == "parameters") {
      const bool known = std::any_of(kDemoCategories.begin(), kDemoCategories.end(),
                                     [&](const DemoCategory& c) { return c.id == parts[2]; });
      if (!known) return errors(404, "NotFoundException", "Nie znaleziono kategorii");
      return reply(200, demo_category_parameters());
    }
    return std::nullopt;
  }
  if (at(0, "sale") && at(1, "products")) {
    auto product_of = [&](const Json& offer) {
      return Json{{"id", fmt::format("p-{}", offer["id"].get<std::string>())},
                  {"name", offer["name"]},
                  {"category", {{"id", offer["category"]["id"]}, {"path", Json::array()}}},
                  {"images", Json::array({{{"url", offer["images"].empty() ? "" : offer["images"][0]}}})},
                  {"parameters", Json::array({{{"id", "225693"}, {"name", "EAN (GTIN)"}, {"values", {"5901234123457"}},
                                              {"options", {{"identifiesProduct", true}, {"isGTIN", true}}}}})},
                  {"publication", {{"status", "LISTED"}}}};
    };
    if (m == "GET" && n == 2) {
      // Pages of "page.size" products (30 when not asked); "page.id" is the
      // number of products before the page, as the previous page's nextPage gave it.
      // The phrase matches in any letter case, as the marketplace's search does.
      const std::string phrase = platforms::lower_unicode(request.query_param("phrase"));
      const std::string size_text = request.query_param("page.size");
      const std::string page_text = request.query_param("page.id");
      auto number = [](const std::string& text, std::size_t otherwise) {
        const bool digits = !text.empty() && text.size() < 10 &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? static_cast<std::size_t>(std::stoul(text)) : otherwise;
      };
      const std::size_t size = number(size_text, 30);
      const std::size_t skip = number(page_text, 0);
      Json products = Json::array();
      std::size_t matching = 0;
      for (const auto& id : offer_order_) {
        const Json& offer = offers_[id];
        if (!phrase.empty() && platforms::lower_unicode(offer["name"].get<std::string>()).find(phrase) == std::string::npos) continue;
        if (matching++ >= skip && products.size() < size) products.push_back(product_of(offer));
      }
      Json page{{"products", products}, {"categories", {{"subcategories", Json::array()}}}};
      if (skip + products.size() < matching) page["nextPage"] = {{"id", std::to_string(skip + products.size())}};
      return reply(200, page);
    }
    if (m == "GET" && n == 4 && parts[2] == "change-proposals") {
      auto it = proposals_.find(parts[3]);
      if (it == proposals_.end()) return errors(404, "NotFoundException", "Nie znaleziono propozycji");
      return reply(200, it->second);
    }
    if (m == "GET" && n == 3) {
      if (!parts[2].starts_with("p-") || !offers_.contains(parts[2].substr(2)))
        return errors(404, "NotFoundException", "Nie znaleziono produktu");
      return reply(200, product_of(offers_[parts[2].substr(2)]));
    }
    if (m == "POST" && n == 4 && parts[3] == "change-proposals") {
      if (!body.is_object() || !body.contains("name") || !body.contains("images"))
        return errors(422, "ValidationException", "Propozycja musi mieć nazwę i zdjęcia");
      const std::string id = next_uuid();
      Json proposal = {{"id", id},
                       {"name", {{"proposal", body["name"]}, {"resolutionType", "UNRESOLVED"}}},
                       {"images", Json::array()},
                       {"language", body.value("language", "pl-PL")}};
      for (const auto& image : body["images"])
        proposal["images"].push_back({{"proposal", image.value("url", "")}, {"resolutionType", "UNRESOLVED"}});
      if (body.contains("note")) proposal["note"] = body["note"];
      proposals_[id] = proposal;
      return reply(201, proposal);
    }
    return std::nullopt;
  }
  if (m == "GET" && n == 2 && at(0, "sale") && at(1, "shipping-rates"))
    return reply(200, Json{{"shippingRates",
                            Json::array({{{"id", "c1a7f1a2-0000-4000-8000-000000000001"},
                                          {"name", "Standard – paczkomaty i kurier"},
                                          {"features", {{"managedByAllegro", false}, {"isFulfillment", false}}},
                                          {"marketplaces", Json::array({{{"id", "allegro-pl"}}})}},
                                         {{"id", "c1a7f1a2-0000-4000-8000-000000000002"},
                                          {"name", "Gabaryty"},
                                          {"features", {{"managedByAllegro", false}, {"isFulfillment", false}}}}})}});
  if (m == "GET" && n == 2 && at(0, "after-sales-service-conditions")) {
    if (parts[1] == "return-policies")
      return reply(200, Json{{"count", 1},
                             {"returnPolicies",
                              Json::array({{{"id", "0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11"},
                                            {"isFulfillment", false},
                                            {"seller", {{"id", kSellerId}}},
                                            {"name", "Zwroty 14 dni"},
                                            {"availability", {{"range", "FULL"}, {"restrictionCause", nullptr}}},
                                            {"withdrawalPeriod", "P14D"},
                                            {"returnCost", {{"coveredBy", "BUYER"}}},
                                            {"address",
                                             {{"name", "Sklep Demo"}, {"street", "Prosta 20"}, {"postCode", "00-850"},
                                              {"city", "Warszawa"}, {"countryCode", "PL"}}},
                                            {"contact", {{"phoneNumber", "+48500600700"}, {"email", "demo@example.test"}}},
                                            {"options",
                                             {{"cashOnDeliveryNotAllowed", false},
                                              {"freeAccessoriesReturnRequired", false},
                                              {"refundLoweredByReceivedDiscount", false},
                                              {"businessReturnAllowed", true},
                                              {"collectBySellerOnly", false}}}}})}});
    if (parts[1] == "implied-warranties")
      return reply(200, Json{{"count", 1},
                             {"impliedWarranties", Json::array({{{"id", "5d7c8e2a-1f3b-4c5d-9e6f-7a8b9c0d1e2f"},
                                                                 {"name", "Reklamacje – 2 lata"}}})}});
    if (parts[1] == "warranties")
      return reply(200, Json{{"count", 1},
                             {"warranties", Json::array({{{"id", "6e8d9f3b-2a4c-4d6e-8f70-8b9cad1e2f30"},
                                                          {"name", "Gwarancja producenta 24 mies."}}})}});
    return std::nullopt;
  }
  if (m == "GET" && n == 2 && at(0, "sale") && at(1, "responsible-producers"))
    return reply(200, Json{{"responsibleProducers",
                            Json::array({{{"id", "7f9e0a4c-3b5d-4e7f-9a81-9cadbe2f3041"},
                                          {"name", "Demo Producent"},
                                          {"producerData",
                                           {{"tradeName", "Demo Producent Sp. z o.o."},
                                            {"address", {{"countryCode", "PL"}, {"street", "Fabryczna 1"},
                                                         {"postalCode", "90-001"}, {"city", "Łódź"}}},
                                            {"contact", {{"email", "kontakt@producent.example.test"}}}}}}})},
                           {"count", 1},
                           {"totalCount", 1}});
  if (m == "GET" && n == 2 && at(0, "sale") && at(1, "responsible-persons"))
    return reply(200, Json{{"responsiblePersons",
                            Json::array({{{"id", "80af1b5d-4c6e-4f80-ab92-adbecf304152"},
                                          {"name", "Osoba odpowiedzialna UE"},
                                          {"personalData",
                                           {{"name", "Jan Demo"},
                                            {"address", {{"countryCode", "DE"}, {"street", "Hauptstraße 5"},
                                                         {"postalCode", "10115"}, {"city", "Berlin"}}},
                                            {"contact", {{"email", "eu@example.test"}}}}}}})},
                           {"count", 1},
                           {"totalCount", 1}});
  if (m == "GET" && n == 2 && at(0, "sale") && at(1, "tax-settings")) {
    if (request.query_param("category.id").empty())
      return errors(422, "ValidationException", "Brak kategorii");
    return reply(200, Json{{"subjects", Json::array({{{"label", "Towary"}, {"value", "GOODS"}}})},
                           {"rates", Json::array({{{"countryCode", "PL"},
                                                   {"values", Json::array({{{"label", "23%"}, {"value", "23.00"}},
                                                                           {{"label", "8%"}, {"value", "8.00"}},
                                                                           {{"label", "zw."},
                                                                            {"value", "EXEMPT"},
                                                                            {"exemptionRequired", true}}})}}})},
                           {"exemptions", Json::array({{{"label", "Art. 43 ust. 1 ustawy o VAT"},
                                                        {"value", "MEDICAL_SERVICES"}}})}});
  }
  return std::nullopt;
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
  auto land = [this, echoed] {
    Command command{echoed, polls_in_progress_, std::nullopt, {}};
    if (fail_next_create_) {
      command.error = std::exchange(fail_next_create_, std::nullopt);
    } else {
      command.result_id = new_shipment(echoed["input"])["id"];
    }
    create_commands_[echoed["commandId"]] = std::move(command);
  };
  if (late_command_lookups_ > 0) return land_late(echoed["commandId"].get<std::string>(), std::move(land));
  land();
  return reply(201, echoed);
}

FakeResponse FakeAllegroServer::land_late(const std::string& command_id, std::function<void()> land) {
  late_commands_[command_id] = LateCommand{std::exchange(late_command_lookups_, 0), std::move(land)};
  return errors(504, "GatewayTimeout", "Przekroczono czas oczekiwania na odpowiedź");
}

FakeResponse FakeAllegroServer::command_status(std::map<std::string, Command>& commands, const std::string& id,
                                               const char* id_key) {
  // A command still on its way: not known yet, until enough looks went by.
  if (auto late = late_commands_.find(id); late != late_commands_.end()) {
    if (--late->second.lookups_left <= 0) {
      auto land = std::move(late->second.land);
      late_commands_.erase(late);
      land();
    }
    return errors(404, "NotFoundException", "Nie znaleziono komendy " + id);
  }
  auto it = commands.find(id);
  if (it == commands.end()) return errors(404, "NotFoundException", "Nie znaleziono komendy " + id);
  Command& command = it->second;
  Json status = {{"commandId", id}};
  if (command.polls_left > 0) {
    --command.polls_left;
    status["status"] = "IN_PROGRESS";
    auto in_progress = reply(200, status);
    if (command_retry_after_) in_progress.headers.emplace_back("Retry-After", *command_retry_after_);
    return in_progress;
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
  if (&commands == &cancel_commands_) {
    shipments_[command.result_id]["canceledDate"] = now_text();
  }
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
