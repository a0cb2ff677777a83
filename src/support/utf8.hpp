#pragma once

#include <string_view>

namespace tovira {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above
// U+10FFFF. NUL is a character like any other.
bool is_valid_utf8(std::string_view bytes);

// `text` without leading and trailing characters of Unicode's White_Space
// property. Bytes that are not well-formed UTF-8 are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace tovira
