#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace tovira::shell {

// A folder that tray icon pictures are written into, held open so that the
// folder that was checked is the one written to. A desktop reads pictures by
// path, so the folder must be one that nobody else can plant a file or a link
// in: the program would otherwise write through the link.
class IconFolder {
 public:
  // Opens `path`: an absolute path to an existing folder, not a symbolic link,
  // owned by this user and writable by nobody else. Fails with
  // "cannot use <path> for tray icons: <why>".
  static Result<IconFolder> open(const std::string& path);
  // The program's own folder: made (with its parents, for this user only)
  // when missing, then opened as above.
  static Result<IconFolder> make(const std::string& path);

  const std::string& path() const { return path_; }
  // `name`'s path in the folder.
  std::string path_of(std::string_view name) const;

  // Writes `bytes` into a new file named `stem`, "-", a number and
  // `extension`, with a number no entry of the folder has; never over an
  // existing file nor through a link. The file's name.
  Result<std::string> write_new(std::string_view stem, std::string_view extension,
                                std::span<const std::uint8_t> bytes);
  // Removes the entry `name`: a link is removed, not what it points to.
  void remove(const std::string& name) const;

 private:
  IconFolder(std::string path, UniqueFd folder)
      : path_(std::move(path)), folder_(std::move(folder)) {}

  std::string path_;
  UniqueFd folder_;
  unsigned next_number_ = 1;
};

}  // namespace tovira::shell
