#pragma once
// The owner's next planned courier pickup.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::shipping {

struct CourierPickupRow {
  std::string date;
  std::optional<std::string> time_from;
  std::optional<std::string> time_to;
  std::string carrier;
  std::int64_t shipment_count = 0;
};

// The first pickup after the local date and time ("YYYY-MM-DD", "HH:MM"): a
// later day, or this day with a window that ends later (a pickup without a
// window counts as later all day).
Result<std::optional<CourierPickupRow>> query_next_courier_pickup(Connection& conn, std::int64_t owner,
                                                                  const std::string& date, const std::string& time);

}  // namespace vestrano::db::shipping
