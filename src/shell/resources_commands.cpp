#include "shell/call_arguments.hpp"
#include "shell/native_objects.hpp"
#include "shell/resource_table.hpp"

namespace tovira::shell {

void add_ui_command(calls::CommandRegistry& registry, std::string_view group, const char* command,
                    UiCommand run) {
  registry.add({calls::group_command_name(group, command), calls::RunsOn::ui_thread,
                calls::answering([command, run = std::move(run)](const calls::Call& call) {
                  return run(calls::ArgumentReader(command, call.payload), call);
                })});
}

void register_resources_commands(calls::CommandRegistry& registry, const NativeObjects& native) {
  add_ui_command(registry, "resources", "close",
                 [native](const calls::ArgumentReader& args, const calls::Call& call) -> Answer {
                   TRY(native.resources.close(call.window_label, TRY(required_id(args, "rid"))));
                   return json_null();
                 });
}

}  // namespace tovira::shell
