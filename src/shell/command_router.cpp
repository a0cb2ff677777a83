/*
 * Sends each web call onward. CommandRouter holds references to the permission table, the registry
 * and the scheduler. route checks permission first, then looks up the row, then submits a Call. A
 * refused or unknown call is answered by calling `reply` inline, and nothing reaches the
 * scheduler.
 */
#include "shell/command_router.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "calls/command_scheduler.hpp"
#include "shell/permission_check.hpp"

namespace tovira::shell {

CommandRouter::CommandRouter(const config::PermissionTable& permissions,
                             const calls::CommandRegistry& commands,
                             calls::CommandScheduler& scheduler)
    : permissions_(permissions), commands_(commands), scheduler_(scheduler) {}

void CommandRouter::route(std::string_view name, calls::Payload payload,
                          std::string_view window_label, std::string_view document,
                          config::ContentKind content, calls::Reply reply) const {
  // The permission check comes before the lookup. A refused caller gets the permission error
  // whether or not the name exists.
  if (auto allowed = check_permission(permissions_, name, Caller{window_label, content});
      !allowed) {
    reply(Error{allowed.error()});
    return;
  }
  const calls::CommandRow* row = commands_.find(name);
  if (row == nullptr) {
    reply(Error{not_found_text(name)});
    return;
  }
  // The Call owns copies of the label and the document, because the views are only valid during
  // route. The submit time is taken here.
  scheduler_.submit(*row,
                    calls::Call{std::move(payload), std::string(window_label), std::move(reply),
                                std::chrono::steady_clock::now(), std::string(document)});
}

}  // namespace tovira::shell
