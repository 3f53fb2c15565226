/*
 * Answers the Erli shop API from orders, products and parcels held in memory. Tests fill and
 * inspect that state through the public methods while the loopback server calls handle for each
 * request; both take the same mutex, and the search helpers and add_product_locked count on their
 * caller holding it. Orders stay sorted by cursor and products by external id, because paging is a
 * walk through the sorted list. Parcels are found by position, their id minus one. Some changes,
 * such as a tracking number or a patched stock, can be set to show only after a number of reads.
 */
#include "fakes/erli_server.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace vestrano::fakes {
using Json = nlohmann::json;

namespace {

// Ends in a slash, so what handle keeps after cutting it off has no leading slash, as in
// orders/_search.
constexpr std::string_view kBase = "/svc/shop-api/";

// Weights are in grams: the 31,5 kg courier has 31500. The limits come in several forms, by side,
// by longest side and sum, or as null with separate point dimensions, so a client meets each of
// them. The ids erliPaczkomat and erliKurier24InPost10kg are the ones the demo orders use.
Json shipping_methods() {
  return Json::array({
      {{"id", "erliPaczkomat"}, {"name", "Paczkomat InPost"}, {"groupId", "inpostPaczkomat"}, {"operator", "INPOST"},
       {"cod", false}, {"maxDimensions", {{"width", 38}, {"height", 41}, {"length", 64}, {"weight", 25000}}}},
      {{"id", "erliKurier24InPost10kg"}, {"name", "Kurier InPost"}, {"groupId", "inpostKurier"},
       {"operator", "INPOST"}, {"cod", false},
       {"maxDimensions", {{"longestSide", 120}, {"dimensionsSum", 220}, {"weight", 10000}}}},
      {{"id", "erliDPDKurier31,5kg"}, {"name", "Kurier DPD do 31,5 kg"}, {"groupId", "dpdKurier"}, {"operator", "DPD"},
       {"cod", true}, {"maxDimensions", {{"width", 600}, {"height", 500}, {"length", 800}, {"weight", 31500}}}},
      {{"id", "erliOrlenPaczkaM"}, {"name", "Orlen Paczka"}, {"groupId", "orlenPaczka"}, {"operator", "RUCH"},
       {"cod", false}, {"maxDimensions", nullptr},
       {"maxPointDimensions", {{"width", 38}, {"height", 19}, {"length", 64}, {"weight", 20000}}}},
  });
}

// The paging position of an order: its update time and id, so that a changed
// order moves past every cursor handed out before the change.
std::string cursor_of(const Json& order) {
  // Cursors are compared as text, so they follow time only while all update times share one
  // fixed-width format. The id after the bar settles orders updated at the same moment.
  return order["updated"].get<std::string>() + "|" + order["id"].get<std::string>();
}

// The search filters the shop API takes: a condition on one field ("in",
// "=", ">="), or "or"/"and" over a list of filters.
bool matches(const Json& item, const Json& filter) {
  // A filter that is absent or no object lets everything through, so a search without one lists
  // all.
  if (!filter.is_object()) return true;
  const auto op = filter.value("operator", std::string());
  const auto& value = filter.contains("value") ? filter["value"] : Json();
  if (op == "or" || op == "and") {
    if (!value.is_array()) return false;
    // Both operators stop at the first item that settles the result: for "or" the first match
    // returns true, for "and" the first mismatch returns false. An empty list therefore gives
    // false for "or" and true for "and".
    for (const auto& inner : value)
      if (matches(item, inner) == (op == "or")) return op == "or";
    return op == "and";
  }
  const auto field = filter.value("field", std::string());
  // An item without the field fails whatever the operator is.
  if (!item.contains(field)) return false;
  const auto& have = item[field];
  if (op == "in") return value.is_array() && std::find(value.begin(), value.end(), have) != value.end();
  if (op == "=") return have == value;
  // JSON values compare by type: numbers by value, strings byte by byte. A condition on an update
  // time thus works on the text, again only with one time format.
  if (op == ">=") return have >= value;
  return false;
}

}  // namespace

