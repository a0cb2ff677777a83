#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovira {
namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::string long_ascii(100, 'a');
  for (const Case& c : {
           Case{"", true},
           Case{long_ascii, true},
           Case{long_ascii + "\xC3\xA9" + long_ascii, true},
           Case{"\xC3\xA9", true},              // U+00E9
           Case{"\xE2\x82\xAC", true},          // U+20AC
           Case{"\xF0\x9F\x8D\x95", true},      // U+1F355
           Case{"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
           Case{std::string("a\0b", 3), true},  // NUL is a character
           Case{"\xFF", false},
           Case{"\x80", false},                   // continuation without lead
           Case{"\xC3", false},                   // truncated
           Case{long_ascii + "\xE2\x82", false},  // truncated after a fast run
           Case{"\xC0\xAF", false},               // overlong
           Case{"\xE0\x80\xAF", false},           // overlong
           Case{"\xF0\x80\x80\xAF", false},       // overlong
           Case{"\xED\xA0\x80", false},           // surrogate
           Case{"\xF4\x90\x80\x80", false},       // above U+10FFFF
           Case{"\xF5\x80\x80\x80", false},
           Case{"\xC3\x28", false},  // bad continuation
       }) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(TrimUnicodeWhiteSpace, TrimsBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  192.168.1.50\n", "192.168.1.50"},
      {"\t\v\f\r 1.2.3.4", "1.2.3.4"},
      {"\u00851.2.3.4\u00A0", "1.2.3.4"},
      {"\u1680\u2000\u200A1.2.3.4\u2028\u2029\u202F\u205F\u3000", "1.2.3.4"},
      {"1.2. 3.4", "1.2. 3.4"},            // inner white space stays
      {"\u200B1.2.3.4", "\u200B1.2.3.4"},  // zero-width space is not white space
      {"\u00A0", ""},
      {"", ""},
      {"\xC2 1.2.3.4 \xC2", "\xC2 1.2.3.4 \xC2"},  // broken UTF-8 at the ends stays
      {" \xE3\x80", "\xE3\x80"},                   // a cut-off U+3000 is not trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << "text: " << c.text;
  }
}

}  // namespace
}  // namespace tovira
