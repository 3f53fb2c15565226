#pragma once
// The steps a return's receipt is made of, one concern to a file: the
// receipt's plan (what goes back to which product, and where it is placed),
// its carry over warehouse imports (what it gave back before one, and the
// product that stands for a replaced one), the same receipt sent again, the
// stock update that gives back the difference, and the rejection. This
// header only names what one file hands to another.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "db/repository/returns/returns_receive.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns::receiving {

// ---- The plan (receipt_plan.cpp) -------------------------------------------------

struct ReceiptPlan {
  std::map<std::int64_t, std::int64_t> restock;                // product id -> pieces to give back
  std::set<std::pair<std::string, std::int64_t>> placements;   // (place id, product id)
  // Pieces the receipt would give back to products that no longer exist.
  std::map<std::int64_t, std::int64_t> gone;  // product id -> pieces
  // The same, per line of the return: (line, product id) -> pieces.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> gone_by_line;
};

// The products one unit of the item holds, with their pieces, as the return
// was reported: (product id, pieces), by product id.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> load_item_composition(Connection& conn, std::int64_t owner,
                                                                                 std::int64_t return_id,
                                                                                 const std::string& item_id);

// A statement that answers one flag.
Result<bool> exists_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params);

// Whether the warehouse still has the product: one deleted, or dropped with
// the whole catalogue by an import (whose products take new ids), is gone.
Result<bool> product_exists(Connection& conn, std::int64_t owner, std::int64_t product_id);

// Checks the request's items against the return's (known, not repeated, not
// more units than expected, none left out).
Status check_receipt_items(const records::ReturnDetails& details, const records::ReceiveReturnParams& params);

// Plans the item's stock and writes into it what the receipt records: a
// restock of goods whose product is gone is recorded as none (it gave
// nothing back), so that nothing counts it as restocked: not the rejection's
// check, not the screen's changes.
Status plan_item(Connection& conn, std::int64_t owner, std::int64_t return_id, records::ReceiptItem& item,
                 ReceiptPlan& plan);

// ---- Carried over warehouse imports (import_carry.cpp) ---------------------------
// (The product that stands for a replaced one: `standing_product`, beside
// the details that show it.)

// Pieces a receipt gave back to a product before an import replaced it,
// which no product stands for yet: (product, line, pieces).
struct GivenBeforeImport {
  std::int64_t product_id = 0;
  std::string item_id;
  std::int64_t pieces = 0;
};

// What the return's receipt counts, per product it stands on now. A count
// of a product that is gone is, as the import's swap recorded it, pieces
// given back to it before the import replaced it (line by line where the
// receipt's units told them, else under no line): each line's share moves
// to the product that stands for it through that line, the share of no
// line to the one every line tells alike; what none stands for stays on
// the replaced product (`unsettled`). The rest of a gone product's count
// never went back (its product was gone when it was received) and stays.
struct ReceiptCounts {
  std::map<std::int64_t, std::int64_t> counts;
  std::vector<GivenBeforeImport> unsettled;
};

Result<ReceiptCounts> receipt_counts_now(Connection& conn, std::int64_t owner, std::int64_t return_id);

// Records again, after a stock update, the pieces given back before an
// import that no product stands for yet (the rules beside its body).
Status keep_unsettled_given(Connection& conn, std::int64_t owner, std::int64_t return_id,
                            const std::vector<GivenBeforeImport>& unsettled,
                            const std::map<std::int64_t, std::int64_t>& kept,
                            const std::map<std::int64_t, std::int64_t>& given_change,
                            const std::map<std::pair<std::string, std::int64_t>, std::int64_t>& by_line);

// What the receipt counts now, as far as a receipt of the same units may
// differ from it after a warehouse import: the pieces on products that are
// gone (none stands for them), whose restock the units record as none, so
// that only these counts tell how many of them it holds; the sum of the
// rest; and whether an import touched the counts at all (they count gone
// products, or pieces given back before an import).
struct CountsSinceImport {
  std::map<std::int64_t, std::int64_t> on_gone;
  std::int64_t elsewhere = 0;
  bool touched = false;
};

Result<CountsSinceImport> counts_since_import(Connection& conn, std::int64_t owner, std::int64_t return_id);

// ---- The same receipt sent again (receipt_resend.cpp) ----------------------------

// What a receipt sent again is held against: whether it may be the same as
// the one that stands (a receipt stands, no refund of it failed, it is not
// taken again to close the return), and what that receipt counts now.
struct Resend {
  bool may_repeat = false;
  CountsSinceImport counted;
};

Result<Resend> read_resend(Connection& conn, std::int64_t owner, std::int64_t return_id,
                           const records::ReturnDetails& details, bool may_repeat, bool order_cancelled_by_return);

// The receipt of a closed return sent again: only the one that stands is
// answered, as it was sent, as it was recorded, or recorded now as it was
// then (a receipt kept before what was sent was kept with it), whatever
// became of its products since.
Result<bool> closed_receipt_repeated(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                     const records::ReturnDetails& details,
                                     const records::ReceiveReturnParams& params, bool order_cancelled_by_return);

// Before the plan: the request is the receipt that stands as it was sent,
// whatever became of its products since.
bool repeated_as_sent(const Resend& resend, const records::ReturnDetails& details,
                      const records::ReceiveReturnParams& params);

// After the plan: the request, as sent or as recorded (`recorded`), is the
// receipt that stands, and its plan counts what that receipt counts.
Result<bool> repeated_as_planned(const Resend& resend, const records::ReturnDetails& details,
                                 const records::ReceiveReturnParams& params,
                                 const std::vector<records::ReceiptItem>& recorded, const ReceiptPlan& plan);

// ---- The stock update (stock_update.cpp) -----------------------------------------

// Gives back the difference between the new plan and what the return's
// earlier receipt gave back, records the placements and notes in the
// details what could not move; the caller saves the details.
Result<std::optional<std::int64_t>> apply_stock_update(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                       ReceiptPlan plan, bool order_cancelled_by_return,
                                                       records::ReturnDetails& details);

// ---- The rejection (rejection.cpp) -----------------------------------------------

// What the platform decided of the return by itself.
struct DecidedByPlatform {
  bool accepted = false;
  bool rejected = false;
  bool finished = false;
};

// The seller's rejection inside the receipt's transaction. Answered at once
// (committed) where it changes nothing or waits for the platform; otherwise
// the details are set for the local rejection and none is answered: the
// stock update follows.
Result<std::optional<ReceiveOutcome>> receive_rejection(Connection& conn, ImmediateTransaction& tx, std::int64_t owner,
                                                        std::int64_t return_id, records::ReturnDetails& details,
                                                        const records::ReceiveReturnParams& params,
                                                        const records::ReturnDecisionReject& reject,
                                                        const DecidedByPlatform& decided, bool closed);

}  // namespace vestrano::db::returns::receiving
