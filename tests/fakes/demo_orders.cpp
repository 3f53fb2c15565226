/*
 * Generates a reproducible list of synthetic shop orders from a seed. Pools first turns the
 * constant tables into a catalogue and weighted pickers, then generate_demo_orders walks through
 * the order numbers and draws buyer, town, delivery, lines, status and payment for each. One
 * random generator is passed through all of it, so every draw depends on those before it: adding,
 * removing or moving a draw changes all that follows for the same seed. The time and the status
 * also depend on an order's place in the batch, while its external id depends on its number alone.
 */
#include "fakes/demo_orders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <random>

#include <fmt/format.h>

namespace vestrano::fakes {

namespace {

using db::orders::ShipmentStatus;
using db::orders::SyncedOrder;
using db::orders::SyncedOrderItem;

// A seller's catalogue: product kinds, each offered in several variants. The
// words of a kind ("Kubek", "Świeca") recur in all its offers, so a search for
// one finds many orders, as it does in a real shop.
struct ProductKind {
  std::string_view name;
  // The base price; Pools adds a small step to it for each offer.
  std::int64_t price_minor;
  std::array<std::string_view, 6> variants;  // empty texts are unused slots
};

// The order matters: an offer's place among the non-empty variants sets its price step, offer id
// and SKU, so a variant inserted in the middle renumbers all the offers after it. New kinds are
// best added at the end, with the array size raised to match.
constexpr std::array<ProductKind, 24> kKinds{{
    {"Kubek ceramiczny", 4900, {"ręcznie malowany 350 ml", "z uchem 450 ml", "espresso 90 ml", "turkusowy 300 ml", "z imieniem", "w kropki 350 ml"}},
    {"Świeca sojowa", 3990, {"lawenda 200 g", "wanilia 200 g", "drzewo sandałowe 300 g", "cynamon 150 g", "bez zapachu 200 g", ""}},
    {"Koc z wełny merino", 32900, {"szary 130x170", "beżowy 150x200", "grafitowy 130x170", "", "", ""}},
    {"Zestaw łyżeczek mosiężnych", 5900, {"4 szt.", "6 szt.", "", "", "", ""}},
    {"Lampka nocna drewniana", 14900, {"dąb", "orzech", "buk z abażurem", "", "", ""}},
    {"Poduszka lniana", 7900, {"musztardowa 45x45", "butelkowa zieleń 45x45", "szara 50x50", "różowa 40x40", "", ""}},
    {"Deska do krojenia", 8900, {"z drewna oliwnego", "dębowa 40 cm", "bambusowa zestaw 3 szt.", "", "", ""}},
    {"Herbata", 2490, {"czarna Assam 100 g", "zielona Sencha 100 g", "owocowa malina 80 g", "rooibos wanilia 100 g", "biała 50 g", "Earl Grey 100 g"}},
    {"Plakat", 5500, {"Kraków grafika A3", "Gdańsk żurawie A3", "Tatry akwarela 50x70", "mapa Polski retro A2", "botaniczny paproć A4", ""}},
    {"Torba bawełniana", 3490, {"z nadrukiem", "naturalna z kieszenią", "czarna na zakupy", "", "", ""}},
    {"Miska ceramiczna", 4400, {"turkusowa 15 cm", "biała 18 cm", "do ramenu 750 ml", "", "", ""}},
    {"Notes", 2990, {"w lnianej oprawie A5", "kropkowany A5", "kieszonkowy A6", "", "", ""}},
    {"Dzbanek szklany", 6990, {"1,2 l", "z zaparzaczem 1 l", "", "", "", ""}},
    {"Mydło naturalne", 1890, {"oliwkowe", "kozie mleko", "węgiel aktywny", "lawendowe", "", ""}},
    {"Ręcznik lniany", 4590, {"kuchenny 2 szt.", "kąpielowy 70x140", "", "", "", ""}},
    {"Doniczka betonowa", 3290, {"okrągła 12 cm", "kwadratowa 15 cm", "wisząca", "", "", ""}},
    {"Pudełko drewniane", 3990, {"na herbatę 6 przegródek", "na biżuterię", "", "", "", ""}},
    {"Fartuch kuchenny", 6490, {"lniany szary", "bawełniany w paski", "", "", "", ""}},
    {"Ramka na zdjęcia", 2790, {"dębowa 13x18", "biała 21x30", "", "", "", ""}},
    {"Wazon ceramiczny", 8900, {"matowy biały", "karmelowy 25 cm", "", "", "", ""}},
    {"Podkładki korkowe", 2190, {"6 szt.", "okrągłe 4 szt.", "", "", "", ""}},
    {"Olejek eteryczny", 1990, {"lawenda 10 ml", "eukaliptus 10 ml", "pomarańcza 10 ml", "", "", ""}},
    {"Zakładka do książki", 990, {"skórzana", "mosiężna z kotem", "", "", "", ""}},
    {"Karta podarunkowa", 10000, {"100 zł", "200 zł", "", "", "", ""}},
}};

// One variant on sale. It carries no id, as its index in Pools::offers serves as one.
struct Offer {
  std::string name;
  std::int64_t price_minor;
};

// Picks an index with the given relative weights.
class Weighted {
 public:
  // Stores running totals, so weights 3 and 1 become 3 and 4. Weights must not be negative, as
  // pick relies on the totals being sorted.
  explicit Weighted(const std::vector<double>& weights) {
    double sum = 0;
    for (double w : weights) cumulative_.push_back(sum += w);
  }
  template <class Rng>
  std::size_t pick(Rng& rng) const {
    // Draws a point below the grand total and finds the first running total above it. With totals
    // 3 and 4, a draw of 2.9 gives index 0 and a draw of 3.0 gives index 1. An entry of weight
    // zero is never chosen. There must be at least one weight, since back() of an empty vector is
    // undefined.
    const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng);
    return static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

// Popularity falling with the rank as rank^-exponent (a Zipf-like spread).
std::vector<double> by_rank(std::size_t n, double exponent) {
  std::vector<double> out;
  // Ranks start at 1, as zero to a negative power is infinite. With exponent 1 the weights run 1,
  // 0.5, 0.33; with exponent 0.5 they fall more slowly, and rank 4 still has weight 0.5.
  for (std::size_t r = 1; r <= n; ++r) out.push_back(std::pow(static_cast<double>(r), -exponent));
  return out;
}

// First names by frequency, most common first.
constexpr std::array<std::string_view, 40> kWomen{
    "Anna", "Maria", "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa", "Krystyna", "Magdalena", "Elżbieta",
    "Joanna", "Aleksandra", "Monika", "Zofia", "Teresa", "Danuta", "Natalia", "Julia", "Karolina", "Marta",
    "Beata", "Dorota", "Halina", "Jadwiga", "Janina", "Alicja", "Jolanta", "Iwona", "Grażyna", "Justyna",
    "Paulina", "Wiktoria", "Hanna", "Urszula", "Renata", "Agata", "Sylwia", "Helena", "Patrycja", "Emilia"};
// The position is the rank that by_rank weighs, so a name added at the front becomes the most
// frequent. The array size must match the list: a spare slot would be an empty name that can still
// be drawn.
constexpr std::array<std::string_view, 40> kMen{
    "Piotr", "Krzysztof", "Andrzej", "Tomasz", "Paweł", "Jan", "Michał", "Marcin", "Stanisław", "Jakub",
    "Adam", "Marek", "Łukasz", "Grzegorz", "Mateusz", "Wojciech", "Mariusz", "Dariusz", "Zbigniew", "Jerzy",
    "Maciej", "Rafał", "Robert", "Kamil", "Józef", "Janusz", "Jacek", "Kacper", "Szymon", "Ryszard",
    "Artur", "Sebastian", "Bartosz", "Daniel", "Dawid", "Roman", "Przemysław", "Sławomir", "Filip", "Mirosław"};

// The most common surnames, most common first, in their masculine form; a
// woman's "-ski", "-cki" and "-dzki" end in "-ska", "-cka" and "-dzka".
constexpr std::array<std::string_view, 160> kSurnames{
    "Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski", "Zieliński", "Szymański",
    "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur", "Wojciechowski", "Kwiatkowski", "Krawczyk",
    "Kaczmarek", "Piotrowski", "Grabowski", "Zając", "Pawłowski", "Michalski", "Król", "Wieczorek", "Jabłoński",
    "Wróbel", "Nowakowski", "Majewski", "Olszewski", "Stępień", "Malinowski", "Jaworski", "Adamczyk", "Dudek",
    "Nowicki", "Pawlak", "Górski", "Witkowski", "Walczak", "Sikora", "Baran", "Rutkowski", "Michalak", "Szewczyk",
    "Ostrowski", "Tomaszewski", "Pietrzak", "Zalewski", "Wróblewski", "Marciniak", "Jasiński", "Zawadzki",
    "Bąk", "Jakubowski", "Sadowski", "Duda", "Włodarczyk", "Wilk", "Chmielewski", "Borkowski", "Sokołowski",
    "Szczepański", "Sawicki", "Lis", "Kucharski", "Kalinowski", "Wysocki", "Mazurek", "Kubiak", "Maciejewski",
    "Czarnecki", "Kołodziej", "Urbański", "Kaźmierczak", "Sobczak", "Konieczny", "Głowacki", "Zakrzewski",
    "Krajewski", "Krupa", "Wasilewski", "Laskowski", "Ziółkowski", "Gajewski", "Szulc", "Mroczek", "Makowski",
    "Przybylski", "Domański", "Nowacki", "Borowski", "Błaszczyk", "Chojnacki", "Ciesielski", "Mróz", "Szczepaniak",
    "Wesołowski", "Górecki", "Krupiński", "Kaczmarczyk", "Leszczyński", "Lipiński", "Kowalewski", "Urban",
    "Kozieł", "Kania", "Mikołajczyk", "Czerwiński", "Bielecki", "Sowa", "Milewski", "Gołębiowski", "Czajkowski",
    "Jakubiak", "Szymczak", "Kubacki", "Bednarek", "Rogalski", "Kurek", "Kasprzak", "Żak", "Kowalewicz",
    "Sobczyk", "Pietrzyk", "Kurowski", "Kozak", "Andrzejewski", "Cieślak", "Kowal", "Tomczak", "Pająk", "Gołąb",
    "Dziedzic", "Sikorski", "Szostak", "Kołodziejczyk", "Michalik", "Witek", "Świątek", "Stachowiak", "Wawrzyniak",
    "Kubicki", "Rogowski", "Wójtowicz", "Markowski", "Kaczor", "Piątek", "Jastrzębski", "Wrona", "Marczak",
    "Dobrowolski", "Żukowski", "Grzelak", "Mazurkiewicz", "Bogusz", "Różański", "Banaś"};

// The long tail: rarer surnames made of a stem and an ending, about a
// thousand of them, together as frequent as the common ones above.
constexpr std::array<std::string_view, 60> kStems{
    "Bart", "Bor", "Brzez", "Chod", "Cier", "Dąb", "Dług", "Frąc", "Gaw", "Gil", "Gór", "Grab", "Grod", "Hal",
    "Jagod", "Jez", "Kalet", "Kmiec", "Kob", "Kolb", "Krus", "Kulesz", "Lach", "Lesz", "Łęck", "Mał", "Mich",
    "Mik", "Modrz", "Nied", "Olch", "Orz", "Pał", "Pias", "Pob", "Pręd", "Rad", "Ryb", "Rzep", "Sad", "Siem",
    "Skrzyp", "Sob", "Stan", "Strzel", "Szaf", "Szel", "Tar", "Trzc", "Wal", "Wier", "Wit", "Wol", "Zab", "Zar",
    "Zbroj", "Żmud", "Żur", "Bań", "Ciep"};
// Six of these end in "ski" or "cki" and so change for a woman; the others stay the same for both.
constexpr std::array<std::string_view, 16> kEndings{"owski", "ewski", "iński", "ecki", "ak", "ek", "czyk", "ik",
                                                    "ała", "uch", "ański", "ycki", "owicz", "ewicz", "uś", "iak"};

// Changing the last letter is enough, as each ending listed differs from its feminine form only
// there: "Zawadzki" becomes "Zawadzka", while "Nowak" is returned unchanged.
std::string feminine(std::string_view surname) {
  std::string out(surname);
  for (std::string_view end : {"ski", "cki", "dzki"})
    if (out.ends_with(end)) {
      out.back() = 'a';
      break;
    }
  return out;
}

// Towns by their share of the orders: the big cities first, then smaller
// towns, each at a weight near its population.
struct City {
  std::string_view name;
  std::string_view postal;
  // Only the ratio to the other weights counts; they need not add up to any fixed sum.
  double weight;
};
// A town's index goes into its pickup point ids as two digits, so reordering the towns changes
// those ids, and a table of more than 100 would make them longer.
constexpr std::array<City, 48> kCities{{
    {"Warszawa", "00-950", 180}, {"Kraków", "30-001", 80}, {"Wrocław", "50-001", 67}, {"Łódź", "90-001", 66},
    {"Poznań", "60-001", 53}, {"Gdańsk", "80-001", 47}, {"Szczecin", "70-001", 39}, {"Bydgoszcz", "85-001", 33},
    {"Lublin", "20-001", 33}, {"Białystok", "15-001", 29}, {"Katowice", "40-001", 28}, {"Gdynia", "81-301", 24},
    {"Częstochowa", "42-200", 21}, {"Radom", "26-600", 20}, {"Rzeszów", "35-001", 20}, {"Toruń", "87-100", 19},
    {"Sosnowiec", "41-200", 19}, {"Kielce", "25-001", 18}, {"Gliwice", "44-100", 17}, {"Olsztyn", "10-001", 17},
    {"Zabrze", "41-800", 16}, {"Bielsko-Biała", "43-300", 17}, {"Bytom", "41-900", 16}, {"Zielona Góra", "65-001", 14},
    {"Rybnik", "44-200", 13}, {"Ruda Śląska", "41-700", 13}, {"Opole", "45-001", 12}, {"Tychy", "43-100", 12},
    {"Gorzów Wielkopolski", "66-400", 12}, {"Elbląg", "82-300", 11}, {"Płock", "09-400", 11}, {"Dąbrowa Górnicza", "41-300", 11},
    {"Wałbrzych", "58-300", 11}, {"Włocławek", "87-800", 10}, {"Tarnów", "33-100", 10}, {"Chorzów", "41-500", 10},
    {"Koszalin", "75-001", 10}, {"Kalisz", "62-800", 10}, {"Legnica", "59-220", 10}, {"Grudziądz", "86-300", 9},
    {"Słupsk", "76-200", 9}, {"Jaworzno", "43-600", 9}, {"Nowy Sącz", "33-300", 8}, {"Siedlce", "08-110", 8},
    {"Zakopane", "34-500", 3}, {"Łomża", "18-400", 6}, {"Ełk", "19-300", 6}, {"Żyrardów", "96-300", 4},
}};
constexpr std::array<std::string_view, 8> kStreets{"Marszałkowska", "Długa", "Ogrodowa", "Polna", "Leśna",
                                                   "Słoneczna", "Kościuszki", "Mickiewicza"};

// The pools of one generator run, built once.
struct Pools {
  std::vector<Offer> offers;
  // Empty until the constructor's body replaces it, as its weights depend on the finished offer
  // list. Calling pick before that would read the last element of an empty vector.
  Weighted offer{{}};
  Weighted woman = Weighted(by_rank(kWomen.size(), 0.9));
  Weighted man = Weighted(by_rank(kMen.size(), 0.9));
  Weighted common_surname = Weighted(by_rank(kSurnames.size(), 0.5));
  Weighted city{{}};

