#include "orchestrators/invoices/numbering.hpp"

#include <limits>

#include <fmt/format.h>

namespace vestrano::invoices {

namespace {

std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::vector<std::string_view> prefix_pieces(std::string_view prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  return split_slashes(prefix);
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (lower(text[i]) != lower(start[i])) return false;
  return true;
}

}  // namespace

std::string invoice_number_prefix(std::chrono::year_month_day date) {
  return fmt::format("FV/{}/{:02}/", static_cast<int>(date.year()), static_cast<unsigned>(date.month()));
}

std::optional<std::uint64_t> parse_unsigned_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> parse_used_invoice_number(std::string_view prefix, std::string_view number) {
  const auto pieces = prefix_pieces(prefix);
  if (pieces.size() < 3) return std::nullopt;
  const auto parts = split_slashes(number);
  if (parts.size() == 4 && parts[0].size() == 2 && lower(parts[0][0]) == 'f' && lower(parts[0][1]) == 'v' &&
      parts[2] == pieces[2] && parts[3] == pieces[1] && all_digits(parts[1]))
    return parse_unsigned_integer(parts[1]);
  if (number.size() > prefix.size() && starts_with_ignoring_case(number, prefix)) {
    const auto rest = number.substr(prefix.size());
    if (all_digits(rest)) return parse_unsigned_integer(rest);
  }
  return std::nullopt;
}

Result<std::string> next_order_invoice_number(std::string_view prefix, const std::vector<std::string>& used) {
  std::uint64_t highest = 0;
  for (const auto& number : used)
    if (auto n = parse_used_invoice_number(prefix, number); n && *n > highest) highest = *n;
  if (highest == std::numeric_limits<std::uint64_t>::max())
    return fail(AppError::fixed("numer faktury poza zakresem"));
  const auto pieces = prefix_pieces(prefix);
  if (pieces.size() < 3) return fail(AppError::fixed("numer faktury poza zakresem"));
  return fmt::format("FV/{}/{}/{}", highest + 1, pieces[2], pieces[1]);
}

}  // namespace vestrano::invoices