// Builds a plain active product without storing it; add_product does that. The price is in minor
// units, so 4999 is 49.99 PLN. It has no SKU, EAN or description, which a caller adds when needed.
Json FakeErliServer::product(const std::string& external_id, std::int64_t marketplace_id, const std::string& name,
                             std::vector<std::string> image_urls) {
  Json images = Json::array();
  for (auto& url : image_urls) images.push_back({{"url", std::move(url)}});
  return {{"externalId", external_id}, {"name", name},      {"images", images},  {"price", 4999},
          {"currency", "PLN"},         {"stock", 8},         {"status", "active"}, {"archived", false},
          {"taxRate", "TAX_23"},       {"marketplaceId", marketplace_id},
          {"slug", fmt::format("produkt-{}", marketplace_id)}, {"buyableProblems", Json::array()}};
}

// Arms a hold for one product creation and shares it with the caller; the next successful POST of
// a product takes it and clears the member. Calling this again before that replaces the armed
// hold, and the earlier one is then attached to no reply.
std::shared_ptr<ReplyHold> FakeErliServer::hold_next_product_create() {
  std::lock_guard lock(mutex_);
  product_create_hold_ = std::make_shared<ReplyHold>();
  return product_create_hold_;
}

std::vector<Json> FakeErliServer::products() const {
  std::lock_guard lock(mutex_);
  return products_;
}

void FakeErliServer::add_product(Json product) {
  std::lock_guard lock(mutex_);
  add_product_locked(std::move(product));
}

// Takes no lock itself, so the caller must hold the mutex. A product with a known external id is
// replaced, which keeps ids unique. Any iterator into the product list is invalid afterwards.
void FakeErliServer::add_product_locked(Json product) {
  std::erase_if(products_, [&](const Json& known) { return known["externalId"] == product["externalId"]; });
  // Keeps the list in the byte order of external ids, which search_products needs for paging. As
  // text, oferta-10 comes before oferta-9.
  const auto at = std::upper_bound(products_.begin(), products_.end(), product, [](const Json& a, const Json& b) {
    return a["externalId"].get<std::string>() < b["externalId"].get<std::string>();
  });
  products_.insert(at, std::move(product));
}

// The handler captures this, so the object has to stay at one address while the server lives.
FakeErliServer::FakeErliServer(std::uint16_t port)
    : server_(std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle(r); }, port)) {}

// The server goes first, because its handler uses the other members, whatever order they are
// declared in.
FakeErliServer::~FakeErliServer() { server_.reset(); }

std::string FakeErliServer::origin() const { return server_->origin(); }
std::chrono::nanoseconds FakeErliServer::cpu_time() const { return server_->cpu_time(); }

void FakeErliServer::add_order(Json order) { add_orders({std::move(order)}); }

void FakeErliServer::add_orders(std::vector<Json> orders) {
  std::lock_guard lock(mutex_);
  for (auto& order : orders) {
    // A new version of a known order replaces it.
    std::erase_if(orders_, [&](const Json& known) { return known["id"] == order["id"]; });
    // Computed here, so a cursor in the passed order is overwritten. A new version with a later
    // update time gets a greater cursor and comes up again for a client that had already paged
    // past the old one.
    order["cursor"] = cursor_of(order);
    orders_.push_back(std::move(order));
  }
  // Sorted once after the whole batch; search depends on this order.
  std::stable_sort(orders_.begin(), orders_.end(),
                   [](const Json& a, const Json& b) { return a["cursor"].get<std::string>() < b["cursor"].get<std::string>(); });
}

std::vector<Json> FakeErliServer::orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

// An unknown id gives JSON null, not an error.
Json FakeErliServer::order(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& known : orders_)
    if (known["id"] == id) return known;
  return nullptr;
}

std::size_t FakeErliServer::order_count() const {
  std::lock_guard lock(mutex_);
  return orders_.size();
}

// Ids are positions plus one. Parcels are never erased, a cancelled one only changes its status,
// so an id stays valid and the next one is always free.
int FakeErliServer::add_parcel(std::string order_id, std::string status, std::string tracking_number,
                               std::string type_id) {
  std::lock_guard lock(mutex_);
  const int id = static_cast<int>(parcels_.size()) + 1;
  Json parcel = {{"id", id}, {"orderId", std::move(order_id)}, {"status", std::move(status)},
                 {"shipping", {{"typeId", std::move(type_id)}}}};
  // Left out when empty instead of stored as an empty string, because read_parcel asks whether the
  // member exists.
  if (!tracking_number.empty()) parcel["trackingNumber"] = std::move(tracking_number);
  parcels_.push_back(std::move(parcel));
  // Its number and status stay as given, however often it is read.
  parcel_reads_.push_back(std::numeric_limits<int>::min() / 2);
  return id;
}

