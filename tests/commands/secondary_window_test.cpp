/*
 * Tests drive open_secondary_window against a WindowHostDouble and record its answers in a
 * ReplyLog. Because an answer may arrive on another thread, each test waits on the log before it
 * inspects the double's created windows and events. Together the tests cover the settings of a new
 * window, reuse of a label whose window is still open, refusal of the main window's label,
 * reopening after a close, passing on the host's own refusal, and sixteen racing callers.
 */
#include "commands/secondary_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "commands/reply_log.hpp"
#include "shell/window_host_double.hpp"

namespace tovira::commands {
namespace {

using shell::testing::WindowHostDouble;
using testing::ReplyLog;

// Sets only label, title and url; every other field of the request keeps its default.
shell::WindowRequest request(std::string label, std::string title, std::string url) {
  shell::WindowRequest s;
  s.label = std::move(label);
  s.title = std::move(title);
  s.url = std::move(url);
  return s;
}

TEST(OpenSecondaryWindow, CreatesANewWindowWithTheSecondaryWindowSettings) {
  ReplyLog replies;
  WindowHostDouble windows;
  open_secondary_window(windows, request("orders", "", "/orders?day=today"), replies.reply("open"));
  // The wait comes before created() so that the host's work is finished. "= null" is how ReplyLog
  // records a success whose JSON is null.
  ASSERT_EQ(replies.wait(1).at(0).answer, "= null");
  const auto created = windows.created();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].label, "orders");
  EXPECT_EQ(created[0].title, "");
  EXPECT_EQ(created[0].url, "/orders?day=today");
  EXPECT_EQ(created[0].width, 1280);
  EXPECT_EQ(created[0].height, 850);
  EXPECT_EQ(created[0].min_width, 960);
  EXPECT_EQ(created[0].min_height, 640);
  EXPECT_TRUE(created[0].resizable);
  // The double records whether any host call came from a thread other than its UI thread, and no
  // call may.
  EXPECT_FALSE(windows.called_off_ui_thread());
}

TEST(OpenSecondaryWindow, AnOpenWindowIsBroughtToTheFrontUnchanged) {
  ReplyLog replies;
  WindowHostDouble windows;
  // The unrelated "main" window shows that other open windows do not affect how "orders" is
  // matched.
  windows.add_window("main");
  open_secondary_window(windows, request("orders", "Orders", "/orders"), replies.reply("first"));
  open_secondary_window(windows, request("orders", "Other title", "/elsewhere"),
                        replies.reply("second"));
  const auto entries = replies.wait(2);
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries)
    EXPECT_EQ(entry.answer, "= null") << entry.tag;
  // The second call neither creates nor updates anything. It only shows and focuses the existing
  // window, so its title and url are dropped.
  EXPECT_EQ(windows.events(),
            (std::vector<std::string>{"create orders", "show orders", "focus orders"}));
  ASSERT_EQ(windows.created().size(), 1u);
  EXPECT_EQ(windows.created()[0].title, "Orders");
}

TEST(OpenSecondaryWindow, TheMainWindowsLabelIsRefusedWhetherItIsOpenOrNot) {
  ReplyLog replies;
  WindowHostDouble windows;
  open_secondary_window(windows, request("main", "Main", "/kds"), replies.reply("closed"));
  windows.add_window("main");
  open_secondary_window(windows, request("main", "Main", "/kds"), replies.reply("open"));
  const auto entries = replies.wait(2);
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.answer, "! the label \"main\" belongs to the main window; choose another label")
        << entry.tag;
  }
  // With no events and nothing created, the host was never touched, both before and after a "main"
  // window exists.
  EXPECT_TRUE(windows.events().empty());
  EXPECT_TRUE(windows.created().empty());
}

TEST(OpenSecondaryWindow, AClosedWindowsLabelOpensANewWindow) {
  ReplyLog replies;
  WindowHostDouble windows;
  open_secondary_window(windows, request("orders", "Orders", "/orders"), replies.reply("first"));
  // Waiting here makes sure the first window exists before close_window, so the close cannot run
  // ahead of the create.
  ASSERT_EQ(replies.wait(1).size(), 1u);
  windows.close_window("orders");
  open_secondary_window(windows, request("orders", "Orders again", "/orders"),
                        replies.reply("again"));
  ASSERT_EQ(replies.wait(2).at(1).answer, "= null");
  EXPECT_EQ(windows.events(), (std::vector<std::string>{"create orders", "create orders"}));
}

TEST(OpenSecondaryWindow, TheShellsRefusalIsTheAnswer) {
  ReplyLog replies;
  WindowHostDouble windows;
  // Each label breaks the host's label rule; the double's own error text is expected back
  // unchanged in the answer.
  for (const char* label : {"with space", "dot.ted", "tab\t"}) {
    open_secondary_window(windows, request(label, "t", "/"), replies.reply(label));
  }
  for (const auto& entry : replies.wait(3)) {
    EXPECT_EQ(entry.answer,
              "! runtime error: Window labels must only include alphanumeric characters, `-`, "
              "`/`, `:` and `_`.")
        << entry.tag;
  }
  EXPECT_TRUE(windows.created().empty());
}

TEST(OpenSecondaryWindow, ConcurrentCallsForOneNewLabelOpenOneWindow) {
  ReplyLog replies;
  WindowHostDouble windows;
  constexpr int kCalls = 16;
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    // Each thread gives a different title, and any of them may create the window; the test checks
    // only that exactly one window is created.
    callers.emplace_back([&, i] {
      open_secondary_window(windows, request("kitchen-2", "Kitchen " + std::to_string(i), "/kds"),
                            replies.reply(std::to_string(i)));
    });
  }
  // Joining first means every call has started, though answers may still be pending, so
  // wait(kCalls) is still needed.
  for (auto& caller : callers)
    caller.join();
  const auto entries = replies.wait(kCalls);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCalls));
  for (const auto& entry : entries)
    EXPECT_EQ(entry.answer, "= null") << entry.tag;
  EXPECT_EQ(windows.created().size(), 1u);
}

}  // namespace
}  // namespace tovira::commands
