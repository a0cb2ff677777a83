#pragma once

#include <optional>
#include <string_view>

namespace tovira::commands {

// The ten commands that web content may call by name.
enum class Command {
  kPrintRawLan,
  kCheckPrinterOnline,
  kKickCashDrawerLan,
  kOpenExternalUrl,
  kOpenSecondaryWindow,
  kStartEmbeddedHub,
  kStopEmbeddedHub,
  kGetEmbeddedHubStatus,
  kCheckDesktopAuthSession,
  kClearDesktopAuthSession,
};

// Where a command runs.
enum class Placement {
  // Cannot block (no network wait, no process start): runs inside dispatch()
  // when the command thread has nothing queued or running, else behind it.
  kInlineWhenIdle,
  // May block: always on the serial command thread, in call order.
  kCommandThread,
  // On the task pool, alongside everything else.
  kTaskPool,
};

// Exact, case-sensitive match against the ten names.
std::optional<Command> find_command(std::string_view name);
std::string_view command_name(Command command);
Placement placement(Command command);

}  // namespace tovira::commands
