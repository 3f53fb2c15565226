#pragma once
// The generated offers of the offers benchmarks: titles of two words from a
// small kitchen vocabulary and a number, statuses mostly active; and the
// searches of the search cases.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "records/offer_list.hpp"
#include "db/sqlite.hpp"

namespace vestrano::bench {

inline constexpr const char* kWords[] = {"kubek", "talerz", "łyżka", "miska", "dzbanek", "szklanka", "patelnia",
                                         "garnek", "widelec", "nóż",   "deska", "czajnik", "sitko",     "tarka"};
inline constexpr db::OfferStatus kStatuses[] = {db::OfferStatus::Active,  db::OfferStatus::Active,
                                                db::OfferStatus::Active,  db::OfferStatus::SoldOut,
                                                db::OfferStatus::Ended,   db::OfferStatus::Draft,
                                                db::OfferStatus::OnHold};

inline std::vector<db::offers::SyncedOffer> generate(std::mt19937& rng, std::size_t count, std::size_t first) {
  std::vector<db::offers::SyncedOffer> out;
  for (std::size_t i = 0; i < count; ++i) {
    db::offers::SyncedOffer o;
    o.external_id = std::to_string(10000000 + first + i);
    o.title = fmt::format("{} {} {}", kWords[rng() % std::size(kWords)], kWords[rng() % std::size(kWords)], rng() % 1000);
    o.sku = fmt::format("SKU-{}", rng() % 100000);
    o.price_minor = static_cast<std::int64_t>(rng() % 100000);
    o.quantity = static_cast<std::int64_t>(rng() % 50);
    o.status = kStatuses[rng() % std::size(kStatuses)];
    o.details = fmt::format(R"({{"name":"{}"}})", o.title);
    out.push_back(std::move(o));
  }
  return out;
}

// `count` offers, 10,000 to an account in turn, then ANALYZE.
inline void seed_offers(db::Connection& c, const std::vector<std::int64_t>& accounts, std::size_t count) {
  std::mt19937 rng(42);
  for (std::size_t done = 0; done < count; done += 10000) {
    auto batch = generate(rng, std::min<std::size_t>(10000, count - done), done);
    (void)db::offers::save_synced_offers(c, 1, accounts[(done / 10000) % accounts.size()], batch);
  }
  (void)c.execute("ANALYZE");
}

// Search words and prefixes that rotate over more texts than any cache holds:
// two words (a prefix and a word), one word, a prefix as typed first, a word
// with a number; every status tab and sort in turn, shuffled.
inline std::vector<records::GetOffersParams> search_rotation() {
  std::vector<records::GetOffersParams> rotation;
  std::size_t n = 0;
  auto add = [&](std::string text) {
    records::GetOffersParams p;
    p.pageSize = 50;
    p.search = std::move(text);
    p.status = json::enum_values<records::OfferStatusFilter>()[n % 8];
    auto dir = n % 2 ? SortFilterStatus::Up : SortFilterStatus::Down;
    if (n % 4 == 1) p.tableFilters.price = dir;
    if (n % 4 == 2) p.tableFilters.quantity = dir;
    if (n % 4 == 3) p.tableFilters.updatedAt = dir;
    ++n;
    rotation.push_back(std::move(p));
  };
  for (const char* a : kWords) {
    for (const char* b : kWords) add(fmt::format("{} {}", std::string_view(a).substr(0, 3), b));
    add(a);
    add(std::string(std::string_view(a).substr(0, 2)));
    add(fmt::format("{} {}", a, n % 1000));
  }
  std::shuffle(rotation.begin(), rotation.end(), std::mt19937(3));
  return rotation;
}

// The value below which `share` of the calls fall (nearest rank).
inline double call_percentile(std::vector<double> times, double share) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
}

}  // namespace vestrano::bench
