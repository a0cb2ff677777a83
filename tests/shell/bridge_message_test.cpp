/*
 * These tests cover the shell's parsing of bridge messages. parse_bridge_message reads a kind
 * letter on the first line. A 'c' message has an origin line, a document line, and then calls,
 * each prefixed by its length in UTF-16 units and a colon. A 'w' message lists claimed tickets as
 * 64-bit numbers separated by single spaces. An 'e' message carries an origin and a document, and
 * a 'g' message carries a document. The calls come back as string_views into the message.
 * split_call_number takes the decimal number before a call's first colon. parse_bridge_call reads
 * a JSON or raw-byte kind, a name measured in UTF-16 units, and the arguments, whose JSON nesting
 * is capped at 512 levels.
 */
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

TEST(ParseBridgeMessage, SplitsATurnOfCallsByTheirUtf16Lengths) {
  // "é" is one unit and two bytes; the emoji two units and four bytes.
  const std::string first = "1:j:4:caf\xC3\xA9{}";
  // first is nine ASCII characters, é and two braces: 12 UTF-16 units but 13 bytes, hence its 12:
  // prefix. second is seven ASCII characters plus the emoji's two units, 9 in all. third is 7.
  const std::string second = "2:b:1:a\xF0\x9F\x8D\x95";
  const std::string third = "3:j:1:b";
  // The views point into the message, which must outlive them.
  const std::string message =
      "c\nhttp://127.0.0.1:3000\n0f3a\n12:" + first + "9:" + second + "7:" + third;
  const auto parsed = parse_bridge_message(message);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, BridgeMessage::Kind::kCalls);
  EXPECT_EQ(parsed->origin, "http://127.0.0.1:3000");
  EXPECT_EQ(parsed->document, "0f3a");
  // Each returned view still starts with its own call number, which split_call_number reads later.
  EXPECT_EQ(parsed->calls, (std::vector<std::string_view>{first, second, third}));

  // An origin of "null" is accepted, and a document line followed by nothing yields zero calls.
  const auto none = parse_bridge_message("c\nnull\nd\n");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->origin, "null");
  EXPECT_TRUE(none->calls.empty());
}

TEST(ParseBridgeMessage, ReadsClaimedTickets) {
  // The largest 64-bit value is accepted as a ticket.
  const auto parsed = parse_bridge_message("w\n7 18446744073709551615 9");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, BridgeMessage::Kind::kClaim);
  EXPECT_EQ(parsed->tickets, (std::vector<std::uint64_t>{7, 18446744073709551615u, 9}));
}

TEST(ParseBridgeMessage, ReadsADocumentsWaitAndItsGoing) {
  const auto wait = parse_bridge_message("e\nhttps://workstation.tovira.app\n9b1c");
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->kind, BridgeMessage::Kind::kWait);
  EXPECT_EQ(wait->origin, "https://workstation.tovira.app");
  EXPECT_EQ(wait->document, "9b1c");

  // A going message carries only the document token and no origin.
  const auto gone = parse_bridge_message("g\n9b1c");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, BridgeMessage::Kind::kGone);
  EXPECT_EQ(gone->document, "9b1c");
}

// Document tokens must be non-empty, hold no line break or punctuation, and fit kMaxDocumentToken.
// Claims need single spaces between unsigned decimal numbers that fit 64 bits. A call length must
// be present, be followed by a colon, fit within the rest, and not end inside a surrogate pair.
TEST(ParseBridgeMessage, RefusesOtherShapes) {
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"empty", ""},
      {"unknown kind", "x\n1"},
      {"calls without an origin line", "c\nhttp://x"},
      {"calls without a document line", "c\nnull\n5:abcde"},
      {"calls of an empty document", "c\nnull\n\n"},
      {"call longer than the rest", "c\nnull\nd\n5:abc"},
      {"call without a length", "c\nnull\nd\n:abc"},
      {"length without a colon", "c\nnull\nd\n3abc"},
      {"length splits a surrogate pair", "c\nnull\nd\n1:\xF0\x9F\x8D\x95"},
      {"wait without a document", "e\nnull"},
      {"wait of an empty document", "e\nnull\n"},
      {"document with a line break", "e\nnull\nab\ncd"},
      {"document with punctuation", "g\nab:cd"},
      {"document too long", "g\n" + std::string(kMaxDocumentToken + 1, 'a')},
      {"going of nothing", "g\n"},
      {"claim of nothing", "w\n"},
      {"two spaces", "w\n7  8"},
      {"trailing space", "w\n7 "},
      {"negative ticket", "w\n-1"},
      {"ticket with a letter", "w\n7x"},
      {"ticket beyond 64 bits", "w\n18446744073709551616"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_bridge_message(c.message));
  }
}

