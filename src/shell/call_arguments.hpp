#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calls/argument_reader.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {

// Argument shapes the shell's own groups share, with the reader's texts.

// A required non-negative integer id ("handler", "eventId").
Result<std::uint64_t> required_id(const calls::ArgumentReader& args, std::string_view key);
// The optional "payload" as compact JSON text; "null" when not given.
Result<std::string> payload_json(const calls::ArgumentReader& args);

// The optional "label" of the window a query is about.
Result<std::optional<std::string>> window_label(const calls::ArgumentReader& args);
// The required integers "x" and "y".
Result<Position> point(const calls::ArgumentReader& args);

}  // namespace tovira::shell
