#include "support/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "support/utf8.hpp"

namespace tovira {

namespace json_chars {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes is below `limit` (limit <= 128).
constexpr bool has_byte_below(std::uint64_t word, std::uint64_t limit) {
  return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}

// True when one of the eight bytes must be escaped. May say so for a word that
// needs nothing (the byte-wise path then copies it), never the other way round.
constexpr bool word_needs_escape(std::uint64_t word) {
  return has_byte_below(word, 0x20) || has_byte_below(word ^ (kOnes * '"'), 1) ||
         has_byte_below(word ^ (kOnes * '\\'), 1);
}

// The escape of a byte that needs one.
char* write_escape(char* out, unsigned char c) {
  *out++ = '\\';
  switch (c) {
    case '"':
    case '\\':
      *out++ = static_cast<char>(c);
      return out;
    case '\b':
      *out++ = 'b';
      return out;
    case '\f':
      *out++ = 'f';
      return out;
    case '\n':
      *out++ = 'n';
      return out;
    case '\r':
      *out++ = 'r';
      return out;
    case '\t':
      *out++ = 't';
      return out;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      std::memcpy(out, escaped, sizeof escaped);
      return out + sizeof escaped;
    }
  }
}

inline char* write_byte(char* out, unsigned char c) {
  if (c >= 0x20 && c != '"' && c != '\\') {
    *out++ = static_cast<char>(c);
    return out;
  }
  return write_escape(out, c);
}

// "0," ... "255,", padded to four bytes, so each byte of a list is one copy.
struct ByteTexts {
  char text[256][kMaxByteListPerByte] = {};
  unsigned char length[256] = {};
  constexpr ByteTexts() {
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

constexpr ByteTexts kByteTexts;

}  // namespace

char* write_escaped(char* out, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word_needs_escape(word)) {
      for (int i = 0; i < 8; ++i)
        out = write_byte(out, static_cast<unsigned char>(p[i]));
    } else {
      std::memcpy(out, p, 8);
      out += 8;
    }
    p += 8;
    left -= 8;
  }
  for (; left > 0; --left)
    out = write_byte(out, static_cast<unsigned char>(*p++));
  return out;
}

char* write_integer(char* out, std::int64_t value) {
  return std::to_chars(out, out + kMaxNumberText, value).ptr;
}

char* write_unsigned(char* out, std::uint64_t value) {
  return std::to_chars(out, out + kMaxNumberText, value).ptr;
}

char* write_double(char* out, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  char* end = std::to_chars(out, out + kMaxNumberText, value).ptr;
  // "5" would read back as an integer; "1e+21" is already a float in JSON.
  for (const char* p = out; p != end; ++p) {
    if (*p == '.' || *p == 'e')
      return end;
  }
  end[0] = '.';
  end[1] = '0';
  return end + 2;
}

char* write_byte_list(char* out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    std::memcpy(out, kByteTexts.text[byte], kMaxByteListPerByte);
    out += kByteTexts.length[byte];
  }
  // Without the last comma.
  return bytes.empty() ? out : out - 1;
}

}  // namespace json_chars

namespace {

// Room is taken in slices so a huge string never asks for six times its size.
constexpr std::size_t kSlice = 16 * 1024;
// Strings up to this length (member names, labels, most values) are escaped
// on the stack: growing the text and shrinking it again would cost more.
constexpr std::size_t kShort = 64;

// `text` with its quotation marks, written in one pass when it is all ASCII
// (which needs no check for UTF-8); nullptr at the first byte that is not.
char* write_ascii_string(char* out, std::string_view text) {
  *out++ = '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80)
      return nullptr;
    if (byte < 0x20 || byte == '"' || byte == '\\')
      out = json_chars::write_escape(out, byte);
    else
      *out++ = c;
  }
  *out++ = '"';
  return out;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  char escaped[kShort * json_chars::kMaxEscapedPerByte + 2];
  if (text.size() <= kShort) {
    if (char* end = write_ascii_string(escaped, text)) {
      out.append(escaped, end);
      return;
    }
  }
  if (!is_valid_utf8(text)) {
    // Rare: text from outside that is not UTF-8. The JSON library's
    // replacement gives the same U+FFFD as everywhere else.
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  if (text.size() <= kShort) {
    escaped[0] = '"';
    char* end = json_chars::write_escaped(escaped + 1, text);
    *end++ = '"';
    out.append(escaped, end);
    return;
  }
  out.push_back('"');
  while (!text.empty()) {
    const std::string_view slice = text.substr(0, kSlice);
    const std::size_t start = out.size();
    out.resize(start + slice.size() * json_chars::kMaxEscapedPerByte);
    out.resize(static_cast<std::size_t>(json_chars::write_escaped(out.data() + start, slice) -
                                        out.data()));
    text.remove_prefix(slice.size());
  }
  out.push_back('"');
}

JsonWriter& JsonWriter::number(double value) {
  char digits[json_chars::kMaxNumberText];
  const char* end = json_chars::write_double(digits, value);
  return raw({digits, static_cast<std::size_t>(end - digits)});
}

JsonWriter& JsonWriter::byte_array(std::span<const std::uint8_t> bytes) {
  separate();
  const std::size_t start = text_.size();
  text_.resize(start + 2 + bytes.size() * json_chars::kMaxByteListPerByte);
  char* out = text_.data() + start;
  *out++ = '[';
  out = json_chars::write_byte_list(out, bytes);
  *out++ = ']';
  text_.resize(static_cast<std::size_t>(out - text_.data()));
  return *this;
}

}  // namespace tovira
