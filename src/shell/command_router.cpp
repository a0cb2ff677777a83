#include "shell/command_router.hpp"

#include <nlohmann/json.hpp>

#include "shell/permission_check.hpp"
#include "shell/shell_commands.hpp"

namespace tovira::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

CommandRouter::CommandRouter(const config::PermissionTable& permissions, Handler program_commands,
                             Handler sql_group)
    : permissions_(permissions),
      program_commands_(std::move(program_commands)),
      sql_group_(std::move(sql_group)) {}

void CommandRouter::route(std::string_view name, commands::Payload payload,
                          const CallingWindow& window, config::ContentKind content,
                          const Reply& reply) const {
  if (auto allowed = check_permission(permissions_, name, Caller{window.label(), content});
      !allowed) {
    reply(Error{allowed.error()});
    return;
  }
  if (!name.starts_with(kPluginPrefix)) {
    if (!program_commands_(name, std::move(payload), reply))
      reply(Error{not_found_text(name)});
    return;
  }
  const auto qualified = name.substr(kPluginPrefix.size());
  const auto bar = qualified.find('|');
  if (bar == std::string_view::npos) {
    reply(Error{not_found_text(name)});
    return;
  }
  const auto group = qualified.substr(0, bar);
  const auto command = qualified.substr(bar + 1);
  if (group == "sql") {
    if (!sql_group_(command, std::move(payload), reply))
      reply(Error{not_found_text(name)});
    return;
  }
  if (auto answer = run_shell_command(group, command, window)) {
    reply(std::move(*answer));
    return;
  }
  reply(Error{not_found_text(name)});
}

}  // namespace tovira::shell
