#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

// The texts of every failure the "sql" commands report. Web content matches on
// them, so they are kept in one place.
namespace tovira::sql_store::errors {

// The store's own failures, quoting the database string as the caller gave it.
Error bad_database_string(std::string_view db);
Error not_loaded(std::string_view db);
Error does_not_exist(std::string_view db);

// The engine's failures.
Error database(int extended_code, std::string_view message);
Error pool_timed_out();
Error pool_closed();
Error configuration(std::string_view reason);
Error invalid_data(std::string_view reason);
Error nul_in_file_name();

// When the configuration directory cannot be used.
Error cannot_create_config_dir();
Error bad_database_path();

}  // namespace tovira::sql_store::errors
