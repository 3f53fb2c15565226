#include "db/repository/shipping/next_courier_pickup.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db::shipping {

Result<std::optional<CourierPickupRow>> query_next_courier_pickup(Connection& conn, std::int64_t owner,
                                                                  const std::string& date, const std::string& time) {
  auto row = query_optional_row(
      conn,
      "SELECT pickup_date, time_from, time_to, carrier, shipment_count FROM courier_pickups "
      "WHERE owner_id = ?1 AND (pickup_date > ?2 OR (pickup_date = ?2 AND coalesce(time_to, time_from, '99:99') > ?3)) "
      "ORDER BY pickup_date, time_from, id LIMIT 1",
      {owner, date, time},
      [](const Row& r) -> Result<CourierPickupRow> {
        CourierPickupRow out;
        auto d = r.column_text(0);
        auto from = r.column_optional_text(1);
        auto to = r.column_optional_text(2);
        auto carrier = r.column_text(3);
        auto count = r.column_i64(4);
        if (!d) return fail(std::move(d.error()));
        if (!from) return fail(std::move(from.error()));
        if (!to) return fail(std::move(to.error()));
        if (!carrier) return fail(std::move(carrier.error()));
        if (!count) return fail(std::move(count.error()));
        return CourierPickupRow{std::move(*d), std::move(*from), std::move(*to), std::move(*carrier), *count};
      },
      Caching::Cached);
  if (!row) return fail(std::move(row.error()).context("najbliższy odbiór kuriera", TextOrigin::Fixed));
  return std::move(*row);
}

}  // namespace vestrano::db::shipping
