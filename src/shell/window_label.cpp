/*
 * Checks window labels code point by code point and builds the error used when a label names no
 * window.
 */
#include "shell/window_label.hpp"

#include <glib.h>

#include "support/json_text.hpp"

namespace tovira::shell {

namespace {

constexpr std::string_view kLabelRule =
    "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and "
    "`_`.";

bool allowed(gunichar c) {
  return g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
}

}  // namespace

Status check_window_label(std::string_view label) {
  const Error refused{std::string(kLabelRule)};
  // Invalid UTF-8 is refused before the loop, since the glib stepping and decoding calls assume
  // valid text.
  if (label.empty() || !g_utf8_validate(label.data(), static_cast<gssize>(label.size()), nullptr))
    return refused;
  const char* end = label.data() + label.size();
  // g_utf8_next_char steps a whole code point, so "é" is tested once and passes g_unichar_isalnum.
  for (const char* at = label.data(); at < end; at = g_utf8_next_char(at)) {
    if (!allowed(g_utf8_get_char(at)))
      return refused;
  }
  return ok_status();
}

Error window_not_found(std::string_view label) {
  // json_string quotes and escapes the label inside the message.
  return Error{"window " + json_string(label) + " not found"};
}

}  // namespace tovira::shell
