/*
 * Reads enumerations from row columns by checking the storage class, then the text, then the code,
 * and reports the first of these that fails. The read_column overloads pass the same result on as
 * a Status with the value in `out`. The condition builders append to a list whose conditions and
 * values must be joined and bound in the same order.
 */
#include "db/enum_columns.hpp"

#include "db/columns.hpp"

namespace vestrano::db {

namespace {

template <class E, class Parse>
Result<E> column_code(const Row& row, int index, Parse parse) {
  if (row.storage_class(index) != "Text") {
    auto checked = row.column_text(index);  // index check first, then the type
    if (!checked) return fail(checked.error());
    return fail(row.wrong_type(index));
  }
  auto text = row.column_text(index);
  if (!text) return fail(text.error());
  // Only the parser knows the valid codes; its message is kept and wrapped as a conversion
  // failure.
  auto value = parse(*text);
  if (!value)
    return fail(row_failure(RowFailure::Conversion, value.error().text()));
  return *value;
}

}  // namespace

Result<StandaloneShipmentStatus> column_standalone_shipment_status(const Row& row, int index) {
  return column_code<StandaloneShipmentStatus>(row, index, parse_standalone_shipment_status);
}
Result<ParcelStage> column_parcel_stage(const Row& row, int index) {
  return column_code<ParcelStage>(row, index, parse_parcel_stage);
}
Status read_column(const Row& row, int index, StandaloneShipmentStatus& out) {
  return detail::assign_column(column_standalone_shipment_status(row, index), out);
}
Status read_column(const Row& row, int index, ParcelStage& out) {
  return detail::assign_column(column_parcel_stage(row, index), out);
}

// No status adds neither a condition nor a value, so an absent filter cannot shift the values
// bound after it.
void add_status_condition(ConditionList& list, std::optional<ShipmentStatus> status) {
  if (!status) return;
  list.conditions.emplace_back("o.status = ?");
  list.values.emplace_back(code(*status));
}

void add_courier_condition(ConditionList& list, std::optional<std::string> courier) {
  if (!courier) return;
  list.conditions.emplace_back("o.courier_code = ?");
  list.values.push_back(std::move(*courier));
}

}  // namespace vestrano::db
