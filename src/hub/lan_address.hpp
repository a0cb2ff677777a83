#pragma once

#include <string>

namespace tovira::hub {

// The IPv4 address the system would send from towards the internet, found by
// connecting a UDP socket (which sends nothing); "127.0.0.1" without a route.
std::string find_lan_address();

}  // namespace tovira::hub
