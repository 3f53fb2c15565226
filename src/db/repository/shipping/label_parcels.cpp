#include "db/repository/shipping/label_parcels.hpp"

#include <nlohmann/json.hpp>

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

Result<std::vector<ParcelLabelSource>> list_parcel_label_sources(Connection& conn, std::int64_t owner,
                                                                 const std::vector<std::int64_t>& parcel_ids) {
  // The ids travel as one JSON list, read through json_each.
  const std::string ids = nlohmann::json(parcel_ids).dump();
  auto rows = query_row_list(
      conn,
      "SELECT p.id, s.account_id, a.platform, s.external_id FROM shipment_parcels p "
      "JOIN shipments s ON s.id = p.shipment_id AND s.owner_id = ?1 "
      "JOIN accounts a ON a.id = s.account_id AND a.owner_id = ?1 "
      "WHERE p.id IN (SELECT value FROM json_each(?2)) AND s.mode = 'carrier' AND s.external_id IS NOT NULL "
      "AND s.status <> 'cancelled' AND p.cancelled = 0 ORDER BY p.id",
      {owner, ids}, [](const Row& r) -> Result<ParcelLabelSource> {
        auto parcel = r.column_i64(0);
        if (!parcel) return fail(std::move(parcel.error()));
        auto account = r.column_i64(1);
        if (!account) return fail(std::move(account.error()));
        auto platform = r.column_text(2);
        if (!platform) return fail(std::move(platform.error()));
        auto external = r.column_text(3);
        if (!external) return fail(std::move(external.error()));
        return ParcelLabelSource{*parcel, *account, std::move(*platform), std::move(*external)};
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt przesyłek etykiet", TextOrigin::Fixed));
  return std::move(*rows);
}

}  // namespace vestrano::db::shipping
