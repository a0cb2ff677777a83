#pragma once

#include <string_view>

namespace tovira::hub {

// Whether a connection from `peer_ip` (an address in text form) comes from
// this machine: a loopback address, or one of the machine's own interface
// addresses. Anything unparsable counts as another machine.
bool is_this_machine(std::string_view peer_ip);

}  // namespace tovira::hub
