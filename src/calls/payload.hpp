#pragma once

#include <cstdint>
// The reader in full, not its forward declarations: calls are moved between
// threads, and a variant can only be moved once its types are complete.
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace tovira::calls {

// What a call carries besides its name: a JSON value (normally an object of
// arguments) or a raw byte payload.
using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBytes>;

}  // namespace tovira::calls
