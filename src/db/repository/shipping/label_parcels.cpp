#include "db/repository/shipping/label_parcels.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db::shipping {

Result<bool> parcel_of_owner_exists(Connection& conn, std::int64_t owner, std::int64_t parcel_id) {
  auto exists = query_one_row(conn,
                              "SELECT EXISTS (SELECT 1 FROM shipment_parcels p JOIN shipments s "
                              "ON s.id = p.shipment_id AND s.owner_id = ?1 WHERE p.id = ?2)",
                              {owner, parcel_id}, [](const Row& r) { return r.column_bool(0); });
  if (!exists) return fail(std::move(exists.error()).context("odczyt paczki", TextOrigin::Fixed));
  return *exists;
}

Result<std::vector<std::int64_t>> list_shipment_parcel_ids(Connection& conn, std::int64_t owner,
                                                           std::int64_t shipment_id) {
  auto ids = query_row_list(conn,
                            "SELECT p.id FROM shipment_parcels p JOIN shipments s "
                            "ON s.id = p.shipment_id AND s.owner_id = ?1 WHERE s.id = ?2 ORDER BY p.position",
                            {owner, shipment_id}, [](const Row& r) { return r.column_i64(0); });
  if (!ids) return fail(std::move(ids.error()).context("odczyt paczek przesyłki", TextOrigin::Fixed));
  return std::move(*ids);
}

}  // namespace vestrano::db::shipping
