#include "shell/app_commands.hpp"

#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <string_view>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "config/identity.hpp"
#include "shell/call_arguments.hpp"
#include "shell/event_hub.hpp"
#include "shell/ui_command.hpp"

namespace tovira::shell {
namespace {

using calls::ArgumentReader;
using calls::Call;

calls::CommandRow constant(std::string_view command, std::string value_json) {
  return {calls::group_command_name("app", command), calls::RunsOn::ui_thread,
          calls::answering(
              [text = std::move(value_json)](const Call&) -> Answer { return JsonText{text}; })};
}

std::string running_executable() {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

// "deb" when this executable is a file of the installed package, as the
// package manager's list of that package's files says.
std::string bundle_type() {
  const std::string executable = running_executable();
  std::ifstream files(std::string("/var/lib/dpkg/info/") + std::string(kPackageName) + ".list");
  for (std::string line; !executable.empty() && std::getline(files, line);) {
    if (line == executable)
      return json_string("deb");
  }
  return "null";
}

}  // namespace

void register_app_commands(calls::CommandRegistry& registry, EventHub& events) {
  registry.add(constant("name", json_string(config::kProductName)));
  registry.add(constant("version", json_string(config::kVersion)));
  // The shell is built with the program: its version is the program's.
  registry.add(constant("shell_version", json_string(config::kVersion)));
  registry.add(constant("identifier", json_string(config::kIdentifier)));
  // Read once: the executable does not move while it runs.
  registry.add(constant("bundle_type", bundle_type()));
  registry.add(constant("supports_multiple_windows", "true"));

  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "app", command, std::move(run));
  };
  // Application events reach the listeners of this target only.
  add("register_listener", [&events](const ArgumentReader& args, const Call& call) -> Answer {
    const auto event = TRY(args.required_string("event"));
    const auto handler = TRY(required_id(args, "handler"));
    const auto id = TRY(events.listen({call.window_label, call.document}, event,
                                      std::string(kAppEventTarget), handler));
    return JsonText{std::to_string(id)};
  });
  add("remove_listener", [&events](const ArgumentReader& args, const Call& call) -> Answer {
    const auto event = TRY(args.required_string("event"));
    const auto id = TRY(required_id(args, "id"));
    TRY(events.unlisten({call.window_label, call.document}, event, id));
    return json_null();
  });
}

}  // namespace tovira::shell
