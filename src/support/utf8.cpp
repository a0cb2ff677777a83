/*
 * Checks and trims UTF-8 text without allocating. is_valid_utf8 walks the bytes once. It skips
 * runs of eight ASCII bytes at a time, and for each multibyte sequence it checks the lead byte and
 * narrows the range allowed for the second byte, which rules out overlong forms, surrogates and
 * values above U+10FFFF. Trimming uses decode_first and decode_last, which decode one code point
 * from the front or the back and report length 0 for ill-formed bytes, so each side stops at the
 * first character that is not white space or is not well formed.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tovira {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) {
  // Continuation bytes have the top two bits 10, so masking with 0xC0 leaves 0x80 only for them.
  return (byte & 0xC0) == 0x80;
}

// Decodes the code point that starts at `text[0]`; the length is 0 when the
// bytes there are not well-formed UTF-8.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode_first(std::string_view text) {
  if (text.empty())
    return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // ASCII is its own code point and needs no range check.
  if (lead < 0x80)
    return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is ill-formed, not shortened.
  if (text.size() < length)
    return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte))
      return {};
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte & 0x3F);
  }
  // A value below the minimum for its length is an overlong form, e.g. C0 80 decodes to 0, which
  // needs only one byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {};
  return {value, length};
}

// The code point that ends `text`, found by stepping back over continuation bytes.
Decoded decode_last(std::string_view text) {
  // Four is the longest sequence, so the lead byte must lie within the last four bytes.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (is_continuation(byte))
      continue;
    const Decoded decoded = decode_first(text.substr(text.size() - back));
    // The sequence must end exactly at the end of the text: for C3 A9 80 the lead is three bytes
    // back but decodes to length 2, so the trailing 80 is treated as ill-formed and nothing is
    // trimmed.
    return decoded.length == back ? decoded : Decoded{};
  }
  return {};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Most text is ASCII: check eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      // A zero result means no byte in the block has its high bit set, so all eight are ASCII.
      if ((block & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 can only start overlong two-byte forms; they, bare continuation bytes and F5 to FF
    // all fall through to the rejecting branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;  // overlong
      if (lead == 0xED)
        high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;  // overlong
      if (lead == 0xF4)
        high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (end - p < length)
      return false;
    // Only the second byte has a narrowed range; for most leads it stays 80 to BF, and it is this
    // check that catches E0, ED, F0 and F4 edge cases.
    if (p[1] < low || p[1] > high)
      return false;
    for (int i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return false;
    }
    p += length;
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // The text is decoded again after each removal, so a run such as U+3000 followed by a space is
  // trimmed a character at a time until a non-space or an ill-formed sequence stops it.
  for (Decoded d = decode_first(text); d.length != 0 && is_white_space(d.code_point);
       d = decode_first(text)) {
    text.remove_prefix(d.length);
  }
  for (Decoded d = decode_last(text); d.length != 0 && is_white_space(d.code_point);
       d = decode_last(text)) {
    text.remove_suffix(d.length);
  }
  return text;
}

}  // namespace tovira
