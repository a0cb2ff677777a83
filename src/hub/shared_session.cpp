#include "hub/shared_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace tovira::hub {
namespace {

constexpr char kFileName[] = "session.json";
// Temporary files are named this and six random characters.
constexpr std::string_view kTemporaryPrefix = ".session.json.";

// A session text is a small JSON object; anything larger is not one.
constexpr std::size_t kMaxSessionBytes = 1024 * 1024;

// The folder itself, never a symbolic link put in its place: a link would
// take the sign-in tokens wherever it points. Everything after works relative
// to this descriptor, so the folder checked is the folder used.
UniqueFd open_folder(const std::filesystem::path& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Reads a regular file only: a FIFO or device put at the session path must
// not block the window or the hub thread that reads it, and a symbolic link
// is not followed.
std::optional<std::string> read_session_file(int folder) {
  UniqueFd file(
      ::openat(folder, kFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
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

// The file holds sign-in tokens, so only a folder of the user's own, closed
// to everyone else, may hold it: a wider one of ours is narrowed, and one
// that belongs to someone else is not written to.
bool make_folder_private(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid()) {
    return false;
  }
  return (info.st_mode & 077) == 0 || ::fchmod(folder, 0700) == 0;
}

void remove_stale_temporary_files(int folder) {
  // A descriptor of its own, so that reading the entries leaves `folder` as it is.
  const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) {
    return;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listing_fd), &::closedir);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (std::string_view(entry->d_name).starts_with(kTemporaryPrefix)) {
      stale.emplace_back(entry->d_name);
    }
  }
  for (const auto& name : stale) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// Creates a new file for writing with mode 0600 and a name not yet taken,
// as mkostemp does, but inside the opened folder.
UniqueFd create_temporary_file(int folder, std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = kTemporaryPrefix;
    for (int i = 0; i < 6; ++i) {
      name += kLetters[pick(random)];
    }
    UniqueFd file(::openat(folder, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (file.valid() || errno != EEXIST) {
      return file;
    }
  }
  return UniqueFd(-1);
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

bool lock_exclusively(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> get_shared_session_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(home) / ".tovira" / kFileName;
}

std::optional<std::string> load_shared_session() {
  const auto path = get_shared_session_file();
  if (!path) {
    return std::nullopt;
  }
  const UniqueFd folder = open_folder(path->parent_path());
  if (!folder.valid()) {
    return std::nullopt;
  }
  const auto text = read_session_file(folder.get());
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
  ::mkdir(directory.c_str(), 0700);
  const UniqueFd folder = open_folder(directory);
  if (!folder.valid() || !make_folder_private(folder.get())) {
    return;
  }
  // Saves take turns, from any thread or process (the lock goes with the
  // descriptor), so a temporary file found now was left by a crashed save.
  if (!lock_exclusively(folder.get())) {
    return;
  }
  remove_stale_temporary_files(folder.get());

  // Written beside the file and renamed over it, so a reader sees the old or
  // the new text, never a partial one.
  std::string temp_name;
  UniqueFd temp = create_temporary_file(folder.get(), temp_name);
  if (!temp.valid()) {
    return;
  }
  const bool written = write_all(temp.get(), text) && ::fsync(temp.get()) == 0;
  if (!temp.close() || !written ||
      ::renameat(folder.get(), temp_name.c_str(), folder.get(), kFileName) != 0) {
    ::unlinkat(folder.get(), temp_name.c_str(), 0);
    return;
  }
  // The rename lives in the folder: until the folder is synced too, a power
  // cut can bring back the old file or none.
  ::fsync(folder.get());
}

void clear_shared_session() {
  const auto path = get_shared_session_file();
  if (!path) {
    return;
  }
  // Removes a symbolic link found there, never what it points to.
  const UniqueFd folder = open_folder(path->parent_path());
  if (folder.valid()) {
    ::unlinkat(folder.get(), kFileName, 0);
  }
}

}  // namespace tovira::hub
