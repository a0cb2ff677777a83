#include "shell/frame_origin.hpp"

namespace tovira::shell {

config::ContentKind classify_frame(const config::Origin& app_origin, const CallingFrame& frame) {
  if (!frame.top_level)
    return config::ContentKind::Remote;
  const auto origin = config::origin_of(frame.url);
  if (!origin || origin.value() != app_origin)
    return config::ContentKind::Remote;
  return config::ContentKind::Local;
}

}  // namespace tovira::shell
