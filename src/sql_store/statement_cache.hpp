#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql_store/sqlite_handles.hpp"

namespace tovira::sql_store {

// The statements prepared from one query text, in order. A text is prepared
// one statement at a time as it runs (a later statement may name a table an
// earlier one creates), so an entry can hold only a prefix of the text.
struct PreparedText {
  struct Piece {
    StatementHandle statement;  // null for a stretch of only comments or blanks
    std::size_t end = 0;        // offset in the text just past this piece
  };
  std::vector<Piece> pieces;
  bool complete = false;  // every statement of the text is in `pieces`
  // Length of the last select answer for this text: reserving it up front
  // spares a large answer its growth copies and page faults.
  std::size_t answer_bytes = 0;
};

// Prepared statements of one connection, keyed by query text, least recently
// used first out once more than `capacity` statements are held.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

  // The entry for `text`, created empty when missing; it becomes the most
  // recently used. Valid until the next call of trim().
  PreparedText& entry(std::string_view text);
  // Records that `count` more statements were prepared into an entry.
  void add_statements(std::size_t count) { statements_ += count; }
  // Drops least recently used entries until at most `capacity` statements (and
  // entries) are held.
  void trim();

  std::size_t statement_count() const { return statements_; }

 private:
  struct Node {
    std::string text;
    PreparedText prepared;
  };

  std::size_t capacity_;
  std::size_t statements_ = 0;
  std::list<Node> order_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Node>::iterator> index_;
};

}  // namespace tovira::sql_store
