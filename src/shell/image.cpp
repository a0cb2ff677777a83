/*
 * Checks image sizes, builds RGBA images and reads image files from disk under a byte limit.
 * check_image_size runs before any pixel buffer exists. make_image then requires a buffer of
 * exactly width x height x 4 bytes. read_image_bytes opens without blocking, accepts only regular
 * files, and reads in chunks, so a file that grows while it is read is cut off one byte past the
 * limit and refused.
 */
#include "shell/image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/unique_fd.hpp"

namespace tovira::shell {

// Three checks in order: each side at least 1, each side at most kMaxImageSide, then the total
// RGBA bytes.
Status check_image_size(std::int64_t width, std::int64_t height) {
  const auto size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1)
    return Error{"invalid image size " + size + ": width and height must be at least 1"};
  if (width > kMaxImageSide || height > kMaxImageSide)
    return Error{"image too large: " + size + " pixels, at most " + std::to_string(kMaxImageSide) +
                 " on a side"};
  // Both sides are at most 16384 here, so the product cannot overflow. 16384 x 16384 x 4 is 1 GiB
  // and is refused, while 4096 x 4096 x 4 is exactly 64 MiB and passes.
  if (width * height * 4 > kMaxImageBytes)
    return Error{"image too large: " + size + " pixels need " + std::to_string(width * height * 4) +
                 " bytes of RGBA, at most " + std::to_string(kMaxImageBytes)};
  return ok_status();
}

Result<std::shared_ptr<Image>> make_image(std::int64_t width, std::int64_t height,
                                          std::vector<std::uint8_t> rgba) {
  TRY(check_image_size(width, height));
  // Already bounded by the size check, so this value and the int casts below keep their values.
  const auto wanted = static_cast<std::size_t>(width * height * 4);
  if (rgba.size() != wanted)
    return Error{"invalid image: " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels need " + std::to_string(wanted) + " bytes of RGBA, " +
                 std::to_string(rgba.size()) + " given"};
  return std::make_shared<Image>(static_cast<int>(width), static_cast<int>(height),
                                 std::move(rgba));
}

Result<std::vector<std::uint8_t>> read_image_bytes(const std::string& path) {
  const auto failed = [&path](int error) {
    return Error{"cannot read image file " + path + ": " + std::strerror(error)};
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer (for ever, if none
  // comes) and some devices wait too; a regular file opens the same either
  // way, and nothing else is read.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file)
    return failed(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return failed(errno);
  if (!S_ISREG(status.st_mode))
    return Error{"cannot read image file " + path + ": not a regular file"};
  const auto too_large = [&path] {
    return Error{"image file too large: " + path + " is over " + std::to_string(kMaxImageBytes) +
                 " bytes"};
  };
  // Refused from the stat size before any buffer is allocated.
  if (status.st_size > kMaxImageBytes)
    return too_large();
  // The file may change while it is read: read to its end, but never keep
  // more than the limit.
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr auto kMaxBytes = static_cast<std::size_t>(kMaxImageBytes);
  // Starts at the size stat reported. An empty file starts with an empty buffer, which grows on
  // the first pass.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  for (;;) {
    // Growth stops at kMaxBytes + 1, so one byte past the limit is detected. Take a file that stat
    // reports as exactly 64 MiB: the buffer fills, then grows by one byte. A read returning 0 ends
    // the loop, while one more byte makes filled exceed the limit, and the next pass refuses the
    // file.
    if (filled == bytes.size()) {
      if (filled > kMaxBytes)
        return too_large();
      bytes.resize(std::min(filled + kChunk, kMaxBytes + 1));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return failed(errno);
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  // Trims any unused room left from the last growth.
  bytes.resize(filled);
  return bytes;
}

}  // namespace tovira::shell
