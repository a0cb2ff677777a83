/*
 * Exercises JsonWriter, which appends JSON text value by value: numbers, strings with escaping and
 * UTF-8 repair, nested containers with their commas, raw splices, copies that continue from a
 * shared head, and byte arrays. Most checks compare its text with what nlohmann::json writes, or
 * parse it back with that library. Each test builds a fresh writer, fills it through chained calls
 * and reads the result with text() or take().
 */
#include "support/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/json_text.hpp"

namespace tovira {
namespace {

// Gives each string check an empty writer, so the result holds that one value alone.
std::string string_text(std::string_view text) {
  JsonWriter json;
  json.string(text);
  return json.take();
}

// What the JSON library writes for `text`, invalid UTF-8 replaced.
std::string library_text(std::string_view text) {
  // Indent -1 gives compact output, ensure_ascii false keeps multibyte UTF-8 as raw bytes, and
  // replace turns invalid bytes into U+FFFD instead of throwing; this makes the library's text a
  // byte-for-byte reference.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWriter, DoublesAreShortestRoundTripAndKeepAPoint) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole values keep ".0" (5.0, 9007199254740992.0), exponents appear from 1e21 on, and
  // infinities and NaN become null because JSON has no form for them.
  for (const Case& c :
       {Case{5.0, "5.0"}, Case{-0.0, "-0.0"}, Case{2.5, "2.5"}, Case{0.1, "0.1"},
        Case{1.25, "1.25"}, Case{1.0 / 3, "0.3333333333333333"},
        Case{9007199254740992.0, "9007199254740992.0"}, Case{1e21, "1e+21"}, Case{1e300, "1e+300"},
        Case{5e-324, "5e-324"}, Case{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        Case{std::numeric_limits<double>::infinity(), "null"},
        Case{-std::numeric_limits<double>::infinity(), "null"}, Case{std::nan(""), "null"}}) {
    JsonWriter json;
    json.number(c.value);
    EXPECT_EQ(json.text(), c.text);
    // Only finite values must read back; null has no numeric value to compare.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(json.text().c_str(), nullptr), c.value) << json.text();
    }
  }
}

TEST(JsonWriter, EveryFiniteDoubleReadsBackTheSame) {
  // A fixed seed makes the 20000 patterns the same on every run, so a failure can be reproduced.
  std::mt19937_64 bits(20240601);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t pattern = bits();
    double value;
    // Copying raw bits covers subnormals and extreme exponents alike; patterns that are NaN or
    // infinity are skipped.
    std::memcpy(&value, &pattern, sizeof value);
    if (!std::isfinite(value))
      continue;
    JsonWriter json;
    json.number(value);
    const auto read = nlohmann::json::parse(json.text());
    // Fails if the point were dropped, since 5 would parse as an integer rather than a float.
    ASSERT_TRUE(read.is_number_float()) << json.text();
    ASSERT_EQ(read.get<double>(), value) << json.text();
  }
}

TEST(JsonWriter, IntegersOfEveryWidthAreExact) {
  JsonWriter json;
  // The 64-bit extremes and the narrow types show each width is printed exactly; uint8_t 255 must
  // appear as a number, not as a character.
  json.begin_array()
      .number(std::numeric_limits<std::int64_t>::min())
      .number(std::numeric_limits<std::int64_t>::max())
      .number(std::numeric_limits<std::uint64_t>::max())
      .number(-1)
      .number(0u)
      .number(static_cast<std::uint8_t>(255))
      .number(static_cast<std::int16_t>(-32768))
      .end_array();
  EXPECT_EQ(json.text(),
            "[-9223372036854775808,9223372036854775807,18446744073709551615,-1,0,255,-32768]");
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    const char* json;
  };
  // Quote, backslash and bytes below 0x20 are escaped, with short forms where JSON has them; 0x7f,
  // '/' and valid UTF-8 pass through unchanged.
  for (const Case& c : {Case{"", "\"\""}, Case{"plain", "\"plain\""},
                        Case{"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
                        Case{"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
                        Case{std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
                        Case{std::string("nul\0in", 6), "\"nul\\u0000in\""},
                        Case{"caf\xC3\xA9 \xE2\x82\xAC /", "\"caf\xC3\xA9 \xE2\x82\xAC /\""}}) {
    EXPECT_EQ(string_text(c.text), c.json);
    // Parsing back proves the escapes decode to the original bytes, embedded NUL included.
    EXPECT_EQ(nlohmann::json::parse(string_text(c.text)).get<std::string>(), c.text);
  }
}

TEST(JsonWriter, EscapingAgreesWithTheJsonLibraryAtEveryPosition) {
  // Each special byte at each offset of a string longer than the eight-byte
  // steps the writer takes, so both its fast and its byte-wise paths are hit.
  const std::vector<std::string> specials{"\"",   "\\",       "\x01", "\x1f", "\n",
                                          "\x7f", "\xC3\xA9", "/",    "\xFF", "\xE2\x82"};
  for (const auto& special : specials) {
    // at runs to 20 inclusive, so the special byte also lands after the last 'k', at the very end.
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string text(20, 'k');
      text.insert(at, special);
      EXPECT_EQ(string_text(text), library_text(text)) << ::testing::PrintToString(text);
    }
  }
}

TEST(JsonWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string text;
    const char* json;
  };
  // U+FFFD as UTF-8.
  for (const Case& c : {
           // Each invalid byte gets its own replacement: the overlong pair yields two and the
           // surrogate three, as the library does.
           Case{"\xFF", "\"\xEF\xBF\xBD\""},
           Case{"a\xC3", "\"a\xEF\xBF\xBD\""},                // cut short at the end
           Case{"\xC3(", "\"\xEF\xBF\xBD(\""},                // cut short by ASCII
           Case{"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
           Case{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
           Case{"\"\xFF\n", "\"\\\"\xEF\xBF\xBD\\n\""},                       // escapes still apply
       }) {
    EXPECT_EQ(string_text(c.text), library_text(c.text)) << ::testing::PrintToString(c.text);
    EXPECT_EQ(string_text(c.text), c.json) << ::testing::PrintToString(c.text);
    // json_string must give the same text as the writer.
    EXPECT_EQ(json_string(c.text), c.json);
    EXPECT_TRUE(nlohmann::json::accept(string_text(c.text)));
  }
}

TEST(JsonWriter, LongStringsAreWrittenWhole) {
  // Longer than the slices the writer takes room in.
  std::string text(100000, 'x');
  // A quote deep inside and a newline as the final byte put escapes both in the middle of a long
  // run and at its end.
  text[40000] = '"';
  text[99999] = '\n';
  EXPECT_EQ(string_text(text), library_text(text));
}

TEST(JsonWriter, ContainersNestAndSeparateTheirElements) {
  JsonWriter json;
  // A comma goes between elements at every level, but never after an opening bracket or after a
  // key; keys are escaped like strings.
  json.begin_object()
      .key("a")
      .begin_array()
      .number(1)
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .string("s")
      .end_array()
      .key("b")
      .begin_object()
      .key("c")
      .null()
      .key("d")
      .boolean(true)
      .end_object()
      .key("e")
      .boolean(false)
      .key("k\"\x01")
      .string_or_null(std::nullopt)
      .key("f")
      .string_or_null("g")
      .end_object();
  EXPECT_EQ(json.text(),
            R"({"a":[1,{},[],"s"],"b":{"c":null,"d":true},"e":false,"k\"\u0001":null,"f":"g"})");
}

TEST(JsonWriter, EmptyContainers) {
  struct Case {
    // Captureless lambdas convert to this function pointer, so each case can carry its own steps.
    void (*write)(JsonWriter&);
    const char* text;
  };
  for (const Case& c : {
           Case{[](JsonWriter& w) { w.begin_object().end_object(); }, "{}"},
           Case{[](JsonWriter& w) { w.begin_array().end_array(); }, "[]"},
           Case{[](JsonWriter& w) { w.begin_array().begin_array().end_array().end_array(); },
                "[[]]"},
           Case{[](JsonWriter& w) { w.byte_array({}); }, "[]"},
       }) {
    JsonWriter json;
    c.write(json);
    EXPECT_EQ(json.text(), c.text);
  }
}

TEST(JsonWriter, RawValuesAreSplicedAsTheyAre) {
  // Not parsed again: spacing and escapes stay byte for byte.
  const std::string payload = R"({ "x" : "\u00e9", "y":[1 ,2] })";
  JsonWriter json;
  // Raw values count as elements, so commas still separate them from their neighbours.
  json.begin_array()
      .raw(payload)
      .raw("7")
      .begin_object()
      .key("payload")
      .raw(payload)
      .key("n")
      .raw("null")
      .end_object()
      .end_array();
  EXPECT_EQ(json.text(), "[" + payload + ",7,{\"payload\":" + payload + ",\"n\":null}]");
}

TEST(JsonWriter, ACopyOfAHeadContinuesWhereTheHeadStood) {
  JsonWriter head;
  head.begin_object().key("event").string("e").key("listeners").begin_array();
  // Both copies start from head's text and nesting and go on independently; head itself stays
  // unchanged, as the check on it shows.
  JsonWriter first(head, 64);
  first.number(1).end_array().end_object();
  JsonWriter second(head, 0);
  second.begin_array().number(2).number(3).end_array().end_array().end_object();
  EXPECT_EQ(first.text(), R"({"event":"e","listeners":[1]})");
  EXPECT_EQ(second.text(), R"({"event":"e","listeners":[[2,3]]})");
  EXPECT_EQ(head.text(), R"({"event":"e","listeners":[)");
  // A head that stands after a value goes on with a comma.
  head.number(0);
  // Since head now stands after the value 0, the copy's first value is preceded by a comma.
  EXPECT_EQ(JsonWriter(head, 8).number(1).text(), R"({"event":"e","listeners":[0,1)");
}

TEST(JsonWriter, AHeadLineIsContinuedWithoutASeparator) {
  // The given prefix is kept as it is and is not inside a container, so the first value follows it
  // directly.
  JsonWriter json(std::string("7:12\n"));
  json.begin_array().number(11).end_array();
  EXPECT_EQ(json.text(), "7:12\n[11]");
}

TEST(JsonWriter, ByteArraysListEveryByte) {
  std::vector<std::uint8_t> bytes(70000);
  std::mt19937 random(7);
  for (auto& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  // 0, 9, 10, 99, 100 and 255 sit at the edges between one, two and three decimal digits.
  bytes[0] = 0;
  bytes[1] = 9;
  bytes[2] = 10;
  bytes[3] = 99;
  bytes[4] = 100;
  bytes[5] = 255;
  JsonWriter json;
  json.begin_array().byte_array(bytes).byte_array(std::vector<std::uint8_t>{7}).end_array();
  // The library writes a vector of uint8_t as an array of numbers, which gives the expected text.
  EXPECT_EQ(json.text(), "[" + nlohmann::json(bytes).dump() + ",[7]]");
}

}  // namespace
}  // namespace tovira
