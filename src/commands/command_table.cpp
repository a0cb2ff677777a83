/*
 * Maps each Command to its exact call name and to the place it runs, through one constant table.
 * The rows must sit in enum order, which a compile-time check enforces. That order lets
 * command_name and placement index the table directly. find_command goes the other way, from name
 * to Command, with a linear scan.
 */
#include "commands/command_table.hpp"

#include <array>
#include <cstddef>

namespace tovira::commands {

namespace {

struct Entry {
  Command command;
  std::string_view name;
  Placement placement;
};

// Status and sign-in reads only touch memory, a small local file and an
// unconnected UDP probe; starting the hub binds and starts a thread, so it
// queues with the printers.
constexpr std::array kTable{
    Entry{Command::kPrintRawLan, "print_raw_lan", Placement::kCommandThread},
    Entry{Command::kCheckPrinterOnline, "check_printer_online", Placement::kCommandThread},
    Entry{Command::kKickCashDrawerLan, "kick_cash_drawer_lan", Placement::kCommandThread},
    Entry{Command::kOpenExternalUrl, "open_external_url", Placement::kCommandThread},
    Entry{Command::kOpenSecondaryWindow, "open_secondary_window", Placement::kTaskPool},
    Entry{Command::kStartEmbeddedHub, "start_embedded_hub", Placement::kCommandThread},
    Entry{Command::kStopEmbeddedHub, "stop_embedded_hub", Placement::kInlineWhenIdle},
    Entry{Command::kGetEmbeddedHubStatus, "get_embedded_hub_status", Placement::kInlineWhenIdle},
    Entry{Command::kCheckDesktopAuthSession, "check_desktop_auth_session",
          Placement::kInlineWhenIdle},
    Entry{Command::kClearDesktopAuthSession, "clear_desktop_auth_session",
          Placement::kInlineWhenIdle},
};

// Checked at compile time, so a row moved out of enum order fails the build instead of making
// entry() return another command's name or placement.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].command) != i)
      return false;
  }
  return true;
}
static_assert(in_enum_order(), "entry(command) indexes the table by the enum's value");

// The command is used as an index with no check of its range, so it must be one of the
// enumerators.
const Entry& entry(Command command) {
  return kTable[static_cast<std::size_t>(command)];
}

}  // namespace

// A linear scan over the ten names; a name that differs only in case, or an empty name, gives
// nullopt.
std::optional<Command> find_command(std::string_view name) {
  for (const Entry& e : kTable) {
    if (e.name == name)
      return e.command;
  }
  return std::nullopt;
}

std::string_view command_name(Command command) {
  return entry(command).name;
}

Placement placement(Command command) {
  return entry(command).placement;
}

}  // namespace tovira::commands
