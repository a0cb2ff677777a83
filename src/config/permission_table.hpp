#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovira::config {

// Where the calling page comes from: the application origin (or the shell
// itself), or anywhere else.
enum class ContentKind { Local, Remote };

// One permission in force for a command.
struct Grant {
  ContentKind origin = ContentKind::Local;
  // Glob patterns matched against the calling window's label.
  std::vector<std::string> windows;
  // Glob patterns matched against the calling web view's label.
  std::vector<std::string> webviews;
};

// The shell's own commands that web content may call, keyed by full name
// ("plugin:sql|load"). A name that is not a key is refused.
using PermissionTable = std::map<std::string, std::vector<Grant>, std::less<>>;

// The table of this program: the default sets of the shell's groups and of the
// "sql" group, each granted to local content in the window labelled "main".
PermissionTable build_permission_table();

}  // namespace tovira::config
