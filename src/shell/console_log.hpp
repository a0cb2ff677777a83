#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tovira::shell {

enum class ConsoleLevel { kLog, kInfo, kWarn, kError, kDebug };

// One message of a page's console as the web engine recorded it: where the
// call (or the uncaught exception) was, and its text.
struct ConsoleMessage {
  ConsoleLevel level = ConsoleLevel::kLog;
  // The address of the script's document or file; empty for code made by
  // eval or the Function constructor.
  std::string source;
  unsigned line = 0;
  std::string text;
};

// At most this many bytes of a message's text, and of its source, reach the
// line; what is cut is marked.
inline constexpr std::size_t kConsoleTextLimit = 1000;
inline constexpr std::size_t kConsoleSourceLimit = 256;

// "tovira-kds: console <level> <source>:<line>: <text>", without a line end.
// Backslashes, control characters (C0, DEL, C1), line and paragraph
// separators and bytes that are not UTF-8 are written as escapes, so a page
// can neither start a line of its own nor send the terminal a control
// sequence.
std::string console_line(const ConsoleMessage& message);

// Writes the console messages of one window's pages as lines: a burst of up
// to kBurst at once, then kPerSecond on average. A page logging in a loop
// fills neither the log nor the UI thread's time; what is over the budget is
// counted, and the count is written as a line of its own before the next
// message that is written, or when report_dropped() is called.
class ConsoleLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kBurst = 200;
  static constexpr double kPerSecond = 100;

  explicit ConsoleLog(std::function<void(std::string_view line)> write,
                      std::function<Clock::time_point()> now = &Clock::now);

  void add(const ConsoleMessage& message);
  // Messages dropped before they reached this log.
  void add_dropped(std::uint64_t count) { dropped_ += count; }
  bool has_dropped() const { return dropped_ > 0; }
  // Writes "tovira-kds: console: N messages dropped" for the messages
  // dropped since the last such line; nothing when there are none.
  void report_dropped();

 private:
  bool take_token();

  std::function<void(std::string_view)> write_;
  std::function<Clock::time_point()> now_;
  double tokens_ = kBurst;
  Clock::time_point refilled_;
  std::uint64_t dropped_ = 0;
};

}  // namespace tovira::shell
