/*
 * Checks that read_image_header tells PNG, JPEG and ICO data apart by their leading bytes and
 * reports each declared pixel size, or the exact error text when the bytes are cut short,
 * malformed, of zero size or of another format. Small builders assemble the test bytes by
 * concatenation: big- and little-endian integers, a PNG signature with an IHDR chunk, JPEG marker
 * segments and frame headers, and ICO directories pointing at bitmap or PNG pictures. Each test
 * lists Case rows made by read or refused, and expect_cases runs them in order. Because the
 * builders fix every offset, cutting a builder's output with first lands inside a chosen field.
 */
#include "shell/image_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the head by value, so concatenating a chain of blocks copies each left operand only once
// before appending the tail.
Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Writes the low `count` bytes of `value`, most significant first; higher bytes are dropped by the
// cast, so big_endian(13, 4) gives 00 00 00 0d and big_endian(0x10012, 2) gives 00 12.
Bytes big_endian(std::uint32_t value, int count) {
  Bytes bytes;
  for (int i = count - 1; i >= 0; --i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// Same bytes as big_endian but least significant first: little_endian(40, 4) gives 28 00 00 00.
Bytes little_endian(std::uint32_t value, int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// The first `count` bytes; `count` must not exceed the size, since the iterator is not clamped.
Bytes first(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The signature and an IHDR chunk (its CRC left zero: nothing here checks it).
Bytes png(std::uint32_t width, std::uint32_t height, const std::string& type = "IHDR",
          std::uint32_t length = 13) {
  // Lays out 33 bytes: signature at 0, length at 8, type at 12, width at 16 to 19, height at 20 to
  // 23, then bit depth 8, colour type 6 and three zero method bytes, then four CRC bytes. The 13
  // data bytes stay the same when `length` says otherwise, so only the length field lies.
  return kPngSignature + big_endian(length, 4) + Bytes(type.begin(), type.end()) +
         big_endian(width, 4) + big_endian(height, 4) + Bytes{8, 6, 0, 0, 0} + Bytes(4, 0);
}

// JPEG: SOI, then marker segments.
Bytes jpeg(std::initializer_list<Bytes> segments) {
  // Starts with the start-of-image marker FF D8; segments follow with nothing between them.
  Bytes bytes{0xff, 0xd8};
  for (const auto& segment : segments)
    bytes = bytes + segment;
  return bytes;
}

// A segment whose payload is `payload` zero bytes.
Bytes segment(std::uint8_t marker, std::uint32_t payload) {
  // The length field counts its own two bytes: segment(0xe0, 14) gives FF E0 00 10 and then 14
  // zeros, 18 bytes in all.
  return Bytes{0xff, marker} + big_endian(payload + 2, 2) + Bytes(payload, 0);
}

// A frame header of three components.
Bytes frame(std::uint8_t marker, std::uint32_t width, std::uint32_t height) {
  // Length 17 is 2 for the field itself, 1 for precision, 2 for lines, 2 for width, 1 for the
  // component count and 3 × 3 component bytes. Lines come before width, as the JPEG frame header
  // orders them.
  return Bytes{0xff, marker} + big_endian(17, 2) + Bytes{8} + big_endian(height, 2) +
         big_endian(width, 2) + Bytes{3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
}

// A BMP info header as ICO entries hold it: the height counts the mask too.
Bytes bitmap(std::int32_t width, std::int32_t doubled_height) {
  // Forty bytes: header size, width, height, one plane, 32 bits per pixel and 24 zero bytes.
  // Negative sides wrap to their two's-complement bit pattern through the uint32 cast.
  return little_endian(40, 4) + little_endian(static_cast<std::uint32_t>(width), 4) +
         little_endian(static_cast<std::uint32_t>(doubled_height), 4) + little_endian(1, 2) +
         little_endian(32, 2) + Bytes(24, 0);
}

// An ICO file whose directory points at `pictures`, laid out in order after
// it; each entry's one-byte sizes say 16 × 16 whatever the picture says.
Bytes ico(std::initializer_list<Bytes> pictures) {
  // Six-byte directory header: reserved zero, type 1 for an icon, then the entry count.
  Bytes directory = Bytes{0, 0, 1, 0} + little_endian(pictures.size(), 2);
  // The first picture starts after the header and one 16-byte entry per picture: 22 for one
  // picture, 38 for two.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pictures.size());
  Bytes data;
  for (const auto& picture : pictures) {
    // Each 16-byte entry holds width 16, height 16, colour count 0, reserved 0, one plane, 32
    // bits, then the picture's byte size and offset; the offset's low byte sits 12 bytes into the
    // entry.
    directory = directory + Bytes{16, 16, 0, 0} + little_endian(1, 2) + little_endian(32, 2) +
                little_endian(picture.size(), 4) + little_endian(offset, 4);
    offset += static_cast<std::uint32_t>(picture.size());
    data = data + picture;
  }
  return directory + data;
}

// An empty `error` marks a case that must decode. `format` keeps its png default on refused cases,
// where it is never compared.
struct Case {
  const char* name;
  Bytes bytes;
  ImageFormat format = ImageFormat::png;
  std::vector<DeclaredSize> sizes;
  std::string error;
};

Case read(const char* name, Bytes bytes, ImageFormat format, std::vector<DeclaredSize> sizes) {
  return {name, std::move(bytes), format, std::move(sizes), {}};
}

Case refused(const char* name, Bytes bytes, std::string error) {
  return {name, std::move(bytes), ImageFormat::png, {}, std::move(error)};
}

// SCOPED_TRACE adds the case name to any failure. An ASSERT here returns from expect_cases, so the
// cases after a failed assert in the same list are not run.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    const auto header = read_image_header(one.bytes);
    if (!one.error.empty()) {
      ASSERT_FALSE(header.ok());
      EXPECT_EQ(header.error(), one.error);
      continue;
    }
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header.value().format, one.format);
    EXPECT_EQ(header.value().sizes, one.sizes);
  }
}

// Sizes are reported as declared, with no cap: 0xffffffff comes back as 4294967295. Cutting at 23
// bytes leaves the height's last byte missing, which reads as incomplete, while a wrong chunk type
// or length reads as malformed.
TEST(ImageHeaderTest, PngSizeComesFromItsIhdrChunk) {
  const auto incomplete = "cannot decode image: the PNG header is incomplete";
  const auto malformed = "cannot decode image: the PNG header is malformed";
  expect_cases({
      read("small", png(3, 2), ImageFormat::png, {{3, 2}}),
      read("larger than any limit", png(30000, 30000), ImageFormat::png, {{30000, 30000}}),
      read("the largest a header can say", png(0xffffffff, 0xffffffff), ImageFormat::png,
           {{4294967295, 4294967295}}),
      refused("signature only", kPngSignature, incomplete),
      refused("cut inside the height", first(png(3, 2), 23), incomplete),
      refused("zero width", png(0, 5), "cannot decode image: the PNG header declares 0 x 5 pixels"),
      refused("zero height", png(5, 0),
              "cannot decode image: the PNG header declares 5 x 0 pixels"),
      refused("another chunk first", png(3, 2, "IDAT"), malformed),
      refused("IHDR of the wrong length", png(3, 2, "IHDR", 12), malformed),
  });
}

// Only frame markers start a frame; the APPn, DQT, DHT and COM segments before it are skipped by
// their length fields. Fill FF bytes and the length-less markers FF 01 and FF D3 are stepped over.
// Cutting at 5 ends inside app0's length, at 12 inside its 14-byte payload, and at 10 inside the
// frame's width, which spans bytes 9 and 10. A length of 1 cannot even cover its own field, and a
// frame length of 6 stops before the width's second byte, so both are malformed rather than
// incomplete.
TEST(ImageHeaderTest, JpegSizeComesFromItsFirstFrameHeader) {
  const auto incomplete = "cannot decode image: the JPEG header is incomplete";
  const auto malformed = "cannot decode image: the JPEG header is malformed";
  const auto no_frame = "cannot decode image: the JPEG data has no frame header";
  const auto app0 = segment(0xe0, 14);
  expect_cases({
      read("baseline frame first", jpeg({frame(0xc0, 640, 480)}), ImageFormat::jpeg, {{640, 480}}),
      read("after tables and application data",
           jpeg({app0, segment(0xe1, 300), segment(0xdb, 67), segment(0xc4, 31), segment(0xfe, 5),
                 frame(0xc0, 30000, 20000)}),
           ImageFormat::jpeg, {{30000, 20000}}),
      read("progressive", jpeg({app0, frame(0xc2, 1024, 768)}), ImageFormat::jpeg, {{1024, 768}}),
      read("arithmetic, extended", jpeg({frame(0xc9, 7, 9)}), ImageFormat::jpeg, {{7, 9}}),
      // DHT, JPG and DAC sit among the frame markers but are not frames.
      read("DHT, JPG and DAC are skipped",
           jpeg({segment(0xc4, 20), segment(0xc8, 20), segment(0xcc, 20), frame(0xc1, 5, 6)}),
           ImageFormat::jpeg, {{5, 6}}),
      read("fill bytes before a marker", jpeg({Bytes{0xff, 0xff, 0xff}, frame(0xc0, 8, 4)}),
           ImageFormat::jpeg, {{8, 4}}),
      read("markers without a length", jpeg({Bytes{0xff, 0x01, 0xff, 0xd3}, frame(0xc0, 8, 4)}),
           ImageFormat::jpeg, {{8, 4}}),
      read("the first of two frames", jpeg({frame(0xc0, 8, 4), frame(0xc0, 30000, 30000)}),
           ImageFormat::jpeg, {{8, 4}}),
      refused("start only", Bytes{0xff, 0xd8, 0xff}, incomplete),
      refused("cut inside a segment's length", first(jpeg({app0}), 5), incomplete),
      refused("cut inside a skipped segment", first(jpeg({app0, frame(0xc0, 8, 4)}), 12),
              incomplete),
      refused("cut inside the frame's size", first(jpeg({frame(0xc0, 8, 4)}), 10), incomplete),
      refused("scan before any frame", jpeg({app0, segment(0xda, 10)}), no_frame),
      refused("end before any frame", jpeg({app0, Bytes{0xff, 0xd9}}), no_frame),
      refused("zero lines", jpeg({frame(0xc0, 640, 0)}),
              "cannot decode image: the JPEG header declares 640 x 0 pixels"),
      refused("zero width", jpeg({frame(0xc2, 0, 480)}),
              "cannot decode image: the JPEG header declares 0 x 480 pixels"),
      refused("a stray byte where a marker belongs", jpeg({app0, Bytes{0x00}, frame(0xc0, 8, 4)}),
              malformed),
      refused("a stuffed zero where a marker belongs", jpeg({Bytes{0xff, 0x00}, frame(0xc0, 8, 4)}),
              malformed),
      refused("a second start of image", jpeg({Bytes{0xff, 0xd8}, frame(0xc0, 8, 4)}), malformed),
      refused("a segment shorter than its length field",
              jpeg({Bytes{0xff, 0xe0, 0x00, 0x01}, frame(0xc0, 8, 4)}), malformed),
      refused("a frame header too short for its fields",
              jpeg({Bytes{0xff, 0xc0, 0x00, 0x06, 8, 0, 4, 0}}), malformed),
  });
}

// Each entry's size comes from its picture's own header, never from the directory bytes. For a
// bitmap the height is halved, a zero side means 256, and a negative side counts by its magnitude:
// bitmap(-24, -48) gives 24 × 24.
TEST(ImageHeaderTest, IcoSizesComeFromEveryEntrysOwnHeader) {
  const auto incomplete = "cannot decode image: the ICO header is incomplete";
  auto beyond = ico({bitmap(16, 32)});
  // Byte 18 is the low byte of the only entry's offset, so the offset goes from 22 to 255 while
  // the file is only 62 bytes long.
  beyond[6 + 12] = 0xff;  // the entry's picture starts past the end
  // With two bitmaps the directory ends at 38, so cutting at 30 falls in the second entry. The
  // pictures sit at 38 to 77 and 78 to 117, so cutting at 100 falls in the second bitmap. The
  // embedded PNG starts at 22, and its first 20 bytes end after the width, before the height.
  expect_cases({
      read("one bitmap", ico({bitmap(16, 32)}), ImageFormat::ico, {{16, 16}}),
      read("several entries, in directory order",
           ico({bitmap(16, 32), bitmap(48, 96), bitmap(32, 64)}), ImageFormat::ico,
           {{16, 16}, {48, 48}, {32, 32}}),
      read("an embedded PNG", ico({bitmap(16, 32), png(256, 256)}), ImageFormat::ico,
           {{16, 16}, {256, 256}}),
      // The directory's bytes say 16 × 16; decoders allocate what the bitmap says.
      read("a bitmap larger than its directory entry", ico({bitmap(30000, 60000)}),
           ImageFormat::ico, {{30000, 30000}}),
      read("an embedded PNG larger than its directory entry", ico({png(20000, 20000)}),
           ImageFormat::ico, {{20000, 20000}}),
      read("zero sides mean 256", ico({bitmap(0, 0)}), ImageFormat::ico, {{256, 256}}),
      read("rows top to bottom", ico({bitmap(-24, -48)}), ImageFormat::ico, {{24, 24}}),
      refused("no entries", Bytes{0, 0, 1, 0, 0, 0},
              "cannot decode image: the ICO file holds no images"),
      refused("no entry count", Bytes{0, 0, 1, 0, 1}, incomplete),
      refused("cut inside the directory", first(ico({bitmap(16, 32), bitmap(32, 64)}), 30),
              incomplete),
      refused("cut inside the second bitmap", first(ico({bitmap(16, 32), bitmap(32, 64)}), 100),
              incomplete),
      refused("a picture past the end", beyond, incomplete),
      refused("an embedded PNG cut short", first(ico({png(256, 256)}), 22 + 20),
              "cannot decode image: the PNG header is incomplete"),
      refused("an embedded PNG of no width", ico({png(0, 256)}),
              "cannot decode image: the PNG header declares 0 x 256 pixels"),
  });
}

// Empty input, a four-byte half signature, an ICO header of type 2 and FF D8 not followed by FF
// all fail format detection and never reach a format's own error.
TEST(ImageHeaderTest, OtherFormatsAreRefusedByTheirMagicBytes) {
  const auto unsupported = "unsupported image format: give PNG, JPEG or ICO bytes";
  expect_cases({
      refused("empty", {}, unsupported),
      refused("GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, unsupported),
      refused("half a PNG signature", first(kPngSignature, 4), unsupported),
      refused("a cursor, not an icon", Bytes{0, 0, 2, 0, 1, 0}, unsupported),
      refused("a JPEG start without a marker", Bytes{0xff, 0xd8, 0x00}, unsupported),
  });
}

}  // namespace
}  // namespace tovira::shell
