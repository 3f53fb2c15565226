#pragma once
// The stock event log: the page of events and one event with its product
// changes and offer pushes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

Result<records::EventType> read_event_type(std::string_view text);
Result<records::WarehouseEventsPage> query_warehouse_events_page(Connection& conn, std::int32_t owner,
                                                                 const records::GetWarehouseEventsParams& params);
Result<std::optional<records::WarehouseEvent>> load_warehouse_event(Connection& conn, std::int32_t owner,
                                                                    std::int64_t event_id);

}  // namespace vestrano::db::warehouse
