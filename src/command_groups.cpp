#include "command_groups.hpp"

#include "calls/command_registry.hpp"
#include "commands/program_commands.hpp"
#include "shell/app_commands.hpp"
#include "shell/window_commands.hpp"
#include "sql_store/sql_commands.hpp"

namespace tovira {

void register_command_groups(calls::CommandRegistry& registry, const CommandGroups& groups) {
  groups.program.register_in(registry);
  sql_store::register_sql_commands(registry, groups.sql);
  shell::register_app_commands(registry);
  shell::register_window_commands(registry, groups.windows);
}

}  // namespace tovira
