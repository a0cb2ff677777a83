#include "shell/app_commands.hpp"

#include <string_view>

#include "calls/command_registry.hpp"
#include "config/identity.hpp"

namespace tovira::shell {
namespace {

calls::CommandRow constant(std::string_view command, std::string_view value) {
  return {calls::group_command_name("app", command), calls::RunsOn::ui_thread,
          calls::answering([text = json_string(value)](const calls::Call&) -> Answer {
            return JsonText{text};
          })};
}

}  // namespace

void register_app_commands(calls::CommandRegistry& registry) {
  registry.add(constant("name", config::kProductName));
  registry.add(constant("version", config::kVersion));
  // The shell is built with the program: its version is the program's.
  registry.add(constant("shell_version", config::kVersion));
  registry.add(constant("identifier", config::kIdentifier));
}

}  // namespace tovira::shell
