#pragma once
// The Polish tax id (NIP) as typed by a user, normalised to its ten digits.
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::invoice_xml::drafts {

// Unicode white space (no-break and thin spaces too) and hyphens dropped, a leading "PL" in any letter case dropped;
// exactly ten ASCII digits must remain, whose checksum holds (the first nine
// weighted 6, 5, 7, 2, 3, 4, 5, 6, 7, the sum modulo 11 equal to the tenth).
// None otherwise.
std::optional<std::string> normalize_nip(std::string_view typed);

}  // namespace vestrano::invoice_xml::drafts
