#pragma once
// The storage map: yards, their map objects (walls, zones, pallets, racks)
// and the products placed in pallets and racks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

// Whether every object passes the shape rules of its kind and the ids are
// not blank and not repeated.
bool validate_warehouse_map_objects(const std::vector<records::MapObject>& objects);
// The trimmed name, 1 to 40 characters; else "err_request_rejected".
Result<std::string> check_warehouse_yard_name(std::string_view name);
// The id of any kind of map object.
const std::string& map_object_id(const records::MapObject& object);

Result<records::WarehouseMap> load_warehouse_map(Connection& conn, std::int32_t owner);
Result<records::CreatedYard> create_warehouse_yard(Connection& conn, std::int32_t owner, std::string_view name);
Status rename_warehouse_yard(Connection& conn, std::int32_t owner, std::int64_t yard_id, std::string_view name);
Status delete_warehouse_yard(Connection& conn, std::int32_t owner, std::int64_t yard_id);
Status save_warehouse_yard_layout(Connection& conn, std::int32_t owner, std::int64_t yard_id,
                                  const std::vector<records::MapObject>& objects);
Status save_warehouse_place(Connection& conn, std::int32_t owner, std::int64_t yard_id,
                            const records::MapObject& place,
                            const std::vector<records::PlaceAssignment>& products);

}  // namespace vestrano::db::warehouse
