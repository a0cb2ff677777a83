#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace tovira::sql_store {

// Writes result rows as one JSON array of objects straight into answer text:
// the store's hottest path, so it buffers on its own and shares only the
// scalar text of support/json_writer.hpp. One member per column name, in
// column order; a name used by several columns keeps the position of the first
// and the value of the last. Values follow their storage class: NULL null,
// INTEGER exact, REAL shortest round-trip (infinity null), TEXT a string (null
// when not UTF-8), BLOB an array of bytes.
class RowWriter {
 public:
  explicit RowWriter(std::string& out);

  // Reads the column names of a statement that has just stepped to its first
  // row; before that step they may still be those of an outdated schema.
  void start_statement(sqlite3_stmt* statement);
  // Appends the statement's current row, preceded by a comma after the first.
  void write_row(sqlite3_stmt* statement);
  // Reserves room in the text for about `size` bytes of rows.
  void reserve(std::size_t size) { out_.reserve(out_.size() + size + size / 16); }
  // Bytes of text so far, after finish().
  std::size_t size() const { return out_.size(); }
  // Closes the array and appends what is still buffered. Call after the last
  // row, before anything else is appended to the text.
  void finish();

 private:
  struct Member {
    std::string name;
    std::string prefix;  // `"name":`, with a leading comma after the first member
    int column;          // the last column carrying this name
  };

  void write_value(sqlite3_value* value);
  void write_text(std::string_view text);
  void write_blob(const unsigned char* bytes, std::size_t size);
  // Room for `size` more bytes (at most kScratchSize) in the scratch buffer,
  // which is appended to the answer whenever it fills: small writes stay in
  // cache and the answer grows only by whole buffers.
  char* room(std::size_t size) {
    if (used_ + size > kScratchSize)
      flush();
    return scratch_.get() + used_;
  }
  // Copies bytes of any length, such as a column's member prefix.
  void put(std::string_view bytes);
  void advance_to(const char* end) { used_ = static_cast<std::size_t>(end - scratch_.get()); }
  void flush();

  static constexpr std::size_t kScratchSize = 128 * 1024;

  std::string& out_;
  std::unique_ptr<char[]> scratch_;
  std::size_t used_ = 0;
  std::vector<Member> members_;
  bool wrote_row_ = false;
};

}  // namespace tovira::sql_store
