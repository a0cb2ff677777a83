#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/result.hpp"

namespace tovira::shell {

enum class ImageFormat { png, jpeg, ico };

// A picture's size in pixels as its file states it, before any decoding.
struct DeclaredSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const DeclaredSize&) const = default;
};

struct ImageHeader {
  ImageFormat format;
  // One size for PNG and JPEG; one per directory entry for ICO, as the
  // entry's own bitmap or PNG header gives it (which is what a decoder
  // allocates), in directory order.
  std::vector<DeclaredSize> sizes;
};

// Recognises PNG, JPEG and ICO by their magic bytes and reads the sizes their
// headers declare: the PNG IHDR chunk, the first JPEG frame header (SOFn,
// after whatever segments come first), and each ICO entry's image header.
// Nothing is decoded and nothing is allocated for pixels, so the caller can
// refuse too large an image before a decoder sees it. Fails with
// "unsupported image format: give PNG, JPEG or ICO bytes" or
// "cannot decode image: …" when the header is cut short, malformed or
// declares no pixels. Pure; any thread.
Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace tovira::shell
