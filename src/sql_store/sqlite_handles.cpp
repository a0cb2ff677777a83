#include "sql_store/sqlite_handles.hpp"

#include <sqlite3.h>

namespace tovira::sql_store {

// sqlite3_close_v2 defers the close until every statement is finalised, so the
// order in which owners go away does not matter.
void DatabaseCloser::operator()(sqlite3* db) const noexcept {
  sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept {
  sqlite3_finalize(statement);
}

}  // namespace tovira::sql_store
