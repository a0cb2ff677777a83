#pragma once

#include <memory>

#include "sql_store/connection_options.hpp"
#include "sql_store/sqlite_handles.hpp"
#include "sql_store/statement_cache.hpp"
#include "support/result.hpp"

namespace tovira::sql_store {

enum class Creation { OpenExisting, CreateInWal };

// One SQLite connection with its prepared-statement cache. Used by one thread
// at a time (it is opened without SQLite's internal mutex), except interrupt().
class Connection {
 public:
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr std::size_t kCachedStatements = 100;

  // Opens the database with the options' flags, switches on extended result
  // codes, sets the busy timeout and turns on foreign keys. CreateInWal adds
  // the create flag and sets the WAL journal mode first.
  static Result<std::unique_ptr<Connection>> open(const ConnectionOptions& options,
                                                  Creation creation);

  sqlite3* handle() const { return db_.get(); }
  StatementCache& statements() { return statements_; }

  // The engine's text for the connection's most recent failure.
  Error last_error() const;
  // Cheap check that the connection still answers, run before it is handed out.
  bool ping();
  // Makes the statement running on the connection, if any, fail with
  // SQLite's "interrupted" error. The one member any thread may call while
  // another uses the connection; never once the connection may be closed.
  void interrupt();
  // Rolls back a transaction a command left open (a text that failed after
  // its BEGIN, say). False when one is still open: the connection must not be
  // used again.
  bool end_open_transaction();

 private:
  explicit Connection(DatabaseHandle db);

  DatabaseHandle db_;
  StatementCache statements_{kCachedStatements};
};

}  // namespace tovira::sql_store
