/*
 * Checks event names byte by byte; the unsigned char keeps std::isalnum defined for bytes above
 * 127.
 */
#include "shell/app_handle.hpp"

#include <cctype>

namespace vestrano::shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

}  // namespace vestrano::shell
