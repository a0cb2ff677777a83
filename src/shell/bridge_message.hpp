#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/argument_reader.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// The refusal of a call or message that does not follow the bridge's framing.
inline constexpr std::string_view kMalformedCall = "the IPC call was malformed";

// One call as the page world sends it. Holds its arguments by value, hence
// the full JSON header.
struct BridgeCall {
  std::string command;
  calls::Payload payload;
};

// A call's text split after the number the page gave it ("12:" ...).
struct NumberedCall {
  std::uint64_t number = 0;
  std::string_view body;
};

// One message of the bridge world, as UTF-8 text. Either the calls of one turn:
//   "c\n", the calling document's origin, "\n", the document's token, "\n",
//   then each call as its length in UTF-16 code units, ":" and the call's text,
// or a claim of answers still to come (see reply_ledger.hpp):
//   "w\n", then tickets in decimal, separated by single spaces,
// or a document waiting for its events (answered when some are due):
//   "e\n", the document's origin, "\n", the document's token,
// or a document going away (its listeners go with it):
//   "g\n", the document's token.
// A token names one load of a page in one frame: the bridge world draws it at
// random when the document starts, where page script cannot read it.
struct BridgeMessage {
  enum class Kind { kCalls, kClaim, kWait, kGone };
  Kind kind = Kind::kCalls;
  // The origin as the bridge world read it: "null" for an opaque one
  // (sandboxed frames, data: and about: documents).
  std::string_view origin;
  std::string_view document;
  std::vector<std::string_view> calls;
  std::vector<std::uint64_t> tickets;
};

// A token is 1 to this many letters and digits.
inline constexpr std::size_t kMaxDocumentToken = 64;

// Nothing when the text has another shape; the views point into `message`.
std::optional<BridgeMessage> parse_bridge_message(std::string_view message);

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
