#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/json_text.hpp"

// Every answer, event message and hub body is written by this one writer:
// appended to a string as it goes, never built as a document tree and
// serialised afterwards.
namespace tovira {

// The text of JSON scalars, for writers that manage their own room (the SQL
// store's row writer): each writes at `out` and returns the end of what it
// wrote.
namespace json_chars {

inline constexpr std::size_t kMaxEscapedPerByte = 6;  // "\u001f" for one byte
inline constexpr std::size_t kMaxNumberText = 32;
inline constexpr std::size_t kMaxByteListPerByte = 4;  // "255,"

// The bytes of a string without its quotation marks: the quotation mark, the
// backslash and control characters escaped, every other byte copied (the
// caller has checked that `text` is UTF-8). Needs kMaxEscapedPerByte bytes of
// room per input byte.
char* write_escaped(char* out, std::string_view text);
// Integers exactly; a double as the shortest text that reads back to it, with
// a decimal point kept for an integral value ("5.0"), infinities and NaN as
// null. Each needs kMaxNumberText bytes of room.
char* write_integer(char* out, std::int64_t value);
char* write_unsigned(char* out, std::uint64_t value);
char* write_double(char* out, double value);
// The bytes' numbers joined by commas, without brackets. Needs
// kMaxByteListPerByte bytes of room per byte.
char* write_byte_list(char* out, std::span<const std::uint8_t> bytes);

}  // namespace json_chars

// Appends `text` as a JSON string literal. Bytes that are not UTF-8 become
// U+FFFD rather than making the text invalid JSON.
void append_json_string(std::string& out, std::string_view text);

// Compact JSON text written front to back. The caller writes a well-formed
// sequence (a key before each member's value, every container closed); the
// writer puts in the commas.
class JsonWriter {
 public:
  JsonWriter() = default;
  // Continues `head`, text that is not JSON itself (a reply's first line).
  explicit JsonWriter(std::string head) : text_(std::move(head)) {}
  // Continues a copy of `head` with room for `more` bytes: a head that
  // several texts share is written once.
  JsonWriter(const JsonWriter& head, std::size_t more) : comma_(head.comma_) {
    text_.reserve(head.text_.size() + more);
    text_ = head.text_;
  }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  // A member's name; its value is written next.
  JsonWriter& key(std::string_view name) {
    string(name);
    text_.push_back(':');
    comma_ = false;
    return *this;
  }

  JsonWriter& string(std::string_view text) {
    separate();
    append_json_string(text_, text);
    return *this;
  }
  JsonWriter& string_or_null(const std::optional<std::string>& text) {
    return text ? string(*text) : null();
  }
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) JsonWriter& number(Integer value) {
    char digits[json_chars::kMaxNumberText];
    const char* end = std::is_signed_v<Integer>
                          ? json_chars::write_integer(digits, static_cast<std::int64_t>(value))
                          : json_chars::write_unsigned(digits, static_cast<std::uint64_t>(value));
    return raw({digits, static_cast<std::size_t>(end - digits)});
  }
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value) { return raw(value ? "true" : "false"); }
  JsonWriter& null() { return raw("null"); }
  // `json` is one JSON value already written (an event's payload, a stored
  // ticket): copied as it is, never parsed again.
  JsonWriter& raw(std::string_view json) {
    separate();
    text_.append(json);
    return *this;
  }
  // An array of the bytes' numbers.
  JsonWriter& byte_array(std::span<const std::uint8_t> bytes);

  // Room for `more` bytes beyond what is written.
  void reserve(std::size_t more) { text_.reserve(text_.size() + more); }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  void separate() {
    if (comma_)
      text_.push_back(',');
    comma_ = true;
  }
  JsonWriter& open(char bracket) {
    separate();
    text_.push_back(bracket);
    comma_ = false;
    return *this;
  }
  JsonWriter& close(char bracket) {
    text_.push_back(bracket);
    comma_ = true;
    return *this;
  }

  std::string text_;
  // Whether the next value or key follows one in the same container.
  bool comma_ = false;
};

// The one JSON value that `write` writes into the writer it is given.
template <class Write>
JsonText write_json(Write&& write) {
  JsonWriter json;
  std::forward<Write>(write)(json);
  return JsonText{json.take()};
}

}  // namespace tovira
