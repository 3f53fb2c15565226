#pragma once
// Names of parameterised test cases, so that a failure names its case
// instead of printing the parameter's bytes: the case's own words with every
// character outside [A-Za-z0-9] turned into one '_', optionally after the
// case's index (which keeps names unique when the words repeat).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::testing {

inline std::string case_name(std::optional<std::size_t> index, std::string_view words) {
  constexpr std::size_t kMaxWords = 48;
  std::string name = index ? std::to_string(*index) : std::string();
  std::string tail;
  for (char ch : words) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (plain) tail += ch;
    else if (!tail.empty() && tail.back() != '_') tail += '_';
    if (tail.size() >= kMaxWords) break;
  }
  while (!tail.empty() && tail.back() == '_') tail.pop_back();
  if (!tail.empty()) name += name.empty() ? tail : "_" + tail;
  return name.empty() ? std::string("case") : name;
}

}  // namespace vestrano::testing
