#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

class WindowHost;

// The "window" group: queries about the shell's windows, answered on the UI
// thread. `windows` must outlive the registry's use.
void register_window_commands(calls::CommandRegistry& registry, WindowHost& windows);

}  // namespace tovira::shell
