/*
 * Checks that config_directory reads XDG_CONFIG_HOME and HOME on every call, for each combination
 * of set, unset, empty and relative values.
 */
#include "config/config_directory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/scoped_environment.hpp"

namespace tovira::config {
namespace {

using test_support::ScopedEnv;

TEST(ConfigDirectoryTest, ComesFromTheEnvironmentOnEveryCall) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // the directory, or the error text
  };
  // An absolute XDG_CONFIG_HOME wins; otherwise HOME with .config is used. The last case shows
  // that an empty HOME counts as absent.
  const Case cases[] = {
      {"/srv/conf", "/home/cook", "/srv/conf/app.tovira.kds"},
      {"/srv/conf", std::nullopt, "/srv/conf/app.tovira.kds"},
      // A relative or empty XDG_CONFIG_HOME is invalid by the XDG rules.
      {"", "/home/cook", "/home/cook/.config/app.tovira.kds"},
      {"relative/dir", "/home/cook", "/home/cook/.config/app.tovira.kds"},
      {std::nullopt, "/home/cook", "/home/cook/.config/app.tovira.kds"},
      {std::nullopt, std::nullopt, "No App config path was found!"},
      {"relative/dir", "", "No App config path was found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    const auto directory = config_directory();
    // A directory or an error text is reduced to one string, so a single expected value covers
    // both outcomes.
    EXPECT_EQ(directory ? directory.value().string() : directory.error(), c.expected);
  }
}

}  // namespace
}  // namespace tovira::config
