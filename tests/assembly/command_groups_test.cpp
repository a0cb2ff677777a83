/*
 * Builds the command registry the way register_command_groups fills it, using real hub, store and
 * event objects and doubles for windows, images, menus and trays, then checks it against the
 * permission table. The tests check that no row exists without a grant, that each listed group has
 * a row for every command it grants, and that exactly ten names lie outside any group. Members are
 * constructed in declaration order, so each one passed to a later initializer is declared above
 * it.
 */
#include "command_groups.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/command_registry.hpp"
#include "commands/program_commands.hpp"
#include "config/permission_table.hpp"
#include "hub/hub.hpp"
#include "shell/event_hub.hpp"
#include "shell/native_objects.hpp"
#include "shell/native_objects_double.hpp"
#include "shell/permission_check.hpp"
#include "shell/window_host_double.hpp"
#include "sql_store/sql_store.hpp"
#include "support/task_pool.hpp"

namespace tovira {
namespace {

// The rows the program routes, built as run() builds them.
class CommandGroupsTest : public ::testing::Test {
 protected:
  CommandGroupsTest() {
    // Runs in the constructor body, after every member, including registry_ and native_, has been
    // constructed.
    register_command_groups(registry_, {program_, sql_, windows_, events_, native_});
  }

  TaskPool tasks_;
  // tasks_ must be declared before sql_, which is given it at construction.
  sql_store::SqlStore sql_{tasks_};
  hub::Hub hub_;
  shell::testing::WindowHostDouble windows_;
  commands::ProgramCommands program_{hub_, windows_};
  shell::EventHub events_;
  shell::PageResources resources_;
  shell::testing::ImageDecoderDouble images_;
  shell::testing::MenuHostDouble menus_;
  shell::testing::TrayHostDouble trays_;
  const shell::NativeObjects native_{resources_, images_, menus_,      trays_,
                                     windows_,   events_, "Tovira KDS"};
  calls::CommandRegistry registry_;
  const config::PermissionTable table_ = config::build_permission_table();
};

TEST_F(CommandGroupsTest, NoRowExistsForACommandTheTableDoesNotGrant) {
  // An empty list means every registered row is granted by the table.
  EXPECT_EQ(shell::ungranted_commands(table_, registry_), std::vector<std::string>{});
  // execute belongs to the store but is granted to no one: it has no row.
  EXPECT_EQ(registry_.find("plugin:sql|execute"), nullptr);
}

// Groups whose every granted command is built. A group joins this list in the
// change that completes it.
TEST_F(CommandGroupsTest, EveryCommandGrantedInACompleteGroupHasARow) {
  // Each name is passed as the group argument of missing_commands; the trace shows which group
  // failed.
  for (const char* group :
       {"sql", "path", "app", "window", "webview", "event", "image", "menu", "tray", "resources"}) {
    SCOPED_TRACE(group);
    EXPECT_EQ(shell::missing_commands(table_, registry_, group), std::vector<std::string>{});
  }
}

TEST_F(CommandGroupsTest, TheProgramsOwnCommandsAreTheTenBareNames) {
  std::vector<std::string> bare;
  for (const auto name : registry_.names()) {
    // Rows belonging to a group start with kGroupPrefix; everything else is one of the program's
    // own commands.
    if (!name.starts_with(calls::kGroupPrefix))
      bare.emplace_back(name);
  }
  // The comparison is order-sensitive, so names() must yield these in this sorted order.
  EXPECT_EQ(bare, (std::vector<std::string>{"check_desktop_auth_session", "check_printer_online",
                                            "clear_desktop_auth_session", "get_embedded_hub_status",
                                            "kick_cash_drawer_lan", "open_external_url",
                                            "open_secondary_window", "print_raw_lan",
                                            "start_embedded_hub", "stop_embedded_hub"}));
}

}  // namespace
}  // namespace tovira
