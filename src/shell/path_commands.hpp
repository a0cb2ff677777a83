#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

// The "path" group: path arithmetic on text and the per-user directories.
void register_path_commands(calls::CommandRegistry& registry);

}  // namespace tovira::shell
