#pragma once
// The order stock ledger's checks of its own rows: the bound of the pieces
// one row keeps, the checked sums of pieces and stock, and the setting
// aside of a row whose pieces cannot be used (a count the program cannot
// have written, as a restored file may hold, or a sum beyond the range of
// whole numbers). A row set aside moves no stock and is listed among the
// orders whose stock is unsettled (reason "range"), so that the seller
// sets that stock right by hand; every other order's stock goes on moving.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::warehouse {

// The most pieces one ledger row keeps (an order's pieces of one product):
// the largest stock a marketplace takes for one offer (2,147,483,647), far
// above any order a seller takes, and far enough below the end of 64-bit
// numbers that no sum of a run's rows or of a stock and a row can leave it.
inline constexpr std::int64_t kLedgerPiecesMax = 2147483647;

// `a` + `b`, none when it leaves the range of 64-bit numbers.
std::optional<std::int64_t> checked_sum(std::int64_t a, std::int64_t b);
// Pieces a ledger row can keep: 1 to kLedgerPiecesMax.
bool usable_pieces(std::int64_t pieces);

// Where a row set aside came from: a product row of the order (`offer` 0),
// a row kept of a product an import replaced (with its offer), or a row of
// what the order took nothing for (`product` 0).
enum class LedgerRowKind { Product, Replaced, TookNothing };

// Sets one row of `order` aside: it leaves its table and is kept with the
// pieces `listed` (0 when the count cannot be told), the count as it was
// `kept`, and whether its pieces were off stock (`held`). Inside the
// caller's transaction.
Status set_aside_ledger_row(Connection& conn, std::int32_t owner, std::int64_t order, LedgerRowKind kind,
                            std::int64_t product, std::int64_t offer, std::int64_t listed, std::int64_t kept,
                            bool held);

// Pieces kept set aside under (`order`, `product`, `offer`) that no row of
// a table holds any more (they were being settled): as set_aside_ledger_row.
Status keep_unusable_pieces(Connection& conn, std::int32_t owner, std::int64_t order, std::int64_t product,
                            std::int64_t offer, std::int64_t listed, std::int64_t kept, std::string_view name,
                            std::string_view sku, bool held);

// Adds `pieces` (off stock: `held`), taken through `offer`, to the order's
// product row (made when there is none; its pieces stand as the order's
// state: `row_held`), the sum checked: where it leaves 1 to
// kLedgerPiecesMax, the row and the pieces are set aside instead and the
// answer is false. Standing alike they are one line; standing apart, each
// keeps its own standing on a line of its own (the pieces under `offer`).
Result<bool> add_ledger_pieces(Connection& conn, std::int32_t owner, std::int64_t order, std::int64_t product,
                               std::int64_t offer, std::int64_t pieces, std::string_view name, std::string_view sku,
                               bool held, bool row_held);

// Every ledger row of the owner whose count is not whole pieces of 1 to
// kLedgerPiecesMax, set aside (a restored file's rows are checked as the
// program's own: a constraint of the table is not checked by reading the
// file), and every record of the offers a row's pieces went through that
// the program cannot have written dropped (the row then stands at its own
// pieces). Reads the owner's ledger whole, table by table; inside the caller's
// transaction; the number of rows set aside.
Result<std::int64_t> set_aside_unusable_ledger_rows(Connection& conn, std::int32_t owner);

}  // namespace vestrano::db::warehouse
