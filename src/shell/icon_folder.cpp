#include "shell/icon_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tovira::shell {

namespace {

// A file name is taken by a stale picture (a run that ended without cleaning
// up) at most this many times in a row before writing gives up.
constexpr int kNameTries = 64;

Error refusal(const std::string& path, std::string_view why) {
  return Error{"cannot use " + path + " for tray icons: " + std::string(why)};
}

// Why `path` could not be opened as a folder. With O_NOFOLLOW and
// O_DIRECTORY a link is ENOTDIR or ELOOP, as is a link loop on the way.
std::string open_failure(const std::string& path, int error) {
  struct stat seen {};
  if ((error == ENOTDIR || error == ELOOP) && ::lstat(path.c_str(), &seen) == 0 &&
      S_ISLNK(seen.st_mode))
    return "a symbolic link, not a folder";
  switch (error) {
    case ENOENT:
      return "no such folder";
    case ENOTDIR:
      return "not a folder";
    default:
      return std::strerror(error);
  }
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<IconFolder> IconFolder::open(const std::string& path) {
  if (!std::filesystem::path(path).is_absolute())
    return refusal(path, "not an absolute path");
  // O_NOFOLLOW refuses a link as the path's last component; the checks below
  // are made on what was opened, not on the path, which may change meanwhile.
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder)
    return refusal(path, open_failure(path, errno));
  struct stat seen {};
  if (::fstat(folder.get(), &seen) != 0)
    return refusal(path, std::strerror(errno));
  if (seen.st_uid != ::geteuid())
    return refusal(path, "owned by another user");
  if ((seen.st_mode & S_IWOTH) != 0)
    return refusal(path, "writable by other users");
  if ((seen.st_mode & S_IWGRP) != 0)
    return refusal(path, "writable by its group");
  return IconFolder(path, std::move(folder));
}

Result<IconFolder> IconFolder::make(const std::string& path) {
  // What cannot be made is refused by open with its reason.
  g_mkdir_with_parents(path.c_str(), 0700);
  return open(path);
}

std::string IconFolder::path_of(std::string_view name) const {
  return (std::filesystem::path(path_) / name).string();
}

Result<std::string> IconFolder::write_new(std::string_view stem, std::string_view extension,
                                          std::span<const std::uint8_t> bytes) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string name =
        std::string(stem) + "-" + std::to_string(next_number_++) + std::string(extension);
    UniqueFd file(::openat(folder_.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file && errno == EEXIST)
      continue;
    if (!file)
      return refusal(path_, std::strerror(errno));
    if (!write_all(file.get(), bytes) || !file.close()) {
      const int error = errno;
      remove(name);
      return refusal(path_, std::strerror(error));
    }
    return name;
  }
  return refusal(path_, "no free file name");
}

void IconFolder::remove(const std::string& name) const {
  ::unlinkat(folder_.get(), name.c_str(), 0);
}

}  // namespace tovira::shell
