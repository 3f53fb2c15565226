// The best-selling offers of a range, and its orders by country and Polish
// voivodeship.
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "core/json/json.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "db/repository/dashboard/query_support.hpp"

namespace vestrano::db::dashboard {

namespace {
using detail::for_each_row;
using records::Voivodeship;

// The running totals of one offer on one account. The title and image stay empty during the merge
// and are filled only for offers that survive the ranking.
struct OfferSales {
  std::string platform;
  std::string account;
  std::string external_id;
  std::string title;
  // Unset means that no line had an image; an empty text means that a line had one stored as
  // empty. The choice of the result's image depends on this difference.
  std::optional<std::string> image_url;
  std::int64_t account_id = 0;
  std::int64_t units = 0;
  std::int64_t orders = 0;
  CurrencyTotals revenue;
};

// Used for both a country and a voivodeship, with the revenue kept per currency until the final
// conversion.
struct RegionData {
  std::int64_t orders = 0;
  CurrencyTotals revenue;
};

// Three-digit prefixes whose voivodeship differs from their two-digit range.
struct PrefixException {
  // Both ends are inclusive. The same type holds three-digit values in kExceptions and two-digit
  // values in kRanges.
  int from;
  int to;
  Voivodeship voivodeship;
};
// Prefixes are compared as numbers, so 85 here is the prefix "085" and has nothing to do with the
// two-digit 85 of kRanges.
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

// Returns the first match. The entries within each table do not overlap, so their order does not
// matter; a new entry that overlaps another would make it matter.
std::optional<Voivodeship> find_in(std::span<const PrefixException> table, int value) {
  for (const auto& e : table)
    if (value >= e.from && value <= e.to) return e.voivodeship;
  return std::nullopt;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

// Accepts two or three ASCII digits and tries the exceptions before the wider range: "823" is
// WarminskoMazurskie by exception, while "826" falls back to 82 and gives Pomorskie. "79" and
// "791" give none.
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

// Works in four passes: merge the order lines per account and offer, rank and cut to the limit,
// read names and images for the kept offers only, then look up each one's local offer. Revenue
// stays in its original currencies until the ranking.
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

  // The lines of the span's sales are merged here, an order at a time as the
  // date index gives them: grouping them in SQL sorted every line of the span
  // and read each line's row for its name and image, which only the kept
  // offers need (read after the ranking, below).
  struct AccountName {
    std::string platform, account;
  };
  // Loaded once before the merge, so that each line finds its platform and account name by a map
  // lookup instead of a join.
  auto listed = detail::owner_accounts<AccountName>(conn, owner, "sprzedaż ofert",
                                                    [](std::string platform, std::string account) {
                                                      return AccountName{std::move(platform), std::move(account)};
                                                    });
  if (!listed) return fail(std::move(listed.error()));
  const auto& accounts = *listed;

  // An entry while the lines are merged: its currencies' item values (few,
  // looked up along the list) and the ids of its lines.
  struct Merging {
    OfferSales sales;
    // The starting value never decides anything, because the first line of an entry is counted
    // through `added`.
    std::int64_t last_order = 0;
    std::vector<std::pair<std::string, std::int64_t>> value;
    std::vector<std::int64_t> lines;
  };
  // The pointers taken below into these entries stay valid because nothing is inserted after the
  // merge, and the map's elements do not move.
  std::unordered_map<std::pair<std::int64_t, std::string>, Merging, detail::AccountOfferHash> merging;
  // Shared by all rows and overwritten by each; try_emplace copies it only when the pair is new.
  std::pair<std::int64_t, std::string> key;
  auto sales = for_each_row(
      conn,
      // CROSS JOIN keeps the orders outside: the lines of one order come
      // together, so that an order is counted once per offer.
      "SELECT o.id, o.account_id, o.currency, i.offer_id, i.quantity, i.unit_price_minor, i.id "
      "FROM orders o INDEXED BY idx_orders_date CROSS JOIN order_items i ON i.order_id = o.id "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 AND o.status <> 'cancelled'",
      {owner, start, stop}, "sprzedaż ofert", [&](const Row& r) -> Status {
        std::int64_t order_id = 0, quantity = 0, unit_price = 0, line_id = 0;
        std::string code;
        // The targets follow the column order of the SELECT, with the account and offer ids read
        // straight into the key.
        if (auto ok = read_columns(r, order_id, key.first, code, key.second, quantity, unit_price, line_id); !ok)
          return ok;
        auto account = accounts.find(key.first);
        // Lines of an account outside the owner's list are skipped without an error.
        if (account == accounts.end()) return {};
        auto [it, added] = merging.try_emplace(key);
        auto& state = it->second;
        auto& entry = state.sales;
        if (added) {
          entry.platform = account->second.platform;
          entry.account = account->second.account;
          entry.external_id = key.second;
          entry.account_id = key.first;
        }
        // Comparing with the last order alone is enough only while an order's lines arrive
        // together. Two lines of order 7 count once, but the sequence 7, 8, 7 would count three
        // orders.
        if (added || state.last_order != order_id) ++entry.orders;
        state.last_order = order_id;
        state.lines.push_back(line_id);
        auto value = std::find_if(state.value.begin(), state.value.end(), [&](const auto& v) { return v.first == code; });
        // The code is moved only after the search has failed, so the comparison above still sees
        // it whole.
        if (value == state.value.end()) value = state.value.insert(state.value.end(), {std::move(code), 0});
        std::int64_t line = 0;
        // An overflow in units or item value fails the whole query here, unlike the later currency
        // sums, which stop at the 64-bit limit.
        if (__builtin_add_overflow(entry.units, quantity, &entry.units) ||
            __builtin_mul_overflow(quantity, unit_price, &line) ||
            __builtin_add_overflow(value->second, line, &value->second))
          return fail(AppError::fixed("integer overflow"));
        return {};
      });
  if (!sales) return fail(std::move(sales.error()));
  // The entries in (account, offer) order, as the ranking's ties have them.
  std::vector<Merging*> merged;
  merged.reserve(merging.size());
  // The hash map has no useful order, so the entries are collected as pointers and sorted below.
  for (auto& [k, state] : merging) {
    for (const auto& [code, value] : state.value) add_currency_amount(state.sales.revenue, code, value);
    merged.push_back(&state);
  }
  std::sort(merged.begin(), merged.end(), [](const Merging* a, const Merging* b) {
    return std::tie(a->sales.account_id, a->sales.external_id) < std::tie(b->sales.account_id, b->sales.external_id);
  });

  struct Ranked {
    OfferSales* sales;
    std::int64_t converted;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(merged.size());
  // This sum serves the ranking only. Revenue without a rate counts as nothing in it, and its
  // missing codes are dropped, so that the result names only those of the kept offers.
  for (auto* state : merged) ranked.push_back({&state->sales, sum_in_currency(state->sales.revenue, currency, rates).amount});
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // Negated values sort descending: 5 units worth 900 come before 5 units worth 700, and both
    // before 4 units. Equal offers go by external id, then by account id, which makes the order
    // complete.
    return std::tuple(-a.sales->units, -a.converted, std::string_view(a.sales->external_id), a.sales->account_id) <
           std::tuple(-b.sales->units, -b.converted, std::string_view(b.sales->external_id), b.sales->account_id);
  });
  if (ranked.size() > params.limit) ranked.resize(params.limit);

