#pragma once

#include "commands/argument_binding.hpp"
#include "commands/command_table.hpp"
#include "commands/window_host.hpp"
#include "support/json_text.hpp"

namespace tovira::hub {
class Hub;
}

namespace tovira::commands {

class ExternalOpener;

// Binds the arguments of `command` in table order, stopping at the first
// failure, then runs it on the calling thread and encodes its result.
// `open_secondary_window` is not run here (see bind_secondary_window).
Answer run_command(Command command, const Payload& payload, ExternalOpener& opener, hub::Hub& hub);

// The bound "label", "title" and "url" of open_secondary_window, with the
// settings of a new secondary window.
Result<WindowRequest> bind_secondary_window(const Payload& payload);

}  // namespace tovira::commands
