// The best-selling offers of a range, and its orders by country and Polish
// voivodeship.
#include <algorithm>
#include <map>
#include <tuple>

#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "db/repository/dashboard/query_support.hpp"

namespace vestrano::db::dashboard {

namespace {
using detail::for_each_row;
using records::Voivodeship;

struct OfferSales {
  std::string platform;
  std::string account;
  std::string external_id;
  std::string title;
  std::optional<std::string> image_url;
  std::int64_t account_id = 0;
  std::int64_t units = 0;
  std::int64_t orders = 0;
  CurrencyTotals revenue;
};

struct RegionData {
  std::int64_t orders = 0;
  CurrencyTotals revenue;
};

// Three-digit prefixes whose voivodeship differs from their two-digit range.
struct PrefixException {
  int from;
  int to;
  Voivodeship voivodeship;
};
constexpr PrefixException kExceptions[] = {
    {85, 85, Voivodeship::Lubelskie},
    {193, 195, Voivodeship::WarminskoMazurskie},
    {823, 823, Voivodeship::WarminskoMazurskie},
    {260, 262, Voivodeship::Swietokrzyskie},
    {263, 263, Voivodeship::Lodzkie},
    {264, 269, Voivodeship::Mazowieckie},
    {271, 271, Voivodeship::Mazowieckie},
    {273, 273, Voivodeship::Mazowieckie},
    {963, 963, Voivodeship::Mazowieckie},
    {965, 965, Voivodeship::Mazowieckie},
    {343, 343, Voivodeship::Slaskie},
    {474, 474, Voivodeship::Slaskie},
    {383, 383, Voivodeship::Malopolskie},
    {672, 672, Voivodeship::Dolnoslaskie},
    {760, 761, Voivodeship::Zachodniopomorskie},
    {762, 762, Voivodeship::Pomorskie},
    {771, 773, Voivodeship::Pomorskie},
    {896, 896, Voivodeship::Pomorskie},
    {774, 774, Voivodeship::Wielkopolskie},
    {893, 893, Voivodeship::Wielkopolskie},
};

// Two-digit ranges; 79 has no voivodeship.
constexpr PrefixException kRanges[] = {
    {0, 9, Voivodeship::Mazowieckie},         {10, 14, Voivodeship::WarminskoMazurskie},
    {15, 19, Voivodeship::Podlaskie},         {20, 24, Voivodeship::Lubelskie},
    {25, 29, Voivodeship::Swietokrzyskie},    {30, 34, Voivodeship::Malopolskie},
    {35, 39, Voivodeship::Podkarpackie},      {40, 44, Voivodeship::Slaskie},
    {45, 49, Voivodeship::Opolskie},          {50, 59, Voivodeship::Dolnoslaskie},
    {60, 64, Voivodeship::Wielkopolskie},     {65, 69, Voivodeship::Lubuskie},
    {70, 76, Voivodeship::Zachodniopomorskie}, {77, 77, Voivodeship::Pomorskie},
    {78, 78, Voivodeship::Zachodniopomorskie}, {80, 84, Voivodeship::Pomorskie},
    {85, 89, Voivodeship::KujawskoPomorskie}, {90, 99, Voivodeship::Lodzkie},
};

std::optional<Voivodeship> find_in(std::span<const PrefixException> table, int value) {
  for (const auto& e : table)
    if (value >= e.from && value <= e.to) return e.voivodeship;
  return std::nullopt;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::optional<Voivodeship> voivodeship_of_postal_prefix(std::string_view digits) {
  if (digits.size() < 2 || digits.size() > 3) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  int two = (digits[0] - '0') * 10 + (digits[1] - '0');
  if (digits.size() == 3) {
    if (auto v = find_in(kExceptions, two * 10 + (digits[2] - '0'))) return v;
  }
  return find_in(kRanges, two);
}

Result<records::DashboardTopOffers> query_dashboard_top_offers(Connection& conn, std::int64_t owner,
                                                               const records::DashboardTopOffersParams& params) {
  const auto& range_params = *params.range;
  auto span = detail::span_setup(conn, range_params.from, range_params.to,
                                 params.limit >= 1 && params.limit <= 50 && is_dashboard_currency(range_params.currency),
                                 "parametry najlepszych ofert");
  if (!span) return fail(std::move(span.error()));
  const std::string& currency = range_params.currency;
  const auto& range = span->range;
  const auto& rates = span->rates;
  const std::string &start = span->start, &stop = span->end;

  std::map<std::pair<std::int64_t, std::string>, OfferSales> merged;
  auto sales = for_each_row(
      conn,
      "SELECT o.account_id, a.platform, a.account, i.offer_id, o.currency, SUM(i.quantity), COUNT(DISTINCT o.id), "
      "SUM(i.quantity * i.unit_price_minor), MAX(i.offer_name), MAX(i.img_url) "
      "FROM orders o INDEXED BY idx_orders_date "
      "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
      "JOIN order_items i ON i.order_id = o.id "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 AND o.status <> 'cancelled' "
      "GROUP BY o.account_id, i.offer_id, o.currency",
      {owner, start, stop}, "sprzedaż ofert", [&](const Row& r) -> Status {
        std::int64_t account_id = 0, units = 0, orders = 0, value = 0;
        std::string platform, account, offer_id, code, name;
        std::optional<std::string> image;
        if (auto ok = read_columns(r, account_id, platform, account, offer_id, code, units, orders, value, name, image); !ok)
          return ok;
        auto [it, added] = merged.try_emplace({account_id, offer_id});
        auto& entry = it->second;
        if (added) {
          entry.platform = platform;
          entry.account = account;
          entry.external_id = offer_id;
          entry.account_id = account_id;
        }
        entry.units += units;
        entry.orders += orders;
        add_currency_amount(entry.revenue, code, value);
        if (name > entry.title) entry.title = name;
        if (image && (!entry.image_url || *image > *entry.image_url)) entry.image_url = image;
        return {};
      });
  if (!sales) return fail(std::move(sales.error()));

  struct Ranked {
    OfferSales* sales;
    std::int64_t converted;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(merged.size());
  for (auto& [key, entry] : merged)
    ranked.push_back({&entry, sum_in_currency(entry.revenue, currency, rates).amount});
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return std::tuple(-a.sales->units, -a.converted, std::string_view(a.sales->external_id), a.sales->account_id) <
           std::tuple(-b.sales->units, -b.converted, std::string_view(b.sales->external_id), b.sales->account_id);
  });
  if (ranked.size() > params.limit) ranked.resize(params.limit);

  MissingRates missing;
  records::DashboardTopOffers out;
  out.currency = currency;
  out.from = format_date(range.from);
  out.to = format_date(range.to);
  for (const auto& r : ranked) {
    auto& entry = *r.sales;
    records::TopOffer offer;
    offer.revenue = {sum_into(entry.revenue, currency, rates, missing), currency};
    std::optional<std::string> thumbnail;
    auto local = for_each_row(
        conn,
        "SELECT id, thumbnail_url FROM offers WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3 "
        "AND job_id IS NULL LIMIT 1",
        {owner, entry.account_id, entry.external_id}, "oferta lokalna dla pozycji zamówienia",
        [&](const Row& row) -> Status {
          std::int64_t id = 0;
          if (auto ok = read_columns(row, id, thumbnail); !ok) return ok;
          offer.offerId = id;
          return {};
        });
    if (!local) return fail(std::move(local.error()));
    if (entry.image_url) {
      if (!entry.image_url->empty()) offer.imageUrl = entry.image_url;
    } else if (thumbnail && !thumbnail->empty()) {
      offer.imageUrl = thumbnail;
    }
    offer.externalId = entry.external_id;
    offer.title = entry.title;
    offer.platform = entry.platform;
    offer.account = entry.account;
    offer.quantity = entry.units;
    offer.orders = entry.orders;
    out.offers.push_back(std::move(offer));
  }
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

Result<records::DashboardRegions> query_dashboard_regions(Connection& conn, std::int64_t owner,
                                                          const records::DashboardRangeParams& params) {
  auto span = detail::span_setup(conn, params.from, params.to, is_dashboard_currency(params.currency),
                                 "zakres dashboardu");
  if (!span) return fail(std::move(span.error()));
  const std::string& currency = params.currency;
  const auto& range = span->range;
  const auto& rates = span->rates;
  const std::string &start = span->start, &stop = span->end;

  records::DashboardRegions out;
  std::map<std::string, RegionData> countries;
  std::array<RegionData, records::kVoivodeshipCount> voivodeships{};
  auto places = for_each_row(
      conn,
      "SELECT upper(trim(d.delivery_country)) AS country, "
      "CASE WHEN upper(trim(d.delivery_country)) = 'PL' "
      "THEN substr(replace(replace(trim(d.delivery_postal_code), '-', ''), ' ', ''), 1, 3) END AS prefix, "
      "o.currency, COUNT(*), COALESCE(SUM(o.amount_minor), 0) "
      "FROM orders o LEFT JOIN order_details d ON d.order_id = o.id AND d.owner_id = o.owner_id "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 AND o.status <> 'cancelled' "
      "GROUP BY country, prefix, o.currency",
      {owner, start, stop}, "zamówienia według regionów", [&](const Row& r) -> Status {
        std::optional<std::string> country, prefix;
        std::string code;
        std::int64_t count = 0, sum = 0;
        if (auto ok = read_columns(r, country, prefix, code, count, sum); !ok) return ok;
        if (!country || country->size() != 2 || !ascii_letter((*country)[0]) || !ascii_letter((*country)[1])) {
          out.withoutAddress += count;
          return {};
        }
        if (*country == "PL") {
          auto v = prefix ? voivodeship_of_postal_prefix(*prefix) : std::nullopt;
          if (!v) {
            out.unknownPostalCode += count;
          } else {
            auto& entry = voivodeships[static_cast<std::size_t>(*v)];
            entry.orders += count;
            add_currency_amount(entry.revenue, code, sum);
          }
        }
        auto& entry = countries[*country];
        entry.orders += count;
        add_currency_amount(entry.revenue, code, sum);
        return {};
      });
  if (!places) return fail(std::move(places.error()));

  MissingRates missing;
  out.currency = currency;
  out.from = format_date(range.from);
  out.to = format_date(range.to);
  for (const auto& [country, data] : countries)
    out.countries.push_back({country, data.orders, {sum_into(data.revenue, currency, rates, missing), currency}});
  std::stable_sort(out.countries.begin(), out.countries.end(), [](const auto& a, const auto& b) {
    if (a.orders != b.orders) return a.orders > b.orders;
    return a.revenue.amountMinor > b.revenue.amountMinor;
  });
  for (std::size_t i = 0; i < voivodeships.size(); ++i) {
    const auto& data = voivodeships[i];
    out.voivodeships.push_back({static_cast<Voivodeship>(i), data.orders,
                                {sum_into(data.revenue, currency, rates, missing), currency}});
  }
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

}  // namespace vestrano::db::dashboard
