#pragma once
// The shapes of a platform's failed answer that the road benchmarks send: a
// unit repeated to a size, and the key an Erli account is connected with,
// with every character some escaping changes.
#include <string>
#include <string_view>

namespace vestrano::bench {

inline constexpr std::size_t kMiB = 1 << 20;
inline const std::string kEchoedKey = "K3y/Erli+\"7&<q>=9";

inline std::string repeated_to(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

}  // namespace vestrano::bench