// With 2, a patched stock is held back, two GETs of the product still show the old value and the
// third shows the new one. With 0 a patch applies at once. Searches show the old value too but do
// not count as reads.
void FakeErliServer::set_stock_reads_before_change(int reads) {
  std::lock_guard lock(mutex_);
  stock_reads_before_change_ = reads;
}

// Reads the stored value, so a patched stock that is still held back is not seen here. Null means
// an unknown product or one without a stock.
Json FakeErliServer::product_stock(const std::string& external_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& p : products_)
    if (p["externalId"] == external_id) return p.value("stock", Json());
  return nullptr;
}

// An id that was never given out throws std::out_of_range. On a parcel still without a tracking
// number, the read that assigns the number sets the status again.
void FakeErliServer::set_parcel_status(int id, std::string status) {
  std::lock_guard lock(mutex_);
  parcels_.at(static_cast<std::size_t>(id - 1))["status"] = std::move(status);
}

std::string FakeErliServer::parcel_status(int id) const {
  std::lock_guard lock(mutex_);
  return parcels_.at(static_cast<std::size_t>(id - 1)).value("status", "");
}

// With 2, the first two reads of a new parcel show it without a number and the third adds it; with
// 0 the first read does. Listing the parcels of an order counts as a read of each one found.
void FakeErliServer::set_parcel_reads_before_tracking(int reads) {
  std::lock_guard lock(mutex_);
  reads_before_tracking_ = reads;
}

