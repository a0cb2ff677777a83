/*
 * These tests cover CommandRouter, which takes a named call from a window, checks the permission
 * table, finds the command in the registry, and runs it through the scheduler. The fixture
 * registers five rows that answer with their own name and record which window called them. The
 * shell's app and window command groups run beside them, over a window double with the windows
 * main and orders. route() collects the answer and counts the replies. The cases cover allowed
 * calls, refusals by window, by remote content and by name, and names that are not registered.
 */
#include "shell/command_router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calls/command_scheduler.hpp"
#include "shell/app_commands.hpp"
#include "shell/event_hub.hpp"
#include "shell/window_commands.hpp"
#include "shell/window_host_double.hpp"
#include "support/task_pool.hpp"

namespace tovira::shell {
namespace {

using config::ContentKind;

// answer stays empty if no reply arrives, and replies shows whether a call was answered more than
// once.
struct Routed {
  std::optional<Answer> answer;
  int replies = 0;
};

// Rows that answer with their own name and note the calls that reach them,
// beside the shell's own app and window groups over a double of the windows.
class CommandRouterTest : public ::testing::Test {
 protected:
  CommandRouterTest() {
    // These names are C string literals, so capturing the pointer in each row's handler stays
    // valid for the test's life.
    for (const char* name : {"print_raw_lan", "check_desktop_auth_session", "plugin:sql|load",
                             "plugin:sql|select", "plugin:sql|close"}) {
      registry_.add({name, calls::RunsOn::ui_thread, [this, name](calls::Call call) {
                       seen_.push_back(name + std::string(" from ") + call.window_label);
                       call.reply(JsonText{nlohmann::json(name).dump()});
                     }});
    }
    register_app_commands(registry_, events_);
    register_window_commands(registry_, windows_);
    // The titles set here are what plugin:window|title answers, and the window names are what
    // get_all_windows lists.
    windows_.add_window("main", "Tovira KDS \xE2\x80\x94 Kitchen Display System");
    windows_.add_window("orders", "Orders \"today\"");
  }

  // Every call carries an empty argument object and the document token "d0c". The callback
  // captures routed by reference, so only answers given before router_.route returns are seen; the
  // replies checks depend on that.
  Routed route(std::string_view name, std::string_view window, ContentKind content) {
    Routed routed;
    router_.route(name, nlohmann::json::object(), window, "d0c", content, [&](Answer answer) {
      ++routed.replies;
      routed.answer.emplace(std::move(answer));
    });
    return routed;
  }

