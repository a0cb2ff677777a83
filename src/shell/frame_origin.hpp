#pragma once

#include <string_view>

#include "config/permission_table.hpp"
#include "config/url.hpp"

namespace tovira::shell {

// What the bridge learned about the frame that made a call, from the frame's
// own isolated script world (page script cannot change either value).
struct CallingFrame {
  std::string_view url;
  bool top_level = false;
};

// Local content is a top-level page with the application origin's scheme,
// host and port (any path). Frames inside a page, and every other address,
// are remote: an application page must not lend its commands to content it
// embeds.
config::ContentKind classify_frame(const config::Origin& app_origin, const CallingFrame& frame);

}  // namespace tovira::shell
