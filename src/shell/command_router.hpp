#pragma once

#include <string_view>

#include "calls/command_registry.hpp"
#include "config/permission_table.hpp"

namespace tovira::calls {
class CommandScheduler;
}

namespace tovira::shell {

// Takes every call from web content: checks it against the permission table,
// finds its row in the command registry and hands it to the scheduler, which
// runs it where the row says. Unknown names are answered "Command {} not
// found".
class CommandRouter {
 public:
  // All three must outlive the router.
  CommandRouter(const config::PermissionTable& permissions, const calls::CommandRegistry& commands,
                calls::CommandScheduler& scheduler);

  // UI thread, in call order. `reply` is called exactly once, inline or later
  // on any thread.
  void route(std::string_view name, calls::Payload payload, std::string_view window_label,
             std::string_view document, config::ContentKind content, calls::Reply reply) const;

 private:
  const config::PermissionTable& permissions_;
  const calls::CommandRegistry& commands_;
  calls::CommandScheduler& scheduler_;
};

}  // namespace tovira::shell
