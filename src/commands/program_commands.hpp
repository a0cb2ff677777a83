#pragma once

#include <string>

#include "commands/external_opener.hpp"

namespace tovira::calls {
class CommandRegistry;
}
namespace tovira::hub {
class Hub;
}
namespace tovira::shell {
class WindowHost;
}

namespace tovira::commands {

// The program's own ten commands: printers and cash drawers, windows and
// links, the hub and the desktop sign-in.
class ProgramCommands {
 public:
  // Both must outlive this object.
  ProgramCommands(hub::Hub& hub, shell::WindowHost& windows);
  ProgramCommands(const ProgramCommands&) = delete;
  ProgramCommands& operator=(const ProgramCommands&) = delete;

  // Adds one row per command. The rows use this object, which must outlive
  // every call routed to them.
  void register_in(calls::CommandRegistry& registry);
  // Hands `url` to the system opener as open_external_url does; a failure is
  // only logged (nobody waits for an answer).
  void open_link(const std::string& url);

 private:
  hub::Hub& hub_;
  shell::WindowHost& windows_;
  ExternalOpener opener_;
};

}  // namespace tovira::commands
