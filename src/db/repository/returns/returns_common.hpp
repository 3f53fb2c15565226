#pragma once
// The returns repository's shared operations on one connection: the return id
// the front end sends, a return's identity and details as the front end sees
// them, writing the details back, the merge of a refresh from the platform
// (guarded by the row's version), and the reads of the returns sync.
//
// Every query is bound to the owner id given; the owner id is the full 64-bit
// id of the signed-in vendor account. Callers hold the return's operation
// lock around the return-level operations.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

// "err_request_rejected".
AppError rejected();

// A row of two integers (an id and a count, a cap and a sum).
Result<std::pair<std::int64_t, std::int64_t>> read_integer_pair(const Row& row);

// The signed-in owner ("srv_owner_id") as a 64-bit id; none when no owner is
// signed in or the stored text is no integer.
std::optional<std::int64_t> load_returns_owner_id(Connection& conn);

// A local return id sent as decimal text: trimmed, an optional sign, digits,
// within the signed 64-bit range and at least 1; else "err_request_rejected".
Result<std::int64_t> parse_request_id(std::string_view text);

struct ReturnIdentity {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> order_id;
  std::optional<std::string> external_id;  // the platform's return id
  std::string platform;
  std::int64_t version = 0;
  friend bool operator==(const ReturnIdentity&, const ReturnIdentity&) = default;
};

// The platform's verdict on one unsettled operation, by the operation's
// external id.
struct PlatformOperationOutcome {
  std::string external_id;
  std::optional<std::string> code;
  records::ReturnOperationState state = records::ReturnOperationState::Pending;
};

Result<ReturnIdentity> load_return_identity(Connection& conn, std::int64_t owner, std::int64_t return_id);

// The stored document with its local id, its account's channel, the latest
// operation of each kind and the warehouse products linked to each item
// (none once the return cancelled its order).
Result<records::ReturnDetails> load_return_details_json(Connection& conn, std::int64_t owner,
                                                        std::int64_t return_id);

// A rejection the platform shows that the seller sent through it (a
// rejection operation of the return pending or done) is the seller's own, not
// the platform's decision: `decision` is dropped then. One the platform made
// against the seller's (the operation failed) stays its decision.
Status keep_own_rejection_apart(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                std::optional<records::PlatformDecision>& decision);

// The product that stands now for one a warehouse import replaced, by the
// rule that gives a cancelled order's pieces back: the item's offer links
// that one product alone now, and the item's goods were of one product
// alone. None otherwise (a set cannot tell which product is which).
Result<std::optional<std::int64_t>> standing_product(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                    const std::string& item_id, std::int64_t product_id);

// The return's order was cancelled because of the return (a history entry
// says so, or its stock was applied or given back by the order ledger).
Result<bool> is_return_order_cancelled_by_return(Connection& conn, std::int64_t owner, std::int64_t return_id);

// The external ids of the latest operation of each kind when it is pending
// or failed, in operation id order.
Result<std::vector<std::string>> list_unsettled_operation_external_ids(Connection& conn, std::int64_t owner,
                                                                      std::int64_t return_id);

// Inside the caller's transaction: writes the document (version + 1) and
// replaces the return's parcels with its `parcels` (waybills trimmed).
Status save_return_details_json(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                const records::ReturnDetails& details);

// In its own immediate transaction: merges a refresh computed from
// `expected_version` into the stored document and gives the stored document
// afterwards. A refresh from an older version is dropped (the stored
// document comes back unchanged).
Result<records::ReturnDetails> save_refreshed_return_details(Connection& conn, std::int64_t owner,
                                                             std::string_view return_id,
                                                             std::int64_t expected_version,
                                                             const records::ReturnDetails& refreshed,
                                                             const std::vector<PlatformOperationOutcome>& outcomes);

// A return the platform accepted pays its customer back through the platform,
// and its end follows that payment: received goods of a paid return close
// it; a payment the platform declined opens it again (from
// completed to approved) to be paid again through the platform. A refund of
// the seller's own on its way or paid, or a rejection, leaves it as it is.
void follow_platform_payment(records::ReturnDetails& details);

// Inside the caller's transaction: takes over a refund made on the platform
// when the return has no refund, rejection or refund operation of its own
// and the platform's settlement fits the return's items and delivery.
Status adopt_platform_refund(Connection& conn, std::int64_t owner, std::int64_t return_id,
                             records::ReturnDetails& stored, const records::ReturnDetails& refreshed);

// Inside the caller's transaction: moves each matching unsettled operation to
// the platform's verdict and mirrors a settled one into the stored document.
Status apply_platform_operation_outcomes(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                         const std::vector<PlatformOperationOutcome>& outcomes,
                                         records::ReturnDetails& stored);

// ---- Reads of the returns sync ----------------------------------------------------

struct ReturnsSyncAccount {
  std::int64_t id = 0;
  std::string platform;  // lower case
  std::string account;
  std::optional<std::string> returns_cursor;
  friend bool operator==(const ReturnsSyncAccount&, const ReturnsSyncAccount&) = default;
};

// Connected accounts of every platform, by platform, account name and id.
Result<std::vector<ReturnsSyncAccount>> list_returns_sync_accounts(Connection& conn, std::int64_t owner);

struct KnownAccountReturns {
  // Skipped returns asked for again on every run: those still told, and
  // those that ended whose order is local now.
  std::vector<std::string> skipped;
  std::set<std::string> ignore;                 // closed returns and the ended skips
  std::map<std::string, std::string> fingerprints;  // open returns with a stored fingerprint
  // The account's orders sync as it stands, which tells whether it can still
  // bring a skipped return's order.
  std::optional<std::string> orders_cursor;
  std::optional<std::string> orders_synced_at;
};
Result<KnownAccountReturns> load_known_account_returns(Connection& conn, std::int64_t owner,
                                                       std::int64_t account_id);

// The local ids of the fetched (account id, external id) pairs already
// stored, ascending and without repeats.
Result<std::vector<std::int64_t>> list_stored_return_ids(
    Connection& conn, std::int64_t owner, const std::vector<std::pair<std::int64_t, std::string>>& fetched);

}  // namespace vestrano::db::returns
