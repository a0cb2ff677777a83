#include "shell/image.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tovira::shell {

Status check_image_size(std::int64_t width, std::int64_t height) {
  const auto size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1)
    return Error{"invalid image size " + size + ": width and height must be at least 1"};
  if (width > kMaxImageSide || height > kMaxImageSide)
    return Error{"image too large: " + size + " pixels, at most " + std::to_string(kMaxImageSide) +
                 " on a side"};
  if (width * height * 4 > kMaxImageBytes)
    return Error{"image too large: " + size + " pixels need " + std::to_string(width * height * 4) +
                 " bytes of RGBA, at most " + std::to_string(kMaxImageBytes)};
  return ok_status();
}

Result<std::shared_ptr<Image>> make_image(std::int64_t width, std::int64_t height,
                                          std::vector<std::uint8_t> rgba) {
  TRY(check_image_size(width, height));
  const auto wanted = static_cast<std::size_t>(width * height * 4);
  if (rgba.size() != wanted)
    return Error{"invalid image: " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels need " + std::to_string(wanted) + " bytes of RGBA, " +
                 std::to_string(rgba.size()) + " given"};
  return std::make_shared<Image>(static_cast<int>(width), static_cast<int>(height),
                                 std::move(rgba));
}

Result<std::shared_ptr<Image>> read_image_file(const ImageDecoder& decoder,
                                               const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error = errno;
    return Error{"cannot read image file " + path + ": " + std::strerror(error)};
  }
  std::vector<std::uint8_t> bytes;
  char chunk[64 * 1024];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    if (static_cast<std::int64_t>(bytes.size()) > kMaxImageBytes)
      return Error{"image file too large: " + path + " is over " + std::to_string(kMaxImageBytes) +
                   " bytes"};
  }
  if (file.bad())
    return Error{"cannot read image file " + path};
  return decoder.decode(bytes);
}

}  // namespace tovira::shell
