#pragma once
// The full-text tokenizer "vestrano_fold": the program's own search fold
// (fold_search: full Unicode case folding with the diacritics removed, so
// "Straße", "STRASSE" and "strasse" are one, as are "Łódź" and "lodz") put
// before another tokenizer, named with its arguments after it, which only
// splits the folded text into words:
//
//   tokenize = 'vestrano_fold unicode61 remove_diacritics 0'
//
// The full-text engine runs a table's tokenizer over the indexed text and
// over every query term alike, so a list searched through such an index
// folds both sides with the very function the lists that compare text
// themselves use (returns, shipments), and a search finds the same rows on
// every list. The tokens' byte offsets are those of the text as given.
#include <sqlite3.h>

namespace vestrano::db {

// Registers the tokenizer on the connection; SQLITE_OK or the failure.
int register_fold_tokenizer(sqlite3* handle);

}  // namespace vestrano::db
