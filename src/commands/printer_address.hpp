#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::commands {

// The raw printing port that receipt printers listen on unless told otherwise.
inline constexpr std::uint16_t kDefaultPrinterPort = 9100;

// A parsed socket address, ready for connect().
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The printer address text: trimmed `printer_ip`, ":", then `port` or 9100.
std::string printer_address_text(std::string_view printer_ip, std::optional<std::uint16_t> port);

// Parses a socket address literal without any name lookup: "a.b.c.d:port"
// (dotted decimal) or "[ipv6]:port", port decimal 0..65535. Fails with
// "invalid socket address syntax".
Result<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace tovira::commands
