/*
 * Tests check_permission, which decides from a command's name, the calling window's label and the
 * kind of content in it. Names without the "plugin:" prefix are the program's own commands: in the
 * table any window may call them from local content, even one such as no_such_command that no row
 * names. Group commands need a grant in the built table, the window "main" exactly and local
 * content; group and window are matched with case. Every refusal carries the same "not allowed by
 * ACL" text. A table built by hand shows window patterns matched as globs.
 */
#include "shell/permission_check.hpp"

#include <gtest/gtest.h>

namespace tovira::shell {
namespace {

using config::ContentKind;

TEST(CheckPermission, DecidesByNameWindowAndContent) {
  // The table the program itself builds, so these rows check its actual grants as well as the
  // matching rules.
  const auto table = config::build_permission_table();
  const struct {
    const char* name;
    const char* label;
    ContentKind content;
    bool allowed;
  } cases[] = {
      // The program's own commands: every window, local content only.
      {"print_raw_lan", "main", ContentKind::Local, true},
      {"print_raw_lan", "orders", ContentKind::Local, true},
      {"print_raw_lan", "main", ContentKind::Remote, false},
      {"print_raw_lan", "orders", ContentKind::Remote, false},
      {"no_such_command", "orders", ContentKind::Local, true},
      // The shell's groups: the table, the window "main" and local content.
      {"plugin:sql|load", "main", ContentKind::Local, true},
      {"plugin:sql|select", "main", ContentKind::Local, true},
      {"plugin:window|title", "main", ContentKind::Local, true},
      {"plugin:sql|execute", "main", ContentKind::Local, false},
      {"plugin:window|set_title", "main", ContentKind::Local, false},
      {"plugin:log|log", "main", ContentKind::Local, false},
      {"plugin:sql|load", "orders", ContentKind::Local, false},
      {"plugin:sql|load", "main2", ContentKind::Local, false},
      {"plugin:sql|load", "Main", ContentKind::Local, false},
      {"plugin:sql|load", "main", ContentKind::Remote, false},
      {"plugin:SQL|load", "main", ContentKind::Local, false},
      {"plugin:", "main", ContentKind::Local, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.label);
    // The caller is the window label together with the kind of content it shows.
    const auto status = check_permission(table, c.name, Caller{c.label, c.content});
    EXPECT_EQ(status.ok(), c.allowed);
    // Refusals are checked word for word, since the text reaches the caller unchanged.
    if (!status.ok()) {
      EXPECT_EQ(status.error(), std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
}

// One grant for local content in windows matching "kds-*"; the third field is left empty. A
// matching label with remote content is still refused.
TEST(CheckPermission, MatchesWindowPatternsAsGlobs) {
  config::PermissionTable table;
  table["plugin:demo|run"].push_back(config::Grant{ContentKind::Local, {"kds-*"}, {}});
  EXPECT_TRUE(check_permission(table, "plugin:demo|run", {"kds-expo", ContentKind::Local}).ok());
  EXPECT_FALSE(check_permission(table, "plugin:demo|run", {"pos-1", ContentKind::Local}).ok());
  EXPECT_FALSE(check_permission(table, "plugin:demo|run", {"kds-expo", ContentKind::Remote}).ok());
}

// The name is echoed with its case unchanged.
TEST(NotFoundText, NamesTheCommandAsSent) {
  EXPECT_EQ(not_found_text("Print_raw_lan"), "Command Print_raw_lan not found");
}

}  // namespace
}  // namespace tovira::shell
