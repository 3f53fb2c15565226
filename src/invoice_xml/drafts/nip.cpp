/*
 * Reduces a typed tax number to bare digits and accepts it only if its check digit fits.
 */
#include "invoice_xml/drafts/nip.hpp"

#include <array>

#include "core/unicode_text.hpp"

namespace vestrano::invoice_xml::drafts {

std::optional<std::string> normalize_nip(std::string_view typed) {
  // Pasted from documents a NIP often carries no-break or thin spaces.
  std::string kept = platforms::remove_unicode_white_space(typed);
  std::erase(kept, '-');
  if (kept.size() >= 2 && (kept[0] == 'P' || kept[0] == 'p') && (kept[1] == 'L' || kept[1] == 'l'))
    kept.erase(0, 2);
  // Guarantees that indexes 0 to 9 exist for the checksum below.
  if (kept.size() != 10) return std::nullopt;
  for (char c : kept)
    if (c < '0' || c > '9') return std::nullopt;
  constexpr std::array<int, 9> kWeights = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) sum += kWeights[i] * (kept[i] - '0');
  // For 123-456-32-18 the weighted sum is 118, and 118 % 11 = 8 equals the last digit. A remainder
  // of 10 equals no digit, so such a number is refused.
  if (sum % 11 != kept[9] - '0') return std::nullopt;
  return kept;
}

}  // namespace vestrano::invoice_xml::drafts
