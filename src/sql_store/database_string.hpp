#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::sql_store {

enum class AutoCreate { No, Yes };

// True when `db` is "sqlite:" followed by anything. The scheme is compared
// byte for byte: "SQLITE:x.db" is not accepted.
bool has_sqlite_scheme(std::string_view db);

// Turns a database string into the connection string that names its file: the
// remainder after "sqlite:" joined to the configuration directory (an absolute
// remainder replaces it), prefixed with "sqlite:". With AutoCreate::Yes the
// configuration directory is created with its missing parents.
Result<std::string> resolve_database_string(std::string_view db, AutoCreate auto_create);

}  // namespace tovira::sql_store
