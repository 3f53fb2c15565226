/*
 * Decides from one compiled-in table whether a window may call a plugin operation. Access is
 * refused by default: the call must come from a local page in the main window, and its full name
 * must have a row in the table. The same table is handed out whole for callers that need the list,
 * so the list and the decision cannot drift apart. The two message texts are built separately and
 * do not consult the table; choosing between them is left to the caller.
 */
#include "shell/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vestrano::shell {
namespace {

// 105 entries; every one is granted to the window "main", for local pages only.
constexpr PermissionEntry table[] = {
    {"plugin:app|version", "core:app:default"},
    {"plugin:app|name", "core:app:default"},
    {"plugin:app|shell_version", "core:app:default"},
    {"plugin:app|identifier", "core:app:default"},
    {"plugin:app|bundle_type", "core:app:default"},
    {"plugin:app|register_listener", "core:app:default"},
    {"plugin:app|remove_listener", "core:app:default"},
    {"plugin:app|supports_multiple_windows", "core:app:default"},
    {"plugin:event|listen", "core:event:default"},
    {"plugin:event|unlisten", "core:event:default"},
    {"plugin:event|emit", "core:event:default"},
    {"plugin:event|emit_to", "core:event:default"},
    {"plugin:window|get_all_windows", "core:window:default"},
    {"plugin:window|scale_factor", "core:window:default"},
    {"plugin:window|inner_position", "core:window:default"},
    {"plugin:window|outer_position", "core:window:default"},
    {"plugin:window|inner_size", "core:window:default"},
    {"plugin:window|outer_size", "core:window:default"},
    {"plugin:window|is_fullscreen", "core:window:default"},
    {"plugin:window|is_minimized", "core:window:default"},
    {"plugin:window|is_maximized", "core:window:default"},
    {"plugin:window|is_focused", "core:window:default"},
    {"plugin:window|is_decorated", "core:window:default"},
    {"plugin:window|is_resizable", "core:window:default"},
    {"plugin:window|is_maximizable", "core:window:default"},
    {"plugin:window|is_minimizable", "core:window:default"},
    {"plugin:window|is_closable", "core:window:default"},
    {"plugin:window|is_visible", "core:window:default"},
    {"plugin:window|is_enabled", "core:window:default"},
    {"plugin:window|title", "core:window:default"},
    {"plugin:window|current_monitor", "core:window:default"},
    {"plugin:window|primary_monitor", "core:window:default"},
    {"plugin:window|monitor_from_point", "core:window:default"},
    {"plugin:window|available_monitors", "core:window:default"},
    {"plugin:window|cursor_position", "core:window:default"},
    {"plugin:window|theme", "core:window:default"},
    {"plugin:window|is_always_on_top", "core:window:default"},
    {"plugin:window|activity_name", "core:window:default"},
    {"plugin:window|scene_identifier", "core:window:default"},
    {"plugin:window|internal_toggle_maximize", "core:window:default"},
    {"plugin:window|set_fullscreen", "window:allow-set-fullscreen"},
    {"plugin:webview|get_all_webviews", "core:webview:default"},
    {"plugin:webview|webview_position", "core:webview:default"},
    {"plugin:webview|webview_size", "core:webview:default"},
    {"plugin:webview|internal_toggle_devtools", "core:webview:default"},
    {"plugin:path|resolve_directory", "core:path:default"},
    {"plugin:path|resolve", "core:path:default"},
    {"plugin:path|normalize", "core:path:default"},
    {"plugin:path|join", "core:path:default"},
    {"plugin:path|dirname", "core:path:default"},
    {"plugin:path|extname", "core:path:default"},
    {"plugin:path|basename", "core:path:default"},
    {"plugin:path|is_absolute", "core:path:default"},
    {"plugin:image|new", "core:image:default"},
    {"plugin:image|from_bytes", "core:image:default"},
    {"plugin:image|from_path", "core:image:default"},
    {"plugin:image|rgba", "core:image:default"},
    {"plugin:image|size", "core:image:default"},
    {"plugin:resources|close", "core:resources:default"},
    {"plugin:menu|new", "core:menu:default"},
    {"plugin:menu|append", "core:menu:default"},
    {"plugin:menu|prepend", "core:menu:default"},
    {"plugin:menu|insert", "core:menu:default"},
    {"plugin:menu|remove", "core:menu:default"},
    {"plugin:menu|remove_at", "core:menu:default"},
    {"plugin:menu|items", "core:menu:default"},
    {"plugin:menu|get", "core:menu:default"},
    {"plugin:menu|popup", "core:menu:default"},
    {"plugin:menu|create_default", "core:menu:default"},
    {"plugin:menu|set_as_app_menu", "core:menu:default"},
    {"plugin:menu|set_as_window_menu", "core:menu:default"},
    {"plugin:menu|text", "core:menu:default"},
    {"plugin:menu|set_text", "core:menu:default"},
    {"plugin:menu|is_enabled", "core:menu:default"},
    {"plugin:menu|set_enabled", "core:menu:default"},
    {"plugin:menu|set_accelerator", "core:menu:default"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "core:menu:default"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "core:menu:default"},
    {"plugin:menu|is_checked", "core:menu:default"},
    {"plugin:menu|set_checked", "core:menu:default"},
    {"plugin:menu|set_icon", "core:menu:default"},
    {"plugin:tray|new", "core:tray:default"},
    {"plugin:tray|get_by_id", "core:tray:default"},
    {"plugin:tray|remove_by_id", "core:tray:default"},
    {"plugin:tray|set_icon", "core:tray:default"},
    {"plugin:tray|set_menu", "core:tray:default"},
    {"plugin:tray|set_tooltip", "core:tray:default"},
    {"plugin:tray|set_title", "core:tray:default"},
    {"plugin:tray|set_visible", "core:tray:default"},
    {"plugin:tray|set_temp_dir_path", "core:tray:default"},
    {"plugin:tray|set_icon_as_template", "core:tray:default"},
    {"plugin:tray|set_icon_with_as_template", "core:tray:default"},
    {"plugin:tray|set_show_menu_on_left_click", "core:tray:default"},
    {"plugin:dialog|open", "dialog:allow-open"},
    {"plugin:dialog|save", "dialog:allow-save"},
    {"plugin:opener|open_url", "opener:allow-open-url"},
    {"plugin:opener|reveal_item_in_dir", "opener:allow-reveal-item-in-dir"},
    {"plugin:process|exit", "process:default"},
    {"plugin:process|restart", "process:default"},
    {"plugin:updater|check", "updater:default"},
    {"plugin:updater|download", "updater:default"},
    {"plugin:updater|install", "updater:default"},
    {"plugin:updater|download_and_install", "updater:default"},
    {"plugin:error-report|envelope", "error-report:default"},
    {"plugin:error-report|breadcrumb", "error-report:default"},
};

}  // namespace

