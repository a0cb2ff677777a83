#include "commands/shared_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "support/utf8.hpp"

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

// A session text is a small JSON object; anything larger is not one.
constexpr std::size_t kMaxSessionBytes = 1024 * 1024;

// Reads a regular file only: a FIFO or device put at the session path must
// not block the window or the hub thread that reads it.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) {
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxSessionBytes) {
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
    if (text.size() > kMaxSessionBytes) {
      return std::nullopt;
    }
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
  if (!is_valid_utf8(*text)) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return std::string(trimmed);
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
