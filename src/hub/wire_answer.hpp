#pragma once

#include <string>

#include "hub/router.hpp"

namespace tovira::hub {

struct WireOptions {
  bool keep_alive = true;
  bool http_1_0 = false;   // keep-alive must then be stated
  bool omit_body = false;  // HEAD: the length is announced, no body follows
};

// Appends the status line, the hub's headers, the framing headers and the
// body, so that the whole answer can leave in a single write.
void append_wire_answer(std::string& out, const HubAnswer& answer, const WireOptions& options);

}  // namespace tovira::hub
