#pragma once
// The repository side of a bulk edit: the target offers of a scope, the new
// value of one offer computed inside SQLite from its stored row, and the
// write of an accepted value. No transaction: each statement stands alone.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/shared_records.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// One offer chosen by a scope, as the run needs it to address its platform.
struct BulkEditTarget {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  ShipmentChannel channel;
  std::optional<std::string> external_id;
  std::string currency;
  // A draft of a multi-listing job (its job and template offer set): until it
  // is listed it has no marketplace offer to change.
  bool job_draft = false;
  friend bool operator==(const BulkEditTarget&, const BulkEditTarget&) = default;
};

// The new value of one offer; its kind follows the edit's field.
struct BulkEditPrice {
  std::int64_t minor = 0;
  friend bool operator==(const BulkEditPrice&, const BulkEditPrice&) = default;
};
struct BulkEditQuantity {
  std::int64_t quantity = 0;
  friend bool operator==(const BulkEditQuantity&, const BulkEditQuantity&) = default;
};
struct BulkEditTitle {
  std::string title;
  friend bool operator==(const BulkEditTitle&, const BulkEditTitle&) = default;
};
using BulkEditValue = std::variant<BulkEditPrice, BulkEditQuantity, BulkEditTitle>;

Result<std::vector<BulkEditTarget>> load_bulk_edit_target_offers(Connection& conn, std::int64_t owner,
                                                                 const records::BulkEditScope& scope);
// Ordered by id, each once; ids the owner does not have are skipped.
Result<std::vector<BulkEditTarget>> load_bulk_edit_targets_by_ids(Connection& conn, std::int64_t owner,
                                                                  const std::vector<std::int64_t>& ids);
// Every main-list offer that the list would show under the filters.
Result<std::vector<BulkEditTarget>> load_bulk_edit_targets_by_filters(Connection& conn, std::int64_t owner,
                                                                      const records::BulkEditFilters& filters);

// None when the owner has no offer with that id. A price or quantity never
// below 0; one past the 64-bit range is its largest value (for the caller to
// refuse), never a failure.
Result<std::optional<BulkEditValue>> compute_offer_bulk_edit_value(Connection& conn, std::int64_t owner,
                                                                   std::int64_t offer_id,
                                                                   const records::BulkOfferEdit& edit);
// Writes the value and clears the offer's last error; `updated_at` stays.
Status write_offer_bulk_edit_field(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                   const BulkEditValue& value);

}  // namespace vestrano::db::offers