  // Takes the catalogue in table order, so offer indexes are the same for every seed; only the
  // popularity is shuffled. The price step follows the number of offers already added, modulo 5:
  // the first mug costs 4900, the second 5200, and the sixth 4900 again. Empty variants are
  // skipped before they can take an index.
  explicit Pools(std::mt19937& rng) {
    for (const auto& kind : kKinds)
      for (auto variant : kind.variants)
        if (!variant.empty())
          offers.push_back({fmt::format("{} {}", kind.name, variant),
                            kind.price_minor + static_cast<std::int64_t>(offers.size() % 5) * 300});
    // The best sellers are spread over the kinds, not the first kind's offers.
    std::vector<std::size_t> rank(offers.size());
    // Starts as the identity, so the shuffle yields a permutation and each offer gets exactly one
    // popularity rank.
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    std::shuffle(rank.begin(), rank.end(), rng);
    const auto popularity = by_rank(offers.size(), 1.0);
    std::vector<double> weights(offers.size());
    // Here rank[i] is the offer that holds place i. If rank[0] is 12, offer 12 gets weight 1 and
    // is the best seller.
    for (std::size_t i = 0; i < rank.size(); ++i) weights[rank[i]] = popularity[i];
    offer = Weighted(weights);
    std::vector<double> towns;
    for (const auto& c : kCities) towns.push_back(c.weight);
    city = Weighted(towns);
  }

