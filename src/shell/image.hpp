#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/resource_table.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// The largest image a page may make: its side, and its pixels as RGBA bytes.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImageBytes = std::int64_t{64} << 20;

// 8-bit RGBA pixels, rows top to bottom, not premultiplied.
class Image final : public Resource {
 public:
  static constexpr std::string_view kKindName = "image";
  Image(int width, int height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::string_view kind_name() const override { return kKindName; }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> rgba_;
};

// Fails with the reason when an image of this size may not be made; checked
// before its pixels are allocated.
Status check_image_size(std::int64_t width, std::int64_t height);

// An image of `rgba`, which must hold width × height × 4 bytes.
Result<std::shared_ptr<Image>> make_image(std::int64_t width, std::int64_t height,
                                          std::vector<std::uint8_t> rgba);

// Turns encoded image files into pixels. The window shell implements it.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // PNG, JPEG or ICO bytes; other formats are refused, and so is a size over
  // the limits that the file's header declares, before anything is decoded.
  // Any thread.
  virtual Result<std::shared_ptr<Image>> decode(std::span<const std::uint8_t> bytes) const = 0;
};

// The bytes of a regular file of at most kMaxImageBytes. Anything else (a
// FIFO, a device, a directory) is refused at once, never read, so a call
// cannot wait for ever on a writer that never comes. Any thread.
Result<std::vector<std::uint8_t>> read_image_bytes(const std::string& path);

}  // namespace tovira::shell
