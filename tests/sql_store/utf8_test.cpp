#include "sql_store/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovira::sql_store {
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

}  // namespace
}  // namespace tovira::sql_store