// All values come from one generator, so a draw added or removed in the middle changes everything
// after it. Taking remainders of mt19937 output, instead of using the library's distributions,
// gives the same numbers with every standard library.
void FakeErliServer::seed_demo_orders(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Json> seeded;
  static const char* const kSellerStatuses[] = {"readyToProcess", "inProgress", "sent", "received", "created"};
  for (int i = 0; i < count; ++i) {
    auto person = demo_person(random);
    Json items = Json::array();
    int total = 0;
    const int lines = 1 + static_cast<int>(random() % 3);
    for (int l = 0; l < lines; ++l) {
      auto product = demo_product(random);
      const int quantity = 1 + static_cast<int>(random() % 2);
      total += product.price_minor * quantity;
      // One offer sells one product: the offer number's last digit is the
      // product's place in the demo catalogue.
      const auto drawn = random() % 500;
      // Only the last digit of the drawn number is replaced: 347 for the product at place 4
      // becomes oferta-344. This gives one product per offer as long as the catalogue has at most
      // ten entries, since a larger place would run into the next ten.
      const auto& catalogue = demo_products();
      const auto place = static_cast<std::size_t>(
          std::find_if(catalogue.begin(), catalogue.end(), [&](const DemoProduct& p) { return p.ean == product.ean; }) -
          catalogue.begin());
      items.push_back({{"id", 1000 * (i + 1) + l},
                       {"externalId", fmt::format("oferta-{}", drawn - drawn % 10 + place)},
                       {"quantity", quantity},
                       {"weight", product.weight_g},  // grams, as Erli gives them
                       {"unitPrice", product.price_minor},
                       {"name", product.name},
                       {"slug", fmt::format("produkt-{}", random() % 500)},
                       {"ean", product.ean},
                       {"taxRate", "TAX_23"}});
    }
    const bool point = random() % 2 == 0;
    Json delivery = {{"name", point ? "Paczkomat InPost" : "Kurier InPost"},
                     {"typeId", point ? "erliPaczkomat" : "erliKurier24InPost10kg"},
                     {"price", point ? 1299 : 1699},
                     {"cod", false}};
    if (point)
      delivery["pickupPlace"] = {{"externalId", fmt::format("{}{:02}M", person.city_code, random() % 99)},
                                 {"provider", "inpost"}, {"city", person.city}, {"zip", person.zip},
                                 {"address", person.street + " " + person.building}, {"open24h", true}};
    // Falls as i grows: with 240 orders the first gets 60 and the last 0. A count of 0 never
    // reaches this division, because the loop does not run.
    const int days = (count - i) * 60 / count;  // two months of orders
    Json order = {
        {"id", fmt::format("ERLI-{:06}", 240000 + i)},
        {"status", i % 9 == 0 ? "pending" : "purchased"},
        {"user",
         {{"email", person.email},
          {"deliveryAddress",
           {{"firstName", person.first_name}, {"lastName", person.last_name},
            {"address", person.street + " " + person.building}, {"street", person.street},
            {"buildingNumber", person.building}, {"zip", person.zip}, {"city", person.city}, {"country", "pl"},
            {"phone", person.phone}}}}},
        {"items", items},
        {"delivery", delivery},
        {"totalPrice", total + delivery["price"].get<int>()},
        {"currency", "PLN"},
        {"market", "pl"},
        {"payment", {{"id", 5000 + i}, {"status", i % 9 == 0 ? "PENDING" : "COMPLETED"}}},
        {"sellerStatus", kSellerStatuses[random() % 5]},
        {"created", demo_time(days, 0)},
        {"updated", demo_time(days, 30 + static_cast<int>(random() % 300))},
        {"purchasedAt", demo_time(days, 5)},
    };
    // A sent order carries the carrier's number (made without drawing from
    // the generator, so the other demo values stay as they were).
    const std::string seller_status = order["sellerStatus"];
    // The number is a 6 followed by 9100 + i padded to 23 digits, 24 in all, and so differs for
    // each order.
    if (seller_status == "sent" || seller_status == "received")
      order["deliveryTracking"] = {{"status", seller_status == "sent" ? "sent" : "delivered"},
                                   {"vendor", "inpost"},
                                   {"trackingNumber", fmt::format("6{:023}", 9100 + i)}};
    // Orders 3, 10, 17 and so on have one piece of their first line returned. Its day value is one
    // below the order's, but not below 0.
    if (i % 7 == 3)
      order["returns"] = Json::array({{{"items", Json::array({{{"index", 0}, {"quantity", 1}}})},
                                       {"reason", "doesNotFit"},
                                       {"comment", "Nie pasuje"},
                                       {"created", demo_time(days - 1 < 0 ? 0 : days - 1, 0)}}});
    seeded.push_back(std::move(order));
  }
  // This call takes the mutex itself, so it has to come before the lock below.
  add_orders(std::move(seeded));
  // The product of every line, first seen first, with its picture, and with
  // the EAN and the SKU the demo warehouse keeps it under, so that the
  // warehouse's import from offers links the offer to that product.
  std::lock_guard lock(mutex_);
  // Walks every stored order, including those added before the seeding, so the items of those need
  // an external id, and also an id, name and EAN where the product is not known yet.
  for (const auto& order : orders_)
    for (const auto& item : order["items"]) {
      const auto id = item["externalId"].get<std::string>();
      const bool known = std::any_of(products_.begin(), products_.end(),
                                     [&](const Json& p) { return p["externalId"] == id; });
      // A product already listed keeps its data, including what a test has changed in it.
      if (!known) {
        const auto name = item["name"].get<std::string>();
        auto listed = product(id, item["id"].get<std::int64_t>(), name, {demo_picture(origin(), name)});
        const auto ean = item["ean"].get<std::string>();
        for (const auto& p : demo_products())
          if (p.ean == ean) listed["sku"] = demo_product_sku(p);
        listed["ean"] = ean;
        add_product_locked(std::move(listed));
      }
    }
}

