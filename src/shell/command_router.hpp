#pragma once

#include <functional>
#include <string_view>

#include "commands/argument_binding.hpp"
#include "config/permission_table.hpp"
#include "shell/calling_window.hpp"
#include "support/json_text.hpp"

namespace tovira::shell {

// Takes every call from web content: checks it against the permission table,
// then hands it to the "sql" group, the shell's own groups or the program's
// command handler, and answers unknown names with "Command {} not found".
class CommandRouter {
 public:
  using Reply = std::function<void(Answer)>;
  // Returns false, without calling `reply`, for a name it does not know;
  // otherwise calls `reply` exactly once, on any thread.
  using Handler = std::function<bool(std::string_view, commands::Payload, Reply)>;

  CommandRouter(const config::PermissionTable& permissions, Handler program_commands,
                Handler sql_group);

  // UI thread, in call order. `reply` is called exactly once, inline or later
  // on any thread.
  void route(std::string_view name, commands::Payload payload, const CallingWindow& window,
             config::ContentKind content, const Reply& reply) const;

 private:
  const config::PermissionTable& permissions_;
  Handler program_commands_;
  Handler sql_group_;
};

}  // namespace tovira::shell
