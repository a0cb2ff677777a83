// The program showing the stand-in kitchen display: the page gets its hub
// status through the bridge, and a screenshot of the main window is saved to
// the build directory on every run.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"
#include "hub/hub_client.hpp"

namespace tovira::e2e {
namespace {

TEST(StandInE2eTest, MainWindowShowsTheStandInPage) {
  TempHome home;
  TestSite stand_in(3000, TOVIRA_STAND_IN_DIR);
  ASSERT_TRUE(stand_in.listening()) << "127.0.0.1:3000 is taken";
  const char* system_path = std::getenv("PATH");
  ShellProcess shell(TOVIRA_KDS_PATH, home,
                     home.bin_dir().string() + ":" + (system_path ? system_path : ""));

  const auto shown = stand_in.wait_report("/kds", std::chrono::seconds(60));
  ASSERT_TRUE(shown.has_value()) << "the stand-in page never reported; standard error: "
                                 << shell.error_output();
  EXPECT_EQ(shown->value("hub_state", "").rfind("Hub running", 0), 0u) << shown->dump();
  EXPECT_TRUE(std::regex_match(shown->value("hub_url", ""), std::regex(R"(http://[0-9.]+:4040)")))
      << shown->dump();
  EXPECT_NE(shown->value("log", "").find("get_embedded_hub_status"), std::string::npos);
  // Its menu bar comes through the bridge; without a session bus there is no
  // tray, and the page says why.
  EXPECT_EQ(shown->value("native_state", ""),
            "menu bar built through the bridge \u00b7 no tray icon: no system tray is available "
            "on this desktop");

  const auto window = find_window(kMainTitle, std::chrono::seconds(30));
  ASSERT_TRUE(window.has_value()) << "no window titled exactly '" << kMainTitle << "'";
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 850);
  EXPECT_EQ(window->min_width, 960);
  EXPECT_EQ(window->min_height, 640);
  if (window->screen_width >= window->width && window->screen_height >= window->height) {
    EXPECT_NEAR(window->x, (window->screen_width - window->width) / 2, 1) << "not centred";
    EXPECT_NEAR(window->y, (window->screen_height - window->height) / 2, 1) << "not centred";
  }

  // Two stations' tickets, for the board to show on its next refresh.
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  for (
      const auto& ticket : {
          R"({"id":4711,"table":"7","items":[{"qty":2,"name":"Margherita"},{"qty":1,"name":"Caesar salad","note":"no croutons"}],"placedAt":)" +
              std::to_string(now_ms - 9 * 60000) + "}",
          R"({"id":4712,"table":"12","items":[{"qty":1,"name":"Ribeye","note":"medium rare"},{"qty":2,"name":"Fries"}],"placedAt":)" +
              std::to_string(now_ms) + "}",
      }) {
    ASSERT_TRUE(hub::testing::request(4040, "POST", "/api/tickets/dispatch", ticket).has_value());
  }

  // The window's pixels follow the page a little later than its script does:
  // capture until the running hub's green dot and the tickets show, then judge the picture.
  const auto png = std::filesystem::path(TOVIRA_E2E_ARTIFACT_DIR) / "main_window.png";
  std::optional<double> status_dot;
  std::optional<double> ticket_head;
  for (int i = 0; i < 150 && !(status_dot > 0.0 && ticket_head > 0.0); ++i) {
    if (i > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status_dot = save_screenshot(*window, png, 0x2f, 0xbf, 0x71);
    ticket_head = save_screenshot(*window, png, 0x2a, 0x30, 0x38);
  }
  ASSERT_TRUE(status_dot.has_value()) << "the screenshot could not be taken";
  EXPECT_GT(*status_dot, 0) << "the window never showed the running hub; see " << png;
  EXPECT_GT(ticket_head.value_or(0), 0)
      << "the window never showed the dispatched tickets; see " << png;
  // The stand-in's dark background (#121417) fills most of a rendered page.
  const auto background = save_screenshot(*window, png, 0x12, 0x14, 0x17);
  ASSERT_TRUE(background.has_value());
  EXPECT_GT(*background, 0.2) << "the page does not look rendered; see " << png;
  std::cout << "screenshot of the main window: " << png << "\n";
}

}  // namespace
}  // namespace tovira::e2e
