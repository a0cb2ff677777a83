#pragma once

#include <filesystem>
#include <string>

#include "testing/scoped_environment.hpp"
#include "testing/temp_dir.hpp"

namespace tovira::test_support {

// HOME pointed at a fresh temporary directory for as long as the object lives.
class TemporaryHome {
 public:
  TemporaryHome() = default;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path session_file() const { return path() / ".tovira" / "session.json"; }

 private:
  TempDir dir_{"tovira-home"};
  ScopedEnv home_{"HOME", dir_.path().string()};
};

// XDG_CONFIG_HOME pointed at a fresh temporary directory, so the program's
// configuration directory is <it>/app.tovira.kds.
class TemporaryConfigHome {
 public:
  TemporaryConfigHome() = default;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path config_dir() const { return root() / "app.tovira.kds"; }

 private:
  TempDir dir_{"tovira-config"};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", dir_.path().string()};
};

}  // namespace tovira::test_support
