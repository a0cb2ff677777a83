#pragma once

#include <string_view>

namespace tovira::hub {

// Whether a posted body is exactly one JSON value in UTF-8 without a
// byte-order mark: texts the hub later joins into a JSON answer verbatim must
// be of this kind, or they would break that answer for every reader.
bool is_one_json_value(std::string_view body);

}  // namespace tovira::hub
