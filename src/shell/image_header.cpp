#include "shell/image_header.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tovira::shell {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 3> kJpegStart{0xff, 0xd8, 0xff};
constexpr std::array<std::uint8_t, 4> kIcoStart{0, 0, 1, 0};

template <std::size_t N>
bool starts_with(Bytes bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// `count` bytes at `at`, which the caller has checked are there.
std::uint32_t big_endian(Bytes bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = value << 8 | bytes[at + i];
  return value;
}

std::uint32_t little_endian(Bytes bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;)
    value = value << 8 | bytes[at + i];
  return value;
}

Error undecodable(const std::string& reason) {
  return Error{"cannot decode image: " + reason};
}

Error incomplete(const std::string& format) {
  return undecodable("the " + format + " header is incomplete");
}

Error malformed(const std::string& format) {
  return undecodable("the " + format + " header is malformed");
}

Result<DeclaredSize> declared(const std::string& format, std::int64_t width, std::int64_t height) {
  if (width == 0 || height == 0)
    return undecodable("the " + format + " header declares " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  return DeclaredSize{width, height};
}

// The signature, then IHDR as the first chunk: length 13, type, width and
// height as 32-bit big-endian numbers.
Result<DeclaredSize> png_size(Bytes bytes) {
  constexpr std::size_t kSizeEnd = 24;
  constexpr std::array<std::uint8_t, 4> kIhdr{'I', 'H', 'D', 'R'};
  if (bytes.size() < kSizeEnd)
    return incomplete("PNG");
  if (big_endian(bytes, 8, 4) != 13 || !std::equal(kIhdr.begin(), kIhdr.end(), bytes.begin() + 12))
    return malformed("PNG");
  return declared("PNG", big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
}

// Frame headers are SOF0–SOF15 (ITU T.81, B.1.1.3), less the three markers in
// that range that mean something else: DHT, JPG and DAC.
bool starts_frame(std::uint8_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// TEM and RST0–RST7 carry no length (T.81, B.1.1.2).
bool stands_alone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// Walks the marker segments after SOI up to the first frame header, whose
// fields are length, precision, lines (height) and samples per line (width).
// Decoders take their size from that first frame header too.
Result<DeclaredSize> jpeg_size(Bytes bytes) {
  constexpr std::uint8_t kStartOfImage = 0xd8;
  constexpr std::uint8_t kStartOfScan = 0xda;
  constexpr std::uint8_t kEndOfImage = 0xd9;
  std::size_t at = 2;
  for (;;) {
    if (at >= bytes.size())
      return incomplete("JPEG");
    // Decoders skip stray bytes (a zero after 0xFF among them) up to the
    // next marker; refusing them instead keeps this reading on the segments
    // theirs reads.
    if (bytes[at] != 0xff)
      return malformed("JPEG");
    // A marker may follow any number of 0xFF fill bytes (T.81, B.1.1.2).
    while (at < bytes.size() && bytes[at] == 0xff)
      ++at;
    if (at >= bytes.size())
      return incomplete("JPEG");
    const std::uint8_t marker = bytes[at++];
    if (stands_alone(marker))
      continue;
    if (marker == 0x00 || marker == kStartOfImage)
      return malformed("JPEG");
    if (marker == kStartOfScan || marker == kEndOfImage)
      return undecodable("the JPEG data has no frame header");
    if (bytes.size() - at < 2)
      return incomplete("JPEG");
    const std::uint32_t length = big_endian(bytes, at, 2);
    if (starts_frame(marker)) {
      // Length, precision, lines, samples per line and component count.
      constexpr std::uint32_t kFrameFieldsSize = 8;
      if (length < kFrameFieldsSize)
        return malformed("JPEG");
      if (bytes.size() - at < kFrameFieldsSize)
        return incomplete("JPEG");
      return declared("JPEG", big_endian(bytes, at + 5, 2), big_endian(bytes, at + 3, 2));
    }
    if (length < 2)
      return malformed("JPEG");
    at += length;
  }
}

// An ICO entry's picture is a whole PNG file or a BMP info header. The BMP's
// width and height are signed, negative for rows top to bottom; its height
// counts the transparency mask too, so it is twice the picture's; and 0
// means 256, as in the directory. Decoders allocate by these, not by the
// directory's one-byte sizes.
Result<DeclaredSize> ico_picture_size(Bytes bytes, std::size_t offset) {
  constexpr std::size_t kInfoHeaderSize = 40;
  if (offset > bytes.size())
    return incomplete("ICO");
  const Bytes picture = bytes.subspan(offset);
  if (starts_with(picture, kPngSignature))
    return png_size(picture);
  if (picture.size() < kInfoHeaderSize)
    return incomplete("ICO");
  const auto side = [](std::int64_t stated) {
    const std::int64_t magnitude = stated < 0 ? -stated : stated;
    return magnitude == 0 ? 256 : magnitude;
  };
  const std::int64_t width = static_cast<std::int32_t>(little_endian(picture, 4, 4));
  const std::int64_t height = static_cast<std::int32_t>(little_endian(picture, 8, 4)) / 2;
  return DeclaredSize{side(width), side(height)};
}

// A 6-byte header whose last field is the entry count, then 16-byte
// directory entries, each with its picture's offset in its last four bytes.
Result<std::vector<DeclaredSize>> ico_sizes(Bytes bytes) {
  constexpr std::size_t kHeaderSize = 6;
  constexpr std::size_t kEntrySize = 16;
  if (bytes.size() < kHeaderSize)
    return incomplete("ICO");
  const std::size_t count = little_endian(bytes, 4, 2);
  if (count == 0)
    return undecodable("the ICO file holds no images");
  if (bytes.size() < kHeaderSize + count * kEntrySize)
    return incomplete("ICO");
  std::vector<DeclaredSize> sizes;
  sizes.reserve(count);
  for (std::size_t entry = 0; entry < count; ++entry) {
    const std::size_t offset = little_endian(bytes, kHeaderSize + entry * kEntrySize + 12, 4);
    sizes.push_back(TRY(ico_picture_size(bytes, offset)));
  }
  return sizes;
}

}  // namespace

Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, kPngSignature))
    return ImageHeader{ImageFormat::png, {TRY(png_size(bytes))}};
  if (starts_with(bytes, kJpegStart))
    return ImageHeader{ImageFormat::jpeg, {TRY(jpeg_size(bytes))}};
  if (starts_with(bytes, kIcoStart))
    return ImageHeader{ImageFormat::ico, TRY(ico_sizes(bytes))};
  return Error{"unsupported image format: give PNG, JPEG or ICO bytes"};
}

}  // namespace tovira::shell
