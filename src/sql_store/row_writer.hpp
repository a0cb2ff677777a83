#pragma once

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace tovira::sql_store {

// Writes result rows as JSON objects straight into answer text. One member
// per column name, in column order; a name used by several columns keeps the
// position of the first and the value of the last. Values follow their
// storage class: NULL null, INTEGER exact, REAL shortest round-trip (infinity
// null), TEXT a string (null when not UTF-8), BLOB an array of bytes.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}

  // Reads the column names of a statement about to produce rows.
  void start_statement(sqlite3_stmt* statement);
  // Appends the statement's current row, preceded by a comma after the first.
  void write_row(sqlite3_stmt* statement);

 private:
  struct Member {
    std::string name;
    std::string prefix;  // `"name":`, with a leading comma after the first member
    int column;          // the last column carrying this name
  };

  void write_value(sqlite3_stmt* statement, int column);

  std::string& out_;
  std::vector<Member> members_;
  bool wrote_row_ = false;
};

}  // namespace tovira::sql_store
