/*
 * Fills one registry with the rows of every command group, handing each group the shared objects
 * it works on from CommandGroups. CommandRegistry::add throws std::logic_error on a repeated name,
 * so two groups registering the same full name stop assembly. The order of these calls only
 * decides which of the two registrations throws.
 */
#include "command_groups.hpp"

#include "calls/command_registry.hpp"
#include "commands/program_commands.hpp"
#include "shell/app_commands.hpp"
#include "shell/event_commands.hpp"
#include "shell/native_objects.hpp"
#include "shell/path_commands.hpp"
#include "shell/webview_commands.hpp"
#include "shell/window_commands.hpp"
#include "sql_store/sql_commands.hpp"

namespace tovira {

void register_command_groups(calls::CommandRegistry& registry, const CommandGroups& groups) {
  groups.program.register_in(registry);
  sql_store::register_sql_commands(registry, groups.sql);
  shell::register_app_commands(registry, groups.events);
  shell::register_window_commands(registry, groups.windows);
  shell::register_webview_commands(registry, groups.windows);
  shell::register_event_commands(registry, groups.events, groups.windows);
  // Path commands take no shared object, only the registry.
  shell::register_path_commands(registry);
  shell::register_image_commands(registry, groups.native);
  shell::register_menu_commands(registry, groups.native);
  shell::register_tray_commands(registry, groups.native);
  shell::register_resources_commands(registry, groups.native);
}

}  // namespace tovira
