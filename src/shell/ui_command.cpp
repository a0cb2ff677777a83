/*
 * Wraps a UiCommand as a UI-thread registry row named from group and command, building an
 * ArgumentReader over each call's payload.
 */
#include "shell/ui_command.hpp"

namespace tovira::shell {

void add_ui_command(calls::CommandRegistry& registry, std::string_view group, const char* command,
                    UiCommand run) {
  registry.add({calls::group_command_name(group, command), calls::RunsOn::ui_thread,
                calls::answering([command, run = std::move(run)](const calls::Call& call) {
                  return run(calls::ArgumentReader(command, call.payload), call);
                })});
}

}  // namespace tovira::shell
