#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/argument_binding.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// One call as the page world sends it. Holds its arguments by value, hence
// the full JSON header.
struct BridgeCall {
  std::string command;
  commands::Payload payload;
};

// A call's text split after the number the page gave it ("12:" ...).
struct NumberedCall {
  std::uint64_t number = 0;
  std::string_view body;
};

// Arguments may nest this deep and no deeper: code that walks them later
// recurses once per level.
inline constexpr std::size_t kMaxArgumentDepth = 512;

// The call's number: decimal digits before the first ":". Nothing when the
// text does not start so; nobody can be waiting for such a call.
std::optional<NumberedCall> split_call_number(std::string_view call);

// Parses the rest of a call's text (UTF-8):
//   kind ("j" or "b"), ":", the command name's length in UTF-16 code units, ":",
//   the command name, then the data: JSON text for "j", or for "b" raw bytes
//   with one character (U+0000 to U+00FF) per byte.
// Fails with a text for web content when the string has another shape or the
// JSON does not parse or nests deeper than kMaxArgumentDepth.
Result<BridgeCall> parse_bridge_call(std::string_view body);

}  // namespace tovira::shell
