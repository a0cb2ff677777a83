/*
 * Decides command access from the configured permission table. Group-prefixed names always need a
 * matching grant; bare names are allowed outright for local content and otherwise need a grant as
 * well. The two listing functions compare the table and the command registry in opposite
 * directions.
 */
#include "shell/permission_check.hpp"

#include <glib.h>

#include <algorithm>

namespace tovira::shell {

namespace {

bool matches_any(const std::vector<std::string>& patterns, std::string_view label) {
  // Copied into a std::string to get a NUL-terminated c_str. Patterns use GLib's simple glob
  // syntax of * and ?.
  const std::string text(label);
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return g_pattern_match_simple(pattern.c_str(), text.c_str());
  });
}

bool granted(const config::PermissionTable& table, std::string_view name, const Caller& caller) {
  const auto entry = table.find(name);
  // A name absent from the table is refused for every caller.
  if (entry == table.end())
    return false;
  // Web views carry the label of their window in this shell.
  return std::any_of(entry->second.begin(), entry->second.end(), [&](const config::Grant& grant) {
    // The grant's origin must equal the caller's content kind, and the single window label may
    // match either pattern list.
    return grant.origin == caller.content && (matches_any(grant.windows, caller.window_label) ||
                                              matches_any(grant.webviews, caller.window_label));
  });
}

}  // namespace

Status check_permission(const config::PermissionTable& table, std::string_view name,
                        const Caller& caller) {
  // So local content may call any bare name without a table entry, while remote content needs one.
  const bool allowed = name.starts_with(calls::kGroupPrefix) ? granted(table, name, caller)
                       : caller.content == config::ContentKind::Local
                           ? true
                           : granted(table, name, caller);
  if (!allowed)
    return Error{not_allowed_text(name)};
  return ok_status();
}

std::vector<std::string> ungranted_commands(const config::PermissionTable& table,
                                            const calls::CommandRegistry& registry) {
  std::vector<std::string> ungranted;
  for (const auto name : registry.names()) {
    if (name.starts_with(calls::kGroupPrefix) && !table.contains(name))
      ungranted.emplace_back(name);
  }
  return ungranted;
}

std::vector<std::string> missing_commands(const config::PermissionTable& table,
                                          const calls::CommandRegistry& registry,
                                          std::string_view group) {
  // Built with an empty command, this is the group's name prefix, so only that group's table
  // entries are checked.
  const std::string prefix = calls::group_command_name(group, "");
  std::vector<std::string> missing;
  for (const auto& [name, grants] : table) {
    if (name.starts_with(prefix) && registry.find(name) == nullptr)
      missing.push_back(name);
  }
  return missing;
}

std::string not_allowed_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not allowed by ACL");
  return text;
}

std::string not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

}  // namespace tovira::shell
