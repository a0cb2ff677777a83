#include "config/default_icon.hpp"

namespace tovira::config {

namespace {

// packaging/app.tovira.kds.svg, the drawing the menu icons are made from too,
// turned into pixels at build time (src/config/CMakeLists.txt).
constexpr std::uint8_t kPixels[] = {
#include "default_icon_pixels.inc"
};
static_assert(sizeof(kPixels) == kIconBytes, "the drawing was converted at another size");

}  // namespace

std::span<const std::uint8_t, kIconBytes> default_window_icon() {
  return kPixels;
}

}  // namespace tovira::config
