// How the program ends when it cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/support/shell_process.hpp"

namespace tovira::e2e {
namespace {

TEST(StartUpE2eTest, WithoutADisplayItEndsWithStatus101AndOneLine) {
  TempHome home;
  const char* system_path = std::getenv("PATH");
  ShellProcess shell(TOVIRA_KDS_PATH, home, system_path != nullptr ? system_path : "/usr/bin:/bin",
                     ShellProcess::DisplayAccess::kNone);
  EXPECT_EQ(shell.wait_exit(std::chrono::seconds(60)), 101);
  const std::string said = shell.error_output();
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.ends_with("\n")) << said;
  EXPECT_FALSE(std::filesystem::exists(home.config_dir() / "app.tovira.kds"))
      << "nothing is created on a failed start";
}

}  // namespace
}  // namespace tovira::e2e
