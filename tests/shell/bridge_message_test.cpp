#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tovira::shell {
namespace {

TEST(ParseBridgeMessage, ReadsFrameCommandAndJsonArguments) {
  const auto call =
      parse_bridge_message("1http://127.0.0.1:3000/kds?a=1\nj:13:print_raw_lan{\"port\":9100}");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_TRUE(call.value().top_level);
  EXPECT_EQ(call.value().frame_url, "http://127.0.0.1:3000/kds?a=1");
  EXPECT_EQ(call.value().command, "print_raw_lan");
  EXPECT_EQ(std::get<nlohmann::json>(call.value().payload), nlohmann::json({{"port", 9100}}));
}

TEST(ParseBridgeMessage, NameLengthCountsUtf16UnitsLikeThePage) {
  const struct {
    const char* message;
    const char* command;
    const char* data;
  } cases[] = {
      // "é" is one unit, two bytes; the emoji is two units, four bytes.
      {"0about:blank\nj:4:caf\xC3\xA9{}", "caf\xC3\xA9", "{}"},
      {"0about:blank\nj:3:a\xF0\x9F\x8D\x95[1]", "a\xF0\x9F\x8D\x95", "[1]"},
      {"0about:blank\nj:0:null", "", "null"},
      // Names may hold the separators themselves.
      {"0about:blank\nj:5:a:\nb{1", "a:\nb{", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto call = parse_bridge_message(c.message);
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call.value().command, c.command);
    EXPECT_EQ(std::get<nlohmann::json>(call.value().payload), nlohmann::json::parse(c.data));
  }
}

TEST(ParseBridgeMessage, NulInsideTheNameIsKept) {
  const std::string message = "1http://127.0.0.1:3000/\nj:4:ab" + std::string(1, '\0') + "c{}";
  const auto call = parse_bridge_message(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, std::string("ab\0c", 4));
}

TEST(ParseBridgeMessage, ReadsRawBytesOneCharacterPerByte) {
  // U+0000, U+001B, U+0080 and U+00FF as UTF-8.
  const std::string message =
      std::string("1http://127.0.0.1:3000/\nb:4:ping") + std::string("\0\x1B\xC2\x80\xC3\xBF", 6);
  const auto call = parse_bridge_message(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(std::get<commands::RawBytes>(call.value().payload),
            (commands::RawBytes{0x00, 0x1B, 0x80, 0xFF}));
}

TEST(ParseBridgeMessage, RefusesOtherShapes) {
  const struct {
    const char* name;
    std::string message;
    const char* error;
  } cases[] = {
      {"empty", "", "the IPC call was malformed"},
      {"no frame line", "1http://x/", "the IPC call was malformed"},
      {"bad top flag", "2http://x/\nj:1:a{}", "the IPC call was malformed"},
      {"unknown kind", "1http://x/\nx:1:a{}", "the IPC call was malformed"},
      {"no length", "1http://x/\nj::a{}", "the IPC call was malformed"},
      {"negative length", "1http://x/\nj:-1:a{}", "the IPC call was malformed"},
      {"name longer than the rest", "1http://x/\nj:9:ab", "the IPC call was malformed"},
      {"length splits a surrogate pair", "1http://x/\nj:1:\xF0\x9F\x8D\x95{}",
       "the IPC call was malformed"},
      {"byte above U+00FF", "1http://x/\nb:1:a\xC4\x80", "the IPC call was malformed"},
      {"cut byte sequence", "1http://x/\nb:1:a\xC3", "the IPC call was malformed"},
      {"JSON that does not parse", "1http://x/\nj:1:a{",
       "the IPC call's arguments were not valid JSON"},
      {"no JSON at all", "1http://x/\nj:1:a", "the IPC call's arguments were not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = parse_bridge_message(c.message);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error(), c.error);
  }
}

}  // namespace
}  // namespace tovira::shell
