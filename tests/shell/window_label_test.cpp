/*
 * Checks check_window_label: alphanumerics, including multibyte UTF-8 ones, and "-", "/", ":", "_"
 * pass, and anything else fails with the rule text.
 */
#include "shell/window_label.hpp"

#include <gtest/gtest.h>

namespace tovira::shell {
namespace {

constexpr const char* kRule =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";

TEST(WindowLabel, AcceptsAlphanumericsAndTheFourSigns) {
  // The literal is split so the hex escape ends before "che", whose letters are hex digits.
  for (const char* label : {"main", "orders-2", "kds/expo", "station:4", "pos_terminal", "A1",
                            "K\xC3\xBC"
                            "che",
                            "\xE5\x8E\xA8\xE6\x88\xBF"}) {
    EXPECT_TRUE(check_window_label(label).ok()) << label;
  }
}

TEST(WindowLabel, RefusesEverythingElseWithTheRuleText) {
  for (const char* label :
       {"kds expo", "kds.expo", "", "a\tb", "a?b", "<main>", "tab\xC2\xA0", "\xFF\xFE"}) {
    const auto status = check_window_label(label);
    ASSERT_FALSE(status.ok()) << label;
    EXPECT_EQ(status.error(), kRule);
  }
}

TEST(WindowLabel, RefusesAnEmbeddedNul) {
  // The explicit length keeps the NUL inside the label; read as a plain C string it would end at
  // "ma".
  EXPECT_FALSE(check_window_label(std::string_view("ma\0in", 5)).ok());
}

}  // namespace
}  // namespace tovira::shell
