/*
 * Accepts only strings with the "sqlite:" scheme. It joins the rest of the string to the
 * configuration directory, creating that directory first when asked. A result that is not valid
 * UTF-8 is refused.
 */
#include "sql_store/database_string.hpp"

#include <filesystem>
#include <system_error>

#include "config/config_directory.hpp"
#include "sql_store/store_errors.hpp"
#include "support/utf8.hpp"

namespace tovira::sql_store {

namespace {

constexpr std::string_view kScheme = "sqlite";

}  // namespace

bool has_sqlite_scheme(std::string_view db) {
  const auto colon = db.find(':');
  // "sqlite:a.db" has its colon at 6 and matches. "sqlitex:a" does not match. A string with no
  // colon gives npos and false.
  return colon != std::string_view::npos && db.substr(0, colon) == kScheme;
}

Result<std::string> resolve_database_string(std::string_view db, AutoCreate auto_create) {
  if (!has_sqlite_scheme(db))
    return errors::bad_database_string(db);
  // Adding one skips the colon. "sqlite:data/x.db" leaves "data/x.db".
  const std::string_view remainder = db.substr(kScheme.size() + 1);

  const auto directory = TRY(config::config_directory());
  if (auto_create == AutoCreate::Yes) {
    std::error_code failure;
    // The error_code overload reports failure as a result instead of throwing, and a directory
    // that already exists is not a failure.
    std::filesystem::create_directories(directory, failure);
    if (failure)
      return errors::cannot_create_config_dir();
  }

  // Ordinary joining: an absolute remainder replaces the directory, an empty
  // one leaves the directory with a trailing separator.
  const std::filesystem::path joined = directory / std::filesystem::path{remainder};
  std::string connection = "sqlite:" + joined.native();
  // The directory's native bytes are checked too, not only the caller's text.
  if (!is_valid_utf8(connection))
    return errors::bad_database_path();
  return connection;
}

}  // namespace tovira::sql_store
