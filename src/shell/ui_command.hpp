#pragma once

#include <functional>
#include <string_view>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"

namespace tovira::shell {

// A command of one of the shell's groups that answers on the UI thread from
// its bound arguments.
using UiCommand = std::function<Answer(const calls::ArgumentReader&, const calls::Call&)>;

// Adds "plugin:<group>|<command>" as a UI-thread row running `run`.
void add_ui_command(calls::CommandRegistry& registry, std::string_view group, const char* command,
                    UiCommand run);

}  // namespace tovira::shell
