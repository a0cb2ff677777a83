#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// Appends JSON text straight to a string: answers are written as text, not
// built as a document tree and serialised afterwards.
namespace tovira::sql_store::json_writer {

// A JSON string: the quotation mark, the backslash and control characters are
// escaped; every other byte is copied unchanged.
void append_string(std::string& out, std::string_view text);
void append_integer(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);
// The shortest text that reads back to the same double; an integral value
// keeps a decimal point ("5.0"). Infinities and NaN become null.
void append_double(std::string& out, double value);
// Writers for callers that manage their own room: each writes at `out` and
// returns the end of what it wrote.
inline constexpr std::size_t kMaxEscapedPerByte = 6;  // "\u001f" for one byte
inline constexpr std::size_t kMaxNumberText = 32;
// The escaped bytes of a string, without the quotation marks; needs
// kMaxEscapedPerByte bytes of room per input byte.
char* write_escaped(char* out, std::string_view text);
// As append_double / append_integer; need kMaxNumberText bytes of room.
char* write_double(char* out, double value);
char* write_integer(char* out, std::int64_t value);

// Compact text of any JSON value: no whitespace, object members in the
// order the value holds them.
void append_compact(std::string& out, const nlohmann::json& value);

}  // namespace tovira::sql_store::json_writer
