// How the program ends when it cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/support/shell_process.hpp"
#include "e2e/support/x_window.hpp"

namespace tovira::e2e {
namespace {

std::string system_path() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

void expect_one_line(const std::string& said) {
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.ends_with("\n")) << said;
}

TEST(StartUpE2eTest, WithoutADisplayItEndsWithStatus101AndOneLine) {
  TempHome home;
  ShellProcess shell(TOVIRA_KDS_PATH, home, system_path(), ShellProcess::DisplayAccess::kNone);
  EXPECT_EQ(shell.wait_exit(std::chrono::seconds(60)), 101);
  expect_one_line(shell.error_output());
  EXPECT_FALSE(std::filesystem::exists(home.config_dir() / "app.tovira.kds"))
      << "nothing is created on a failed start";
}

// The program whose generated context fails, with a display it could use.
TEST(StartUpE2eTest, AFailedContextEndsWithStatus101OneLineAndNoWindow) {
  MapWatcher watcher;
  ASSERT_TRUE(watcher.watching()) << "the end-to-end tests need a display";
  // The watcher must see a window that is shown, or its count below would
  // prove nothing.
  ASSERT_TRUE(show_probe_window());
  ASSERT_EQ(watcher.windows_mapped(), 1);

  TempHome home;
  ShellProcess shell(TOVIRA_FAILING_CONTEXT_PATH, home, system_path());
  EXPECT_EQ(shell.wait_exit(std::chrono::seconds(60)), 101);
  const std::string said = shell.error_output();
  expect_one_line(said);
  EXPECT_NE(said.find("the permission table could not be resolved"), std::string::npos) << said;
  EXPECT_EQ(watcher.windows_mapped(), 1) << "the program showed a window";
  EXPECT_FALSE(std::filesystem::exists(home.config_dir() / "app.tovira.kds"));
}

}  // namespace
}  // namespace tovira::e2e
