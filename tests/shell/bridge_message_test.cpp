#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tovira::shell {
namespace {

TEST(ParseBridgeMessage, ReadsOriginCommandAndJsonArguments) {
  const auto call =
      parse_bridge_message("http://127.0.0.1:3000\nj:13:print_raw_lan{\"port\":9100}");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().frame_origin, "http://127.0.0.1:3000");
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
      {"null\nj:4:caf\xC3\xA9{}", "caf\xC3\xA9", "{}"},
      {"null\nj:3:a\xF0\x9F\x8D\x95[1]", "a\xF0\x9F\x8D\x95", "[1]"},
      {"null\nj:0:null", "", "null"},
      // Names may hold the separators themselves.
      {"null\nj:5:a:\nb{1", "a:\nb{", "1"},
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
  const std::string message = "http://127.0.0.1:3000\nj:4:ab" + std::string(1, '\0') + "c{}";
  const auto call = parse_bridge_message(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, std::string("ab\0c", 4));
}

TEST(ParseBridgeMessage, ReadsRawBytesOneCharacterPerByte) {
  // U+0000, U+001B, U+0080 and U+00FF as UTF-8.
  const std::string message =
      std::string("http://127.0.0.1:3000\nb:4:ping") + std::string("\0\x1B\xC2\x80\xC3\xBF", 6);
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
      {"no origin line", "http://x", "the IPC call was malformed"},
      {"unknown kind", "http://x\nx:1:a{}", "the IPC call was malformed"},
      {"no length", "http://x\nj::a{}", "the IPC call was malformed"},
      {"negative length", "http://x\nj:-1:a{}", "the IPC call was malformed"},
      {"name longer than the rest", "http://x\nj:9:ab", "the IPC call was malformed"},
      {"length splits a surrogate pair", "http://x\nj:1:\xF0\x9F\x8D\x95{}",
       "the IPC call was malformed"},
      {"byte above U+00FF", "http://x\nb:1:a\xC4\x80", "the IPC call was malformed"},
      {"cut byte sequence", "http://x\nb:1:a\xC3", "the IPC call was malformed"},
      {"JSON that does not parse", "http://x\nj:1:a{",
       "the IPC call's arguments were not valid JSON"},
      {"no JSON at all", "http://x\nj:1:a", "the IPC call's arguments were not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = parse_bridge_message(c.message);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error(), c.error);
  }
}

std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(ParseBridgeMessage, RefusesArgumentsNestedDeeperThanTheLimit) {
  const std::string deeper = "the IPC call's arguments nest deeper than 512 levels";
  const struct {
    const char* name;
    std::string data;
    const char* error;  // nullptr: parses
  } cases[] = {
      {"at the limit", nested(512), nullptr},
      {"objects and arrays count alike", nested(511, R"({"a":1})"), nullptr},
      {"brackets inside strings do not count", "[\"" + std::string(2000, '[') + "\"]", nullptr},
      {"an escaped quote does not end a string", R"(["\")" + std::string(2000, '{') + "\"]",
       nullptr},
      {"one past the limit", nested(513), deeper.c_str()},
      {"very deep", nested(200000), deeper.c_str()},
      {"deep and never closed", std::string(200000, '['), deeper.c_str()},
      {"deep after a closed string", "[\"]\"," + nested(600) + "]", deeper.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = parse_bridge_message("http://x\nj:1:a" + c.data);
    if (c.error == nullptr) {
      ASSERT_TRUE(call.ok()) << call.error();
      EXPECT_EQ(std::get<nlohmann::json>(call.value().payload), nlohmann::json::parse(c.data));
    } else {
      ASSERT_FALSE(call.ok());
      EXPECT_EQ(call.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tovira::shell
