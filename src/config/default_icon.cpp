#include "config/default_icon.hpp"

#include <array>

namespace tovira::config {

namespace {

// Each pixel is sampled on a 4 x 4 grid so that the corners and the glyph are
// smooth. Coordinates are in eighths of a pixel so that sample centres stay
// integers and the whole image is computed by the compiler.
constexpr int kSamples = 4;
constexpr int kUnit = 2 * kSamples;
constexpr int kExtent = kIconSize * kUnit;
constexpr int kCornerRadius = 7 * kUnit;

constexpr std::array<std::uint8_t, 3> kFill = {255, 56, 0};

constexpr bool inside_square(int u, int v) {
  const int cu = u < kCornerRadius             ? kCornerRadius
                 : u > kExtent - kCornerRadius ? kExtent - kCornerRadius
                                               : u;
  const int cv = v < kCornerRadius             ? kCornerRadius
                 : v > kExtent - kCornerRadius ? kExtent - kCornerRadius
                                               : v;
  return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= kCornerRadius * kCornerRadius;
}

constexpr bool in_span(int value, int from_pixel, int to_pixel) {
  return value >= from_pixel * kUnit && value < to_pixel * kUnit;
}

// A "T" drawn with two-pixel strokes: a bar across the top and a stem down the
// middle.
constexpr bool inside_glyph(int u, int v) {
  const bool bar = in_span(u, 9, 23) && in_span(v, 9, 11);
  const bool stem = in_span(u, 15, 17) && in_span(v, 9, 23);
  return bar || stem;
}

constexpr std::array<std::uint8_t, kIconBytes> draw_icon() {
  std::array<std::uint8_t, kIconBytes> pixels{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      int covered = 0;
      int glyph = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int u = (x * kSamples + sx) * 2 + 1;
          const int v = (y * kSamples + sy) * 2 + 1;
          if (!inside_square(u, v))
            continue;
          ++covered;
          if (inside_glyph(u, v))
            ++glyph;
        }
      }
      const std::size_t at = static_cast<std::size_t>(y * kIconSize + x) * 4;
      if (covered == 0)
        continue;
      for (int c = 0; c < 3; ++c) {
        const int mixed = (kFill[c] * (covered - glyph) + 255 * glyph + covered / 2) / covered;
        pixels[at + c] = static_cast<std::uint8_t>(mixed);
      }
      constexpr int kAll = kSamples * kSamples;
      pixels[at + 3] = static_cast<std::uint8_t>((255 * covered + kAll / 2) / kAll);
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kIconBytes> kPixels = draw_icon();

}  // namespace

std::span<const std::uint8_t, kIconBytes> default_window_icon() {
  return kPixels;
}

}  // namespace tovira::config
