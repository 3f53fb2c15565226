#pragma once
// The text of a search box, as every list and search of the program takes
// it. The lists' argument records hold their search as a SearchText, so
// that reading the command's arguments bounds it and cleans it before any
// work starts, the same way for a list and for the selection that repeats
// its search (a bulk edit, an import, a removal by filter).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/expected.hpp"
#include "core/json/json.hpp"

namespace vestrano {

// The longest search taken, in characters (Unicode code points, as a search
// box counts them; the box's own count, in UTF-16 units, is never smaller,
// so what it lets through is always taken). Longer than the longest single
// field a seller pastes into a search (an e-mail address, at most 254
// characters), and short enough that a search's own work (its full-text
// terms, its trigram pieces) stays small whatever it holds. The page's
// search boxes hold the same number (frontend/src/controls/fields.tsx).
inline constexpr std::size_t kSearchMaxLength = 256;

// A search's text: a std::string, so that the lists read it as before.
struct SearchText : std::string {
  using std::string::string;
  SearchText() = default;
  SearchText(std::string text) : std::string(std::move(text)) {}  // NOLINT(google-explicit-constructor)
};

// The number of code points of UTF-8 text.
std::size_t count_code_points(std::string_view text);

// The search as the lists take it: every control character (U+0000 to
// U+001F, U+007F, U+0080 to U+009F) becomes a space, as the full-text engine
// stops reading its query at a NUL and a search box cannot hold one. Past
// kSearchMaxLength the failure "err_search_too_long" with the detail
// {"limit": kSearchMaxLength}: refused rather than cut, since a cut search
// would answer rows that do not hold what was asked.
Expected<SearchText, std::string> take_search_text(std::string_view text);

// The one fold of every search, of the term and of the stored text alike:
// full Unicode case folding (the CaseFolding table's common and full
// mappings, so "ß" and "SS" fold alike, as do "Σ", "σ" and "ς"), then the
// diacritics removed: each code point taken apart canonically (NFD), its
// nonspacing marks dropped (Latin accents, the Greek tonos and dialytika,
// the Hebrew and Arabic points), the Latin letters with a stroke ("ł", "ø",
// "đ", "ħ" ...) made their plain letter, and the rest put together again
// (NFC). So "Müller", "MÜLLER" and "muller" are one, as are "Łódź" and
// "lodz", "Ζωή" and "ζωη". Bytes that are not UTF-8 are kept as they are.
// The database has it as the SQL function vestrano_fold(text) and before
// the tokenizer of every full-text index ("vestrano_fold") on every
// connection, so that kept folded text is written by this very function
// wherever it is written (a trigger, a restore, a migration).
std::string fold_search(std::string_view text);
// The fold's version: it moves whenever the fold changes, and what is kept
// folded under another version is written again (db/migrations).
inline constexpr int kSearchFoldVersion = 2;
// The same fold appended to `out` (a reader that folds many texts reuses one
// buffer).
void fold_search_into(std::string& out, std::string_view text);

}  // namespace vestrano

namespace vestrano::json {

// Read as a JSON string through take_search_text; its refusal is the
// reading's failure (the arguments reader answers it as it stands).
template <>
struct Codec<SearchText> {
  static bool read(Reader& r, SearchText& out) {
    std::string text;
    if (!detail::read_std_string(r, text)) return false;
    auto taken = take_search_text(text);
    if (!taken) return r.fail_custom(std::move(taken.error()));
    out = std::move(*taken);
    return true;
  }
  static void write(Writer& w, const SearchText& value) { w.string(value); }
};

}  // namespace vestrano::json
