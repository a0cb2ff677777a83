#include "commands/system_error_text.hpp"

#include <array>
#include <cstring>

namespace tovira::commands {

namespace {

// strerror_r comes in two shapes: the GNU one returns the text (which may not
// be the buffer), the POSIX one fills the buffer and returns a status.
[[maybe_unused]] const char* pick_text(const char* returned, const char*) {
  return returned;
}
[[maybe_unused]] const char* pick_text(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}

}  // namespace

std::string system_error_text(int error_number) {
  std::array<char, 256> buffer{};
  const char* text =
      pick_text(strerror_r(error_number, buffer.data(), buffer.size()), buffer.data());
  if (text == nullptr || *text == '\0')
    return "error " + std::to_string(error_number);
  return text;
}

}  // namespace tovira::commands
