#include "shell/shell_commands.hpp"

#include <nlohmann/json.hpp>

#include "config/identity.hpp"

namespace tovira::shell {

namespace {

JsonText json_string(std::string_view text) {
  // Window titles come from web content; keep the answer valid JSON even if a
  // title were ever not UTF-8.
  return JsonText{
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

std::optional<Answer> run_shell_command(std::string_view group, std::string_view command,
                                        const CallingWindow& window) {
  if (group == "app") {
    if (command == "name")
      return json_string(config::kProductName);
    if (command == "version" || command == "shell_version")
      return json_string(config::kVersion);
    if (command == "identifier")
      return json_string(config::kIdentifier);
  } else if (group == "window") {
    if (command == "title")
      return json_string(window.title());
  }
  return std::nullopt;
}

}  // namespace tovira::shell
