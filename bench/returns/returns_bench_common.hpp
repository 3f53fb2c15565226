/*
 * Fills a database with generated returns that look the same on each run, and turns lists of call
 * times into single figures. seed_returns writes the orders first, then has generated_return make
 * the returns in batches, all drawing from one random engine with a fixed seed. The word lists are
 * shared with the benchmarks, which build searches and filters from them, so changing a word or
 * its place changes both the data and what is asked of it.
 */
#pragma once
// The generated returns of the returns benchmarks: `count` returns of one
// account with their orders, stored through the sync's own save (customers,
// cities, products and parcel numbers from small Polish vocabularies; every
// kind and four statuses in turn; reported over 28 days, so that many share a
// time), then ANALYZE; and per-call percentiles.
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/repository/returns/returns_sync.hpp"
#include "db/sqlite.hpp"

namespace vestrano::bench {

inline const char* const kReturnFirstNames[] = {"Anna", "Jan", "Ewa", "Piotr", "Łucja", "Marek", "Zofia", "Tomasz", "Oliwia", "Paweł"};
inline const char* const kReturnSurnames[] = {"Nowak", "Kowalski", "Wiśniewska", "Wójcik", "Kamińska", "Lewandowski", "Zieliński",
                                 "Szymańska", "Woźniak", "Dąbrowski", "Kozłowska", "Jankowski", "Mazur", "Krawczyk"};
inline const char* const kReturnCities[] = {"Kraków", "Łódź", "Gdańsk", "Poznań", "Wrocław", "Lublin", "Białystok", "Toruń"};
inline const char* const kReturnProducts[] = {"Kubek", "Talerz", "Miska", "Czajnik", "Garnek", "Patelnia", "Ręcznik", "Lampa",
                                 "Świeca", "Wazon", "Zegar", "Koszyk", "Półka", "Dzbanek", "Słoik", "Koc"};
inline const records::ReturnStatus kReturnStatuses[] = {records::ReturnStatus::Reported, records::ReturnStatus::Received,
                                           records::ReturnStatus::Approved, records::ReturnStatus::Completed};
// Has as many entries as kReturnStatuses, and both are indexed by the same i, so a status comes
// with one kind only: return 6 gives 6 % 4 = 2, Undelivered and Approved. A filter on Reported
// with Complaint would match no generated return.
inline const records::ReturnKind kReturnKinds[] = {records::ReturnKind::Withdrawal, records::ReturnKind::Complaint,
                                      records::ReturnKind::Undelivered, records::ReturnKind::Exchange};

template <typename List>
auto pick_one(std::mt19937& rng, const List& list) {
  // The engine's numbers are unsigned, so the remainder is a valid index; an empty list would
  // divide by zero.
  return list[rng() % std::size(list)];
}

inline db::returns::SyncedReturn generated_return(int i, std::mt19937& rng, std::int64_t account,
                                                  const ShipmentChannel& channel) {
  records::ReturnDetails d;
  // A 6 and 23 digits padded with zeros, so the numbers share a long prefix and differ only near
  // the end. The page search benchmark rebuilds some of them from the same formula, and the two
  // must stay alike for its searches to hit.
  d.parcels = {{fmt::format("6{:023}", 1000000 + i), "INPOST"}};
  d.type = kReturnKinds[i % std::size(kReturnKinds)];
  d.customerName = fmt::format("{} {}", pick_one(rng, kReturnFirstNames), pick_one(rng, kReturnSurnames));
  d.channel = channel;
  const int lines = 1 + static_cast<int>(rng() % 3);
  // Item ids restart at i0 in each return, so they are unique only within it. Product numbers run
  // from 100 to 999, so "Kubek 1" begins a hundred possible names.
  for (int n = 0; n < lines; ++n)
    d.items.push_back({fmt::format("i{}", n), fmt::format("{} {}", pick_one(rng, kReturnProducts), rng() % 900 + 100),
                       fmt::format("SKU-{:05}", rng() % 20000), std::nullopt,
                       Money{static_cast<std::int64_t>(2500 + rng() % 10000), "PLN"},
                       static_cast<std::int64_t>(1 + rng() % 2), std::nullopt, {}, std::nullopt});
  d.delivery = Money{1299, "PLN"};
  d.status = kReturnStatuses[i % std::size(kReturnStatuses)];
  std::vector<std::pair<std::string, std::string>> sources;
  for (const auto& item : d.items) sources.emplace_back(item.id, fmt::format("{}", 17000000000LL + rng() % 5000));
  // Days stay within 1 to 28, so returns i and i + 28 carry the same time; with 50,000 returns
  // roughly 1,786 fall on each. "Z-" with i must match the external_id that seed_returns gives its
  // orders.
  return {fmt::format("R-{:06}", i), fmt::format("2026-11-{:02}T10:00:00Z", 1 + i % 28), pick_one(rng, kReturnCities), d,
          std::move(sources), {}, fmt::format("Z-{}", i), fmt::format("fp-{}", i), account};
}

// Owner 1's `count` returns of `account` and their orders.
inline void seed_returns(db::Connection& conn, std::int64_t account, const ShipmentChannel& channel, int count) {
  constexpr int kBatch = 500;
  // One engine serves all batches, so a return depends on the draws before it, not on kBatch, and
  // a smaller count yields the first part of a larger set.
  std::mt19937 rng(20261218);
  (void)conn.execute_batch("BEGIN");
  for (int i = 0; i < count; ++i)
    (void)conn.execute("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name,"
                       " customer_name, customer_city, amount_minor) VALUES (1, ?1, ?2,"
                       " '2026-11-01T10:00:00.000Z', 'shipped', 'InPost', 'Anna', 'Kraków', 100)",
                       {account, fmt::format("Z-{}", i)}, db::Caching::Cached);
  (void)conn.execute_batch("COMMIT");
  for (int start = 0; start < count; start += kBatch) {
    std::vector<db::returns::SyncedReturn> batch;
    // The last batch may be shorter: a count of 1,200 gives 500, 500 and 200.
    for (int i = start; i < std::min(count, start + kBatch); ++i) batch.push_back(generated_return(i, rng, account, channel));
    auto saved = db::returns::upsert_synced_return(conn, 1, batch, {}, {});
    // A partly stored batch stops the seeding as well, so that no benchmark times a list shorter
    // than it claims.
    if (!saved || saved->added != batch.size()) {
      throw std::runtime_error(saved ? "seeding the returns saved fewer returns than given"
                                     : "seeding the returns failed: " + saved.error().full_text());
    }
  }
  (void)conn.execute("ANALYZE");
}

// The value below which `share` of the calls fall (nearest rank).
inline double returns_percentile(std::vector<double> times, double share) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  // With 40 times, a share of 0.5 picks index 20; a share of 1.0 gives 40, which the limit brings
  // back to 39, the slowest call.
  return times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
}

}  // namespace vestrano::bench
