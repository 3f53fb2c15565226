#pragma once
// The reference tests' own fold of searched text, by ICU, independent of the
// program's fold: full Unicode case folding (default mappings), then the
// diacritics removed the way Unicode describes them, on the whole text: its
// canonical decomposition (NFD) without its nonspacing marks (general
// category Mn), each letter named "LATIN SMALL LETTER x WITH STROKE" made x,
// and the canonical composition (NFC) of what is left.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vestrano::testing {

// The plain letter of a letter Unicode names "LATIN SMALL LETTER x WITH
// STROKE", or 0.
inline UChar32 reference_stroked_letter(UChar32 c) {
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  const auto length = u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0) return 0;
  const std::string_view text(name, static_cast<std::size_t>(length));
  constexpr std::string_view head = "LATIN SMALL LETTER ", tail = " WITH STROKE";
  if (text.size() != head.size() + 1 + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return 0;
  const char letter = text[head.size()];
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : 0;
}

inline std::string reference_fold(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const auto* nfd = icu::Normalizer2::getNFDInstance(status);
  const auto* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return "(no ICU normalizer)";
  auto wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  wide.foldCase(U_FOLD_CASE_DEFAULT);
  const auto decomposed = nfd->normalize(wide, status);
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    const UChar32 plain = reference_stroked_letter(c);
    bare.append(plain != 0 ? plain : c);
  }
  const auto composed = nfc->normalize(bare, status);
  if (U_FAILURE(status)) return "(ICU normalizer failed)";
  std::string out;
  composed.toUTF8String(out);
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

// The text as a seller types it without its diacritics, in the case it has:
// its nonspacing marks dropped (ICU's NFD, general category Mn) and each
// letter named "LATIN SMALL (CAPITAL) LETTER x WITH STROKE" written x (X).
inline std::string reference_bare(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const auto* nfd = icu::Normalizer2::getNFDInstance(status);
  const auto* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return "(no ICU normalizer)";
  const auto decomposed = nfd->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    const UChar32 small = reference_stroked_letter(u_tolower(c));
    bare.append(small == 0 ? c : u_isupper(c) ? u_toupper(small) : small);
  }
  std::string out;
  nfc->normalize(bare, status).toUTF8String(out);
  return out;
}

// Names in the scripts and cases sellers meet, each with its words as the
// lists show them.
inline constexpr std::string_view kNamesOfEveryScript[] = {
    "Олена Коваль", "Hans MÜLLER", "Petr Šťastný", "Émile Zola", "Åse Ørsted", "Ζωή Παπαδοπούλου", "Żaneta WIŚNIEWSKA",
    "Łucja WÓJCIK",
};

// Every form a name is searched in: as shown, each word as shown, in small
// letters and in capitals, with its diacritics and without them, the whole
// name so too, and its first two letters.
inline std::vector<std::string> searched_forms(std::string_view name) {
  std::vector<std::string> out = {std::string(name)};
  for (std::size_t at = 0; at <= name.size();) {
    auto end = name.find(' ', at);
    if (end == std::string_view::npos) end = name.size();
    const auto word = name.substr(at, end - at);
    out.emplace_back(word);
    out.push_back(reference_case(word, false));
    out.push_back(reference_case(word, true));
    out.push_back(reference_bare(word));
    out.push_back(reference_bare(reference_case(word, false)));
    out.push_back(reference_bare(reference_case(word, true)));
    at = end + 1;
  }
  out.push_back(reference_case(name, false));
  out.push_back(reference_case(name, true));
  out.push_back(reference_bare(name));
  out.push_back(first_characters(name, 2));
  out.push_back(reference_bare(first_characters(name, 2)));
  // Each form once.
  std::vector<std::string> once;
  for (auto& form : out)
    if (std::find(once.begin(), once.end(), form) == once.end()) once.push_back(std::move(form));
  return once;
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
using vestrano::testing::reference_bare;
using vestrano::testing::reference_fold;
using vestrano::testing::register_reference_fold;
using vestrano::testing::searched_forms;
}  // namespace vestrano::db::testing
