#pragma once
// Database-side pieces shared by command jobs and orchestrators: label files,
// the returns that need attention, the latest operation of each kind of a
// return, and the stock of a set of warehouse products.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/pool.hpp"

namespace vestrano::db {

// The parcel's label file (its id and ".pdf" in the labels directory) when it
// is an existing regular file.
std::optional<std::filesystem::path> existing_label_file(const std::filesystem::path& labels_dir,
                                                         std::int64_t parcel_id);

struct ReturnNeedingAttention {
  std::int64_t return_id;
  std::string label;  // lower-case platform, " / ", account name
};
Result<std::vector<ReturnNeedingAttention>> list_returns_needing_attention(Connection& conn,
                                                                           std::int32_t owner);

struct ReturnOperationRow {
  std::int64_t operation_id;
  std::string kind;
  std::string state;
  std::string created_at;
  std::optional<std::string> error;
};
Result<std::vector<ReturnOperationRow>> list_latest_return_operations(Connection& conn, std::int64_t owner,
                                                                      std::int64_t return_id);

struct BundleProductStock {
  std::int64_t id, quantity, reserved;
};
Result<std::vector<BundleProductStock>> load_bundle_product_stocks(Connection& conn, std::int32_t owner,
                                                                   const std::vector<std::int64_t>& product_ids);

// Pooled jobs that check out their own connection (a PoolTimeout is returned
// as the error value).

// Reads the latest operations of the return, gives the connection back, then
// hands each to the receiver with the return id as decimal text.
Status replay_return_operations(
    const Db& db, std::int64_t owner, std::int64_t return_id,
    const std::function<void(const std::string& return_id, const ReturnOperationRow& op)>& receiver);

// The signed-in owner, or none (the warehouse stock scheduler's check).
Result<std::optional<std::int32_t>> load_signed_in_owner(const Db& db);

}  // namespace vestrano::db
