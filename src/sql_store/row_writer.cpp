/*
 * Serialises SQLite result rows into a caller's string through a fixed 128 KiB scratch buffer.
 * start_statement fixes the member list for each statement, write_row emits one object per row
 * through write_value, and finish closes the array and flushes. Every write first asks room() for
 * space, writes at the returned pointer, then records the new end with advance_to. room flushes to
 * the answer when a request does not fit, so a single request must not exceed kScratchSize.
 */
#include "sql_store/row_writer.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "support/json_text.hpp"
#include "support/json_writer.hpp"
#include "support/utf8.hpp"

namespace tovira::sql_store {

void RowWriter::start_statement(sqlite3_stmt* statement) {
  members_.clear();
  const int count = sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    const char* raw = sqlite3_column_name(statement, column);
    const std::string_view name = raw == nullptr ? std::string_view{} : std::string_view{raw};
    bool repeated = false;
    for (auto& member : members_) {
      // A repeated name moves the existing member to the later column but keeps its place, so
      // columns a, b, a give {"a":<third>,"b":<second>}.
      if (member.name == name) {
        member.column = column;
        repeated = true;
        break;
      }
    }
    if (repeated)
      continue;
    // Only the first member's prefix lacks the leading comma, and a column with a null name gets
    // the empty member name.
    Member member{std::string{name}, members_.empty() ? "" : ",", column};
    member.prefix.append(json_string(name)).push_back(':');
    members_.push_back(std::move(member));
  }
}

RowWriter::RowWriter(std::string& out)
    : out_(out), scratch_(std::make_unique_for_overwrite<char[]>(kScratchSize)) {
  // The opening bracket goes in at construction, so an empty result still reads [] after finish().
  scratch_[used_++] = '[';
}

void RowWriter::flush() {
  out_.append(scratch_.get(), used_);
  used_ = 0;
}

void RowWriter::finish() {
  *room(1) = ']';
  ++used_;
  flush();
}

void RowWriter::put(std::string_view bytes) {
  // Anything over half the buffer bypasses it, since room() cannot take more than kScratchSize;
  // smaller pieces are copied in.
  if (bytes.size() > kScratchSize / 2) {
    flush();
    out_.append(bytes);
    return;
  }
  char* out = room(bytes.size());
  std::memcpy(out, bytes.data(), bytes.size());
  advance_to(out + bytes.size());
}

void RowWriter::write_row(sqlite3_stmt* statement) {
  char* out = room(2);
  // wrote_row_ is never reset, so the rows of every statement of the text join the same array.
  if (wrote_row_)
    *out++ = ',';
  wrote_row_ = true;
  *out++ = '{';
  advance_to(out);
  for (const auto& member : members_) {
    put(member.prefix);
    // Read through the value object: one call into SQLite per column instead
    // of one per accessor. The connection is used by this thread alone.
    write_value(sqlite3_column_value(statement, member.column));
  }
  out = room(1);
  *out++ = '}';
  advance_to(out);
}

void RowWriter::write_text(std::string_view text) {
  if (!is_valid_utf8(text)) {
    advance_to(static_cast<char*>(std::memcpy(room(4), "null", 4)) + 4);
    return;
  }
  // 16 KiB slices keep each room() request at 16384 × 6 = 98304 bytes, within the 128 KiB scratch
  // buffer.
  constexpr std::size_t kSlice = 16 * 1024;
  char* out = room(1);
  *out++ = '"';
  advance_to(out);
  while (!text.empty()) {
    const std::string_view slice = text.substr(0, kSlice);
    advance_to(
        json_chars::write_escaped(room(slice.size() * json_chars::kMaxEscapedPerByte), slice));
    text.remove_prefix(slice.size());
  }
  out = room(1);
  *out++ = '"';
  advance_to(out);
}

void RowWriter::write_blob(const unsigned char* bytes, std::size_t size) {
  constexpr std::size_t kSlice = 16 * 1024;
  char* out = room(1);
  *out++ = '[';
  advance_to(out);
  for (std::size_t start = 0; start < size; start += kSlice) {
    const std::size_t length = std::min(size - start, kSlice);
    out = room(1 + length * json_chars::kMaxByteListPerByte);
    // A comma joins the slices, so the blob stays one flat list of bytes.
    if (start > 0)
      *out++ = ',';
    advance_to(json_chars::write_byte_list(out, {bytes + start, length}));
  }
  out = room(1);
  *out++ = ']';
  advance_to(out);
}

void RowWriter::write_value(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      advance_to(
          json_chars::write_integer(room(json_chars::kMaxNumberText), sqlite3_value_int64(value)));
      return;
    case SQLITE_FLOAT:
      advance_to(
          json_chars::write_double(room(json_chars::kMaxNumberText), sqlite3_value_double(value)));
      return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      write_text(text == nullptr ? std::string_view{} : std::string_view{text, size});
      return;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
      write_blob(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      return;
    }
    // SQLITE_NULL and any other type code write null.
    default:
      advance_to(static_cast<char*>(std::memcpy(room(4), "null", 4)) + 4);
      return;
  }
}

}  // namespace tovira::sql_store
