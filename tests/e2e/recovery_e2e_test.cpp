// A kitchen screen that heals itself: the page's web process dies, the
// origin cannot be reached at start, a second launch, and an end by signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "e2e/support/processes.hpp"
#include "e2e/support/session_bus.hpp"
#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"
#include "hub/hub_client.hpp"

namespace tovira::e2e {
namespace {

using namespace std::chrono_literals;

// Runs a shell command and answers its standard output.
std::string shell_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
      output += chunk;
    ::pclose(pipe);
  }
  return output;
}

class RecoveryE2eTest : public ShellTest {};

TEST_F(RecoveryE2eTest, AKilledWebProcessIsReloadedAndItsWindowAnswersAgain) {
  ASSERT_EQ(call("plugin:window|title").value("value", ""), kMainTitle);
  const auto web_processes = descendants_named(shell_->pid(), "WebKitWebProces");
  ASSERT_EQ(web_processes.size(), 1u) << "one page, one web process";
  ASSERT_EQ(::kill(web_processes.front(), SIGKILL), 0);

  ASSERT_TRUE(app_site_->wait_loads("/kds", 2, 60s))
      << "the page was not loaded again; standard error: " << shell_->error_output();
  // Still the window labelled "main": the shell's own groups answer it.
  EXPECT_EQ(call("plugin:window|title").value("value", ""), kMainTitle);
  EXPECT_TRUE(call("get_embedded_hub_status").value("ok", false));
  const std::string said = shell_->error_output();
  EXPECT_NE(said.find("the page of window \"main\" crashed; reloading in 1 s"), std::string::npos)
      << said;
  EXPECT_NE(said.find("reloading window \"main\" at http://127.0.0.1:3000/kds"), std::string::npos)
      << said;
}

class UnreachableOriginE2eTest : public ShellTest {
 protected:
  void SetUp() override {
    serve_app_ = false;
    ShellTest::SetUp();
  }
};

TEST_F(UnreachableOriginE2eTest, TheBuiltInPageShowsUntilTheOriginAnswers) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value()) << shell_->error_output();
  // The built-in page's orange "Retry now" button, not the engine's own page.
  const auto png = std::filesystem::path(TOVIRA_E2E_ARTIFACT_DIR) / "offline_page.png";
  std::optional<double> button;
  ASSERT_TRUE(eventually(30s,
                         [&] {
                           button = save_screenshot(*window, png, 0xFF, 0x58, 0x00);
                           return button.value_or(0) > 0.001;
                         }))
      << "the built-in page never showed; see " << png << "; " << shell_->error_output();
  std::cout << "screenshot of the built-in page: " << png << "\n";
  EXPECT_NE(shell_->error_output().find("window \"main\" cannot reach http://127.0.0.1:3000/kds"),
            std::string::npos)
      << shell_->error_output();

  // The origin answers three seconds later: the retries (1, 2, 5 s apart)
  // load it without anyone pressing a button.
  std::this_thread::sleep_for(3s);
  serve_app();
  ASSERT_TRUE(app_site_->wait_loads("/kds", 1, 30s)) << shell_->error_output();
  EXPECT_EQ(call("plugin:window|title").value("value", ""), kMainTitle);
}

class SecondLaunchE2eTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon could not be started";
    session_bus_ = bus_.address();
    ShellTest::SetUp();
  }
  SessionBus bus_;
};

TEST_F(SecondLaunchE2eTest, ASecondLaunchFocusesTheRunningWindowAndEnds) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  FocusHolder elsewhere;
  ASSERT_TRUE(eventually(10s, [&] { return elsewhere.holds(); })) << "focus could not be moved";
  const auto session_before = std::filesystem::exists(home_.session_file());

  ShellProcess second(TOVIRA_KDS_PATH, home_, path_env_, ShellProcess::DisplayAccess::kInherit,
                      session_bus_);
  EXPECT_EQ(second.wait_exit(60s), 0) << second.error_output();
  EXPECT_EQ(second.error_output().find("did not unregister from D-Bus"), std::string::npos)
      << second.error_output();
  EXPECT_TRUE(shell_->running()) << "the first instance must go on";
  EXPECT_TRUE(eventually(10s, [&] { return focus_is_within(window->id); }))
      << "the running main window did not get the focus";
  EXPECT_EQ(descendants_named(::getpid(), "tovira-kds").size(), 1u);
  EXPECT_EQ(std::filesystem::exists(home_.session_file()), session_before);
  // The first instance still serves its page and its hub.
  EXPECT_TRUE(call("get_embedded_hub_status").value("ok", false));
}

