#pragma once
// Realistic synchronised orders of a Polish seller, from a seeded generator:
// the data of the orders tests and benchmarks. The same seed gives the same
// orders.
#include <cstdint>
#include <string>
#include <vector>

#include "db/repository/orders/orders_sync.hpp"

namespace vestrano::fakes {

// `count` orders numbered from `first_number`, placed over the 90 days before
// 2026-12-16, newest last.
std::vector<db::orders::SyncedOrder> generate_demo_orders(std::uint32_t seed, std::size_t count,
                                                          std::size_t first_number = 1);

}  // namespace vestrano::fakes
