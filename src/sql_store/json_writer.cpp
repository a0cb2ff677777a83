#include "sql_store/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace tovira::sql_store::json_writer {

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

char* write_byte(char* out, unsigned char c) {
  if (c >= 0x20 && c != '"' && c != '\\') {
    *out++ = static_cast<char>(c);
    return out;
  }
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

// Room is taken in slices so a huge string never asks for six times its size.
constexpr std::size_t kSlice = 16 * 1024;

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

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    const std::string_view slice = text.substr(0, kSlice);
    const std::size_t start = out.size();
    out.resize(start + slice.size() * kMaxEscapedPerByte);
    out.resize(static_cast<std::size_t>(write_escaped(out.data() + start, slice) - out.data()));
    text.remove_prefix(slice.size());
  }
  out.push_back('"');
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[kMaxNumberText];
  out.append(buffer, write_integer(buffer, value));
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[kMaxNumberText];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void append_double(std::string& out, double value) {
  char buffer[kMaxNumberText];
  out.append(buffer, write_double(buffer, value));
}

namespace {

// Writes a value that holds no other values; false for arrays and objects.
bool append_scalar(std::string& out, const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:
      out += "null";
      return true;
    case Kind::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case Kind::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return true;
    case Kind::number_unsigned:
      append_unsigned(out, value.get<std::uint64_t>());
      return true;
    case Kind::number_float:
      append_double(out, value.get<double>());
      return true;
    case Kind::string:
      append_string(out, value.get_ref<const std::string&>());
      return true;
    case Kind::array:
    case Kind::object:
      return false;
  }
  return false;
}

// An array or object being written and the next of its elements.
struct Open {
  const nlohmann::json* container;
  nlohmann::json::const_iterator next;
};

}  // namespace

// Walks with a stack of its own rather than recursing: a value nested
// hundreds of thousands deep must not overflow the thread's stack.
void append_compact(std::string& out, const nlohmann::json& value) {
  if (append_scalar(out, value))
    return;
  std::vector<Open> open;
  out.push_back(value.is_object() ? '{' : '[');
  open.push_back(Open{&value, value.cbegin()});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out.push_back(top.container->is_object() ? '}' : ']');
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin())
      out.push_back(',');
    if (top.container->is_object()) {
      append_string(out, top.next.key());
      out.push_back(':');
    }
    const nlohmann::json& element = *top.next;
    ++top.next;
    if (append_scalar(out, element))
      continue;
    out.push_back(element.is_object() ? '{' : '[');
    // `top` may dangle after this push; it is not used again.
    open.push_back(Open{&element, element.cbegin()});
  }
}

}  // namespace tovira::sql_store::json_writer
