#include "shell/gtk/pixbuf_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tovira::shell::gtk {

namespace {

std::optional<const char*> loader_type(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
    return "png";
  if (starts({0xff, 0xd8, 0xff}))
    return "jpeg";
  if (starts({0, 0, 1, 0}))
    return "ico";
  return std::nullopt;
}

// Refuses too large an image when its size is known, before its pixels are
// allocated: the loader is told to make a 1 × 1 picture instead.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer refusal) {
  if (auto checked = check_image_size(width, height); !checked) {
    *static_cast<std::string*>(refusal) = checked.error();
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

Result<std::shared_ptr<Image>> PixbufDecoder::decode(std::span<const std::uint8_t> bytes) const {
  const auto type = loader_type(bytes);
  if (!type)
    return Error{"unsupported image format: give PNG, JPEG or ICO bytes"};
  GError* raw_error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(*type, &raw_error));
  if (!loader)
    return Error{std::string("cannot decode image: ") + GErrorPtr(raw_error)->message};
  std::string refusal;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &refusal);
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error);
  GErrorPtr write_error(raw_error);
  raw_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
  GErrorPtr close_error(raw_error);
  if (!refusal.empty())
    return Error{refusal};
  if (!written || !closed) {
    const GError* error = write_error ? write_error.get() : close_error.get();
    return Error{std::string("cannot decode image: ") +
                 (error != nullptr ? error->message : "the data is incomplete")};
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr)
    return Error{"cannot decode image: the data is incomplete"};
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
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
  if (size <= 0 || (image.width() == size && image.height() == size))
    return copy;
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_scale_simple(copy.get(), size, size, GDK_INTERP_BILINEAR));
}

}  // namespace tovira::shell::gtk
