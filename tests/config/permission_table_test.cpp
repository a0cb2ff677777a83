/*
 * Pins down the table build_permission_table returns. The tests check its size and that every
 * entry is a plugin command granted once, to local content in the main window only. They also
 * check how the entries divide among plugin groups and which command names are kept out or kept
 * in.
 */
#include "config/permission_table.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tovira::config {
namespace {

TEST(PermissionTable, Holds95CommandsEachGrantedToLocalContentInMain) {
  const auto table = build_permission_table();
  EXPECT_EQ(table.size(), 95u);
  for (const auto& [name, grants] : table) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(name.starts_with("plugin:"));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].origin, ContentKind::Local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
  }
}

TEST(PermissionTable, CountsPerGroup) {
  std::map<std::string, int> per_group;
  for (const auto& entry : build_permission_table()) {
    const auto& name = entry.first;
    // A name such as plugin:sql|load yields the text between the 7-character prefix plugin: and
    // the bar, here sql.
    per_group[name.substr(7, name.find('|') - 7)]++;
  }
  // These counts sum to 95, the table size the first test requires, so no entry falls outside
  // these ten groups.
  const std::map<std::string, int> expected = {
      {"app", 8},       {"event", 4}, {"image", 5}, {"menu", 22},   {"path", 8},
      {"resources", 1}, {"sql", 3},   {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_group, expected);
}

TEST(PermissionTable, LeavesOutCommandsThatChangeThingsOrAreNotAssembled) {
  const auto table = build_permission_table();
  // plugin:log|log belongs to a group absent from the counts above, and print_raw_lan lacks the
  // plugin: prefix every entry carries.
  for (const char* name :
       {"plugin:sql|execute", "plugin:window|set_title", "plugin:window|create",
        "plugin:window|close", "plugin:webview|create_webview_window", "plugin:app|exit",
        "plugin:app|default_window_icon", "plugin:log|log", "print_raw_lan"}) {
    EXPECT_FALSE(table.contains(name)) << name;
  }
  // Read-only and close commands of the same groups stay in, so the exclusions above are made
  // command by command, not by whole group.
  for (const char* name : {"plugin:sql|load", "plugin:sql|select", "plugin:sql|close",
                           "plugin:window|title", "plugin:window|internal_toggle_maximize",
                           "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:resources|close"}) {
    EXPECT_TRUE(table.contains(name)) << name;
  }
}

}  // namespace
}  // namespace tovira::config
