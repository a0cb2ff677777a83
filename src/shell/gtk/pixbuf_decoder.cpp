/*
 * Turns PNG, JPEG or ICO bytes into an Image of tightly packed RGBA pixels, and turns an Image
 * back into a GdkPixbuf. decode reads the format and declared sizes from the header and refuses
 * bad ones before any loader exists. It then creates a loader for exactly that format, writes all
 * bytes in one call and closes it. Finally it adds an alpha channel and copies the rows without
 * the pixbuf's padding. image_pixbuf wraps a copy of the pixels and scales them when a size is
 * asked for.
 */
#include "shell/gtk/pixbuf_decoder.hpp"

#include <cstring>

#include "shell/image_header.hpp"

namespace tovira::shell::gtk {

namespace {

// Any value outside the three formats gives an empty type name.
const char* loader_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::jpeg:
      return "jpeg";
    case ImageFormat::ico:
      return "ico";
  }
  return "";
}

}  // namespace

Result<std::shared_ptr<Image>> PixbufDecoder::decode(std::span<const std::uint8_t> bytes) const {
  // Loaders allocate the declared picture as soon as they have read its
  // size, and the PNG loader does so whatever smaller size it is asked for:
  // so the header decides, before a loader exists.
  const auto header = TRY(read_image_header(bytes));
  // Every size the header declares is checked; one over the limits refuses the whole file.
  for (const auto& size : header.sizes)
    TRY(check_image_size(size.width, size.height));
  GError* raw_error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(
      gdk_pixbuf_loader_new_with_type(loader_type(header.format), &raw_error));
  if (!loader)
    return Error{std::string("cannot decode image: ") + GErrorPtr(raw_error)->message};
  // The loader is closed even when the write failed, so it is always finished. The write error is
  // preferred in the message.
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error);
  GErrorPtr write_error(raw_error);
  // A GError out-parameter must be null on entry, so it is cleared before it is reused for close.
  raw_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
  GErrorPtr close_error(raw_error);
  if (!written || !closed) {
    const GError* error = write_error ? write_error.get() : close_error.get();
    return Error{std::string("cannot decode image: ") +
                 (error != nullptr ? error->message : "the data is incomplete")};
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr)
    return Error{"cannot decode image: the data is incomplete"};
  // With FALSE, no colour is made transparent. The result always has four channels, whether or not
  // the source had alpha.
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  // A 3-pixel row uses 12 bytes, but the pixbuf's stride can be larger. So each row is copied on
  // its own and the padding is dropped.
  std::vector<std::uint8_t> tight(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row)
    std::memcpy(tight.data() + static_cast<std::size_t>(row) * width * 4,
                pixels + static_cast<std::size_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  return make_image(width, height, std::move(tight));
}

GObjectPtr<GdkPixbuf> image_pixbuf(const Image& image, int size) {
  GBytesPtr pixels(g_bytes_new(image.rgba().data(), image.rgba().size()));
  GObjectPtr<GdkPixbuf> copy(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width(), image.height(), image.width() * 4));
  // A size of zero or less, or an image already size × size, is returned unscaled. Any other image
  // is scaled to a square, whatever its aspect ratio.
  if (size <= 0 || (image.width() == size && image.height() == size))
    return copy;
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_scale_simple(copy.get(), size, size, GDK_INTERP_BILINEAR));
}

}  // namespace tovira::shell::gtk
