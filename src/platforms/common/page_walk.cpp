#include "platforms/common/page_walk.hpp"

#include <fmt/format.h>

namespace vestrano::platforms {

std::string repeated_page_text(std::string_view list, std::uint64_t page) {
  return fmt::format("{}: strona {} przynosi tylko pozycje już odczytane — nie czytano dalej", list, page);
}

}  // namespace vestrano::platforms
