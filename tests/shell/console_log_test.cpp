#include "shell/console_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovira::shell {
namespace {

TEST(ConsoleLineTest, OneLineWithLevelSourceAndLine) {
  struct Case {
    ConsoleMessage message;
    std::string line;
  };
  const std::string page = "http://127.0.0.1:3000/kds";
  const std::vector<Case> cases = {
      {{ConsoleLevel::kLog, page, 3, "x"}, "tovira-kds: console log " + page + ":3: x"},
      {{ConsoleLevel::kInfo, page, 1, "i"}, "tovira-kds: console info " + page + ":1: i"},
      {{ConsoleLevel::kWarn, page, 12, "w"}, "tovira-kds: console warn " + page + ":12: w"},
      {{ConsoleLevel::kError, page, 7, "Error: boom"},
       "tovira-kds: console error " + page + ":7: Error: boom"},
      {{ConsoleLevel::kDebug, page, 0, ""}, "tovira-kds: console debug " + page + ":0: "},
      // Code made by eval or the Function constructor has no address.
      {{ConsoleLevel::kLog, "", 5, "made"}, "tovira-kds: console log (no source):5: made"},
      // Nothing a page writes ends the line or reaches the terminal as a
      // control sequence.
      {{ConsoleLevel::kLog, page, 1, "two\nlines\r\tand \x1b[31mred\x7f"},
       "tovira-kds: console log " + page + ":1: two\\nlines\\r\\tand \\u001b[31mred\\u007f"},
      {{ConsoleLevel::kLog, page, 1, std::string("a\0b", 3)},
       "tovira-kds: console log " + page + ":1: a\\u0000b"},
      // C1 controls (U+009B is a one-character CSI) and the line separators.
      {{ConsoleLevel::kLog, page, 1,
        "\xC2\x9B"
        "2J \xC2\x85 \xE2\x80\xA8 \xE2\x80\xA9"},
       "tovira-kds: console log " + page + ":1: \\u009b2J \\u0085 \\u2028 \\u2029"},
      // A backslash is escaped too, so an escape in the line always means one.
      {{ConsoleLevel::kLog, page, 1, "C:\\orders\\n"},
       "tovira-kds: console log " + page + ":1: C:\\\\orders\\\\n"},
      // Other characters pass as they are; bytes that are not UTF-8 do not.
      {{ConsoleLevel::kLog, page, 1, "Bestellung f\xC3\xBCr Tisch 4 \xF0\x9F\x8D\x95"},
       "tovira-kds: console log " + page + ":1: Bestellung f\xC3\xBCr Tisch 4 \xF0\x9F\x8D\x95"},
      {{ConsoleLevel::kLog, page, 1, "\xFF\xC3(\xE2\x82"},
       "tovira-kds: console log " + page + ":1: \\xff\\xc3(\\xe2\\x82"},
      {{ConsoleLevel::kLog, "http://127.0.0.1:3000/a\nb", 1, "x"},
       "tovira-kds: console log http://127.0.0.1:3000/a\\nb:1: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(console_line(c.message), c.line);
  }
}

TEST(ConsoleLineTest, LongTextAndSourceAreCutBetweenCharactersAndEscapes) {
  const std::string head = "tovira-kds: console log s:1: ";
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string fill(kConsoleTextLimit - 1, 'a');
  std::string escaped_newlines;
  for (std::size_t n = 0; n < kConsoleTextLimit / 2; ++n)
    escaped_newlines += "\\n";
  const std::vector<Case> cases = {
      {std::string(kConsoleTextLimit, 'a'), std::string(kConsoleTextLimit, 'a')},
      {std::string(kConsoleTextLimit + 1, 'a'), std::string(kConsoleTextLimit, 'a') + " [cut]"},
      // A two-byte character that would end one byte past the limit.
      {fill + "\xC3\xBC", fill + " [cut]"},
      // An escape is never split.
      {fill + "\n", fill + " [cut]"},
      // Escapes count as the bytes they take.
      {std::string(kConsoleTextLimit / 2, '\n'), escaped_newlines},
      {std::string(kConsoleTextLimit / 2 + 1, '\n'), escaped_newlines + " [cut]"},
      {std::string(kConsoleTextLimit * 50, 'z'), std::string(kConsoleTextLimit, 'z') + " [cut]"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(console_line({ConsoleLevel::kLog, "s", 1, cases[i].text}), head + cases[i].shown);
  }
  const std::string long_source = "http://127.0.0.1:3000/" + std::string(1000, 'p');
  EXPECT_EQ(
      console_line({ConsoleLevel::kLog, long_source, 9, "x"}),
      "tovira-kds: console log " + long_source.substr(0, kConsoleSourceLimit) + " [cut]:9: x");
}

class ConsoleLogTest : public ::testing::Test {
 protected:
  ConsoleLog::Clock::time_point now_{};
  std::vector<std::string> lines_;
  ConsoleLog log_{[this](std::string_view line) { lines_.emplace_back(line); },
                  [this] { return now_; }};

  void add(int count) {
    for (int i = 0; i < count; ++i)
      log_.add({ConsoleLevel::kLog, "p", 1, "m" + std::to_string(i)});
  }
};

TEST_F(ConsoleLogTest, ABurstIsWrittenAndTheRestCountedBeforeTheNextLine) {
  add(250);
  ASSERT_EQ(lines_.size(), 200u);
  EXPECT_EQ(lines_.back(), "tovira-kds: console log p:1: m199");
  EXPECT_TRUE(log_.has_dropped());

  // A hundred a second refill it: one in 10 ms.
  now_ += std::chrono::milliseconds(10);
  add(1);
  EXPECT_EQ(lines_.size(), 202u);
  EXPECT_EQ(lines_[200], "tovira-kds: console: 50 messages dropped");
  EXPECT_EQ(lines_[201], "tovira-kds: console log p:1: m0");
  EXPECT_FALSE(log_.has_dropped());
  add(1);
  EXPECT_EQ(lines_.size(), 202u);

  now_ += std::chrono::seconds(1);
  lines_.clear();
  add(150);
  EXPECT_EQ(lines_.size(), 101u);  // the count of one dropped, then a second's worth
  EXPECT_EQ(lines_.front(), "tovira-kds: console: 1 message dropped");
}

TEST_F(ConsoleLogTest, AQuietLogRefillsOnlyUpToTheBurst) {
  now_ += std::chrono::hours(1);
  add(1000);
  EXPECT_EQ(lines_.size(), 200u);
}

TEST_F(ConsoleLogTest, DroppedCountsAreReportedOnceWhenAsked) {
  log_.report_dropped();
  EXPECT_TRUE(lines_.empty());
  log_.add_dropped(7);
  add(201);
  log_.report_dropped();
  log_.report_dropped();
  ASSERT_EQ(lines_.size(), 202u);
  // Counted before this log are reported before its first line.
  EXPECT_EQ(lines_.front(), "tovira-kds: console: 7 messages dropped");
  EXPECT_EQ(lines_.back(), "tovira-kds: console: 1 message dropped");
}

}  // namespace
}  // namespace tovira::shell
