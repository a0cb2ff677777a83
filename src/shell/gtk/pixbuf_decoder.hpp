#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/image.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {

// Decodes PNG, JPEG and ICO with gdk-pixbuf. Other formats are refused
// before any loader sees them, so no loader the system happens to have (SVG,
// TIFF, ...) is reachable from a page. So is a size over the limits that the
// file's header declares, which no loader then allocates.
class PixbufDecoder final : public ImageDecoder {
 public:
  Result<std::shared_ptr<Image>> decode(std::span<const std::uint8_t> bytes) const override;
};

// A pixbuf of `image`'s pixels (a copy), scaled to `size` × `size` when given.
GObjectPtr<GdkPixbuf> image_pixbuf(const Image& image, int size = 0);

}  // namespace tovira::shell::gtk
