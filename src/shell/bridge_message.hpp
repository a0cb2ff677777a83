#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/argument_binding.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// One call as the bridge world hands it to the native side. Holds its
// arguments by value, hence the full JSON header.
struct BridgeCall {
  std::string command;
  commands::Payload payload;
  // The calling document's origin as the bridge world read it: "null" for an
  // opaque one (sandboxed frames, data: and about: documents).
  std::string frame_origin;
};

// Arguments may nest this deep and no deeper: code that walks them later
// recurses once per level.
inline constexpr std::size_t kMaxArgumentDepth = 512;

// Parses the one string a call travels in, as UTF-8:
//   the frame's origin, "\n",
//   kind ("j" or "b"), ":", the command name's length in UTF-16 code units, ":",
//   the command name, then the data: JSON text for "j", or for "b" raw bytes
//   with one character (U+0000 to U+00FF) per byte.
// Fails with a text for web content when the string has another shape or the
// JSON does not parse or nests deeper than kMaxArgumentDepth.
Result<BridgeCall> parse_bridge_message(std::string_view message);

}  // namespace tovira::shell
