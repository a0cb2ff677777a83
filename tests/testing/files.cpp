/*
 * Test file helpers: write_file makes any missing parent directories and writes the bytes
 * unchanged in binary mode; read_file returns the whole contents, or nullopt only when the file
 * cannot be opened.
 */
#include "testing/files.hpp"

#include <fstream>
#include <sstream>

namespace tovira::test_support {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tovira::test_support
