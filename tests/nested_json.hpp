#pragma once
// JSON texts nested to a given depth, for the tests of the readers' nesting
// bound: arrays alone ([[[1]]]) or arrays and one-member objects by turns
// ([{"":[{"":1}]}]), closed or left open as a cut body is.
#include <cstddef>
#include <string>

namespace vestrano::testing {

inline std::string nested_json(std::size_t depth, bool objects = false, bool closed = true) {
  std::string text;
  for (std::size_t level = 0; level < depth; ++level) text += objects && level % 2 ? "{\"\":" : "[";
  text += "1";
  if (!closed) return text;
  for (std::size_t level = depth; level-- > 0;) text += objects && level % 2 ? "}" : "]";
  return text;
}

}  // namespace vestrano::testing
