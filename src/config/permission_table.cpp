/*
 * Builds the table of shell commands that web content may call. Each group name is paired with its
 * fixed list of command names. Every combined name becomes a key with one grant: local content in
 * the window labelled with kMainWindowLabel, with no web view patterns. A name missing from these
 * lists never becomes a key, so calls to it are refused.
 */
#include "config/permission_table.hpp"

#include <span>

#include "calls/command_registry.hpp"
#include "config/app_config.hpp"

namespace tovira::config {

namespace {

// Command names within the "app" group; each is combined with the group name by
// calls::group_command_name.
constexpr std::string_view kApp[] = {
    "bundle_type",       "identifier",      "name",
    "register_listener", "remove_listener", "supports_multiple_windows",
    "version",           "shell_version"};
// Event commands: emitting, targeted emitting, listening and stopping.
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// Image commands, from constructing an image to reading its pixels and size.
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// All 22 menu commands of this group.
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
// Path helpers; none of these names opens a file.
constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
// The single resources command.
constexpr std::string_view kResources[] = {"close"};
// Database commands; see the note above kGranted on what select can run.
constexpr std::string_view kSql[] = {"close", "load", "select"};
// All 12 tray commands.
constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
// Web view commands: listing, position, size and the developer tools toggle.
constexpr std::string_view kWebview[] = {"get_all_webviews", "internal_toggle_devtools",
                                         "webview_position", "webview_size"};
// Window commands: 28 names, most of them queries of state, geometry and monitors.
constexpr std::string_view kWindow[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};

// The span views one of the static arrays above, so the table never owns the name lists.
struct GroupGrants {
  std::string_view group;
  std::span<const std::string_view> commands;
};

// Window-changing and window-creating commands are deliberately absent: web
// content opens windows only through open_secondary_window. "sql|execute" is
// absent too, which does not make databases read-only: "sql|select" runs any
// statement text, writes included, and returns the rows it gives.
constexpr GroupGrants kGranted[] = {
    {"app", kApp},         {"event", kEvent},         {"image", kImage}, {"menu", kMenu},
    {"path", kPath},       {"resources", kResources}, {"sql", kSql},     {"tray", kTray},
    {"webview", kWebview}, {"window", kWindow}};

}  // namespace

// Ten groups with 95 command names in all give 95 grants, one pushed per name.
PermissionTable build_permission_table() {
  PermissionTable table;
  for (const auto& [group, commands] : kGranted) {
    for (const auto command : commands) {
      // A name produced twice would collect a second identical grant under the same key instead of
      // replacing the first.
      table[calls::group_command_name(group, command)].push_back(
          Grant{ContentKind::Local, {kMainWindowLabel}, {}});
    }
  }
  return table;
}

}  // namespace tovira::config
