#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calls/command_registry.hpp"
#include "config/permission_table.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// The caller of a command: its window's label and where its page comes from.
struct Caller {
  std::string_view window_label;
  config::ContentKind content = config::ContentKind::Remote;
};

// Whether `caller` may call `name`. "plugin:" names need a grant in the table
// for the caller's kind of content and window; the program's own (bare) names
// are open to local content in every window and to nothing else. Refusals carry
// the text web content sees.
Status check_permission(const config::PermissionTable& table, std::string_view name,
                        const Caller& caller);

// The group commands ("plugin:" names) that have a row in `registry` but no
// grant in `table`. There must be none: a command nobody may call must not be
// reachable through a future mistake in the table.
std::vector<std::string> ungranted_commands(const config::PermissionTable& table,
                                            const calls::CommandRegistry& registry);
// The commands of `group` that `table` grants but `registry` has no row for.
std::vector<std::string> missing_commands(const config::PermissionTable& table,
                                          const calls::CommandRegistry& registry,
                                          std::string_view group);

std::string not_allowed_text(std::string_view name);
std::string not_found_text(std::string_view name);

}  // namespace tovira::shell
