// The program showing the stand-in kitchen display: the page gets its hub
// status through the bridge, and a screenshot of the main window is saved to
// the build directory on every run.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"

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

  const auto png = std::filesystem::path(TOVIRA_E2E_ARTIFACT_DIR) / "main_window.png";
  // The stand-in's dark background (#121417) fills most of a rendered page.
  const auto background = save_screenshot(*window, png, 0x12, 0x14, 0x17);
  ASSERT_TRUE(background.has_value()) << "the screenshot could not be taken";
  EXPECT_GT(*background, 0.2) << "the page does not look rendered; see " << png;
  std::cout << "screenshot of the main window: " << png << "\n";
}

}  // namespace
}  // namespace tovira::e2e
