#pragma once
// The owner's setting `orders_sync_interval` in owner_settings: "0" (off),
// "5", "10" or "15" minutes; no row means 10.
#include <cstdint>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::settings {

enum class OrdersSyncInterval : std::uint8_t { Off, Minutes5, Minutes10, Minutes15 };

std::uint32_t interval_minutes(OrdersSyncInterval interval);
// 0, 5, 10 or 15; another number is "Nieobsługiwany interwał synchronizacji
// zamówień: " and the number.
Result<OrdersSyncInterval> interval_from_minutes(std::int64_t minutes);

Result<OrdersSyncInterval> load_orders_sync_interval(Connection& conn, std::int64_t owner);
Status save_orders_sync_interval(Connection& conn, std::int64_t owner, OrdersSyncInterval interval);

}  // namespace vestrano::db::settings
