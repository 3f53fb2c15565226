/*
 * Builds a small PDF entirely in memory, without a PDF library. Three lines of text become one
 * content stream, which is wrapped in a fixed list of numbered objects. The objects are then
 * written out while their byte offsets are noted, since the cross-reference table at the end must
 * point at each of them.
 */
#include "labels/test_page.hpp"

#include <vector>

#include <fmt/format.h>

namespace vestrano::labels {
namespace {

// A point is 1/72 inch, so the 100 mm page width gives 283.46.
constexpr double mm_to_points(double mm) { return mm / 10 / 2.54 * 72; }

// A PDF literal string of printable ASCII; the standard fonts show nothing
// else reliably, so other bytes (a UTF-8 sequence counts once) become "?".
std::string pdf_string(std::string_view text) {
  std::string out = "(";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
      out += '?';
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      // An unescaped parenthesis or backslash could end or alter the literal: A(1 is written as
      // (A\(1).
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += ')';
  return out;
}

std::string text_line(std::string_view font, int size, double baseline_mm, std::string_view text) {
  // BT resets the text matrix, so each Td counts from the page's origin, not from the previous
  // line.
  return fmt::format("BT /{} {} Tf {:.2f} {:.2f} Td {} Tj ET\n", font, size, mm_to_points(10),
                     mm_to_points(baseline_mm), pdf_string(text));
}

}  // namespace

std::string build_test_page_pdf(const std::optional<std::string>& printer) {
  const std::string content = text_line("F1", 28, 130, "Vestrano") +
                              text_line("F2", 14, 118, "Test drukarki etykiet") +
                              text_line("F2", 10, 108, printer ? *printer : kTestPageDefaultPrinterLine);
  // Position fixes the object number (index 0 is object 1), so reordering entries breaks
  // references such as 6 0 R.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] "
                  "/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
                  mm_to_points(100), mm_to_points(150)),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before appending; the first is 9, the header's length.
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // Each entry must be exactly 20 bytes, including the space before the newline.
  for (std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return pdf;
}

}  // namespace vestrano::labels