  // The parameter hides the member of the same name, so inside this method the word means the
  // buyer's sex and not the picker of first names.
  std::string surname(std::mt19937& rng, bool woman) const {
    std::string name;
    // About a third of the buyers carry one of the common names; the rest a
    // rarer one of the long tail.
    if (rng() % 3 == 0) name = std::string(kSurnames[common_surname.pick(rng)]);
    else name = fmt::format("{}{}", kStems[rng() % kStems.size()], kEndings[rng() % kEndings.size()]);
    // Applied to both sources of names, so a stem with "owski" changes as well: "Bartowski"
    // becomes "Bartowska".
    return woman ? feminine(name) : name;
  }
};
// One way of delivery. Two rows share the code "inpost", so the code alone does not identify a
// row; name and required do.
struct Delivery {
  std::string_view code;
  std::string_view name;
  std::string_view required;
  std::int64_t cost_minor;
  // Whether the parcel goes to a pickup point; only then does the order get a point id and label.
  bool point;
};
// Rows are drawn with equal chance, unlike towns and names, so a third of the orders go to a
// pickup point on average. Repeating a row would raise its share.
constexpr std::array<Delivery, 6> kDeliveries{{
    {"inpost", "InPost Paczkomat 24/7", "inpost_paczkomat", 1299, true},
    {"inpost", "InPost Kurier", "inpost_kurier", 1599, false},
    {"dpd", "DPD Kurier", "dpd_classic", 1699, false},
    {"orlen", "Orlen Paczka", "orlen_paczka", 899, true},
    {"poczta-polska", "Pocztex Kurier 48", "poczta_polska", 1499, false},
    {"dhl", "DHL Parcel", "dhl_parcel", 1799, false},
}};

// Makes the name part of a mail address: "Łukasz" becomes "lukasz". Of the accented capitals only
// those in the table are folded; another one at the start of a new name, such as "Ć", would pass
// through as its UTF-8 bytes, so the table has to grow with the name lists.
std::string ascii_fold(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kMap[] = {
      {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
      {"Ł", 'l'}, {"Ś", 's'}, {"Ż", 'z'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool mapped = false;
    for (auto [from, to] : kMap) {
      // Polish letters take two bytes in UTF-8, so whole sequences are compared and skipped.
      // Moving on by one byte would leave half a letter in the result.
      if (text.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) {
      char c = text[i++];
      // Lowers ASCII letters by arithmetic, so the result does not depend on the locale.
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

}  // namespace

// The same arguments give the same orders as long as the standard library stays the same, since
// the results of its shuffle and its real distribution are not fixed by the standard. A count of
// zero gives an empty list. first_number is the number of the first order, and no draw depends on
// it.
std::vector<SyncedOrder> generate_demo_orders(std::uint32_t seed, std::size_t count, std::size_t first_number) {
  std::mt19937 rng(seed);
  // Building the pools uses up draws for the shuffle, so it has to come before the first order and
  // must not be repeated for each one.
  const Pools pools(rng);
  // Gives 0 to n - 1; n must not be zero.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<SyncedOrder> out;
  out.reserve(count);
  // 2026-12-16T00:00:00Z as seconds since the epoch, and 90 days before it.
  constexpr std::int64_t kEnd = 1797379200;
  constexpr std::int64_t kSpan = 90LL * 24 * 3600;
  for (std::size_t i = 0; i < count; ++i) {
    SyncedOrder o;
    // Number 1 gives "5a000001-9e37-4b9b-a63d-00009e3779b1" whatever the seed. The masks keep the
    // middle groups at their fixed widths when the products grow.
    const std::size_t number = first_number + i;
    // The platform's number depends on the order's number only, so that a
    // later batch can report the same order again.
    o.external_id = fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", 0x5a000000u + number, (number * 40503) & 0xffff,
                                (number * 2971) & 0xfff, (number * 1597) & 0xfff, number * 2654435761ULL % 0xffffffffffffULL);
    // Spreads the orders evenly over the span and adds up to an hour of jitter. With 89 orders the
    // step is 7776000 / 90 = 86400 seconds, one a day. Up to 2159 orders the step is at least an
    // hour, so times rise with the number; beyond that, neighbours can change places. Adding 1 to
    // both i and count keeps the division defined and leaves a gap at both ends.
    const std::int64_t at = kEnd - kSpan + static_cast<std::int64_t>(kSpan * (i + 1) / (count + 1)) +
                            static_cast<std::int64_t>(pick(3600));
    const std::time_t t = at;
    std::tm tm = {};
    // Breaks the time down in UTC, to match the "Z" in the text. Years count from 1900 and months
    // from 0, hence the additions in the format.
    gmtime_r(&t, &tm);
    o.ordered_at = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                               tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, pick(1000));
    const bool woman = pick(100) < 62;  // online buyers are more often women
    const std::string first(woman ? kWomen[pools.woman.pick(rng)] : kMen[pools.man.pick(rng)]);
    const std::string last = pools.surname(rng, woman);
    // Has to stay a reference into the table: the pickup point id below is worked out from its
    // address, which a copy would not share.
    const auto& city = kCities[pools.city.pick(rng)];
    const auto& delivery = kDeliveries[pick(kDeliveries.size())];
    o.customer_name = fmt::format("{} {}", first, last);
    o.customer_city = std::string(city.name);
    // The mail providers of Polish buyers, under the reserved .test domain.
    static constexpr std::array<std::string_view, 6> kMail{"gmail.test", "wp.test", "o2.test", "onet.test",
                                                           "interia.test", "allegromail.test"};
    // The number modulo 97 tells namesakes apart: order 102 of Anna Kowalska gives
    // "anna.kowalska5" before the at sign. Two namesakes can still share an address, so it is no
    // unique key.
    o.customer_email = fmt::format("{}.{}{}@{}", ascii_fold(first), ascii_fold(last), number % 97, kMail[pick(kMail.size())]);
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
      // The distance from the start of the table is the town's index: Kraków is 1, so a draw of 7
      // gives "POP0107M". The label below reads the id back, so the id has to be set first.
      o.pickup_point_id = fmt::format("POP{:02}{:02}M", static_cast<int>(&city - kCities.data()), pick(100));
      o.pickup_point_label = fmt::format("Paczkomat {} — {}", *o.pickup_point_id, city.name);
    }

    // Seven orders in ten have one line at once; the rest draw 1 to 4. That makes 77.5 percent
    // with a single line and 7.5 percent each with two, three or four.
    const std::size_t lines = 1 + (pick(10) < 7 ? 0 : pick(4));
    std::int64_t total = 0;
    for (std::size_t l = 0; l < lines; ++l) {
      // Lines are drawn independently, so one offer can appear twice in an order as two separate
      // items.
      const auto p = pools.offer.pick(rng);
      SyncedOrderItem item;
      // Offer id and SKU both come from the catalogue index, so they agree between orders and
      // seeds: index 1 is offer 17000007919 and "SKU-002".
      item.offer_id = std::to_string(17000000000 + p * 7919);
      item.offer_name = pools.offers[p].name;
      item.sku = fmt::format("SKU-{:03}", p + 1);
      // Four lines in five are for one piece, the rest for 2 to 4.
      item.quantity = pick(10) < 8 ? 1 : 2 + pick(3);
      item.unit_price_minor = pools.offers[p].price_minor;
      total += item.quantity * item.unit_price_minor;
      o.items.push_back(std::move(item));
    }
    // The amount includes delivery: two pieces at 4900 sent for 1299 make 11099.
    o.amount_minor = total + o.delivery_cost_minor;

    // Older orders are mostly shipped; the newest wait for payment or shipping.
    const double age = 1.0 - static_cast<double>(i) / static_cast<double>(count);
    // One roll decides through rising limits, so the order of the tests matters. Cancelled takes 3
    // percent at every age, and all other orders older than the newest tenth are shipped. Within
    // that tenth the split is 3 cancelled, 37 shipped, 45 to ship and 15 unpaid in a hundred. With
    // 100 orders, index 95 has age 0.05 and falls in it.
    const auto roll = pick(100);
    if (roll < 3) o.status = ShipmentStatus::Cancelled;
    else if (age > 0.1 || roll < 40) o.status = ShipmentStatus::Shipped;
    else if (roll < 85) o.status = ShipmentStatus::ToShip;
    else o.status = ShipmentStatus::Unpaid;
    // Drawn apart from the status, so cash on delivery can meet any of them. Such an order never
    // counts as paid here, even once shipped, and its payment status reads "cod" even when the
    // order is Unpaid.
    const bool cod = pick(10) == 0;
    o.has_payment = o.status != ShipmentStatus::Unpaid && !cod;
    o.payment_status = cod ? "cod" : (o.has_payment ? "paid" : "unpaid");
    o.payment_method = cod ? "CASH_ON_DELIVERY" : "ONLINE";
    // Only a paid order gets a payment time, an amount, a transaction id and a history entry, so
    // these agree with has_payment. Order 12 gets "TX0000000084". A cancelled order paid online
    // keeps them.
    if (o.has_payment) {
      o.paid_at = o.ordered_at;
      o.paid_amount_minor = o.amount_minor;
      o.transaction_id = fmt::format("TX{:010}", number * 7);
      o.history.push_back({o.ordered_at, "orderDetails.history.events.paid", std::string("Płatność online")});
    }
    // One order in five asks for an invoice, addressed to the delivery address, so this has to
    // follow the delivery fields.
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
