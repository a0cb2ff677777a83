/*
 * Creates a uniquely named directory with mkdtemp. On destruction it restores owner permissions on
 * every real subdirectory before deleting the tree, ignoring all errors so the destructor cannot
 * throw.
 */
#include "testing/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace tovira::test_support {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  // mkdtemp overwrote the XXXXXX in the buffer, so pattern now names the created directory.
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have narrowed a folder's permissions.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinked directories are skipped so that permissions outside the tree are left alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tovira::test_support
