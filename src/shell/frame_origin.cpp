/*
 * A frame is Local only when its origin string parses and equals the application origin; a parse
 * failure counts as Remote.
 */
#include "shell/frame_origin.hpp"

namespace tovira::shell {

config::ContentKind classify_frame(const config::Origin& app_origin,
                                   std::string_view frame_origin) {
  const auto origin = config::origin_of(frame_origin);
  if (!origin || origin.value() != app_origin)
    return config::ContentKind::Remote;
  return config::ContentKind::Local;
}

}  // namespace tovira::shell