// The span takes its length from the array, so a new row is included without changing a count. It
// refers to constant data with static lifetime: callers may keep it, and the entries come in the
// order written above.
std::span<const PermissionEntry> granted_operations() { return table; }

// The result does not tell why a call was refused: a remote page, another window, an operation
// without a grant and a name that does not exist all give Denied. An operation added elsewhere
// stays refused until its name gets a row in the table.
PluginAccess check_plugin_call(std::string_view name, std::string_view label, bool local) {
  // Origin and window are tested before the name, so even a listed operation such as
  // "plugin:app|version" is refused to a page that is not local or to a window with another label.
  // Both conditions must hold; neither makes up for the other.
  if (!local || label != main_window_label) return PluginAccess::Denied;
  // Names are compared whole and case by case, with no wildcards or prefixes.
  // "plugin:window|set_fullscreen" is found, while "plugin:window|set_title" is not, although the
  // tray has a set_title of its own. Only the name counts here: the permission in the second
  // column does not widen the grant to other operations of the same group. An empty name matches
  // no row.
  bool granted = std::any_of(std::begin(table), std::end(table), [&](const PermissionEntry& e) { return e.name == name; });
  return granted ? PluginAccess::Allowed : PluginAccess::Denied;
}

// The name is an argument and not part of the format, so braces in it are printed as they are. It
// is not escaped for JSON or HTML here.
std::string not_allowed_text(std::string_view name) { return fmt::format("Command {} not allowed by ACL", name); }

// For a name "x" the text is "Command x not found". The name is not looked up, so the caller must
// already know that the command is missing.
std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace vestrano::shell