TEST(SplitCallNumber, TakesTheDigitsBeforeTheFirstColon) {
  // The number ends at the first colon, and the rest, colons included, is the body.
  const auto numbered = split_call_number("42:j:1:a{}");
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->number, 42u);
  EXPECT_EQ(numbered->body, "j:1:a{}");

  // The largest 64-bit number is accepted even when the body after it is empty.
  const auto largest = split_call_number("18446744073709551615:");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->number, 18446744073709551615u);
  EXPECT_EQ(largest->body, "");

  // Refused: empty text, no colon, no digits, a sign, a letter among the digits, a leading space,
  // and one past the 64-bit maximum.
  for (const char* text :
       {"", "12", ":j:1:a{}", "-1:j", "+1:j", "1a:j", " 1:j", "18446744073709551616:j"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(split_call_number(text));
  }
}

TEST(ParseBridgeCall, ReadsCommandAndJsonArguments) {
  // print_raw_lan is 13 units long, so the JSON arguments start right after the name.
  const auto call = parse_bridge_call("j:13:print_raw_lan{\"port\":9100}");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, "print_raw_lan");
  EXPECT_EQ(std::get<nlohmann::json>(call.value().payload), nlohmann::json({{"port", 9100}}));
}

TEST(ParseBridgeCall, NameLengthCountsUtf16UnitsLikeThePage) {
  const struct {
    const char* message;
    const char* command;
    const char* data;
  } cases[] = {
      // "é" is one unit, two bytes; the emoji is two units, four bytes.
      {"j:4:caf\xC3\xA9{}", "caf\xC3\xA9", "{}"},
      {"j:3:a\xF0\x9F\x8D\x95[1]", "a\xF0\x9F\x8D\x95", "[1]"},
      {"j:0:null", "", "null"},
      // Names may hold the separators themselves.
      {"j:5:a:\nb{1", "a:\nb{", "1"},
  };
  // The length alone ends the name. In the last case five units take "a:\nb{" and leave "1" as the
  // arguments.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto call = parse_bridge_call(c.message);
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call.value().command, c.command);
    EXPECT_EQ(std::get<nlohmann::json>(call.value().payload), nlohmann::json::parse(c.data));
  }
}

TEST(ParseBridgeCall, NulInsideTheNameIsKept) {
  // The NUL counts as one unit of the four-unit name and is kept in the command.
  const std::string message = "j:4:ab" + std::string(1, '\0') + "c{}";
  const auto call = parse_bridge_call(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().command, std::string("ab\0c", 4));
}

TEST(ParseBridgeCall, ReadsRawBytesOneCharacterPerByte) {
  // U+0000, U+001B, U+0080 and U+00FF as UTF-8.
  const std::string message = std::string("b:4:ping") + std::string("\0\x1B\xC2\x80\xC3\xBF", 6);
  // In a 'b' call each character after the name becomes one byte of the payload. Here the name
  // "ping" takes four units, and the four characters after it become four bytes.
  const auto call = parse_bridge_call(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(std::get<calls::RawBytes>(call.value().payload),
            (calls::RawBytes{0x00, 0x1B, 0x80, 0xFF}));
}

// Framing faults all give the malformed error. Only arguments that fail as JSON get the JSON
// error, and a raw character above U+00FF counts as framing.
TEST(ParseBridgeCall, RefusesCallsOfOtherShapes) {
  const struct {
    const char* name;
    std::string message;
    const char* error;
  } cases[] = {
      {"empty", "", "the IPC call was malformed"},
      {"unknown kind", "x:1:a{}", "the IPC call was malformed"},
      {"no length", "j::a{}", "the IPC call was malformed"},
      {"negative length", "j:-1:a{}", "the IPC call was malformed"},
      {"name longer than the rest", "j:9:ab", "the IPC call was malformed"},
      {"length splits a surrogate pair", "j:1:\xF0\x9F\x8D\x95{}", "the IPC call was malformed"},
      {"byte above U+00FF", "b:1:a\xC4\x80", "the IPC call was malformed"},
      {"cut byte sequence", "b:1:a\xC3", "the IPC call was malformed"},
      {"JSON that does not parse", "j:1:a{", "the IPC call's arguments were not valid JSON"},
      {"no JSON at all", "j:1:a", "the IPC call's arguments were not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto call = parse_bridge_call(c.message);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error(), c.error);
  }
}

// Wraps inside in depth pairs of square brackets; for example, nested(2, "x") gives "[[x]]".
std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// The depth error is reported even for text that is deep and never closed, so deep input gets that
// error rather than the JSON error.
TEST(ParseBridgeCall, RefusesArgumentsNestedDeeperThanTheLimit) {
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
    // The prefix gives a one-unit name "a", so c.data is the whole argument text.
    const auto call = parse_bridge_call("j:1:a" + c.data);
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
