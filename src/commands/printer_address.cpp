/*
 * Turns a printer host and an optional port into "host:port" text and parses such text into a
 * sockaddr for IPv4 or bracketed IPv6. Parsing splits off the host, checks the port as plain
 * decimal and converts the host with inet_pton. Any failure gives the same "invalid socket address
 * syntax" error.
 */
#include "commands/printer_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "support/utf8.hpp"

namespace tovira::commands {

namespace {

constexpr std::string_view kInvalidSyntax = "invalid socket address syntax";

// Accepts one to five ASCII digits and nothing else, no sign and no spaces. Five digits keep the
// sum well inside uint32 before the range check, so "65535" gives 65535 and "65536" gives nullopt.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string printer_address_text(std::string_view printer_ip, std::optional<std::uint16_t> port) {
  std::string text(trim_unicode_white_space(printer_ip));
  text.append(":").append(std::to_string(port.value_or(kDefaultPrinterPort)));
  return text;
}

Result<SocketAddress> parse_socket_address(std::string_view text) {
  std::string host;
  std::string_view port_text;
  bool v6 = false;
  // A bracketed host must be followed directly by "]:", so "[::1]:9100" gives host "::1", port
  // "9100" and an IPv6 address.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string_view::npos)
      return Error{std::string(kInvalidSyntax)};
    host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
    v6 = true;
  } else {
    // Without brackets the first colon splits the text, so an unbracketed IPv6 text such as
    // "::1:9100" gets the port text ":1:9100" and fails.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
      return Error{std::string(kInvalidSyntax)};
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  const auto port = parse_port(port_text);
  // inet_pton reads a C string: an embedded NUL would hide whatever follows it.
  if (!port || host.find('\0') != std::string::npos)
    return Error{std::string(kInvalidSyntax)};

  SocketAddress address;
  if (v6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address.storage);
    if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) {
      return Error{std::string(kInvalidSyntax)};
    }
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(*port);
    address.length = sizeof(sockaddr_in6);
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(address.storage);
    // inet_pton takes only the four-part dotted decimal form, without the
    // shorthand or octal forms that inet_aton would accept.
    if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) != 1) {
      return Error{std::string(kInvalidSyntax)};
    }
    in4.sin_family = AF_INET;
    in4.sin_port = htons(*port);
    address.length = sizeof(sockaddr_in);
  }
  return address;
}

}  // namespace tovira::commands
