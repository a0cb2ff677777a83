#pragma once

#include <filesystem>
#include <string_view>

namespace tovira::test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it (read-only parts included) when the object goes away.
// Throws when none can be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tovira");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tovira::test_support
