/*
 * Checks the text that json_writer's append_double, append_string and append_compact produce,
 * against literal expectations and against what the nlohmann library parses or dumps. Finite
 * doubles must read back bit-exact through strtod and keep a decimal point or exponent, while
 * non-finite doubles become null. Strings may escape only what the library's own dump escapes.
 * Compact output of parsed values follows the library's key order and must cope with nesting far
 * deeper than a recursive writer could reach.
 */
#include "sql_store/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tovira::sql_store {
namespace {

// Each case gives the exact expected text: 5.0 keeps its ".0" so it still reads as a floating
// value, 2^53 prints all sixteen digits with ".0", and 1e21 switches to exponent form with no
// point added.
TEST(JsonWriter, DoublesAreShortestRoundTripAndKeepAPoint) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c :
       {Case{5.0, "5.0"}, Case{-0.0, "-0.0"}, Case{2.5, "2.5"}, Case{0.1, "0.1"},
        Case{1.0 / 3, "0.3333333333333333"}, Case{9007199254740992.0, "9007199254740992.0"},
        Case{1e21, "1e+21"}, Case{1e300, "1e+300"}, Case{5e-324, "5e-324"},
        Case{std::numeric_limits<double>::infinity(), "null"},
        Case{-std::numeric_limits<double>::infinity(), "null"}, Case{std::nan(""), "null"}}) {
    std::string out;
    json_writer::append_double(out, c.value);
    EXPECT_EQ(out, c.text);
    // Infinity and NaN are written as null, which strtod cannot read back, so only finite values
    // get the round-trip check; -0.0 compares equal to 0.0, so its sign is pinned only by the
    // expected text.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value) << out;
    }
  }
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    const char* json;
  };
  for (const Case& c : {Case{"", "\"\""}, Case{"plain", "\"plain\""},
                        Case{"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
                        Case{"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
                        Case{std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
                        Case{std::string("nul\0in", 6), "\"nul\\u0000in\""},
                        Case{"caf\xC3\xA9 \xE2\x82\xAC /", "\"caf\xC3\xA9 \xE2\x82\xAC /\""}}) {
    std::string out;
    json_writer::append_string(out, c.text);
    EXPECT_EQ(out, c.json);
    // Parsing the output back must give the original bytes exactly, so every escape the writer
    // emits is one the library decodes.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.text);
  }
}

TEST(JsonWriter, EscapingAgreesWithTheJsonLibraryAtEveryPosition) {
  // Each special byte at each offset of a string longer than the eight-byte
  // steps the writer takes, so both its fast and its byte-wise paths are hit.
  const std::vector<std::string> specials{"\"", "\\",   "\x01",     "\x1f",
                                          "\n", "\x7f", "\xC3\xA9", "/"};
  for (const auto& special : specials) {
    // Offsets run from 0 to 20 inclusive, so the special sequence also lands after the last of the
    // twenty 'k's.
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string text(20, 'k');
      text.insert(at, special);
      std::string out;
      json_writer::append_string(out, text);
      // The library's dump is the reference, so both escaping and the bytes passed through
      // unescaped must match it byte for byte.
      EXPECT_EQ(out, nlohmann::json(text).dump()) << ::testing::PrintToString(text);
    }
  }
}

TEST(JsonWriter, CompactTextOfParsedValues) {
  struct Case {
    const char* input;
    const char* compact;
  };
  // The parse keeps the later of two duplicate "k" keys, so the answer is 2, and 1e2 parses as a
  // floating value and prints as 100.0 rather than 100.
  for (const Case& c :
       {Case{"null", "null"}, Case{" [ 1 , 2.5 , null ] ", "[1,2.5,null]"},
        Case{R"({"b": 1, "a": [1, 2.5, null]})", R"({"a":[1,2.5,null],"b":1})"},
        Case{R"({"k": 1, "k": 2})", R"({"k":2})"},
        Case{R"({"é": "ü", "Z": true, "a": false})", R"({"Z":true,"a":false,"é":"ü"})"},
        Case{"[-9223372036854775808, 18446744073709551615, 1e2, 1.0]",
             "[-9223372036854775808,18446744073709551615,100.0,1.0]"},
        Case{R"([{}, [], "x\ny"])", R"([{},[],"x\ny"])"}}) {
    std::string out;
    json_writer::append_compact(out, nlohmann::json::parse(c.input));
    EXPECT_EQ(out, c.compact) << c.input;
  }
}

TEST(JsonWriter, ValuesNestedFarDeeperThanAThreadsStackAreWritten) {
  // 200000 levels is far beyond what recursion over the value could survive on a thread's stack.
  constexpr std::size_t kDepth = 200000;
  // Built and compared without recursion; the library frees it iteratively.
  nlohmann::json deep = nlohmann::json::array({1});
  for (std::size_t i = 1; i < kDepth; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  nlohmann::json wrapped = nlohmann::json::object();
  wrapped["k"] = std::move(deep);
  // "a" sorts before "k", so the expected text opens with the short member and the deep array
  // follows it.
  wrapped["a"] = nlohmann::json::array({nlohmann::json::object()});

  std::string out;
  json_writer::append_compact(out, wrapped);
  // The expected text is kDepth opening brackets, the single 1, then kDepth closing brackets.
  const std::string expected =
      R"({"a":[{}],"k":)" + std::string(kDepth, '[') + "1" + std::string(kDepth, ']') + "}";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tovira::sql_store
