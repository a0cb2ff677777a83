#pragma once

#include <string_view>

namespace tovira::hub {

// Whether a Host header names this hub as a station on the LAN would: an IP
// literal (IPv4, or IPv6 in brackets), "localhost", a single-label name, or a
// name under .local, .lan, .internal or .home.arpa, each with or without a
// port. Any other name can only come from a browser led here by a public
// name that now resolves to the LAN (DNS rebinding).
bool is_lan_host(std::string_view host_header);

}  // namespace tovira::hub
