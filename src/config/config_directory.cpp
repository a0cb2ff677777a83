#include "config/config_directory.hpp"

#include <cstdlib>
#include <string_view>

#include "config/identity.hpp"

namespace tovira::config {
namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

Result<std::filesystem::path> config_directory() {
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  const std::filesystem::path xdg{environment("XDG_CONFIG_HOME")};
  if (xdg.is_absolute())
    return xdg / kIdentifier;
  const std::string_view home = environment("HOME");
  if (home.empty())
    return Error{"No App config path was found!"};
  return std::filesystem::path{home} / ".config" / kIdentifier;
}

}  // namespace tovira::config
