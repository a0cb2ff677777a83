#include "sql_store/connection.hpp"

#include <sqlite3.h>

#include "sql_store/store_errors.hpp"

namespace tovira::sql_store {

namespace {

Error error_of(sqlite3* db) {
  return errors::database(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

Status run_pragma(sqlite3* db, const char* pragma) {
  if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
    return error_of(db);
  return ok_status();
}

}  // namespace

Connection::Connection(DatabaseHandle db) : db_(std::move(db)) {}

Result<std::unique_ptr<Connection>> Connection::open(const ConnectionOptions& options,
                                                     Creation creation) {
  // Checked before encoding: in a URI a NUL becomes "%00", which SQLite takes
  // as the end of the name.
  if (options.file_name.find('\0') != std::string::npos)
    return errors::nul_in_file_name();
  const std::string name = options.sqlite_file_name();

  const CreateFile create = creation == Creation::CreateInWal ? CreateFile::Yes : CreateFile::No;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(name.c_str(), &raw, options.open_flags(create), nullptr);
  DatabaseHandle db{raw};
  if (!db)
    return errors::database(opened, sqlite3_errstr(opened));
  if (opened != SQLITE_OK)
    return error_of(db.get());

  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (creation == Creation::CreateInWal) {
    TRY(run_pragma(db.get(), "PRAGMA journal_mode = WAL"));
  }
  TRY(run_pragma(db.get(), "PRAGMA foreign_keys = ON"));
  // The pragma above does not read the file; reading the schema does, so a
  // file that is not a database fails the open rather than a later statement.
  TRY(run_pragma(db.get(), "SELECT 1 FROM sqlite_schema LIMIT 0"));
  return std::unique_ptr<Connection>(new Connection(std::move(db)));
}

Error Connection::last_error() const {
  return error_of(db_.get());
}

bool Connection::ping() {
  return sqlite3_exec(db_.get(), "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void Connection::interrupt() {
  sqlite3_interrupt(db_.get());
}

bool Connection::end_open_transaction() {
  if (sqlite3_get_autocommit(db_.get()) != 0)
    return true;
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return sqlite3_get_autocommit(db_.get()) != 0;
}

}  // namespace tovira::sql_store
