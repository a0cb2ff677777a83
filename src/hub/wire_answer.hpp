#pragma once

#include <string>

#include "hub/router.hpp"

namespace tovira::hub {

struct WireOptions {
  bool keep_alive = true;
  bool http_1_0 = false;  // keep-alive must then be stated
};

// Appends the status line, the hub's headers and the framing headers up to
// the blank line; the body is sent beside it, in the same write.
void append_wire_header(std::string& out, const HubAnswer& answer, const WireOptions& options);

}  // namespace tovira::hub
