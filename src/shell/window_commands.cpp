#include "shell/window_commands.hpp"

#include "calls/command_registry.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {

void register_window_commands(calls::CommandRegistry& registry, WindowHost& windows) {
  registry.add({calls::group_command_name("window", "title"), calls::RunsOn::ui_thread,
                calls::answering([&windows](const calls::Call& call) -> Answer {
                  // Titles come from web content; json_string keeps the answer
                  // valid JSON whatever they hold.
                  return JsonText{json_string(windows.title(call.window_label).value_or(""))};
                })});
}

}  // namespace tovira::shell