namespace {

// The views point at string literals, so they never dangle. Weight is in kilograms here, while the
// lines of the demo orders give grams.
struct ShopProduct {
  std::string_view name;
  std::string_view ean;
  std::int64_t price_minor;
  double weight_kg;
  std::string_view tax;
  std::string_view feature;
};

// Prices are in minor units: 2999 is 29.99 PLN. The array size is written out, so a new row needs
// it raised, and entries left unfilled would become products with empty names.
constexpr std::array<ShopProduct, 24> kShopProducts = {{
    {"Kubek ceramiczny 350 ml", "5907611000011", 2999, 0.4, "TAX_23", "Można myć w zmywarce"},
    {"Koc bawełniany 150x200", "5907611000028", 8999, 1.2, "TAX_23", "100% bawełny"},
    {"Lampka biurkowa LED", "5907611000035", 12900, 0.9, "TAX_23", "Trzy barwy światła"},
    {"Zestaw noży kuchennych 5 szt.", "5907611000042", 15900, 1.5, "TAX_23", "Stal nierdzewna"},
    {"Poduszka dekoracyjna 45x45", "5907611000059", 4900, 0.6, "TAX_23", "Zdejmowana poszewka"},
    {"Ręcznik kąpielowy 70x140", "5907611000066", 3900, 0.5, "TAX_23", "Gramatura 500 g/m²"},
    {"Świeca zapachowa wanilia", "5907611000073", 2499, 0.3, "TAX_23", "Wosk sojowy"},
    {"Organizer na biurko", "5907611000080", 5999, 0.7, "TAX_23", "Pięć przegródek"},
    {"Termos stalowy 1 l", "5907611000097", 7499, 0.8, "TAX_23", "Trzyma ciepło 24 h"},
    {"Deska do krojenia bambus", "5907611000103", 3499, 0.65, "TAX_23", "Naturalny bambus"},
    {"Patelnia granitowa 28 cm", "5907611000110", 11900, 1.4, "TAX_23", "Na indukcję"},
    {"Dzbanek filtrujący 2,4 l", "5907611000127", 6900, 0.7, "TAX_23", "Wkład na 150 l wody"},
    {"Miska sałatkowa szklana", "5907611000134", 3299, 1.1, "TAX_23", "Szkło hartowane"},
    {"Komplet pościeli 160x200", "5907611000141", 13900, 1.6, "TAX_23", "Satyna bawełniana"},
    {"Herbata czarna liściasta 100 g", "5907611000158", 1899, 0.12, "TAX_5", "Uprawa ekologiczna"},
    {"Kawa ziarnista 1 kg", "5907611000165", 6499, 1.05, "TAX_5", "100% arabika"},
    {"Miód wielokwiatowy 400 g", "5907611000172", 3199, 0.55, "TAX_5", "Z polskiej pasieki"},
    {"Książka kucharska Kuchnia polska", "5907611000189", 5490, 0.9, "TAX_5", "320 stron"},
    {"Doniczka ceramiczna 20 cm", "5907611000196", 4299, 1.0, "TAX_23", "Z podstawką"},
    {"Wieszak ścienny dąb", "5907611000202", 8900, 1.3, "TAX_23", "Lite drewno"},
    {"Lustro okrągłe 50 cm", "5907611000219", 14900, 3.2, "TAX_23", "Rama metalowa"},
    {"Dywanik łazienkowy 50x80", "5907611000226", 3999, 0.7, "TAX_23", "Antypoślizgowy spód"},
    {"Suplement witamina D3 2000 IU", "5907611000233", 2999, 0.1, "TAX_8", "90 kapsułek"},
    {"Zestaw przypraw 6 szt.", "5907611000240", 4599, 0.5, "TAX_5", "Bez konserwantów"},
}};

// The empty first entry gives the first 24 offers their plain names. Six variants of 24 products
// make 144 different names before they repeat.
constexpr std::array<std::string_view, 6> kShopVariants = {"", "biały", "szary", "zestaw 2 szt.", "granatowy",
                                                           "edycja limitowana"};

}  // namespace

