#include "hub/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovira::hub {
namespace {

TEST(Utf8Test, AcceptsWellFormedTextOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x95", true},
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xFF", false},                 // never a UTF-8 byte
      {"\xC3", false},                 // cut short
      {"\xE2\x82", false},             // cut short
      {"\xC3(", false},                // bad continuation
      {"\xC0\xAF", false},             // overlong "/"
      {"\xE0\x80\xAF", false},         // overlong "/"
      {"\xED\xA0\x80", false},         // surrogate U+D800
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\x80", false},                 // lone continuation
      {std::string("a\0b", 3), true},  // NUL is a code point
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(is_valid_utf8(text), valid);
  }
}

}  // namespace
}  // namespace tovira::hub
