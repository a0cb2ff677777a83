#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tovira::sql_store {

// Owners of SQLite's C handles; neither deleter throws.
struct DatabaseCloser {
  void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};

using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace tovira::sql_store
