#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calls/argument_reader.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {

// Argument shapes the shell's own groups share, with the reader's texts.

// A required integer from `least` to `most`.
Result<std::int64_t> required_integer(const calls::ArgumentReader& args, std::string_view key,
                                      std::int64_t least, std::int64_t most);
// An optional integer from `least` to `most`; missing or null is nothing.
Result<std::optional<std::int64_t>> optional_integer(const calls::ArgumentReader& args,
                                                     std::string_view key, std::int64_t least,
                                                     std::int64_t most);
// A required true or false.
Result<bool> required_bool(const calls::ArgumentReader& args, std::string_view key);
// An optional true or false; missing or null is nothing.
Result<std::optional<bool>> optional_bool(const calls::ArgumentReader& args, std::string_view key);
// An optional non-negative integer id; missing or null is nothing.
Result<std::optional<std::uint64_t>> optional_id(const calls::ArgumentReader& args,
                                                 std::string_view key);

// A required non-negative integer id ("handler", "eventId").
Result<std::uint64_t> required_id(const calls::ArgumentReader& args, std::string_view key);
// The optional "payload" as compact JSON text; "null" when not given.
Result<std::string> payload_json(const calls::ArgumentReader& args);

// The optional "label" of the window a query is about.
Result<std::optional<std::string>> window_label(const calls::ArgumentReader& args);
// The required integers "x" and "y".
Result<Position> point(const calls::ArgumentReader& args);

}  // namespace tovira::shell
