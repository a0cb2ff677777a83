// Secondary windows by label: one window per label, the label rule, the main
// window brought to the front, and the size a new window gets.
#include <gtest/gtest.h>

#include "commands/fake_printer.hpp"
#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"

namespace tovira::e2e {
namespace {

// Upper bound for waiting on page loads.
constexpr auto kLoadTimeout = std::chrono::seconds(60);

// Builds the argument object text for open_secondary_window, with the keys label, title and url in
// that order, each value passed through js.
std::string window_args(const std::string& label, const std::string& title,
                        const std::string& url) {
  return R"({"label":)" + js(label) + R"(,"title":)" + js(title) + R"(,"url":)" + js(url) + "}";
}

using WindowsE2eTest = ShellTest;

// Checks that a second call with the label "expo" resolves but opens nothing, leaving the first
// window's title and page as they were, and that the label "main" is refused.
TEST_F(WindowsE2eTest, OneLabelOpensOneWindow) {
  expect_outcome(call("open_secondary_window", window_args("expo", "Expo", "/expo")),
                 Expected::resolves(nullptr));
  // Waiting for this load makes sure the later calls meet an existing expo window.
  ASSERT_TRUE(app_site_->wait_loads("/expo", 1, kLoadTimeout));
  expect_cases({
      {{"open_secondary_window", window_args("expo", "Other title", "/other")},
       Expected::resolves(nullptr)},
      {{"open_secondary_window", window_args("main", "Not main", "/not-main")},
       Expected::rejects("the label \"main\" belongs to the main window; choose another label")},
      {{"open_secondary_window", window_args("probe", "Probe", "/probe")},
       Expected::resolves(nullptr)},
  });
  // The probe window opened after the two calls that must open nothing; once
  // it has loaded, a window they had opened would have had its turn too.
  ASSERT_TRUE(app_site_->wait_loads("/probe", 1, kLoadTimeout));
  // Runs the script in the page shown at /expo; if it still reports /expo, that window was not
  // sent to /other.
  EXPECT_EQ(run("return location.pathname;", "/expo"), "/expo")
      << "the first expo window still shows its page";
  EXPECT_EQ(app_site_->loads("/expo").size(), 1u);
  EXPECT_TRUE(app_site_->loads("/other").empty());
  EXPECT_TRUE(app_site_->loads("/not-main").empty());
  // The main window's page is /kds and was loaded once at start-up.
  EXPECT_EQ(app_site_->loads("/kds").size(), 1u) << "the main window was reloaded";
  // Searching by the old title shows it was not replaced by "Other title".
  EXPECT_TRUE(find_window("Expo", std::chrono::seconds(10)).has_value()) << "the title was changed";
}

TEST_F(WindowsE2eTest, ConcurrentCallsForOneNewLabelNeverMakeTwoWindows) {
  // Three calls for the same new label start together in one page. Each must either succeed or
  // fail with one of the two label-exists messages, and either message is accepted.
  const auto outcome =
      run("return await Promise.all([1, 2, 3].map(() => call('open_secondary_window', " +
          window_args("race", "Race", "/race") + ")));");
  ASSERT_TRUE(outcome.is_array());
  for (const auto& one : outcome) {
    SCOPED_TRACE(one.dump());
    if (one.value("ok", false))
      continue;
    const std::string error = one.value("error", "");
    EXPECT_TRUE(error == "a window with label `race` already exists" ||
                error == "a webview with label `race` already exists")
        << error;
  }
  ASSERT_TRUE(app_site_->wait_loads("/race", 1, kLoadTimeout));
  // A later window that has loaded acts as a barrier, so a second race window would have had time
  // to load before the count below.
  expect_outcome(call("open_secondary_window", window_args("after-race", "After", "/after-race")),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/after-race", 1, kLoadTimeout));
  EXPECT_EQ(app_site_->loads("/race").size(), 1u);
}

// Refused labels contain a space, a dot and a semicolon. A missing title, a null url and a bytes
// payload fail argument parsing. The allowed label uses every permitted punctuation mark: -, _, :
// and /.
TEST_F(WindowsE2eTest, RefusedWindowsOpenNothing) {
  const std::string label_rule =
      "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
      "`_`.";
  expect_cases({
      {{"open_secondary_window", window_args("bad label", "x", "/refused")},
       Expected::rejects(label_rule)},
      {{"open_secondary_window", window_args("a.b", "x", "/refused")},
       Expected::rejects(label_rule)},
      {{"open_secondary_window", window_args("semi;colon", "x", "/refused")},
       Expected::rejects(label_rule)},
      {{"open_secondary_window", R"({"label":"nt","url":"/refused"})"},
       Expected::rejects("invalid args `title` for command `open_secondary_window`: command "
                         "open_secondary_window "
                         "missing required key title")},
      {{"open_secondary_window", R"({"label":"nl","title":"x","url":null})"},
       Expected::rejects_starting("invalid args `url` for command `open_secondary_window`: ")},
      {{"open_secondary_window", "new Uint8Array([1])"},
       Expected::rejects("invalid args `label` for command `open_secondary_window`: command "
                         "open_secondary_window "
                         "expected a value for key label but the IPC call used a bytes payload")},
  });
  expect_outcome(call("open_secondary_window", window_args("ok-label_1:/x", "Allowed", "/allowed")),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/allowed", 1, kLoadTimeout));
  // Every refused case points at /refused, so one check after the /allowed barrier covers them
  // all.
  EXPECT_TRUE(app_site_->loads("/refused").empty());
}

TEST_F(WindowsE2eTest, NewWindowHasTheConfiguredSizes) {
  // The em dash (U+2014) checks that the UTF-8 title is read and matched byte for byte.
  expect_outcome(
      call("open_secondary_window", window_args("sized", "Sized \u2014 window", "/sized")),
      Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/sized", 1, kLoadTimeout));
  const auto window = find_window("Sized \u2014 window", std::chrono::seconds(30));
  ASSERT_TRUE(window.has_value()) << "no window carries the given title";
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 850);
  // The minimum sizes come from the window's size hints.
  EXPECT_EQ(window->min_width, 960);
  EXPECT_EQ(window->min_height, 640);
}

TEST_F(WindowsE2eTest, ClosedWindowFreesItsLabel) {
  const std::string open = window_args("closable", "Closable", "/closable");
  expect_outcome(call("open_secondary_window", open), Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/closable", 1, kLoadTimeout));
  ASSERT_TRUE(find_window("Closable", std::chrono::seconds(30)).has_value());
  ASSERT_TRUE(close_window("Closable", std::chrono::seconds(30))) << "the window did not close";
  // Closing the window the way a window manager does must leave the program running.
  EXPECT_TRUE(shell_->running()) << "closing a secondary window ended the program";
  expect_outcome(call("open_secondary_window", open), Expected::resolves(nullptr));
  // A second load of /closable proves the freed label opened a fresh window.
  EXPECT_TRUE(app_site_->wait_loads("/closable", 2, kLoadTimeout))
      << "the label did not open a new window";
}

TEST_F(WindowsE2eTest, AnswerForAClosedWindowIsDropped) {
  using commands::testing::SilentListener;
  SilentListener full(SilentListener::Mode::kFullQueue);
  // Sends one data byte to the listener's port on 127.0.0.1.
  const std::string slow_print =
      R"({"printerIp":"127.0.0.1","port":)" + std::to_string(full.port()) + R"(,"data":[1]})";
  expect_outcome(call("open_secondary_window", window_args("late", "Late", "/late")),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/late", 1, kLoadTimeout));
  // Calls are taken in order: once the quick one is answered, the print is
  // under way and waits for its connect time-out.
  const auto started = run_on(*app_site_, "/late",
                              "call('print_raw_lan', " + slow_print +
                                  ");\n"
                                  "return await call('check_desktop_auth_session');");
  // The print call is not awaited. The quick call resolving with null shows the window's calls
  // were accepted.
  ASSERT_EQ(started, Json::parse(R"({"ok":true,"value":null})"));
  ASSERT_TRUE(close_window("Late", std::chrono::seconds(30))) << "the window did not close";
  // The same print from the main window started later, so its answer comes
  // after the closed window's.
  const auto main_print = call("print_raw_lan", slow_print);
  // The default of true makes a reply with no ok field fail this check.
  EXPECT_EQ(main_print.value("ok", true), false) << main_print.dump();
  EXPECT_TRUE(shell_->running()) << "an answer for a closed window ended the program";
  // The main window still answering shows the program goes on serving it.
  expect_outcome(call("plugin:window|title", "{}"), Expected::resolves(kMainTitle));
}

TEST_F(WindowsE2eTest, ClosingTheLastWindowEndsTheProgramWithStatusZero) {
  // Loading the database creates at-exit.db, which must still be there after the program exits.
  expect_outcome(call("plugin:sql|load", R"({"db":"sqlite:at-exit.db"})"),
                 Expected::resolves("sqlite:at-exit.db"));
  ASSERT_TRUE(close_window(kMainTitle, std::chrono::seconds(30)))
      << "the main window did not close";
  // Closing the last window must end the process with status 0; stderr is shown if it does not.
  EXPECT_EQ(shell_->wait_exit(std::chrono::seconds(60)), 0) << shell_->error_output();
  EXPECT_TRUE(
      std::filesystem::is_regular_file(home_.config_dir() / "app.tovira.kds" / "at-exit.db"));
}

}  // namespace
}  // namespace tovira::e2e