// Draws depend only on the seed and the number of offers before. The lock is held throughout,
// which is why products go in through add_product_locked and not add_product.
void FakeErliServer::seed_demo_offers(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) {
    // The product changes with each offer and the variant after every 24. Offer 30 is product 6
    // with variant 1, the vanilla candle in white, with id ERLI-20030 and marketplace id 7301110.
    // All variants of a product share its EAN.
    const ShopProduct& base = kShopProducts[static_cast<std::size_t>(i) % kShopProducts.size()];
    const auto variant = kShopVariants[(static_cast<std::size_t>(i) / kShopProducts.size()) % kShopVariants.size()];
    const std::string name = variant.empty() ? std::string(base.name) : fmt::format("{} – {}", base.name, variant);
    const std::string external_id = fmt::format("ERLI-{:05}", 20000 + i);
    const std::int64_t marketplace_id = 7300000 + static_cast<std::int64_t>(i) * 37;
    Json images = Json::array();
    const int pictures = 1 + static_cast<int>(random() % 3);
    for (int p = 0; p < pictures; ++p) {
      Json image = {{"url", demo_picture(origin(), p == 0 ? name : fmt::format("{} {}", name, p + 1))}};
      // The first picture is never marked as a lifestyle image, and no number is drawn for it.
      if (p > 0 && random() % 2 == 0) image["isLifestyleImage"] = true;
      images.push_back(std::move(image));
    }
    // About one in eight sold out, one in ten switched off, one in twenty archived.
    const bool sold_out = random() % 8 == 0;
    const bool inactive = random() % 10 == 0;
    const bool archived = random() % 20 == 0;
    const std::int64_t stock = sold_out ? 0 : 1 + static_cast<std::int64_t>(random() % 150);
    // Adds 0 to 25 zlotys in steps of 5 and takes off one grosz: a base of 2999 gives 2998, 3498
    // and so on up to 5498.
    const std::int64_t price = base.price_minor + static_cast<std::int64_t>(random() % 6) * 500 - 1;
    Json problems = Json::array();
    // Kept in step with the fields below: an archived or sold-out offer names its reason. Being
    // inactive adds none.
    if (archived) problems.push_back("archived");
    if (stock == 0) problems.push_back("stock");
    Json product = {
        {"externalId", external_id},
        {"name", name},
        {"sku", fmt::format("SKU-E{:04}", 1000 + i)},
        {"ean", base.ean},
        {"description",
         {{"sections",
           Json::array({{{"items", Json::array({{{"type", "TEXT"},
                                                 {"content", fmt::format("<h2>{}</h2><p>{}. Wysyłka z magazynu w "
                                                                         "Poznaniu.</p>",
                                                                         name, base.feature)}}})}}})}}},
        {"importantFeatures", Json::array({base.feature})},
        {"images", images},
        {"price", price},
        {"currency", "PLN"},
        {"stock", stock},
        {"status", inactive ? "inactive" : "active"},
        {"archived", archived},
        {"taxRate", base.tax},
        {"dispatchTime", {{"period", 1 + static_cast<int>(random() % 3)}}},
        {"deliveryPriceList", random() % 4 == 0 ? "2" : "1"},
        {"weight", base.weight_kg},
        {"marketplaceId", marketplace_id},
        {"slug", fmt::format("produkt-{}", marketplace_id)},
        {"buyableProblems", problems},
    };
    // Checked after all draws, so an offer that is already there is kept without shifting the
    // values of those that follow.
    const bool known = std::any_of(products_.begin(), products_.end(),
                                   [&](const Json& p) { return p["externalId"] == external_id; });
    if (!known) add_product_locked(std::move(product));
  }
}

// Pages by external id: the client sends the last id it got as after, and the walk continues with
// the next greater one. The filter is applied before the limit counts, so a page is short only
// when the list has ended. The caller holds the mutex.
FakeResponse FakeErliServer::search_products(const Json& body) const {
  const auto& pagination = body.value("pagination", Json::object());
  const std::size_t limit = pagination.value("limit", 200);
  const auto filter = body.value("filter", Json());
  Json page = Json::array();
  for (const auto& product : products_) {
    if (page.size() >= limit) break;
    if (pagination.contains("after") && product["externalId"].get<std::string>() <= pagination["after"].get<std::string>())
      continue;
    if (matches(product, filter)) page.push_back(product);
  }
  return FakeResponse::json(200, page.dump());
}

FakeResponse FakeErliServer::search(const Json& body) const {
  const auto& pagination = body.value("pagination", Json::object());
  const std::size_t limit = pagination.value("limit", 200);
  std::size_t start = 0;
  if (pagination.contains("after")) {
    // Skips every cursor up to and including the given one. The order behind that cursor need not
    // exist any more, since only the text is compared.
    const auto after = pagination["after"].get<std::string>();
    while (start < orders_.size() && orders_[start]["cursor"].get<std::string>() <= after) ++start;
  }
  const auto filter = body.value("filter", Json());
  Json page = Json::array();
  for (std::size_t i = start; i < orders_.size() && page.size() < limit; ++i) {
    if (matches(orders_[i], filter)) page.push_back(orders_[i]);
  }
  return FakeResponse::json(200, page.dump());
}

