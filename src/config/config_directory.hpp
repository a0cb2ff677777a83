#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace tovira::config {

// The per-user configuration directory of the program: $XDG_CONFIG_HOME (when
// set to an absolute path) or $HOME/.config, joined with the application
// identifier. Read from the environment on every call; fails with "No App
// config path was found!" when neither is usable.
Result<std::filesystem::path> config_directory();

}  // namespace tovira::config
