#pragma once
// Small text pieces that the marketplaces' order conversions share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::orders {

// How far back the synchronisation looks for orders: thirty days.
inline constexpr std::int64_t kThirtyDaysSeconds = 2'592'000;

// First and last name, each trimmed, blank ones left out, joined by a blank.
std::string joined_name(std::string_view first, std::string_view last);
// "Street 12/4": the street and the house part (the building, then "/" and
// the flat when the flat is not blank), each trimmed, blank ones left out,
// joined by a blank.
std::string street_line(std::string_view street, std::string_view building, const std::optional<std::string>& flat);
// The text trimmed, or none when it is absent or blank.
std::optional<std::string> non_blank(const std::optional<std::string>& text);

}  // namespace vestrano::orders