  config::PermissionTable table_ = config::build_permission_table();
  testing::WindowHostDouble windows_;
  EventHub events_;
  calls::CommandRegistry registry_;
  TaskPool tasks_;
  // Members are built in declaration order. scheduler_ needs tasks_, and router_ needs table_,
  // registry_ and scheduler_, so each is declared after what it uses.
  calls::CommandScheduler scheduler_{tasks_};
  CommandRouter router_{table_, registry_, scheduler_};
  std::vector<std::string> seen_;
};

// Names are case-sensitive. A name without a registered row can answer either way:
// plugin:sql|execute is refused by the ACL, while Print_raw_lan and load_shared_session are
// reported as not found. plugin:sql commands are allowed only from main with local content.
TEST_F(CommandRouterTest, AnswersEachCallOnceWithTheRightDestinationOrText) {
  const struct {
    const char* name;
    const char* window;
    ContentKind content;
    bool ok;
    std::string text;  // JSON value or error text
  } cases[] = {
      {"print_raw_lan", "main", ContentKind::Local, true, "\"print_raw_lan\""},
      {"print_raw_lan", "orders", ContentKind::Local, true, "\"print_raw_lan\""},
      {"print_raw_lan", "main", ContentKind::Remote, false,
       "Command print_raw_lan not allowed by ACL"},
      {"Print_raw_lan", "main", ContentKind::Local, false, "Command Print_raw_lan not found"},
      {"load_shared_session", "orders", ContentKind::Local, false,
       "Command load_shared_session not found"},
      {"plugin:sql|load", "main", ContentKind::Local, true, "\"plugin:sql|load\""},
      {"plugin:sql|select", "main", ContentKind::Local, true, "\"plugin:sql|select\""},
      {"plugin:sql|execute", "main", ContentKind::Local, false,
       "Command plugin:sql|execute not allowed by ACL"},
      {"plugin:sql|load", "orders", ContentKind::Local, false,
       "Command plugin:sql|load not allowed by ACL"},
      {"plugin:sql|load", "main", ContentKind::Remote, false,
       "Command plugin:sql|load not allowed by ACL"},
      {"plugin:window|title", "main", ContentKind::Local, true,
       "\"Tovira KDS \xE2\x80\x94 Kitchen Display System\""},
      {"plugin:window|title", "orders", ContentKind::Local, false,
       "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|set_title", "main", ContentKind::Local, false,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:app|version", "main", ContentKind::Local, true, "\"1.0.0\""},
      {"plugin:app|name", "main", ContentKind::Local, true, "\"Tovira KDS\""},
      // Granted, but this shell has no implementation of it.
      {"plugin:menu|new", "main", ContentKind::Local, false, "Command plugin:menu|new not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.window);
    const auto routed = route(c.name, c.window, c.content);
    // Each call, allowed or refused, gets exactly one reply.
    ASSERT_EQ(routed.replies, 1);
    ASSERT_EQ(routed.answer->ok(), c.ok);
    // A success is compared by its JSON text and a failure by its error text.
    EXPECT_EQ(c.ok ? routed.answer->value().text : routed.answer->error(), c.text);
  }
}

TEST_F(CommandRouterTest, WindowQueriesAnswerCompactJsonWithTheirKeysInOrder) {
  // The window double reports one 1920 by 1080 monitor at the origin with scale 1.0. The expected
  // text is compact and fixes the key order.
  const std::string screen = R"({"name":null,"position":{"x":0,"y":0},)"
                             R"("size":{"width":1920,"height":1080},)"
                             R"("workArea":{"position":{"x":0,"y":0},)"
                             R"("size":{"width":1920,"height":1080}},"scaleFactor":1.0})";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"plugin:window|inner_size", R"({"width":0,"height":0})"},
      {"plugin:window|outer_position", R"({"x":0,"y":0})"},
      {"plugin:window|scale_factor", "1.0"},
      {"plugin:window|is_decorated", "true"},
      {"plugin:window|is_maximized", "false"},
      {"plugin:window|theme", "null"},
      {"plugin:window|current_monitor", screen},
      {"plugin:window|primary_monitor", screen},
      {"plugin:window|available_monitors", "[" + screen + "]"},
      {"plugin:window|cursor_position", R"({"x":0,"y":0})"},
      {"plugin:window|get_all_windows", R"(["main","orders"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto routed = route(c.name, "main", ContentKind::Local);
    ASSERT_TRUE(routed.answer && routed.answer->ok());
    EXPECT_EQ(routed.answer->value().text, c.text);
  }
}

// None of these three calls is recorded in seen_, so a refusal happens before the row's handler
// runs.
TEST_F(CommandRouterTest, RefusedCallsNeverReachTheirRow) {
  route("plugin:sql|execute", "main", ContentKind::Local);
  route("print_raw_lan", "main", ContentKind::Remote);
  route("plugin:sql|load", "orders", ContentKind::Local);
  EXPECT_TRUE(seen_.empty());
}

// Each row receives the label of the window that made the call.
TEST_F(CommandRouterTest, ARowGetsTheCallingWindowsLabel) {
  route("plugin:sql|close", "main", ContentKind::Local);
  route("print_raw_lan", "orders", ContentKind::Local);
  EXPECT_EQ(seen_,
            (std::vector<std::string>{"plugin:sql|close from main", "print_raw_lan from orders"}));
}

// The answer is parsed back and compared as a value, so the test checks that the quotes and the
// newline round-trip, whatever escapes are used.
TEST_F(CommandRouterTest, TitleWithQuotesStaysValidJson) {
  windows_.close_window("main");
  windows_.add_window("main", "Orders \"today\"\n");
  const auto routed = route("plugin:window|title", "main", ContentKind::Local);
  ASSERT_TRUE(routed.answer->ok());
  EXPECT_EQ(nlohmann::json::parse(routed.answer->value().text), "Orders \"today\"\n");
}

}  // namespace
}  // namespace tovira::shell
