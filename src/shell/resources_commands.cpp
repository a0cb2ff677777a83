/*
 * Registers "resources|close", which reads the "rid" argument and frees that object of the calling
 * window's page with what it owns, answering null or the table's error text.
 */
#include "shell/call_arguments.hpp"
#include "shell/native_objects.hpp"
#include "shell/resource_table.hpp"

namespace tovira::shell {

void register_resources_commands(calls::CommandRegistry& registry, const NativeObjects& native) {
  add_ui_command(registry, "resources", "close",
                 [native](const calls::ArgumentReader& args, const calls::Call& call) -> Answer {
                   TRY(native.resources.close(call.window_label, TRY(required_id(args, "rid"))));
                   return json_null();
                 });
}

}  // namespace tovira::shell
