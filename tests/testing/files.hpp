#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovira::test_support {

// Writes `text` to `path`, creating parent directories.
void write_file(const std::filesystem::path& path, const std::string& text);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace tovira::test_support