TEST_F(SecondLaunchE2eTest, AMainWindowClosedBesideAnotherComesBackAtTheNextLaunch) {
  const auto opened =
      call("open_secondary_window", R"({"label":"expo","title":"Expo","url":"/expo"})");
  ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
  ASSERT_TRUE(app_site_->wait_loads("/expo", 1, 60s));
  ASSERT_TRUE(close_window(kMainTitle, 30s)) << "the main window did not close";
  ASSERT_TRUE(shell_->running()) << "the other window keeps the program running";

  // The other window's page may not take the main window's label.
  const auto taken = run_on(*app_site_, "/expo",
                            "return await call('open_secondary_window', "
                            "{label: 'main', title: 'Main', url: '/kds'});");
  expect_outcome(taken, Expected::rejects(
                            "the label \"main\" belongs to the main window; choose another label"));
  EXPECT_FALSE(find_window(kMainTitle, 2s).has_value());

  ShellProcess second(TOVIRA_KDS_PATH, home_, path_env_, ShellProcess::DisplayAccess::kInherit,
                      session_bus_);
  EXPECT_EQ(second.wait_exit(60s), 0) << second.error_output();
  EXPECT_TRUE(find_window(kMainTitle, 60s).has_value()) << "no main window after the launch";
  ASSERT_TRUE(app_site_->wait_loads("/kds", 2, 60s));
  EXPECT_EQ(call("plugin:window|get_all_windows").value("value", Json()),
            Json::parse(R"(["expo","main"])"));
}

TEST_F(RecoveryE2eTest, SigtermClosesTheDatabasesAndTheHubAndEndsWithStatusZero) {
  const auto loaded = call("plugin:sql|load", R"({"db":"sqlite:kitchen.db"})");
  ASSERT_TRUE(loaded.value("ok", false)) << loaded.dump();
  const auto db = home_.config_dir() / "app.tovira.kds" / "kitchen.db";
  const auto wal = db.string() + "-wal";
  // Another writer leaves its changes in the log while the program's pool
  // keeps the database open.
  shell_output("sqlite3 '" + db.string() +
               "' 'PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x); INSERT INTO t VALUES (42);'");
  ASSERT_TRUE(std::filesystem::exists(wal));
  ASSERT_GT(std::filesystem::file_size(wal), 0u) << "the log holds the write";
  ASSERT_TRUE(hub::testing::request(4040, "GET", "/api/health").has_value());

  shell_->signal(SIGTERM);
  EXPECT_EQ(shell_->wait_exit(60s), 0) << shell_->error_output();
  // The last connection closed checkpoints the log into the database.
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  EXPECT_EQ(shell_output("sqlite3 '" + db.string() + "' 'SELECT x FROM t'"), "42\n");
  EXPECT_FALSE(hub::testing::request(4040, "GET", "/api/health").has_value())
      << "the hub still answers";
}

TEST_F(RecoveryE2eTest, TwoQuickSigtermsRequestTheQuitOnce) {
  // Each "quit-requested" the page hears is reported under /quit; a beacon
  // still leaves while its window closes.
  const auto listening =
      run("const heard = window.__TOVIRA_IPC__.transformCallback((event) =>\n"
          "  navigator.sendBeacon('/report?path=%2Fquit', JSON.stringify(event)));\n"
          "return (await call('plugin:app|register_listener', {event: 'quit-requested', handler: "
          "heard})).ok;");
  ASSERT_EQ(listening, true);

  shell_->signal(SIGTERM);
  const auto first = app_site_->wait_report("/quit", 30s);
  ASSERT_TRUE(first.has_value()) << "the page never heard quit-requested; "
                                 << shell_->error_output();
  EXPECT_EQ(first->value("event", ""), "quit-requested") << first->dump();
  // The second comes while the first is still ending the program.
  shell_->signal(SIGTERM);
  EXPECT_EQ(shell_->wait_exit(60s), 0) << shell_->error_output();
  const auto second = app_site_->wait_report("/quit", 2s);
  EXPECT_FALSE(second.has_value()) << "quit-requested was heard again: " << second->dump();
}

}  // namespace
}  // namespace tovira::e2e
