#include "sql_store/row_writer.hpp"

#include <sqlite3.h>

#include <string_view>

#include "sql_store/json_writer.hpp"
#include "sql_store/utf8.hpp"

namespace tovira::sql_store {

namespace {

// "0," ... "255," so a BLOB costs one append per byte.
struct ByteTexts {
  char text[256][4];
  unsigned char length[256];
  ByteTexts() {
    for (int b = 0; b < 256; ++b) {
      int n = 0;
      if (b >= 100)
        text[b][n++] = static_cast<char>('0' + b / 100);
      if (b >= 10)
        text[b][n++] = static_cast<char>('0' + b / 10 % 10);
      text[b][n++] = static_cast<char>('0' + b % 10);
      text[b][n++] = ',';
      length[b] = static_cast<unsigned char>(n);
    }
  }
};

const ByteTexts& byte_texts() {
  static const ByteTexts texts;
  return texts;
}

}  // namespace

void RowWriter::start_statement(sqlite3_stmt* statement) {
  members_.clear();
  const int count = sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    const char* raw = sqlite3_column_name(statement, column);
    const std::string_view name = raw == nullptr ? std::string_view{} : std::string_view{raw};
    bool repeated = false;
    for (auto& member : members_) {
      if (member.name == name) {
        member.column = column;
        repeated = true;
        break;
      }
    }
    if (repeated)
      continue;
    Member member{std::string{name}, members_.empty() ? "" : ",", column};
    json_writer::append_string(member.prefix, name);
    member.prefix.push_back(':');
    members_.push_back(std::move(member));
  }
}

void RowWriter::write_row(sqlite3_stmt* statement) {
  if (wrote_row_)
    out_.push_back(',');
  wrote_row_ = true;
  out_.push_back('{');
  for (const auto& member : members_) {
    out_ += member.prefix;
    write_value(statement, member.column);
  }
  out_.push_back('}');
}

void RowWriter::write_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      json_writer::append_integer(out_, sqlite3_column_int64(statement, column));
      return;
    case SQLITE_FLOAT:
      json_writer::append_double(out_, sqlite3_column_double(statement, column));
      return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const std::string_view view{
          text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
      if (text == nullptr || !is_valid_utf8(view)) {
        out_ += "null";
      } else {
        json_writer::append_string(out_, view);
      }
      return;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      out_.push_back('[');
      const ByteTexts& texts = byte_texts();
      for (int i = 0; i < size; ++i)
        out_.append(texts.text[bytes[i]], texts.length[bytes[i]]);
      if (size > 0)
        out_.pop_back();  // the last comma
      out_.push_back(']');
      return;
    }
    default:
      out_ += "null";
      return;
  }
}

}  // namespace tovira::sql_store
