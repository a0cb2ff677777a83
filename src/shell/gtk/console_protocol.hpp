#pragma once

#include <cstddef>
#include <cstdint>

namespace tovira::shell::gtk {

// What the console extension (console_extension.cpp, loaded into the web
// process of development builds) sends a page's web view: a user message of
// this name for each batch of the page's console messages.
inline constexpr const char* kConsoleMessageName = "tovira-console";
// The batch: the messages as (level, source, line, text), then how many were
// dropped because the batch was full.
inline constexpr const char* kConsoleEntriesType = "a(usus)";
inline constexpr const char* kConsoleBatchType = "(a(usus)t)";

// A message's level as sent: the values of WebKitConsoleMessageLevel, whose
// header the UI process does not include.
enum class ConsoleWireLevel : std::uint32_t {
  kInfo = 0,
  kLog = 1,
  kWarning = 2,
  kError = 3,
  kDebug = 4
};

// A batch gathers what comes within this time and holds at most this many
// messages, so a page logging in a loop sends the UI process a few messages
// a second, each of bounded size.
inline constexpr unsigned kConsoleBatchMs = 100;
inline constexpr std::size_t kConsoleBatchLimit = 200;
// Bytes of each text and source sent; more than the log shows (see
// console_log.hpp), so the log still sees that they were cut.
inline constexpr long kConsoleTextBytes = 1024;
inline constexpr long kConsoleSourceBytes = 512;

}  // namespace tovira::shell::gtk
