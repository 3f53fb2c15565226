#pragma once
// The operations of the shell and its plug-ins that the front end may call.
// A call is named "plugin:<group>|<operation>"; the program's own commands
// need no entry.
#include <span>
#include <string>
#include <string_view>

namespace vestrano::shell {

struct PermissionEntry {
  std::string_view name;     // "plugin:window|set_fullscreen"
  std::string_view granted_by;
};

// The granted operations of the window "main", for the program's own pages.
std::span<const PermissionEntry> granted_operations();

enum class PluginAccess { Allowed, Denied };

// Checks a plug-in call from the window `label`. `local` tells whether the
// calling page is one of the program's own pages.
PluginAccess check_plugin_call(std::string_view name, std::string_view label, bool local);

// "Command <name> not allowed by ACL".
inline std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}
// "Command <name> not found". Inline: the command dispatcher answers it
// without linking the shell.
inline std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

inline constexpr std::string_view main_window_label = "main";

}  // namespace vestrano::shell
