#include "fakes/demo_orders.hpp"

#include <array>
#include <ctime>
#include <random>

#include <fmt/format.h>

namespace vestrano::fakes {

namespace {

using db::orders::ShipmentStatus;
using db::orders::SyncedOrder;
using db::orders::SyncedOrderItem;

struct Product {
  std::string_view name;
  std::int64_t price_minor;
};

constexpr std::array<Product, 16> kProducts{{
    {"Kubek ceramiczny ręcznie malowany 350 ml", 4900},
    {"Świeca sojowa lawenda 200 g", 3990},
    {"Koc z wełny merino szary 130x170", 32900},
    {"Zestaw łyżeczek mosiężnych 4 szt.", 5900},
    {"Lampka nocna drewniana dąb", 14900},
    {"Poduszka lniana musztardowa 45x45", 7900},
    {"Deska do krojenia z drewna oliwnego", 8900},
    {"Herbata czarna Assam 100 g", 2490},
    {"Plakat Kraków grafika A3", 5500},
    {"Torba bawełniana z nadrukiem", 3490},
    {"Miska ceramiczna turkusowa 15 cm", 4400},
    {"Notes w lnianej oprawie A5", 2990},
    {"Dzbanek szklany 1,2 l", 6990},
    {"Mydło naturalne oliwkowe", 1890},
    {"Ręcznik lniany kuchenny 2 szt.", 4590},
    {"Doniczka betonowa okrągła 12 cm", 3290},
}};

constexpr std::array<std::string_view, 16> kFirstNames{"Anna", "Piotr", "Katarzyna", "Tomasz", "Magdalena", "Michał",
                                                      "Agnieszka", "Paweł", "Joanna", "Łukasz", "Małgorzata", "Jakub",
                                                      "Ewa", "Krzysztof", "Zofia", "Wojciech"};
constexpr std::array<std::string_view, 16> kLastNames{"Nowak", "Kowalska", "Wiśniewski", "Wójcik", "Kowalczyk",
                                                     "Kamińska", "Lewandowski", "Zielińska", "Szymański", "Woźniak",
                                                     "Dąbrowska", "Kozłowski", "Jankowska", "Mazur", "Krawczyk",
                                                     "Piotrowski"};
struct City {
  std::string_view name;
  std::string_view postal;
};
constexpr std::array<City, 12> kCities{{{"Warszawa", "00-950"}, {"Kraków", "30-001"}, {"Łódź", "90-001"},
                                        {"Wrocław", "50-001"}, {"Poznań", "60-001"}, {"Gdańsk", "80-001"},
                                        {"Szczecin", "70-001"}, {"Lublin", "20-001"}, {"Białystok", "15-001"},
                                        {"Katowice", "40-001"}, {"Toruń", "87-100"}, {"Rzeszów", "35-001"}}};
constexpr std::array<std::string_view, 8> kStreets{"Marszałkowska", "Długa", "Ogrodowa", "Polna", "Leśna",
                                                   "Słoneczna", "Kościuszki", "Mickiewicza"};

struct Delivery {
  std::string_view code;
  std::string_view name;
  std::string_view required;
  std::int64_t cost_minor;
  bool point;
};
constexpr std::array<Delivery, 6> kDeliveries{{
    {"inpost", "InPost Paczkomat 24/7", "inpost_paczkomat", 1299, true},
    {"inpost", "InPost Kurier", "inpost_kurier", 1599, false},
    {"dpd", "DPD Kurier", "dpd_classic", 1699, false},
    {"orlen", "Orlen Paczka", "orlen_paczka", 899, true},
    {"poczta-polska", "Pocztex Kurier 48", "poczta_polska", 1499, false},
    {"dhl", "DHL Parcel", "dhl_parcel", 1799, false},
}};

std::string ascii_fold(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kMap[] = {
      {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
      {"Ł", 'l'}, {"Ś", 's'}, {"Ż", 'z'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool mapped = false;
    for (auto [from, to] : kMap) {
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) {
      char c = text[i++];
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

}  // namespace

std::vector<SyncedOrder> generate_demo_orders(std::uint32_t seed, std::size_t count, std::size_t first_number) {
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<SyncedOrder> out;
  out.reserve(count);
  // 2026-12-16T00:00:00Z as seconds since the epoch, and 90 days before it.
  constexpr std::int64_t kEnd = 1797379200;
  constexpr std::int64_t kSpan = 90LL * 24 * 3600;
  for (std::size_t i = 0; i < count; ++i) {
    SyncedOrder o;
    const std::size_t number = first_number + i;
    // The platform's number depends on the order's number only, so that a
    // later batch can report the same order again.
    o.external_id = fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", 0x5a000000u + number, (number * 40503) & 0xffff,
                                (number * 2971) & 0xfff, (number * 1597) & 0xfff, number * 2654435761ULL % 0xffffffffffffULL);
    const std::int64_t at = kEnd - kSpan + static_cast<std::int64_t>(kSpan * (i + 1) / (count + 1)) +
                            static_cast<std::int64_t>(pick(3600));
    const std::time_t t = at;
    std::tm tm = {};
    gmtime_r(&t, &tm);
    o.ordered_at = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                               tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, pick(1000));
    const auto first = kFirstNames[pick(kFirstNames.size())];
    const auto last = kLastNames[pick(kLastNames.size())];
    const auto& city = kCities[pick(kCities.size())];
    const auto& delivery = kDeliveries[pick(kDeliveries.size())];
    o.customer_name = fmt::format("{} {}", first, last);
    o.customer_city = std::string(city.name);
    o.customer_email = fmt::format("{}.{}{}@example.test", ascii_fold(first), ascii_fold(last), number % 97);
    o.customer_phone = fmt::format("+48 6{:02} {:03} {:03}", pick(100), pick(1000), pick(1000));
    o.courier_code = std::string(delivery.code);
    o.courier_name = std::string(delivery.name);
    o.delivery_method = std::string(delivery.name);
    o.required_shipment_carrier = std::string(delivery.required);
    o.delivery_cost_minor = delivery.cost_minor;
    o.delivery_name = o.customer_name;
    o.delivery_street = fmt::format("ul. {} {}", kStreets[pick(kStreets.size())], 1 + pick(120));
    o.delivery_postal_code = std::string(city.postal);
    o.delivery_city = std::string(city.name);
    o.delivery_country = "PL";
    if (delivery.point) {
      o.pickup_point_id = fmt::format("POP{:02}{:02}M", static_cast<int>(&city - kCities.data()), pick(100));
      o.pickup_point_label = fmt::format("Paczkomat {} — {}", *o.pickup_point_id, city.name);
    }

    const std::size_t lines = 1 + (pick(10) < 7 ? 0 : pick(4));
    std::int64_t total = 0;
    for (std::size_t l = 0; l < lines; ++l) {
      const auto p = pick(kProducts.size());
      SyncedOrderItem item;
      item.offer_id = std::to_string(17000000000 + p * 7919);
      item.offer_name = std::string(kProducts[p].name);
      item.sku = fmt::format("SKU-{:03}", p + 1);
      item.quantity = pick(10) < 8 ? 1 : 2 + pick(3);
      item.unit_price_minor = kProducts[p].price_minor;
      total += item.quantity * item.unit_price_minor;
      o.items.push_back(std::move(item));
    }
    o.amount_minor = total + o.delivery_cost_minor;

    // Older orders are mostly shipped; the newest wait for payment or shipping.
    const double age = 1.0 - static_cast<double>(i) / static_cast<double>(count);
    const auto roll = pick(100);
    if (roll < 3) o.status = ShipmentStatus::Cancelled;
    else if (age > 0.1 || roll < 40) o.status = ShipmentStatus::Shipped;
    else if (roll < 85) o.status = ShipmentStatus::ToShip;
    else o.status = ShipmentStatus::Unpaid;
    const bool cod = pick(10) == 0;
    o.has_payment = o.status != ShipmentStatus::Unpaid && !cod;
    o.payment_status = cod ? "cod" : (o.has_payment ? "paid" : "unpaid");
    o.payment_method = cod ? "CASH_ON_DELIVERY" : "ONLINE";
    if (o.has_payment) {
      o.paid_at = o.ordered_at;
      o.paid_amount_minor = o.amount_minor;
      o.transaction_id = fmt::format("TX{:010}", number * 7);
      o.history.push_back({o.ordered_at, "orderDetails.history.events.paid", std::string("Płatność online")});
    }
    if (pick(5) == 0) {
      o.has_invoice = true;
      o.invoice_company = fmt::format("{} {} sp. z o.o.", last, city.name);
      o.invoice_tax_id = "5252248481";
      o.invoice_name = o.customer_name;
      o.invoice_street = o.delivery_street;
      o.invoice_postal_code = o.delivery_postal_code;
      o.invoice_city = o.delivery_city;
      o.invoice_country = "PL";
    }
    if (pick(8) == 0) o.buyer_message = "Proszę o staranne zapakowanie, to prezent.";
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace vestrano::fakes
