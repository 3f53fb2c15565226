#pragma once
// The numbers of invoices issued from orders: "FV/<n>/<MM>/<YYYY>", n counted
// from 1 within the month and always one above the highest number found in
// use (gaps are never filled). Older numbers written "FV/<YYYY>/<MM>/<n>"
// count too.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::invoices {

// "FV/<year>/<two-digit month>/".
std::string invoice_number_prefix(std::chrono::year_month_day date);
// The sequence number of a used number of the prefix's month, in either
// layout; none for anything else.
std::optional<std::uint64_t> parse_used_invoice_number(std::string_view prefix, std::string_view number);
// The next number; "numer faktury poza zakresem" when the highest used is
// the largest 64-bit value.
Result<std::string> next_order_invoice_number(std::string_view prefix, const std::vector<std::string>& used);
// An optional "+" and at least one ASCII digit, within 64 bits.
std::optional<std::uint64_t> parse_unsigned_integer(std::string_view text);

}  // namespace vestrano::invoices
