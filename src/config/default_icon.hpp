#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovira::config {

inline constexpr int kIconSize = 32;
inline constexpr std::size_t kIconBytes = kIconSize * kIconSize * 4;

// The icon of windows that have none of their own: 8-bit RGBA, rows top to
// bottom, not premultiplied. An orange-red rounded square with a white "T".
std::span<const std::uint8_t, kIconBytes> default_window_icon();

}  // namespace tovira::config
