#pragma once

#include <optional>
#include <string_view>

#include "shell/calling_window.hpp"
#include "support/json_text.hpp"

namespace tovira::shell {

// The shell's own command groups ("app", "window", ...), answered at once on
// the UI thread. Empty when the shell has no such command.
std::optional<Answer> run_shell_command(std::string_view group, std::string_view command,
                                        const CallingWindow& window);

}  // namespace tovira::shell
