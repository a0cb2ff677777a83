#pragma once

namespace tovira::calls {
class CommandRegistry;
}
namespace tovira::commands {
class ProgramCommands;
}
namespace tovira::shell {
class EventHub;
struct NativeObjects;
class WindowHost;
}  // namespace tovira::shell
namespace tovira::sql_store {
class SqlStore;
}

namespace tovira {

// What the command groups work on; all of it outlives the registry's use.
struct CommandGroups {
  commands::ProgramCommands& program;
  sql_store::SqlStore& sql;
  shell::WindowHost& windows;
  shell::EventHub& events;
  // Images, menus, tray icons and the pages' tables of them.
  const shell::NativeObjects& native;
};

// Every group adds its rows: the program's ten commands, "sql", and the
// shell's own groups.
void register_command_groups(calls::CommandRegistry& registry, const CommandGroups& groups);

}  // namespace tovira
