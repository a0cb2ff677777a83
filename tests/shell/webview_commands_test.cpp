/*
 * Checks that the registered devtools toggle acts on whichever window the call names and answers
 * with JSON null.
 */
#include "shell/webview_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calls/command_registry.hpp"
#include "shell/window_host_double.hpp"

namespace tovira::shell {
namespace {

TEST(WebviewCommandsTest, TheDevtoolsToggleActsOnTheCallingWindowAndAnswersNull) {
  testing::WindowHostDouble windows;
  windows.add_window("main");
  windows.add_window("expo");
  calls::CommandRegistry registry;
  register_webview_commands(registry, windows);
  const auto* row = registry.find(calls::group_command_name("webview", "internal_toggle_devtools"));
  ASSERT_NE(row, nullptr);
  for (const std::string window : {"main", "expo", "main"}) {
    std::string answer;
    // The second field is the calling window's label, and an error answer becomes "!". The answer
    // is read right after run returns, so the reply is expected within the call.
    row->run(calls::Call{nlohmann::json::object(), window,
                         [&](Answer result) { answer = result ? result.value().text : "!"; },
                         std::chrono::steady_clock::now(), "document"});
    EXPECT_EQ(answer, "null");
  }
  // Toggling main twice records it twice; nothing is deduplicated.
  EXPECT_EQ(windows.events(),
            (std::vector<std::string>{"toggle devtools main", "toggle devtools expo",
                                      "toggle devtools main"}));
}

}  // namespace
}  // namespace tovira::shell
