/*
 * Tests TRY on Result using move-only values: add() unwraps two results in turn and returns the
 * first Error unchanged, with `reached` showing which steps ran; a second test checks json_string
 * escaping and its handling of bytes that are not UTF-8.
 */
#include "support/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/json_text.hpp"

namespace tovira {
namespace {

Result<std::unique_ptr<int>> make(bool ok, int value) {
  if (!ok) {
    return Error{"no value " + std::to_string(value)};
  }
  return std::make_unique<int>(value);
}

// Adds two made values; `reached` counts how far it got.
Result<int> add(bool first_ok, bool second_ok, int& reached) {
  // When make fails, TRY returns its Error from add at once and the ++reached after it is skipped;
  // e.g. first_ok false gives "no value 1" with reached 0.
  const auto first = TRY(make(first_ok, 1));
  ++reached;
  const auto second = TRY(make(second_ok, 2));
  ++reached;
  return *first + *second;
}

TEST(ResultTest, TryYieldsTheValueOrReturnsTheFirstError) {
  struct Case {
    bool first_ok;
    bool second_ok;
    std::string outcome;
    int reached;
  };
  for (const Case& c : {Case{true, true, "3", 2}, Case{false, true, "no value 1", 0},
                        Case{true, false, "no value 2", 1}}) {
    int reached = 0;
    const auto sum = add(c.first_ok, c.second_ok, reached);
    EXPECT_EQ(sum ? std::to_string(sum.value()) : sum.error(), c.outcome);
    EXPECT_EQ(reached, c.reached);
  }
}

TEST(JsonTextTest, JsonStringEscapesAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(json_string("a\"b\\c\n"), R"("a\"b\\c\n")");
  EXPECT_EQ(json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(json_string("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
  // The explicit length is needed because a view built from a bare pointer would stop at the NUL
  // and be empty.
  EXPECT_EQ(json_string(std::string_view("\0", 1)), R"("\u0000")");
}

}  // namespace
}  // namespace tovira