// Routes one request; the order of the checks matters. Pictures and label links come first and
// need no key, then fault control, then scripted faults and the key check, and only then the API
// paths. The mutex is held from the label links to the end, so each request sees and changes the
// state as a whole.
FakeResponse FakeErliServer::handle(const FakeRequest& request) {
  if (auto picture = demo_picture_response(request)) return *picture;
  std::lock_guard lock(mutex_);
  auto path = request.path();
  // The label links lead outside the API, to a host that takes no key.
  if (request.method == "GET" && path.starts_with("/waybills/")) {
    FakeResponse label;
    label.status = 200;
    label.headers.push_back({"Content-Type", "application/pdf"});
    label.body = "%PDF-1.4\n% fake Erli waybill " + path.substr(10) + "\n%%EOF\n";
    return label;
  }
  if (auto control = fault_control(request)) return *control;
  // Gets the 401 answer to use, and whatever it returns ends the request before any state has
  // changed.
  if (auto scripted = intercept(request, status(401, R"({"message":"Unauthorized"})"))) return *scripted;
  if (!path.starts_with(kBase)) return status(404, R"({"message":"not found"})");
  path = path.substr(kBase.size());
  // Parsing without exceptions: an empty or broken body becomes a discarded value. A GET never
  // looks at it, and the product writes turn it into a 400 through is_object.
  const auto body = Json::parse(request.body, nullptr, false);
  if (request.method == "POST" && path == "orders/_search") return search(body);
  if (request.method == "POST" && path == "products/_search") return search_products(body);
  if (request.method == "GET" && path.starts_with("orders/")) {
    const auto id = form_decode(path.substr(7));
    for (const auto& order : orders_)
      if (order["id"] == id) return FakeResponse::json(200, order.dump());
    return FakeResponse::json(404, Json::array({{{"errorCode", 404}, {"errorMessage", "Nie znaleziono zamówienia"}}}).dump());
  }
  // The search path is left out, so that another method on it is not taken for a product called
  // _search.
  if (path.starts_with("products/") && path != "products/_search") {
    const std::string id = form_decode(path.substr(9));
    auto known = std::find_if(products_.begin(), products_.end(),
                              [&](const Json& p) { return p["externalId"].get<std::string>() == id; });
    if (request.method == "GET") {
      if (known == products_.end()) return status(404, R"([{"errorCode":404,"errorMessage":"Nie znaleziono produktu"}])");
      if (auto pending = pending_stock_.find(id); pending != pending_stock_.end()) {
        // Tested before the decrement: with one read left this GET still shows the old stock and
        // the next one stores the new value. The entry is then erased, so the value is applied
        // once.
        if (pending->second.reads_left-- <= 0) {
          (*known)["stock"] = pending->second.stock;
          pending_stock_.erase(pending);
        }
      }
      return FakeResponse::json(200, known->dump());
    }
    if (!body.is_object()) return status(400, R"([{"errorCode":400,"errorMessage":"Niepoprawny JSON"}])");
    if (request.method == "POST") {
      if (known != products_.end())
        return status(409, R"([{"errorCode":409,"errorMessage":"Produkt o tym identyfikatorze już istnieje"}])");
      // Checks only that each member is present and names the first one missing; a null value
      // passes.
      for (const char* required : {"name", "images", "price", "stock", "dispatchTime"})
        if (!body.contains(required))
          return status(400, fmt::format(R"([{{"errorCode":400,"errorMessage":"Brak pola {}"}}])", required));
      Json product = body;
      // The id in the path wins over one in the body.
      product["externalId"] = id;
      product["currency"] = body.value("currency", "PLN");
      // The list never shrinks and grows with each creation, so no two creations get the same
      // number.
      product["marketplaceId"] = 900000 + static_cast<std::int64_t>(products_.size());
      product["slug"] = fmt::format("produkt-{}", product["marketplaceId"].get<std::int64_t>());
      product["status"] = body.value("status", "active");
      product["buyableProblems"] = Json::array();
      // Stored as a copy, because the reply still needs the product. The iterator found above must
      // not be used after this.
      add_product_locked(product);
      auto reply = FakeResponse::json(202, product.dump());
      // The product exists now whatever becomes of this reply.
      reply.hold = product_create_hold_ ? std::exchange(product_create_hold_, nullptr) : take_reply_hold(request);
      return reply;
    }
    if (request.method == "PATCH") {
      if (known == products_.end()) return status(404, R"([{"errorCode":404,"errorMessage":"Nie znaleziono produktu"}])");
      Json change = body;
      change.erase("overrideFrozen");  // an instruction, not a member of the product
      // The stock is taken out of the patch and kept aside while the other members apply at once,
      // so the reply still shows the old stock. A second patch before it shows replaces the value
      // and restarts the count.
      if (change.contains("stock") && stock_reads_before_change_ > 0) {
        pending_stock_[id] = PendingStock{change["stock"], stock_reads_before_change_};
        change.erase("stock");
      }
      // A JSON merge patch: a null removes the member, objects merge member by member, and arrays
      // such as images are replaced whole.
      known->merge_patch(change);
      return FakeResponse::json(202, known->dump());
    }
  }
  if (request.method == "GET" && path == "delivery/priceLists") {
    auto reply = FakeResponse::json(200, R"([{"id":1,"name":"Cennik standardowy"},{"id":2,"name":"Gabaryty"}])");
    reply.hold = take_reply_hold(request);
    return reply;
  }
  if (request.method == "GET" && path == "dictionaries/shippingMethods")
    return FakeResponse::json(200, shipping_methods().dump());
  if (request.method == "POST" && path == "shipping/parcels/") {
    Json parcel = {{"id", static_cast<int>(parcels_.size()) + 1},
                   {"orderId", body.value("orderId", "")},
                   {"status", "preparing"},
                   {"shipping", {{"typeId", body.value("shipping", Json::object()).value("typeId", "")}}}};
    // Both lists grow together, as in add_parcel, but the read counter starts at 0, so this parcel
    // gets its number after the set count of reads.
    parcels_.push_back(parcel);
    parcel_reads_.push_back(0);
    return FakeResponse::json(200, Json::array({parcel}).dump());
  }
  // Counts one read and returns a copy of the parcel. Once the count passes the threshold, a
  // parcel without a number gets its status, number and label link together; one that has a number
  // is left as it is.
  auto read_parcel = [&](std::size_t index) {
    auto& parcel = parcels_[index];
    if (++parcel_reads_[index] > reads_before_tracking_ && !parcel.contains("trackingNumber")) {
      parcel["status"] = "readyToSend";
      // Derived from the index, so the first parcel gets a 6 and then 4000 padded to 23 digits.
      // The label link below uses the id, which is one higher.
      parcel["trackingNumber"] = fmt::format("6{:023}", 4000 + index);
      // The label link points at this server, as Erli's point at the carrier's.
      parcel["shipping"]["waybills"] = Json::array({fmt::format("{}/waybills/{}.pdf", server_->origin(), index + 1)});
    }
    return parcel;
  };
  if (request.method == "POST" && path == "shipping/parcels/_search") {
    // Only the filter's value is read and taken as the order id. A search without one compares
    // with null and finds nothing, since order ids are stored as strings.
    const auto order_id = body.value("filter", Json::object()).value("value", Json());
    Json found = Json::array();
    for (std::size_t i = 0; i < parcels_.size(); ++i)
      if (parcels_[i]["orderId"] == order_id) found.push_back(read_parcel(i));
    return FakeResponse::json(200, found.dump());
  }
  if (request.method == "DELETE" && path.starts_with("shipping/parcels/")) {
    // atoi gives 0 for text that is no number, and the range check turns that into a 404.
    const auto id = std::atoi(path.substr(17).c_str());
    if (id < 1 || static_cast<std::size_t>(id) > parcels_.size()) return status(404, R"({"message":"not found"})");
    auto& parcel = parcels_[static_cast<std::size_t>(id - 1)];
    const std::string state = parcel.value("status", "");
    // A cancelled parcel may be cancelled again with the same answer; any other later state, such
    // as sent, gives a 409. The parcel stays in the list, as removing it would shift the ids of
    // those behind it.
    if (state != "preparing" && state != "readyToSend" && state != "canceled")
      return FakeResponse::json(
          409, Json::array({{{"errorCode", 409}, {"errorMessage", "Paczki nie można już anulować"}}}).dump());
    parcel["status"] = "canceled";
    return FakeResponse::json(200, parcel.dump());
  }
  if (request.method == "GET" && path.starts_with("shipping/parcels/")) {
    const auto id = std::atoi(path.substr(17).c_str());
    if (id >= 1 && static_cast<std::size_t>(id) <= parcels_.size())
      return FakeResponse::json(200, read_parcel(static_cast<std::size_t>(id - 1)).dump());
    return status(404, R"({"message":"not found"})");
  }
  return status(404, R"({"message":"not found"})");
}

}  // namespace vestrano::fakes
