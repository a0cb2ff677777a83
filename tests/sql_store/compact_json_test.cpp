/*
 * Checks that compact_json writes parsed values without whitespace and with keys in byte order,
 * and that it copes with nesting far deeper than per-level recursion allows.
 */
#include "sql_store/compact_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tovira::sql_store {
namespace {

TEST(CompactJson, CompactTextOfParsedValues) {
  struct Case {
    const char* input;
    const char* compact;
  };
  // The cases show keys sorted by bytes ("Z" before "a" before a multibyte key), the last
  // duplicate kept, 64-bit extremes kept exact, and 1e2 written as "100.0".
  for (const Case& c :
       {Case{"null", "null"}, Case{" [ 1 , 2.5 , null ] ", "[1,2.5,null]"},
        Case{R"({"b": 1, "a": [1, 2.5, null]})", R"({"a":[1,2.5,null],"b":1})"},
        Case{R"({"k": 1, "k": 2})", R"({"k":2})"},
        Case{R"({"é": "ü", "Z": true, "a": false})", R"({"Z":true,"a":false,"é":"ü"})"},
        Case{"[-9223372036854775808, 18446744073709551615, 1e2, 1.0]",
             "[-9223372036854775808,18446744073709551615,100.0,1.0]"},
        Case{R"([{}, [], "x\ny"])", R"([{},[],"x\ny"])"},
        Case{R"({"a": {"b": [{"c": {}}, []], "d": "e"}, "f": [[1], [2, [3]]]})",
             R"({"a":{"b":[{"c":{}},[]],"d":"e"},"f":[[1],[2,[3]]]})"}}) {
    EXPECT_EQ(compact_json(nlohmann::json::parse(c.input)), c.compact) << c.input;
  }
}

TEST(CompactJson, ValuesNestedFarDeeperThanAThreadsStackAreWritten) {
  // At this depth a writer recursing once per level would risk overflowing the stack.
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
  wrapped["a"] = nlohmann::json::array({nlohmann::json::object()});

  // Key "a" sorts before "k", so it is written first even though it was inserted second.
  const std::string expected =
      R"({"a":[{}],"k":)" + std::string(kDepth, '[') + "1" + std::string(kDepth, ']') + "}";
  EXPECT_EQ(compact_json(wrapped), expected);
}

}  // namespace
}  // namespace tovira::sql_store
