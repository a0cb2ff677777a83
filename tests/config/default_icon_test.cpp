#include "config/default_icon.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tovira::config {
namespace {

std::array<int, 4> pixel(int x, int y) {
  const auto icon = default_window_icon();
  const auto at = static_cast<std::size_t>(y * kIconSize + x) * 4;
  return {icon[at], icon[at + 1], icon[at + 2], icon[at + 3]};
}

TEST(DefaultIcon, IsAnOrangeRedRoundedSquareWithAWhiteGlyph) {
  EXPECT_EQ(default_window_icon().size(), 4096u);
  // Corners lie outside the rounding.
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  // Edges away from the corners and the background around the glyph are the
  // solid fill.
  const std::array<int, 4> fill{255, 56, 0, 255};
  for (const auto& [x, y] : {std::pair{16, 0}, {0, 16}, {31, 16}, {16, 31}, {4, 16}, {27, 27}})
    EXPECT_EQ(pixel(x, y), fill) << x << "," << y;
  // The glyph in the middle is opaque white.
  const std::array<int, 4> white{255, 255, 255, 255};
  for (const auto& [x, y] : {std::pair{16, 16}, {10, 10}, {21, 9}, {15, 22}})
    EXPECT_EQ(pixel(x, y), white) << x << "," << y;
}

TEST(DefaultIcon, IsMirrorSymmetricAcrossTheVerticalAxis) {
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize / 2; ++x)
      EXPECT_EQ(pixel(x, y), pixel(kIconSize - 1 - x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace tovira::config
