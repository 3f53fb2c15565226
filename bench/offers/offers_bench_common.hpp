#pragma once
// The generated offers of the offers benchmarks: titles of two words from a
// small kitchen vocabulary and a number, statuses mostly active.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/repository/offers/offers_sync.hpp"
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

}  // namespace vestrano::bench
