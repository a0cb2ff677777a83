#include "commands/shared_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace tovira::commands {
namespace {

// Closes a descriptor on every path out of a file operation.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // close() reports deferred write errors, so a save checks it.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return std::nullopt;
  }
  std::string text;
  char chunk[8192];
  while (true) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n == 0) {
      return text;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One decoded code point and its length in bytes, or nothing for a byte
// sequence that is not well-formed UTF-8 (overlong forms and surrogates
// included).
struct CodePoint {
  char32_t value;
  std::size_t length;
};

std::optional<CodePoint> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    return CodePoint{lead, 1};
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return CodePoint{value, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without leading and trailing white space, or nothing when the text
// is not valid UTF-8.
std::optional<std::string> trim_utf8(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen_content = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto point = decode_at(text, at);
    if (!point) {
      return std::nullopt;
    }
    if (!is_white_space(point->value)) {
      if (!seen_content) {
        begin = at;
        seen_content = true;
      }
      end = at + point->length;
    }
    at += point->length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::optional<std::filesystem::path> get_shared_session_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(home) / ".tovira" / "session.json";
}

std::optional<std::string> load_shared_session() {
  const auto path = get_shared_session_file();
  if (!path) {
    return std::nullopt;
  }
  const auto text = read_whole_file(*path);
  if (!text) {
    return std::nullopt;
  }
  auto trimmed = trim_utf8(*text);
  if (!trimmed || trimmed->empty()) {
    return std::nullopt;
  }
  return trimmed;
}

void save_shared_session(std::string_view text) {
  const auto path = get_shared_session_file();
  if (!path) {
    return;
  }
  const auto directory = path->parent_path();
  std::error_code ignored;
  if (directory.has_parent_path()) {
    std::filesystem::create_directories(directory.parent_path(), ignored);
  }
  // The file holds sign-in tokens: only the user may enter the directory.
  ::mkdir(directory.c_str(), 0700);

  // Written beside the file and renamed over it, so a reader sees the old or
  // the new text, never a partial one. mkostemp creates the file with mode 0600.
  std::string temp_name = (directory / ".session.json.XXXXXX").string();
  FileDescriptor temp(::mkostemp(temp_name.data(), O_CLOEXEC));
  if (!temp.valid()) {
    return;
  }
  const bool written = write_all(temp.get(), text) && ::fsync(temp.get()) == 0;
  if (!temp.close() || !written || ::rename(temp_name.c_str(), path->c_str()) != 0) {
    ::unlink(temp_name.c_str());
  }
}

void clear_shared_session() {
  const auto path = get_shared_session_file();
  if (!path) {
    return;
  }
  ::unlink(path->c_str());
}

}  // namespace tovira::commands
