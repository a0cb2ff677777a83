#pragma once

#include <string_view>

namespace tovira::hub {

// Whether an Origin header names the web application: its production origin,
// and in a development build also the development origin. Web pages of every
// other origin (and "null") may not read or change what the hub holds.
bool is_application_origin(std::string_view origin);

}  // namespace tovira::hub
