/*
 * Builds the fixed error texts of the SQL store; each function returns an Error, and join splices
 * in the caller's database string, code or reason where a message has a variable part.
 */
#include "sql_store/store_errors.hpp"

namespace tovira::sql_store::errors {

namespace {

// Reserves the total length first, so the text is built with one allocation; `c` defaults to empty
// for two-part messages.
Error join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return Error{std::move(text)};
}

}  // namespace

Error bad_database_string(std::string_view db) {
  return join("invalid connection url: ", db);
}

Error not_loaded(std::string_view db) {
  return join("database ", db, " not loaded");
}

Error does_not_exist(std::string_view db) {
  return join("database ", db, " does not exist");
}

// A code of 42 appears as "(code: 42) " ahead of the message.
Error database(int extended_code, std::string_view message) {
  return join("error returned from database: (code: " + std::to_string(extended_code) + ") ",
              message);
}

Error pool_timed_out() {
  return Error{"pool timed out while waiting for an open connection"};
}

Error pool_closed() {
  return Error{"attempted to acquire a connection on a closed pool"};
}

Error configuration(std::string_view reason) {
  return join("error with configuration: ", reason);
}

Error invalid_data(std::string_view reason) {
  return join("encountered unexpected or invalid data: ", reason);
}

Error nul_in_file_name() {
  return Error{
      "error communicating with database: filename passed to SQLite must not contain nul bytes"};
}

Error cannot_create_config_dir() {
  return Error{"Couldn't create app config dir"};
}

Error bad_database_path() {
  return Error{"Problem creating fully qualified path to Database file!"};
}

}  // namespace tovira::sql_store::errors
