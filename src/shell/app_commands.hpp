#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

// The "app" group: what the program is.
void register_app_commands(calls::CommandRegistry& registry);

}  // namespace tovira::shell
