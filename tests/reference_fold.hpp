#pragma once
// The reference tests' own fold of searched text: ICU's full Unicode case
// folding (default mappings), independent of the program's fold, so that a
// reference test sees a fold that differs from the Unicode one.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vestrano::testing {

inline std::string reference_fold(std::string_view text) {
  auto wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  wide.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  wide.toUTF8String(out);
  return out;
}

// The text in small letters or in capitals (ICU's root rules), and its first
// `n` characters: the forms a seller types a name in.
inline std::string reference_case(std::string_view text, bool upper) {
  auto wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (upper) wide.toUpper(icu::Locale::getRoot());
  else wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}
inline std::string first_characters(std::string_view text, std::int32_t n) {
  auto wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string out;
  wide.tempSubString(0, wide.moveIndex32(0, n)).toUTF8String(out);
  return out;
}

// Names in the scripts and cases sellers meet, each with its words as the
// lists show them.
inline constexpr std::string_view kNamesOfEveryScript[] = {
    "Олена Коваль", "Hans MÜLLER", "Petr Šťastný", "Émile Zola", "Åse Ørsted", "Ζωή Παπαδοπούλου", "Żaneta WIŚNIEWSKA",
};

// Every form a name is searched in: as shown, each word as shown, in small
// letters and in capitals, the whole name so too, and its first two letters.
inline std::vector<std::string> searched_forms(std::string_view name) {
  std::vector<std::string> out = {std::string(name)};
  for (std::size_t at = 0; at <= name.size();) {
    auto end = name.find(' ', at);
    if (end == std::string_view::npos) end = name.size();
    const auto word = name.substr(at, end - at);
    out.emplace_back(word);
    out.push_back(reference_case(word, false));
    out.push_back(reference_case(word, true));
    at = end + 1;
  }
  out.push_back(reference_case(name, false));
  out.push_back(reference_case(name, true));
  out.push_back(first_characters(name, 2));
  return out;
}

// reference_fold(text) as the SQL function reference_fold on `db`.
inline int register_reference_fold(sqlite3* db) {
  return sqlite3_create_function_v2(
      db, "reference_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const auto folded = reference_fold(std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
        sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      },
      nullptr, nullptr, nullptr);
}

}  // namespace vestrano::testing

namespace vestrano::db::testing {
using vestrano::testing::kNamesOfEveryScript;
using vestrano::testing::reference_fold;
using vestrano::testing::register_reference_fold;
using vestrano::testing::searched_forms;
}  // namespace vestrano::db::testing
