#pragma once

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
  // The calling frame's address and whether it is the top frame, as read by
  // the bridge world.
  std::string frame_url;
  bool top_level = false;
};

// Parses the one string a call travels in, as UTF-8:
//   top ("1" or "0"), the frame's address, "\n",
//   kind ("j" or "b"), ":", the command name's length in UTF-16 code units, ":",
//   the command name, then the data: JSON text for "j", or for "b" raw bytes
//   with one character (U+0000 to U+00FF) per byte.
// Fails with a text for web content when the string has another shape or the
// JSON does not parse.
Result<BridgeCall> parse_bridge_message(std::string_view message);

}  // namespace tovira::shell
