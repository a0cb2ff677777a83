/*
 * Checks that bytes are well-formed UTF-8, skipping ASCII eight bytes at a time and otherwise
 * validating one sequence per step from its lead byte.
 */
#include "sql_store/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tovira::sql_store {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Most text is ASCII: check eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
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
    // These are the allowed bounds of the second byte; some lead bytes narrow them to reject
    // overlong forms, surrogates and values above U+10FFFF, e.g. E0 80 80 fails since 0x80 < 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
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
    // A sequence cut off by the end of the input is invalid.
    if (end - p < length)
      return false;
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

}  // namespace tovira::sql_store
