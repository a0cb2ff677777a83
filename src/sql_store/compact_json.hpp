#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tovira::sql_store {

// Compact text of any JSON value: no whitespace, object members in the order
// the value holds them.
std::string compact_json(const nlohmann::json& value);

}  // namespace tovira::sql_store
