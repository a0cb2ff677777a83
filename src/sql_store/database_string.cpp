#include "sql_store/database_string.hpp"

#include <cstdlib>
#include <system_error>

#include "config/identity.hpp"
#include "sql_store/store_errors.hpp"
#include "support/utf8.hpp"

namespace tovira::sql_store {

namespace {

constexpr std::string_view kScheme = "sqlite";

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

Result<std::filesystem::path> config_directory() {
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  const std::filesystem::path xdg{environment("XDG_CONFIG_HOME")};
  if (xdg.is_absolute())
    return xdg / config::kIdentifier;
  const std::string_view home = environment("HOME");
  if (home.empty())
    return errors::no_config_path();
  return std::filesystem::path{home} / ".config" / config::kIdentifier;
}

bool has_sqlite_scheme(std::string_view db) {
  const auto colon = db.find(':');
  return colon != std::string_view::npos && db.substr(0, colon) == kScheme;
}

Result<std::string> resolve_database_string(std::string_view db, AutoCreate auto_create) {
  if (!has_sqlite_scheme(db))
    return errors::bad_database_string(db);
  const std::string_view remainder = db.substr(kScheme.size() + 1);

  auto directory = config_directory();
  if (!directory)
    return Error{directory.error()};
  if (auto_create == AutoCreate::Yes) {
    std::error_code failure;
    std::filesystem::create_directories(directory.value(), failure);
    if (failure)
      return errors::cannot_create_config_dir();
  }

  // Ordinary joining: an absolute remainder replaces the directory, an empty
  // one leaves the directory with a trailing separator.
  const std::filesystem::path joined = directory.value() / std::filesystem::path{remainder};
  std::string connection = "sqlite:" + joined.native();
  if (!is_valid_utf8(connection))
    return errors::bad_database_path();
  return connection;
}

}  // namespace tovira::sql_store
