/*
 * Formats a page's console messages as single escaped lines and rate-limits them with a token
 * bucket before they reach the writer. console_line builds the line and bounds its source and text
 * through append_escaped. ConsoleLog::add first spends a token, then writes any pending drop
 * count, then the message. The count therefore always comes just before the next message that gets
 * through. The bucket starts full, and refilled_ is read from the injected clock at construction.
 */
#include "shell/console_log.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tovira::shell {

namespace {

const char* level_name(ConsoleLevel level) {
  switch (level) {
    case ConsoleLevel::kLog:
      return "log";
    case ConsoleLevel::kInfo:
      return "info";
    case ConsoleLevel::kWarn:
      return "warn";
    case ConsoleLevel::kError:
      return "error";
    case ConsoleLevel::kDebug:
      return "debug";
  }
  return "log";
}

bool needs_escape(gunichar c) {
  // C0 controls, DEL, C1 controls, and the line and paragraph separators U+2028 and U+2029.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Appends at most `limit` bytes of `text`, escaped; an escape or a character
// is never split, and a cut is marked.
void append_escaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t written = 0;
  std::size_t at = 0;
  char escape[16];
  while (at < text.size()) {
    const char* here = text.data() + at;
    // GLib reports a NUL inside a sequence as malformed; alone it is U+0000.
    const gunichar c =
        *here == '\0' ? 0 : g_utf8_get_char_validated(here, static_cast<gssize>(text.size() - at));
    std::string_view piece;
    std::size_t length = 1;
    // GLib returns -1 for an invalid sequence and -2 for one truncated at the buffer's end; either
    // way only one byte is escaped as \xNN and consumed, so decoding resumes at the next byte.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(*here));
      piece = escape;
    } else {
      length = c == 0 ? 1 : static_cast<std::size_t>(g_utf8_next_char(here) - here);
      if (c == '\\')
        piece = "\\\\";
      else if (c == '\n')
        piece = "\\n";
      else if (c == '\r')
        piece = "\\r";
      else if (c == '\t')
        piece = "\\t";
      else if (needs_escape(c))
        piece = std::string_view(
            escape, static_cast<std::size_t>(std::snprintf(escape, sizeof escape, "\\u%04x", c)));
      else
        piece = std::string_view(here, length);
    }
    // The limit counts escaped output, not input: each newline writes 2 bytes, so with a limit of
    // 1000 the 501st newline is cut; the " [cut]" mark itself goes beyond the limit.
    if (written + piece.size() > limit) {
      out += " [cut]";
      return;
    }
    out += piece;
    written += piece.size();
    at += length;
  }
}

}  // namespace

std::string console_line(const ConsoleMessage& message) {
  std::string line = "tovira-kds: console ";
  line += level_name(message.level);
  line += ' ';
  // The placeholder keeps the "source:line" shape for eval-made code, which has no source.
  if (message.source.empty())
    line += "(no source)";
  else
    append_escaped(line, message.source, kConsoleSourceLimit);
  line += ':';
  line += std::to_string(message.line);
  line += ": ";
  append_escaped(line, message.text, kConsoleTextLimit);
  return line;
}

ConsoleLog::ConsoleLog(std::function<void(std::string_view)> write,
                       std::function<Clock::time_point()> now)
    : write_(std::move(write)), now_(std::move(now)), refilled_(now_()) {}

void ConsoleLog::add(const ConsoleMessage& message) {
  if (!take_token()) {
    ++dropped_;
    return;
  }
  // The drop count is written before the message, so the log shows the gap in its place.
  report_dropped();
  write_(console_line(message));
}

void ConsoleLog::report_dropped() {
  if (dropped_ == 0)
    return;
  write_("tovira-kds: console: " + std::to_string(dropped_) +
         (dropped_ == 1 ? " message dropped" : " messages dropped"));
  dropped_ = 0;
}

bool ConsoleLog::take_token() {
  const auto now = now_();
  const std::chrono::duration<double> elapsed = now - refilled_;
  refilled_ = now;
  // Refill is proportional to elapsed time and capped at kBurst: an empty bucket holds 50 tokens
  // after 0.5 s, and 200 rather than 300 after 3 s. refilled_ moves on every call, refusals
  // included, so no interval is counted twice.
  tokens_ = std::min(kBurst, tokens_ + elapsed.count() * kPerSecond);
  if (tokens_ < 1)
    return false;
  tokens_ -= 1;
  return true;
}

}  // namespace tovira::shell