  // The kept offers' greatest item name and image of the span, from the
  // rows of their lines alone.
  std::map<std::int64_t, OfferSales*> line_offer;
  for (const auto& r : ranked) {
    // The lookup cannot miss, since each ranked entry was taken from this map.
    const auto& state = merging.at({r.sales->account_id, r.sales->external_id});
    // Points every line of a kept offer back to its entry, so that the next statement can assign
    // names by line id alone.
    for (auto id : state.lines) line_offer.emplace(id, r.sales);
  }
  // With no sales in the span there are no ids, and the statement is not run.
  if (!line_offer.empty()) {
    std::vector<std::int64_t> ids;
    ids.reserve(line_offer.size());
    for (const auto& [id, entry] : line_offer) ids.push_back(id);
    // All ids travel as one JSON array in a single parameter, so the statement's text is the same
    // for any number of lines.
    const std::string kept_ids = json::write_text(ids);
    auto names = for_each_row(
        conn, "SELECT id, offer_name, img_url FROM order_items WHERE id IN (SELECT value FROM json_each(?1))",
        {std::string_view(kept_ids)}, "sprzedaż ofert", [&](const Row& r) -> Status {
          std::int64_t id = 0;
          std::string name;
          std::optional<std::string> image;
          if (auto ok = read_columns(r, id, name, image); !ok) return ok;
          auto it = line_offer.find(id);
          if (it == line_offer.end()) return {};
          auto& entry = *it->second;
          // Keeping the greatest name makes the title independent of the order in which the rows
          // arrive.
          if (name > entry.title) entry.title = std::move(name);
          // A null image is passed over, but an empty one is kept when nothing greater is found.
          if (image && (!entry.image_url || *image > *entry.image_url)) entry.image_url = std::move(image);
          return {};
        });
    if (!names) return fail(std::move(names.error()));
  }

