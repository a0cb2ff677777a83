#pragma once

#include <string_view>

#include "config/permission_table.hpp"
#include "config/url.hpp"

namespace tovira::shell {

// A calling document is local content when its own origin, as its bridge world
// read it, has the application origin's scheme, host and port. Every other
// document is remote, a frame inside an application page included when its
// origin differs; an opaque origin ("null": sandboxed frames, data: and
// about: documents) is never the application's.
config::ContentKind classify_frame(const config::Origin& app_origin, std::string_view frame_origin);

}  // namespace tovira::shell
