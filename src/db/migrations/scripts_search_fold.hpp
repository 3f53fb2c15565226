#pragma once
// The full-text indexes of the lists, folded as every other search folds.
// Included by scripts.hpp.
#include <string_view>

namespace vestrano::db::scripts {

// A list's full-text table made again over the base table of its own name
// (the table without "_fts"), with the folding tokenizer and `more` (its
// prefixes), and filled from its rows.
#define VESTRANO_FOLDED_CONTENT_FTS(base, more)                                                              \
  "DROP TABLE " base "_fts;\n"                                                                                \
  "CREATE VIRTUAL TABLE " base "_fts USING fts5(search_norm, content = '" base "', content_rowid = 'id',\n"    \
  "  tokenize = 'vestrano_fold unicode61 remove_diacritics 2'" more ");\n"                                    \
  "INSERT INTO " base "_fts (" base "_fts) VALUES ('rebuild');\n"

// The full-text lists (orders, offers, the warehouse's products, deliveries
// and history, the offer picker) fold their text and their terms with the
// program's own search fold before the tokenizer (the "vestrano_fold"
// tokenizer, db/fold_tokenizer.hpp), as the returns and the shipments fold
// theirs: "Straße" is found by "STRASSE" and by "strasse" on every list.
// Each index is made again once from its rows, with its prefixes as before;
// the triggers that feed them name the tables only and stay as they are.
inline constexpr std::string_view k485_full_text_search_fold =
    "DROP TABLE orders_fts;\n"
    "CREATE VIRTUAL TABLE orders_fts USING fts5(\n"
    "  search_norm, tokenize = 'vestrano_fold unicode61 remove_diacritics 2', prefix = '1');\n"
    "INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;\n"
    "DROP TABLE warehouse_offer_candidates_fts;\n"
    "CREATE VIRTUAL TABLE warehouse_offer_candidates_fts USING fts5(\n"
    "  search_norm, content = '', tokenize = 'vestrano_fold unicode61 remove_diacritics 2', prefix = '2 3 4');\n"
    "INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)\n"
    "  SELECT o.id, o.search_norm FROM offers o WHERE o.job_id IS NULL AND o.status = 'active';\n"
    VESTRANO_FOLDED_CONTENT_FTS("offers", ", prefix = '2 3 4'")
    VESTRANO_FOLDED_CONTENT_FTS("warehouse_products", ", prefix = '1 3'")
    VESTRANO_FOLDED_CONTENT_FTS("warehouse_event_products", ", prefix = '1 3'")
    VESTRANO_FOLDED_CONTENT_FTS("warehouse_deliveries", "");

#undef VESTRANO_FOLDED_CONTENT_FTS

// The search fold now removes diacritics itself (core/search_text.hpp:
// "Muller" finds "Müller", "Lodz" "Łódź", "Ζωη" "Ζωή"), so every list folds
// alike, the lists that compare text themselves as the full-text ones. What
// is kept folded is written again with it: each full-text index is made
// anew, its tokenizer now taking the folded text as it is (the fold already
// removed what "remove_diacritics" did, and more), and the shipments'
// folded searched text is folded again. The returns' kept folded text is
// written by their list's schema step, which the new fold runs again.
#define VESTRANO_REFOLDED_CONTENT_FTS(base, more)                                                            \
  "DROP TABLE " base "_fts;\n"                                                                                \
  "CREATE VIRTUAL TABLE " base "_fts USING fts5(search_norm, content = '" base "', content_rowid = 'id',\n"    \
  "  tokenize = 'vestrano_fold unicode61 remove_diacritics 0'" more ");\n"                                    \
  "INSERT INTO " base "_fts (" base "_fts) VALUES ('rebuild');\n"

inline constexpr std::string_view k495_search_fold_without_diacritics =
    "DROP TABLE orders_fts;\n"
    "CREATE VIRTUAL TABLE orders_fts USING fts5(\n"
    "  search_norm, tokenize = 'vestrano_fold unicode61 remove_diacritics 0', prefix = '1');\n"
    "INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;\n"
    "DROP TABLE warehouse_offer_candidates_fts;\n"
    "CREATE VIRTUAL TABLE warehouse_offer_candidates_fts USING fts5(\n"
    "  search_norm, content = '', tokenize = 'vestrano_fold unicode61 remove_diacritics 0', prefix = '2 3 4');\n"
    "INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)\n"
    "  SELECT o.id, o.search_norm FROM offers o WHERE o.job_id IS NULL AND o.status = 'active';\n"
    VESTRANO_REFOLDED_CONTENT_FTS("offers", ", prefix = '2 3 4'")
    VESTRANO_REFOLDED_CONTENT_FTS("warehouse_products", ", prefix = '1 3'")
    VESTRANO_REFOLDED_CONTENT_FTS("warehouse_event_products", ", prefix = '1 3'")
    VESTRANO_REFOLDED_CONTENT_FTS("warehouse_deliveries", "")
    "DELETE FROM shipments_search_fts;\n"
    "INSERT INTO shipments_search_fts (rowid, text) SELECT id, text FROM v_shipments_search;\n";

#undef VESTRANO_REFOLDED_CONTENT_FTS

// The orders search's index of first two letters beside the first one: a
// search of a word's first two letters ("ko", as a seller types on) reads
// its orders from one entry of the index instead of merging the entries of
// every word that starts with them, and so does the patch of a kept search
// after a change, on the few ids it reads again. The triggers name the
// table and stay as they are.
inline constexpr std::string_view k500_orders_search_two_letters =
    "DROP TABLE orders_fts;\n"
    "CREATE VIRTUAL TABLE orders_fts USING fts5(\n"
    "  search_norm, tokenize = 'vestrano_fold unicode61 remove_diacritics 0', prefix = '1 2');\n"
    "INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;\n";

}  // namespace vestrano::db::scripts
