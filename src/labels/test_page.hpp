#pragma once
// The printer test page: a one-page PDF of 100 mm × 150 mm (portrait) with
// three lines in the standard fonts, 10 mm from the left edge:
//   "Vestrano" (Helvetica-Bold 28 pt, baseline 130 mm from the bottom),
//   "Test drukarki etykiet" (Helvetica 14 pt, 118 mm),
//   the printer's name or "drukarka domyslna CUPS" (Helvetica 10 pt, 108 mm).
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::labels {

inline constexpr std::string_view kTestPageDefaultPrinterLine = "drukarka domyslna CUPS";

// The page's PDF bytes. Characters the standard fonts cannot show (outside
// printable ASCII) are written as "?".
std::string build_test_page_pdf(const std::optional<std::string>& printer);

}  // namespace vestrano::labels
