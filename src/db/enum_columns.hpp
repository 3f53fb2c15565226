#pragma once
// The stored enumerations (records/enum_codes.hpp) as database columns, and
// the orders page's condition builders over them.
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::db {

// Column reads: a non-Text value gives the row's invalid-type failure,
// invalid UTF-8 the conversion failure, an unknown code the parser's message.
Result<StandaloneShipmentStatus> column_standalone_shipment_status(const Row& row, int index);
Result<ParcelStage> column_parcel_stage(const Row& row, int index);
// The same, for read_columns (db/columns.hpp).
Status read_column(const Row& row, int index, StandaloneShipmentStatus& out);
Status read_column(const Row& row, int index, ParcelStage& out);

// The orders page's condition builders: a condition text and its bound value.
struct ConditionList {
  std::vector<std::string> conditions;
  std::vector<std::string> values;  // bound as text, in order
};
void add_status_condition(ConditionList& list, std::optional<ShipmentStatus> status);
void add_courier_condition(ConditionList& list, std::optional<std::string> courier);

}  // namespace vestrano::db
