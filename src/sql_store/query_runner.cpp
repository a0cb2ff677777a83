#include "sql_store/query_runner.hpp"

#include <sqlite3.h>

#include <climits>
#include <optional>
#include <utility>

#include "sql_store/connection.hpp"
#include "sql_store/row_writer.hpp"
#include "sql_store/store_errors.hpp"

namespace tovira::sql_store {

namespace {

// Leaves a cached statement ready for its next use, whatever happened: reset
// ends its read transaction, and cleared bindings make every parameter a later
// run leaves unbound NULL again.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;
  ~StatementReset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

 private:
  sqlite3_stmt* statement_;
};

// Walks the statements of one query text, preparing each only when the run
// reaches it and keeping it in the connection's cache.
class StatementWalk {
 public:
  StatementWalk(Connection& connection, std::string_view query)
      : connection_(connection), query_(query), prepared_(connection.statements().entry(query)) {}
  StatementWalk(const StatementWalk&) = delete;
  StatementWalk& operator=(const StatementWalk&) = delete;
  ~StatementWalk() {
    connection_.statements().add_statements(added_);
    connection_.statements().trim();
  }

  PreparedText& prepared() { return prepared_; }

  // The next statement, nullptr at the end of the text, or the prepare error.
  Result<sqlite3_stmt*> next() {
    for (;;) {
      if (index_ < prepared_.pieces.size()) {
        const auto& piece = prepared_.pieces[index_++];
        offset_ = piece.end;
        if (piece.statement)
          return piece.statement.get();
        continue;
      }
      if (prepared_.complete || offset_ >= query_.size()) {
        prepared_.complete = true;
        return static_cast<sqlite3_stmt*>(nullptr);
      }
      const std::string_view rest = query_.substr(offset_);
      if (rest.size() > static_cast<std::size_t>(INT_MAX)) {
        return errors::database(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG));
      }
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      const int result =
          sqlite3_prepare_v3(connection_.handle(), rest.data(), static_cast<int>(rest.size()),
                             SQLITE_PREPARE_PERSISTENT, &raw, &tail);
      StatementHandle statement{raw};
      if (result != SQLITE_OK)
        return connection_.last_error();
      const std::size_t end = offset_ + static_cast<std::size_t>(tail - rest.data());
      if (!statement && end == offset_) {
        prepared_.complete = true;
        return static_cast<sqlite3_stmt*>(nullptr);
      }
      // A piece of only blanks or comments has no statement; the walk moves past it.
      if (statement)
        ++added_;
      prepared_.pieces.push_back(PreparedText::Piece{std::move(statement), end});
    }
  }

 private:
  Connection& connection_;
  std::string_view query_;
  PreparedText& prepared_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
  std::size_t added_ = 0;
};

// Runs the whole text; `rows` receives the rows when given.
Result<ExecuteOutcome> run(Connection& connection, std::string_view query,
                           const std::vector<BoundValue>& arguments, RowWriter* rows) {
  sqlite3* db = connection.handle();
  ExecuteOutcome outcome;
  std::size_t next_anonymous = 0;
  bool ran_any = false;
  StatementWalk walk(connection, query);
  if (rows != nullptr)
    rows->reserve(walk.prepared().answer_bytes);
  for (;;) {
    sqlite3_stmt* statement = TRY(walk.next());
    if (statement == nullptr)
      break;

    StatementReset reset(statement);
    TRY(bind_parameters(statement, arguments, next_anonymous));
    const auto changes_before = sqlite3_total_changes64(db);
    int result;
    bool first_row = true;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
      if (rows == nullptr)
        continue;
      // The columns are read only once a step has succeeded: a step after a
      // schema change prepares the statement again, with the columns as they
      // are now.
      if (std::exchange(first_row, false))
        rows->start_statement(statement);
      rows->write_row(statement);
    }
    if (result != SQLITE_DONE)
      return errors::database(result, sqlite3_errmsg(db));
    // sqlite3_changes64 keeps the count of the last data-changing statement, so
    // a statement that changed nothing would report stale rows; the total
    // counter only moves when something changed. Rows changed by triggers are
    // not the statement's own and stay uncounted.
    if (sqlite3_total_changes64(db) != changes_before) {
      outcome.rows_affected += static_cast<std::uint64_t>(sqlite3_changes64(db));
    }
    ran_any = true;
  }
  if (rows != nullptr) {
    rows->finish();
    walk.prepared().answer_bytes = rows->size();
  }
  outcome.last_insert_id = ran_any ? sqlite3_last_insert_rowid(db) : 0;
  return outcome;
}

}  // namespace

Result<ExecuteOutcome> run_execute(Connection& connection, std::string_view query,
                                   const std::vector<BoundValue>& arguments) {
  return run(connection, query, arguments, nullptr);
}

Status run_select(Connection& connection, std::string_view query,
                  const std::vector<BoundValue>& arguments, std::string& out) {
  RowWriter rows(out);
  TRY(run(connection, query, arguments, &rows));
  return ok_status();
}

}  // namespace tovira::sql_store
