#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::sql_store {

enum class AutoCreate { No, Yes };

// The per-user configuration directory of the program: $XDG_CONFIG_HOME (when
// set to an absolute path) or $HOME/.config, joined with the application
// identifier. Read from the environment on every call.
Result<std::filesystem::path> config_directory();

// True when `db` is "sqlite:" followed by anything. The scheme is compared
// byte for byte: "SQLITE:x.db" is not accepted.
bool has_sqlite_scheme(std::string_view db);

// Turns a database string into the connection string that names its file: the
// remainder after "sqlite:" joined to the configuration directory (an absolute
// remainder replaces it), prefixed with "sqlite:". With AutoCreate::Yes the
// configuration directory is created with its missing parents.
Result<std::string> resolve_database_string(std::string_view db, AutoCreate auto_create);

}  // namespace tovira::sql_store