  MissingRates missing;
  records::DashboardTopOffers out;
  out.currency = currency;
  out.from = format_date(range.from);
  out.to = format_date(range.to);
  for (const auto& r : ranked) {
    auto& entry = *r.sales;
    records::TopOffer offer;
    // Sums again, this time collecting the missing codes; the amount equals the one used in the
    // ranking.
    offer.revenue = {sum_into(entry.revenue, currency, rates, missing), currency};
    std::optional<std::string> thumbnail;
    // Runs once per kept offer, so at most 50 times. When no row matches, offerId and the
    // thumbnail stay unset and the offer is still listed.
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
    // The image from the order lines wins. If the lines had only empty images, none is shown and
    // the local thumbnail is not used; the thumbnail serves only when no line had an image.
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

// Groups the orders in SQL by country, Polish postal prefix and currency, then adds each group to
// its country and, for Poland, to a voivodeship.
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
  // Indexed by the enum's value, which the output loop casts back from the index.
  std::array<RegionData, records::kVoivodeshipCount> voivodeships{};
  // The left join keeps orders without details; their country is null and they count as
  // withoutAddress. The prefix is set for Poland alone, so other countries are not split by postal
  // code. A code " 00-950 " is reduced to "00950", then "009", which maps to Mazowieckie.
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
        // Anything but two ASCII letters counts as no address. Such orders appear in that count
        // alone, and their revenue is not part of any region.
        if (!country || country->size() != 2 || !ascii_letter((*country)[0]) || !ascii_letter((*country)[1])) {
          out.withoutAddress += count;
          return {};
        }
        if (*country == "PL") {
          auto v = prefix ? voivodeship_of_postal_prefix(*prefix) : std::nullopt;
          // A Polish order with an unusable code still reaches the PL country entry below, so the
          // voivodeships' orders plus unknownPostalCode equal the orders of PL.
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
  // Countries enter in code order from the map, and the stable sort keeps that order where both
  // orders and revenue are equal.
  std::stable_sort(out.countries.begin(), out.countries.end(), [](const auto& a, const auto& b) {
    if (a.orders != b.orders) return a.orders > b.orders;
    return a.revenue.amountMinor > b.revenue.amountMinor;
  });
  // Every voivodeship is listed in enum order, including those without orders, which get zero
  // amounts.
  for (std::size_t i = 0; i < voivodeships.size(); ++i) {
    const auto& data = voivodeships[i];
    out.voivodeships.push_back({static_cast<Voivodeship>(i), data.orders,
                                {sum_into(data.revenue, currency, rates, missing), currency}});
  }
  // Countries and voivodeships convert the same Polish revenue twice, but the set holds each
  // missing code once.
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

}  // namespace vestrano::db::dashboard
