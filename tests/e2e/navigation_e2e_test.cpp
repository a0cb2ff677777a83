// Where the windows' pages may go: the main window stays on the application
// origin, a hung page is ended and reloaded, and reloads go back to the
// window's own address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"

namespace tovira::e2e {
namespace {

using namespace std::chrono_literals;

class NavigationE2eTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    other_ = std::make_unique<TestSite>(3001);
    ASSERT_TRUE(other_->listening()) << "127.0.0.1:3001 is taken";
  }

  // The main window still shows the application's page and answers.
  void expect_main_on_the_application() {
    const auto href = run("return location.href;");
    EXPECT_EQ(href, "http://127.0.0.1:3000/kds");
    EXPECT_EQ(app_site_->loads("/kds").size(), 1u) << "the main window left its page";
  }

  std::unique_ptr<TestSite> other_;
};

TEST_F(NavigationE2eTest, AForeignFrameCannotMoveTheMainWindowElsewhere) {
  run("document.body.insertAdjacentHTML('beforeend', "
      "'<iframe src=\"http://127.0.0.1:3001/frame\"></iframe>');\n"
      "return true;");
  ASSERT_TRUE(other_->wait_loads("/frame", 1, 60s));
  // No gesture: a script in the frame takes the top document elsewhere, as
  // a link with target _top or a form would.
  run_on(*other_, "/frame",
         "setTimeout(() => { top.location = 'http://127.0.0.1:3001/taken'; }, 100);\n"
         "return null;");
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(other_->loads("/taken").empty()) << "a foreign page took the main window";
  expect_main_on_the_application();
  EXPECT_TRUE(home_.opener_calls().empty());

  // Within the application origin the window navigates as it likes.
  run("setTimeout(() => { location.href = '/kds2'; }, 100); return null;");
  EXPECT_TRUE(app_site_->wait_loads("/kds2", 1, 60s));
}

TEST_F(NavigationE2eTest, ALinkTheUserClicksElsewhereGoesToTheSystemOpener) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  // One link over the whole page, so a click anywhere in it lands there.
  run("document.body.insertAdjacentHTML('beforeend', '<a id=\"out\" "
      "href=\"http://127.0.0.1:3001/guide?page=2\" style=\"position:fixed;inset:0;"
      "z-index:99;background:#fff\">Guide</a>');\n"
      "return true;");
  const std::string click = "xdotool mousemove " + std::to_string(window->x + 200) + " " +
                            std::to_string(window->y + 300) + " click 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(eventually(30s, [&] { return !home_.opener_calls().empty(); }))
      << "the opener was not started: " << shell_->error_output();
  EXPECT_EQ(home_.opener_calls().front(),
            std::vector<std::string>{"http://127.0.0.1:3001/guide?page=2"});
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(other_->loads("/guide").empty());
  expect_main_on_the_application();
}

TEST_F(NavigationE2eTest, APageThatNeverYieldsIsEndedAndReloaded) {
  run("setTimeout(() => { for (;;) {} }, 100); return null;");
  // Ten seconds of silence, then the same backoff as after a crash.
  ASSERT_TRUE(app_site_->wait_loads("/kds", 2, 60s)) << "the hung page was never reloaded";
  EXPECT_EQ(run("return location.pathname;"), "/kds");
  EXPECT_NE(shell_->error_output().find("has not responded"), std::string::npos)
      << shell_->error_output();
}

TEST_F(NavigationE2eTest, ASecondaryWindowThatFailsElsewhereIsReloadedAtItsOwnAddress) {
  const auto opened =
      call("open_secondary_window", R"({"label":"expo","title":"Expo","url":"/expo"})");
  ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
  ASSERT_TRUE(app_site_->wait_loads("/expo", 1, 60s));
  // Nothing listens on that port of loopback: the load fails at once.
  run_on(*app_site_, "/expo",
         "setTimeout(() => { location.href = 'http://127.0.0.1:3999/dead'; }, 100);\n"
         "return null;");
  ASSERT_TRUE(app_site_->wait_loads("/expo", 2, 60s))
      << "the window kept retrying the dead address";
}

}  // namespace
}  // namespace tovira::e2e
